// Builds LightWave 6 object files (FORM/LWO2) in memory for tests, on the
// pieces of the LWOB writer (lwob::chunk, lwob::pnts, lwob::sub_chunk...).
//
//   std::string file = lwo2::form(lwo2::tags({"Default"}) + lwo2::layr(0) +
//                                 lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
//                                 lwo2::pols({{0, 1, 2}}) + lwo2::ptag_surf({{0, 0}}));
#pragma once

#include "tests/support/lwob_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lwo2 {

// The FORM header with the length of the type + body, then the type and body.
std::string form(std::string_view body, std::string_view type = "LWO2");

// A variable-length index: two bytes below 0xFF00, else four with 0xFF first.
std::string vx(uint32_t index);

std::string tags(const std::vector<std::string>& names);
// LAYR: number, flags (bit 0 hidden), pivot, name and, when parent >= 0, the
// parent's number.
std::string layr(uint16_t number, uint16_t flags = 0, lwob::Point pivot = {0, 0, 0},
                 std::string_view layer_name = "", int32_t parent = -1);

using Polygon = std::vector<uint32_t>;
std::string pols(const std::vector<Polygon>& polygons, std::string_view type = "FACE");
// PTAG of a type (SURF, PART, SMGP...): polygon and tag pairs.
std::string ptag(std::string_view type, const std::vector<std::pair<uint32_t, uint16_t>>& entries);
std::string ptag_surf(const std::vector<std::pair<uint32_t, uint16_t>>& entries);

struct Map_Entry {
  uint32_t point;
  uint32_t polygon; // VMAD only
  std::vector<float> values;
};
std::string vmap(std::string_view type, uint16_t dimension, std::string_view map_name,
                 const std::vector<Map_Entry>& entries);
std::string vmad(std::string_view type, uint16_t dimension, std::string_view map_name,
                 const std::vector<Map_Entry>& entries);

// SURF: name, an empty source name, then the sub-chunks as given
// (lwob::sub_chunk writes them: 16-bit lengths, as in LWO2).
std::string surf(std::string_view surface_name, std::string_view sub_chunks = {});

// CLIP with a still image.
std::string clip_still(uint32_t index, std::string_view file);
// A SURF BLOK sub-chunk: an image map on channel ("COLR", "DIFF"...) with
// projection (0 planar ... 5 UV), the clip and, for UV, the map's name;
// more sub-chunks (a TMAP...) follow.
std::string blok_image(std::string_view channel, uint16_t projection, uint32_t clip,
                       std::string_view uv_map = "", std::string_view more = {});

} // namespace lwo2
