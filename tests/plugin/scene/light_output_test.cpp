// Scene lights, checked through the call log of whole scene imports.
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

// A light "L" at LightWave position (1, 2, 3) with no rotation, then `rest`.
std::string light_at_123(const std::string& rest) {
  return "AddLight\nLightName L\n" + motion("LightMotion", {{1, 2, 3}}) + rest;
}

// The lines every light with a type ends with when the file gives no shadow
// or falloff settings.
const Lines kDefaultShadowAndDecay = {
    R"(Kv_Light("L", shadowtype, shadowmap, 0))",
    R"(Kv_Light("L", shadowmap, "default", enabled, off, 0))",
    R"(Kv_Light("L", decay, [0], 0))",
};

Lines with_default_tail(Lines lines) {
  lines.insert(lines.end(), kDefaultShadowAndDecay.begin(), kDefaultShadowAndDecay.end());
  return lines;
}

// A unit cube around the origin, as an object file the scene can load.
std::string cube_file() {
  const std::string bytes = lwob::form(lwob::pnts({{-1, -1, -1},
                                                   {1, -1, -1},
                                                   {1, 1, -1},
                                                   {-1, 1, -1},
                                                   {-1, -1, 1},
                                                   {1, -1, 1},
                                                   {1, 1, 1},
                                                   {-1, 1, 1}}) +
                                       lwob::srfs({"Default"}) +
                                       lwob::pols({{{0, 1, 2, 3}, 1, {}}, {{4, 5, 6, 7}, 1, {}}}));
  return lwob::write_temp_file(bytes, "cube.lwo");
}

TEST(Lights, ColourIsDividedBy255AndLimitedToZeroToOne) {
  struct Case {
    const char* file;
    const char* sent;
  };
  const Case cases[] = {
      {"255 128 0", "[1, 0.501960814, 0]"},
      {"300 -5 0", "[1, 0, 0]"},
      {"0 51 255", "[0, 0.200000003, 1]"},
  };
  for (const Case& c : cases) {
    auto run = import_scene(light_at_123(std::string("LightColor ") + c.file + "\n"));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(calls_starting(run, R"(Kv_Light("L", color)"),
              Lines{std::string(R"(Kv_Light("L", color, rgb, )") + c.sent + ", 0)"})
        << c.file;
  }
}

TEST(Lights, ModelAndPlacementFollowTheLightType) {
  struct Case {
    const char* keywords;
    Lines sent; // after the creation call
  };
  const Case cases[] = {
      {"LightType 0\n", with_default_tail({R"(Kv_Light("L", model, direction, 0))",
                                           R"(Kv_Light("L", shinedir, [0, 0, 1], 0))"})},
      {"LightType 1\n", with_default_tail({R"(Kv_Light("L", model, point, 0))",
                                           R"(Kv_Light("L", shinefrom, [1, 2, -3], 0))"})},
      // A spot light in an empty database aims 4 units along (0, 0, -1).
      {"LightType 2\nConeAngle 30\nEdgeAngle 5\n",
       with_default_tail({R"(Kv_Light("L", model, spot, 0))", R"(Kv_Light("L", cutoff, [30], 0))",
                          R"(Kv_Light("L", delta, [5], 0))",
                          R"(Kv_Light("L", shinefrom, [1, 2, -3], 0))",
                          R"(Kv_Light("L", shineat, [1, 2, -7], 0))"})},
      // Cone angles the file does not give are not sent.
      {"LightType 2\n", with_default_tail({R"(Kv_Light("L", model, spot, 0))",
                                           R"(Kv_Light("L", shinefrom, [1, 2, -3], 0))",
                                           R"(Kv_Light("L", shineat, [1, 2, -7], 0))"})},
      // An unknown type keeps the model the light was made with.
      {"LightType 7\n", with_default_tail({R"(Kv_Light("L", shinefrom, [1, 2, -3], 0))"})},
      // Without a type only colour and intensity go out.
      {"LightColor 255 255 255\nLgtIntensity 0.5\nShadowType 1\nFalloff 1\n",
       {R"(Kv_Light("L", color, rgb, [1, 1, 1], 0))", R"(Kv_Light("L", intensity, [0.5], 0))"}},
  };
  for (const Case& c : cases) {
    auto run = import_scene(light_at_123(c.keywords));
    EXPECT_EQ(run.result, 0);
    Lines expected = {R"(Kv_Light("L", model, direction, 0))"};
    expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(calls_starting(run, R"(Kv_Light("L")"), expected) << c.keywords;
  }
}

