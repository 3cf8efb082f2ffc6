#include "tests/support/toolkit_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using Transforms = ToolkitTest;

uint32_t bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

void expect_matrix(const float* got, const std::array<float, 16>& want) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-5f) << "element " << i;
}

TEST_F(Transforms, HelpersUseRowVectorsAndAreNotLogged) {
  start_log();
  // Rz turns x into y; p x Rz x T turns first, then moves.
  const float rz[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const auto t = translation(1, 2, 3);
  float m[16];
  std::memcpy(m, rz, sizeof m);
  Kv_Matrix_Multiply(1, m, t.data(), m);
  expect_matrix(m, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  float tr[16];
  std::memcpy(tr, t.data(), sizeof tr);
  Kv_Matrix_Multiply(1, tr, rz, tr);
  expect_matrix(tr, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -2, 1, 3, 1});

  // A direction is a column vector through the upper 3x3 and ignores the
  // translation.
  float v[3] = {1, 0, 0};
  Kv_Vector_Transform(1, 0, 1, 1, 1, 1, v, m, v);
  EXPECT_NEAR(v[0], 0, 1e-6f);
  EXPECT_NEAR(v[1], -1, 1e-6f);
  EXPECT_NEAR(v[2], 0, 1e-6f);

  Kv_Matrix_Identity(m);
  const float move[3] = {4, 5, 6};
  ASSERT_EQ(Kv_Matrix_Append_Transform(m, tok("postmultiply"), tok("translate"), move, 0), 1);
  expect_matrix(m, translation(4, 5, 6));
  ASSERT_EQ(Kv_Matrix_Append_Transform(m, tok("postmultiply"), tok("translate"), move, 0), 1);
  expect_matrix(m, translation(8, 10, 12));

  float a[3] = {1, 2, 3}, b[3] = {4, 6, 3}, d[3];
  EXPECT_FLOAT_EQ(Kv_Vector_Direction(a, b, d), 5.0f);
  EXPECT_EQ(d[0], 3.0f);
  EXPECT_EQ(d[1], 4.0f);
  EXPECT_EQ(d[2], 0.0f);
  Kv_Vector_Normalize(d);
  EXPECT_FLOAT_EQ(d[0], 0.6f);
  float zero[3] = {0, 0, 0};
  Kv_Vector_Normalize(zero);
  EXPECT_EQ(zero[0], 0.0f);
  EXPECT_FALSE(std::isnan(zero[1]));
  Kv_Vector_Reflect(a);
  EXPECT_EQ(a[2], -3.0f);
  Kv_Vector_Scale(b, 0.5f, b);
  Kv_Vector_Add(b, b, b);
  EXPECT_EQ(b[1], 6.0f);
  EXPECT_EQ(stop_log(), "");
}

TEST_F(Transforms, TransformPostmultipliesAndResetmatrixClears) {
  ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), "i", 0), 1);
  const auto t = translation(1, 0, 0);
  const std::array<float, 16> scale{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  ASSERT_EQ(Kv_Transform(tok("instance"), "i", tok("postmultiply"), tok("matrix"), t.data(), 0), 1);
  ASSERT_EQ(Kv_Transform(tok("instance"), "i", tok("postmultiply"), tok("matrix"), scale.data(), 0),
            1);
  // (p + 1) scaled: the translation is scaled too.
  expect_matrix(matrix_of("i").data(), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1});
  ASSERT_EQ(Kv_Instance("i", tok("resetmatrix"), 0), 1);
  expect_matrix(matrix_of("i").data(), translation(0, 0, 0));

  float bad[16] = {};
  bad[5] = NAN;
  EXPECT_EQ(Kv_Transform(tok("instance"), "i", tok("postmultiply"), tok("matrix"), bad, 0), 0);
  EXPECT_EQ(printed_, "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Transform: argument 5: the matrix is "
                      "not a finite number; the call is ignored\n");
}

