// Every LWO2 and LWO3 object of the corpus, against an independent reading:
// assimp's (`assimp info`) triangle count and extents.
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Reading {
  long triangles = -1;
  std::array<double, 3> low{}, high{};
};

std::string form_type(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[12] = {};
  in.read(head, sizeof head);
  return std::string(head + 8, 4);
}

bool assimp_found() { return std::system("assimp version >/dev/null 2>&1") == 0; }

Reading assimp_reading(const fs::path& file) {
  Reading r;
  const std::string command = "assimp info '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return r;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    text.append(buffer, n);
  pclose(pipe);
  std::smatch m;
  if (std::regex_search(text, m, std::regex(R"(Faces:\s+(\d+))")))
    r.triangles = std::stol(m[1]);
  const std::string number = R"((-?[0-9.eE+-]+))";
  const std::regex low("Minimum point\\s+\\(" + number + " " + number + " " + number + "\\)");
  const std::regex high("Maximum point\\s+\\(" + number + " " + number + " " + number + "\\)");
  if (std::regex_search(text, m, low))
    for (int i = 0; i < 3; ++i)
      r.low[i] = std::stod(m[i + 1]);
  if (std::regex_search(text, m, high))
    for (int i = 0; i < 3; ++i)
      r.high[i] = std::stod(m[i + 1]);
  return r;
}

// Triangles (n - 2 per polygon of n corners) and extents of every mesh of
// the dump, with the z the host holds (LightWave's turned around), as
// assimp gives it too.
Reading our_reading(const nlohmann::json& dump) {
  Reading r;
  r.triangles = 0;
  r.low = {1e30, 1e30, 1e30};
  r.high = {-1e30, -1e30, -1e30};
  for (const auto& object : dump["objects"])
    for (const auto& primitive : object["primitives"]) {
      for (const auto& polygon : primitive["polygons"])
        r.triangles += static_cast<long>(polygon.size()) - 2;
      for (const auto& point : primitive["points"])
        for (int i = 0; i < 3; ++i) {
          r.low[i] = std::min(r.low[i], point[i].get<double>());
          r.high[i] = std::max(r.high[i], point[i].get<double>());
        }
    }
  return r;
}

// A corner's point and UV.
using Corner = std::array<double, 5>;
Corner corner_of(double x, double y, double z, double u, double v) { return {x, y, z, u, v}; }

// Every corner of part is within 1e-4 of a corner of whole.
bool holds(const std::set<Corner>& whole, const std::set<Corner>& part) {
  for (const Corner& c : part) {
    bool near = false;
    for (auto w = whole.lower_bound({c[0] - 1e-4});
         !near && w != whole.end() && (*w)[0] <= c[0] + 1e-4; ++w) {
      near = true;
      for (size_t i = 1; i < 5; ++i)
        near = near && std::fabs((*w)[i] - c[i]) <= 1e-4;
    }
    if (!near)
      return false;
  }
  return true;
}

// The corners (point and UV) of assimp's reading, through its OBJ export;
// empty when it gives no UVs.
std::set<Corner> assimp_corners(const fs::path& file, const fs::path& obj) {
  std::set<Corner> corners;
  const std::string command =
      "assimp export '" + file.string() + "' '" + obj.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    return corners;
  std::ifstream in(obj);
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<double, 2>> uvs;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "v") {
      std::array<double, 3> p{};
      fields >> p[0] >> p[1] >> p[2];
      points.push_back(p);
    } else if (kind == "vt") {
      std::array<double, 2> t{};
      fields >> t[0] >> t[1];
      uvs.push_back(t);
    } else if (kind == "f") {
      for (std::string corner; fields >> corner;) {
        long v = 0, t = 0;
        if (std::sscanf(corner.c_str(), "%ld/%ld", &v, &t) != 2 || v < 1 || t < 1 ||
            static_cast<size_t>(v) > points.size() || static_cast<size_t>(t) > uvs.size())
          continue;
        const auto& p = points[static_cast<size_t>(v - 1)];
        const auto& uv = uvs[static_cast<size_t>(t - 1)];
        corners.insert(corner_of(p[0], p[1], p[2], uv[0], uv[1]));
      }
    }
  }
  return corners;
}