TEST(Lights, SpotAimsAtTheSceneCentreDistanceButAtLeastFourUnits) {
  const std::string cube = cube_file();
  struct Case {
    Key where; // LightWave position of the spot light
    const char* aim;
  };
  const Case cases[] = {
      {{0, 0, -10}, "[0, 0, 0]"}, // centre 10 units ahead: aims at it
      {{6, 0, -8}, "[6, 0, -2]"}, // 10 units from the centre, aims 10 along -z
      {{0, 0, -2}, "[0, 0, -2]"}, // 2 units away: raised to 4
  };
  for (const Case& c : cases) {
    auto run = import_scene("LoadObject Objects\\cube.lwo\nAddLight\nLightName L\n" +
                                motion("LightMotion", {c.where}) + "LightType 2\n",
                            {}, lights_test::finding_objects_in(cube));
    EXPECT_EQ(run.result, 0) << run.printed;
    const Lines aim = calls_starting(run, R"(Kv_Light("L", shineat)");
    EXPECT_EQ(aim, Lines{std::string(R"(Kv_Light("L", shineat, )") + c.aim + ", 0)"})
        << c.where.x << " " << c.where.z;
  }
}

TEST(Lights, ShadowAndDecaySettings) {
  struct Case {
    const char* keywords;
    Lines tail;
  };
  const Case cases[] = {
      {"ShadowType 0\nShadowMapSize 128\nFalloff 0\n", kDefaultShadowAndDecay},
      {"ShadowType 1\nFalloff 0.25\n",
       {R"(Kv_Light("L", shadowtype, raytrace, 0))", R"(Kv_Light("L", decay, [1], 0))"}},
      {"ShadowType 2\nShadowMapSize 129\nFalloff -0.5\n",
       {R"(Kv_Light("L", shadowtype, shadowmap, 0))",
        R"(Kv_Light("L", shadowmap, "default", enabled, on, 0))",
        R"(Kv_Light("L", shadowmap, "default", shadowmapsize, [129], useglobalvalues, enabled, off, 0))",
        R"(Kv_Light("L", decay, [0], 0))"}},
      // Shadow fuzziness and the cone flag are read and never sent.
      {"ShadowType 1\nShadowMapSize 1024\nShadowFuzziness 3\nUseConeAngle 1\n",
       {R"(Kv_Light("L", shadowtype, raytrace, 0))",
        R"(Kv_Light("L", shadowmap, "default", shadowmapsize, [1024], useglobalvalues, enabled, off, 0))",
        R"(Kv_Light("L", decay, [0], 0))"}},
  };
  for (const Case& c : cases) {
    auto run = import_scene(light_at_123(std::string("LightType 1\n") + c.keywords));
    EXPECT_EQ(run.result, 0);
    Lines sent = calls_starting(run, R"(Kv_Light("L")");
    ASSERT_GE(sent.size(), 3u) << c.keywords;
    // Creation, model and placement come first.
    EXPECT_EQ(Lines(sent.begin() + 3, sent.end()), c.tail) << c.keywords;
  }
}

TEST(Lights, EachLightIsSentWhenTheNextStartsAndTheLastBeforeTheCamera) {
  auto run = import_scene("AddLight\nLightName Lamp\n" + motion("LightMotion", {{0, 5, 0}}) +
                          "LightColor 255 0 0\nLightType 1\n" + "AddLight\nLightName Lamp\n" +
                          motion("LightMotion", {{0, 9, 0}}) + "LightColor 0 0 255\nLightType 1\n" +
                          motion("CameraMotion", {{0, 0, 0}}));
  ASSERT_EQ(run.result, 0) << run.printed;
  // Lights named alike get distinct names, each with its own settings.
  const auto& lights = run.dump["lights"];
  ASSERT_EQ(lights.size(), 3u); // defaultambient and the two lamps
  EXPECT_EQ(lights[1]["name"], "Lamp");
  EXPECT_NE(lights[2]["name"], "Lamp");
  EXPECT_EQ(lights[1]["attributes"]["color"], nlohmann::json({1.0, 0.0, 0.0}));
  EXPECT_EQ(lights[2]["attributes"]["color"], nlohmann::json({0.0, 0.0, 1.0}));
  EXPECT_EQ(lights[2]["attributes"]["shinefrom"], nlohmann::json({0.0, 9.0, 0.0}));

  // The first lamp is sent when the second starts, before its name is made.
  const int first_sent = first_call(run, R"(Kv_Light("Lamp", decay)");
  const int second_named = lights_test::nth_call(run, "Import_IO_MakeNameUnique(light", 2);
  ASSERT_GE(first_sent, 0);
  EXPECT_LT(first_sent, second_named);
  // The last one is still pending at the end of the file: it goes before
  // the camera.
  const int last_sent = first_call(run, "Kv_Light(" + lights[2]["name"].dump() + ", decay");
  ASSERT_GT(last_sent, second_named);
  EXPECT_LT(last_sent, first_call(run, "Kv_Option(resolution"));
  EXPECT_LT(first_call(run, "Kv_Option(resolution"), first_call(run, "Kv_Camera("));
}

