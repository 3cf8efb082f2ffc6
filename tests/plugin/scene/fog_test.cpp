// The scene's fog through the `fog` word: LWSC 1's FogType, FogMinDist,
// FogMaxDist, FogColor and BackdropFog, and the fog lines of LWSC 2 to 5,
// recorded by the host; a host without the word gets the calls of the same
// scene without fog.
#include "tests/support/basics.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

harness::Run import_text(const std::string& text, bool extensions) {
  const std::string dir = harness::temp_dir("fog");
  const std::string path = harness::write_file(dir + "fog.lws", text);
  harness::Settings s;
  s.call_log = true;
  s.setup = [extensions] { Kl_Host_Set_Extensions(extensions ? 1 : 0); };
  return harness::convert(path, {}, s);
}

json fog(std::string type, std::vector<double> distance, std::vector<double> amount,
         std::vector<double> rgb, std::string backdrop) {
  return {{"type", type},
          {"distance", distance},
          {"amount", amount},
          {"rgb", rgb},
          {"backdrop", backdrop}};
}

// A camera and a null around the fog lines, as LightWave writes them.
std::string lwsc1(const std::string& fog_lines) {
  return "LWSC\n1\n\nFirstFrame 1\nLastFrame 1\nAddNullObject N\nAmbientColor 255 255 255\n"
         "AmbIntensity 0.25\n" +
         fog_lines + "DitherIntensity 1\nAnimatedDither 0\nSolidBackdrop 1\n";
}

std::string lwsc(int format, const std::string& fog_lines) {
  return "LWSC\n" + std::to_string(format) +
         "\n\nFirstFrame 1\nLastFrame 1\nAddNullObject 10000000 N\nAmbientColor 1 1 1\n" +
         fog_lines + "DitherIntensity 1\n";
}

