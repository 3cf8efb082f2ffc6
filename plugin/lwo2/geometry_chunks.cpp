// LAYR, PNTS, POLS and PTAG: the layers with their points, polygons and
// polygon surfaces.
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/object_data.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Grows an array of T to hold at least need entries, doubling, so that the
// growth stays linear in the file.
template <class T>
[[nodiscard]] bool reserve(T** block, int32_t* capacity, int64_t need, const char* message) {
  if (need <= *capacity)
    return true;
  int64_t grown = *capacity < 16 ? 16 : *capacity;
  while (grown < need)
    grown *= 2;
  if (grown > INT32_MAX / static_cast<int64_t>(sizeof(T) > 4 ? sizeof(T) : 4))
    grown = need;
  void* raw = *block;
  if (!lw_realloc_or_fatal(&raw, static_cast<size_t>(grown) * sizeof(T), message))
    return false;
  *block = static_cast<T*>(raw);
  *capacity = static_cast<int32_t>(grown);
  return true;
}

[[nodiscard]] LW2_Layer* add_layer() {
  LW2_Data& d = lw2_data;
  if (!reserve(&d.layers, &d.layer_capacity, static_cast<int64_t>(d.layer_count) + 1,
               "Out of memory while allocating object layers"))
    return nullptr;
  LW2_Layer& layer = d.layers[d.layer_count++];
  layer = LW2_Layer{};
  layer.parent = -1;
  return &layer;
}

// PTAG SMGP: the tag is the group's number itself, not a TAGS entry.
[[nodiscard]] bool read_smoothing_groups(LW2_Cursor c, LW2_Layer& layer) {
  LW2_Data& d = lw2_data;
  if (!reserve(&layer.groups, &layer.group_capacity, layer.polygon_count,
               "Out of memory while allocating smoothing groups"))
    return false;
  for (; layer.group_count < layer.polygon_count; ++layer.group_count)
    layer.groups[layer.group_count] = 0;
  while (lw2_left(c) >= 4) {
    const uint32_t polygon = lw2_vx(c);
    const uint16_t group = lw2_u2(c);
    if (c.short_read)
      break;
    if (polygon >= static_cast<uint32_t>(layer.chunk_polygon_count)) {
      ++d.bad_tags;
      continue;
    }
    const int32_t k = layer.chunk_polygons[polygon];
    if (k >= 0)
      layer.groups[k] = group + 1;
  }
  return true;
}

constexpr uint32_t kCornerMask = 0x03FF; // the corner count of a polygon's first word

} // namespace

LW2_Layer* lw2_current_layer() {
  LW2_Data& d = lw2_data;
  if (d.layer_count > 0)
    return &d.layers[d.layer_count - 1];
  return add_layer();
}

bool lw2_read_layr(LW2_Cursor c) {
  LW2_Layer* layer = add_layer();
  if (!layer)
    return false;
  layer->number = lw2_u2(c);
  layer->flags = lw2_u2(c);
  for (float& p : layer->pivot)
    p = lw2_f4(c);
  int32_t length = 0;
  const char* name = lw2_s0(c, &length);
  if (length > 0 &&
      !lw_copy_string_or_fatal(&layer->name, name, "Out of memory while copying layer name"))
    return false;
  // The parent is optional: without it the layer is at the top.
  if (lw2_left(c) >= 2)
    layer->parent = lw2_u2(c);
  lw_trace("\tLAYR chunk: layer %ld '%s', parent %ld\n", static_cast<long>(layer->number),
           layer->name ? layer->name : "", static_cast<long>(layer->parent));
  return true;
}

