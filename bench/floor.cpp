#include "bench/floor.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace bench {
namespace {

uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  return got == out.size();
}

} // namespace

bool floor_read(const std::string& path, Flat_Mesh& m, int64_t* bytes) {
  return floor_read(path, m, m.file, bytes);
}

bool floor_read(const std::string& path, Flat_Mesh& m, std::vector<unsigned char>& file,
                int64_t* bytes) {
  if (!read_file(path, file) || file.size() < 12)
    return false;
  const unsigned char* p = file.data();
  const size_t size = file.size();
  *bytes = static_cast<int64_t>(size);
  if (std::memcmp(p, "FORM", 4) != 0 || std::memcmp(p + 8, "LWOB", 4) != 0)
    return false;
  m.points.clear();
  m.counts.clear();
  m.indices.clear();
  m.surfaces.clear();
  size_t at = 12;
  while (at + 8 <= size) {
    const unsigned char* id = p + at;
    const size_t n = be32(p + at + 4);
    at += 8;
    if (n > size - at)
      return false;
    const unsigned char* data = p + at;
    if (std::memcmp(id, "PNTS", 4) == 0) {
      m.points.resize(n / 4);
      for (size_t i = 0; i < n / 4; ++i) {
        const uint32_t bits = be32(data + 4 * i);
        std::memcpy(&m.points[i], &bits, 4);
      }
    } else if (std::memcmp(id, "POLS", 4) == 0) {
      m.counts.reserve(n / 10);
      m.surfaces.reserve(n / 10);
      m.indices.reserve(n / 10 * 3);
      size_t k = 0;
      while (k + 2 <= n) {
        const uint16_t c = be16(data + k);
        k += 2;
        if (k + 2 * size_t(c) + 2 > n)
          break;
        m.counts.push_back(c);
        for (uint16_t v = 0; v < c; ++v)
          m.indices.push_back(be16(data + k + 2 * v));
        k += 2 * size_t(c);
        m.surfaces.push_back(static_cast<int16_t>(be16(data + k)));
        k += 2;
      }
    }
    at += n + (n & 1);
  }
  return true;
}

bool floor_read_scene(const std::string& path, const std::string& content_dir, Flat_Scene& scene,
                      int64_t* bytes, int32_t* objects) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  *bytes = 0;
  *objects = 0;
  for (std::string line; std::getline(in, line);) {
    *bytes += static_cast<int64_t>(line.size()) + 1;
    if (line.rfind("LoadObject ", 0) != 0)
      continue;
    std::string name = line.substr(11);
    for (char& c : name)
      if (c == '\\')
        c = '/';
    int64_t object_bytes = 0;
    scene.objects.emplace_back();
    if (!floor_read(content_dir + "/" + name, scene.objects.back(), scene.file, &object_bytes))
      return false;
    *bytes += object_bytes;
    ++*objects;
  }
  return true;
}

} // namespace bench
