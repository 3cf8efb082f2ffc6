// The scene camera "lightwave", checked through the call log and the dump of
// whole scene imports.
#include "host/kv_toolkit.h"
#include "tests/support/lwob_writer.h"
#include "tests/support/scene_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using lights_test::first_call;
using lights_test::import_scene;
using lights_test::Key;
using lights_test::motion;
using Lines = std::vector<std::string>;
using nlohmann::json;

const json& camera_of(const harness::Run& run) {
  static const json none;
  const json& cameras = run.dump["cameras"];
  return cameras.size() == 1 ? cameras[0] : none;
}

// The keyframes of the camera channel in `slot`, as (time, value) pairs.
std::vector<std::pair<int, double>> keys_of(const harness::Run& run, int slot) {
  std::vector<std::pair<int, double>> out;
  for (const json& ch : camera_of(run)["channels"])
    if (ch["slot"] == slot)
      for (const json& k : ch["keyframes"])
        out.emplace_back(k["time"].get<int>(), k["value"].get<double>());
  return out;
}

TEST(Camera, StaticCameraFromTheFirstKey) {
  auto run = import_scene(motion("CameraMotion", {{0, 0, 0}, {5, 0, 0, 0, 0, 0, 30}}),
                          {harness::integer("import_keyframe0_only", 1)});
  ASSERT_EQ(run.result, 0) << run.printed;
  // At rest in an empty database it looks 4 units down -z (the file's z is
  // negated, so 0 arrives as -0).
  EXPECT_EQ(
      calls_starting(run, "Kv_Camera("),
      Lines{"Kv_Camera(\"lightwave\", active, 1, focallength, [5], 1, formmappingtype, type4, "
            "1, lookfrom, [0, 0, -0], 1, lookat, [0, 0, -4], 1, lookup, [0, 1, 0], 1, "
            "projection, perspective, 1, window, [3.125, 3.125], 1, 0)"});
  EXPECT_EQ(calls_starting(run, "Kv_Option("), Lines{"Kv_Option(resolution, [480, 360], 0)"});
  // Only keyframe 0: no channel function is called.
  EXPECT_TRUE(calls_starting(run, "Import_IO_Get_DefaultCameraAnimationChannelPtrs").empty());
  EXPECT_TRUE(calls_starting(run, "Kv_AnimController").empty());
  EXPECT_TRUE(calls_starting(run, "Import_IO_OptimizeCameraTransformationChannels").empty());
  EXPECT_EQ(camera_of(run)["attributes"]["active"], true);
  EXPECT_TRUE(camera_of(run)["channels"].empty());
}

TEST(Camera, WindowAndResolutionRules) {
  struct Case {
    const char* keywords;
    const char* resolution;
    json window;
  };
  const Case cases[] = {
      {"", "[480, 360]", {3.125, 3.125}},
      {"CustomSize 640 480\n", "[640, 480]", {3.125, 3.125}},
      {"CustomSize -1 200\n", "[480, 360]", {3.125, 3.125}},
      {"CustomSize 320 -1\n", "[480, 360]", {3.125, 3.125}},
      {"Resolution 3\nZoomFactor 2\n", "[480, 360]", {5.0, 5.0}},
      {"ZoomFactor 0\n", "[480, 360]", {10.0, 10.0}},
      {"ZoomFactor -3\n", "[480, 360]", {10.0, 10.0}},
      // The float read as 0.001 lies just above the double 0.001.
      {"ZoomFactor 0.001\n", "[480, 360]", {10000.0, 10000.0}},
  };
  for (const Case& c : cases) {
    auto run = import_scene(std::string(c.keywords) + motion("CameraMotion", {{0, 0, 0}}),
                            {harness::integer("import_keyframe0_only", 1)});
    ASSERT_EQ(run.result, 0) << c.keywords << run.printed;
    EXPECT_EQ(calls_starting(run, "Kv_Option("),
              Lines{std::string("Kv_Option(resolution, ") + c.resolution + ", 0)"})
        << c.keywords;
    EXPECT_EQ(camera_of(run)["attributes"]["window"], c.window) << c.keywords;
    EXPECT_EQ(run.dump["options"]["resolution"], json::parse(c.resolution)) << c.keywords;
  }
}

