// Texture coordinates from projection frames.  The frames are those the
// import makes from a surface's texture size s = (2, 4, 6) and centre c
// (origin O, and the ends of the u, v and w axes); the expected coordinates
// are LightWave's, worked by hand from its mapping rules in LightWave's own
// axes (z reversed): glTF u = s, glTF v = t (0 at the image's top).
#include "toolkit/export/projection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

namespace {

using kl::gltf::Projection;
using nlohmann::json;

json frame(const char* model, std::array<float, 3> o, std::array<float, 3> u,
           std::array<float, 3> v, std::array<float, 3> w = {0, 0, 1}) {
  return {{"enabled", "on"}, {"coordsystem", "primitive"},
          {"model", model},  {"origin", o},
          {"upoint", u},     {"vpoint", v},
          {"wpoint", w}};
}

struct Uv_Case {
  std::string name;
  json txtrparam;
  double uscale;
  std::array<double, 3> point, normal;
  std::array<double, 2> uv;
};

TEST(Projection, EachModelAndAxisGivesLightWavesCoordinates) {
  const json planar_x = frame("orthographic", {1, -2, 3}, {1, -2, -3}, {1, 2, 3});
  const json planar_y = frame("orthographic", {-1, 2, 3}, {1, 2, 3}, {-1, 2, -3});
  const json planar_z = frame("orthographic", {0, -1, 2}, {2, -1, 2}, {0, 3, 2}); // c = (1, 1, -1)
  const json cyl_x = frame("cylindrical", {-1, 0, 0}, {-1, -3, 0}, {1, 0, 0});
  const json cyl_y = frame("cylindrical", {0, -2, 0}, {0, -2, -3}, {0, 2, 0});
  const json cyl_z = frame("cylindrical", {0, 0, 3}, {0, -2, 3}, {0, 0, -3});
  const json sph_x = frame("spherical", {0, 0, 0}, {0, -3, 0}, {1, 0, 0});
  const json sph_y = frame("spherical", {0, 0, 0}, {0, 0, -3}, {0, 2, 0});
  const json sph_z = frame("spherical", {0, 0, 0}, {0, -2, 0}, {0, 0, -3});
  const json box = frame("box", {0, -1, -2}, {2, -1, -2}, {0, 3, -2}, {0, -1, 4}); // c = (1, 1, 1)
  const std::array<double, 3> any{0, 0, 1};
  const std::vector<Uv_Case> cases = {
      // planar: s = (x - cx)/sx + 1/2 (z for the x axis), t = -(y - cy)/sy + 1/2 (-z for y)
      {"planar x, centre", planar_x, 1, {0, 0, 0}, any, {0.5, 0.5}},
      {"planar x, far corner", planar_x, 1, {0, 2, -3}, any, {1.0, 0.0}},
      {"planar y, corner", planar_y, 1, {1, 0, -3}, any, {1.0, 0.0}},
      {"planar y, near corner", planar_y, 1, {-1, 0, 3}, any, {0.0, 1.0}},
      {"planar z, centre", planar_z, 1, {1, 1, 0}, any, {0.5, 0.5}},
      {"planar z, corner", planar_z, 1, {0, -1, 7}, any, {0.0, 1.0}},
      // cylindrical: s = heading/360 about the axis, seam towards +z (LightWave):
      // 0.5 towards LightWave's -z, 0.75 at +x, 0.25 at -x
      {"cylinder y, at -x", cyl_y, 1, {-1, 0, 0}, any, {0.25, 0.5}},
      {"cylinder y, at +x, top", cyl_y, 1, {1, 2, 0}, any, {0.75, 0.0}},
      {"cylinder y, behind, bottom", cyl_y, 1, {0, -2, 1}, any, {0.5, 1.0}},
      {"cylinder y, four wraps", cyl_y, 0.25, {-1, 0, 0}, any, {1.0, 0.5}},
      {"cylinder x", cyl_x, 1, {0, 0, -1}, any, {0.25, 0.5}},
      {"cylinder z", cyl_z, 1, {1, 0, 0}, any, {0.75, 0.5}},
      // spherical: latitude 0 at the top
      {"sphere y, equator", sph_y, 1, {-1, 0, 0}, any, {0.25, 0.5}},
      {"sphere y, at +x", sph_y, 1, {1, 0, 0}, any, {0.75, 0.5}},
      {"sphere y, towards LightWave's -z", sph_y, 1, {0, 0, 1}, any, {0.5, 0.5}},
      // LightWave (0.5, 1, 1): heading atan2(-0.5, 1), pitch atan2(1, sqrt(1.25))
      {"sphere y, above the seam",
       sph_y,
       1,
       {0.5, 1, -1},
       any,
       {1 - 0.0737918088252166, 0.2677204728012300}},
      {"sphere x", sph_x, 1, {1, 0, -1}, any, {0.25, 0.25}},
      {"sphere z", sph_z, 1, {1, 0, 0}, any, {0.75, 0.5}},
      // box: the planar map of the face along the polygon's normal
      {"box, z face", box, 1, {1, 1, 1}, {0, 0, 1}, {0.5, 0.5}},
      {"box, x face", box, 1, {2, 3, 4}, {-1, 0.2, 0.1}, {0.0, 0.0}},
      {"box, y face", box, 1, {2, -1, -2}, {0.1, -1, 0}, {1.0, 0.0}},
  };
  for (const Uv_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Projection p;
    ASSERT_TRUE(kl::gltf::projection_of(c.txtrparam, p));
    p.uscale = c.uscale;
    const auto uv = kl::gltf::project_point(p, c.point.data(), c.normal.data());
    EXPECT_NEAR(uv[0], c.uv[0], 1e-6);
    EXPECT_NEAR(uv[1], c.uv[1], 1e-6);
  }
}

TEST(Projection, MissingDisabledAndDegenerateFramesGiveNoCoordinates) {
  Projection p;
  EXPECT_FALSE(kl::gltf::projection_of(json::object(), p));
  json off = frame("orthographic", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  off["enabled"] = "off";
  EXPECT_FALSE(kl::gltf::projection_of(off, p));
  EXPECT_FALSE(kl::gltf::projection_of(frame("orthographic", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}), p));
  // A cylinder whose seam lies along its axis has no angle.
  EXPECT_FALSE(kl::gltf::projection_of(frame("cylindrical", {0, 0, 0}, {0, 2, 0}, {0, 1, 0}), p));
}

TEST(Projection, SeamsAreMendedSoNoTriangleWrapsAround) {
  Projection p;
  ASSERT_TRUE(kl::gltf::projection_of(frame("cylindrical", {0, -2, 0}, {0, -2, -3}, {0, 2, 0}), p));
  struct Seam_Case {
    std::array<std::array<double, 2>, 3> uv;
    std::array<bool, 3> pole;
    std::array<double, 3> u;
  };
  const std::vector<Seam_Case> cases = {
      {{{{0.9, 0}, {0.05, 0}, {0.95, 0}}}, {false, false, false}, {0.9, 1.05, 0.95}},
      {{{{0.1, 0}, {0.3, 0}, {0.2, 0}}}, {false, false, false}, {0.1, 0.3, 0.2}},
      // A pole takes the mean of the other corners, after the mend.
      {{{{0.95, 0}, {0.0, 0}, {0.05, 0}}}, {false, true, false}, {0.95, 1.0, 1.05}},
  };
  for (Seam_Case c : cases) {
    kl::gltf::mend_seam(p, c.uv, c.pole);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(c.uv[i][0], c.u[i], 1e-12);
  }
  // With four wraps the period is 4.
  p.uscale = 0.25;
  std::array<std::array<double, 2>, 3> uv{{{3.8, 0}, {0.1, 0}, {3.9, 0}}};
  kl::gltf::mend_seam(p, uv, {false, false, false});
  EXPECT_NEAR(uv[1][0], 4.1, 1e-12);
  const double point[3] = {0, 1, 0}, off_axis[3] = {0.5, 1, 0};
  EXPECT_TRUE(kl::gltf::on_axis(p, point));
  EXPECT_FALSE(kl::gltf::on_axis(p, off_axis));
}

} // namespace