// Per UV map of the dump, the corners it gives.
std::vector<std::set<Corner>> our_corners(const nlohmann::json& dump) {
  std::map<std::string, std::set<Corner>> by_name;
  for (const auto& object : dump["objects"])
    for (const auto& primitive : object["primitives"]) {
      if (!primitive.contains("corner_maps"))
        continue;
      std::vector<int32_t> indices;
      for (const auto& polygon : primitive["polygons"])
        for (const auto& i : polygon)
          indices.push_back(i.get<int32_t>());
      const auto& points = primitive["points"];
      for (const auto& map : primitive["corner_maps"]) {
        if (map["kind"] != "texcoord")
          continue;
        std::set<Corner>& corners = by_name[map["name"].get<std::string>()];
        const auto& values = map["values"];
        for (size_t c = 0; c < indices.size() && c < values.size(); ++c) {
          const auto& p = points[static_cast<size_t>(indices[c] - 1)];
          corners.insert(corner_of(p[0].get<double>(), p[1].get<double>(), p[2].get<double>(),
                                   values[c][0].get<double>(), values[c][1].get<double>()));
        }
      }
    }
  std::vector<std::set<Corner>> maps;
  for (auto& [name, corners] : by_name)
    maps.push_back(std::move(corners));
  return maps;
}

std::vector<fs::path> newer_objects() {
  std::vector<fs::path> files;
  for (const char* folder : {"lw6", "newer"}) {
    const fs::path dir = fs::path(LW_CORPUS_DIR) / folder;
    if (!fs::is_directory(dir))
      continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (entry.is_regular_file() && ext == ".lwo") {
        const std::string type = form_type(entry.path());
        if (type == "LWO2" || type == "LWO3")
          files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace

TEST(Lwo2Corpus, EveryObjectMatchesAnIndependentReading) {
  const std::vector<fs::path> files = newer_objects();
  if (files.empty())
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  if (!assimp_found())
    GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  // A polygon of n corners is n - 2 triangles.  assimp's triangulation
  // drops the triangles it finds degenerate: those of repeated corners
  // (GP-Gun), and of the non-planar and self-intersecting outlines these
  // files were made to show; the format counts them, so do we.
  const std::map<std::string, long> assimp_drops = {
      {"QuickDraw--GP-Gun.lwo", 4},
      {"UglyVertexColors.lwo", 22},
      {"concave_self_intersecting.lwo", 3},
      {"nonplanar_polygon.lwo", 5},
  };
  int lwo3 = 0, uv_compared = 0;
  const fs::path obj =
      fs::temp_directory_path() / ("lwo2_corpus_" + std::to_string(getpid()) + ".obj");
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    lwo3 += form_type(file) == "LWO3";
    object_run::Settings s;
    s.explode = 0;
    auto r = object_run::read_path(file.string(), s);
    ASSERT_TRUE(r.ok) << r.printed;
    EXPECT_FALSE(r.fatal);
    const Reading ours = our_reading(r.dump);
    const Reading theirs = assimp_reading(file);
    ASSERT_GE(theirs.triangles, 0) << "assimp did not read the file";
    const auto drop = assimp_drops.find(file.filename().string());
    EXPECT_EQ(ours.triangles, theirs.triangles + (drop == assimp_drops.end() ? 0 : drop->second));
    // Where assimp dropped triangles its box may lose their corners: ours
    // then holds its box.
    for (int i = 0; i < 3; ++i) {
      if (drop == assimp_drops.end()) {
        EXPECT_NEAR(ours.low[i], theirs.low[i], 1e-3) << "axis " << i;
        EXPECT_NEAR(ours.high[i], theirs.high[i], 1e-3) << "axis " << i;
      } else {
        EXPECT_LE(ours.low[i], theirs.low[i] + 1e-3) << "axis " << i;
        EXPECT_GE(ours.high[i], theirs.high[i] - 1e-3) << "axis " << i;
      }
    }
    // UVs: every corner of assimp's reading is a corner of one of our UV
    // maps (assimp keeps one map, the one a texture uses).  Files whose
    // UVs come from a projection have no UV map: assimp turns the
    // projection into UVs, we keep the projection for the host.
    const std::set<Corner> theirs_uv = assimp_corners(file, obj);
    const std::vector<std::set<Corner>> ours_uv = our_corners(r.dump);
    if (theirs_uv.empty() || ours_uv.empty())
      continue;
    ++uv_compared;
    bool found = false;
    for (const std::set<Corner>& map : ours_uv)
      found = found || holds(map, theirs_uv);
    EXPECT_TRUE(found) << "no UV map of ours holds assimp's " << theirs_uv.size() << " corners";
  }
  fs::remove(obj);
  fs::remove(fs::path(obj).replace_extension(".mtl"));
  EXPECT_GE(files.size(), 50u);
  EXPECT_GT(lwo3, 0);
  EXPECT_GT(uv_compared, 0);
}
