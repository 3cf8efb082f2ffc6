// Animated lights and light falloff: a host that knows the words gets the
// light's motion and intensity envelope as channels (the keys an instance
// with the same motion gets), and LightFalloff / LightRange as values; the
// decay follows LightFalloff on every host.
#include "tests/support/scene_import.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using lights_test::import_scene;
using lights_test::Key;
using lights_test::motion;
using nlohmann::json;
using Lines = std::vector<std::string>;

const json& named(const json& list, const std::string& name) {
  static const json none;
  for (const json& item : list)
    if (item["name"] == name)
      return item;
  return none;
}

// Two keys with spline values, ending in a repeat.
std::string two_keys(const char* keyword) {
  return std::string(keyword) + " (unnamed)\n  9\n  2\n"
                                "  1 2 3 10 20 30 1 1 1\n  0 0 0.5 -0.5 0.25\n"
                                "  4 5 6 90 -45 0 2 2 2\n  30 0 -1 0 1\nEndBehavior 2\n";
}

const char* const kIntensityEnvelope = "LgtIntensity (envelope)\n  1\n  2\n"
                                       "  0.75\n  0 0 0.1 0.2 0.3\n"
                                       "  0.25\n  60 0 0 0 0\nEndBehavior 1\n";

std::string animated_light(const std::string& extra = "") {
  return "AddNullObject Twin\n" + two_keys("ObjectMotion") + "AddLight\nLightName L\n" +
         two_keys("LightMotion") + extra + "LightType 1\n";
}

TEST(LightChannels, AnAnimatedLightHasTheChannelsAnInstanceWithItsMotionHas) {
  const auto run = import_scene(animated_light(kIntensityEnvelope));
  ASSERT_EQ(run.result, 0) << run.printed;
  const json& light = named(run.dump["lights"], "L");
  const json& twin = named(run.dump["instances"], "Twin");
  ASSERT_EQ(twin["channels"].size(), 9u);
  // Slots 10..18 hold the same channels: names, keys, TCB values and
  // extrapolations.
  json motion_channels = json::array();
  json intensity;
  for (const json& ch : light["channels"]) {
    if (ch["slot"] == 19)
      intensity = ch;
    else
      motion_channels.push_back(ch);
  }
  EXPECT_EQ(motion_channels, twin["channels"]);
  EXPECT_EQ(twin["channels"][0]["postextrap"], "cycle");
  EXPECT_EQ(twin["channels"][0]["keyframes"][0]["tension"], 0.5);
  // The intensity envelope: every key, the value as read, its own ending.
  ASSERT_TRUE(intensity.is_object());
  EXPECT_EQ(intensity["name"], "intensity");
  EXPECT_EQ(intensity["postextrap"], "constant");
  ASSERT_EQ(intensity["keyframes"].size(), 2u);
  EXPECT_EQ(intensity["keyframes"][0]["value"], 0.75);
  EXPECT_EQ(intensity["keyframes"][0]["continuity"], 0.2);
  EXPECT_EQ(intensity["keyframes"][1]["time"], 9600);
  EXPECT_EQ(intensity["keyframes"][1]["value"], 0.25);
  // The specified first-key values stay.
  EXPECT_EQ(calls_starting(run, R"(Kv_Light("L", intensity)"),
            Lines{R"(Kv_Light("L", intensity, [0.75], 0))"});
  EXPECT_EQ(calls_starting(run, R"(Kv_Light("L", shinefrom)"),
            Lines{R"(Kv_Light("L", shinefrom, [1, 2, -3], 0))"});
  // The channels come after every specified call of the light.
  const Lines sent = calls_starting(run, R"(Kv_Light("L")");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], R"(Kv_Light("L", decay, [0], 0))");
  EXPECT_EQ(sent.back(), R"(Kv_Light("L", lightchannels, out, 0))");
}

