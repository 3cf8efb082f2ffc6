// Scene objects: finding object files, instancing by comparison name, null
// objects in place of missing or rejected files, pivots and bones.
#include "tests/support/lwob_writer.h"
#include "tests/support/scene_fixture.h"

#include <unistd.h>

#include <climits>
#include <functional>

namespace {

std::string triangle() {
  return lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwob::srfs({"Skin"}) +
                    lwob::pols({{{0, 1, 2}, 1}}));
}

class ObjectsTest : public SceneTest {
protected:
  void TearDown() override {
    if (!saved_cwd_.empty()) {
      EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    }
    SceneTest::TearDown();
  }
  void enter(const std::string& dir) {
    if (saved_cwd_.empty()) {
      char buf[PATH_MAX];
      ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
      saved_cwd_ = buf;
    }
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void set_content_dir(const std::string& dir) {
    Import_IO_Copy_String(&lw_newtek_root_directory, dir.c_str());
  }

  // Instances under the scene's root object, as the dump lists them.
  std::vector<nlohmann::json> scene_instances() const {
    std::vector<nlohmann::json> out;
    for (const auto& i : instances_now())
      if (i["parent"].is_object() && i["parent"]["kind"] == "object" &&
          i["parent"]["name"] == "test.lws (from scene file)")
        out.push_back(i);
    return out;
  }
  bool has_mesh(const nlohmann::json& inst) const {
    if (inst["master"].is_null())
      return false;
    auto object = find(dump()["objects"], inst["master"]);
    return !object.is_null() && object["primitives"].size() == 1;
  }

  std::string saved_cwd_;
};

TEST_F(ObjectsTest, EveryKindOfCandidatePath) {
  struct Case {
    const char* label;
    std::string file; // created, relative to the test folder
    // The name as the scene writes it, given the test folder's absolute path.
    std::function<std::string(const std::string&)> name;
    std::string content; // content directory, relative, or ""
  };
  auto fixed = [](std::string n) { return [n](const std::string&) { return n; }; };
  const std::vector<Case> cases = {
      {"current directory, file name only", "work/cube.lwo", fixed("C:\\Stuff\\Objects\\Cube.LWO"),
       ""},
      {"current directory, one level kept", "work/Objects/Cube.lwo",
       fixed("C:\\Stuff\\Objects\\Cube.lwo"), ""},
      {"content directory and the name as written", "Content/Objects/Cube.lwo",
       fixed("Objects\\CUBE.lwo"), "Content"},
      {"content directory and the file part", "Content/Cube.lwo", fixed("Models\\Cube.lwo"),
       "Content/"},
      {"root of the drive for a relative name", "rooted/Objects/Cube.lwo",
       [](const std::string& d) { return d.substr(1) + "rooted\\Objects\\Cube.lwo"; }, ""},
      {"root of the drive for a drive name", "drive/Cube.lwo",
       [](const std::string& d) { return "D:" + d + "drive\\Cube.lwo"; }, ""},
      {"Amiga volume below the content directory", "Content/Objects/Cube.lwo",
       fixed("Work:Objects/Cube.lwo"), "Content"},
      {"Windows path below the content directory", "Content/Objects/Cube.lwo",
       fixed("E:\\LightWave\\Objects\\Cube.lwo"), "Content"},
      {"beside the scene", "Cube.lwo", fixed("Q:\\Elsewhere\\Cube.lwo"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Kl_Host_Reset();
    harness::restore_default_options();
    reported().clear();
    dir_ = harness::temp_dir("candidates");
    write(c.file, triangle());
    write("work/.keep", "");
    enter(dir_ + "work");
    if (!c.content.empty())
      set_content_dir(dir_ + c.content);
    Import_IO_Initialize("scene", &collect_report);
    live_at_start_ = Kl_Host_Live_Blocks();
    ASSERT_EQ(read_scene("LWSC\n1\nLoadObject " + c.name(dir_) + "\n", "test.lws"), 1);
    auto instances = scene_instances();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_TRUE(has_mesh(instances[0])) << instances[0].dump();
    EXPECT_TRUE(messages().empty());
    Import_IO_Cleanup();
  }
}

TEST_F(ObjectsTest, SearchPathIsTheLastPlace) {
  write("lib/Cube.lwo", triangle());
  write("work/.keep", "");
  enter(dir_ + "work");
  Kl_Host_Set_Search_Path("KL_SEARCHPATH_DEFAULT", (dir_ + "lib").c_str());
  ASSERT_EQ(read_scene("LWSC\nLoadObject X:\\Nowhere\\Cube.lwo\n"), 1);
  auto instances = scene_instances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_TRUE(has_mesh(instances[0]));
  auto search = calls_starting("Kv_Search_And_Open_File(");
  ASSERT_EQ(search.size(), 1u);
  EXPECT_EQ(search[0].rfind("Kv_Search_And_Open_File(\"Cube.lwo\", \"r\", 0, "
                            "\"KL_SEARCHPATH_DEFAULT\"",
                            0),
            0u)
      << search[0];
  EXPECT_EQ(calls_starting("Kv_Fclose_File(").size(), 1u);
}

TEST_F(ObjectsTest, ObjectsAreReadOnceAndInstancedByComparisonName) {
  write("Objects/Cow.lwo", triangle());
  enter(dir_);
  ASSERT_EQ(read_scene("LWSC\n1\nLoadObject Objects\\Cow.lwo\nLoadObject Objects\\Cow.lwo\n"
                       "LoadObject C:\\Other\\Cow.LWO\nLoadObject Objects\\My Car.lwo\n"),
            1);
  auto instances = scene_instances();
  ASSERT_EQ(instances.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(has_mesh(instances[i]));
    EXPECT_EQ(instances[i]["master"], instances[0]["master"]);
  }
  EXPECT_EQ(calls_starting("Kv_Object_Define(").size(), 1u);
  EXPECT_EQ(calls_starting("Kv_Add_Instance(instance, \"" +
                           instances[1]["name"].get<std::string>() + "\", object, ")
                .size(),
            1u);
  // The file name with a space is read whole (and is missing here).
  EXPECT_EQ(messages(),
            std::vector<std::string>{
                "Could not locate Lightwave object file 'my car.lwo' referenced at line number 5 "
                "of scene file '" +
                scene_path_ + "'. Adding null object instead.\n"});
  EXPECT_EQ(instances[3]["name"], "my car.lwo");
  EXPECT_TRUE(instances[3]["master"].is_null());
}

TEST_F(ObjectsTest, MissingFileBecomesANullObjectThatTakesTheMotion) {
  enter(dir_);
  ASSERT_EQ(read_scene("LWSC\n1\n\nLoadObject Objects\\Gone.lwo\n"
                       "ObjectMotion (unnamed)\n9\n1\n5 6 7 0 0 0 1 1 1\n0 0 0 0 0\n"
                       "EndBehavior 1\nAddNullObject gone.lwo\n"),
            1);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"Could not locate Lightwave object file 'gone.lwo' referenced "
                                     "at line number 2 of scene file '" +
                                     scene_path_ + "'. Adding null object instead.\n"});
  auto instances = scene_instances();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0]["name"], "gone.lwo");
  EXPECT_TRUE(instances[0]["master"].is_null());
  EXPECT_NE(instances[1]["name"], "gone.lwo"); // made unique
  // The motion reached the null object as channels.
  ASSERT_FALSE(instances[0]["channels"].empty());
  EXPECT_EQ(instances[0]["channels"][0]["keyframes"][0]["value"], 5.0f);
}

