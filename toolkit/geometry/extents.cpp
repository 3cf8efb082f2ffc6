#include "toolkit/geometry/extents.h"

#include "host/kv_toolkit.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/geometry/matrix.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace kl {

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
  bool any = false;
  bool too_deep = false;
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
      for (const IndexedPolygons& prim : master->primitives)
        for (size_t i = 0; i + 2 < prim.points.size(); i += 3) {
          float w[3];
          transform_point(v.to_world.data(), &prim.points[i], w);
          if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2]))
            continue;
          for (int c = 0; c < 3; ++c) {
            if (!any || w[c] < lo[c])
              lo[c] = w[c];
            if (!any || w[c] > hi[c])
              hi[c] = w[c];
          }
          any = true;
        }
      push_children(master->children, v.to_world, v.depth);
    }
    push_children(v.instance->children, v.to_world, v.depth);
  }
  if (too_deep)
    report_toolkit_error(4, "ERR_HIERARCHY_LOOP", "Kv_Compute_Worldspace_Extents",
                         "the instance tree loops; the parts below the loop are left out");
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