// The rotation of a LightWave key as the toolkit matrix the camera uses,
// written out as one product: heading, then pitch, then the negated bank.
std::vector<float> key_rotation(double h_deg, double p_deg, double b_deg) {
  const double k = 3.141592653589793 / 180.0;
  const double h = h_deg * k, p = p_deg * k, b = -b_deg * k;
  const double ch = std::cos(h), sh = std::sin(h), cp = std::cos(p), sp = std::sin(p),
               cb = std::cos(b), sb = std::sin(b);
  const double m[16] = {
      ch * cb - sh * sp * sb, ch * sb + sh * sp * cb, -sh * cp, 0, -cp * sb, cp * cb, sp, 0,
      sh * cb + ch * sp * sb, sh * sb - ch * sp * cb, ch * cp,  0, 0,        0,       0,  1};
  return std::vector<float>(m, m + 16);
}

std::vector<float> turned(const std::vector<float>& m, float x, float y, float z) {
  float v[3] = {x, y, z};
  Kv_Vector_Transform(1, 0, 1, 1, 1, 1, v, m.data(), v);
  return {v[0], v[1], v[2]};
}

TEST(Camera, ViewAndUpVectorsFollowTheKeyRotation) {
  struct Case {
    float h, p, b;
  };
  const Case cases[] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {180, 0, 0}, {30, -20, 45}};
  for (const Case& c : cases) {
    auto run = import_scene(motion("CameraMotion", {{1, 2, 3, c.h, c.p, c.b}}),
                            {harness::integer("import_keyframe0_only", 1)});
    ASSERT_EQ(run.result, 0) << run.printed;
    const json& a = camera_of(run)["attributes"];
    const std::vector<float> m = key_rotation(c.h, c.p, c.b);
    const std::vector<float> view = turned(m, 0, 0, -1), up = turned(m, 0, 1, 0);
    const std::vector<float> eye = {1, 2, -3};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a["lookfrom"][i].get<double>(), eye[i]);
      // 4 units along the view direction in an empty database.
      EXPECT_NEAR(a["lookat"][i].get<double>(), eye[i] + 4 * view[i], 1e-5)
          << c.h << " " << c.p << " " << c.b << " component " << i;
      EXPECT_NEAR(a["lookup"][i].get<double>(), up[i], 1e-6)
          << c.h << " " << c.p << " " << c.b << " component " << i;
    }
  }
}

TEST(Camera, KeyTimesCount4800PerSecond) {
  struct Case {
    const char* rate;
    int frame;
    int time;
  };
  const Case cases[] = {{"30", 15, 2400}, {"24", 15, 3000}, {"29.97", 1, 160}, {"30", -30, -4800}};
  for (const Case& c : cases) {
    auto run = import_scene(std::string("FramesPerSecond ") + c.rate + "\n" +
                            motion("CameraMotion", {{0, 0, 0, 0, 0, 0, c.frame}}));
    ASSERT_EQ(run.result, 0) << run.printed;
    const auto keys = keys_of(run, 8);
    ASSERT_EQ(keys.size(), 1u) << c.rate;
    EXPECT_EQ(keys[0].first, c.time) << c.rate << " " << c.frame;
  }
}