TEST_F(ObjectsTest, RejectedFileKeepsTheParentNumbersAligned) {
  write("Bad.lwo", std::string("FORM\0\0\0\x04LWOX", 12));
  write("Good.lwo", triangle());
  enter(dir_);
  ASSERT_EQ(read_scene("LWSC\nLoadObject Bad.lwo\nLoadObject Good.lwo\nParentObject 1\n"), 1);
  nlohmann::json bad_null = instance("bad.lwo");
  ASSERT_FALSE(bad_null.is_null());
  EXPECT_TRUE(bad_null["master"].is_null());
  ASSERT_EQ(bad_null["children"].size(), 1u);
  nlohmann::json child = instance(bad_null["children"][0]["name"]);
  EXPECT_TRUE(has_mesh(child));
  EXPECT_FALSE(messages().empty()); // the object reader's own message
}

TEST_F(ObjectsTest, PivotPointsAndNewInstancesStartWithout) {
  write("Cow.lwo", triangle());
  enter(dir_);
  ASSERT_EQ(read_scene("LWSC\nLoadObject Cow.lwo\nPivotPoint 1 2 3\nLoadObject cow.lwo\n"
                       "AddBone\nPivotPoint 9 9 9\nParentObject 1\n"),
            1);
  auto instances = scene_instances();
  ASSERT_EQ(instances.size(), 2u);
  auto first = instances[0]["localaxes"];
  EXPECT_EQ(first["matrix"][12], 1.0f);
  EXPECT_EQ(first["matrix"][13], 2.0f);
  EXPECT_EQ(first["matrix"][14], -3.0f);
  EXPECT_EQ(first["flags"][1], 1);
  auto second = instances[1]["localaxes"];
  EXPECT_EQ(second["matrix"][12], 0.0f);
  EXPECT_EQ(second["flags"][1], 0);
  // After AddBone no object is current: the pivot values and the parent
  // number are dropped.
  EXPECT_TRUE(instances[1]["children"].empty());
  EXPECT_TRUE(instances[0]["children"].empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(ObjectsTest, ValueErrorsEndTheRead) {
  write("Cow.lwo", triangle());
  enter(dir_);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ParentObject x",
       message_of("Syntax error. Expecting an integer number.", 2, "ParentObject")},
      {"PivotPoint 1 2", message_of("Expecting a floating point number but premature End-of-file "
                                    "reached instead.",
                                    2, "PivotPoint")},
      {"TargetObject .",
       message_of("Syntax error. Expecting an integer number.", 2, "TargetObject")},
      {"ObjectMotion m 9 1 1 2", message_of("Expecting a floating point number but premature "
                                            "End-of-file reached instead.",
                                            2, "ObjectMotion")},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    reported().clear();
    EXPECT_EQ(read_scene("LWSC\nLoadObject Cow.lwo\n" + line + "\n"), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{message});
  }
  reported().clear();
  EXPECT_EQ(read_scene("LWSC\nLoadObject"), 0);
  EXPECT_EQ(read_scene("LWSC\nAddNullObject\n"), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ObjectsTest, OverlongNamesAndPathsStayInTheirBuffers) {
  enter(dir_);
  std::string deep;
  for (int i = 0; i < 60; ++i)
    deep += "Dir" + std::to_string(i) + "\\";
  std::string long_file(240, 'f');
  ASSERT_EQ(read_scene("LWSC\nLoadObject C:\\" + deep + long_file + ".lwo\nAddNullObject " +
                       std::string(400, 'n') + "\n"),
            1);
  auto instances = scene_instances();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_LE(instances[0]["name"].get<std::string>().size(), 255u);
  EXPECT_EQ(instances[1]["name"], std::string(255, 'n'));
}

} // namespace
