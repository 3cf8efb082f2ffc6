// Out of memory anywhere in a whole scene run: every allocation fails once in
// turn.  A failed allocation fails the run (the fatal ones through the
// recovery point, which gives the database back as it was), or the run
// imports exactly what a clean run does; it never succeeds with less.
#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// Two object files (one loaded twice under another spelling), a missing
// one, a null, a mesh parent, two lights, an envelope and a background
// image.
const char* const kScene = "LWSC\n1\n\nFirstFrame 1\nLastFrame 30\n"
                           "AddNullObject Turntable\n"
                           "LoadObject Objects\\Cube.lwo\nParentObject 1\nPivotPoint 0 1 0\n"
                           "LoadObject C:\\LW\\Objects\\CUBE.LWO\nParentObject 2\n"
                           "LoadObject Objects\\Wedge.lwo\nParentObject 2\n"
                           "LoadObject Objects\\Missing.lwo\n"
                           "ObjDissolve (envelope)\n1\n1\n0.5 0 0 0 0 0\nEndBehavior 1\n"
                           "AddLight\nLightName Sun\nLightColor 255 200 100\n"
                           "AddLight\nLightName Fill\nLightType 1\n"
                           "BGImage Images\\Sky.IFF\nSolidBackdrop 0\n";

// The same kind of scene as LightWave 6+ writes it: ids, ParentItem, a
// channel of linear keys (its spans), a stepped one, envelope values, a
// block and a plug-in.
const char* const kScene5 =
    "LWSC\n5\n\nFirstFrame 1\nLastFrame 30\nAddNullObject 10000000 Turntable\n"
    "ObjectMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n"
    "  Key 1 1 3 0 0 0 0 0 0\n  Behaviors 1 2\n}\nChannel 1\n{ Envelope\n  2\n"
    "  Key 0 0 0 0 0 0 0 0 0\n  Key 1 1 4 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "LoadObjectLayer 1 10000001 Objects/Cube.lwo\nParentItem 10000000\nPivotPosition 0 1 0\n"
    "{ Block\n  { Inner\n  }\n}\nPlugin X 1 Y\nEndPlugin\n"
    "LoadObjectLayer 1 10000002 Objects/Wedge.lwo\nParentItem 10000001\n"
    "LoadObjectLayer 1 10000003 Objects/Missing.lwo\n"
    "AddLight 20000000\nLightName Sun\nLightColor 1 0.8 0.4\nLightIntensity (envelope)\n"
    "{ Envelope\n  1\n  Key 0.5 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\nLightMotion\n"
    "NumChannels 9\nChannel 1\n{ Envelope\n  2\n  Key 2 0 0 0 0 0 0 0 0\n"
    "  Key 3 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "AddCamera 30000000\nCameraMotion\nNumChannels 6\nChannel 2\n{ Envelope\n  1\n"
    "  Key -5 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";

// LightWave 5's own lines: a motion of key lines per channel.
const char* const kScene2 = "LWSC\n2\n\nLoadObject Objects/Cube.lwo\nObjectMotion (unnamed)\n  9\n"
                            "  2\n  0 0 0 0 0 0\n  1 30 0 0 0 0\n  1\n  0 0 2 0 0 0\n"
                            "  1\n  0 0 2 0 0 0\n  2\n  0 0 3 0 0 0\n  90 30 3 0 0 0\n"
                            "  1\n  0 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n"
                            "  1\n  1 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n"
                            "Pre/PostBehavior 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                            "AddNullObject Child\nParentObject 1\n";

void write_content(const std::string& dir) {
  namespace w = lwob;
  harness::write_file(
      dir + "Objects/Cube.lwo",
      w::form(w::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) + w::srfs({"Red", "Blue"}) +
              w::pols({{{0, 1, 2}, 1}, {{0, 2, 3}, 2}}) +
              w::surf("Red", w::sub_chunk("CTEX", w::name("Planar Image Map")) +
                                 w::sub_chunk("TIMG", w::name("Images\\Brick.iff")))));
  harness::write_file(dir + "Objects/Wedge.lwo",
                      w::form(w::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + w::srfs({"Grey"}) +
                              w::pols({{{0, 1, 2}, 1}})));
}

// The text of the run's severity-5 report, or "" when it made none.
std::string fatal_message(const harness::Run& run) {
  const std::string head = "Import_IO_Report_Error(5, \"";
  for (const std::string& line : run.calls)
    if (line.rfind(head, 0) == 0)
      return line.substr(head.size(), line.size() - head.size() - 2);
  return "";
}

