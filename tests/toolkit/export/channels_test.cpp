// The channel evaluator against values worked by hand from LightWave's TCB
// rules, and the transform of an animated instance with a pivot.
#include "toolkit/db/database_view.h"
#include "toolkit/export/channels.h"
#include "toolkit/host_control.h"

#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kl::gltf::evaluate_channel;

kl::Channel channel(const std::vector<kl::Keyframe>& keys, std::string pre = "constant",
                    std::string post = "constant") {
  kl::Channel ch;
  ch.name = "test";
  ch.type = "kftcb";
  ch.keys = keys;
  ch.preextrap = std::move(pre);
  ch.postextrap = std::move(post);
  return ch;
}

kl::Keyframe key(int32_t time, float value, float t = 0, float c = 0, float b = 0) {
  kl::Keyframe k;
  k.time = time;
  k.value = value;
  k.tension = t;
  k.continuity = c;
  k.bias = b;
  return k;
}

// Keys at 0, 1 and 4 seconds (unequal spacing), the last with tension 0.5,
// continuity -0.5 and bias 0.25.  By hand: out(0) = 10; in(1) = 1/4 (-6 + 10)
// = 1; out(1) = 3/4 (10 - 6) = 3; in(2) = (0.5)(1.5)(1.25)(-6) = -5.625.
const std::vector<kl::Keyframe> kKeys = {key(0, 0), key(4800, 10),
                                         key(19200, 4, 0.5f, -0.5f, 0.25f)};

TEST(ChannelEvaluator, TangentsAndValuesOfATcbSpline) {
  const kl::Channel ch = channel(kKeys);
  EXPECT_DOUBLE_EQ(kl::gltf::outgoing_tangent(ch, 0), 10.0);
  EXPECT_DOUBLE_EQ(kl::gltf::incoming_tangent(ch, 0), 1.0);
  EXPECT_DOUBLE_EQ(kl::gltf::outgoing_tangent(ch, 1), 3.0);
  EXPECT_DOUBLE_EQ(kl::gltf::incoming_tangent(ch, 1), -5.625);
  const std::vector<std::pair<double, double>> at = {
      {0, 0},
      {4800, 10},
      {19200, 4},
      {2400, 6.125},     // 10/2 + 10/8 - 1/8
      {12000, 8.078125}, // 5 + 2 + 3/8 + 5.625/8
  };
  for (const auto& [t, v] : at)
    EXPECT_NEAR(evaluate_channel(ch, t), v, 1e-12) << "at " << t;
}

TEST(ChannelEvaluator, ExtrapolationsBeyondTheKeys) {
  struct Case {
    std::string pre, post;
    double time, value;
  };
  const std::vector<Case> cases = {
      {"constant", "constant", 30000, 4},
      {"constant", "constant", -100, 0},
      {"constant", "reset", 30000, 0},
      {"reset", "constant", -1, 0},
      {"constant", "cycle", 21600, 6.125},
      {"cycle", "constant", -16800, 6.125},
      {"constant", "oscillate", 26400, 8.078125}, // mirrored back to 12000
      {"constant", "linear", 24000, 2.125},       // 4 - 5.625 / 3
      {"linear", "constant", -2400, -5},          // 0 - 10 / 2
  };
  for (const Case& c : cases) {
    const kl::Channel ch = channel(kKeys, c.pre, c.post);
    EXPECT_NEAR(evaluate_channel(ch, c.time), c.value, 1e-12)
        << c.pre << "/" << c.post << " at " << c.time;
  }
  EXPECT_EQ(evaluate_channel(channel({key(100, 7)}, "reset", "reset"), 5000), 7.0);
  EXPECT_EQ(evaluate_channel(channel({}), 5000), 0.0);
}

TEST(ChannelEvaluator, TensionOneIsLinearAndKeysOfOneTimeDoNotDivideByZero) {
  const kl::Channel ch = channel({key(0, 0, 1), key(4800, 8, 1), key(9600, 0, 1)});
  EXPECT_NEAR(evaluate_channel(ch, 1200), 8.0 * (3 * 0.0625 - 2 * 0.015625), 1e-12);
  const kl::Channel twin = channel({key(0, 1), key(4800, 2), key(4800, 3), key(9600, 4)});
  EXPECT_TRUE(std::isfinite(evaluate_channel(twin, 4000)));
  EXPECT_TRUE(std::isfinite(evaluate_channel(twin, 6000)));
}

