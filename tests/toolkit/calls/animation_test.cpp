#include "tests/support/toolkit_fixture.h"

namespace {

using Animation = ToolkitTest;

// One key to one channel, as the keyframe output sends it: add, then value.
int32_t send_key(void* channel, int32_t time, float value, const char* extrap,
                 float tension = 0.0f) {
  int32_t result = -1, kfid = -1;
  float cont = 0.25f, bias = -0.5f, ease_from = 0.0f, ease_to = 0.0f;
  const Kv_Token e = tok(extrap);
  Kv_AnimController(&result, tok("ctrlrid"), channel, tok("type"), tok("kftcb"), 1,
                    tok("preextraptype"), e, 1, tok("postextraptype"), e, 1, tok("keyframe"), &kfid,
                    tok("time"), &time, tok("add"), tok("tcb"), tok("tension"), &tension,
                    tok("tcb"), tok("cont"), &cont, tok("tcb"), tok("bias"), &bias, tok("tcb"),
                    tok("easefrom"), &ease_from, tok("tcb"), tok("easeto"), &ease_to, 1, 0);
  if (kfid == 0)
    return 0;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), channel, tok("keyframe"), &kfid, tok("kfid"),
                              kfid, tok("value"), &value, 1, 0),
            1);
  return kfid;
}

Import_IO_Channel_Record channels_of(const char* instance) {
  Import_IO_Channel_Record r{};
  EXPECT_EQ(Import_IO_Get_DefaultAnimationChannelPtrs(instance, &r), 1);
  return r;
}

nlohmann::json channel_dump(const char* instance, const char* name) {
  const auto channels = find(dump()["instances"], instance)["channels"];
  for (const auto& ch : channels)
    if (ch["name"] == name)
      return ch;
  return nullptr;
}

class AnimatedInstance : public Animation {
protected:
  void SetUp() override {
    Animation::SetUp();
    ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), "obj", 0), 1);
    record_ = channels_of("obj");
  }
  Import_IO_Channel_Record record_{};
};

TEST_F(AnimatedInstance, RecordHoldsTheTransformChannelsInTheirSlots) {
  for (int slot = 0; slot < IMPORT_IO_CHANNEL_SLOTS; ++slot) {
    const bool used = slot >= 6 && slot <= 8 ? true : slot >= 10 && slot <= 18;
    EXPECT_EQ(record_.slot[slot] != nullptr, used) << slot;
  }
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(record_.slot[6 + k], record_.slot[16 + k]);
  const char* names[] = {"position.x",     "position.y",       "position.z",
                         "scale.x",        "scale.y",          "scale.z",
                         "rotation.pitch", "rotation.heading", "rotation.bank"};
  for (int i = 0; i < 9; ++i) {
    ASSERT_GT(send_key(record_.slot[10 + i], 0, static_cast<float>(i), "reset"), 0);
    const auto ch = channel_dump("obj", names[i]);
    ASSERT_FALSE(ch.is_null()) << names[i];
    EXPECT_EQ(ch["slot"], 10 + i);
    EXPECT_EQ(ch["keyframes"][0]["value"], i);
  }
  // Asked again, the same channels.
  const Import_IO_Channel_Record again = channels_of("obj");
  for (int slot = 0; slot < IMPORT_IO_CHANNEL_SLOTS; ++slot)
    EXPECT_EQ(again.slot[slot], record_.slot[slot]);
}

