// Triangulation of one polygon of an indexed-polygon primitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kl::gltf {

// The Newell normal of the polygon whose corners are the points
// points[3 * corner[i]], not normalised; zero for a degenerate polygon.
void polygon_normal(const float* points, const uint32_t* corner, size_t n, double out[3]);

// Appends to `triangles` the corner numbers (0 .. n-1) of triangles that
// cover the polygon and turn the way of `facing` (the polygon's front
// normal).  Triangles are kept as they are; quadrilaterals are cut along a
// diagonal that keeps both halves facing the front; larger, concave,
// non-planar and self-crossing polygons go through the GLU tessellator.
// A polygon of fewer than three corners or without area gives nothing.
// Returns false when the tessellator failed (nothing appended).  `newell`,
// when given, is the polygon's polygon_normal, which a quadrilateral then
// does not compute again.
bool triangulate_polygon(const float* points, const uint32_t* corner, size_t n,
                         const double facing[3], std::vector<uint32_t>& triangles,
                         const double* newell = nullptr);

} // namespace kl::gltf
