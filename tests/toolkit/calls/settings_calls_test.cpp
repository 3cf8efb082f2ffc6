// The toolkit side of lights, camera, options, background and animation:
// what each call accepts, refuses and stores.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "tests/support/basics.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>

namespace {

using nlohmann::json;

// Runs `calls` on a fresh host; returns what the toolkit printed.
std::string printed_by(const std::function<void()>& calls) {
  Kl_Host_Reset();
  std::string text;
  Kl_Host_Set_Text_Sink(capture, &text);
  calls();
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
  return text;
}

json dump() { return json::parse(Kl_Host_Dump_Json()); }

TEST(SettingsCalls, RefusedListsChangeNothing) {
  float nan3[3] = {NAN, 0, 0};
  float zero2[2] = {0, 10};
  int32_t small[2] = {0, 360};
  int32_t zero = 0;
  float negative[2] = {-1, 10};
  float over[2] = {0, 1.5f};
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { Kv_Light("L", tok("color"), tok("rgb"), nan3, 0); },
       "Kv_Light: argument 4: the colour is not a finite number"},
      {[&] { Kv_Light("L", tok("shadowtype"), tok("soft"), 0); },
       "Kv_Light: argument 3: expected one of raytrace|shadowmap|none, got soft"},
      {[&] { Kv_Light("L", tok("decay"), &zero, tok("cutoff"), 0); },
       "Kv_Light: argument 5: expected a pointer to floats, got an integer"},
      {[&] { Kv_Camera("C", tok("window"), zero2, 1, 0); },
       "Kv_Camera: argument 3: the window must be greater than 0"},
      {[&] { Kv_Camera("C", tok("active"), 0); },
       "Kv_Camera: argument 3: expected the group closer 1, got 0"},
      {[&] { Kv_Option(tok("resolution"), small, 0); },
       "Kv_Option: argument 2: the resolution must be at least 1 by 1"},
      {[&] { Kv_Animation(tok("framerate"), &zero, 0); },
       "Kv_Animation: argument 2: the framerate must be at least 1"},
      {[&] { Kv_Background(tok("colorscheme"), tok("surfacelink"), "none here", 0); },
       "Kv_Background: argument 3: no surface is named \"none here\""},
      {[&] { Kv_Background(tok("fog"), tok("type"), tok("exp"), 0); },
       "Kv_Background: argument 3: expected one of linear|nonlinear1|nonlinear2, got exp"},
      {[&] { Kv_Background(tok("fog"), tok("distance"), negative, 0); },
       "Kv_Background: argument 3: a fog distance is negative"},
      {[&] { Kv_Background(tok("fog"), tok("amount"), over, 0); },
       "Kv_Background: argument 3: a fog amount is not between 0 and 1"},
      {[&] { Kv_Background(tok("fog"), tok("rgb"), nan3, 0); },
       "Kv_Background: argument 3: the fog colour is not a finite number"},
  };
  const json before = [] {
    Kl_Host_Reset();
    return dump();
  }();
  for (const Case& c : cases) {
    const std::string text = printed_by(c.call);
    EXPECT_EQ(text, std::string("Error ERR_BAD_ATTRIBUTE_LIST in ") + c.message +
                        "; the call is ignored\n");
    EXPECT_EQ(dump(), before) << c.message;
  }
}

// A fog call replaces the record whole; a group left out keeps its default.
TEST(SettingsCalls, FogRecordReplacesTheOneBefore) {
  float distance[2] = {2, 40};
  float amount[2] = {0.25f, 0.75f};
  float rgb[3] = {1, 0.5f, 0};
  EXPECT_EQ(printed_by([&] {
              Kv_Background(tok("fog"), tok("type"), tok("nonlinear1"), tok("distance"), distance,
                            tok("amount"), amount, tok("rgb"), rgb, tok("backdrop"), tok("on"), 0);
            }),
            "");
  EXPECT_EQ(dump()["fog"], json::parse(R"({"type": "nonlinear1", "distance": [2, 40],
                            "amount": [0.25, 0.75], "rgb": [1, 0.5, 0], "backdrop": "on"})"));
  Kv_Background(tok("fog"), tok("distance"), distance, 0);
  EXPECT_EQ(dump()["fog"]["type"], "linear");
  EXPECT_EQ(dump()["fog"]["amount"], json::parse("[0, 1]"));
  EXPECT_EQ(dump()["fog"]["backdrop"], "off");
  // A host reset forgets it, and a dump without fog has no member.
  Kl_Host_Reset();
  EXPECT_FALSE(dump().contains("fog"));
}