TEST_F(Transforms, LocalAxesRecordIsReadEditedAndWrittenBack) {
  ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), "piv", 0), 1);
  Kv_LocalAxes* axes = nullptr;
  ASSERT_EQ(Kv_Inquire_Instance("piv", tok("localaxes"), &axes, 0), 1);
  ASSERT_NE(axes, nullptr);
  expect_matrix(axes->matrix, translation(0, 0, 0));
  EXPECT_EQ(axes->scale, 1.0f);
  EXPECT_EQ(axes->flags[1], 0);
  // The record stays usable while the database grows.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), ("n" + std::to_string(i)).c_str(), 0), 1);
  axes->matrix[12] = 1;
  axes->matrix[13] = 2;
  axes->matrix[14] = -3;
  axes->flags[1] = 1;
  ASSERT_EQ(Kv_Instance("piv", tok("localaxes"), axes, 0), 1);

  Kv_LocalAxes* again = nullptr;
  ASSERT_EQ(Kv_Inquire_Instance("piv", tok("localaxes"), &again, 0), 1);
  EXPECT_EQ(again->matrix[14], -3.0f);
  EXPECT_EQ(again->flags[1], 1);
  const auto la = find(dump()["instances"], "piv")["localaxes"];
  EXPECT_EQ(la["matrix"][13], 2);
  EXPECT_EQ(la["flags"], nlohmann::json::parse("[0, 1, 0]"));
}

TEST_F(Transforms, ExtentsComposeMatricesDownTheTree) {
  float c1[3], c2[3];
  Kv_Compute_Worldspace_Extents(c1, c2, 0);
  EXPECT_EQ(bits(c1[0]), 0xff7fffffu);
  EXPECT_EQ(bits(c2[0]), 0x7f7fffffu);

  make_object("cube", cube());
  const auto t10 = translation(10, 0, 0), up = translation(0, 100, 0);
  const std::array<float, 16> twice{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  auto place = [](const char* name, const std::array<float, 16>& m) {
    ASSERT_EQ(Kv_Transform(tok("instance"), name, tok("postmultiply"), tok("matrix"), m.data(), 0),
              1);
  };
  // world > r (moved by 10) > big (cube, scaled by 2)
  ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), "r", 0), 1);
  place("r", t10);
  ASSERT_EQ(attach("r", "instance", "world"), 1);
  ASSERT_EQ(Kv_Add_Instance(tok("instance"), "big", tok("object"), "cube", 0), 1);
  place("big", twice);
  ASSERT_EQ(attach("big", "instance", "r"), 1);
  // world > gi (group object, moved up by 100); "small" hangs under the
  // group object, so it shows below gi.
  ASSERT_EQ(Kv_Add_Empty_Node(tok("object"), "group", 0), 1);
  ASSERT_EQ(Kv_Add_Instance(tok("instance"), "gi", tok("object"), "group", 0), 1);
  place("gi", up);
  ASSERT_EQ(attach("gi", "instance", "world"), 1);
  ASSERT_EQ(Kv_Add_Instance(tok("instance"), "small", tok("object"), "cube", 0), 1);
  ASSERT_EQ(attach("small", "object", "group"), 1);
  // Not below world: left out.
  ASSERT_EQ(Kv_Add_Instance(tok("instance"), "loose", tok("object"), "cube", 0), 1);
  place("loose", translation(1000, 0, 0));

  start_log();
  Kv_Compute_Worldspace_Extents(c1, c2, 0);
  EXPECT_EQ(stop_log(), "Kv_Compute_Worldspace_Extents(out, out, 0)\n");
  const float want_lo[3] = {-1, -2, -2}, want_hi[3] = {12, 101, 2};
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(c1[c], want_lo[c]) << c;
    EXPECT_FLOAT_EQ(c2[c], want_hi[c]) << c;
  }
  // Asked again after a move and after a new instance, the box follows.
  place("r", t10);
  Kv_Compute_Worldspace_Extents(c1, c2, 0);
  EXPECT_FLOAT_EQ(c2[0], 22.0f);
  ASSERT_EQ(attach("loose", "instance", "world"), 1);
  Kv_Compute_Worldspace_Extents(c1, c2, 0);
  EXPECT_FLOAT_EQ(c2[0], 1001.0f);
  EXPECT_FLOAT_EQ(c1[1], -2.0f);
}

} // namespace