TEST(LightChannels, NoChannelsForAStillLightTheFirstKeyOnlyOptionOrAHostWithoutThem) {
  struct Case {
    const char* what;
    std::string body;
    bool keyframe0_only;
    bool extensions;
  };
  const std::vector<Case> cases = {
      {"one key, constant intensity",
       "AddLight\nLightName L\n" + motion("LightMotion", {{1, 2, 3}}) +
           "LgtIntensity 0.5\nLightType 1\n",
       false, true},
      {"first key only", animated_light(kIntensityEnvelope), true, true},
      {"host without the words", animated_light(kIntensityEnvelope), false, false},
  };
  for (const Case& c : cases) {
    harness::Settings settings;
    const bool extensions = c.extensions;
    settings.setup = [extensions] { Kl_Host_Set_Extensions(extensions ? 1 : 0); };
    const auto run = import_scene(
        c.body, {harness::integer("import_keyframe0_only", c.keyframe0_only ? 1 : 0)}, settings);
    ASSERT_EQ(run.result, 0) << c.what << run.printed;
    EXPECT_EQ(named(run.dump["lights"], "L")["channels"], json::array()) << c.what;
    EXPECT_EQ(calls_starting(run, R"(Kv_Light("L", lightchannels)"), Lines{}) << c.what;
    EXPECT_EQ(calls_starting(run, R"(Kv_Light("L", shinefrom)"),
              Lines{R"(Kv_Light("L", shinefrom, [1, 2, -3], 0))"})
        << c.what;
  }
}

TEST(LightFalloff, LightFalloffSetsTheDecayAndIsRecordedWithTheRange) {
  struct Case {
    std::string keywords;
    int decay;
    json falloff; // the recorded values, null when none
    json range;
  };
  const std::vector<Case> cases = {
      // Before LightFalloff was read every such light had decay 0.
      {"LightFalloff 0.25\nLightRange 4\n", 1, 0.25, 4.0},
      {"LightFalloff 0\n", 0, 0.0, nullptr},
      {"LightFalloff (envelope)\n  1\n  1\n  0.5\n  0 0 0 0 0\nEndBehavior 1\n", 1, 0.5, nullptr},
      {"Falloff 0.25\n", 1, nullptr, nullptr},
      {"LightRange 7.5\n", 0, nullptr, 7.5},
  };
  for (const Case& c : cases) {
    for (const bool extensions : {true, false}) {
      harness::Settings settings;
      settings.setup = [extensions] { Kl_Host_Set_Extensions(extensions ? 1 : 0); };
      const auto run = import_scene("AddLight\nLightName L\n" + motion("LightMotion", {{1, 2, 3}}) +
                                        c.keywords + "LightType 1\n",
                                    {}, settings);
      ASSERT_EQ(run.result, 0) << c.keywords << run.printed;
      const json& a = named(run.dump["lights"], "L")["attributes"];
      EXPECT_EQ(a["decay"], c.decay) << c.keywords;
      const json none;
      EXPECT_EQ(a.value("lightfalloff", none), extensions ? c.falloff : none) << c.keywords;
      EXPECT_EQ(a.value("lightrange", none), extensions ? c.range : none) << c.keywords;
      if (!extensions) {
        EXPECT_EQ(calls_starting(run, R"(Kv_Light("L", light)"), Lines{}) << c.keywords;
      }
    }
  }
}

TEST(LightSpecular, NoSpecularIsRecordedOnlyForAHostThatKnowsTheWord) {
  struct Case {
    std::string keywords;
    json recorded; // null when none
  };
  const std::vector<Case> cases = {
      {"NoSpecular 1\n", true}, {"NoSpecular 0\n", false}, {"NoSpecular 2\n", true}, {"", nullptr}};
  const std::string before = "AddLight\nLightName L\n" + motion("LightMotion", {{1, 2, 3}});
  harness::Settings plain;
  plain.setup = [] { Kl_Host_Set_Extensions(0); };
  const auto without = import_scene(before + "LightType 1\n", {}, plain);
  ASSERT_EQ(without.result, 0) << without.printed;
  for (const Case& c : cases) {
    for (const bool extensions : {true, false}) {
      harness::Settings settings;
      settings.setup = [extensions] { Kl_Host_Set_Extensions(extensions ? 1 : 0); };
      const auto run = import_scene(before + c.keywords + "LightType 1\n", {}, settings);
      ASSERT_EQ(run.result, 0) << c.keywords << run.printed;
      const json& a = named(run.dump["lights"], "L")["attributes"];
      const json none;
      EXPECT_EQ(a.value("nospecular", none), extensions ? c.recorded : none) << c.keywords;
      // A host without the word gets the toolkit calls of a scene without the
      // keyword.
      if (!extensions) {
        EXPECT_EQ(calls_starting(run, "Kv_"), calls_starting(without, "Kv_")) << c.keywords;
      }
    }
  }
}

} // namespace