bool lw2_read_pnts(LW2_Cursor c) {
  LW2_Layer* layer = lw2_current_layer();
  if (!layer)
    return false;
  // Only whole points are read; a partial last one is passed over.
  const int64_t count = lw2_left(c) / 12;
  if (!reserve(&layer->points, &layer->point_capacity,
               (static_cast<int64_t>(layer->point_count) + count) * 3,
               "Out of memory while allocating vertex array"))
    return false;
  layer->point_base = layer->point_count;
  float* out = layer->points + static_cast<int64_t>(layer->point_count) * 3;
  for (int64_t i = 0; i < count * 3; ++i)
    out[i] = lw2_f4(c);
  layer->point_count += static_cast<int32_t>(count);
  lw_trace("\tPNTS chunk: Number of vertex coordinates = %ld\n", static_cast<long>(count));
  return true;
}

bool lw2_read_pols(LW2_Cursor c) {
  LW2_Data& d = lw2_data;
  LW2_Layer* layer = lw2_current_layer();
  if (!layer)
    return false;
  const uint32_t type = lw2_u4(c);
  const bool face = type == 0x46414345u;   // FACE
  const bool cage = type == 0x53554244u || // SUBD
                    type == 0x50544348u;   // PTCH
  layer->chunk_polygon_count = 0;
  // Each polygon takes at least two bytes, which bounds the chunk's count.
  if (!reserve(&layer->chunk_polygons, &layer->chunk_polygon_capacity, lw2_left(c) / 2 + 1,
               "Out of memory while allocating MESH vertices/polygon array"))
    return false;
  // Points of the latest PNTS chunk of the layer.
  const int64_t points = layer->point_count - layer->point_base;
  // Room for the most the chunk can hold, so that the loop grows nothing: a
  // kept corner takes at least two bytes, a kept polygon at least eight.
  const int64_t most_corners = lw2_left(c) / 2, most_polygons = lw2_left(c) / 8 + 1;
  constexpr const char* kMemory = "Out of memory while allocating MESH vertices/polygon array";
  if (!reserve(&layer->corners, &layer->corner_capacity, layer->corner_count + most_corners,
               kMemory) ||
      !reserve(&layer->counts, &layer->polygon_capacity, layer->polygon_count + most_polygons,
               kMemory) ||
      !reserve(&layer->surfaces, &layer->surface_capacity, layer->polygon_count + most_polygons,
               "Out of memory while allocating surface names array"))
    return false;
  // The layer's counters in locals while the loop stores through its
  // arrays, written back after it.
  int32_t* const chunk_polygons = layer->chunk_polygons;
  int32_t* const counts = layer->counts;
  int32_t* const surfaces = layer->surfaces;
  int32_t* const all_corners = layer->corners;
  const int64_t point_base = layer->point_base;
  const int64_t first = point_base + 1; // the stored number of the chunk's point 0
  int32_t chunk_polygon_count = layer->chunk_polygon_count;
  int32_t polygon_count = layer->polygon_count;
  int32_t corner_count = layer->corner_count;
  while (lw2_left(c) >= 2) {
    const uint32_t corners = lw2_u2(c) & kCornerMask;
    int32_t& slot = chunk_polygons[chunk_polygon_count++];
    slot = -1;
    if (!face && !cage) {
      for (uint32_t i = 0; i < corners; ++i)
        lw2_vx(c);
      ++d.skipped_polygons;
      continue;
    }
    int32_t* out = all_corners + corner_count;
    bool in_range = true;
    // Each corner stored has taken two bytes of the chunk at least, so the
    // stores stay within the room reserved.
    if (lw2_left(c) >= 4 * static_cast<int64_t>(corners)) {
      // Every index lies within the chunk, however long: read in place, the
      // largest index kept for one range test after the polygon.
      const unsigned char* at = c.at;
      uint32_t largest = 0;
      if (corners == 3 && at[0] != 0xFF && at[2] != 0xFF && at[4] != 0xFF) {
        const uint32_t a = lw_be16(at), b = lw_be16(at + 2), e = lw_be16(at + 4);
        out[0] = static_cast<int32_t>(first + a);
        out[1] = static_cast<int32_t>(first + b);
        out[2] = static_cast<int32_t>(first + e);
        largest = std::max(a, std::max(b, e));
        at += 6;
      } else {
        for (uint32_t i = 0; i < corners; ++i) {
          uint32_t v;
          if (*at == 0xFF) {
            v = lw_be32(at) & 0x00FFFFFFu;
            at += 4;
          } else {
            v = lw_be16(at);
            at += 2;
          }
          largest = std::max(largest, v);
          out[i] = static_cast<int32_t>(first + v);
        }
      }
      in_range = corners == 0 || largest < points;
      c.at = at;
    } else {
      for (uint32_t i = 0; i < corners; ++i) {
        const uint32_t v = lw2_vx(c);
        if (c.short_read)
          break;
        if (v >= points)
          in_range = false;
        out[i] = static_cast<int32_t>(point_base + static_cast<int64_t>(v) + 1);
      }
      if (c.short_read)
        break; // a polygon cut by the chunk's end
    }
    // Polygons of fewer than three corners (points, lines) make no face; one
    // that names a point beyond its PNTS chunk is left out, the rest kept.
    if (corners < 3) {
      ++d.small_polygons;
      continue;
    }
    if (!in_range) {
      ++d.bad_points;
      continue;
    }
    if (cage)
      ++d.cage_polygons;
    slot = polygon_count;
    surfaces[polygon_count] = 0; // until a PTAG names one
    counts[polygon_count++] = static_cast<int32_t>(corners);
    corner_count += static_cast<int32_t>(corners);
  }
  layer->chunk_polygon_count = chunk_polygon_count;
  layer->polygon_count = polygon_count;
  layer->corner_count = corner_count;
  lw_trace("\tPOLS chunk: Number of polygons = %ld\n",
           static_cast<long>(layer->chunk_polygon_count));
  return true;
}

