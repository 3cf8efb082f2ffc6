// The toolkit's vector helpers: three floats per vector, output may alias
// input, nothing is logged.
#include "host/kv_toolkit.h"
#include "toolkit/geometry/matrix.h"

#include <cmath>
#include <cstring>

extern "C" {

// Kv_Vector_Transform (count, point, ...): `count` vectors of v go through m
// into out.  Points (point non-zero) are row vectors, p x m with the
// translation added, as instances place them.  Directions (point 0) are
// column vectors through the upper 3x3, m x v: the light and camera frames
// are built as heading x pitch x bank for column vectors, and this is the
// reading under which they aim where LightWave aims them.  The last four
// flags carry nothing for this toolkit.
KV_API void Kv_Vector_Transform(int32_t count, int32_t point, int32_t, int32_t, int32_t, int32_t,
                                const float* v, const float* m, float* out) {
  if (!v || !m || !out)
    return;
  for (int32_t i = 0; i < count; ++i) {
    if (point) {
      kl::transform_point(m, v + 3 * i, out + 3 * i);
      continue;
    }
    float r[3];
    for (int row = 0; row < 3; ++row)
      r[row] = static_cast<float>(static_cast<double>(m[4 * row]) * v[3 * i] +
                                  static_cast<double>(m[4 * row + 1]) * v[3 * i + 1] +
                                  static_cast<double>(m[4 * row + 2]) * v[3 * i + 2]);
    std::memcpy(out + 3 * i, r, sizeof r);
  }
}

// A zero vector stays zero.
KV_API void Kv_Vector_Normalize(float* v) {
  if (!v)
    return;
  const double len = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                               static_cast<double>(v[2]) * v[2]);
  if (!(len > 0.0))
    return;
  for (int i = 0; i < 3; ++i)
    v[i] = static_cast<float>(v[i] / len);
}

KV_API void Kv_Vector_Scale(const float* v, float s, float* out) {
  if (!v || !out)
    return;
  for (int i = 0; i < 3; ++i)
    out[i] = v[i] * s;
}

KV_API void Kv_Vector_Add(const float* a, const float* b, float* out) {
  if (!a || !b || !out)
    return;
  for (int i = 0; i < 3; ++i)
    out[i] = a[i] + b[i];
}

// out = b - a; returns its length, the distance from a to b.
KV_API float Kv_Vector_Direction(const float* a, const float* b, float* out) {
  if (!a || !b)
    return 0.0f;
  float d[3];
  for (int i = 0; i < 3; ++i)
    d[i] = b[i] - a[i];
  if (out)
    std::memcpy(out, d, sizeof d);
  return static_cast<float>(std::sqrt(static_cast<double>(d[0]) * d[0] +
                                      static_cast<double>(d[1]) * d[1] +
                                      static_cast<double>(d[2]) * d[2]));
}

// Negates v in place.
KV_API void Kv_Vector_Reflect(float* v) {
  if (!v)
    return;
  for (int i = 0; i < 3; ++i)
    v[i] = -v[i];
}

} // extern "C"
