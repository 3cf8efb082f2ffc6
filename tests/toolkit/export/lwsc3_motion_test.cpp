// Motions of LightWave 6+ scenes: each span type and behaviour of the
// corpus scenes through its keys and, between them, at values worked by
// hand from the span formulas; one motion saved as LWSC 5, 3 and 2 moves
// the same; a host without keyspans gets the same curve as frame samples.
#include "envelope/lw_envelope.h"
#include "toolkit/db/attributes.h"
#include "toolkit/db/database_view.h"
#include "toolkit/export/channels.h"
#include "toolkit/export/gltf_export.h"
#include "toolkit/host_control.h"

#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <fstream>

#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string kScenes = std::string(LW_CORPUS_DIR) + "/lw6/assimp/models/LWS/";

bool have_corpus() { return !harness::read_file(kScenes + "move_x.lws").empty(); }

// The scene's moving instance (the one whose position.x has keys).
const kl::Instance* mover() {
  const kl::Database& d = kl::database_view();
  const kl::Instance* found = nullptr;
  d.instances.each([&](const kl::Instance& i) {
    if (kl::gltf::keyed_channel(d, i.channels, 10))
      found = &i;
  });
  return found;
}

const kl::Channel* slot(size_t s) {
  const kl::Instance* in = mover();
  return in ? kl::gltf::keyed_channel(kl::database_view(), in->channels, s) : nullptr;
}

constexpr size_t kX = 10, kY = 11, kZ = 12;

double at(size_t s, double seconds) {
  const kl::Channel* ch = slot(s);
  return ch ? kl::gltf::evaluate_channel(*ch, seconds * 4800.0) : NAN;
}

void import(const std::string& name, int extensions = 1) {
  harness::Settings settings;
  settings.setup = [extensions] { Kl_Host_Set_Extensions(extensions); };
  const harness::Run run = harness::convert(kScenes + name, {}, settings);
  ASSERT_EQ(run.result, 0) << run.printed;
  ASSERT_NE(mover(), nullptr) << name;
}

// Every key of every keyed channel is met at its time.
void expect_through_keys() {
  const kl::Database& d = kl::database_view();
  d.instances.each([&](const kl::Instance& i) {
    for (size_t s = 10; s <= 18; ++s)
      if (const kl::Channel* ch = kl::gltf::keyed_channel(d, i.channels, s)) {
        for (const kl::Keyframe& k : ch->keys) {
          EXPECT_NEAR(kl::gltf::evaluate_channel(*ch, k.time), k.value, 1e-6)
              << ch->name << " at " << k.time;
        }
      }
  });
}

// The cubic Hermite curve from v0 to v1 with tangents (value per span).
double hermite(double v0, double v1, double out, double in, double t) {
  return (2 * t * t * t - 3 * t * t + 1) * v0 + (-2 * t * t * t + 3 * t * t) * v1 +
         (t * t * t - 2 * t * t + t) * out + (t * t * t - t * t) * in;
}

// The keys of move_xz_*: x 0 (0 s), 1.924918 (2/3 s), -0.523003 (2 s); z
// 0, -2.656117 (4/3 s), -0.095800 (2.9667 s), negated by the toolkit.
constexpr double kX1 = 1.924918483918713, kX2 = -0.52300345897674561;
constexpr double kZ1 = -2.6561167240142822, kZ2 = -0.095800442759067794;

