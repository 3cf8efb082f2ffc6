// The scene reader: set-up, the keyword loop, abort polls, failures and the
// release of everything on every outcome.
#include "tests/support/lwob_writer.h"
#include "tests/support/scene_fixture.h"

namespace {

const char* kRoot = "test.lws (from scene file)";

std::string triangle() {
  return lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwob::srfs({"Skin"}) +
                    lwob::pols({{{0, 1, 2}, 1}}));
}

TEST_F(SceneTest, OnlyTheHeaderGivesTheRootAndTheBackground) {
  ASSERT_EQ(read_scene("LWSC\n"), 1);
  const std::vector<std::string> set_up = {
      "Import_IO_MakeNameUnique(object, \"test.lws (from scene file)\", out)",
      "Kv_Add_Empty_Node(object, \"test.lws (from scene file)\", 0)",
      "Import_IO_MakeNameUnique(instance, \"test.lws (from scene file)\", out)",
      "Kv_Add_Instance(instance, \"test.lws (from scene file)\", object, \"test.lws (from scene "
      "file)\", 0)",
      "Kv_Attach(instance, \"test.lws (from scene file)\", instance, \"world\", 0)",
      "Import_IO_Set_Root_Imported_Instance_Name(\"test.lws (from scene file)\")",
      "Import_IO_SaveHandleName(object, \"test.lws (from scene file)\")",
      "Import_IO_SaveHandleName(instance, \"test.lws (from scene file)\")",
  };
  ASSERT_GE(calls_.size(), set_up.size());
  EXPECT_EQ(std::vector<std::string>(calls_.begin(), calls_.begin() + 8), set_up);
  auto d = dump();
  EXPECT_TRUE(d["cameras"].empty());
  EXPECT_EQ(d["root_imported_instance"], kRoot);
  EXPECT_EQ(calls_starting("Kv_Background(colorscheme, gradient").size(), 1u);
  EXPECT_TRUE(messages().empty());

  // A second scene of the same name gets names of its own.
  ASSERT_EQ(read_scene("LWSC\n", "sub/Test.LWS"), 1);
  auto roots = calls_starting("Kv_Add_Empty_Node(object, ");
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_NE(roots[0], set_up[1]);
  EXPECT_EQ(dump()["objects"].size(), 2u);
}

TEST_F(SceneTest, StrayWordsAndIgnoredKeywordsAreSkippedSilently) {
  ASSERT_EQ(read_scene("LWSC\n1\nRenderMode 2\nWhatever 1 2 3\nShowObjects 8 7\n"
                       "ObjDissolve 0.5\nLookAheadFrames 12\nAddNullObject Only\n"),
            1);
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(instance("Only").is_null());
}

TEST_F(SceneTest, EnvelopeWhereAKeywordWasExpectedIsConsumedWhole) {
  // With keys the scene counts as animated, which sends the animation range.
  ASSERT_EQ(read_scene("LWSC\nObjDissolve (envelope)\n1\n2\n0 0 0 0 0 0\n1 30 0 0 0 0\n"
                       "EndBehavior 1\nAddNullObject After\n"),
            1);
  EXPECT_FALSE(instance("After").is_null());
  EXPECT_EQ(calls_starting("Kv_Inquire_Animation(").size(), 1u);
  ASSERT_EQ(read_scene("LWSC\nObjDissolve (envelope)\n1\n0\nAddNullObject After\n"), 1);
  EXPECT_TRUE(calls_starting("Kv_Inquire_Animation(").empty());
  EXPECT_EQ(read_scene("LWSC\nObjDissolve (envelope)\n1\n1\n0 0 x 0 0 0\n"), 0);
}

TEST_F(SceneTest, SyntaxErrorEndsTheReadWithoutTheEndOfFileSequence) {
  ASSERT_EQ(read_scene("LWSC\n1\nAddNullObject A\n\nShowObjects 1 2\n\n   \nFirstFrame x\n"
                       "AddNullObject B\n"),
            0);
  EXPECT_EQ(messages(), std::vector<std::string>{"Syntax error. Expecting an integer number. "
                                                 "Line number = 5. Last token parsed = "
                                                 "'FirstFrame'\n"});
  EXPECT_FALSE(instance("A").is_null());
  EXPECT_TRUE(instance("B").is_null());
  EXPECT_TRUE(calls_starting("Kv_Background(").empty());
}

