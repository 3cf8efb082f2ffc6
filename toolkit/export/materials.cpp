// The materials: a surface's colours, shading and textures as a glTF
// material; the images its textures show, loaded, edited and stored once.
#include "toolkit/export/builder.h"
#include "toolkit/export/image_alpha.h"
#include "toolkit/export/images.h"
#include "toolkit/export/text.h"

#include "toolkit/core/checked_file.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace kl::gltf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tinygltf::Value;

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

// How an image is changed before it is written: kept as it is, its colour
// turned into alpha (an additive surface), or its alpha taken from a
// transparency map (`map`; without `file`, a white image of the map's size).
struct Image_Edit {
  enum Kind { none, additive, alpha } kind = none;
  std::string map;
  bool invert = false;
};

// `search` is the name to look the image up by (`file` when empty).
int image_index(Builder& b, const std::string& file, const std::string& surface,
                const Image_Edit& edit = {}, const std::string& search = "") {
  const std::string key =
      file + "\n" + std::to_string(edit.kind) + "\n" + edit.map + (edit.invert ? "\ninvert" : "");
  auto it = b.images.find(key);
  if (it != b.images.end())
    return it->second;
  b.poll.check();
  Loaded_Image img;
  if (!file.empty()) {
    img = load_image(search.empty() ? file : search, b.s.images);
    b.poll.check();
    if (!img.path.empty())
      b.read.push_back(img.path);
  } else {
    img.ok = true;
    img.path = edit.map;
  }
  const std::string named =
      "export: the image \"" + printable(file) + "\" of surface \"" + printable(surface) + "\" ";
  if (!img.ok) {
    b.warnings.push_back(named + img.problem + "; the surface is exported without it");
    return b.images[key] = -1;
  }
  if (edit.kind != Image_Edit::none) {
    Rgba_Image pixels;
    bool ok = file.empty() || decode_rgba(img.bytes, pixels);
    if (ok && edit.kind == Image_Edit::additive) {
      additive_to_alpha(pixels);
    } else if (ok) {
      const Loaded_Image map_file = load_image(edit.map, b.s.images);
      b.poll.check();
      if (!map_file.path.empty())
        b.read.push_back(map_file.path);
      Rgba_Image map;
      ok = map_file.ok && decode_rgba(map_file.bytes, map);
      if (!ok) {
        b.warnings.push_back("export: the transparency map \"" + printable(edit.map) +
                             "\" of surface \"" + printable(surface) + "\" " +
                             (map_file.ok ? std::string("cannot be decoded") : map_file.problem) +
                             "; the surface is exported without it");
        return b.images[key] = -1;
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
      b.warnings.push_back(named + "cannot be decoded; the surface is exported without it");
      return b.images[key] = -1;
    }
    img.bytes = std::move(png);
    img.mime = "image/png";
    img.path = fs::path(img.path).replace_extension(".png").string();
  }
  if (!img.note.empty())
    b.warnings.push_back(named + img.note);
  tinygltf::Image out;
  out.name = fs::path(img.path).filename().string();
  out.mimeType = img.mime;
  const int index = static_cast<int>(b.m.images.size());
  if (b.s.binary) {
    out.bufferView = add_view(b, img.bytes.data(), img.bytes.size(), 0);
  } else {
    const std::string file_name =
        b.side_name + "_" + std::to_string(index) + (img.mime == "image/png" ? ".png" : ".jpg");
    const std::string path = (fs::path(b.side_dir) / file_name).string();
    Checked_File f;
    if (!(f.open(path) && f.write(img.bytes.data(), img.bytes.size()) && f.close())) {
      // A file that cannot be written fails the export.
      if (b.write_error.empty())
        b.write_error = "cannot write " + path + ": " + f.reason();
      return b.images[key] = -1;
    }
    b.written.push_back((fs::path(b.side_dir) / file_name).string());
    out.uri = file_name;
  }
  b.m.images.push_back(out);
  return b.images[key] = index;
}

// The texture of an image texture's attributes; `file` "" takes the
// texture's own image.
int texture_for(Builder& b, const json& texture, const std::string& surface,
                const Image_Edit& edit = {}, bool own_image = true) {
  const json& ti = texture["textureimage"];
  if (!ti.is_object() || !ti.contains("file") || !ti["file"].is_string())
    return -1;
  const std::string file = own_image ? ti["file"].get<std::string>() : std::string();
  const int image =
      image_index(b, file, surface, edit, own_image ? image_search_name(texture) : "");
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
  b.m.samplers.push_back(sm);
  tinygltf::Texture t;
  t.source = image;
  t.sampler = static_cast<int>(b.m.samplers.size() - 1);
  b.m.textures.push_back(t);
  return static_cast<int>(b.m.textures.size() - 1);
}

void keep_extra(Builder& b, Value::Object& extras, const std::string& kind, const std::string& key,
                const json& what, const std::string& surface) {
  extras[key] = to_value(what);
  b.extras_kinds[kind].insert(surface);
}

} // namespace

