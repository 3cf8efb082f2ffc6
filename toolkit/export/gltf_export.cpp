#include "toolkit/export/gltf_export.h"

#include "toolkit/export/channels.h"
#include "toolkit/export/fog.h"
#include "toolkit/export/image_alpha.h"
#include "toolkit/export/projection.h"
#include "toolkit/export/scene_fields.h"
#include "toolkit/export/text.h"
#include "toolkit/export/triangulate.h"

#include <tiny_gltf.h>

#include "toolkit/core/checked_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace kl::gltf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tinygltf::Value;

constexpr double kPi = 3.141592653589793;
// Longer ranges are cut: a sampled channel holds one value per frame.
constexpr size_t kMaxFrames = 100000;
// Deeper instances are left out with a warning: viewers walk the node tree
// recursively.
constexpr size_t kMaxDepth = 10000;

// Thrown by a poll that was answered "stop"; caught in export_scene.
struct Stopped {};

// The abort poll and progress of a long export: asked once every
// kPollEvery steps of work (a polygon, a point), far below 50 ms apart.
class Poller {
public:
  explicit Poller(const Export_Settings& s) : s_(s) {}
  void phase(const char* name, size_t total) {
    name_ = name;
    total_ = total;
    done_ = 0;
    shown_ = -1;
    check();
  }
  // One step of the phase's total.
  void step() {
    ++done_;
    tick();
  }
  // n steps of the phase's total at once, then a poll.
  void steps(size_t n) {
    done_ += n;
    countdown_ = kPollEvery;
    check();
  }
  // Work outside the phase's count.
  void tick() {
    if (--countdown_ > 0)
      return;
    countdown_ = kPollEvery;
    check();
  }
  void check() {
    if (s_.stop && s_.stop())
      throw Stopped{};
    if (!s_.progress || !name_)
      return;
    const int percent = total_ ? static_cast<int>(std::min<size_t>(100, 100 * done_ / total_)) : 0;
    if (percent != shown_)
      s_.progress(name_, shown_ = percent);
  }

private:
  static constexpr long kPollEvery = 4096;
  const Export_Settings& s_;
  const char* name_ = nullptr;
  size_t total_ = 0, done_ = 0;
  long countdown_ = kPollEvery;
  int shown_ = -1;
};

Value to_value(const json& j) {
  if (j.is_boolean())
    return Value(j.get<bool>());
  if (j.is_number_integer())
    return Value(static_cast<int>(j.get<int64_t>()));
  if (j.is_number())
    return Value(j.get<double>());
  if (j.is_string())
    return Value(j.get<std::string>());
  if (j.is_array()) {
    Value::Array a;
    for (const json& e : j)
      a.push_back(to_value(e));
    return Value(std::move(a));
  }
  if (j.is_object()) {
    Value::Object o;
    for (auto it = j.begin(); it != j.end(); ++it)
      o[it.key()] = to_value(it.value());
    return Value(std::move(o));
  }
  return Value();
}

std::array<double, 3> rgb(const json& a, const char* key, std::array<double, 3> dflt) {
  if (a.contains(key) && a[key].is_array() && a[key].size() == 3)
    return {a[key][0].get<double>(), a[key][1].get<double>(), a[key][2].get<double>()};
  return dflt;
}
double number(const json& a, const char* group, const char* key, double dflt) {
  if (a.contains(group) && a[group].is_object() && a[group].contains(key) &&
      a[group][key].is_number())
    return a[group][key].get<double>();
  return dflt;
}
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
bool on(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_object() &&
         j[key].value("enabled", "off") == "on";
}

// A texture's wrap in one direction: the database holds "on" (the file's
// repeat or mirror, told apart by the `wrapmodes` extension) or "off"
// (clamp, and LightWave's black, which glTF cannot show: the image's edge
// is stretched instead).
int texture_wrap(const json& texture, const char* key) {
  if (!texture.is_object() || !texture.contains(key) || !texture[key].is_string() ||
      texture[key].get<std::string>() != "on")
    return TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  const std::string mode = std::string(key) == "wrapu" ? "wrapmodeu" : "wrapmodev";
  return texture.value(mode, "") == "mirror" ? TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT
                                             : TINYGLTF_TEXTURE_WRAP_REPEAT;
}

// The name to look an image up by: as the file writes it where the host
// has it (the `writtenas` extension), so its folders count in the search.
std::string image_search_name(const json& texture) {
  if (texture.contains("writtenas") && texture["writtenas"].is_string())
    return texture["writtenas"].get<std::string>();
  return texture["textureimage"]["file"].get<std::string>();
}

// glTF's colour factors are linear; LightWave's colours are as shown (sRGB).
double linear(double c) {
  c = clamp01(c);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Quaternion (x, y, z, w) of the rotation part of a row-vector matrix, its
// axes taken at unit length.
std::array<double, 4> quaternion(const Mat4& scaled) {
  Mat4 m = scaled;
  for (size_t r = 0; r < 3; ++r) {
    const double l =
        std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]);
    if (l > 0.0)
      for (size_t c = 0; c < 3; ++c)
        m[4 * r + c] /= l;
  }
  // Column-vector rotation c[r][k] = m[k][r].
  auto c = [&](size_t r, size_t k) { return m[4 * k + r]; };
  const double tr = c(0, 0) + c(1, 1) + c(2, 2);
  std::array<double, 4> q{};
  if (tr > 0.0) {
    const double s = std::sqrt(tr + 1.0) * 2.0;
    q = {(c(2, 1) - c(1, 2)) / s, (c(0, 2) - c(2, 0)) / s, (c(1, 0) - c(0, 1)) / s, 0.25 * s};
  } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
    const double s = std::sqrt(1.0 + c(0, 0) - c(1, 1) - c(2, 2)) * 2.0;
    q = {0.25 * s, (c(0, 1) + c(1, 0)) / s, (c(0, 2) + c(2, 0)) / s, (c(2, 1) - c(1, 2)) / s};
  } else if (c(1, 1) > c(2, 2)) {
    const double s = std::sqrt(1.0 + c(1, 1) - c(0, 0) - c(2, 2)) * 2.0;
    q = {(c(0, 1) + c(1, 0)) / s, 0.25 * s, (c(1, 2) + c(2, 1)) / s, (c(0, 2) - c(2, 0)) / s};
  } else {
    const double s = std::sqrt(1.0 + c(2, 2) - c(0, 0) - c(1, 1)) * 2.0;
    q = {(c(0, 2) + c(2, 0)) / s, (c(1, 2) + c(2, 1)) / s, 0.25 * s, (c(1, 0) - c(0, 1)) / s};
  }
  const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& x : q)
    x /= l;
  return q;
}

bool is_identity(const Matrix& m) {
  for (size_t i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f))
      return false;
  return true;
}