TEST(Lwsc3Motion, EachSpanTypeBetweenItsKeys) {
  if (!have_corpus())
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  {
    SCOPED_TRACE("linear");
    import("move_xz_linear.lws");
    expect_through_keys();
    EXPECT_NEAR(at(kX, 1.0 / 3), kX1 / 2, 1e-6);
    EXPECT_NEAR(at(kX, 4.0 / 3), (kX1 + kX2) / 2, 1e-6);
    EXPECT_NEAR(at(kZ, (4.0 / 3 + 2.9666666666666668) / 2), -(kZ1 + kZ2) / 2, 1e-6);
  }
  {
    SCOPED_TRACE("stepped");
    import("move_xz_stepped.lws");
    expect_through_keys();
    EXPECT_NEAR(at(kX, 1.9), kX1, 1e-6);
    EXPECT_NEAR(at(kX, 0.6), 0.0, 1e-6);
  }
  {
    SCOPED_TRACE("Hermite");
    import("move_xz_hermite.lws");
    expect_through_keys();
    // Key 0's own outgoing tangent; key 1's incoming, a third of it for the
    // share of this span in the two around key 1.
    EXPECT_NEAR(at(kX, 1.0 / 3), hermite(0, kX1, 2.0144942798797212, -0.17433448632558185 / 3, 0.5),
                1e-5);
  }
  {
    SCOPED_TRACE("2D Bezier");
    import("move_xz_bezier.lws");
    expect_through_keys();
    // Handles (0.22222 s, 0.641633) out of key 0 and (-0.22222 s,
    // 0.0129135) into key 1: symmetric in time, so 1/3 s is the curve's
    // middle, where the value is (y0 + 3 y1 + 3 y2 + y3) / 8.
    const double y1 = 0.64163307824462457, y2 = kX1 + 0.012913536517090266;
    EXPECT_NEAR(at(kX, 1.0 / 3), (3 * y1 + 3 * y2 + kX1) / 8, 1e-5);
  }
  {
    SCOPED_TRACE("TCB");
    import("move_xz_spline.lws");
    expect_through_keys();
    // Outgoing d at the first key; incoming at key 1 its two spans' rise
    // scaled by this span's share (2/3 of 2).
    const double x1 = 2.0153336524963379;
    EXPECT_NEAR(at(kX, 1.0 / 3), hermite(0, x1, x1, (kX2 - x1 + x1) / 3, 0.5), 1e-5);
  }
}

TEST(Lwsc3Motion, EachBehaviourAfterTheLastKey) {
  if (!have_corpus())
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  // x: 0 (0 s), 2.138186 (2/3 s), -1.638183 (1.3 s), TCB.
  const double x1 = 2.1381859973436792, x2 = -1.6381832361221313, t1 = 2.0 / 3, t2 = 1.3;
  const double out0 = x1, in1 = t1 / t2 * (x2 - x1 + x1);
  const double at_0_3 = hermite(0, x1, out0, in1, 0.3 / t1);
  const double slope = (x2 - x1) / (t2 - t1); // the last key's incoming tangent per second
  const struct {
    const char* file;
    double at_1_6;
  } cases[] = {
      {"move_x_post_reset.lws", 0.0},
      {"move_x_post_constant.lws", x2},
      {"move_x_post_repeat.lws", at_0_3},
      {"move_x_post_offset_repeat.lws", at_0_3 + x2},
      {"move_x_post_linear.lws", x2 + 0.3 * slope},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    import(c.file);
    expect_through_keys();
    EXPECT_NEAR(at(kX, 1.6), c.at_1_6, 1e-5);
    EXPECT_NEAR(at(kX, -1.0), 0.0, 1e-6); // constant before
  }
  // y: 0 (0 s), 0 (1 s), 0.989099 (1.7 s); offset repeat before, oscillate
  // after.  The span from 1 s: tangents y (0.7 / 1.7) and y.
  import("move_y_pre_ofrep_post_osc.lws");
  expect_through_keys();
  const double y = 0.98909872770309448;
  auto last_span = [&](double seconds) {
    return hermite(0, y, y * 0.7 / 1.7, y, (seconds - 1.0) / 0.7);
  };
  EXPECT_NEAR(at(kY, -0.5), last_span(1.2) - y, 1e-5); // one period back, y lower
  EXPECT_NEAR(at(kY, 1.9), last_span(1.5), 1e-5);      // mirrored to 1.5 s
}

// The transform of the moving instance at each frame.
std::vector<kl::gltf::Mat4> frames(const std::string& file, int extensions = 1) {
  import(file, extensions);
  std::vector<kl::gltf::Mat4> out;
  const kl::Instance* in = mover();
  for (int f = 0; f <= 60; ++f)
    out.push_back(kl::gltf::instance_local(kl::database_view(), *in, f * 160.0));
  return out;
}

void expect_same(const std::vector<kl::gltf::Mat4>& a, const std::vector<kl::gltf::Mat4>& b,
                 double tolerance) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t f = 0; f < a.size(); ++f)
    for (size_t i = 0; i < 16; ++i)
      EXPECT_NEAR(a[f][i], b[f][i], tolerance) << "frame " << f << " element " << i;
}

