// 4x4 matrices of the toolkit: element [r][c] at 4r + c, row vectors
// (p' = p x M), so a matrix's translation sits in elements 12..14 and
// a x b applies a first, then b.
#pragma once

#include "toolkit/db/database.h"

#include <cstring>

namespace kl {

// out = a x b; out may alias a or b.
void matrix_multiply(const float* a, const float* b, float* out);
Matrix matrix_product(const Matrix& a, const Matrix& b);

// p x M for a point (translation added); out may alias p.  Inline: the
// extents run it over every point of a scene.
inline void transform_point(const float* m, const float* p, float* out) {
  float r[3];
  for (int col = 0; col < 3; ++col)
    r[col] = static_cast<float>(static_cast<double>(p[0]) * m[col] +
                                static_cast<double>(p[1]) * m[4 + col] +
                                static_cast<double>(p[2]) * m[8 + col] + m[12 + col]);
  std::memcpy(out, r, sizeof r);
}

} // namespace kl
