// Object motions onto instances: key times, the fixed matrix of the first
// key, and keyframe channels.
#include "plugin/scene/scene_transforms.h"
#include "tests/support/scene_fixture.h"

#include <cmath>

namespace {

TEST(KeyTime, FramesToTicksAtCommonRates) {
  struct Case {
    int32_t frame;
    float fps;
    int32_t time;
  };
  const Case cases[] = {
      {15, 30.0f, 2400},
      {15, 24.0f, 3000},
      {1, 29.97f, 160},
      {-30, 30.0f, -4800},
      {0, 30.0f, 0},
      {32767, 1.0f, 157281600},
      // Frames beyond 16 bits keep their sign and size.
      {32768, 30.0f, 5242880},
      {1000000, 30.0f, 160000000},
      {-1000000, 30.0f, -160000000},
      {2000000000, 1.0f, INT32_MAX},
      // No frame rate: the keys are timed at 30 frames a second.
      {10, 0.0f, 1600},
      {-10, 0.0f, -1600},
      {0, 0.0f, 0},
  };
  for (const Case& c : cases) {
    LW_Keyframe key{};
    key.frame = c.frame;
    EXPECT_EQ(lw_keyframe_time(&key, c.fps), c.time) << c.frame << " at " << c.fps;
  }
}

class TransformTest : public TokenizerTest {
protected:
  // An instance "inst" and scn->object_motion parsed from the block text.
  void prepare(const std::string& block, float fps = 30.0f) {
    open_text("LWSC\n" + block + "\n");
    lw_get_next_token();
    scn->frames_per_second = fps;
    ASSERT_EQ(lw_parse_motion_data(&scn->object_motion), 1);
    Kv_Add_Empty_Node(Kv_Inquire_Token("instance"), "inst", 0);
  }
  void log_to_file() { Kl_Host_Set_Call_Log((dir_ + "t.txt").c_str()); }
  std::vector<std::string> logged() {
    Kl_Host_Set_Call_Log(nullptr);
    return lines(harness::read_file(dir_ + "t.txt"));
  }
  static nlohmann::json channel(const nlohmann::json& inst, int slot) {
    for (const auto& c : inst["channels"])
      if (c["slot"] == slot)
        return c;
    return nullptr;
  }
};

TEST_F(TransformTest, FirstKeyOnlyGivesOneMatrixWithThePivot) {
  lw_import_keyframe0_only = 1;
  prepare("m 9 2 4 5 6 0 0 0 2 3 4 0 0 0 0 0 "
          "9 9 9 10 20 30 1 1 1 30 0 0 0 0 EndBehavior 1");
  Kv_LocalAxes axes{};
  axes.matrix[12] = 1;
  axes.matrix[13] = 2;
  axes.matrix[14] = -3;
  axes.flags[1] = 1;
  Kv_Instance("inst", Kv_Inquire_Token("localaxes"), &axes, 0);
  log_to_file();
  lw_apply_transforms("inst");
  auto log = logged();
  // Scale, then the pivot's negated origin, then the key's position.
  const std::vector<float> expected = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 3, 3, -3, 1};
  EXPECT_EQ(instance("inst")["matrix"], nlohmann::json(expected));
  EXPECT_TRUE(instance("inst")["channels"].empty());
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("Kv_Inquire_Instance(\"inst\", localaxes, ", 0), 0u);
  EXPECT_EQ(log[1], "Kv_Instance(\"inst\", resetmatrix, 0)");
  EXPECT_EQ(log[2].rfind("Kv_Transform(instance, \"inst\", postmultiply, matrix, [", 0), 0u);
  EXPECT_EQ(scn->object_motion.applied, 1);
}

TEST_F(TransformTest, FirstKeyRotationsWithoutPivot) {
  lw_import_keyframe0_only = 1;
  // Heading 90: x goes to +z in the toolkit's axes once LightWave's z is
  // turned round.
  prepare("m 9 1 1 2 3 90 0 0 1 1 1 0 0 0 0 0 EndBehavior 1");
  Kv_LocalAxes axes{};
  axes.matrix[12] = 7; // an origin without the pivot flag is not a pivot
  Kv_Instance("inst", Kv_Inquire_Token("localaxes"), &axes, 0);
  lw_apply_transforms("inst");
  auto m = instance("inst")["matrix"];
  float c = static_cast<float>(std::cos(static_cast<double>(lw_degrees_to_radians(-90.0f))));
  EXPECT_NEAR(m[0].get<float>(), c, 1e-7);
  EXPECT_NEAR(m[2].get<float>(), 1.0f, 1e-7);
  EXPECT_NEAR(m[8].get<float>(), -1.0f, 1e-7);
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[13], 2.0f);
  EXPECT_EQ(m[14], -3.0f);
}