// A corner of an output primitive: the same point with the same normal and
// coordinates is one vertex.  A primitive with corner maps keys its
// vertices by corner instead (kCornerKeyed in part), as the maps may give a
// point other values in each polygon.
struct Vertex_Key {
  uint32_t part, point;
  uint32_t polygon; // 0, or the polygon's number + 1 where polygons are shrunk apart
  float normal[3], uv[2];
  bool operator==(const Vertex_Key& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
struct Vertex_Hash {
  size_t operator()(const Vertex_Key& k) const {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i)
      h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
static_assert(sizeof(Vertex_Key) == 32, "no padding in the vertex key");
constexpr uint32_t kCornerKeyed = 0x80000000u;

struct Group {
  std::string surface;
  std::vector<float> positions, normals, uvs;
  // From the corner maps of its primitives: one list per UV map (TEXCOORD
  // after the projection's), the first colour map's values (COLOR_0).
  std::vector<std::string> map_names; // the surface's UV maps, by name
  std::vector<std::vector<float>> map_uvs;
  std::vector<float> colors;
  size_t color_width = 0;
  // Per morph map of the object (by name), each vertex's move.
  std::vector<std::string> morph_names;
  std::vector<std::vector<float>> morph_moves;
  // Per weight map of the object (by name), each vertex's weight.
  std::vector<std::string> weight_names;
  std::vector<std::vector<float>> weights;
  std::vector<uint32_t> indices;
  std::unordered_map<Vertex_Key, uint32_t, Vertex_Hash> vertices;
  std::vector<std::pair<uint32_t, uint32_t>> sources; // part and point of each vertex
  bool textured = false;
  Projection projection;
};

// How an image is changed before it is written: kept as it is, its colour
// turned into alpha (an additive surface), or its alpha taken from a
// transparency map (`map`; without `file`, a white image of the map's size).
struct Image_Edit {
  enum Kind { none, additive, alpha } kind = none;
  std::string map;
  bool invert = false;
};

struct Surface_Out {
  int material = -1;
  bool textured = false; // has a base colour texture, so needs coordinates
  double uscale = 1.0, vscale = 1.0;
  // The UV maps the surface's image textures are laid on, the base colour's
  // first (TEXCOORD_0 of the primitives, so texCoord 0), each once.
  std::vector<std::string> uv_maps;
  bool base_on_map = false;
};

struct Builder {
  const Database& d;
  const Export_Settings& s;
  tinygltf::Model m;
  std::vector<std::string> warnings;
  std::map<std::string, std::set<std::string>> extras_kinds; // kind -> surfaces
  std::map<std::string, Surface_Out> surfaces;               // by surface + dissolve
  std::map<std::string, int> images;                         // by image name, -1 unusable
  std::map<std::string, int> meshes;                         // by object + projection
  std::string side_dir, side_name;
  double start = 0, end = 0, fps = 30, base = 0;
  std::vector<double> frames; // ticks
  int frame_input = -1;
  tinygltf::Animation animation;
  std::array<double, 3> lo{}, hi{};
  bool have_bounds = false;
  std::vector<std::string> written;
  std::vector<std::string> read;
  std::string write_error;                            // a side file that could not be written
  std::vector<std::array<double, 3>> mesh_centres;    // of each shown mesh at the first frame
  std::unordered_map<std::string, int> instance_node; // the node of an instance's first copy
  Poller poll;

  Builder(const Database& db, const Export_Settings& settings)
      : d(db), s(settings), poll(settings) {
    m.buffers.emplace_back();
    m.asset.version = "2.0";
    m.asset.generator = "lwimport (kelvra_host export)";
  }

  std::vector<unsigned char>& bin() { return m.buffers[0].data; }

  int add_view(const void* data, size_t bytes, int target) {
    while (bin().size() % 4)
      bin().push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = bin().size();
    v.byteLength = bytes;
    v.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bin().insert(bin().end(), p, p + bytes);
    m.bufferViews.push_back(v);
    return static_cast<int>(m.bufferViews.size() - 1);
  }

  int add_floats(const std::vector<float>& values, int type, size_t width, int target,
                 bool bounds) {
    tinygltf::Accessor a;
    a.bufferView = add_view(values.data(), values.size() * sizeof(float), target);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = values.size() / width;
    a.type = type;
    if (bounds) {
      a.minValues.assign(width, std::numeric_limits<double>::infinity());
      a.maxValues.assign(width, -std::numeric_limits<double>::infinity());
      for (size_t i = 0; i < values.size(); ++i) {
        a.minValues[i % width] = std::min<double>(a.minValues[i % width], values[i]);
        a.maxValues[i % width] = std::max<double>(a.maxValues[i % width], values[i]);
      }
    }
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size() - 1);
  }

  int add_indices(const std::vector<uint32_t>& idx) {
    tinygltf::Accessor a;
    a.bufferView = add_view(idx.data(), idx.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    a.count = idx.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size() - 1);
  }

  // ---- images and textures ----

  // `search` is the name to look the image up by (`file` when empty).
  int image_index(const std::string& file, const std::string& surface, const Image_Edit& edit = {},
                  const std::string& search = "") {
    const std::string key =
        file + "\n" + std::to_string(edit.kind) + "\n" + edit.map + (edit.invert ? "\ninvert" : "");
    auto it = images.find(key);
    if (it != images.end())
      return it->second;
    poll.check();
    Loaded_Image img;
    if (!file.empty()) {
      img = load_image(search.empty() ? file : search, s.images);
      poll.check();
      if (!img.path.empty())
        read.push_back(img.path);
    } else {
      img.ok = true;
      img.path = edit.map;
    }
    const std::string named =
        "export: the image \"" + printable(file) + "\" of surface \"" + printable(surface) + "\" ";
    if (!img.ok) {
      warnings.push_back(named + img.problem + "; the surface is exported without it");
      return images[key] = -1;
    }
    if (edit.kind != Image_Edit::none) {
      Rgba_Image pixels;
      bool ok = file.empty() || decode_rgba(img.bytes, pixels);
      if (ok && edit.kind == Image_Edit::additive) {
        additive_to_alpha(pixels);
      } else if (ok) {
        const Loaded_Image map_file = load_image(edit.map, s.images);
        poll.check();
        if (!map_file.path.empty())
          read.push_back(map_file.path);
        Rgba_Image map;
        ok = map_file.ok && decode_rgba(map_file.bytes, map);
        if (!ok) {
          warnings.push_back("export: the transparency map \"" + printable(edit.map) +
                             "\" of surface \"" + printable(surface) + "\" " +
                             (map_file.ok ? std::string("cannot be decoded") : map_file.problem) +
                             "; the surface is exported without it");
          return images[key] = -1;
        }
        if (file.empty()) {
          pixels.width = map.width;
          pixels.height = map.height;
          pixels.pixels.assign(
              size_t{4} * static_cast<size_t>(map.width) * static_cast<size_t>(map.height), 255);
        }
        alpha_from_map(pixels, map, edit.invert);
      }
      std::vector<unsigned char> png = ok ? encode_png(pixels) : std::vector<unsigned char>();
      if (png.empty()) {
        warnings.push_back(named + "cannot be decoded; the surface is exported without it");
        return images[key] = -1;
      }
      img.bytes = std::move(png);
      img.mime = "image/png";
      img.path = fs::path(img.path).replace_extension(".png").string();
    }
    if (!img.note.empty())
      warnings.push_back(named + img.note);
    tinygltf::Image out;
    out.name = fs::path(img.path).filename().string();
    out.mimeType = img.mime;
    const int index = static_cast<int>(m.images.size());
    if (s.binary) {
      out.bufferView = add_view(img.bytes.data(), img.bytes.size(), 0);
    } else {
      const std::string file_name =
          side_name + "_" + std::to_string(index) + (img.mime == "image/png" ? ".png" : ".jpg");
      const std::string path = (fs::path(side_dir) / file_name).string();
      Checked_File f;
      if (!(f.open(path) && f.write(img.bytes.data(), img.bytes.size()) && f.close())) {
        // A file that cannot be written fails the export.
        if (write_error.empty())
          write_error = "cannot write " + path + ": " + f.reason();
        return images[key] = -1;
      }
      written.push_back((fs::path(side_dir) / file_name).string());
      out.uri = file_name;
    }
    m.images.push_back(out);
    return images[key] = index;
  }

  // The texture of an image texture's attributes; `file` "" takes the
  // texture's own image.
  int texture_for(const json& texture, const std::string& surface, const Image_Edit& edit = {},
                  bool own_image = true) {
    const json& ti = texture["textureimage"];
    if (!ti.is_object() || !ti.contains("file") || !ti["file"].is_string())
      return -1;
    const std::string file = own_image ? ti["file"].get<std::string>() : std::string();
    const int image = image_index(file, surface, edit, own_image ? image_search_name(texture) : "");
    if (image < 0)
      return -1;
    tinygltf::Sampler sm;
    sm.wrapS = texture_wrap(texture, "wrapu");
    sm.wrapT = texture_wrap(texture, "wrapv");
    const std::string filter = texture.value("filter", "mipmap");
    sm.magFilter =
        filter == "nearest" ? TINYGLTF_TEXTURE_FILTER_NEAREST : TINYGLTF_TEXTURE_FILTER_LINEAR;
    sm.minFilter = filter == "nearest"    ? TINYGLTF_TEXTURE_FILTER_NEAREST
                   : filter == "bilinear" ? TINYGLTF_TEXTURE_FILTER_LINEAR
                                          : TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    m.samplers.push_back(sm);
    tinygltf::Texture t;
    t.source = image;
    t.sampler = static_cast<int>(m.samplers.size() - 1);
    m.textures.push_back(t);
    return static_cast<int>(m.textures.size() - 1);
  }

  // ---- materials ----

  void keep_extra(Value::Object& extras, const std::string& kind, const std::string& key,
                  const json& what, const std::string& surface) {
    extras[key] = to_value(what);
    extras_kinds[kind].insert(surface);
  }

  void add_extension(const char* name) {
    if (std::find(m.extensionsUsed.begin(), m.extensionsUsed.end(), name) == m.extensionsUsed.end())
      m.extensionsUsed.push_back(name);
  }

  Surface_Out surface_out(const std::string& name, double dissolve) {
    const std::string key = name + "\n" + std::to_string(dissolve);
    auto it = surfaces.find(key);
    if (it != surfaces.end())
      return it->second;
    Surface_Out out;
    const Attributed* surface = d.surfaces.find(name);
    static const json kNone = json::object();
    const json& a = surface ? surface->attributes : kNone;
    tinygltf::Material mat;
    mat.name = name.empty() ? "default" : name;
    const std::array<double, 3> color = rgb(a, "color", {1, 1, 1});
    const double diffuse = clamp01(number(a, "shadingcoeffs", "diffuse", 1.0));
    const double luminous = clamp01(number(a, "shadingcoeffs", "luminous", 0.0));
    const double specular = number(a, "shadingcoeffs", "specular", 0.0);
    const double alpha = clamp01(number(a, "opacity", "facecoeff", 1.0)) * (1.0 - dissolve);
    const bool additive = surface_additive(a);
    // LightWave shades in the colours it shows, so a level times a colour is
    // taken before the conversion to glTF's linear factors: a head-on light
    // of 100 % then shows the same pixel.
    auto shade = [&](double level) {
      return std::vector<double>{linear(color[0] * level), linear(color[1] * level),
                                 linear(color[2] * level)};
    };
    auto& pbr = mat.pbrMetallicRoughness;
    const std::vector<double> base = shade(diffuse), glow = shade(luminous);
    pbr.baseColorFactor = {base[0], base[1], base[2], alpha};
    pbr.metallicFactor = 0.0;
    const double shininess = number(a, "model", "shininess", -1.0);
    pbr.roughnessFactor =
        specular > 0.0 && shininess >= 0.0 ? std::pow(2.0 / (shininess + 2.0), 0.25) : 1.0;
    mat.emissiveFactor = glow;
    if (additive) {
      // Added light as blending over what lies behind: alpha the brightest
      // channel, the colours divided by it (exact over black).
      const double top = std::max({base[0], base[1], base[2], glow[0], glow[1], glow[2]});
      for (size_t c = 0; c < 3; ++c) {
        pbr.baseColorFactor[c] = top > 0.0 ? base[c] / top : 0.0;
        mat.emissiveFactor[c] = top > 0.0 ? glow[c] / top : 0.0;
      }
      pbr.baseColorFactor[3] = alpha * top;
    }
    if (pbr.baseColorFactor[3] < 1.0 || additive)
      mat.alphaMode = "BLEND";
    mat.doubleSided = surface_double_sided(a);
    if (a.contains("shadingcoeffs") && a["shadingcoeffs"].contains("specular")) {
      mat.extensions["KHR_materials_specular"] =
          Value(Value::Object{{"specularFactor", Value(clamp01(specular))}});
      add_extension("KHR_materials_specular");
    }
    // An index of refraction only where the surface refracts: glTF takes it
    // for the reflectance of every surface, and 1.0 would take away the
    // highlight.
    const double ior = number(a, "shadingcoeffs", "ior", 0.0);
    if (ior > 1.0 && std::isfinite(ior) && alpha < 1.0) {
      mat.extensions["KHR_materials_ior"] = Value(Value::Object{{"ior", Value(ior)}});
      add_extension("KHR_materials_ior");
    }

    Value::Object extras;
    // Texture slots, in layer order.
    std::vector<std::pair<int, std::string>> order;
    if (a.contains("texture") && a["texture"].is_object())
      for (auto sl = a["texture"].begin(); sl != a["texture"].end(); ++sl) {
        const std::string& slot = sl.key();
        int number_of = std::numeric_limits<int>::max();
        if (slot.rfind("layer ", 0) == 0)
          number_of = std::atoi(slot.c_str() + 6);
        order.emplace_back(number_of, slot);
      }
    std::sort(order.begin(), order.end());
    auto texture_of = [&](const json& slot) -> const Attributed* {
      const Attributed* tex = slot.contains("texturelink") && slot["texturelink"].is_string()
                                  ? d.textures.find(slot["texturelink"].get<std::string>())
                                  : nullptr;
      return tex && tex->attributes.value("kind", "") == "image" ? tex : nullptr;
    };
    auto modulates = [&](const json& slot, const char* what) {
      return slot.contains("modulate") && on(slot["modulate"], what);
    };
    auto take_scale = [&](const json& slot) {
      out.textured = true;
      out.uscale = slot.value("uscale", 1.0);
      out.vscale = slot.value("vscale", 1.0);
      if (!(std::fabs(out.uscale) > 1e-9) || !std::isfinite(out.uscale))
        out.uscale = 1.0;
      if (!(std::fabs(out.vscale) > 1e-9) || !std::isfinite(out.vscale))
        out.vscale = 1.0;
    };
    // The first transparency map becomes the alpha of the base colour image
    // (an additive surface takes its alpha from its colours instead).
    const json* transparency = nullptr;
    Image_Edit edit;
    if (additive)
      edit.kind = Image_Edit::additive;
    for (const auto& [n, slot_name] : order) {
      (void)n;
      const json& slot = a["texture"][slot_name];
      const Attributed* tex = texture_of(slot);
      if (additive || !tex || !modulates(slot, "faceopacity") || transparency)
        continue;
      const json& ti = tex->attributes["textureimage"];
      if (!ti.is_object() || !ti.contains("file") || !ti["file"].is_string())
        continue;
      transparency = &slot;
      edit.kind = Image_Edit::alpha;
      edit.map = image_search_name(tex->attributes);
      edit.invert = slot["modulate"]["faceopacity"].value("invert", "off") == "on";
    }
    json unused = json::array();
    for (const auto& [n, slot_name] : order) {
      (void)n;
      const json& slot = a["texture"][slot_name];
      const Attributed* tex = slot.contains("texturelink")
                                  ? d.textures.find(slot["texturelink"].get<std::string>())
                                  : nullptr;
      const bool image = tex && tex->attributes.value("kind", "") == "image";
      const json& mod = slot.contains("modulate") ? slot["modulate"] : kNone;
      json kept = slot;
      if (tex)
        kept["texture"] = tex->attributes;
      bool warned = false; // a colour image that could not be used is named already
      if (&slot == transparency)
        continue; // made the alpha below
      if (image && on(mod, "color") && pbr.baseColorTexture.index < 0) {
        const int t = texture_for(tex->attributes, mat.name, edit);
        warned = t < 0;
        if (t >= 0) {
          pbr.baseColorTexture.index = t;
          take_scale(slot);
          const std::string map = tex->attributes.value("uvmap", "");
          if (!map.empty()) {
            out.uv_maps.erase(std::remove(out.uv_maps.begin(), out.uv_maps.end(), map),
                              out.uv_maps.end());
            out.uv_maps.insert(out.uv_maps.begin(), map);
            out.base_on_map = true;
          }
          // The colour is the image's, as LightWave's colour map replaces
          // it; a luminous surface glows with the image.
          pbr.baseColorFactor = {linear(diffuse), linear(diffuse), linear(diffuse), alpha};
          mat.emissiveFactor = {linear(luminous), linear(luminous), linear(luminous)};
          if (luminous > 0.0)
            mat.emissiveTexture.index = t;
          continue;
        }
      }
      if (image && tex->attributes.contains("uvmap")) {
        const std::string map = tex->attributes.value("uvmap", "");
        if (std::find(out.uv_maps.begin(), out.uv_maps.end(), map) == out.uv_maps.end())
          out.uv_maps.push_back(map);
      }
      const char* kind = !tex                        ? "texture slots without a texture"
                         : !image                    ? "procedural textures"
                         : on(mod, "bump")           ? "bump maps"
                         : on(mod, "diffuse")        ? "diffuse maps"
                         : on(mod, "luminouscolor")  ? "luminosity maps"
                         : on(mod, "faceopacity")    ? "transparency maps"
                         : on(mod, "reflectopacity") ? "specular maps"
                                                     : "further colour maps";
      if (!warned)
        extras_kinds[kind].insert(mat.name);
      kept["slot"] = slot_name;
      unused.push_back(kept);
    }
    // A transparency map without a colour map: a white image with the map's
    // alpha, under the surface's colour.
    if (transparency && pbr.baseColorTexture.index < 0) {
      const int t = texture_for(texture_of(*transparency)->attributes, mat.name, edit, false);
      if (t >= 0) {
        pbr.baseColorTexture.index = t;
        take_scale(*transparency);
      }
    }
    if (transparency && pbr.baseColorTexture.index >= 0)
      mat.alphaMode = "BLEND";
    if (!unused.empty())
      extras["lw_texture_slots"] = to_value(unused);
    if (on(a, "sphenvmap"))
      keep_extra(extras, "reflection maps", "lw_reflection_map", a["sphenvmap"], mat.name);
    if (number(a, "shadingcoeffs", "reflect", 0.0) > 0.0)
      keep_extra(extras, "mirror reflection", "lw_reflect", a["shadingcoeffs"]["reflect"],
                 mat.name);
    if (a.contains("opacity") && on(a["opacity"], "edge"))
      keep_extra(extras, "edge transparency", "lw_edge_opacity", a["opacity"], mat.name);
    if (additive)
      extras["lw_additive"] = Value(true);
    if (!extras.empty())
      mat.extras = Value(std::move(extras));
    m.materials.push_back(mat);
    out.material = static_cast<int>(m.materials.size() - 1);
    return surfaces[key] = out;
  }

  // ---- meshes ----

  // The mesh of an object as one instance projects its textures; -1 when
  // the object has no triangles.
  // `shrink` is the instance's polygon size: each polygon drawn scaled by
  // it about the mean of its corners (1 as modelled).
  int mesh_for(const Object& obj, const Instance& in, const Mat4& world, double dissolve,
               const std::vector<Morph_Target>& morphs, double shrink) {
    Projection projection;
    const bool projected = projection_of(in.txtrparam, projection);
    std::string key = obj.name + "\n" + (projected ? in.txtrparam.dump() : "") + "\n" +
                      (projected && projection.world ? json(world).dump() : "") +
                      std::to_string(dissolve) + "\n" + std::to_string(shrink);
    for (const Morph_Target& mt : morphs)
      key += "\n" + mt.target->name;
    auto found = meshes.find(key);
    if (found != meshes.end())
      return found->second;

    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> group_of;
    // The object's morph maps, by name in the order first met.
    std::vector<std::string> morph_names;
    for (const IndexedPolygons& p : obj.primitives)
      for (const CornerMap& map : p.corner_maps)
        if (map.kind == "morph" &&
            std::find(morph_names.begin(), morph_names.end(), map.name) == morph_names.end())
          morph_names.push_back(map.name);
    std::vector<std::string> weight_names;
    for (const IndexedPolygons& p : obj.primitives)
      for (const CornerMap& map : p.corner_maps)
        if (map.kind == "weight" &&
            std::find(weight_names.begin(), weight_names.end(), map.name) == weight_names.end())
          weight_names.push_back(map.name);
    std::vector<uint32_t> corner, tris;
    for (size_t part = 0; part < obj.primitives.size(); ++part) {
      const IndexedPolygons& p = obj.primitives[part];
      const size_t points = p.points.size() / 3;
      const bool have_normals = p.normals.size() == p.indices.size() * 3;
      std::vector<const CornerMap*> uv_maps;
      std::vector<const CornerMap*> morph_maps;
      std::vector<const CornerMap*> weight_maps;
      const CornerMap* color_map = nullptr;
      for (const CornerMap& map : p.corner_maps) {
        const size_t dim = static_cast<size_t>(map.dimension);
        if (map.values.size() != p.indices.size() * dim)
          continue;
        if (map.kind == "texcoord" && dim == 2)
          uv_maps.push_back(&map);
        else if (map.kind == "morph" && dim == 3)
          morph_maps.push_back(&map);
        else if (map.kind == "weight" && dim == 1)
          weight_maps.push_back(&map);
        else if (map.kind == "color" && (dim == 3 || dim == 4) && !color_map)
          color_map = &map;
      }
      const bool corner_keyed =
          !uv_maps.empty() || color_map || !morph_maps.empty() || !weight_maps.empty();
      size_t first = 0;
      for (size_t f = 0; f < p.verts_per_poly.size(); ++f) {
        poll.step();
        const int32_t count = p.verts_per_poly[f];
        if (count < 0 || first + static_cast<size_t>(count) > p.indices.size())
          break;
        const size_t n = static_cast<size_t>(count);
        corner.resize(n);
        bool valid = true;
        for (size_t k = 0; k < n; ++k) {
          const int64_t v = int64_t{p.indices[first + k]} + p.indice_offset - 1;
          valid = valid && v >= 0 && static_cast<size_t>(v) < points;
          corner[k] = valid ? static_cast<uint32_t>(v) : 0;
        }
        const size_t poly_first = first;
        first += n;
        if (!valid || n < 3 || !(shrink > 0.0))
          continue;
        double middle[3] = {0, 0, 0};
        if (shrink != 1.0) {
          for (size_t k = 0; k < n; ++k)
            for (size_t c = 0; c < 3; ++c)
              middle[c] += p.points[size_t{corner[k]} * 3 + c] / static_cast<double>(n);
        }
        double facing[3];
        polygon_normal(p.points.data(), corner.data(), n, facing);
        if (p.clockwise)
          for (double& c : facing)
            c = -c;
        tris.clear();
        if (!triangulate_polygon(p.points.data(), corner.data(), n, facing, tris) || tris.empty())
          continue;
        const std::string surface =
            f < p.surfacelink.size() && !p.surfacelink[f].empty() ? p.surfacelink[f] : obj.surface;
        auto g = group_of.find(surface);
        if (g == group_of.end()) {
          g = group_of.emplace(surface, groups.size()).first;
          groups.emplace_back();
          groups.back().surface = surface;
          const Surface_Out so = surface_out(surface, dissolve);
          groups.back().textured = projected && so.textured && !so.base_on_map;
          groups.back().map_names = so.uv_maps;
          groups.back().morph_names = morph_names;
          groups.back().morph_moves.assign(morph_names.size(), {});
          groups.back().weight_names = weight_names;
          groups.back().weights.assign(weight_names.size(), {});
          groups.back().projection = projection;
          groups.back().projection.uscale = so.uscale;
          groups.back().projection.vscale = so.vscale;
        }
        Group& group = groups[g->second];
        const double len =
            std::sqrt(facing[0] * facing[0] + facing[1] * facing[1] + facing[2] * facing[2]);
        const float flat[3] = {static_cast<float>(facing[0] / len),
                               static_cast<float>(facing[1] / len),
                               static_cast<float>(facing[2] / len)};
        double world_normal[3] = {facing[0], facing[1], facing[2]};
        if (group.projection.world)
          for (size_t r = 0; r < 3; ++r)
            world_normal[r] =
                facing[0] * world[r] + facing[1] * world[4 + r] + facing[2] * world[8 + r];
        for (size_t t = 0; t + 2 < tris.size(); t += 3) {
          std::array<std::array<double, 2>, 3> uv{};
          std::array<bool, 3> pole{};
          if (group.textured) {
            for (size_t c = 0; c < 3; ++c) {
              const float* q = &p.points[size_t{corner[tris[t + c]]} * 3];
              double at[3] = {q[0], q[1], q[2]};
              if (group.projection.world)
                for (size_t r = 0; r < 3; ++r)
                  at[r] =
                      q[0] * world[r] + q[1] * world[4 + r] + q[2] * world[8 + r] + world[12 + r];
              uv[c] = project_point(group.projection, at, world_normal);
              pole[c] = on_axis(group.projection, at);
            }
            mend_seam(group.projection, uv, pole);
          }
          for (size_t c = 0; c < 3; ++c) {
            const uint32_t k = tris[t + c];
            Vertex_Key vk{};
            vk.part = static_cast<uint32_t>(part) | (corner_keyed ? kCornerKeyed : 0u);
            vk.point = corner_keyed ? static_cast<uint32_t>(poly_first + k) : corner[k];
            vk.polygon = shrink != 1.0 ? static_cast<uint32_t>(f + 1) : 0;
            std::memcpy(vk.normal, flat, sizeof flat);
            if (have_normals) {
              const float* nn = &p.normals[(poly_first + k) * 3];
              const double l =
                  std::sqrt(double{nn[0]} * nn[0] + double{nn[1]} * nn[1] + double{nn[2]} * nn[2]);
              if (std::fabs(l - 1.0) < 1e-3)
                std::memcpy(vk.normal, nn, sizeof vk.normal);
            }
            vk.uv[0] = static_cast<float>(uv[c][0]);
            vk.uv[1] = static_cast<float>(uv[c][1]);
            auto [slot, added] =
                group.vertices.emplace(vk, static_cast<uint32_t>(group.positions.size() / 3));
            if (added) {
              const float* q = &p.points[size_t{corner[k]} * 3];
              for (size_t c = 0; c < 3; ++c)
                group.positions.push_back(
                    shrink != 1.0 ? static_cast<float>(middle[c] + shrink * (q[c] - middle[c]))
                                  : q[c]);
              group.normals.insert(group.normals.end(), vk.normal, vk.normal + 3);
              group.sources.emplace_back(static_cast<uint32_t>(part), corner[k]);
              if (group.textured)
                group.uvs.insert(group.uvs.end(), vk.uv, vk.uv + 2);
              add_corner_values(group, uv_maps, color_map, poly_first + k);
              for (size_t i = 0; i < group.morph_names.size(); ++i) {
                const CornerMap* move = nullptr;
                for (const CornerMap* mm : morph_maps)
                  if (mm->name == group.morph_names[i])
                    move = mm;
                const float zero[3] = {0, 0, 0};
                const float* v = move ? &move->values[(poly_first + k) * 3] : zero;
                group.morph_moves[i].insert(group.morph_moves[i].end(), v, v + 3);
              }
              // A part without the map weighs 0 there.
              for (size_t i = 0; i < group.weight_names.size(); ++i) {
                float w = 0.0f;
                for (const CornerMap* wm : weight_maps)
                  if (wm->name == group.weight_names[i])
                    w = wm->values[poly_first + k];
                group.weights[i].push_back(w);
              }
            }
            group.indices.push_back(slot->second);
          }
        }
      }
    }
    if (groups.empty())
      return meshes[key] = -1;
    tinygltf::Mesh mesh;
    mesh.name = obj.name;
    for (Group& g : groups) {
      tinygltf::Primitive prim;
      prim.mode = TINYGLTF_MODE_TRIANGLES;
      prim.attributes["POSITION"] =
          add_floats(g.positions, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
      prim.attributes["NORMAL"] =
          add_floats(g.normals, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      size_t texcoords = 0;
      if (g.textured)
        prim.attributes["TEXCOORD_" + std::to_string(texcoords++)] =
            add_floats(g.uvs, TINYGLTF_TYPE_VEC2, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      for (const std::vector<float>& uvs : g.map_uvs)
        if (uvs.size() == g.positions.size() / 3 * 2)
          prim.attributes["TEXCOORD_" + std::to_string(texcoords++)] =
              add_floats(uvs, TINYGLTF_TYPE_VEC2, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      if (g.color_width > 0 && g.colors.size() == g.positions.size() / 3 * g.color_width)
        prim.attributes["COLOR_0"] =
            add_floats(g.colors, g.color_width == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                       g.color_width, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      // Weight maps as application-specific attributes, named in the mesh
      // extras' weightNames.
      for (size_t i = 0; i < g.weights.size(); ++i)
        prim.attributes["_WEIGHT_" + std::to_string(i)] =
            add_floats(g.weights[i], TINYGLTF_TYPE_SCALAR, 1, TINYGLTF_TARGET_ARRAY_BUFFER, false);
      prim.indices = add_indices(g.indices);
      for (const Morph_Target& mt : morphs)
        prim.targets.push_back({{"POSITION", morph_deltas(obj, *mt.target, g)}});
      // The object's own morph maps, at weight 0.
      for (const std::vector<float>& moves : g.morph_moves)
        prim.targets.push_back({{"POSITION", add_floats(moves, TINYGLTF_TYPE_VEC3, 3,
                                                        TINYGLTF_TARGET_ARRAY_BUFFER, true)}});
      prim.material = surface_out(g.surface, dissolve).material;
      mesh.primitives.push_back(prim);
      g.vertices.clear();
    }
    for (const Morph_Target& mt : morphs)
      mesh.weights.push_back(mt.amount);
    if (!morph_names.empty()) {
      Value::Array names;
      for (const Morph_Target& mt : morphs)
        names.push_back(Value(mt.target->name));
      for (const std::string& n : morph_names) {
        names.push_back(Value(n));
        mesh.weights.push_back(0.0);
      }
      mesh.extras = Value(Value::Object{{"targetNames", Value(std::move(names))}});
    }
    if (!weight_names.empty()) {
      Value::Object extras =
          mesh.extras.IsObject() ? mesh.extras.Get<Value::Object>() : Value::Object{};
      Value::Array names;
      for (const std::string& n : weight_names)
        names.push_back(Value(n));
      extras["weightNames"] = Value(std::move(names));
      mesh.extras = Value(std::move(extras));
    }
    m.meshes.push_back(mesh);
    return meshes[key] = static_cast<int>(m.meshes.size() - 1);
  }

  // A new vertex's values from the corner maps: those of the UV maps the
  // surface's textures use, in the surface's order, with v turned to glTF's
  // downward axis (0 where the primitive lacks a map); the first colour
  // map's held to 0..1 (white where the primitive has none).
  static void add_corner_values(Group& group, const std::vector<const CornerMap*>& uv_maps,
                                const CornerMap* color_map, size_t corner) {
    const size_t vertex = group.positions.size() / 3 - 1;
    if (group.map_uvs.size() != group.map_names.size())
      group.map_uvs.assign(group.map_names.size(), std::vector<float>(vertex * 2, 0.0f));
    for (size_t i = 0; i < group.map_uvs.size(); ++i) {
      std::vector<float>& uvs = group.map_uvs[i];
      const CornerMap* map = nullptr;
      for (const CornerMap* m : uv_maps)
        if (m->name == group.map_names[i])
          map = m;
      if (map) {
        const float* v = &map->values[corner * 2];
        uvs.push_back(v[0]);
        uvs.push_back(1.0f - v[1]);
      } else {
        uvs.insert(uvs.end(), 2, 0.0f);
      }
    }
    if (group.color_width == 0 && color_map) {
      group.color_width = static_cast<size_t>(color_map->dimension);
      group.colors.assign(vertex * group.color_width, 1.0f);
    }
    if (group.color_width == 0)
      return;
    const size_t dim = color_map ? static_cast<size_t>(color_map->dimension) : 0;
    for (size_t c = 0; c < group.color_width; ++c) {
      float v = c < dim ? color_map->values[corner * dim + c] : 1.0f;
      group.colors.push_back(v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
    }
  }

  // The position deltas towards a morph target, part by part; a point the
  // target lacks does not move.
  int morph_deltas(const Object& base, const Object& target, const Group& g) {
    std::vector<float> deltas(g.positions.size(), 0.0f);
    for (size_t v = 0; v < g.sources.size(); ++v) {
      poll.tick();
      const auto [part, point] = g.sources[v];
      if (part >= target.primitives.size())
        continue;
      const auto& to = target.primitives[part].points;
      const auto& from = base.primitives[part].points;
      if (size_t{point} * 3 + 2 >= to.size())
        continue;
      for (size_t c = 0; c < 3; ++c)
        deltas[3 * v + c] = to[size_t{point} * 3 + c] - from[size_t{point} * 3 + c];
    }
    return add_floats(deltas, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
  }

  // The weights of an instance's morph targets over the frames, when one
  // has an envelope.
  // The object's own morph maps (map_targets, after them) stay at 0.
  void animate_morphs(const std::vector<Morph_Target>& morphs, int node, size_t map_targets) {
    bool any = false;
    for (const Morph_Target& mt : morphs)
      any = any || mt.envelope;
    if (!any || frames.empty())
      return;
    std::vector<float> w;
    for (double f : frames)
      for (const Morph_Target& mt : morphs)
        w.push_back(
            static_cast<float>(mt.envelope ? evaluate_channel(*mt.envelope, f) : mt.amount));
    if (map_targets > 0) {
      std::vector<float> padded;
      const size_t n = morphs.size();
      for (size_t i = 0; i < w.size(); i += n) {
        padded.insert(padded.end(), w.begin() + static_cast<std::ptrdiff_t>(i),
                      w.begin() + static_cast<std::ptrdiff_t>(i + n));
        padded.insert(padded.end(), map_targets, 0.0f);
      }
      w = std::move(padded);
    }
    add_channel(node, "weights", frame_times(), w, TINYGLTF_TYPE_SCALAR, 1, "LINEAR");
  }

  std::array<double, 3> mesh_centre(int mesh, const Mat4& world) const {
    std::array<double, 3> lo_here{}, hi_here{};
    bool any = false;
    for (const tinygltf::Primitive& p : m.meshes[static_cast<size_t>(mesh)].primitives) {
      const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
      for (size_t r = 0; r < 3; ++r) {
        lo_here[r] = any ? std::min(lo_here[r], a.minValues[r]) : a.minValues[r];
        hi_here[r] = any ? std::max(hi_here[r], a.maxValues[r]) : a.maxValues[r];
      }
      any = true;
    }
    const double c[3] = {(lo_here[0] + hi_here[0]) / 2, (lo_here[1] + hi_here[1]) / 2,
                         (lo_here[2] + hi_here[2]) / 2};
    return {c[0] * world[0] + c[1] * world[4] + c[2] * world[8] + world[12],
            c[0] * world[1] + c[1] * world[5] + c[2] * world[9] + world[13],
            c[0] * world[2] + c[1] * world[6] + c[2] * world[10] + world[14]};
  }

  void grow_bounds(int mesh, const Mat4& world) {
    for (const tinygltf::Primitive& p : m.meshes[static_cast<size_t>(mesh)].primitives) {
      const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
      for (int c = 0; c < 8; ++c) {
        const double q[3] = {(c & 1) ? a.maxValues[0] : a.minValues[0],
                             (c & 2) ? a.maxValues[1] : a.minValues[1],
                             (c & 4) ? a.maxValues[2] : a.minValues[2]};
        for (size_t r = 0; r < 3; ++r) {
          const double w =
              q[0] * world[r] + q[1] * world[4 + r] + q[2] * world[8 + r] + world[12 + r];
          lo[r] = have_bounds ? std::min(lo[r], w) : w;
          hi[r] = have_bounds ? std::max(hi[r], w) : w;
        }
        have_bounds = true;
      }
    }
  }

  // ---- time ----

  void set_up_time() {
    const json& an = d.animation;
    start = an.value("starttime", 0);
    end = an.value("endtime", 0);
    fps = an.value("framerate", 30);
    if (!(fps > 0))
      fps = 30;
    if (!(end > start)) {
      bool any = false;
      for (const Channel& ch : d.channels)
        for (const Keyframe& k : ch.keys) {
          start = any ? std::min<double>(start, k.time) : k.time;
          end = any ? std::max<double>(end, k.time) : k.time;
          any = true;
        }
    }
    // The clip starts at the scene's first frame (the `firstframe`
    // extension) where it lies inside the host's range, which starts at 0
    // for a scene that starts later.
    bool first_given = false;
    if (an.contains("firstframe") && an["firstframe"].is_number()) {
      const double first = an["firstframe"].get<double>();
      if (first > start && first < end) {
        start = first;
        first_given = true;
      }
    }
    // One clip, one length: keys past the scene's range extend it, so a
    // motion is not cut where the range ends.
    for (const Channel& ch : d.channels)
      if (!ch.keys.empty() && std::isfinite(ch.keys.back().time))
        end = std::max<double>(end, ch.keys.back().time);
    base = first_given ? start : std::min(start, 0.0);
    const double step = kTicksPerSecond / fps;
    size_t count = static_cast<size_t>(std::floor((end - start) / step + 1e-9)) + 1;
    if (count > kMaxFrames) {
      warnings.push_back("export: the frame range holds more than " + std::to_string(kMaxFrames) +
                         " frames; the animation is cut after them");
      count = kMaxFrames;
    }
    for (size_t k = 0; k < count; ++k)
      frames.push_back(start + static_cast<double>(k) * step);
  }

  float seconds(double ticks) const { return static_cast<float>((ticks - base) / kTicksPerSecond); }

  int frame_times() {
    if (frame_input < 0) {
      std::vector<float> t;
      for (double f : frames)
        t.push_back(seconds(f));
      frame_input = add_floats(t, TINYGLTF_TYPE_SCALAR, 1, 0, true);
    }
    return frame_input;
  }

  void add_channel(int node, const char* path, int input, const std::vector<float>& output,
                   int type, size_t width, const char* interpolation) {
    tinygltf::AnimationSampler sm;
    sm.input = input;
    sm.output = add_floats(output, type, width, 0, false);
    sm.interpolation = interpolation;
    animation.samplers.push_back(sm);
    tinygltf::AnimationChannel ch;
    ch.sampler = static_cast<int>(animation.samplers.size() - 1);
    ch.target_node = node;
    ch.target_path = path;
    animation.channels.push_back(ch);
  }

  // Translation or scale as keys when one glTF curve is the LightWave
  // curve: the three channels (those of more than one key) share their key
  // times and their span curve
  // (a cubic spline for TCB, Hermite and 1D Bezier spans, LINEAR for linear
  // spans, STEP for stepped ones) and hold their end values over the frame
  // range.  Anything else is sampled at every frame.
  bool keyed(const Instance& in, size_t first_slot, double rest, int node, const char* path) {
    std::array<const Channel*, 3> ch{};
    const Channel* lead = nullptr;
    std::array<double, 3> rests{rest, rest, rest};
    for (size_t i = 0; i < 3; ++i) {
      ch[i] = keyed_channel(d, in.channels, first_slot + i);
      // A channel of one key holds its value throughout.
      if (ch[i] && ch[i]->keys.size() == 1) {
        rests[i] = ch[i]->keys[0].value;
        ch[i] = nullptr;
      }
      if (ch[i])
        lead = ch[i];
    }
    // Keys before the clip's start (a scene starting after frame 0) would
    // give negative glTF times: such a channel is sampled.
    if (!lead || lead->keys.size() < 2 || lead->keys.front().time < start)
      return false;
    const Span_Curve curve = span_curve(*lead);
    if (curve == Span_Curve::Mixed)
      return false;
    for (const Channel* c : ch) {
      if (!c)
        continue;
      if (c->keys.size() != lead->keys.size() || span_curve(*c) != curve)
        return false;
      for (size_t k = 0; k < c->keys.size(); ++k)
        if (c->keys[k].time != lead->keys[k].time ||
            (k > 0 && !(c->keys[k].time > c->keys[k - 1].time)))
          return false;
      if (!holds_before(*c) && start < c->keys.front().time)
        return false;
      if (!holds_after(*c) && end > c->keys.back().time)
        return false;
    }
    const size_t n = lead->keys.size();
    std::vector<float> input, output;
    for (size_t k = 0; k < n; ++k)
      input.push_back(seconds(lead->keys[k].time));
    const bool cubic = curve == Span_Curve::Hermite;
    for (size_t k = 0; k < n; ++k) {
      // Cubic: in-tangent, value, out-tangent, tangents per second.
      for (int part = cubic ? 0 : 1; part < (cubic ? 3 : 2); ++part)
        for (size_t i = 0; i < 3; ++i) {
          const Channel* c = ch[i];
          double v = rests[i];
          if (c) {
            if (part == 1)
              v = c->keys[k].value;
            else if (part == 0)
              v = k == 0 ? 0.0
                         : incoming_tangent(*c, k - 1) /
                               ((c->keys[k].time - c->keys[k - 1].time) / kTicksPerSecond);
            else
              v = k + 1 == n ? 0.0
                             : outgoing_tangent(*c, k) /
                                   ((c->keys[k + 1].time - c->keys[k].time) / kTicksPerSecond);
          } else if (part != 1) {
            v = 0.0;
          }
          output.push_back(static_cast<float>(v));
        }
    }
    // The clip's ends, where the keys do not reach them: the end values
    // held, with flat tangents.
    if (!frames.empty() && seconds(frames.front()) < input.front()) {
      input.insert(input.begin(), seconds(frames.front()));
      std::vector<float> held(9, 0.0f);
      std::copy(output.begin() + 3, output.begin() + 6, held.begin() + 3);
      output.insert(output.begin(), held.begin(), held.end());
    }
    if (!frames.empty() && seconds(frames.back()) > input.back()) {
      input.push_back(seconds(frames.back()));
      std::vector<float> held(9, 0.0f);
      std::copy(output.end() - 6, output.end() - 3, held.begin() + 3);
      output.insert(output.end(), held.begin(), held.end());
    }
    const int in_acc = add_floats(input, TINYGLTF_TYPE_SCALAR, 1, 0, true);
    add_channel(node, path, in_acc, output, TINYGLTF_TYPE_VEC3, 3,
                cubic                         ? "CUBICSPLINE"
                : curve == Span_Curve::Linear ? "LINEAR"
                                              : "STEP");
    return true;
  }

  void animate_instance(const Instance& in, int node) {
    if (frames.empty())
      return;
    std::vector<float> t, r, sc;
    std::array<double, 4> previous{0, 0, 0, 1};
    for (double f : frames) {
      const Motion mo = instance_motion(d, in, f);
      std::array<double, 4> q = quaternion(rotation_hpb(mo.pitch, mo.heading, mo.bank));
      if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
        for (double& x : q)
          x = -x;
      previous = q;
      for (size_t i = 0; i < 3; ++i) {
        t.push_back(static_cast<float>(mo.position[i]));
        sc.push_back(static_cast<float>(mo.scale[i]));
      }
      for (double x : q)
        r.push_back(static_cast<float>(x));
    }
    if (!keyed(in, 10, 0.0, node, "translation"))
      add_channel(node, "translation", frame_times(), t, TINYGLTF_TYPE_VEC3, 3, "LINEAR");
    add_channel(node, "rotation", frame_times(), r, TINYGLTF_TYPE_VEC4, 4, "LINEAR");
    if (!keyed(in, 13, 1.0, node, "scale"))
      add_channel(node, "scale", frame_times(), sc, TINYGLTF_TYPE_VEC3, 3, "LINEAR");
  }

  void place(tinygltf::Node& n, const Mat4& mat) {
    const std::array<double, 4> q = quaternion(mat);
    n.translation = {mat[12], mat[13], mat[14]};
    n.rotation = {q[0], q[1], q[2], q[3]};
  }

  void animate_placement(int node, const std::function<Mat4(double)>& at) {
    if (frames.size() < 2)
      return;
    std::vector<float> t, r;
    std::array<double, 4> previous{0, 0, 0, 1};
    for (double f : frames) {
      const Mat4 mat = at(f);
      std::array<double, 4> q = quaternion(mat);
      if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
        for (double& x : q)
          x = -x;
      previous = q;
      for (size_t i = 0; i < 3; ++i)
        t.push_back(static_cast<float>(mat[12 + i]));
      for (double x : q)
        r.push_back(static_cast<float>(x));
    }
    add_channel(node, "translation", frame_times(), t, TINYGLTF_TYPE_VEC3, 3, "LINEAR");
    add_channel(node, "rotation", frame_times(), r, TINYGLTF_TYPE_VEC4, 4, "LINEAR");
  }

  int add_node(tinygltf::Node n, int parent) {
    const int index = static_cast<int>(m.nodes.size());
    m.nodes.push_back(std::move(n));
    if (parent >= 0)
      m.nodes[static_cast<size_t>(parent)].children.push_back(index);
    else
      m.scenes[0].nodes.push_back(index);
    return index;
  }

  // ---- hierarchy ----

  // The dissolve a material shows: glTF cannot animate it (no extension the
  // viewer page and Blender read), so a dissolve envelope gives its least
  // value over the clip, the instance as visible as it gets; an object that
  // fades in or out is then seen, not hidden for the whole clip.
  double shown_dissolve(const Instance& in) const {
    const double first = instance_dissolve(d, in);
    const Channel* fade = instance_dissolve_envelope(d, in);
    if (!fade)
      return first;
    double least = first;
    for (double f : frames) {
      const double v = evaluate_channel(*fade, f);
      if (std::isfinite(v))
        least = std::min(least, std::clamp(v, 0.0, 1.0));
    }
    return least;
  }

  void add_instances() {
    // What the instance of a split object gives its parts (the instances
    // below its object, one per surface): dissolve, hiding, and morphs,
    // each part towards the same part of the target's object.
    struct Given {
      std::optional<double> dissolve, polygon_size;
      bool hidden = false;
      std::vector<Morph_Target> morphs;
    };
    struct Step {
      std::string name;
      int parent;
      Mat4 world; // at the first frame
      size_t depth;
      Given given;
      bool leave = false; // marks the end of the instance's subtree
    };
    // The instances from the top to the one being placed: one met again
    // there would close a loop.
    std::unordered_set<std::string> on_path;
    size_t too_deep = 0;
    std::vector<Step> todo;
    const Instance* world = d.instances.find("world");
    auto push_children = [&](const std::vector<NodeRef>& kids, int parent, const Mat4& w,
                             size_t depth, const Given* given) {
      for (size_t k = kids.size(); k-- > 0;) {
        if (kids[k].kind != "instance")
          continue;
        Step next{kids[k].name, parent, w, depth, {}};
        if (given) {
          next.given.dissolve = given->dissolve;
          next.given.polygon_size = given->polygon_size;
          next.given.hidden = given->hidden;
          for (const Morph_Target& mt : given->morphs) {
            if (k >= mt.target->children.size() || mt.target->children[k].kind != "instance")
              continue;
            const Instance* part = d.instances.find(mt.target->children[k].name);
            const Object* to = part ? d.objects.find(part->master) : nullptr;
            if (to)
              next.given.morphs.push_back({to, mt.amount, mt.envelope});
          }
        }
        todo.push_back(std::move(next));
      }
    };
    if (world)
      push_children(world->children, -1, mat_identity(), 0, nullptr);
    while (!todo.empty()) {
      poll.tick();
      Step step = std::move(todo.back());
      todo.pop_back();
      if (step.leave) {
        on_path.erase(step.name);
        continue;
      }
      const Instance* in = d.instances.find(step.name);
      if (!in || on_path.count(step.name))
        continue;
      if (step.depth > kMaxDepth) {
        ++too_deep;
        continue;
      }
      const Object* master = in->master.empty() ? nullptr : d.objects.find(in->master);
      // A hidden instance shows no mesh (nor do its object's parts); it is
      // left out unless instances hang below it, which it still places.
      Given own;
      own.hidden = step.given.hidden || instance_hidden(d, *in);
      own.dissolve =
          in->dissolve ? std::optional<double>(shown_dissolve(*in)) : step.given.dissolve;
      own.polygon_size = in->polygon_size ? std::optional<double>(instance_polygon_size(d, *in))
                                          : step.given.polygon_size;
      own.morphs = instance_morphs(d, *in);
      if (own.morphs.empty())
        own.morphs = std::move(step.given.morphs);
      const bool hidden = own.hidden;
      if (hidden && in->children.empty())
        continue;
      on_path.insert(in->name);
      Step leave{in->name, -1, step.world, 0, {}};
      leave.leave = true;
      todo.push_back(std::move(leave));
      const bool animated = instance_animated(d, *in);
      const Mat4 world_here =
          mat_multiply(instance_local(d, *in, frames.empty() ? 0.0 : frames.front()), step.world);
      tinygltf::Node outer;
      outer.name = in->name;
      if (!is_identity(in->matrix))
        outer.matrix.assign(in->matrix.begin(), in->matrix.end());
      int inner = add_node(outer, step.parent);
      if (animated) {
        tinygltf::Node motion;
        motion.name = in->name + " motion";
        const int node = add_node(motion, inner);
        animate_instance(*in, node);
        // The rest pose is the first frame.
        const Motion mo = instance_motion(d, *in, frames.empty() ? 0.0 : frames.front());
        const std::array<double, 4> q = quaternion(rotation_hpb(mo.pitch, mo.heading, mo.bank));
        tinygltf::Node& mn = m.nodes[static_cast<size_t>(node)];
        mn.translation = {mo.position[0], mo.position[1], mo.position[2]};
        mn.rotation = {q[0], q[1], q[2], q[3]};
        mn.scale = {mo.scale[0], mo.scale[1], mo.scale[2]};
        inner = node;
        const std::array<double, 3> pivot = instance_pivot(*in);
        if (pivot[0] != 0.0 || pivot[1] != 0.0 || pivot[2] != 0.0) {
          tinygltf::Node pn;
          pn.name = in->name + " pivot";
          pn.translation = {-pivot[0], -pivot[1], -pivot[2]};
          inner = add_node(pn, inner);
        }
      } else if (const std::array<double, 3> pivot = instance_pivot(*in);
                 pivot[0] != 0.0 || pivot[1] != 0.0 || pivot[2] != 0.0) {
        // Unmoved, with a pivot (an object layer's): a node at the pivot
        // and one that takes it back, so that the points stay where they
        // are and turning the first turns the object about its pivot.
        tinygltf::Node at;
        at.name = in->name + " pivot point";
        at.translation = {pivot[0], pivot[1], pivot[2]};
        const int point = add_node(at, inner);
        tinygltf::Node pn;
        pn.name = in->name + " pivot";
        pn.translation = {-pivot[0], -pivot[1], -pivot[2]};
        inner = add_node(pn, point);
      }
      instance_node.emplace(in->name, inner);
      tinygltf::Node& here = m.nodes[static_cast<size_t>(inner)];
      Value::Object node_extras{{"lw_instance", Value(in->name)}};
      // glTF cannot animate alpha: a dissolve envelope travels as its keys.
      if (const Channel* fade = instance_dissolve_envelope(d, *in)) {
        json keys = json::array();
        for (const Keyframe& k : fade->keys)
          keys.push_back({{"seconds", seconds(k.time)},
                          {"value", k.value},
                          {"tension", k.tension},
                          {"continuity", k.continuity},
                          {"bias", k.bias}});
        node_extras["lw_dissolve_envelope"] =
            to_value(json{{"keys", keys}, {"pre", fade->preextrap}, {"post", fade->postextrap}});
      }
      here.extras = Value(std::move(node_extras));
      if (master && !hidden) {
        std::vector<Morph_Target> morphs;
        for (const Morph_Target& mt : own.morphs)
          if (!mt.target->primitives.empty())
            morphs.push_back(mt);
        const int mesh = mesh_for(*master, *in, world_here, own.dissolve.value_or(0.0), morphs,
                                  own.polygon_size.value_or(1.0));
        if (mesh >= 0) {
          m.nodes[static_cast<size_t>(inner)].mesh = mesh;
          grow_bounds(mesh, world_here);
          mesh_centres.push_back(mesh_centre(mesh, world_here));
          animate_morphs(morphs, inner,
                         m.meshes[static_cast<size_t>(mesh)].weights.size() - morphs.size());
        }
      }
      // The stack takes the object's parts first, so the instance's own
      // children come out first.
      if (master)
        push_children(master->children, inner, world_here, step.depth + 1, &own);
      push_children(in->children, inner, world_here, step.depth + 1, nullptr);
    }
    if (too_deep)
      warnings.push_back("export: " + std::to_string(too_deep) +
                         (too_deep == 1 ? " instance lies" : " instances lie") + " more than " +
                         std::to_string(kMaxDepth) + " levels deep; " +
                         (too_deep == 1 ? "it is" : "they are") + " left out");
  }

  // ---- camera and lights ----

  void add_cameras() {
    const json& res = d.options.contains("resolution") ? d.options["resolution"] : json();
    const double width = res.is_array() && res.size() == 2 ? res[0].get<double>() : 480.0;
    const double height = res.is_array() && res.size() == 2 ? res[1].get<double>() : 360.0;
    const double extent = have_bounds ? std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) +
                                                  (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                                  (hi[2] - lo[2]) * (hi[2] - lo[2]))
                                      : 0.0;
    d.cameras.each([&](const Camera& cam) {
      const json& a = cam.attributes;
      tinygltf::Camera c;
      c.name = cam.name;
      c.type = "perspective";
      const double focal = a.value("focallength", 5.0);
      const double window =
          a.contains("window") && a["window"].is_array() ? a["window"][0].get<double>() : 10.0;
      // Half the window over the focal length (1 / LightWave's zoom factor)
      // is the tangent of half the vertical field: the zoom factor frames
      // the picture's height, whatever its width.
      const double tan_half_y = window / 2.0 / focal;
      c.perspective.aspectRatio = width / height;
      c.perspective.yfov = 2.0 * std::atan(tan_half_y);
      c.perspective.znear = 0.01;
      c.perspective.zfar = std::max(1000.0, 100.0 * extent);
      m.cameras.push_back(c);
      tinygltf::Node n;
      n.name = cam.name;
      n.camera = static_cast<int>(m.cameras.size() - 1);
      // A camera with its own motion turns by its angles, as LightWave
      // turns it; otherwise it looks from its eye channels at its aim.
      const bool turns = camera_turns(d, cam);
      auto placement = [&, turns](double t) {
        return turns ? camera_motion_placement(d, cam, t) : camera_placement(d, cam, t);
      };
      place(n, placement(frames.empty() ? 0.0 : frames.front()));
      n.extras = Value(Value::Object{{"lw_camera", Value(cam.name)}});
      const int node = add_node(n, -1);
      if (turns || camera_animated(d, cam))
        animate_placement(node, placement);
    });
  }

  // Candela per lux of LightWave's light for a point or spot light at
  // `from`: LightWave's lights without falloff light everything alike,
  // glTF's fall off with the square of the distance, so the light is made
  // LightWave's at the median distance from it to the meshes (the scene's
  // centre without meshes); a light with falloff fades linearly to its
  // range, and is made LightWave's at half the range.
  double point_light_scale(const std::array<double, 3>& from, bool fades, double range) const {
    if (fades)
      return range * range / 8.0; // (range / 2)² at half the light
    std::vector<double> dist;
    auto distance = [&](const std::array<double, 3>& p) {
      return std::sqrt((p[0] - from[0]) * (p[0] - from[0]) + (p[1] - from[1]) * (p[1] - from[1]) +
                       (p[2] - from[2]) * (p[2] - from[2]));
    };
    for (const std::array<double, 3>& c : mesh_centres)
      dist.push_back(distance(c));
    if (dist.empty())
      dist.push_back(distance({(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2}));
    std::nth_element(dist.begin(), dist.begin() + static_cast<std::ptrdiff_t>(dist.size() / 2),
                     dist.end());
    const double extent = have_bounds ? std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) +
                                                  (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                                  (hi[2] - lo[2]) * (hi[2] - lo[2]))
                                      : 0.0;
    const double d = std::max(dist[dist.size() / 2], extent > 0.0 ? extent / 100.0 : 1.0);
    return d * d;
  }

  void add_lights() {
    std::array<double, 3> ambient{0, 0, 0};
    bool ambient_given = false;
    d.lights.each([&](const Light& light) {
      const json& a = light.attributes;
      const std::string model =
          a.value("model", light.name == "defaultambient" ? "ambient" : "direction");
      const std::array<double, 3> color = rgb(a, "color", {1, 1, 1});
      double intensity = a.contains("intensity") ? a["intensity"].get<double>() : 1.0;
      // glTF's lights cannot take an animated intensity that the viewer
      // page and Blender read: an envelope gives its greatest value over
      // the clip, so a light that comes on is seen.
      if (const Channel* env = light_intensity_envelope(d, light))
        for (double f : frames) {
          const double v = evaluate_channel(*env, f);
          if (std::isfinite(v))
            intensity = std::max(intensity, v);
        }
      if (model == "ambient") {
        // LightWave's ambient intensity is 0.25 until the scene sets one.
        const double level = a.contains("intensity") ? intensity : 0.25;
        for (size_t i = 0; i < 3; ++i)
          ambient[i] += std::max(0.0, color[i] * level);
        ambient_given = ambient_given || !a.empty();
        return;
      }
      tinygltf::Light l;
      l.name = light.name;
      l.color = {linear(color[0]), linear(color[1]), linear(color[2])};
      const std::array<double, 3> from = rgb(a, "shinefrom", {0, 0, 0});
      std::array<double, 3> at = rgb(a, "shineat", {from[0], from[1], from[2] - 1});
      // glTF's lights are physical: a white matte face turned to a light of
      // E lux shows E / pi, so LightWave's 100 % is pi lux.
      const double level = kPi * std::max(0.0, intensity);
      const double falloff = a.value("lightfalloff", 0.0);
      const bool fades = model != "direction" && falloff > 0.0 && std::isfinite(falloff);
      double range = a.value("lightrange", 0.0);
      if (fades && !(range > 0.0 && std::isfinite(range)))
        range = 1.0 / falloff;
      double cutoff = a.value("cutoff", 30.0);
      // glTF's spots end at 90 degrees from their aim; a wider LightWave
      // spot lights more than a half space, which a point light shows
      // closer than a spot whose back half is dark.
      const bool wide_spot = model == "spot" && cutoff > 90.0;
      if (wide_spot)
        warnings.push_back("export: the spot light \"" + light.name + "\" has a cone of " +
                           json(cutoff).dump() +
                           " degrees, wider than a glTF spot; it is exported as a point light");
      if (model == "direction") {
        const std::array<double, 3> dir = rgb(a, "shinedir", {0, 0, 1});
        at = {from[0] - dir[0], from[1] - dir[1], from[2] - dir[2]};
        l.type = "directional";
        l.intensity = level;
      } else {
        l.type = model == "spot" && !wide_spot ? "spot" : "point";
        l.intensity = level * point_light_scale(from, fades, range);
        if (l.type == "spot") {
          const double cone = std::clamp(cutoff, 0.01, 90.0) * kPi / 180.0;
          const double edge = std::max(0.0, a.value("delta", 0.0)) * kPi / 180.0;
          l.spot.outerConeAngle = cone;
          l.spot.innerConeAngle = std::clamp(cone - edge, 0.0, cone * 0.999);
        }
      }
      // LightWave's falloff takes the light to nothing at its range, where
      // glTF's range ends a light too; a light without falloff has none.
      if (fades)
        l.range = range;
      json kept = json::object();
      for (const char* k :
           {"decay", "shadowtype", "intensity", "lightfalloff", "lightrange", "nospecular"})
        if (a.contains(k))
          kept[std::string("lw_") + k] = a[k];
      // A shadow map that is switched off is how the import says the light
      // casts no shadows.
      const json map_on =
          a.contains("shadowmap") && a["shadowmap"].is_object()
              ? a["shadowmap"].value("default", json::object()).value("enabled", json())
              : json();
      if (a.value("shadowtype", json()) == "shadowmap" && map_on == "off")
        kept["lw_shadowtype"] = "none";
      if (!kept.empty())
        l.extras = to_value(kept);
      m.lights.push_back(l);
      // A parented light hangs below its parent's node, which carries the
      // parent's motion; a parent left out of the scene leaves the light at
      // the top, moved by its whole placement.
      const Instance* parent = light_parent(d, light);
      auto found = parent ? instance_node.find(parent->name) : instance_node.end();
      const bool below = found != instance_node.end();
      const double first = frames.empty() ? 0.0 : frames.front();
      auto placement = [&, below, first](double t) {
        return below ? light_local(d, light, t, first, from, at)
                     : light_placement(d, light, t, first, from, at);
      };
      tinygltf::Node n;
      n.name = light.name;
      place(n, placement(first));
      n.extensions["KHR_lights_punctual"] =
          Value(Value::Object{{"light", Value(static_cast<int>(m.lights.size() - 1))}});
      n.extras = Value(Value::Object{{"lw_light", Value(light.name)}});
      // A static light below its parent keeps the whole relative matrix
      // (the parent's scale may be in it).
      if (below && !light_animated(d, light)) {
        const Mat4 rel = placement(first);
        n.translation.clear();
        n.rotation.clear();
        n.matrix.assign(rel.begin(), rel.end());
      }
      const int node = add_node(n, below ? found->second : -1);
      if (light_animated(d, light) || (parent && !below))
        animate_placement(node, placement);
    });
    if (!m.lights.empty())
      add_extension("KHR_lights_punctual");
    Value::Object extras;
    // A scene (it has a camera) always has LightWave's ambient light; an
    // object alone gets one only when the import set it.
    if (ambient_given || d.cameras.live_count() > 0)
      extras["ambient"] = to_value(json{ambient[0], ambient[1], ambient[2]});
    const json background = backdrop();
    if (!background.is_null())
      extras["background"] = to_value(background);
    if (const json fog = scene_fog(d); !fog.is_null())
      extras["fog"] = to_value(fog);
    extras["lw_frames"] = to_value(json{{"start_ticks", start},
                                        {"end_ticks", end},
                                        {"fps", fps},
                                        {"time_offset_seconds", -base / kTicksPerSecond}});
    m.scenes[0].extras = Value(std::move(extras));
  }

  // The backdrop in the form the viewer page reads (viewer/README.md), null
  // when the scene sets none or an image that form cannot hold.
  json backdrop() {
    const json& b = d.background;
    const std::string scheme = b.value("colorscheme", "");
    auto color = [](const json& c, std::array<double, 3> dflt) {
      json out = json::array();
      for (size_t i = 0; i < 3; ++i) {
        const double v =
            c.is_array() && c.size() == 3 && c[i].is_number() ? c[i].get<double>() : dflt[i];
        out.push_back(std::isfinite(v) ? std::max(0.0, v) : 0.0);
      }
      return out;
    };
    if (scheme == "color")
      return json{{"type", "solid"},
                  {"color", color(b.contains("color") && b["color"].is_object()
                                      ? b["color"].value("rgb", json())
                                      : json(),
                                  {0, 0, 0})}};
    if (scheme == "gradient") {
      // A colour the scene leaves out keeps LightWave's default.
      const json g = b.contains("gradient") && b["gradient"].is_object() ? b["gradient"] : json();
      auto at = [&](const char* k) { return g.is_object() ? g.value(k, json()) : json(); };
      return json{{"type", "gradient"},
                  {"zenith", color(at("color1"), {0, 40 / 255.0, 80 / 255.0})},
                  {"sky", color(at("color2"), {120 / 255.0, 180 / 255.0, 240 / 255.0})},
                  {"ground", color(at("color3"), {50 / 255.0, 40 / 255.0, 30 / 255.0})},
                  {"nadir", color(at("color4"), {100 / 255.0, 80 / 255.0, 60 / 255.0})}};
    }
    if (scheme == "surfacelink") {
      std::string image = "an image";
      if (const Attributed* sf = d.surfaces.find(b.value("surfacelink", "")))
        if (sf->attributes.contains("texture"))
          for (const auto& [slot, v] : sf->attributes["texture"].items())
            if (v.is_object() && v.contains("texturelink"))
              if (const Attributed* t = d.textures.find(v["texturelink"].get<std::string>()))
                if (t->attributes.contains("textureimage") &&
                    t->attributes["textureimage"].contains("file"))
                  image = "\"" + t->attributes["textureimage"]["file"].get<std::string>() + "\"";
      warnings.push_back("export: glTF cannot show the backdrop image " + image +
                         "; the backdrop is left out");
    }
    return json();
  }

  void warn_extras() {
    for (const auto& [kind, names] : extras_kinds) {
      std::string list;
      for (const std::string& n : names)
        list += (list.empty() ? "\"" : ", \"") + n + "\"";
      warnings.push_back("export: glTF cannot show the " + kind + " of " +
                         std::to_string(names.size()) +
                         (names.size() == 1 ? " surface (" : " surfaces (") + list +
                         "); they are kept in the material extras");
    }
  }
};

} // namespace

bool binary_target(const std::string& path, bool& known) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  known = ext == ".glb" || ext == ".gltf";
  return ext == ".glb";
}

namespace {

// The model as glTF JSON without its buffer's bytes: tinygltf serialises
// every other part; the buffer's entry is set here, so the bytes are never
// copied or encoded.
std::string model_json(tinygltf::Model& m, size_t bin_bytes, const std::string& bin_uri,
                       int indent) {
  std::vector<unsigned char> data;
  if (!m.buffers.empty())
    data.swap(m.buffers[0].data);
  std::ostringstream text;
  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(nullptr, nullptr);
  const bool ok = writer.WriteGltfSceneToStream(&m, text, false, false);
  if (!m.buffers.empty())
    data.swap(m.buffers[0].data);
  if (!ok)
    return "";
  json j = json::parse(text.str());
  if (!m.buffers.empty()) {
    json& b = j["buffers"][0];
    b.erase("uri");
    b["byteLength"] = bin_bytes;
    if (!bin_uri.empty())
      b["uri"] = bin_uri;
  }
  return j.dump(indent);
}

// Writes bytes in pieces of 4 MiB (a few milliseconds each), polling
// after each.
bool write_polled(Checked_File& f, const unsigned char* data, size_t bytes, Poller& poll) {
  constexpr size_t kPiece = 4 << 20;
  for (size_t at = 0; at < bytes; at += kPiece) {
    const size_t n = std::min(kPiece, bytes - at);
    if (!f.write(data + at, n))
      return false;
    poll.steps((n >> 16) + 1);
  }
  return true;
}

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xff);
}

} // namespace

static Export_Result export_unguarded(const Database& d, const Export_Settings& s) {
  Export_Result r;
  Builder b(d, s);
  const fs::path target(s.target);
  b.side_dir = target.parent_path().empty() ? "." : target.parent_path().string();
  b.side_name = s.name.empty() ? target.stem().string() : s.name;
  b.m.scenes.emplace_back();
  b.m.scenes[0].name = "Scene";
  b.m.defaultScene = 0;
  try {
    size_t faces = 0;
    d.objects.each([&](const Object& o) {
      for (const IndexedPolygons& p : o.primitives)
        faces += p.verts_per_poly.size();
    });
    b.poll.phase("building meshes", faces);
    b.set_up_time();
    b.add_instances();
    b.add_cameras();
    b.add_lights();
    if (!b.animation.channels.empty()) {
      b.animation.name = "scene";
      b.m.animations.push_back(b.animation);
    }
    b.warn_extras();
    r.read = b.read;
    if (!b.write_error.empty()) {
      r.error = b.write_error;
      r.written = std::move(b.written);
      return r;
    }
    if (b.bin().empty())
      b.m.buffers.clear();
    utf8_model(b.m);
    const size_t bin_bytes = b.m.buffers.empty() ? 0 : b.bin().size();
    const std::string bin_name = b.side_name + ".bin";
    const std::string text =
        model_json(b.m, bin_bytes, s.binary ? "" : bin_name, s.binary ? -1 : 2);
    if (text.empty()) {
      r.error = "cannot write " + s.target;
      return r;
    }
    b.poll.phase("writing", (bin_bytes >> 16) + 1);
    const unsigned char* bin = bin_bytes ? b.bin().data() : nullptr;
    Checked_File f;
    bool ok = f.open(s.target);
    if (s.binary) {
      // The GLB container: header, the JSON chunk padded with spaces, the
      // binary chunk padded with zeros.
      const size_t json_pad = (4 - text.size() % 4) % 4, bin_pad = (4 - bin_bytes % 4) % 4;
      const uint64_t total =
          12 + 8 + text.size() + json_pad + (bin_bytes ? 8 + bin_bytes + bin_pad : 0);
      if (total > 0xffffffffu) {
        r.error = "cannot write " + s.target + ": the scene is larger than a .glb can hold (4 GiB)";
        return r;
      }
      std::string head = "glTF";
      put_u32(head, 2);
      put_u32(head, static_cast<uint32_t>(total));
      put_u32(head, static_cast<uint32_t>(text.size() + json_pad));
      head += "JSON";
      ok = ok && f.write(head) && f.write(text) && f.write(std::string(json_pad, ' '));
      if (bin_bytes) {
        std::string chunk;
        put_u32(chunk, static_cast<uint32_t>(bin_bytes + bin_pad));
        chunk += std::string("BIN\0", 4);
        ok = ok && f.write(chunk) && write_polled(f, bin, bin_bytes, b.poll) &&
             f.write(std::string(bin_pad, '\0'));
      }
      ok = f.close() && ok;
      if (!ok) {
        r.error = "cannot write " + s.target + ": " + f.reason();
        return r;
      }
    } else {
      ok = ok && f.write(text);
      ok = f.close() && ok;
      if (!ok) {
        r.error = "cannot write " + s.target + ": " + f.reason();
        return r;
      }
      if (bin_bytes) {
        const std::string path = (fs::path(b.side_dir) / bin_name).string();
        Checked_File bf;
        if (!(bf.open(path) && write_polled(bf, bin, bin_bytes, b.poll) && bf.close())) {
          r.error = "cannot write " + path + ": " + bf.reason();
          r.written = std::move(b.written);
          return r;
        }
        b.written.push_back(path);
      }
    }
    b.poll.check();
  } catch (const Stopped&) {
    r.stopped = true;
    r.error = "stopped";
    r.written = std::move(b.written);
    return r;
  }
  r.ok = true;
  r.warnings = std::move(b.warnings);
  // Warnings quote names from the files: one line each, UTF-8.
  for (std::string& w : r.warnings)
    w = printable(w);
  r.written = std::move(b.written);
  return r;
}

// Nothing thrown inside the export leaves it: the caller gets an error.
Export_Result export_scene(const Database& d, const Export_Settings& s) {
  Export_Result r;
  try {
    return export_unguarded(d, s);
  } catch (const std::bad_alloc&) {
    r.error = "out of memory";
  } catch (const std::exception& e) {
    r.error = "internal error: " + printable(e.what());
  } catch (...) {
    r.error = "internal error";
  }
  return r;
}

} // namespace kl::gltf
