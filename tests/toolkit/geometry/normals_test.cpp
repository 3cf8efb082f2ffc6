#include "tests/support/toolkit_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Normals = ToolkitTest;

int32_t calcnormals(const char* object, float degrees) {
  return Kv_Manipulate_IndexedPolygons(object, 0, tok("calcnormals"), tok("angle"), &degrees, 0);
}

nlohmann::json corner_normals(const char* object) {
  return find(dump()["objects"], object)["primitives"][0]["normals"];
}

void expect_near(const nlohmann::json& n, float x, float y, float z) {
  ASSERT_TRUE(n.is_array()) << n;
  EXPECT_NEAR(n[0].get<float>(), x, 1e-5f) << n;
  EXPECT_NEAR(n[1].get<float>(), y, 1e-5f) << n;
  EXPECT_NEAR(n[2].get<float>(), z, 1e-5f) << n;
}

TEST_F(Normals, CubeKeepsHardEdgesBelowNinetyDegreesAndSmoothsAbove) {
  const Mesh m = cube();
  make_object("cube", m);
  start_log();
  ASSERT_EQ(calcnormals("cube", 89.5f), 1);
  EXPECT_EQ(stop_log(),
            "Kv_Manipulate_IndexedPolygons(\"cube\", 0, calcnormals, angle, [89.5], 0)\n");
  const float face[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  auto hard = corner_normals("cube");
  ASSERT_EQ(hard.size(), 24u);
  for (size_t corner = 0; corner < 24; ++corner) {
    const float* f = face[corner / 4];
    expect_near(hard[corner], f[0], f[1], f[2]);
  }
  EXPECT_EQ(find(dump()["objects"], "cube")["primitives"][0]["normals_angle"], 89.5);

  ASSERT_EQ(calcnormals("cube", 91.0f), 1);
  auto smooth = corner_normals("cube");
  const float k = 1.0f / std::sqrt(3.0f);
  for (size_t corner = 0; corner < 24; ++corner) {
    const size_t p = static_cast<size_t>(m.indices[corner] - 1);
    expect_near(smooth[corner], m.points[3 * p] * k, m.points[3 * p + 1] * k,
                m.points[3 * p + 2] * k);
  }
}

TEST_F(Normals, EachCornerAveragesTheFacesWithinTheAngleOfItsOwnFace) {
  // Three triangles share the origin, their normals tilted about x by -30,
  // 0 and +30 degrees: at 45 degrees the middle one averages all three, the
  // outer ones only themselves and the middle one.
  const float c = std::cos(3.14159265f / 6), s = std::sin(3.14159265f / 6);
  const Mesh fan{{0, 0, 0, 1, 0, 0, 0, c, s, 2, 0, 0, 0, 1, 0, 3, 0, 0, 0, c, -s},
                 {3, 3, 3},
                 {1, 2, 3, 1, 4, 5, 1, 6, 7}};
  make_object("fan", fan);
  const float s15 = std::sin(3.14159265f / 12), c15 = std::cos(3.14159265f / 12);
  struct Case {
    float angle;
    float outer_y, outer_z; // origin corner of the -30 degree face; the +30 one mirrors it
    float middle_y, middle_z;
  };
  const Case cases[] = {{20, -s, c, 0, 1}, {45, -s15, c15, 0, 1}, {70, 0, 1, 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.angle);
    ASSERT_EQ(calcnormals("fan", k.angle), 1);
    const auto n = corner_normals("fan");
    expect_near(n[0], 0, k.outer_y, k.outer_z);
    expect_near(n[3], 0, k.middle_y, k.middle_z);
    expect_near(n[6], 0, -k.outer_y, k.outer_z);
    // A corner no other face shares keeps its face's normal.
    expect_near(n[2], 0, -s, c);
  }
}

TEST_F(Normals, ClockwiseWindingFacesTheOtherWay) {
  ASSERT_EQ(Kv_Object_Define("tri", 0), 1);
  ASSERT_EQ(send_primitive(Mesh{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {1, 2, 3}}, 0, nullptr, true), 1);
  ASSERT_EQ(Kv_Object_End(0), 1);
  ASSERT_EQ(calcnormals("tri", 30.0f), 1);
  for (const auto& n : corner_normals("tri"))
    expect_near(n, 0, 0, -1);
}

TEST_F(Normals, LargeGridIsSmoothedInOnePass) {
  // 256 x 256 points in a gently curved sheet: an ordinary object, which a
  // point-by-polygon search would take minutes over.
  constexpr int n = 256;
  Mesh m;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      m.points.push_back(static_cast<float>(x));
      m.points.push_back(static_cast<float>(y));
      m.points.push_back(0.001f * static_cast<float>((x - n / 2) * (x - n / 2)));
    }
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const int32_t a = y * n + x + 1;
      m.counts.push_back(4);
      m.indices.insert(m.indices.end(), {a, a + 1, a + n + 1, a + n});
    }
  make_object("sheet", m);
  ASSERT_EQ(calcnormals("sheet", 30.0f), 1);
  const auto normals = corner_normals("sheet");
  ASSERT_EQ(normals.size(), m.indices.size());
  // At x = n / 2 the sheet is flat across, so the shared corners face +z.
  const size_t quad = static_cast<size_t>(100 * (n - 1) + n / 2);
  expect_near(normals[4 * quad], 0, 0, 1);
}