TEST_F(TransformTest, KeysBecomeChannelsWithTimesAnglesAndEndBehavior) {
  prepare("m 9 3 "
          "1 2 3 90 45 90 1 1 1 0 0 0.5 0.25 -0.5 "
          "4 5 6 0 0 0 2 2 2 15 0 0 0 0 "
          "7 8 9 0 0 0 3 3 3 30 0 0 0 0 EndBehavior 2",
          24.0f);
  log_to_file();
  lw_apply_transforms("inst");
  auto log = logged();
  auto inst = instance("inst");
  EXPECT_EQ(inst["euler"], (nlohmann::json{{"rotate", true}, {"order", 8}}));
  const int slots[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  for (int slot : slots) {
    auto ch = channel(inst, slot);
    ASSERT_FALSE(ch.is_null()) << slot;
    ASSERT_EQ(ch["keyframes"].size(), 3u) << slot;
    EXPECT_EQ(ch["type"], "kftcb");
    EXPECT_EQ(ch["preextrap"], "cycle") << slot;
    EXPECT_EQ(ch["postextrap"], "cycle") << slot;
    EXPECT_EQ(ch["keyframes"][1]["time"], 3000);
    EXPECT_EQ(ch["keyframes"][2]["time"], 6000);
  }
  EXPECT_EQ(channel(inst, 10)["keyframes"][2]["value"], 7.0f);
  EXPECT_EQ(channel(inst, 12)["keyframes"][2]["value"], -9.0f);
  EXPECT_EQ(channel(inst, 15)["keyframes"][1]["value"], 2.0f);
  auto first = channel(inst, 10)["keyframes"][0];
  EXPECT_EQ(first["tension"], 0.5f);
  EXPECT_EQ(first["continuity"], 0.25f);
  EXPECT_EQ(first["bias"], -0.5f);
  const float half_pi = static_cast<float>(3.141592653589793 / 2);
  EXPECT_EQ(channel(inst, 16)["keyframes"][0]["value"].get<float>(),
            static_cast<float>(-45 * 3.141592653589793 / 180));
  EXPECT_EQ(channel(inst, 17)["keyframes"][0]["value"].get<float>(), -half_pi);
  EXPECT_EQ(channel(inst, 18)["keyframes"][0]["value"].get<float>(), half_pi);

  // Each key: its extrapolations first, then the value on the new keyframe.
  std::vector<std::string> anim;
  for (const auto& l : log)
    if (l.rfind("Kv_AnimController", 0) == 0)
      anim.push_back(l);
  ASSERT_EQ(anim.size(), 2u * 9 * 3);
  EXPECT_NE(anim[0].find("preextraptype, reset, 1, postextraptype, reset, 1"), std::string::npos)
      << anim[0];
  EXPECT_NE(anim.back().find("value, [0], 1, 0)"), std::string::npos) << anim.back();
  EXPECT_NE(anim[anim.size() - 2].find("preextraptype, cycle, 1, postextraptype, cycle, 1"),
            std::string::npos);
  EXPECT_EQ(log.back(), "Import_IO_OptimizeTransformationChannels(\"inst\")");

  // Once applied, a second call does nothing.
  log_to_file();
  lw_apply_transforms("inst");
  EXPECT_TRUE(logged().empty());
}

TEST_F(TransformTest, NothingWithoutNameOrKeys) {
  prepare("m 9 1 1 2 3 0 0 0 1 1 1 0 0 0 0 0 EndBehavior 1");
  log_to_file();
  lw_apply_transforms("");
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(scn->object_motion.applied, 0);
  lw_free_motion_keyframe_data(&scn->object_motion);
  log_to_file();
  lw_apply_transforms("inst");
  EXPECT_TRUE(logged().empty());
}

TEST_F(TransformTest, AnEndBehaviorOutsideTheTableIsSentAsReset) {
  prepare("m 9 1 1 2 3 0 0 0 1 1 1 0 0 0 0 0 EndBehavior 5");
  lw_apply_transforms("inst");
  auto ch = channel(instance("inst"), 10);
  EXPECT_EQ(ch["postextrap"], "reset");
}

} // namespace
