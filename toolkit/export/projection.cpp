// The four models follow LightWave's image mapping:
//   planar:      u and v along the frame's u and v axes over their lengths;
//   cylindrical: u is the angle about the v axis, from the u axis turning
//                towards v x u, running 0 -> 1 over one turn; v the height
//                along the v axis over its length;
//   spherical:   u as for the cylinder, v the latitude, 0 at the top;
//   box:         the planar map of the frame face most facing the polygon.
// Image rows run down in glTF, so v is flipped at the end.
#include "toolkit/export/projection.h"

#include "toolkit/db/attributes.h"

#include <cmath>

namespace kl::gltf {
namespace {

using Vec = std::array<double, 3>;
constexpr double kTwoPi = 6.283185307179586;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a) {
  const double l = std::sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}
// Position along an axis as a fraction of its length.
double along(const Vec& d, const Vec& axis) { return dot(d, axis) / dot(axis, axis); }

Vec offset(const Projection& p, const double point[3]) {
  return {point[0] - p.origin[0], point[1] - p.origin[1], point[2] - p.origin[2]};
}

// Longitude in [0, 1) (0 -> 1 over a turn) and latitude (-pi/2 .. pi/2)
// of d about the axis v with the seam at u.
void angles(const Projection& p, const Vec& d, double& lon, double& lat) {
  const Vec a = unit(p.v), r = unit(p.u), b = cross(a, r);
  const double x = dot(d, r), y = dot(d, b), h = dot(d, a);
  double turn = std::atan2(y, x);
  if (turn < 0.0)
    turn += kTwoPi;
  lon = turn / kTwoPi;
  if (lon >= 1.0)
    lon -= 1.0;
  lat = std::atan2(h, std::sqrt(x * x + y * y));
}

} // namespace

bool projection_of(const nlohmann::json& t, Projection& out) {
  if (!attr::get(t, attr::txtrparam::enabled))
    return false;
  using attr::txtrparam::Model;
  const Model model = attr::get(t, attr::txtrparam::model);
  out.model = model == Model::spherical     ? Projection_Model::spherical
              : model == Model::cylindrical ? Projection_Model::cylindrical
              : model == Model::box         ? Projection_Model::box
                                            : Projection_Model::planar;
  out.world = attr::get(t, attr::txtrparam::coordsystem) == attr::txtrparam::Coordsystem::world;
  out.origin = attr::get(t, attr::txtrparam::origin);
  const Vec u = attr::get(t, attr::txtrparam::upoint), v = attr::get(t, attr::txtrparam::vpoint),
            w = attr::get(t, attr::txtrparam::wpoint);
  for (size_t i = 0; i < 3; ++i) {
    out.u[i] = u[i] - out.origin[i];
    out.v[i] = v[i] - out.origin[i];
    out.w[i] = w[i] - out.origin[i];
  }
  const bool box = out.model == Projection_Model::box;
  if (!(dot(out.u, out.u) > 0.0) || !(dot(out.v, out.v) > 0.0) ||
      (box && !(dot(out.w, out.w) > 0.0)))
    return false;
  // The round models need an axis that is not along the seam direction.
  if (!box && out.model != Projection_Model::planar) {
    const Vec c = cross(unit(out.v), unit(out.u));
    if (!(dot(c, c) > 1e-12))
      return false;
  }
  return true;
}

bool on_axis(const Projection& p, const double point[3]) {
  if (p.model != Projection_Model::cylindrical && p.model != Projection_Model::spherical)
    return false;
  const Vec d = offset(p, point), a = unit(p.v);
  const double h = dot(d, a);
  const Vec radial{d[0] - h * a[0], d[1] - h * a[1], d[2] - h * a[2]};
  return dot(radial, radial) <= 1e-24 * (1.0 + dot(d, d));
}

std::array<double, 2> project_point(const Projection& p, const double point[3],
                                    const double polygon_normal[3]) {
  const Vec d = offset(p, point);
  double s = 0.0, t = 0.0; // LightWave's image coordinates, t up
  switch (p.model) {
  case Projection_Model::planar:
    s = along(d, p.u);
    t = along(d, p.v);
    break;
  case Projection_Model::cylindrical: {
    double lat = 0.0;
    angles(p, d, s, lat);
    t = along(d, p.v);
    break;
  }
  case Projection_Model::spherical: {
    double lat = 0.0;
    angles(p, d, s, lat);
    t = 0.5 + lat / (kTwoPi / 2.0);
    break;
  }
  case Projection_Model::box: {
    const Vec n{polygon_normal[0], polygon_normal[1], polygon_normal[2]};
    const double nu = std::fabs(dot(n, unit(p.u))), nv = std::fabs(dot(n, unit(p.v))),
                 nw = std::fabs(dot(n, unit(p.w)));
    if (nu >= nv && nu >= nw) { // the x face: u runs against w
      s = 1.0 - along(d, p.w);
      t = along(d, p.v);
    } else if (nv >= nw) { // the y face: v runs against w
      s = along(d, p.u);
      t = 1.0 - along(d, p.w);
    } else {
      s = along(d, p.u);
      t = along(d, p.v);
    }
    break;
  }
  }
  return {s / p.uscale, (1.0 - t) / p.vscale};
}

void mend_seam(const Projection& p, std::array<std::array<double, 2>, 3>& uv,
               const std::array<bool, 3>& pole) {
  if (p.model != Projection_Model::cylindrical && p.model != Projection_Model::spherical)
    return;
  const double period = 1.0 / p.uscale;
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (size_t i = 0; i < 3; ++i)
    if (!pole[i]) {
      lo = any ? std::fmin(lo, uv[i][0]) : uv[i][0];
      hi = any ? std::fmax(hi, uv[i][0]) : uv[i][0];
      any = true;
    }
  if (any && hi - lo > period / 2.0)
    for (size_t i = 0; i < 3; ++i)
      if (!pole[i] && uv[i][0] < lo + period / 2.0)
        uv[i][0] += period;
  double sum = 0.0;
  int count = 0;
  for (size_t i = 0; i < 3; ++i)
    if (!pole[i]) {
      sum += uv[i][0];
      ++count;
    }
  for (size_t i = 0; i < 3; ++i)
    if (pole[i])
      uv[i][0] = count ? sum / count : 0.0;
}

} // namespace kl::gltf