bool lw2_read_ptag(LW2_Cursor c) {
  LW2_Data& d = lw2_data;
  LW2_Layer* layer = lw2_current_layer();
  if (!layer)
    return false;
  const uint32_t type = lw2_u4(c);
  if (type == 0x534D4750u) // SMGP
    return read_smoothing_groups(c, *layer);
  // Part names have no place in the database: they are counted for one
  // note per object and dropped.  COLR tags (Modeler's sketch colour of
  // the polygon, a TAGS name such as "DkBlu") are a modeling aid that
  // LightWave writes for every polygon and does not render: dropped with
  // no note, as are tag types the LWO2 document does not define.
  if (type == 0x50415254u) { // PART
    while (lw2_left(c) >= 4) {
      lw2_vx(c);
      lw2_u2(c);
      if (c.short_read)
        break;
      ++d.part_tags;
    }
    return true;
  }
  if (type != 0x53555246u) // SURF
    return true;
  const int32_t tags = lw_object_data.surface_count;
  const auto polygons = static_cast<uint32_t>(layer->chunk_polygon_count);
  const int32_t* const chunk_polygons = layer->chunk_polygons;
  int32_t* const surfaces = layer->surfaces;
  while (lw2_left(c) >= 4) {
    uint32_t polygon;
    uint16_t tag;
    if (lw2_left(c) >= 6) {
      // The longest entry (a four-byte index and the tag) lies within the
      // chunk: read in place.
      const unsigned char* at = c.at;
      if (*at == 0xFF) {
        polygon = lw_be32(at) & 0x00FFFFFFu;
        at += 4;
      } else {
        polygon = lw_be16(at);
        at += 2;
      }
      tag = lw_be16(at);
      c.at = at + 2;
    } else {
      polygon = lw2_vx(c);
      tag = lw2_u2(c);
      if (c.short_read)
        break;
    }
    if (polygon >= polygons || tag >= tags) {
      ++d.bad_tags;
      continue;
    }
    const int32_t k = chunk_polygons[polygon];
    if (k >= 0)
      surfaces[k] = tag + 1;
  }
  return true;
}
