#include "toolkit/geometry/normals.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kl {
namespace {

struct Vec {
  double x = 0.0, y = 0.0, z = 0.0;
};

Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The unit vector of v, or zero when v has no usable length.
Vec unit(Vec v) {
  const double len = std::sqrt(dot(v, v));
  if (!(len > 1e-300) || !std::isfinite(len))
    return {};
  return {v.x / len, v.y / len, v.z / len};
}

bool is_zero(Vec v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

constexpr double kPi = 3.141592653589793;
// Slack on the cosine, so faces meeting at exactly the crease angle count
// as within it despite rounding in their normals.
constexpr double kCosineSlack = 1e-6;

} // namespace

void compute_corner_normals(IndexedPolygons& p, float crease_degrees) {
  const size_t point_count = p.points.size() / 3;
  const size_t corner_count = p.indices.size();
  const size_t face_count = p.verts_per_poly.size();

  // Point of each corner from 0, or -1 when out of range (the primitive's
  // indices were checked when it was made; this keeps the walk safe).
  std::vector<int64_t> point_of(corner_count, -1);
  for (size_t i = 0; i < corner_count; ++i) {
    const int64_t v = static_cast<int64_t>(p.indices[i]) + p.indice_offset - 1;
    if (v >= 0 && static_cast<size_t>(v) < point_count)
      point_of[i] = v;
  }
  auto point = [&](int64_t v) {
    const float* q = &p.points[static_cast<size_t>(v) * 3];
    return Vec{q[0], q[1], q[2]};
  };

  // Face normals by Newell's method, which also suits non-planar polygons.
  // A clockwise primitive faces the other way.
  std::vector<Vec> face_normal(face_count);
  std::vector<uint32_t> face_of(corner_count, 0);
  size_t first = 0;
  for (size_t f = 0; f < face_count; ++f) {
    const size_t n = static_cast<size_t>(p.verts_per_poly[f] > 0 ? p.verts_per_poly[f] : 0);
    if (first + n > corner_count)
      break;
    Vec sum;
    bool whole = true;
    for (size_t k = 0; k < n; ++k) {
      face_of[first + k] = static_cast<uint32_t>(f);
      const int64_t a = point_of[first + k], b = point_of[first + (k + 1) % n];
      if (a < 0 || b < 0) {
        whole = false;
        continue;
      }
      const Vec pa = point(a), pb = point(b);
      sum.x += (pa.y - pb.y) * (pa.z + pb.z);
      sum.y += (pa.z - pb.z) * (pa.x + pb.x);
      sum.z += (pa.x - pb.x) * (pa.y + pb.y);
    }
    Vec u = whole ? unit(sum) : Vec{};
    if (p.clockwise)
      u = {-u.x, -u.y, -u.z};
    face_normal[f] = u;
    first += n;
  }

  // Point-to-corner table: the corners of point v are
  // corners[start[v] .. start[v + 1]), in index order, so the corners of
  // one polygon at one point lie next to each other.
  std::vector<size_t> start(point_count + 1, 0);
  for (size_t i = 0; i < corner_count; ++i)
    if (point_of[i] >= 0)
      ++start[static_cast<size_t>(point_of[i]) + 1];
  for (size_t v = 0; v < point_count; ++v)
    start[v + 1] += start[v];
  std::vector<size_t> corners(start[point_count]);
  {
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < corner_count; ++i)
      if (point_of[i] >= 0)
        corners[fill[static_cast<size_t>(point_of[i])]++] = i;
  }

  // Angles beyond 180 degrees smooth everything; none below 0 (or NaN)
  // smooth only faces that point the same way.
  double crease = crease_degrees > 0.0f ? static_cast<double>(crease_degrees) : 0.0;
  if (crease > 180.0)
    crease = 180.0;
  const double min_cos = std::cos(crease * kPi / 180.0) - kCosineSlack;
  const double cone_cos = std::cos(crease * kPi / 360.0);

  p.normals.assign(corner_count * 3, 0.0f);
  auto store = [&](size_t corner, Vec n) {
    p.normals[corner * 3] = static_cast<float>(n.x);
    p.normals[corner * 3 + 1] = static_cast<float>(n.y);
    p.normals[corner * 3 + 2] = static_cast<float>(n.z);
  };

  std::vector<uint32_t> faces; // distinct polygons around the point
  for (size_t v = 0; v < point_count; ++v) {
    faces.clear();
    for (size_t k = start[v]; k < start[v + 1]; ++k) {
      const uint32_t f = face_of[corners[k]];
      if (faces.empty() || faces.back() != f)
        faces.push_back(f);
    }
    if (faces.empty())
      continue;
    Vec all;
    for (uint32_t f : faces)
      all = add(all, face_normal[f]);
    const Vec axis = unit(all);
    // When every face lies within half the crease angle of the mean
    // direction, any two lie within the crease angle: all corners share the
    // mean, found without comparing faces pairwise.
    bool one_cone = !is_zero(axis);
    for (size_t i = 0; one_cone && i < faces.size(); ++i)
      one_cone = is_zero(face_normal[faces[i]]) || dot(face_normal[faces[i]], axis) >= cone_cos;
    for (size_t k = start[v]; k < start[v + 1]; ++k) {
      const size_t corner = corners[k];
      const Vec own = face_normal[face_of[corner]];
      // A degenerate polygon has no direction to compare: it takes the
      // average of every polygon at the point.
      if (one_cone || is_zero(own)) {
        store(corner, axis);
        continue;
      }
      if (k > start[v] && face_of[corners[k - 1]] == face_of[corner]) {
        for (int c = 0; c < 3; ++c)
          p.normals[corner * 3 + c] = p.normals[corners[k - 1] * 3 + c];
        continue;
      }
      Vec sum;
      for (uint32_t f : faces)
        if (dot(own, face_normal[f]) >= min_cos)
          sum = add(sum, face_normal[f]);
      store(corner, unit(sum));
    }
  }
  p.normals_angle = crease_degrees;
}

} // namespace kl
