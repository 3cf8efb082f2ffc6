// Every LWO2 and LWO3 object of the corpus, against an independent reading:
// assimp's (`assimp info`) triangle count and extents.
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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
  int lwo3 = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    lwo3 += form_type(file) == "LWO3";
    object_run::Settings s;
    s.explode = 0;
    auto r = object_run::read_path(file.string(), s);
    ASSERT_EQ(r.result, 0) << r.printed;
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
  }
  EXPECT_GE(files.size(), 50u);
  EXPECT_GT(lwo3, 0);
}
