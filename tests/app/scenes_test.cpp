// What lwimport does around a scene: the format check, the content folder
// and the hint for objects that were not found.
#include "tests/app/process.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace {

using app_test::lwimport;
using app_test::Outcome;

const std::string kHouse = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";

TEST(Scenes, ALaterFormatIsRefusedBeforeAnythingIsMade) {
  const std::string dir = harness::temp_dir("scenes");
  harness::write_file(dir + "house.lwo", harness::read_file(kHouse));
  const struct {
    std::string text;
    int code;
    std::string out;
    size_t objects;
  } cases[] = {
      {"LWSC\n2\n\nLoadObject house.lwo\n", 0, "", 5},
      {"LWSC\n6\n\nLoadObjectLayer 1 house.lwo\n", 1,
       "Scene file 'scene.lws' is in LightWave scene format 6; formats 1 to 5 are read.", 0},
      {"LWSC\n  17\r\nLoadObject house.lwo\n", 1,
       "Scene file 'scene.lws' is in LightWave scene format 17; formats 1 to 5 are read.", 0},
      {"LWSC\n1\n\nLoadObject house.lwo\n", 0, "", 5},
      // No number: read as before.
      {"LWSC\n\nLoadObject house.lwo\n", 0, "", 5},
      // A byte-order mark before LWSC is passed over.
      {"\xEF\xBB\xBFLWSC\n1\n\nLoadObject house.lwo\n", 0, "", 5},
      {"\xEF\xBB\xBFLWSC\n3\n\nLoadObjectLayer 1 house.lwo\n", 0, "", 5},
      {"LWSC\n5\n\nLoadObjectLayer 1 10000000 house.lwo\n", 0, "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    harness::write_file(dir + "scene.lws", c.text);
    std::remove((dir + "db.json").c_str());
    Outcome o = lwimport({"--no-statistics", "--dump", "db.json", "scene.lws"}, dir);
    EXPECT_EQ(o.exit_code, c.code) << o.err;
    EXPECT_EQ(o.out, c.out);
    // A refused scene writes no dump.
    if (c.code != 0) {
      EXPECT_EQ(harness::read_file(dir + "db.json"), "");
      continue;
    }
    const auto db = nlohmann::json::parse(harness::read_file(dir + "db.json"));
    EXPECT_EQ(db["objects"].size(), c.objects);
  }
  Outcome probe = lwimport({"--probe", "scene.lws"}, dir);
  EXPECT_EQ(probe.out, "1\n");
}

TEST(Scenes, TheCorpusSceneOfFormat2IsRead) {
  const std::string file = std::string(LW_CORPUS_DIR) + "/newer/LWSC2__move_x_oldformat_56.lws";
  if (harness::read_file(file).empty())
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  const std::string dir = harness::temp_dir("format2");
  Outcome o = lwimport({"--no-statistics", "--dump", "db.json", file}, dir);
  EXPECT_EQ(o.exit_code, 0) << o.err;
  const auto db = nlohmann::json::parse(harness::read_file(dir + "db.json"));
  // The root, the cube's instance (a null until LWO2 objects are read),
  // the light and the camera.
  EXPECT_EQ(db["lights"].size(), 2u);
  EXPECT_EQ(db["cameras"].size(), 1u);
  bool moves = false;
  for (const auto& in : db["instances"])
    for (const auto& ch : in["channels"])
      moves = moves || (ch["name"] == "position.x" && ch["keyframes"].size() == 3);
  EXPECT_TRUE(moves);
}

TEST(Scenes, TheContentFolderIsAboveTheNearestScenesFolder) {
  const std::string scene = "LWSC\n1\n\nLoadObject Objects\\House.lwo\n";
  const std::string elsewhere = harness::temp_dir("elsewhere");
  for (const char* place : {"Content/Scenes/Farm/farm.lws", "Content/scenes/a/Scenes.d/farm.lws",
                            "Content/SCENES/farm.lws"}) {
    SCOPED_TRACE(place);
    const std::string dir = harness::temp_dir("scenes");
    harness::write_file(dir + "Content/Objects/House.LWO", harness::read_file(kHouse));
    const std::string file = harness::write_file(dir + place, scene);
    Outcome o = lwimport({"--no-statistics", file}, elsewhere);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST(Scenes, ObjectsNotFoundEndWithAHint) {
  const std::string dir = harness::temp_dir("scenes");
  const std::string scene =
      harness::write_file(dir + "Content/Scenes/farm.lws",
                          "LWSC\n1\n\nLoadObject Objects\\Cow.lwo\nLoadObject Pig.lwo\n");
  const std::string plain =
      harness::write_file(dir + "plain.lws", "LWSC\n1\n\nLoadObject Cow.lwo\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{scene},
       "lwimport: 2 object files of the scene were not found; the content directory was " + dir +
           "Content/ (give one with --content-dir DIR)"},
      {{plain},
       "lwimport: 1 object file of the scene was not found; no content directory was given "
       "(give one with --content-dir DIR)"},
      {{"--content-dir", dir, plain},
       "lwimport: 1 object file of the scene was not found; the content directory was " + dir +
           " (give one with --content-dir DIR)"},
  };
  for (const auto& [args, hint] : cases) {
    SCOPED_TRACE(hint);
    Outcome o = lwimport(args, dir);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_NE(o.err.find("\n" + hint + "\n"), std::string::npos) << o.err;
  }
  Outcome found = lwimport({kHouse});
  EXPECT_EQ(found.err.find("not found"), std::string::npos) << found.err;
}

} // namespace
