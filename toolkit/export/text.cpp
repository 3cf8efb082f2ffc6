#include "toolkit/export/text.h"

#include <tiny_gltf.h>

#include <array>
#include <cstdint>

namespace kl::gltf {
namespace {

// Windows-1252 at 0x80..0x9F; the five bytes the code page leaves undefined
// become U+FFFD, as the dump writes for what it cannot read.
constexpr std::array<uint16_t, 32> kHigh = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0, least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= extra)
      return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

void append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void fix(std::string& s) {
  if (!valid_utf8(s))
    s = utf8_name(s);
}

void fix(tinygltf::Value& v) {
  if (v.IsString()) {
    std::string s = v.Get<std::string>();
    if (!valid_utf8(s))
      v = tinygltf::Value(utf8_name(s));
  } else if (v.IsArray()) {
    for (tinygltf::Value& e : v.Get<tinygltf::Value::Array>())
      fix(e);
  } else if (v.IsObject()) {
    tinygltf::Value::Object fixed;
    for (auto& [key, value] : v.Get<tinygltf::Value::Object>()) {
      fix(value);
      fixed[utf8_name(key)] = std::move(value);
    }
    v = tinygltf::Value(std::move(fixed));
  }
}

void fix(tinygltf::ExtensionMap& extensions) {
  for (auto& [name, value] : extensions)
    fix(value);
}

template <class T> void fix_all(std::vector<T>& items) {
  for (T& item : items) {
    fix(item.name);
    fix(item.extras);
    fix(item.extensions);
  }
}

} // namespace

std::string utf8_name(const std::string& text) {
  if (valid_utf8(text))
    return text;
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    append(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return out;
}

std::string printable(const std::string& text) {
  const std::string u = utf8_name(text);
  std::string out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    const auto c = static_cast<unsigned char>(u[i]);
    // C1 controls are U+0080..U+009F, in UTF-8 0xC2 0x80..0x9F.
    if (c == 0xC2 && i + 1 < u.size() && static_cast<unsigned char>(u[i + 1]) < 0xA0) {
      out += '?';
      ++i;
    } else {
      out += c < 0x20 || c == 0x7F ? '?' : u[i];
    }
  }
  return out;
}

void utf8_model(tinygltf::Model& m) {
  fix_all(m.nodes);
  fix_all(m.meshes);
  fix_all(m.materials);
  fix_all(m.images);
  fix_all(m.textures);
  fix_all(m.samplers);
  fix_all(m.cameras);
  fix_all(m.lights);
  fix_all(m.animations);
  fix_all(m.scenes);
  fix_all(m.accessors);
  fix_all(m.bufferViews);
  fix_all(m.buffers);
  fix_all(m.skins);
  for (tinygltf::Image& image : m.images)
    fix(image.uri);
  fix(m.extras);
  fix(m.extensions);
  fix(m.asset.extras);
}

} // namespace kl::gltf
