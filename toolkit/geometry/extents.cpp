#include "toolkit/geometry/extents.h"

#include "host/kv_toolkit.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/geometry/matrix.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kl {

namespace {

// A primitive placed in the world: its serial (its points never change
// once stored) and the matrix that places it.
struct Placed {
  uint64_t serial;
  Matrix to_world;
  bool operator==(const Placed& o) const {
    return serial == o.serial &&
           std::memcmp(to_world.data(), o.to_world.data(), sizeof(float) * 16) == 0;
  }
};

// The box of the placed primitives, in their order. The matrix is taken
// into doubles once (exactly) and the box kept in locals, so that nothing
// is reloaded per point; each point is transformed as transform_point does.
bool box_of(const std::vector<Placed>& placed,
            const std::vector<const IndexedPolygons*>& primitives, float lo[3], float hi[3]) {
  bool any = false;
  float l0 = 0, l1 = 0, l2 = 0, h0 = 0, h1 = 0, h2 = 0;
  for (size_t k = 0; k < placed.size(); ++k) {
    const IndexedPolygons& prim = *primitives[k];
    const float* const m = placed[k].to_world.data();
    double md[16];
    for (int e = 0; e < 16; ++e)
      md[e] = m[e];
    const float* const points = prim.points.data();
    const size_t n = prim.points.size();
    for (size_t i = 0; i + 2 < n; i += 3) {
      const double x = points[i], y = points[i + 1], z = points[i + 2];
      const auto w0 = static_cast<float>(x * md[0] + y * md[4] + z * md[8] + md[12]);
      const auto w1 = static_cast<float>(x * md[1] + y * md[5] + z * md[9] + md[13]);
      const auto w2 = static_cast<float>(x * md[2] + y * md[6] + z * md[10] + md[14]);
      if (!std::isfinite(w0) || !std::isfinite(w1) || !std::isfinite(w2))
        continue;
      if (!any) {
        l0 = h0 = w0;
        l1 = h1 = w1;
        l2 = h2 = w2;
        any = true;
        continue;
      }
      if (w0 < l0)
        l0 = w0;
      if (w0 > h0)
        h0 = w0;
      if (w1 < l1)
        l1 = w1;
      if (w1 > h1)
        h1 = w1;
      if (w2 < l2)
        l2 = w2;
      if (w2 > h2)
        h2 = w2;
    }
  }
  if (any) {
    lo[0] = l0, lo[1] = l1, lo[2] = l2;
    hi[0] = h0, hi[1] = h1, hi[2] = h2;
  }
  return any;
}

// The last box computed and what it was computed from: each spot light and
// the camera ask again, mostly with nothing moved in between, and then the
// walk of the tree is all that is paid, not every point of every instance.
struct Last_Box {
  std::vector<Placed> placed;
  bool any = false;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool valid = false;
};
Last_Box last_box;

} // namespace

uint64_t next_primitive_serial() {
  static uint64_t serial = 0;
  return ++serial;
}

bool world_extents(const Database& d, float lo[3], float hi[3]) {
  const Instance* world = d.instances.find("world");
  if (!world)
    return false;
  struct Visit {
    const Instance* instance;
    Matrix to_world;
    size_t depth;
  };
  // Attach refuses loops; the depth bound keeps a damaged tree from
  // running forever all the same.
  const size_t max_depth = d.instances.live_count() + 1;
  bool too_deep = false;
  bool cacheable = true; // every primitive has a serial
  std::vector<Placed> placed;
  std::vector<const IndexedPolygons*> primitives;
  std::vector<Visit> stack{{world, world->matrix, 1}};
  auto push_children = [&](const std::vector<NodeRef>& children, const Matrix& parent,
                           size_t depth) {
    for (const NodeRef& c : children)
      if (const Instance* child = d.instances.find(c.name)) {
        if (depth >= max_depth) {
          too_deep = true;
          continue;
        }
        stack.push_back({child, matrix_product(child->matrix, parent), depth + 1});
      }
  };
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    const Object* master =
        v.instance->master.empty() ? nullptr : d.objects.find(v.instance->master);
    if (master) {
      for (const IndexedPolygons& prim : master->primitives) {
        placed.push_back({prim.serial, v.to_world});
        primitives.push_back(&prim);
        cacheable = cacheable && prim.serial != 0;
      }
      push_children(master->children, v.to_world, v.depth);
    }
    push_children(v.instance->children, v.to_world, v.depth);
  }
  if (too_deep)
    report_toolkit_error(4, "ERR_HIERARCHY_LOOP", "Kv_Compute_Worldspace_Extents",
                         "the instance tree loops; the parts below the loop are left out");
  if (cacheable && last_box.valid && last_box.placed == placed) {
#ifndef NDEBUG
    float check_lo[3], check_hi[3];
    const bool check_any = box_of(placed, primitives, check_lo, check_hi);
    assert(check_any == last_box.any);
    assert(!check_any || std::memcmp(check_lo, last_box.lo, sizeof check_lo) == 0);
    assert(!check_any || std::memcmp(check_hi, last_box.hi, sizeof check_hi) == 0);
#endif
    std::memcpy(lo, last_box.lo, sizeof last_box.lo);
    std::memcpy(hi, last_box.hi, sizeof last_box.hi);
    return last_box.any;
  }
  const bool any = box_of(placed, primitives, lo, hi);
  last_box.valid = cacheable;
  if (cacheable) {
    last_box.placed = std::move(placed);
    last_box.any = any;
    if (any) {
      std::memcpy(last_box.lo, lo, sizeof last_box.lo);
      std::memcpy(last_box.hi, hi, sizeof last_box.hi);
    }
  }
  return any;
}

} // namespace kl

// An empty scene answers the widest box, c1 all -FLT_MAX (x has the bits
// 0xff7fffff) and c2 all FLT_MAX (0x7f7fffff), which callers read as "none".
extern "C" KV_API void Kv_Compute_Worldspace_Extents(float* c1, float* c2, int32_t flags) {
  kl::LogLine("Kv_Compute_Worldspace_Extents").out().out().num(flags).write();
  float lo[3], hi[3];
  const bool any = kl::world_extents(kl::db(), lo, hi);
  for (int c = 0; c < 3; ++c) {
    if (c1)
      c1[c] = any ? lo[c] : -FLT_MAX;
    if (c2)
      c2[c] = any ? hi[c] : FLT_MAX;
  }
}
