// Envelope values between keys, worked by hand from the span formulas, and
// every behaviour before and after the keys.
#include "envelope/lw_envelope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LW_Env_Key key(double time, double value, int16_t span, double p0 = 0, double p1 = 0, double p2 = 0,
               double p3 = 0) {
  return LW_Env_Key{time, value, span, {p0, p1, p2, p3}};
}

double at(const std::vector<LW_Env_Key>& keys, double time, int16_t pre = LW_BEHAVIOR_CONSTANT,
          int16_t post = LW_BEHAVIOR_CONSTANT) {
  return lw_envelope_value(LW_Env_Array{keys.data(), keys.size()}, pre, post, time);
}

TEST(Envelope, EachSpanBetweenItsKeys) {
  struct Case {
    const char* what;
    std::vector<LW_Env_Key> keys;
    double time, value;
  };
  const std::vector<Case> cases = {
      // Tangents 1 (first key: the span's rise) and 0 (averaged over both
      // spans, halved for the share of this one): 0.5 + 0.125 * 1.
      {"TCB", {key(0, 0, LW_SPAN_TCB), key(1, 1, LW_SPAN_TCB), key(2, 0, LW_SPAN_TCB)}, 0.5, 0.625},
      // Tension 1 flattens both tangents: the smooth step 3t^2 - 2t^3.
      {"TCB tension", {key(0, 0, LW_SPAN_TCB, 1), key(1, 1, LW_SPAN_TCB, 1)}, 0.25, 0.15625},
      // The first key's own outgoing tangent 3, the last key's incoming 0.
      {"Hermite", {key(0, 0, LW_SPAN_HERMITE, 0, 3), key(1, 1, LW_SPAN_HERMITE, 0, 0)}, 0.5, 0.875},
      {"1D Bezier", {key(0, 0, LW_SPAN_BEZIER, 0, 3), key(1, 1, LW_SPAN_BEZIER, 0, 0)}, 0.5, 0.875},
      {"linear", {key(0, 0, LW_SPAN_TCB), key(2, 4, LW_SPAN_LINEAR)}, 0.5, 1.0},
      {"stepped", {key(0, 1, LW_SPAN_TCB), key(1, 3, LW_SPAN_STEPPED)}, 0.99, 1.0},
      // Flat handles half a span long: at the curve parameter 1/4 the time is
      // 0.296875 and the value 0.15625.
      {"2D Bezier",
       {key(0, 0, LW_SPAN_BEZIER2D, 0, 0, 0.5, 0), key(1, 1, LW_SPAN_BEZIER2D, -0.5, 0)},
       0.296875,
       0.15625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(at(c.keys, c.time), c.value, 1e-9);
    for (const LW_Env_Key& k : c.keys)
      EXPECT_DOUBLE_EQ(at(c.keys, k.time), k.value);
  }
}

TEST(Envelope, SpanTypeOfTheLaterKeyChoosesTheCurve) {
  // Linear into the middle key, stepped into the last.
  const std::vector<LW_Env_Key> keys = {key(0, 0, LW_SPAN_TCB), key(1, 2, LW_SPAN_LINEAR),
                                        key(2, 5, LW_SPAN_STEPPED)};
  EXPECT_DOUBLE_EQ(at(keys, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(at(keys, 1.5), 2.0);
  EXPECT_DOUBLE_EQ(at(keys, 2.0), 5.0);
}

TEST(Envelope, BehavioursBeforeAndAfterTheKeys) {
  const std::vector<LW_Env_Key> keys = {key(0, 0, LW_SPAN_LINEAR), key(1, 1, LW_SPAN_LINEAR)};
  struct Case {
    int16_t behavior;
    double after_2_5, after_1_25, before;
  };
  // Before: at -0.75.
  const Case cases[] = {
      {LW_BEHAVIOR_RESET, 0.0, 0.0, 0.0},
      {LW_BEHAVIOR_CONSTANT, 1.0, 1.0, 0.0},
      {LW_BEHAVIOR_REPEAT, 0.5, 0.25, 0.25},
      {LW_BEHAVIOR_OSCILLATE, 0.5, 0.75, 0.75},
      {LW_BEHAVIOR_OFFSET_REPEAT, 2.5, 1.25, -0.75},
      {LW_BEHAVIOR_LINEAR, 2.5, 1.25, -0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behavior);
    EXPECT_NEAR(at(keys, 2.5, LW_BEHAVIOR_CONSTANT, c.behavior), c.after_2_5, 1e-12);
    EXPECT_NEAR(at(keys, 1.25, LW_BEHAVIOR_CONSTANT, c.behavior), c.after_1_25, 1e-12);
    EXPECT_NEAR(at(keys, -0.75, c.behavior, LW_BEHAVIOR_CONSTANT), c.before, 1e-12);
  }
}

TEST(Envelope, PlainTcbOnlyWithTcbSpansAndOneOldBehaviour) {
  const std::vector<LW_Env_Key> tcb = {key(0, 0, LW_SPAN_TCB), key(1, 1, LW_SPAN_TCB)};
  const std::vector<LW_Env_Key> mixed = {key(0, 0, LW_SPAN_TCB), key(1, 1, LW_SPAN_LINEAR)};
  EXPECT_TRUE(lw_envelope_is_plain_tcb(LW_Env_Array{tcb.data(), 2}, 2, 2));
  EXPECT_FALSE(lw_envelope_is_plain_tcb(LW_Env_Array{tcb.data(), 2}, 1, 2));
  EXPECT_FALSE(lw_envelope_is_plain_tcb(LW_Env_Array{tcb.data(), 2}, 4, 4));
  EXPECT_FALSE(lw_envelope_is_plain_tcb(LW_Env_Array{mixed.data(), 2}, 1, 1));
}

} // namespace
