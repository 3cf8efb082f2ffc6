#include "toolkit/export/triangulate.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kl::gltf {
namespace {

using Vec = std::array<double, 3>;

Vec at(const float* points, uint32_t i) {
  const float* p = points + size_t{i} * 3;
  return {p[0], p[1], p[2]};
}
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Twice the area of the triangle as seen along `facing`: positive when it
// turns counter-clockwise about it.
double turn(const Vec& pa, const Vec& pb, const Vec& pc, const Vec& facing) {
  return dot(cross(sub(pb, pa), sub(pc, pa)), facing);
}
double turn(const float* points, const uint32_t* corner, uint32_t a, uint32_t b, uint32_t c,
            const Vec& facing) {
  return turn(at(points, corner[a]), at(points, corner[b]), at(points, corner[c]), facing);
}

struct Tess_State {
  std::vector<uint32_t> out;
  std::array<uint32_t, 3> pending{};
  size_t filled = 0;
  bool error = false;
};

void GLAPIENTRY on_vertex(void* vertex, void* user) {
  auto* s = static_cast<Tess_State*>(user);
  s->pending[s->filled++] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vertex));
  if (s->filled == 3) {
    s->out.insert(s->out.end(), s->pending.begin(), s->pending.end());
    s->filled = 0;
  }
}
void GLAPIENTRY on_begin(GLenum, void* user) { static_cast<Tess_State*>(user)->filled = 0; }
// Present only so that the tessellator gives separate triangles.
void GLAPIENTRY on_edge_flag(GLboolean, void*) {}
void GLAPIENTRY on_error(GLenum, void* user) { static_cast<Tess_State*>(user)->error = true; }
// Where edges of a self-crossing polygon cross, the corner of greatest
// weight stands in for the new point, so that every position stays one of
// the polygon's own.
void GLAPIENTRY on_combine(GLdouble[3], void* data[4], GLfloat weight[4], void** out, void*) {
  size_t best = 0;
  for (size_t i = 1; i < 4; ++i)
    if (data[i] && weight[i] > weight[best])
      best = i;
  *out = data[best];
}

bool tessellate(const float* points, const uint32_t* corner, size_t n, const Vec& facing,
                std::vector<uint32_t>& triangles) {
  GLUtesselator* tess = gluNewTess();
  if (!tess)
    return false;
  Tess_State state;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&on_begin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&on_vertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&on_edge_flag));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&on_error));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&on_combine));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, facing[0], facing[1], facing[2]);
  std::vector<Vec> coords(n);
  gluTessBeginPolygon(tess, &state);
  gluTessBeginContour(tess);
  for (size_t i = 0; i < n; ++i) {
    coords[i] = at(points, corner[i]);
    gluTessVertex(tess, coords[i].data(), reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
  }
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  if (state.error)
    return false;
  for (size_t t = 0; t + 2 < state.out.size(); t += 3) {
    uint32_t a = state.out[t], b = state.out[t + 1], c = state.out[t + 2];
    const double w = turn(points, corner, a, b, c, facing);
    if (w == 0.0 || a == b || b == c || a == c)
      continue; // a sliver where edges crossed adds no area
    if (w < 0.0)
      std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
  }
  return true;
}

} // namespace

void polygon_normal(const float* points, const uint32_t* corner, size_t n, double out[3]) {
  Vec sum{0.0, 0.0, 0.0};
  const Vec first = n > 0 ? at(points, corner[0]) : Vec{};
  Vec a = first;
  for (size_t k = 0; k < n; ++k) {
    const Vec b = k + 1 == n ? first : at(points, corner[k + 1]);
    sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
    sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
    sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
    a = b;
  }
  out[0] = sum[0];
  out[1] = sum[1];
  out[2] = sum[2];
}

bool triangulate_polygon(const float* points, const uint32_t* corner, size_t n,
                         const double facing_in[3], std::vector<uint32_t>& triangles,
                         const double* newell) {
  const Vec facing{facing_in[0], facing_in[1], facing_in[2]};
  if (n < 3 || !(dot(facing, facing) > 0.0) || !std::isfinite(dot(facing, facing)))
    return true;
  if (n == 3) {
    const double w = turn(points, corner, 0, 1, 2, facing);
    if (w > 0.0)
      triangles.insert(triangles.end(), {0u, 1u, 2u});
    else if (w < 0.0)
      triangles.insert(triangles.end(), {0u, 2u, 1u});
    return true;
  }
  if (n == 4) {
    // Each diagonal whose two halves both turn as the quad's corners do
    // (about its own normal) covers the quad; of two such, the shorter one.
    // The halves are then turned to face the front.
    double own[3];
    if (newell)
      std::copy(newell, newell + 3, own);
    else
      polygon_normal(points, corner, 4, own);
    const Vec winding{own[0], own[1], own[2]};
    const Vec q[4] = {at(points, corner[0]), at(points, corner[1]), at(points, corner[2]),
                      at(points, corner[3])};
    const bool d02 = turn(q[0], q[1], q[2], winding) > 0.0 && turn(q[0], q[2], q[3], winding) > 0.0;
    const bool d13 = turn(q[1], q[2], q[3], winding) > 0.0 && turn(q[1], q[3], q[0], winding) > 0.0;
    const Vec e02 = sub(q[2], q[0]);
    const Vec e13 = sub(q[3], q[1]);
    const bool reversed = dot(winding, facing) < 0.0;
    if (d02 && (!d13 || dot(e02, e02) <= dot(e13, e13))) {
      if (reversed)
        triangles.insert(triangles.end(), {0u, 2u, 1u, 0u, 3u, 2u});
      else
        triangles.insert(triangles.end(), {0u, 1u, 2u, 0u, 2u, 3u});
      return true;
    }
    if (d13) {
      if (reversed)
        triangles.insert(triangles.end(), {1u, 3u, 2u, 1u, 0u, 3u});
      else
        triangles.insert(triangles.end(), {1u, 2u, 3u, 1u, 3u, 0u});
      return true;
    }
  }
  return tessellate(points, corner, n, facing, triangles);
}

} // namespace kl::gltf
