// Triangulation of single polygons: the triangles cover the polygon (for a
// planar one, the same area and nothing outside it) and face its front.
#include "toolkit/export/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

using kl::gltf::polygon_normal;
using kl::gltf::triangulate_polygon;
using P2 = std::array<double, 2>;

struct Polygon_Case {
  std::string name;
  std::vector<float> points; // x, y, z
  bool planar;               // in the z = 0 plane
  size_t triangles;          // expected count
};

double cross2(P2 a, P2 b, P2 c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool inside(const std::vector<P2>& poly, P2 p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i][1] > p[1]) != (poly[j][1] > p[1]) &&
        p[0] < (poly[j][0] - poly[i][0]) * (p[1] - poly[i][1]) / (poly[j][1] - poly[i][1]) +
                   poly[i][0])
      in = !in;
  return in;
}

// The check of a planar polygon in z = 0: every triangle turns counter-
// clockwise, lies inside, and the areas add up to the polygon's.
::testing::AssertionResult covers(const std::vector<float>& pts,
                                  const std::vector<uint32_t>& tris) {
  std::vector<P2> poly;
  for (size_t i = 0; i < pts.size(); i += 3)
    poly.push_back({pts[i], pts[i + 1]});
  double area = 0.0;
  for (size_t i = 0; i < poly.size(); ++i)
    area += cross2({0, 0}, poly[i], poly[(i + 1) % poly.size()]) / 2.0;
  double sum = 0.0;
  for (size_t t = 0; t < tris.size(); t += 3) {
    const P2 a = poly[tris[t]], b = poly[tris[t + 1]], c = poly[tris[t + 2]];
    const double w = cross2(a, b, c);
    if (!(w > 0.0))
      return ::testing::AssertionFailure() << "triangle " << t / 3 << " does not face the front";
    if (!inside(poly, {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3}))
      return ::testing::AssertionFailure() << "triangle " << t / 3 << " lies outside";
    sum += w / 2.0;
  }
  if (std::fabs(sum - area) > 1e-9 * (1.0 + std::fabs(area)))
    return ::testing::AssertionFailure() << "area " << sum << " instead of " << area;
  return ::testing::AssertionSuccess();
}

std::vector<uint32_t> corners(size_t n) {
  std::vector<uint32_t> c(n);
  std::iota(c.begin(), c.end(), 0u);
  return c;
}

TEST(Triangulation, CoversEachKindOfPolygonAndFacesItsFront) {
  const std::vector<Polygon_Case> cases = {
      {"triangle", {0, 0, 0, 2, 0, 0, 0, 1, 0}, true, 1},
      {"convex pentagon", {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 3, 0, -1, 1, 0}, true, 3},
      {"concave quad (dart)", {0, 0, 0, 4, 2, 0, 0, 4, 0, 1, 2, 0}, true, 2},
      {"concave arrow", {0, 0, 0, 4, 0, 0, 4, 4, 0, 2, 1, 0, 0, 4, 0, 1, 2, 0}, true, 4},
      {"comb",
       {0, 0, 0, 5, 0, 0, 5, 3, 0, 4, 3, 0, 4, 1, 0, 3, 1, 0,
        3, 3, 0, 2, 3, 0, 2, 1, 0, 1, 1, 0, 1, 3, 0, 0, 3, 0},
       true,
       10},
      {"collinear corners on an edge",
       {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 2, 0, 0, 2, 0},
       true,
       4},
  };
  for (const Polygon_Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cn = corners(c.points.size() / 3);
    double n[3];
    polygon_normal(c.points.data(), cn.data(), cn.size(), n);
    ASSERT_GT(n[2], 0.0);
    std::vector<uint32_t> tris;
    ASSERT_TRUE(triangulate_polygon(c.points.data(), cn.data(), cn.size(), n, tris));
    EXPECT_EQ(tris.size(), 3 * c.triangles);
    EXPECT_TRUE(covers(c.points, tris));
    // The same polygon facing the other way gives its triangles reversed.
    const double back[3] = {-n[0], -n[1], -n[2]};
    std::vector<uint32_t> rev;
    ASSERT_TRUE(triangulate_polygon(c.points.data(), cn.data(), cn.size(), back, rev));
    for (size_t t = 0; t < rev.size(); t += 3)
      std::swap(rev[t + 1], rev[t + 2]);
    EXPECT_TRUE(covers(c.points, rev));
  }
}

TEST(Triangulation, TheCoverCheckRejectsAFanOfAConcavePolygon) {
  // A fan from corner 1 of the arrow crosses its notch.
  const std::vector<float> arrow = {0, 0, 0, 4, 0, 0, 4, 4, 0, 2, 1, 0, 0, 4, 0, 1, 2, 0};
  std::vector<uint32_t> fan;
  for (uint32_t i = 2; i + 1 < 7; ++i)
    fan.insert(fan.end(), {1u, i, (i + 1) % 6});
  EXPECT_FALSE(covers(arrow, fan));
}

