// PTAG SMGP: shading is smoothed only within a smoothing group.  The host
// smooths the normals of polygons that share a point, so a point used by
// polygons of several groups is given one copy per further group; positions
// and the per-corner maps stay as they are.
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/object_data.h"

#include <cstring>

namespace {

// One slot per group value (a group's number plus 1, 0 for polygons without
// one).
constexpr int32_t kGroupSlots = 65537;

struct Smoothing_Work {
  int32_t* bucket_start;   // per point + 1, its first entry in by_point
  int32_t* by_point;       // corners ordered by their point
  int32_t* corner_polygon; // per corner, its polygon
  int32_t* sources;        // per added point, the point it copies
  int32_t* seen_point;     // per group slot, the point that last met it
  int32_t* seen_copy;      // per group slot, that point's copy for the group
};
Smoothing_Work work = {};

template <class T> [[nodiscard]] T* take(size_t count) {
  return static_cast<T*>(lw_alloc_or_fatal(0, count * sizeof(T) + sizeof(T),
                                           "Out of memory while allocating smoothing groups"));
}

} // namespace

void lw2_release_smoothing_work() {
  lw_free(work.bucket_start);
  lw_free(work.by_point);
  lw_free(work.corner_polygon);
  lw_free(work.sources);
  lw_free(work.seen_point);
  lw_free(work.seen_copy);
}

bool lw2_split_smoothing_groups(LW2_Layer& layer) {
  if (!layer.groups || layer.polygon_count < 2)
    return true;
  // Polygons after the last SMGP chunk have no group.
  if (layer.group_count < layer.polygon_count) {
    void* raw = layer.groups;
    if (!lw_realloc_or_fatal(&raw, static_cast<size_t>(layer.polygon_count) * sizeof(int32_t),
                             "Out of memory while allocating smoothing groups"))
      return false;
    layer.groups = static_cast<int32_t*>(raw);
    layer.group_capacity = layer.polygon_count;
    for (; layer.group_count < layer.polygon_count; ++layer.group_count)
      layer.groups[layer.group_count] = 0;
  }
  bool several = false;
  for (int32_t i = 1; i < layer.polygon_count && !several; ++i)
    several = layer.groups[i] != layer.groups[0];
  if (!several)
    return true;

  const int32_t points = layer.point_count, corners = layer.corner_count;
  lw2_release_smoothing_work();
  work.bucket_start = take<int32_t>(static_cast<size_t>(points) + 1);
  work.by_point = take<int32_t>(static_cast<size_t>(corners));
  work.corner_polygon = take<int32_t>(static_cast<size_t>(corners));
  work.sources = take<int32_t>(static_cast<size_t>(corners));
  work.seen_point = take<int32_t>(kGroupSlots);
  work.seen_copy = take<int32_t>(kGroupSlots);
  if (!work.bucket_start || !work.by_point || !work.corner_polygon || !work.sources ||
      !work.seen_point || !work.seen_copy)
    return false;

  for (int32_t p = 0, k = 0; p < layer.polygon_count; ++p)
    for (int32_t j = 0; j < layer.counts[p]; ++j)
      work.corner_polygon[k++] = p;
  // Corners hold point numbers from 1, each within the layer's points:
  // counted per point, summed, then placed from the end, which leaves each
  // bucket_start at its point's first entry.
  std::memset(work.bucket_start, 0, (static_cast<size_t>(points) + 1) * sizeof(int32_t));
  for (int32_t k = 0; k < corners; ++k)
    ++work.bucket_start[layer.corners[k] - 1];
  for (int32_t p = 1; p < points; ++p)
    work.bucket_start[p] += work.bucket_start[p - 1];
  work.bucket_start[points] = corners;
  for (int32_t k = corners - 1; k >= 0; --k)
    work.by_point[--work.bucket_start[layer.corners[k] - 1]] = k;
  for (int32_t g = 0; g < kGroupSlots; ++g)
    work.seen_point[g] = -1;

  // The first group met at a point keeps it; each other group gets a copy.
  int32_t added = 0;
  for (int32_t point = 0; point < points; ++point) {
    bool first = true;
    for (int32_t e = work.bucket_start[point]; e < work.bucket_start[point + 1]; ++e) {
      const int32_t corner = work.by_point[e];
      const int32_t group = layer.groups[work.corner_polygon[corner]];
      if (work.seen_point[group] != point) {
        work.seen_point[group] = point;
        if (first) {
          work.seen_copy[group] = point;
        } else {
          work.sources[added] = point;
          work.seen_copy[group] = points + added++;
        }
        first = false;
      }
      layer.corners[corner] = work.seen_copy[group] + 1;
    }
  }
  if (added == 0) {
    lw2_release_smoothing_work();
    return true;
  }
  const int64_t floats = (static_cast<int64_t>(points) + added) * 3;
  if (floats > layer.point_capacity) {
    void* raw = layer.points;
    if (!lw_realloc_or_fatal(&raw, static_cast<size_t>(floats) * sizeof(float),
                             "Out of memory while allocating vertex array"))
      return false;
    layer.points = static_cast<float*>(raw);
    layer.point_capacity = static_cast<int32_t>(floats);
  }
  for (int32_t a = 0; a < added; ++a)
    std::memcpy(layer.points + (static_cast<int64_t>(points) + a) * 3,
                layer.points + static_cast<int64_t>(work.sources[a]) * 3, 3 * sizeof(float));
  layer.point_count = points + added;
  lw2_release_smoothing_work();
  return true;
}