TEST_F(AnimatedInstance, KeysKeepTimeOrderAndTheLastExtrapolation) {
  void* px = record_.slot[10];
  start_log();
  EXPECT_EQ(send_key(px, 4800, 2.0f, "reset", 0.5f), 1);
  EXPECT_EQ(stop_log(),
            "Kv_AnimController(out, ctrlrid, ptr, type, kftcb, 1, preextraptype, reset, 1, "
            "postextraptype, reset, 1, keyframe, out, time, [4800], add, tcb, tension, [0.5], "
            "tcb, cont, [0.25], tcb, bias, [-0.5], tcb, easefrom, [0], tcb, easeto, [0], 1, 0)\n"
            "Kv_AnimController(out, ctrlrid, ptr, keyframe, out, kfid, 1, value, [2], 1, 0)\n");
  EXPECT_EQ(send_key(px, 0, 1.0f, "reset"), 2);
  EXPECT_EQ(send_key(px, 9600, 3.0f, "cycle"), 3);
  const auto ch = channel_dump("obj", "position.x");
  EXPECT_EQ(ch["type"], "kftcb");
  EXPECT_EQ(ch["preextrap"], "cycle");
  EXPECT_EQ(ch["postextrap"], "cycle");
  ASSERT_EQ(ch["keyframes"].size(), 3u);
  const int32_t ids[] = {2, 1, 3}, times[] = {0, 4800, 9600};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ch["keyframes"][i]["id"], ids[i]);
    EXPECT_EQ(ch["keyframes"][i]["time"], times[i]);
    EXPECT_EQ(ch["keyframes"][i]["value"], i + 1);
  }
  EXPECT_EQ(ch["keyframes"][1]["tension"], 0.5);
  EXPECT_EQ(ch["keyframes"][1]["continuity"], 0.25);
  EXPECT_EQ(ch["keyframes"][1]["bias"], -0.5);
}

TEST_F(AnimatedInstance, UnknownHandlesAndKeysAreReportedAndAnswerZero) {
  int32_t result = -1, kfid = -1, time = 0;
  void* bogus = reinterpret_cast<void*>(static_cast<intptr_t>(123456));
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), bogus, tok("keyframe"), &kfid, tok("time"),
                              &time, tok("add"), 1, 0),
            0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(kfid, 0);
  float v = 1.0f;
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), record_.slot[11], tok("keyframe"), &kfid,
                              tok("kfid"), 9, tok("value"), &v, 1, 0),
            0);
  EXPECT_EQ(kfid, 0);
  EXPECT_EQ(printed_, "Error ERR_BAD_ATTRIBUTE_LIST in Kv_AnimController: argument 3: no animation "
                      "channel has this handle; the call is ignored\n"
                      "Error ERR_BAD_ATTRIBUTE_LIST in Kv_AnimController: argument 7: the channel "
                      "has no keyframe 9; the call is ignored\n");
  Import_IO_Channel_Record r{};
  printed_.clear();
  EXPECT_EQ(Import_IO_Get_DefaultAnimationChannelPtrs("ghost", &r), 0);
  EXPECT_EQ(printed_, "Error ERR_BAD_ARGUMENT in Import_IO_Get_DefaultAnimationChannelPtrs: no "
                      "instance is named \"ghost\"; the call is ignored\n");
}

