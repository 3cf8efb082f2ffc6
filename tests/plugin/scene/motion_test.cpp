// Motion blocks and envelopes into motion records.
#include "plugin/scene/scene_motion.h"
#include "tests/support/run_harness.h"
#include "tests/support/scene_fixture.h"
#include "toolkit/db/database_view.h"

namespace {

class MotionTest : public TokenizerTest {
protected:
  // Parses the text after "ObjectMotion" into motion_.
  int16_t parse_motion(const std::string& text) {
    open_text("LWSC\nObjectMotion " + text + "\n");
    lw_get_next_token();
    lw_get_next_token();
    last_token_read = LWS_KW_ObjectMotion;
    return lw_parse_motion_data(&motion_);
  }
  std::string next_token() { return lw_get_next_token() ? token_buffer : "<end>"; }
  void TearDown() override {
    lw_free_motion_keyframe_data(&motion_);
    TokenizerTest::TearDown();
  }
  LW_Motion motion_{};
};

const char* kKey1 = "1 2 3 90 0 0 1 1 1\n0 0 0 0 0\n";

TEST_F(MotionTest, OneKeyBlock) {
  ASSERT_EQ(parse_motion(std::string("(unnamed)\n9\n1\n") + kKey1 + "EndBehavior 1"), 1);
  EXPECT_EQ(motion_.valid, 1);
  EXPECT_EQ(motion_.applied, 0);
  ASSERT_EQ(motion_.key_count, 1);
  const LW_Keyframe& k = motion_.keys[0];
  const float expected[9] = {1, 2, -3, 90, 0, 0, 1, 1, 1};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(k.values[i], expected[i]) << i;
  EXPECT_EQ(k.frame, 0);
  EXPECT_EQ(k.end_behavior, 1);
  EXPECT_EQ(scn->animated, 0); // one key only
  EXPECT_EQ(next_token(), "<end>");
}

TEST_F(MotionTest, TwoKeysSetAnimatedAndOnlyTheLastKeyHasTheEndBehavior) {
  ASSERT_EQ(parse_motion("m 9 2 0 0 0 0 0 0 1 1 1 0 1 0.5 -0.25 1 "
                         "4 5 6 10 20 30 2 2 2 30 0 0 0 0 EndBehavior 2"),
            1);
  ASSERT_EQ(motion_.key_count, 2);
  EXPECT_EQ(scn->animated, 1);
  EXPECT_EQ(motion_.keys[0].end_behavior, 0);
  EXPECT_EQ(motion_.keys[0].linear, 1);
  EXPECT_EQ(motion_.keys[0].tension, 0.5f);
  EXPECT_EQ(motion_.keys[0].continuity, -0.25f);
  EXPECT_EQ(motion_.keys[0].bias, 1.0f);
  EXPECT_EQ(motion_.keys[1].end_behavior, 2);
  EXPECT_EQ(motion_.keys[1].frame, 30);
  EXPECT_EQ(motion_.keys[1].values[LW_KEY_POSITION_Z], -6.0f);
  EXPECT_EQ(motion_.keys[1].values[LW_KEY_BANK], 30.0f);
}

struct Block_Case {
  const char* label;
  std::string text; // after the keyword
  int16_t result;
  int16_t valid;
  std::string next;     // token after the parse
  std::string message;  // "" for none
  float last_tension;   // checked when valid
  int16_t end_behavior; // of the last key, when valid
};

TEST_F(MotionTest, BlockVariantsAndEndings) {
  const std::string key = "1 2 3 0 0 0 1 1 1 5 0 ";
  const std::string float_syntax =
      message_of("Syntax error. Expecting a floating point number.", 1, "ObjectMotion");
  const std::vector<Block_Case> cases = {
      {"no keys leaves EndBehavior unread", "m 9 0 EndBehavior 1", 1, 0, "EndBehavior", "", 0, 0},
      {"channel count 3 still reads nine values", "m 3 1 " + key + "0 0 0 EndBehavior 1 x", 1, 1,
       "x", "", 0, 1},
      {"stray words before EndBehavior", "m 9 1 " + key + "0 0 0 a b 7 EndBehavior 1 x", 1, 1, "x",
       "", 0, 1},
      {"tension as an envelope",
       "m 9 1 " + key + "(envelope) 1 1 0.75 0 0 0 0 0 EndBehavior 1 0 0 EndBehavior 0 x", 1, 1,
       "x", "", 0.75f, 0},
      {"EndBehavior as an envelope",
       "m 9 1 " + key + "0 0 0 EndBehavior (envelope) 1 1 2.9 0 0 0 0 0 EndBehavior 0 x", 1, 1, "x",
       "", 0, 2},
      {"EndBehavior kept as read", "m 9 1 " + key + "0 0 0 EndBehavior 7 x", 1, 1, "x", "", 0, 7},
      {"another keyword instead of EndBehavior", "m 9 1 " + key + "0 0 0 LoadObject x", 1, 1, "x",
       message_of("Expecting token 'EndBehavior' after motion curve data", 1, "ObjectMotion"), 0,
       0},
      {".5 as continuity", "m 9 1 " + key + "0 .5 0 EndBehavior 1", 0, 0, "0", float_syntax, 0, 0},
      {"+1 as continuity", "m 9 1 " + key + "0 +1 0 EndBehavior 1", 0, 0, "0", float_syntax, 0, 0},
      {"bad channel value", "m 9 1 1 2 x", 0, 0, "<end>", float_syntax, 0, 0},
      {"bad frame", "m 9 1 1 2 3 0 0 0 1 1 1 f 0 0 0 0", 0, 0, "0",
       message_of("Syntax error. Expecting an integer number.", 1, "ObjectMotion"), 0, 0},
      {"end of file looking for EndBehavior", "m 9 1 " + key + "0 0 0 a b", 0, 0, "<end>", "", 0,
       0},
      {"end of file after EndBehavior", "m 9 1 " + key + "0 0 0 EndBehavior", 0, 0, "<end>",
       message_of("Expecting an integer but premature End-of-file reached instead.", 1,
                  "ObjectMotion"),
       0, 0},
      {"end of file in the keys", "m 9 30000 " + key, 0, 0, "<end>",
       message_of("Expecting a floating point number but premature End-of-file reached instead.", 1,
                  "ObjectMotion"),
       0, 0},
      {"end of file at the name", "", 0, 0, "<end>", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    reported().clear();
    EXPECT_EQ(parse_motion(c.text), c.result);
    EXPECT_EQ(motion_.valid, c.valid);
    if (c.message.empty())
      EXPECT_TRUE(messages().empty());
    else
      EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    if (c.valid) {
      EXPECT_EQ(motion_.keys[motion_.key_count - 1].tension, c.last_tension);
      EXPECT_EQ(motion_.keys[motion_.key_count - 1].end_behavior, c.end_behavior);
    }
    EXPECT_EQ(next_token(), c.next);
    lw_free_motion_keyframe_data(&motion_);
  }
}

TEST_F(MotionTest, EnvelopeKeysAndAnimated) {
  open_text("LWSC\n1 3\n5 0 0 0 0 0\n6 10 1 0 0 0\n7 20 0 0 0 0\nEndBehavior 1\nx\n");
  lw_get_next_token();
  ASSERT_EQ(lw_parse_envelope_data(&motion_), 1);
  EXPECT_EQ(motion_.valid, 1);
  ASSERT_EQ(motion_.key_count, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(motion_.keys[k].values[0], 5.0f + k);
    for (int i = 1; i < 9; ++i)
      EXPECT_EQ(motion_.keys[k].values[i], 0.0f);
    EXPECT_EQ(motion_.keys[k].frame, 10 * k);
    EXPECT_EQ(motion_.keys[k].end_behavior, k == 2 ? 1 : 0);
  }
  EXPECT_EQ(motion_.keys[1].linear, 1);
  EXPECT_EQ(scn->animated, 1);
  EXPECT_EQ(next_token(), "x");
}

TEST_F(MotionTest, ReparsingReleasesTheOldKeysAndClearsApplied) {
  ASSERT_EQ(parse_motion(std::string("a 9 1 ") + kKey1 + "EndBehavior 1"), 1);
  motion_.applied = 1;
  int32_t live = Kl_Host_Live_Blocks();
  open_text(std::string("LWSC\nb 9 1 ") + kKey1 + "EndBehavior 0\n");
  lw_get_next_token();
  ASSERT_EQ(lw_parse_motion_data(&motion_), 1);
  EXPECT_EQ(motion_.applied, 0);
  EXPECT_EQ(motion_.keys[0].end_behavior, 0);
  // The old key array went before the new one came (the tokenizer's own
  // buffers were renewed in between).
  EXPECT_EQ(Kl_Host_Live_Blocks(), live);
  lw_free_motion_keyframe_data(&motion_);
  EXPECT_EQ(motion_.valid, 0);
  EXPECT_EQ(motion_.keys, nullptr);
  EXPECT_EQ(motion_.key_count, 1);
}

TEST_F(MotionTest, KeyArrayOutOfMemoryIsReported) {
  open_text(std::string("LWSC\na 9 1 ") + kKey1 + "EndBehavior 1\n");
  lw_get_next_token();
  Kl_Host_Set_Fail_Alloc(1);
  EXPECT_EQ(lw_parse_motion_data(&motion_), 0);
  Kl_Host_Set_Fail_Alloc(0);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Out of memory while allocating space for keyframe data list."});
}

} // namespace

namespace {

// A motion of `count` keys, key k at frame first + k * step, x = k.
std::string motion_text(int32_t count, int32_t first, int32_t step) {
  std::string text = "ObjectMotion (unnamed)\n9\n" + std::to_string(count) + "\n";
  for (int32_t k = 0; k < count; ++k)
    text +=
        std::to_string(k) + " 0 0 0 0 0 1 1 1\n" + std::to_string(first + k * step) + " 0 0 0 0\n";
  return text + "EndBehavior 1\n";
}

TEST(SceneKeys, KeyCountsAndFramesBeyond16BitsArriveWhole) {
  // Through the entry without a call log or a dump: 360,000 keys would take
  // the test's time there.
  const std::string path =
      harness::write_file(harness::temp_dir("long_motion") + "long.lws",
                          "LWSC\n1\n\nAddNullObject Long\n" + motion_text(40000, 0, 1) +
                              "AddNullObject Late\n" + motion_text(2, 32767, 1000000 - 32767));
  harness::Settings settings;
  settings.dump = false;
  const harness::Run run = harness::convert(path, {}, settings);
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(run.printed.find("number"), std::string::npos) << run.printed;
  const kl::Database& d = kl::database_view();
  auto keys = [&](const std::string& name) {
    std::vector<const std::vector<kl::Keyframe>*> out;
    if (const kl::Instance* in = d.instances.find(name))
      for (const int32_t id : in->channels)
        if (id > 0 && static_cast<size_t>(id) <= d.channels.size())
          out.push_back(&d.channels[static_cast<size_t>(id) - 1].keys);
    return out;
  };
  const auto long_keys = keys("Long");
  ASSERT_EQ(long_keys.size(), 9u);
  for (const auto* k : long_keys) {
    ASSERT_EQ(k->size(), 40000u);
    EXPECT_EQ(k->back().time, 39999 * 160);
  }
  EXPECT_EQ(long_keys[0]->back().value, 39999.0f); // position.x
  // Frames 32767 and 1000000 at 30 frames a second.
  const auto late = keys("Late");
  ASSERT_EQ(late.size(), 9u);
  ASSERT_EQ(late[0]->size(), 2u);
  EXPECT_EQ((*late[0])[0].time, 32767 * 160);
  EXPECT_EQ((*late[0])[1].time, 1000000 * 160);
}

TEST_F(SceneTest, JunkNumbersKeepTheirValuesAndAreNamedWithTheirLine) {
  // Line numbers count the lines after LWSC.
  ASSERT_EQ(read_scene("LWSC\nFramesPerSecond 0\nAddNullObject A\nAddNullObject B\n"
                       "ParentObject 1.5\nObjectMotion (unnamed)\n9\n2\n0 0 0 0 0 0 1 1 1\n"
                       "0x10 0 0 0 0\n1 0 0 0 0 0 1 1 1\n1e30 0 0 0 0\nEndBehavior 1\n"
                       "LastFrame 99999999999\n"),
            1);
  EXPECT_EQ(messages(3),
            (std::vector<std::string>{
                "FramesPerSecond on line 1 is not a rate; keys are timed at 30 frames a second.\n",
                "The number '1.5' on line 4 is not a whole number; it is read as 1.\n",
                "The number '0x10' on line 9 is not a whole number; it is read as 0.\n",
                "The number '1e30' on line 11 is not a whole number; it is read as 1.\n",
                "The number '99999999999' on line 13 lies beyond the 32-bit range; it is read as "
                "2147483647.\n"}));
  // The values as read: B below A, keys at frames 0 and 1, timed at 30
  // frames a second, not at the end of time.
  EXPECT_EQ(instance("B")["parent"]["name"].get<std::string>().find("A"), 0u);
  const nlohmann::json channels = instance("B")["channels"];
  ASSERT_FALSE(channels.empty());
  EXPECT_EQ(channels[0]["keyframes"][0]["time"], 0);
  EXPECT_EQ(channels[0]["keyframes"][1]["time"], 160);
}

// Two keys each (a single key changes nothing, so it is neither told nor
// kept); each second key, at frame 30, is linear with tension 0.5.
std::string zoom_cone_and_edge_scene() {
  const std::string two_keys = " 1\n 2\n 40\n 0 0 0 0 0\n 10\n 30 1 0.5 0 0\nEndBehavior 1\n";
  return "LWSC\n1\n\nAddNullObject N\nAddLight\nLightName Spot\nLightMotion (unnamed)\n 9\n 1\n"
         " 0 0 0 0 0 0 1 1 1\n 0 0 0 0 0\nEndBehavior 1\nLightType 2\nConeAngle (envelope)\n" +
         two_keys + "EdgeAngle (envelope)\n 1\n 1\n 5\n 0 0 0 0 0\nEndBehavior 1\n" +
         "AddLight\nLightName Other\nLightMotion (unnamed)\n 9\n 1\n 0 0 0 0 0 0 1 1 1\n"
         " 0 0 0 0 0\nEndBehavior 1\nLightType 2\nEdgeAngle (envelope)\n" +
         two_keys +
         "CameraMotion (unnamed)\n 9\n 1\n 0 0 -5 0 0 0 1 1 1\n 0 0 0 0 0\n"
         "EndBehavior 1\nZoomFactor (envelope)\n" +
         two_keys;
}

TEST_F(SceneTest, ZoomConeAndEdgeEnvelopesKeepTheirFirstKeyAndSaySoToAHostWithoutTheWord) {
  Kl_Host_Set_Extensions(0);
  ASSERT_EQ(read_scene(zoom_cone_and_edge_scene()), 1);
  EXPECT_EQ(calls_starting("Kv_Light(\"Spot\", cutoff"),
            std::vector<std::string>{"Kv_Light(\"Spot\", cutoff, [40], 0)"});
  EXPECT_TRUE(calls_starting("Kv_Light(\"Spot\", viewenvelopes").empty());
  EXPECT_TRUE(calls_starting("Kv_Camera(\"lightwave\", viewenvelopes").empty());
  EXPECT_EQ(messages(3),
            (std::vector<std::string>{
                "The 'ConeAngle' of light 'Spot' is an envelope of 2 keys; only its first key (40) "
                "is kept.\n",
                "The 'EdgeAngle' of light 'Other' is an envelope of 2 keys; only its first key "
                "(40) is kept.\n",
                "The 'ZoomFactor' of the camera is an envelope of 2 keys; only its first key (40) "
                "is kept.\n"}));
}

// A host that knows the word gets the whole envelopes on the item's
// channels; the specified calls still carry the first key.
TEST_F(SceneTest, ZoomConeAndEdgeEnvelopesGoWholeToAHostThatKnowsTheWord) {
  ASSERT_EQ(read_scene(zoom_cone_and_edge_scene()), 1);
  EXPECT_TRUE(messages(3).empty());
  EXPECT_EQ(calls_starting("Kv_Light(\"Spot\", cutoff"),
            std::vector<std::string>{"Kv_Light(\"Spot\", cutoff, [40], 0)"});
  EXPECT_EQ(calls_starting("Kv_Light(\"Spot\", viewenvelopes"),
            std::vector<std::string>{"Kv_Light(\"Spot\", viewenvelopes, out, 0)"});
  const nlohmann::json d = dump();
  // Each channel the host made: its slot and its keys' time (1/4800 s),
  // value, tension and span (the second key is linear); the host makes
  // both of a light's channels, the one-key edge angle's without keys.
  auto keys_of = [](const nlohmann::json& envelopes) {
    std::vector<std::string> out;
    for (const auto& ch : envelopes) {
      std::string line =
          std::to_string(ch["slot"].get<int>()) + " " + ch["name"].get<std::string>();
      for (const auto& k : ch["keyframes"])
        line += " " + std::to_string(k["time"].get<int>()) + ":" + k["value"].dump() + ":" +
                k["tension"].dump() + ":" + k.value("span", std::string("-"));
      out.push_back(line);
    }
    return out;
  };
  const nlohmann::json spot = find(d["lights"], "Spot");
  const nlohmann::json other = find(d["lights"], "Other");
  const nlohmann::json camera = find(d["cameras"], "lightwave");
  EXPECT_EQ(
      keys_of(spot["envelopes"]),
      (std::vector<std::string>{"0 coneangle 0:40.0:0.0:tcb 4800:10.0:0.5:linear", "1 edgeangle"}));
  EXPECT_EQ(
      keys_of(other["envelopes"]),
      (std::vector<std::string>{"0 coneangle", "1 edgeangle 0:40.0:0.0:tcb 4800:10.0:0.5:linear"}));
  EXPECT_EQ(keys_of(camera["envelopes"]),
            std::vector<std::string>{"0 zoomfactor 0:40.0:0.0:tcb 4800:10.0:0.5:linear"});
}

} // namespace
