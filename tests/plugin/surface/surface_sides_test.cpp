// FLAG bits 8 (double-sided) and 9 (additive) reach the host as surface
// attributes when it knows the words, in one call after the opacity's, and
// never change the calls a host without them gets.
#include "tests/support/surf_fixture.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(SurfaceSides, DoubleSidedAndAdditiveBitsBecomeAttributes) {
  struct Case {
    uint16_t flag;
    Lines sides; // the sides call, or none
    const char* double_sided;
    const char* additive;
  };
  const Case cases[] = {
      {0x0000, {}, nullptr, nullptr},
      {0x0004, {}, nullptr, nullptr}, // smoothing alone
      {0x0100,
       {R"(Kv_Surface("Skin", doublesided, enabled, on, additive, enabled, off, 0))"},
       "on",
       "off"},
      {0x0200,
       {R"(Kv_Surface("Skin", doublesided, enabled, off, additive, enabled, on, 0))"},
       "off",
       "on"},
      {0x0304,
       {R"(Kv_Surface("Skin", doublesided, enabled, on, additive, enabled, on, 0))"},
       "on",
       "on"},
  };
  for (const Case& c : cases) {
    const surf::Parse p = surf::parse(surf::sub("FLAG", surf::u16(c.flag)));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(calls_starting(p, R"(Kv_Surface("Skin", doublesided)"), c.sides) << c.flag;
    const nlohmann::json a = surf::surface_attributes(p);
    EXPECT_EQ(a.contains("doublesided"), c.double_sided != nullptr) << c.flag;
    if (c.double_sided) {
      EXPECT_EQ(a["doublesided"], c.double_sided) << c.flag;
      EXPECT_EQ(a["additive"], c.additive) << c.flag;
    }
    // The call comes last, after every specified one.
    if (!c.sides.empty()) {
      EXPECT_EQ(p.calls.back(), c.sides.front()) << c.flag;
    }
  }
}

// A host without the words gets the specified calls, the same with and
// without the bits, and the smoothing bit still reaches the record.
TEST(SurfaceSides, AHostWithoutTheWordsGetsNoCall) {
  surf::Options off;
  off.setup = [] { Kl_Host_Set_Extensions(0); };
  const surf::Parse with_bits = surf::parse(surf::sub("FLAG", surf::u16(0x0304)), off);
  const surf::Parse without = surf::parse(surf::sub("FLAG", surf::u16(0x0004)), off);
  ASSERT_TRUE(with_bits.ok);
  EXPECT_EQ(with_bits.calls, without.calls);
  EXPECT_EQ(with_bits.record.smooth_flag, 1);
  EXPECT_FALSE(surf::surface_attributes(with_bits).contains("doublesided"));
  // The same bits with the words known add exactly one call at the end.
  const surf::Parse on = surf::parse(surf::sub("FLAG", surf::u16(0x0304)));
  ASSERT_EQ(on.calls.size(), with_bits.calls.size() + 1);
  EXPECT_EQ(Lines(on.calls.begin(), on.calls.end() - 1), with_bits.calls);
}

} // namespace