TEST_F(Normals, ManyFacesAroundAPointAverageOnlyThoseWithinASmallAngle) {
  // 40 triangles share the origin, their normals scattered over a cone of
  // 8 degrees in no order; at 3 degrees each corner there averages the
  // faces within 3 degrees of its own.  The expected means come from
  // comparing every face with every other.
  constexpr int kFaces = 40;
  const double pi = 3.141592653589793, limit = 3.0;
  std::vector<std::array<double, 3>> want_faces;
  Mesh m{{0, 0, 0}, {}, {}};
  for (int i = 0; i < kFaces; ++i) {
    const double tilt = 8.0 * std::fmod(i * 0.618034, 1.0) * pi / 180.0;
    const double turn = 2.0 * pi * std::fmod(i * 0.414214, 1.0);
    const double n[3] = {std::sin(tilt) * std::cos(turn), std::sin(tilt) * std::sin(turn),
                         std::cos(tilt)};
    // u is across n, w = n x u: the triangle (origin, u, w) faces along n.
    const double len = std::sqrt(n[0] * n[0] + n[2] * n[2]);
    const double u[3] = {n[2] / len, 0.0, -n[0] / len};
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                         n[0] * u[1] - n[1] * u[0]};
    for (const double* p : {u, w})
      for (int c = 0; c < 3; ++c)
        m.points.push_back(static_cast<float>(p[c]));
    m.counts.push_back(3);
    m.indices.insert(m.indices.end(), {1, 2 * i + 2, 2 * i + 3});
    // The face normal of the points as stored.
    const float* a = &m.points[static_cast<size_t>(3 * (2 * i + 1))];
    const double e1[3] = {a[0], a[1], a[2]}, e2[3] = {a[3], a[4], a[5]};
    const double x[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    want_faces.push_back({x[0] / xl, x[1] / xl, x[2] / xl});
  }
  make_object("spikes", m);
  ASSERT_EQ(calcnormals("spikes", static_cast<float>(limit)), 1);
  const auto normals = corner_normals("spikes");
  ASSERT_EQ(normals.size(), m.indices.size());
  size_t averaged = 0; // corners that average more than their own face
  for (int f = 0; f < kFaces; ++f) {
    double sum[3] = {0, 0, 0};
    int within = 0;
    for (int g = 0; g < kFaces; ++g) {
      const auto &a = want_faces[static_cast<size_t>(f)], &b = want_faces[static_cast<size_t>(g)];
      const double degrees =
          std::acos(std::min(1.0, a[0] * b[0] + a[1] * b[1] + a[2] * b[2])) * 180.0 / pi;
      ASSERT_GT(std::fabs(degrees - limit), 0.003) << "no pair so near the limit";
      if (degrees < limit) {
        ++within;
        for (int c = 0; c < 3; ++c)
          sum[c] += b[static_cast<size_t>(c)];
      }
    }
    averaged += within > 1;
    const double l = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    SCOPED_TRACE(f);
    expect_near(normals[static_cast<size_t>(3 * f)], static_cast<float>(sum[0] / l),
                static_cast<float>(sum[1] / l), static_cast<float>(sum[2] / l));
  }
  EXPECT_GT(averaged, 10u) << "the case compares something";
}

} // namespace