Surface_Out surface_out(Builder& b, const std::string& name, double dissolve) {
  const std::string key = name + "\n" + std::to_string(dissolve);
  auto it = b.surfaces.find(key);
  if (it != b.surfaces.end())
    return it->second;
  Surface_Out out;
  const Attributed* surface = b.d.surfaces.find(name);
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
    add_extension(b, "KHR_materials_specular");
  }
  // An index of refraction only where the surface refracts: glTF takes it
  // for the reflectance of every surface, and 1.0 would take away the
  // highlight.
  const double ior = number(a, "shadingcoeffs", "ior", 0.0);
  if (ior > 1.0 && std::isfinite(ior) && alpha < 1.0) {
    mat.extensions["KHR_materials_ior"] = Value(Value::Object{{"ior", Value(ior)}});
    add_extension(b, "KHR_materials_ior");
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
                                ? b.d.textures.find(slot["texturelink"].get<std::string>())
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
                                ? b.d.textures.find(slot["texturelink"].get<std::string>())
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
      const int t = texture_for(b, tex->attributes, mat.name, edit);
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
      b.extras_kinds[kind].insert(mat.name);
    kept["slot"] = slot_name;
    unused.push_back(kept);
  }
  // A transparency map without a colour map: a white image with the map's
  // alpha, under the surface's colour.
  if (transparency && pbr.baseColorTexture.index < 0) {
    const int t = texture_for(b, texture_of(*transparency)->attributes, mat.name, edit, false);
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
    keep_extra(b, extras, "reflection maps", "lw_reflection_map", a["sphenvmap"], mat.name);
  if (number(a, "shadingcoeffs", "reflect", 0.0) > 0.0)
    keep_extra(b, extras, "mirror reflection", "lw_reflect", a["shadingcoeffs"]["reflect"],
               mat.name);
  if (a.contains("opacity") && on(a["opacity"], "edge"))
    keep_extra(b, extras, "edge transparency", "lw_edge_opacity", a["opacity"], mat.name);
  if (additive)
    extras["lw_additive"] = Value(true);
  if (!extras.empty())
    mat.extras = Value(std::move(extras));
  b.m.materials.push_back(mat);
  out.material = static_cast<int>(b.m.materials.size() - 1);
  return b.surfaces[key] = out;
}

void warn_extras(Builder& b) {
  for (const auto& [kind, names] : b.extras_kinds) {
    std::string list;
    for (const std::string& n : names)
      list += (list.empty() ? "\"" : ", \"") + n + "\"";
    b.warnings.push_back("export: glTF cannot show the " + kind + " of " +
                         std::to_string(names.size()) +
                         (names.size() == 1 ? " surface (" : " surfaces (") + list +
                         "); they are kept in the material extras");
  }
}

} // namespace kl::gltf