TEST(SettingsCalls, LightAttributesMergeOverCalls) {
  float rgb[3] = {1, 0.5f, 0};
  float from[3] = {1, 2, 3};
  int32_t size = 512;
  EXPECT_EQ(printed_by([&] {
              Kv_Light("L", tok("model"), tok("direction"), 0);
              Kv_Light("L", tok("color"), tok("rgb"), rgb, tok("model"), tok("spot"), 0);
              Kv_Light("L", tok("shinefrom"), from, 0);
              Kv_Light("L", tok("shadowmap"), "default", tok("enabled"), tok("on"), 0);
              Kv_Light("L", tok("shadowmap"), "default", tok("shadowmapsize"), &size,
                       tok("useglobalvalues"), tok("enabled"), tok("off"), 0);
            }),
            "");
  const json light = dump()["lights"][1];
  EXPECT_EQ(light["name"], "L");
  EXPECT_EQ(light["attributes"],
            json::parse(R"({"model": "spot", "color": [1, 0.5, 0], "shinefrom": [1, 2, 3],
                            "shadowmap": {"default": {"enabled": "on", "shadowmapsize": 512,
                                          "useglobalvalues": {"enabled": "off"}}}})"));
}

TEST(SettingsCalls, AnimationSettingsHaveDefaultsAndALength) {
  int32_t v[7] = {-1, -1, -1, -1, -1, -1, -1};
  auto inquire = [&] {
    Kv_Inquire_Animation(tok("length"), &v[0], 1, tok("starttime"), &v[1], 1, tok("endtime"), &v[2],
                         1, tok("currtime"), &v[3], 1, tok("framepause"), &v[4], 1,
                         tok("framestep"), &v[5], 1, tok("framerate"), &v[6], 1, 0);
  };
  EXPECT_EQ(printed_by(inquire), "");
  EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 30}));
  int32_t start = -100, end = 500, rate = 24;
  EXPECT_EQ(printed_by([&] {
              Kv_Animation(tok("starttime"), &start, tok("endtime"), &end, 0);
              Kv_Animation(tok("framerate"), &rate, 0);
              inquire();
            }),
            "");
  EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{600, -100, 500, 0, 0, 1, 24}));
  EXPECT_EQ(dump()["animation"],
            json::parse(R"({"starttime": -100, "endtime": 500, "currtime": 0, "framepause": 0,
                            "framestep": 1, "framerate": 24})"));
}

TEST(SettingsCalls, CameraChannelRecord) {
  Import_IO_Channel_Record record{};
  std::string text = printed_by(
      [&] { EXPECT_EQ(Import_IO_Get_DefaultCameraAnimationChannelPtrs("lightwave", &record), 0); });
  EXPECT_EQ(text, "Error ERR_BAD_ARGUMENT in Import_IO_Get_DefaultCameraAnimationChannelPtrs: no "
                  "camera is named \"lightwave\"; the call is ignored\n");

  Import_IO_Channel_Record again{};
  Import_IO_Channel_Record remade{};
  text = printed_by([&] {
    Kv_Camera("lightwave", tok("active"), 1, 0);
    ASSERT_EQ(Import_IO_Get_DefaultCameraAnimationChannelPtrs("lightwave", &record), 1);
    ASSERT_EQ(Import_IO_Get_DefaultCameraAnimationChannelPtrs("lightwave", &again), 1);
    for (int slot = 0; slot < IMPORT_IO_CHANNEL_SLOTS; ++slot) {
      EXPECT_EQ(record.slot[slot] != nullptr, slot >= 8 && slot <= 14) << slot;
      EXPECT_EQ(record.slot[slot], again.slot[slot]) << slot;
    }
    // A channel that received no key is dropped, and made anew when asked.
    int32_t result = 0, id = 0, time = 0;
    float value = 2;
    Kv_AnimController(&result, tok("ctrlrid"), record.slot[8], tok("keyframe"), &id, tok("time"),
                      &time, tok("add"), 1, 0);
    Kv_AnimController(&result, tok("ctrlrid"), record.slot[8], tok("keyframe"), &id, tok("kfid"),
                      id, tok("value"), &value, 1, 0);
    Import_IO_OptimizeCameraTransformationChannels("lightwave");
    const json channels = dump()["cameras"][0]["channels"];
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0]["name"], "eye.x");
    EXPECT_EQ(channels[0]["keyframes"][0]["value"], 2.0);
    ASSERT_EQ(Import_IO_Get_DefaultCameraAnimationChannelPtrs("lightwave", &remade), 1);
  });
  EXPECT_EQ(text, "");
  EXPECT_EQ(remade.slot[8], record.slot[8]);
  for (int slot = 9; slot <= 14; ++slot) {
    EXPECT_NE(remade.slot[slot], nullptr);
    EXPECT_NE(remade.slot[slot], record.slot[slot]);
  }
}

TEST(SettingsCalls, OneCameraIsActive) {
  printed_by([] {
    Kv_Camera("a", tok("active"), 1, 0);
    Kv_Camera("b", tok("active"), 1, 0);
  });
  const json cameras = dump()["cameras"];
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0]["attributes"]["active"], false);
  EXPECT_EQ(cameras[1]["attributes"]["active"], true);
}

} // namespace