std::string write_scene(const std::string& text, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

TEST(InstanceTransform, PivotScaleHeadingAndPositionInLightWavesOrder) {
  // One key: position (1, 2, -3) in LightWave (z reversed), heading 90,
  // scale 2, pivot (0, 1, 0).
  const std::string scene = write_scene("LWSC\n1\n\nFirstFrame 0\nLastFrame 1\n"
                                        "AddNullObject Pivoted\nObjectMotion (unnamed)\n 9\n 1\n"
                                        " 1 2 -3 90 0 0 2 2 2\n 0 0 0 0 0\nEndBehavior 1\n"
                                        "PivotPoint 0 1 0\n",
                                        "pivoted.lws");
  const harness::Run run = harness::convert(scene);
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::Database& d = kl::database_view();
  const kl::Instance* in = nullptr;
  d.instances.each([&](const kl::Instance& i) {
    if (i.name != "world" && kl::gltf::instance_animated(d, i))
      in = &i;
  });
  ASSERT_NE(in, nullptr);
  const kl::gltf::Mat4 m = kl::gltf::instance_local(d, *in, 0);
  auto apply = [&](std::array<double, 3> p) {
    std::array<double, 3> out{};
    for (size_t c = 0; c < 3; ++c)
      out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    return out;
  };
  // The pivot lands on the position; the object's +x turns to LightWave's
  // -z (our +z) under a heading of 90, doubled.
  const std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> cases = {
      {{0, 1, 0}, {1, 2, 3}},
      {{1, 1, 0}, {1, 2, 5}},
      {{0, 2, 0}, {1, 4, 3}},
      {{0, 1, 1}, {-1, 2, 3}}};
  for (const auto& [from, to] : cases) {
    const auto got = apply(from);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], to[c], 1e-6) << "point " << from[0] << " " << from[1] << " " << from[2];
  }
}

// The position.x channel of the one animated instance of the last run.
const kl::Channel* animated_x() {
  const kl::Database& d = kl::database_view();
  const kl::Channel* x = nullptr;
  d.instances.each([&](const kl::Instance& i) {
    if (const kl::Channel* ch = kl::gltf::keyed_channel(d, i.channels, 10))
      x = ch;
  });
  return x;
}

// LWSC 1's linear flag makes the span that ends at its key straight: x runs
// 0 (frame 0), 1 (frame 60, linear), 0 (frame 90).  At frame 30 the straight
// span gives 0.5; as TCB (tangents 1 and 0) it would give 0.625.  The span
// after the linear key stays TCB: 0.625 at frame 75 either way.
TEST(LinearKeys, TheFlagMakesItsSpanStraightForAHostThatTakesSpans) {
  const std::string scene = write_scene("LWSC\n1\n\nFirstFrame 0\nLastFrame 90\n"
                                        "AddNullObject Mover\nObjectMotion (unnamed)\n 9\n 3\n"
                                        " 0 0 0 0 0 0 1 1 1\n 0 0 0 0 0\n"
                                        " 1 0 0 0 0 0 1 1 1\n 60 1 0 0 0\n"
                                        " 0 0 0 0 0 0 1 1 1\n 90 0 0 0 0\nEndBehavior 1\n",
                                        "linear_keys.lws");
  for (int extensions : {1, 0}) {
    SCOPED_TRACE(extensions);
    harness::Settings settings;
    settings.setup = [extensions] { Kl_Host_Set_Extensions(extensions); };
    const harness::Run run = harness::convert(scene, {}, settings);
    ASSERT_EQ(run.result, 0) << run.printed;
    const kl::Channel* x = animated_x();
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->keys.size(), 3u);
    EXPECT_EQ(x->keys[1].span, extensions ? "linear" : "");
    EXPECT_NEAR(evaluate_channel(*x, 30 * 160.0), extensions ? 0.5 : 0.625, 1e-6);
    EXPECT_NEAR(evaluate_channel(*x, 75 * 160.0), 0.625, 1e-6);
    for (const kl::Keyframe& k : x->keys)
      EXPECT_EQ(evaluate_channel(*x, k.time), k.value);
  }
}

} // namespace
