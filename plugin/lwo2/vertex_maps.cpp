// VMAP and VMAD: UV maps, vertex colours, morphs and weights per point, overridden per
// polygon, turned into values per polygon corner at the end of the file.
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/object_data.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kTXUV = 0x54585556u;
constexpr uint32_t kRGB = 0x52474220u;
constexpr uint32_t kRGBA = 0x52474241u;
constexpr uint32_t kMORF = 0x4D4F5246u;
constexpr uint32_t kSPOT = 0x53504F54u;
constexpr uint32_t kWGHT = 0x57474854u;

template <class T>
[[nodiscard]] bool reserve(T** block, int32_t* capacity, int64_t need, const char* message) {
  if (need <= *capacity)
    return true;
  int64_t grown = *capacity < 16 ? 16 : *capacity;
  while (grown < need)
    grown *= 2;
  if (grown > INT32_MAX / 4)
    grown = need;
  void* raw = *block;
  if (!lw_realloc_or_fatal(&raw, static_cast<size_t>(grown) * sizeof(T), message))
    return false;
  *block = static_cast<T*>(raw);
  *capacity = static_cast<int32_t>(grown);
  return true;
}

constexpr const char* kMapMemory = "Out of memory while allocating vertex map";

// The layer's map of this type and name, made when there is none; null
// after a fatal report.
LW2_Map* find_or_add(LW2_Layer& layer, uint32_t type, int32_t dimension, const char* name) {
  for (int32_t i = 0; i < layer.map_count; ++i) {
    LW2_Map& map = layer.maps[i];
    if (map.type == type && std::strcmp(map.name, name) == 0)
      return &map;
  }
  if (!reserve(&layer.maps, &layer.map_capacity, static_cast<int64_t>(layer.map_count) + 1,
               kMapMemory))
    return nullptr;
  LW2_Map& map = layer.maps[layer.map_count];
  map = LW2_Map{};
  map.type = type;
  map.dimension = dimension;
  if (!lw_copy_string_or_fatal(&map.name, name, kMapMemory))
    return nullptr;
  ++layer.map_count;
  return &map;
}

} // namespace

bool lw2_read_vmap(LW2_Cursor c, bool per_polygon) {
  LW2_Data& d = lw2_data;
  LW2_Layer* layer = lw2_current_layer();
  if (!layer)
    return false;
  const uint32_t type = lw2_u4(c);
  const int32_t dimension = lw2_u2(c);
  const char* name = lw2_s0(c, nullptr);
  // UV maps of two values, colours of three or four, morph targets of three
  // (MORF moves, SPOT positions), weights of one; selections and the rest
  // are not read.
  const int32_t wanted = type == kWGHT                    ? 1
                         : type == kTXUV                  ? 2
                         : type == kRGB                   ? 3
                         : type == kRGBA                  ? 4
                         : type == kMORF || type == kSPOT ? 3
                                                          : 0;
  if (wanted == 0 || dimension != wanted || c.short_read)
    return true;
  LW2_Map* map = find_or_add(*layer, type, dimension, name);
  if (!map)
    return false;
  // Points of the latest PNTS chunk of the layer, polygons of its latest
  // POLS chunk.
  const int64_t base = layer->point_base;
  const int64_t points = layer->point_count - base;
  const int64_t entry_bytes = per_polygon ? 4 + 4 * dimension : 2 + 4 * dimension;
  if (!per_polygon) {
    if (!reserve(&map->point_values, &map->point_capacity,
                 static_cast<int64_t>(layer->point_count) * dimension, kMapMemory))
      return false;
    const int64_t had = static_cast<int64_t>(map->valued_points) * dimension;
    const int64_t now = static_cast<int64_t>(layer->point_count) * dimension;
    // A point a SPOT map does not name stays where it is.
    if (now > had && type == kSPOT)
      std::memcpy(map->point_values + had, layer->points + had,
                  static_cast<size_t>(now - had) * sizeof(float));
    else if (now > had)
      std::memset(map->point_values + had, 0, static_cast<size_t>(now - had) * sizeof(float));
    if (layer->point_count > map->valued_points)
      map->valued_points = layer->point_count;
  }
  while (lw2_left(c) >= entry_bytes) {
    const uint32_t point = lw2_vx(c);
    const uint32_t polygon = per_polygon ? lw2_vx(c) : 0;
    float values[4];
    // A value that is not a number (or is infinite) reads as 0.
    for (int32_t i = 0; i < dimension; ++i) {
      const float v = lw2_f4(c);
      values[i] = std::isfinite(v) ? v : 0.0f;
    }
    if (c.short_read)
      break;
    if (point >= points) {
      ++d.bad_map_entries;
      continue;
    }
    const int64_t at = base + point;
    if (!per_polygon) {
      std::memcpy(map->point_values + at * dimension, values,
                  static_cast<size_t>(dimension) * sizeof(float));
      continue;
    }
    if (polygon >= static_cast<uint32_t>(layer->chunk_polygon_count) ||
        layer->chunk_polygons[polygon] < 0) {
      ++d.bad_map_entries;
      continue;
    }
    const int64_t n = static_cast<int64_t>(map->corner_count) + 1;
    if (!reserve(&map->corner_polygons, &map->corner_capacity, n, kMapMemory) ||
        !reserve(&map->corner_points, &map->corner_points_capacity, n, kMapMemory) ||
        !reserve(&map->corner_values, &map->corner_values_capacity, n * dimension, kMapMemory))
      return false;
    map->corner_polygons[map->corner_count] = layer->chunk_polygons[polygon];
    map->corner_points[map->corner_count] = static_cast<int32_t>(at);
    std::memcpy(map->corner_values + static_cast<int64_t>(map->corner_count) * dimension, values,
                static_cast<size_t>(dimension) * sizeof(float));
    ++map->corner_count;
  }
  return true;
}