// Every failed allocation of a scene read fails the run (a fatal report
// leaves an empty database) or loses nothing; the next run is whole.
void expect_each_failure_fails_or_loses_nothing(const std::string& scene,
                                                const std::vector<harness::Word>& words,
                                                std::set<std::string>* fatal_messages) {
  harness::Settings counted;
  counted.setup = [] { Kl_Host_Reset_Alloc_Count(); };
  const harness::Run clean = harness::convert(scene, words, counted);
  ASSERT_EQ(clean.result, 0) << clean.printed;
  const int32_t allocations = Kl_Host_Alloc_Count();
  const int32_t blocks = Kl_Host_Live_Blocks();
  nlohmann::json empty_db = harness::entry({}).dump;
  empty_db.erase("class_storage");

  for (int32_t n = 1; n <= allocations + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    harness::Settings s;
    s.call_log = true;
    s.setup = [n] { Kl_Host_Set_Fail_Alloc(n); };
    harness::Run run = harness::convert(scene, words, s);
    Kl_Host_Set_Fail_Alloc(0);
    if (run.result == 0) {
      EXPECT_EQ(run.dump, clean.dump) << run.printed;
    } else {
      EXPECT_EQ(run.result, 1);
    }
    const std::string message = fatal_message(run);
    if (!message.empty()) {
      fatal_messages->insert(message);
      // An out-of-memory message ends its line.
      const std::string printed = message.rfind("Out of memory", 0) == 0 ? message + "\n" : message;
      EXPECT_EQ(
          run.printed.substr(run.printed.size() - std::min(run.printed.size(), printed.size())),
          printed);
      run.dump.erase("class_storage");
      EXPECT_EQ(run.dump, empty_db) << message;
    }
    harness::Run again = harness::convert(scene, words);
    EXPECT_EQ(again.dump, clean.dump);
    EXPECT_EQ(Kl_Host_Live_Blocks(), blocks);
    if (::testing::Test::HasFailure())
      return;
  }
}

TEST(SceneOutOfMemory, EveryFailedAllocationOfANewerSceneFailsTheRunOrLosesNothing) {
  const std::string dir = harness::temp_dir("scene5_oom");
  write_content(dir);
  const std::string scene = harness::write_file(dir + "Scenes/rich5.lws", kScene5);
  std::set<std::string> fatal_messages;
  expect_each_failure_fails_or_loses_nothing(scene, {harness::text("newtek_root_directory", dir)},
                                             &fatal_messages);
  EXPECT_TRUE(fatal_messages.count("Out of memory while allocating space for the spans of a "
                                   "channel."));
}

TEST(SceneOutOfMemory, EveryFailedAllocationOfAnLwsc2SceneFailsTheRunOrLosesNothing) {
  const std::string dir = harness::temp_dir("scene2_oom");
  write_content(dir);
  const std::string scene = harness::write_file(dir + "Scenes/motion2.lws", kScene2);
  std::set<std::string> fatal_messages;
  expect_each_failure_fails_or_loses_nothing(scene, {harness::text("newtek_root_directory", dir)},
                                             &fatal_messages);
}

TEST(SceneOutOfMemory, EveryFailedAllocationFailsTheRunOrLosesNothing) {
  const std::string dir = harness::temp_dir("scene_oom");
  write_content(dir);
  const std::string scene = harness::write_file(dir + "Scenes/rich.lws", kScene);
  const std::vector<harness::Word> words = {harness::text("newtek_root_directory", dir)};

  std::set<std::string> fatal_messages;
  expect_each_failure_fails_or_loses_nothing(scene, words, &fatal_messages);
  if (HasFailure())
    return;
  // Each of these used to be passed over, and the run succeeded with a
  // wrong name, an object read twice or a null object in a file's place.
  for (const char* expected : {
           "Out of memory while copying the content directory name",
           "Out of memory while copying object file name",
           "lw_io_alloc_file_read_buffer(): Could not allocate read buffer memory.",
           "Out of memory while allocating imported instance list",
           "Out of memory while copying names into object info array",
           "Out of memory while re-allocating object name index",
           "Out of memory while copying light name",
           "Out of memory while copying background image name",
           "Out of memory while copying group instance name",
           "Out of memory while allocating texture layer",
           "Out of memory while copying texture type name",
           "Out of memory while copying image name",
       })
    EXPECT_EQ(fatal_messages.count(expected), 1u) << expected;
}

} // namespace