TEST_F(SceneTest, AbortIsNoticedWithinTenKeywords) {
  std::string text = "LWSC\n";
  for (int i = 0; i < 30; ++i)
    text += "AddNullObject N" + std::to_string(i) + "\n";
  std::vector<Import_IO_Progress> polls;
  Kl_Host_Set_Progress_Sink(
      [](const char*, const Import_IO_Progress* p, void* user) {
        if (p)
          static_cast<std::vector<Import_IO_Progress>*>(user)->push_back(*p);
      },
      &polls);
  Kl_Host_Set_Abort_After(2);
  EXPECT_EQ(read_scene(text), 0);
  Kl_Host_Set_Progress_Sink(nullptr, nullptr);
  EXPECT_FALSE(instance("N18").is_null());
  EXPECT_TRUE(instance("N19").is_null());
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[0].size, 20);
  EXPECT_EQ(polls[0].total_bytes, static_cast<int32_t>(text.size()));
  EXPECT_GT(polls[1].bytes_read, 0);
  EXPECT_TRUE(calls_starting("Kv_Background(").empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(SceneTest, LastLineWithoutLineEndHandlesOnlyItsFirstKeyword) {
  ASSERT_EQ(read_scene("LWSC\nAddNullObject A\nAddBone AddNullObject X"), 1);
  EXPECT_FALSE(instance("A").is_null());
  EXPECT_TRUE(instance("X").is_null());
}

TEST_F(SceneTest, SetUpAllocationFailures) {
  const std::vector<std::string> texts = {
      "LWS_IO_Alloc_File_Read_Buffer(): Could not allocate read buffer memory.",
      "Out of memory while allocating space for the input file buffer.",
      "Out of memory while allocating space for the input file buffer.",
      "Out of memory while allocating space for the local scene parameters buffer.",
  };
  std::string path = write("test.lws", "LWSC\nAddNullObject A\n");
  for (int32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    reported().clear();
    Kl_Host_Set_Fail_Alloc(n);
    EXPECT_EQ(read_scene_file(path), 0);
    Kl_Host_Set_Fail_Alloc(0);
    EXPECT_EQ(messages(), std::vector<std::string>{texts[static_cast<size_t>(n - 1)]});
    EXPECT_TRUE(calls_starting("Kv_Add_Empty_Node(").empty());
  }
}

// A scene with a bit of everything, written to the test folder.
std::string rich_scene() {
  return "LWSC\r\n1\r\n\r\nFirstFrame 1\r\nLastFrame 60\r\nFramesPerSecond 30\r\n"
         "LoadObject Objects\\Cow.lwo\r\nObjectMotion (unnamed)\r\n  9\r\n  2\r\n"
         "  0 0 0 0 0 0 1 1 1\r\n  0 0 0 0 0\r\n  1 (envelope)\r\n 1\r\n 1\r\n 5 0 0 0 0 0\r\n"
         "EndBehavior 1\r\n 3 10 20 30 1 1 1\r\n  30 0 0 0 0\r\nEndBehavior 2\r\n"
         "PivotPoint 0 1 0\r\nLoadObject objects\\COW.lwo\r\nParentObject 1\r\n"
         "AddNullObject Null Thing\r\nParentObject 2\r\nLoadObject Objects\\Missing.lwo\r\n"
         "AddBone\r\nBoneName Bone\r\nParentObject 1\r\nObjDissolve (envelope)\r\n1\r\n1\r\n"
         "0.5 0 0 0 0 0\r\nEndBehavior 1\r\nAddLight\r\nLightName Sun\r\n"
         "LightMotion (unnamed)\r\n9\r\n1\r\n0 10 0 45 30 0 1 1 1\r\n0 0 0 0 0\r\n"
         "EndBehavior 1\r\nLightColor 255 200 100\r\nLgtIntensity 0.8\r\nLightType 2\r\n"
         "ConeAngle 30\r\nShadowType 2\r\nCameraMotion (unnamed)\r\n9\r\n1\r\n"
         "0 2 -10 0 0 0 1 1 1\r\n0 0 0 0 0\r\nEndBehavior 1\r\nZoomFactor 3.2\r\n"
         "SolidBackdrop 0\r\nZenithColor 0 40 80\r\n";
}

TEST_F(SceneTest, EveryPrefixOfASceneReadsWithoutHarm) {
  write("Objects/Cow.lwo", triangle());
  Import_IO_Copy_String(&lw_newtek_root_directory, dir_.c_str());
  live_at_start_ = Kl_Host_Live_Blocks();
  const std::string text = rich_scene();
  ASSERT_EQ(read_scene(text), 1);
  for (size_t n = 0; n < text.size(); ++n) {
    Kl_Host_Reset();
    Import_IO_Initialize("scene", &collect_report);
    read_scene(text.substr(0, n), "cut.lws"); // checks the memory itself
    if (HasFailure()) {
      ADD_FAILURE() << "cut at " << n;
      break;
    }
  }
}

TEST_F(SceneTest, AFatalErrorLeavesNothingTheNextRunDoesNotRelease) {
  // Every allocation of a whole converter run fails in turn; the runs that
  // end in the fatal "object info" error leave their state behind, and the
  // next scene read starts clean.
  std::string scene =
      harness::write_file(dir_ + "Scenes/nulls.lws", "LWSC\nAddNullObject A\nAddNullObject B\n"
                                                     "ParentObject 1\n");
  harness::Settings clean;
  auto baseline_run = harness::convert(scene, {}, clean);
  ASSERT_EQ(baseline_run.result, 0);
  int32_t baseline = Kl_Host_Live_Blocks();
  bool saw_fatal = false;
  for (int32_t n = 1; n < 200; ++n) {
    harness::Settings failing;
    failing.setup = [n] { Kl_Host_Set_Fail_Alloc(n); };
    auto run = harness::convert(scene, {}, failing);
    Kl_Host_Set_Fail_Alloc(0);
    if (run.printed.find("Out of memory while re-allocating object info array") !=
        std::string::npos)
      saw_fatal = true;
    auto after = harness::convert(scene, {}, clean);
    ASSERT_EQ(after.result, 0) << n;
    ASSERT_EQ(Kl_Host_Live_Blocks(), baseline) << "after failing allocation " << n;
    if (run.result == 0)
      break;
  }
  EXPECT_TRUE(saw_fatal);
}

} // namespace