bool lw2_make_corner_values(LW2_Layer& layer) {
  if (layer.map_count == 0)
    return true;
  // The first corner of each polygon.
  LW2_Data& d = lw2_data;
  lw_free(d.polygon_first);
  d.polygon_first = static_cast<int32_t*>(
      lw_alloc_or_fatal(0, static_cast<size_t>(layer.polygon_count) * sizeof(int32_t), kMapMemory));
  if (!d.polygon_first)
    return false;
  int32_t* first = d.polygon_first;
  int32_t at = 0;
  for (int32_t p = 0; p < layer.polygon_count; ++p) {
    first[p] = at;
    at += layer.counts[p];
  }
  bool made = true;
  for (int32_t m = 0; made && m < layer.map_count; ++m) {
    LW2_Map& map = layer.maps[m];
    const size_t dim = static_cast<size_t>(map.dimension);
    map.corner_out = static_cast<float*>(lw_alloc_or_fatal(
        1, static_cast<size_t>(layer.corner_count) * dim * sizeof(float), kMapMemory));
    if (!map.corner_out) {
      made = false;
      break;
    }
    // The point's value, then the polygon's own where VMAD gives one.
    for (int32_t i = 0; i < layer.corner_count; ++i) {
      const int32_t point = layer.corners[i] - 1;
      if (point < map.valued_points)
        std::memcpy(map.corner_out + i * dim, map.point_values + point * dim, dim * sizeof(float));
    }
    for (int32_t e = 0; e < map.corner_count; ++e) {
      const int32_t p = map.corner_polygons[e];
      for (int32_t k = 0; k < layer.counts[p]; ++k)
        if (layer.corners[first[p] + k] - 1 == map.corner_points[e])
          std::memcpy(map.corner_out + (first[p] + k) * dim, map.corner_values + e * dim,
                      dim * sizeof(float));
    }
    // Morphs reach the host as moves of each corner, with z turned around as
    // every position is; a SPOT map's positions less the point's own.
    if (map.type == kMORF || map.type == kSPOT)
      for (int32_t i = 0; i < layer.corner_count; ++i) {
        float* v = map.corner_out + i * dim;
        if (map.type == kSPOT) {
          const int32_t point = layer.corners[i] - 1;
          if (point >= map.valued_points)
            std::memcpy(v, layer.points + point * 3, 3 * sizeof(float));
          for (int c = 0; c < 3; ++c)
            v[c] -= layer.points[point * 3 + c];
        }
        v[2] = -v[2];
      }
  }
  lw_free(d.polygon_first);
  return made;
}

void lw2_release_maps(LW2_Layer& layer) {
  for (int32_t i = 0; layer.maps && i < layer.map_count; ++i) {
    LW2_Map& map = layer.maps[i];
    lw_free(map.name);
    lw_free(map.point_values);
    lw_free(map.corner_polygons);
    lw_free(map.corner_points);
    lw_free(map.corner_values);
    lw_free(map.corner_out);
  }
  lw_free(layer.maps);
  layer.map_count = layer.map_capacity = 0;
}