// The keyspans extension: behaviours for the channel, one span per key.
TEST_F(AnimatedInstance, SpansAndBehavioursReachTheKeysInTimeOrder) {
  void* px = record_.slot[10];
  send_key(px, 4800, 2.0f, "reset");
  send_key(px, 0, 1.0f, "reset");
  int32_t result = -1;
  const int32_t types[] = {0, 5};
  const float params[] = {0.5f, 0, 0, 0, -1200, 0.25f, 600, 1};
  start_log();
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), px, tok("behaviors"), tok("offsetrepeat"),
                              tok("oscillate"), 1, tok("spans"), 2, types, params, 1, 0),
            1);
  EXPECT_EQ(stop_log(), "Kv_AnimController(out, ctrlrid, ptr, behaviors, offsetrepeat, oscillate, "
                        "1, spans, 2, <2 int>, <8 float>, 1, 0)\n");
  EXPECT_EQ(result, 1);
  const auto ch = channel_dump("obj", "position.x");
  EXPECT_EQ(ch["prebehavior"], "offsetrepeat");
  EXPECT_EQ(ch["postbehavior"], "oscillate");
  EXPECT_EQ(ch["keyframes"][0]["span"], "tcb");
  EXPECT_EQ(ch["keyframes"][0]["span_params"], nlohmann::json({0.5, 0, 0, 0}));
  EXPECT_EQ(ch["keyframes"][1]["span"], "bezier2d");
  EXPECT_EQ(ch["keyframes"][1]["span_params"], nlohmann::json({-1200, 0.25, 600, 1}));

  // A count other than the channel's keys, an unknown type, a non-finite
  // parameter: refused, the keys keep what they had.
  const int32_t bad_type[] = {0, 6};
  const float inf[] = {0, 0, 0, 0, 0, 0, 0, HUGE_VALF};
  printed_.clear();
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), px, tok("spans"), 3, types, params, 1, 0),
            0);
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), px, tok("spans"), 2, bad_type, params, 1, 0),
            0);
  EXPECT_EQ(Kv_AnimController(&result, tok("ctrlrid"), px, tok("spans"), 2, types, inf, 1, 0), 0);
  EXPECT_EQ(printed_,
            "Error ERR_BAD_ATTRIBUTE_LIST in Kv_AnimController: argument 5: the channel has 2 "
            "keys, not 3; the call is ignored\n"
            "Error ERR_BAD_ATTRIBUTE_LIST in Kv_AnimController: argument 6: span type 6 is none "
            "of 0 to 5; the call is ignored\n"
            "Error ERR_BAD_ATTRIBUTE_LIST in Kv_AnimController: argument 7: the span parameters "
            "must be finite; the call is ignored\n");
  EXPECT_EQ(channel_dump("obj", "position.x")["keyframes"][1]["span"], "bezier2d");
}

TEST_F(AnimatedInstance, OptimisationDropsChannelsWithoutKeys) {
  ASSERT_GT(send_key(record_.slot[12], 0, 5.0f, "constant"), 0);
  Import_IO_OptimizeTransformationChannels("obj");
  const auto channels = find(dump()["instances"], "obj")["channels"];
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0]["name"], "position.z");
  // A later ask makes the dropped channels again and keeps the kept one.
  const Import_IO_Channel_Record again = channels_of("obj");
  EXPECT_EQ(again.slot[12], record_.slot[12]);
  EXPECT_NE(again.slot[10], nullptr);
  EXPECT_NE(again.slot[10], record_.slot[10]);
}

TEST_F(AnimatedInstance, ReplaceEmptiesAndMoveHandsChannelsToTheGroup) {
  ASSERT_GT(send_key(record_.slot[10], 0, 5.0f, "constant"), 0);
  ASSERT_EQ(Kv_Instance("obj", tok("replacechannels"), tok("eulerrotate"), 0), 1);
  EXPECT_TRUE(channel_dump("obj", "position.x")["keyframes"].empty());
  EXPECT_EQ(send_key(record_.slot[10], 0, 7.0f, "constant"), 2) << "old ids are not reused";

  int32_t order = 8;
  ASSERT_EQ(Kv_Instance("obj", tok("eulerorder"), &order, 0), 1);
  ASSERT_EQ(Kv_Add_Empty_Node(tok("instance"), "group", 0), 1);
  ASSERT_EQ(Kv_Instance("obj", tok("moveallchannels"), tok("instance"), "group", 0), 1);
  const auto d = dump();
  EXPECT_TRUE(find(d["instances"], "obj")["channels"].empty());
  const auto group = find(d["instances"], "group");
  EXPECT_EQ(group["euler"], nlohmann::json::parse(R"({"rotate": true, "order": 8})"));
  EXPECT_EQ(channel_dump("group", "position.x")["keyframes"][0]["value"], 7);
  // The handles follow their channels.
  EXPECT_EQ(send_key(record_.slot[10], 4800, 8.0f, "constant"), 3);
  EXPECT_EQ(channel_dump("group", "position.x")["keyframes"].size(), 2u);
}

} // namespace