TEST(Triangulation, NonPlanarPolygonsKeepTheirCornersAndFaceTheirNormal) {
  // A saddle hexagon and a bent quad whose two diagonals disagree.
  const std::vector<std::vector<float>> polys = {
      {0, 0, 0, 2, 0, 1, 3, 1.5f, 0, 2, 3, 1, 0, 3, 0, -1, 1.5f, 1},
      {0, 0, 0, 2, 0, 0.5f, 2, 2, 0, 0, 2, 0.5f},
  };
  for (const auto& pts : polys) {
    const auto cn = corners(pts.size() / 3);
    double n[3];
    polygon_normal(pts.data(), cn.data(), cn.size(), n);
    std::vector<uint32_t> tris;
    ASSERT_TRUE(triangulate_polygon(pts.data(), cn.data(), cn.size(), n, tris));
    EXPECT_EQ(tris.size(), 3 * (cn.size() - 2));
    // Seen along the normal the triangles tile the polygon's outline.
    std::vector<float> flat;
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ASSERT_GT(n[2] / l, 0.9); // all these lie close to z = 0, so z is the view
    for (size_t i = 0; i < pts.size(); i += 3)
      flat.insert(flat.end(), {pts[i], pts[i + 1], 0.0f});
    EXPECT_TRUE(covers(flat, tris));
  }
}

TEST(Triangulation, AQuadIsCutAlongItsShorterDiagonalWhicheverWayItFaces) {
  // A rhombus bent along its short diagonal (corners 1 and 3), seen from
  // its corners' own turn and from the reverse (a clockwise primitive).
  // Long along y (the tessellator sweeps along x).
  const std::vector<float> pts = {0, -2, 0.2f, 0.5f, 0, 0, 0, 2, 0.2f, -0.5f, 0, 0};
  for (const auto& [corner, side] :
       std::vector<std::pair<std::vector<uint32_t>, double>>{{{0, 1, 2, 3}, 1.0},
                                                             {{0, 1, 2, 3}, -1.0},
                                                             {{1, 2, 3, 0}, 1.0},
                                                             {{1, 2, 3, 0}, -1.0},
                                                             {{3, 2, 1, 0}, 1.0},
                                                             {{3, 2, 1, 0}, -1.0},
                                                             {{2, 1, 0, 3}, 1.0},
                                                             {{2, 1, 0, 3}, -1.0}}) {
    SCOPED_TRACE(std::to_string(corner[0]) + " first, side " + std::to_string(side));
    double normal[3];
    polygon_normal(pts.data(), corner.data(), 4, normal);
    const double facing[3] = {side * normal[0], side * normal[1], side * normal[2]};
    std::vector<uint32_t> tris;
    ASSERT_TRUE(triangulate_polygon(pts.data(), corner.data(), 4, facing, tris));
    ASSERT_EQ(tris.size(), 6u);
    for (size_t t = 0; t < 6; t += 3) {
      const std::array<uint32_t, 3> tri = {corner[tris[t]], corner[tris[t + 1]],
                                           corner[tris[t + 2]]};
      EXPECT_TRUE(std::count(tri.begin(), tri.end(), 1u) && std::count(tri.begin(), tri.end(), 3u))
          << tri[0] << tri[1] << tri[2];
      // Each triangle turns counter-clockwise about the facing.
      const float* a = &pts[3 * tri[0]];
      const float* b = &pts[3 * tri[1]];
      const float* c = &pts[3 * tri[2]];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double z = (u[0] * v[1] - u[1] * v[0]) * facing[2] +
                       (u[1] * v[2] - u[2] * v[1]) * facing[0] +
                       (u[2] * v[0] - u[0] * v[2]) * facing[1];
      EXPECT_GT(z, 0.0);
    }
  }
}

TEST(Triangulation, DegeneratePolygonsGiveNoTriangles) {
  const std::vector<std::pair<std::string, std::vector<float>>> cases = {
      {"one point", {1, 2, 3}},
      {"two points", {0, 0, 0, 1, 0, 0}},
      {"collinear triangle", {0, 0, 0, 1, 1, 1, 2, 2, 2}},
      {"collinear pentagon", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 1.5f, 0, 0}},
      {"one point repeated", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& [name, pts] : cases) {
    SCOPED_TRACE(name);
    const auto cn = corners(pts.size() / 3);
    double n[3];
    polygon_normal(pts.data(), cn.data(), cn.size(), n);
    std::vector<uint32_t> tris;
    EXPECT_TRUE(triangulate_polygon(pts.data(), cn.data(), cn.size(), n, tris));
    EXPECT_TRUE(tris.empty());
  }
}

} // namespace
