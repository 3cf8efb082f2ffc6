// Builds LightWave object files (FORM/LWOB) in memory for tests.  Every
// function returns the bytes of one piece; pieces are concatenated with +.
//
//   std::string file = lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
//                                 lwob::srfs({"Default"}) +
//                                 lwob::pols({{{0, 1, 2}, 1}}));
//   std::string path = lwob::write_temp_file(file, "tri.lwo");
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lwob {

// Big-endian values.
std::string u16(uint16_t value);
std::string u32(uint32_t value);
std::string f32(float value);

// A zero-terminated name padded to an even length ("Skin" -> "Skin\0\0").
std::string name(std::string_view text);

// An IFF chunk: name, 32-bit length of data, data, a pad byte when the
// length is odd.
std::string chunk(std::string_view id, std::string_view data);
// A chunk with a declared length that need not match the data; pad adds
// one zero byte after the data.
std::string raw_chunk(std::string_view id, int32_t declared_length, std::string_view data,
                      bool pad = false);

// The FORM header with the length of "LWOB" + body, then "LWOB" and body.
std::string form(std::string_view body);
// The same with a declared FORM length and form type of the caller's choice.
std::string raw_form(int32_t declared_length, std::string_view form_type, std::string_view body);

using Point = std::array<float, 3>;
std::string pnts(const std::vector<Point>& points);
std::string srfs(const std::vector<std::string>& names);

// One polygon of a POLS chunk.  A polygon with details is written with the
// negated surface number and its detail count, then the details.
struct Polygon {
  std::vector<uint16_t> vertices;
  int16_t surface = 1;
  std::vector<Polygon> details;

  Polygon() = default;
  Polygon(std::vector<uint16_t> vertices_, int16_t surface_ = 1, std::vector<Polygon> details_ = {})
      : vertices(std::move(vertices_)), surface(surface_), details(std::move(details_)) {}
};
// The data of the polygons alone (for raw_chunk), and the whole chunk.
std::string pols_data(const std::vector<Polygon>& polygons);
std::string pols(const std::vector<Polygon>& polygons);

// A SURF sub-chunk: name, 16-bit length, data, a pad byte when odd.
std::string sub_chunk(std::string_view id, std::string_view data);
// A SURF chunk: the surface name, then the sub-chunk bytes as given.
std::string surf(std::string_view surface_name, std::string_view sub_chunks = {});

// Writes the bytes to a fresh file in the test's temporary directory and
// returns its path (file_name is the last path component).
std::string write_temp_file(std::string_view bytes, std::string_view file_name = "object.lwo");

} // namespace lwob