TEST(SceneFog, IsRecordedForAHostThatKnowsTheWordOnly) {
  const float c = 128 / 255.0f, d = 130 / 255.0f, e = 140 / 255.0f;
  struct Case {
    const char* what;
    std::string with_fog, without; // the scene, and the same scene without its fog lines
    json recorded;                 // null: no fog record
  };
  const std::vector<Case> cases = {
      {"LWSC 1 linear, backdrop word alone",
       lwsc1("FogType 1\nFogMinDist 2.5\nFogMaxDist 40\nFogColor 128 255 0\nBackdropFog\n"),
       lwsc1(""), fog("linear", {2.5, 40}, {0, 1}, {c, 1, 0}, "on")},
      {"LWSC 1 nonlinear 2, no backdrop",
       lwsc1("FogType 3\nFogMinDist 0\nFogMaxDist 10\nFogColor 0 0 0\n"), lwsc1(""),
       fog("nonlinear2", {0, 10}, {0, 1}, {0, 0, 0}, "off")},
      {"LWSC 1 distance as an envelope, backdrop flag 0",
       lwsc1("FogType 2\nFogMinDist (envelope)\n  1\n  2\n  3\n  0 0 0 0 0\n  9\n"
             "  30 0 0 0 0\nEndBehavior 1\nFogMaxDist 20\nBackdropFog 0\n"),
       // Before the word the envelope was read as a stray one, as after any
       // ignored keyword.
       lwsc1("FogEffect (envelope)\n  1\n  2\n  3\n  0 0 0 0 0\n  9\n  30 0 0 0 0\n"
             "EndBehavior 1\n"),
       fog("nonlinear1", {3, 20}, {0, 1}, {d, d, e}, "off")},
      {"LWSC 1 backdrop word before another keyword on its line",
       lwsc1("FogType 1\nFogMinDist 1\nFogMaxDist 9\nBackdropFog FogColor 0 0 0\n"), lwsc1(""),
       fog("linear", {1, 9}, {0, 1}, {0, 0, 0}, "on")},
      {"LWSC 1 fog off", lwsc1("FogType 0\nFogMinDist 1\nFogMaxDist 2\n"), lwsc1(""), json()},
      {"LWSC 5 with amounts",
       lwsc(5, "FogType 1\nFogMinDistance 1.5\nFogMaxDistance 30\nFogMinAmount 0.25\n"
               "FogMaxAmount 0.75\nFogColor 0.5 0.25 1\nBackdropFog 1\n"),
       lwsc(5, ""), fog("linear", {1.5, 30}, {0.25, 0.75}, {0.5, 0.25, 1}, "on")},
      {"LWSC 3 distance as an envelope",
       lwsc(3, "FogType 2\nFogMinDistance (envelope)\n{ Envelope\n  1\n  Key 4 0 0 0 0 0 0 0 0\n"
               "  Behaviors 1 1\n}\nFogMaxDistance 8\nFogMinAmount 0\nFogMaxAmount 1\n"
               "FogColor 0 0 0\nBackdropFog 0\n"),
       lwsc(3, ""), fog("nonlinear1", {4, 8}, {0, 1}, {0, 0, 0}, "off")},
      {"LWSC 2 colour of 255",
       lwsc(2, "FogType 3\nFogMinDistance 0\nFogMaxDistance 1\nFogMinAmount 0\n"
               "FogMaxAmount 1\nFogColor 130 130 140\nBackdropFog 1\n"),
       lwsc(2, ""), fog("nonlinear2", {0, 1}, {0, 1}, {d, d, e}, "on")},
      {"LWSC 5 as LightWave writes no fog",
       lwsc(5, "FogType 0\nFogMinDistance 0\nFogMaxDistance 1\nFogMinAmount 0\n"
               "FogMaxAmount 1\nFogColor 0.5098 0.5098 0.549\nBackdropFog 0\n"),
       lwsc(5, ""), json()},
  };
  for (const Case& k : cases) {
    const harness::Run without = import_text(k.without, false);
    ASSERT_EQ(without.result, 0) << k.what << without.printed;
    for (const bool extensions : {true, false}) {
      const harness::Run run = import_text(k.with_fog, extensions);
      ASSERT_EQ(run.result, 0) << k.what << run.printed;
      const json none;
      const json got = run.dump.value("fog", none);
      if (extensions && !k.recorded.is_null()) {
        ASSERT_TRUE(got.is_object()) << k.what;
        EXPECT_EQ(got["type"], k.recorded["type"]) << k.what;
        EXPECT_EQ(got["backdrop"], k.recorded["backdrop"]) << k.what;
        for (const char* key : {"distance", "amount", "rgb"}) {
          ASSERT_EQ(got[key].size(), k.recorded[key].size()) << k.what << key;
          for (size_t i = 0; i < got[key].size(); ++i)
            EXPECT_NEAR(got[key][i].get<double>(), k.recorded[key][i].get<double>(), 1e-6)
                << k.what << " " << key << i;
        }
        // After the backdrop, the last toolkit call of the scene.
        const auto sent = calls_starting(run, "Kv_Background(fog, ");
        ASSERT_EQ(sent.size(), 1u) << k.what;
        EXPECT_EQ(calls_starting(run, "Kv_").back(), sent[0]) << k.what;
      } else {
        EXPECT_EQ(got, none) << k.what;
        EXPECT_TRUE(calls_starting(run, "Kv_Background(fog").empty()) << k.what;
      }
      // The toolkit calls (the progress counts bytes of a longer file).
      if (!extensions) {
        EXPECT_EQ(calls_starting(run, "Kv_"), calls_starting(without, "Kv_")) << k.what;
      }
    }
  }
}

// A FogType LightWave does not have is told and sends no fog.
TEST(SceneFog, AnUnknownTypeIsToldAndSendsNothing) {
  const harness::Run run = import_text(lwsc1("FogType 7\nFogMinDist 1\nFogMaxDist 2\n"), true);
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_NE(run.printed.find("The scene's FogType 7 is not a LightWave fog type (0 to 3); no fog "
                             "is sent."),
            std::string::npos)
      << run.printed;
  EXPECT_TRUE(run.dump.value("fog", json()).is_null());
}

} // namespace
