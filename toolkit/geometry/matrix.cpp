// Matrix arithmetic and the toolkit's matrix helpers.
//
//   Kv_Matrix_Append_Transform (matrix, group..., 0), not logged:
//     postmultiply|premultiply translate float[3]
#include "toolkit/geometry/matrix.h"

#include "host/kv_toolkit.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/output.h"
#include "toolkit/core/tokens.h"

#include <cstring>
#include <string>
#include <vector>

namespace kl {

void matrix_multiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k)
        sum += static_cast<double>(a[4 * row + k]) * b[4 * k + col];
      r[4 * row + col] = static_cast<float>(sum);
    }
  std::memcpy(out, r, sizeof r);
}

Matrix matrix_product(const Matrix& a, const Matrix& b) {
  Matrix r{};
  matrix_multiply(a.data(), b.data(), r.data());
  return r;
}

} // namespace kl

extern "C" {

KV_API void Kv_Matrix_Identity(float* m) {
  if (!m)
    return;
  const kl::Matrix id = kl::identity_matrix();
  std::memcpy(m, id.data(), sizeof(float) * 16);
}

KV_API void Kv_Matrix_Multiply(int32_t mode, const float* a, const float* b, float* out) {
  if (!a || !b || !out)
    return;
  // Mode 1 is the only product plug-ins ask for; another mode leaves out
  // untouched rather than guessing at an order.
  if (mode != 1) {
    kl::report_toolkit_error(4, "ERR_BAD_VALUE", "Kv_Matrix_Multiply",
                             "unknown mode " + std::to_string(mode) + "; the call is ignored");
    return;
  }
  kl::matrix_multiply(a, b, out);
}

KV_API int32_t Kv_Matrix_Append_Transform_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Matrix_Append_Transform", list, count);
  c.skip_log();
  float* m = nullptr;
  c.floats_out(&m, 16);
  struct Step {
    bool post;
    float t[3];
  };
  std::vector<Step> steps;
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    Kv_Token mode{};
    const float* t = nullptr;
    if (c.one_of(&mode, {"postmultiply", "premultiply"}) && c.word("translate") &&
        c.floats_in(&t, 3))
      steps.push_back({kl::is_word(mode, "postmultiply"), {t[0], t[1], t[2]}});
  }
  c.end();
  if (c.ok())
    for (const Step& s : steps) {
      kl::Matrix tr = kl::identity_matrix();
      tr[12] = s.t[0];
      tr[13] = s.t[1];
      tr[14] = s.t[2];
      if (s.post)
        kl::matrix_multiply(m, tr.data(), m);
      else
        kl::matrix_multiply(tr.data(), m, m);
    }
  return c.finish();
}

} // extern "C"
