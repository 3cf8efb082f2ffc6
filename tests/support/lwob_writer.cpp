#include "tests/support/lwob_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace lwob {

std::string u16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string u32(uint32_t value) {
  return u16(static_cast<uint16_t>(value >> 16)) + u16(value & 0xFFFF);
}

std::string f32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return u32(bits);
}

std::string name(std::string_view text) {
  std::string out(text);
  out.push_back('\0');
  if (out.size() % 2)
    out.push_back('\0');
  return out;
}

std::string raw_chunk(std::string_view id, int32_t declared_length, std::string_view data,
                      bool pad) {
  std::string out(id);
  out += u32(static_cast<uint32_t>(declared_length));
  out += data;
  if (pad)
    out.push_back('\0');
  return out;
}

std::string chunk(std::string_view id, std::string_view data) {
  return raw_chunk(id, static_cast<int32_t>(data.size()), data, data.size() % 2 != 0);
}

std::string raw_form(int32_t declared_length, std::string_view form_type, std::string_view body) {
  std::string out = "FORM" + u32(static_cast<uint32_t>(declared_length));
  out += form_type;
  out += body;
  return out;
}

std::string form(std::string_view body) {
  return raw_form(static_cast<int32_t>(body.size() + 4), "LWOB", body);
}

std::string pnts(const std::vector<Point>& points) {
  std::string data;
  for (const Point& p : points)
    for (float v : p)
      data += f32(v);
  return chunk("PNTS", data);
}

std::string srfs(const std::vector<std::string>& names) {
  std::string data;
  for (const std::string& n : names)
    data += name(n);
  return chunk("SRFS", data);
}

namespace {
void append_polygon(std::string& out, const Polygon& p) {
  out += u16(static_cast<uint16_t>(p.vertices.size()));
  for (uint16_t v : p.vertices)
    out += u16(v);
  if (p.details.empty()) {
    out += u16(static_cast<uint16_t>(p.surface));
    return;
  }
  int16_t negated = static_cast<int16_t>(p.surface > 0 ? -p.surface : p.surface);
  out += u16(static_cast<uint16_t>(negated));
  out += u16(static_cast<uint16_t>(p.details.size()));
  for (const Polygon& d : p.details)
    append_polygon(out, d);
}
} // namespace

std::string pols_data(const std::vector<Polygon>& polygons) {
  std::string data;
  for (const Polygon& p : polygons)
    append_polygon(data, p);
  return data;
}

std::string pols(const std::vector<Polygon>& polygons) {
  return chunk("POLS", pols_data(polygons));
}

std::string sub_chunk(std::string_view id, std::string_view data) {
  if (data.size() > 0xFFFF)
    throw std::length_error("SURF sub-chunk longer than 65535 bytes");
  std::string out(id);
  out += u16(static_cast<uint16_t>(data.size()));
  out += data;
  if (data.size() % 2)
    out.push_back('\0');
  return out;
}

std::string surf(std::string_view surface_name, std::string_view sub_chunks) {
  std::string data = name(surface_name);
  data += sub_chunks;
  return chunk("SURF", data);
}

namespace {
// One directory per test process, removed when the process ends.
struct Temp_Root {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lwob_" + std::to_string(getpid()));
  ~Temp_Root() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};
} // namespace

std::string write_temp_file(std::string_view bytes, std::string_view file_name) {
  static Temp_Root root;
  static int counter = 0;
  std::filesystem::path dir = root.dir / std::to_string(++counter);
  std::filesystem::create_directories(dir);
  std::filesystem::path path = dir / std::string(file_name);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

} // namespace lwob