// The direction of the scene's light (its heading and pitch: radians from
// LWSC 3 on, degrees in LWSC 2).
std::vector<double> light_direction() {
  std::vector<double> v;
  kl::database_view().lights.each([&](const kl::Light& l) {
    if (l.name == "Light" && kl::attr::has(l.attributes, kl::attr::light::shinedir))
      for (double x : kl::attr::get(l.attributes, kl::attr::light::shinedir))
        v.push_back(x);
  });
  return v;
}

TEST(Lwsc3Motion, FormatsFiveThreeAndTwoMoveTheSame) {
  if (!have_corpus())
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  const auto five = frames("move_x.lws");
  const auto five_light = light_direction();
  ASSERT_EQ(five_light.size(), 3u);
  for (const char* other : {"move_x_oldformat_6.lws", "move_x_oldformat_56.lws"}) {
    SCOPED_TRACE(other);
    // LWSC 2 writes 7 digits.
    expect_same(five, frames(other), 1e-5);
    const auto light = light_direction();
    ASSERT_EQ(light.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(light[i], five_light[i], 1e-5);
  }
}

TEST(Lwsc3Motion, AHostWithoutSpansGetsTheCurveAtEveryFrame) {
  if (!have_corpus())
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  for (const char* file : {"move_xz_linear.lws", "move_xz_bezier.lws", "move_xz_stepped.lws"}) {
    SCOPED_TRACE(file);
    const auto exact = frames(file);
    const auto sampled = frames(file, 0);
    const kl::Channel* x = slot(kX);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->keys.front().span.empty());
    EXPECT_GE(x->keys.size(), 60u);
    expect_same(exact, sampled, 1e-5);
  }
}

// A null moving along x over keys at 0, 1 and 2 s, every span of `span`;
// its other channels hold one key each.
std::string moving_null(int span) {
  std::string s = "LWSC\n5\n\nFirstFrame 0\nLastFrame 60\nFramesPerSecond 30\n"
                  "AddNullObject 10000000 Mover\nObjectMotion\nNumChannels 9\n";
  for (int c = 0; c < 9; ++c) {
    s += "Channel " + std::to_string(c) + "\n{ Envelope\n";
    if (c == 0) {
      const std::string t = " " + std::to_string(span);
      s += "  3\n  Key 0 0" + t + " 0 0 0 0 0 0\n  Key 1 1" + t + " -0.1 0.2 0 0.5 0.5 0\n" +
           "  Key 3 2" + t + " -0.2 0 0 0 0 0\n";
    } else {
      s += std::string("  1\n  Key ") + (c >= 6 ? "1" : "0.5") + " 0 0 0 0 0 0 0 0\n";
    }
    s += "  Behaviors 1 1\n}\n";
  }
  return s;
}

TEST(Lwsc3Export, KeysWhereOneGlTFCurveIsExactSamplesElsewhere) {
  const struct {
    int span;
    const char* interpolation;
    size_t keys;
  } cases[] = {{LW_SPAN_LINEAR, "LINEAR", 3},
               {LW_SPAN_STEPPED, "STEP", 3},
               {LW_SPAN_HERMITE, "CUBICSPLINE", 3},
               {LW_SPAN_TCB, "CUBICSPLINE", 3},
               {LW_SPAN_BEZIER2D, "LINEAR", 61}};
  const std::string dir = harness::temp_dir("lwsc3_export");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    const std::string scene = harness::write_file(dir + "mover.lws", moving_null(c.span));
    const harness::Run run = harness::convert(scene);
    ASSERT_EQ(run.result, 0) << run.printed;
    kl::gltf::Export_Settings settings;
    settings.target = dir + "mover.glb";
    ASSERT_TRUE(kl::gltf::export_scene(kl::database_view(), settings).ok);
    tinygltf::TinyGLTF reader;
    tinygltf::Model m;
    std::string err, warn;
    ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, settings.target)) << err;
    ASSERT_EQ(m.animations.size(), 1u);
    bool found = false;
    for (const auto& ch : m.animations[0].channels) {
      if (ch.target_path != "translation")
        continue;
      const auto& sampler = m.animations[0].samplers[static_cast<size_t>(ch.sampler)];
      EXPECT_EQ(sampler.interpolation, c.interpolation);
      EXPECT_EQ(m.accessors[static_cast<size_t>(sampler.input)].count, c.keys);
      found = true;
    }
    EXPECT_TRUE(found);
  }
}

} // namespace