TEST(Camera, EveryKeyReachesTheEyeAimAndBankChannels) {
  auto run = import_scene(
      motion("CameraMotion",
             {{0, 0, -10, 0, 0, 10, 0}, {0, 0, -2, 0, 0, 20, 30}, {1, 0, -2, 0, 0, -35, 60}}, 2));
  ASSERT_EQ(run.result, 0) << run.printed;
  const json& channels = camera_of(run)["channels"];
  ASSERT_EQ(channels.size(), 7u);
  const char* names[] = {"eye.x", "eye.y", "eye.z", "aim.x", "aim.y", "aim.z", "bank"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(channels[i]["slot"], 8 + i);
    EXPECT_EQ(channels[i]["name"], names[i]);
    EXPECT_EQ(channels[i]["keyframes"].size(), 3u) << names[i];
    // The last key carries the motion's end behaviour.
    EXPECT_EQ(channels[i]["preextrap"], "cycle");
    EXPECT_EQ(channels[i]["postextrap"], "cycle");
  }
  using Keys = std::vector<std::pair<int, double>>;
  EXPECT_EQ(keys_of(run, 8), (Keys{{0, 0}, {4800, 0}, {9600, 1}}));
  EXPECT_EQ(keys_of(run, 10), (Keys{{0, 10}, {4800, 2}, {9600, 2}}));
  // Bank goes out in degrees as the key holds it; aim 4 units down -z.
  EXPECT_EQ(keys_of(run, 13), (Keys{{0, 6}, {4800, -2}, {9600, -2}}));
  EXPECT_EQ(keys_of(run, 14), (Keys{{0, 10}, {4800, 20}, {9600, -35}}));
  // One request for the channels, one optimisation after all keys.
  EXPECT_EQ(calls_starting(run, "Import_IO_Get_DefaultCameraAnimationChannelPtrs"),
            Lines{R"(Import_IO_Get_DefaultCameraAnimationChannelPtrs("lightwave", out))"});
  const int optimise = first_call(run, "Import_IO_OptimizeCameraTransformationChannels");
  ASSERT_GT(optimise, 0);
  EXPECT_EQ(run.calls[static_cast<size_t>(optimise)],
            R"(Import_IO_OptimizeCameraTransformationChannels("lightwave"))");
  // Then the camera's own motion (the extension), after the optimisation:
  // position, scale and heading, pitch, bank as an object's.
  const int own = first_call(run, "Kv_Camera(\"lightwave\", camerachannels");
  ASSERT_GT(own, optimise);
  EXPECT_EQ(run.calls[static_cast<size_t>(own)],
            R"(Kv_Camera("lightwave", camerachannels, out, 1, 0))");
  int last_key = -1;
  for (size_t i = 0; i < static_cast<size_t>(own); ++i)
    if (run.calls[i].rfind("Kv_AnimController", 0) == 0)
      last_key = static_cast<int>(i);
  EXPECT_LT(last_key, optimise);
  // Each key of each channel: one call to add it, one to give it its value.
  EXPECT_EQ(calls_starting(run, "Kv_AnimController").size(), 7u * 3u * 2u + 9u * 3u * 2u);
  // The resolution goes out again with every key.
  EXPECT_EQ(calls_starting(run, "Kv_Option(").size(), 4u);
}

TEST(Camera, AimDistanceIsMeasuredFromTheFirstKey) {
  const std::string cube =
      lwob::write_temp_file(lwob::form(lwob::pnts({{-1, -1, -1}, {1, 1, 1}, {1, -1, 1}}) +
                                       lwob::srfs({"Default"}) + lwob::pols({{{0, 1, 2}, 1, {}}})),
                            "cube.lwo");
  auto run =
      import_scene("LoadObject cube.lwo\n" +
                       motion("CameraMotion", {{0, 0, -10, 0, 0, 0, 0}, {0, 0, -2, 0, 0, 0, 30}}),
                   {}, lights_test::finding_objects_in(cube));
  ASSERT_EQ(run.result, 0) << run.printed;
  const json& a = camera_of(run)["attributes"];
  EXPECT_EQ(a["lookat"], json({0.0, 0.0, 0.0})); // the box centre, 10 units ahead
  // The second key is 2 units from the centre, yet aims 10 units ahead.
  using Keys = std::vector<std::pair<int, double>>;
  EXPECT_EQ(keys_of(run, 13), (Keys{{0, 0}, {4800, -8}}));
}

TEST(Camera, SceneWithoutCameraMotionHasNoCamera) {
  for (const char* body : {"ZoomFactor 2\nCustomSize 100 100\n",
                           "CameraMotion (unnamed)\n  9\n  0\nEndBehavior 1\n"}) {
    auto run = import_scene(body);
    ASSERT_EQ(run.result, 0) << run.printed;
    EXPECT_TRUE(run.dump["cameras"].empty()) << body;
    EXPECT_TRUE(calls_starting(run, "Kv_Option(").empty()) << body;
    EXPECT_TRUE(calls_starting(run, "Kv_Camera(").empty()) << body;
  }
}

TEST(Camera, CustomSizeNeedsTwoIntegers) {
  auto run = import_scene("CustomSize 640\n");
  EXPECT_NE(run.result, 0);
  EXPECT_NE(run.printed.find("Expecting an integer but premature End-of-file reached instead. "
                             "Line number = 2. Last token parsed = 'CustomSize'"),
            std::string::npos)
      << run.printed;
}

} // namespace