TEST(Lights, SettingsAfterAnAddLightWithoutNameReachNoLight) {
  // The first light has no type, so its settings stay pending after the
  // second AddLight; what follows an AddLight without LightName must not
  // land on it.
  auto run = import_scene("AddLight\nLightName A\n" + motion("LightMotion", {{1, 1, 1}}) +
                          "LightColor 255 0 0\n" + "AddLight\nShowLights 1\n" +
                          motion("LightMotion", {{7, 7, 7}}) + "LightType 1\nLgtIntensity 2\n");
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(calls_starting(run, "Kv_Light("),
            (Lines{R"(Kv_Light("A", model, direction, 0))",
                   R"(Kv_Light("A", color, rgb, [1, 0, 0], 0))"}));
}

TEST(Lights, LightWithoutMotionKeepsItsDefaults) {
  auto run = import_scene("AddLight\nLightName Bare\nLightColor 10 10 10\nLightType 1\n");
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(calls_starting(run, "Kv_Light("), Lines{R"(Kv_Light("Bare", model, direction, 0))"});
}

TEST(Lights, AddLightAtTheEndOfTheFileFailsTheRead) {
  for (const char* body : {"AddLight\n", "AddLight\nLightName\n"}) {
    auto run = import_scene(body);
    EXPECT_NE(run.result, 0) << body;
    EXPECT_TRUE(calls_starting(run, "Kv_Light(").empty()) << body;
  }
}

TEST(Lights, BadValueEndsTheReadWithTheLineAndKeyword) {
  auto run = import_scene(light_at_123("LightType 1\nLgtIntensity bright\n"));
  EXPECT_NE(run.result, 0);
  EXPECT_NE(run.printed.find("Syntax error. Expecting a floating point number. Line number = 11. "
                             "Last token parsed = 'LgtIntensity'"),
            std::string::npos)
      << run.printed;
  // The read stopped: the light's settings were never sent.
  EXPECT_EQ(calls_starting(run, "Kv_Light("), Lines{R"(Kv_Light("L", model, direction, 0))"});
}

} // namespace

// Heading turns a LightWave light or camera from +z towards +x and pitch
// tips it down; with z turned around, that is where spots and cameras aim.
TEST(Lights, SpotsAndCamerasAimWhereLightWaveTurnsThem) {
  struct Case {
    float h, p;
    const char* aim; // 4 units along the view direction from the origin
  };
  const Case cases[] = {
      {0, 0, "[0, 0, -4]"},  {90, 0, "[4, 0, 0]"},  {-90, 0, "[-4, 0, 0]"},
      {180, 0, "[0, 0, 4]"}, {0, 90, "[0, -4, 0]"}, {0, -90, "[0, 4, 0]"},
  };
  for (const Case& c : cases) {
    Key k;
    k.h = c.h;
    k.p = c.p;
    auto run = import_scene("AddLight\nLightName L\n" + motion("LightMotion", {k}) +
                                "LightType 2\n" + motion("CameraMotion", {k}),
                            {harness::integer("import_keyframe0_only", 1)});
    ASSERT_EQ(run.result, 0) << run.printed;
    // Rounding of sin and cos leaves values near zero; compare the
    // rounded text of the aim point.
    auto rounded = [](const std::string& line) {
      std::string out;
      const size_t open = line.find('['), close = line.find(']');
      std::string inner = line.substr(open + 1, close - open - 1);
      for (size_t at = 0; at <= inner.size();) {
        size_t comma = inner.find(',', at);
        if (comma == std::string::npos)
          comma = inner.size();
        const long v = std::lround(std::stod(inner.substr(at, comma - at)));
        out += (out.empty() ? "[" : ", ") + std::to_string(v == 0 ? 0 : v);
        at = comma + 1;
      }
      return out + "]";
    };
    const Lines aim = calls_starting(run, R"(Kv_Light("L", shineat)");
    ASSERT_EQ(aim.size(), 1u);
    EXPECT_EQ(rounded(aim[0]), c.aim) << "spot h " << c.h << " p " << c.p;
    const Lines camera = calls_starting(run, "Kv_Camera(");
    ASSERT_FALSE(camera.empty());
    const size_t at = camera[0].find("lookat, ");
    ASSERT_NE(at, std::string::npos) << camera[0];
    EXPECT_EQ(rounded(camera[0].substr(at)), c.aim) << "camera h " << c.h << " p " << c.p;
  }
}
