// Lights below objects: a ParentObject inside a light's block belongs to the
// light and never changes an object, and a parented light is placed through
// its parent chain the way the hierarchy places objects.
#include "tests/support/lwob_writer.h"
#include "tests/support/scene_import.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

namespace {

using lights_test::import_scene;
using lights_test::Key;
using lights_test::motion;
using nlohmann::json;
using Vec = std::array<float, 3>;

const json* find_named(const json& list, const std::string& name) {
  for (const json& item : list)
    if (item["name"] == name)
      return &item;
  return nullptr;
}

const json& instance(const harness::Run& run, const std::string& name) {
  static const json none;
  const json* found = find_named(run.dump["instances"], name);
  return found ? *found : none;
}

const json& light(const harness::Run& run, const std::string& name) {
  static const json none;
  const json* found = find_named(run.dump["lights"], name);
  return found ? *found : none;
}

// The world origin of an instance: its matrix times its parents' (row
// vectors), up to the first parent that is not an instance.
Vec world_origin(const harness::Run& run, const std::string& name) {
  std::array<double, 16> m{};
  for (int i = 0; i < 16; ++i)
    m[i] = instance(run, name)["matrix"][i].get<double>();
  for (json p = instance(run, name)["parent"]; p.is_object() && p["kind"] == "instance";
       p = instance(run, p["name"].get<std::string>())["parent"]) {
    const json& pm = instance(run, p["name"].get<std::string>())["matrix"];
    std::array<double, 16> r{};
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        for (int k = 0; k < 4; ++k)
          r[4 * row + col] += m[4 * row + k] * pm[4 * k + col].get<double>();
    m = r;
  }
  return {static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])};
}

Vec vec(const json& v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

void expect_near(const Vec& got, const Vec& want, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
}

// A triangle, as an object file the scene can load.
std::string triangle_file() {
  return lwob::write_temp_file(lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                          lwob::srfs({"Default"}) + lwob::pols({{{0, 1, 2}, 1}})),
                               "a.lwo");
}

// The issue's fixture: an object, a null, and a light below object 1.
std::string mend_scene(const std::string& inside_light_block) {
  return "LoadObject a.lwo\nAddNullObject Null\n" + motion("ObjectMotion", {{5, 0, 0}}) +
         "AddLight\nLightName Light\n" + motion("LightMotion", {{1, 2, 3}}) + inside_light_block +
         "LightType 1\n";
}

TEST(LightParent, AParentObjectInALightBlockParentsTheLightNotAnObject) {
  const std::string object = triangle_file();
  const auto run =
      import_scene(mend_scene("ParentObject 1\n"), {}, lights_test::finding_objects_in(object));
  ASSERT_EQ(run.result, 0) << run.printed;
  // Before the mend the null went below a.lwo (through a group made for it)
  // and the light had no parent.
  const json root = {{"kind", "object"}, {"name", "test.lws (from scene file)"}};
  EXPECT_EQ(instance(run, "Null")["parent"], root);
  EXPECT_EQ(instance(run, "a.lwo")["parent"], root);
  EXPECT_EQ(run.dump["instances"].size(), 4u) << "no group instance";
  EXPECT_EQ(light(run, "Light")["parent"], (json{{"kind", "instance"}, {"name", "a.lwo"}}));
  EXPECT_EQ(calls_starting(run, "Kv_Detach"), std::vector<std::string>{});
}

// Every per-object keyword inside a light's (or the camera's) block leaves
// every object as the same scene without that line leaves it.
TEST(LightParent, PerObjectKeywordsInsideALightOrCameraBlockTouchNoObject) {
  const std::string object = triangle_file();
  const std::string envelope = "(envelope)\n  1\n  1\n  1\n  0 0 0 0 0\nEndBehavior 1\n";
  const std::vector<std::string> lines = {
      "ParentObject 1\n",
      "ParentObject 2\n",
      "PivotPoint 1 2 3\n",
      "ObjDissolve 1\n",
      "ObjDissolve " + envelope,
      "MorphTarget 1\n",
      "Metamorph 0.5\n",
      "Metamorph " + envelope,
      "MorphSurfaces 1\n",
      "PolygonSize 0.5\n",
      motion("ObjectMotion", {{7, 8, 9, 10, 20, 30}}),
      "ShadowOptions 7\n",
      "TargetObject 1\n",
  };
  for (const bool keyframe0_only : {false, true}) {
    const std::vector<harness::Word> words = {
        harness::integer("import_keyframe0_only", keyframe0_only ? 1 : 0)};
    const auto plain = import_scene(mend_scene(""), words, lights_test::finding_objects_in(object));
    ASSERT_EQ(plain.result, 0) << plain.printed;
    for (const std::string& line : lines) {
      for (const bool camera : {false, true}) {
        // In the camera's block the line follows the camera's motion.
        const std::string inside = camera ? motion("CameraMotion", {{0, 0, -10}}) + line : line;
        const std::string body = camera ? mend_scene("") + inside : mend_scene(inside);
        const auto run = import_scene(body, words, lights_test::finding_objects_in(object));
        ASSERT_EQ(run.result, 0) << line << run.printed;
        EXPECT_EQ(run.dump["instances"], plain.dump["instances"])
            << line << (camera ? " after CameraMotion" : " after AddLight")
            << (keyframe0_only ? ", first key only" : "");
        EXPECT_EQ(run.dump["objects"], plain.dump["objects"]) << line;
      }
    }
  }
}

// Base: at (10, 0, 0), heading 90, scale 2, pivot (1, 0, 0).  Arm below
// Base at (0, 5, 0); Marker below Arm at (0, 0, 3); the light below Arm at
// (0, 0, 3) too, without rotation.
std::string chain_scene(int light_type) {
  return "AddNullObject Base\n"
         "ObjectMotion (unnamed)\n  9\n  1\n  10 0 0 90 0 0 2 2 2\n  0 0 0.0 0.0 0.0\n"
         "EndBehavior 1\n"
         "PivotPoint 1 0 0\n"
         "AddNullObject Arm\n" +
         motion("ObjectMotion", {{0, 5, 0}}) + "ParentObject 1\nAddNullObject Marker\n" +
         motion("ObjectMotion", {{0, 0, 3}}) + "ParentObject 2\nAddLight\nLightName Lamp\n" +
         motion("LightMotion", {{0, 0, 3}, {0, 0, 6, 0, 0, 0, 30}}) + "ParentObject 2\nLightType " +
         std::to_string(light_type) + "\n";
}

// Hand computation, row vectors, z negated on reading (LightWave z = 3 is
// -3 here).  Arm adds (0, 5, 0): (0, 5, -3).  Base: scale 2 gives
// (0, 10, -6); the pivot is taken off: (-1, 10, -6); heading 90 turns
// (x, y, z) into (-z, y, x): (6, 10, -1); then (10, 0, 0) is added:
// (16, 10, -1).  A direction goes through the scale and the heading only:
// the spot's (0, 0, -1) becomes (0, 0, -2), then (2, 0, 0), that is
// (1, 0, 0); the distant light's (0, 0, 1) becomes (-1, 0, 0).  With no
// geometry in the scene the spot aims 4 units along its direction.
constexpr Vec kLampAt = {16, 10, -1};

TEST(LightParent, AParentedLightIsPlacedThroughItsParentChain) {
  for (const bool keyframe0_only : {true, false}) {
    const std::vector<harness::Word> words = {
        harness::integer("import_keyframe0_only", keyframe0_only ? 1 : 0)};
    const std::string mode = keyframe0_only ? "first key only" : "animated";
    {
      const auto run = import_scene(chain_scene(2), words);
      ASSERT_EQ(run.result, 0) << run.printed;
      const json& a = light(run, "Lamp")["attributes"];
      expect_near(vec(a["shinefrom"]), kLampAt, "spot shinefrom, " + mode);
      expect_near(vec(a["shineat"]), {20, 10, -1}, "spot shineat, " + mode);
      // The object the host places at the same spot agrees (matrices are
      // only there with the first key alone; animated objects have channels).
      if (keyframe0_only)
        expect_near(world_origin(run, "Marker"), kLampAt, "Marker in the host");
      EXPECT_EQ(light(run, "Lamp")["parent"], (json{{"kind", "instance"}, {"name", "Arm"}}));
    }
    {
      const auto run = import_scene(chain_scene(1), words);
      ASSERT_EQ(run.result, 0) << run.printed;
      expect_near(vec(light(run, "Lamp")["attributes"]["shinefrom"]), kLampAt,
                  "point shinefrom, " + mode);
    }
    {
      const auto run = import_scene(chain_scene(0), words);
      ASSERT_EQ(run.result, 0) << run.printed;
      expect_near(vec(light(run, "Lamp")["attributes"]["shinedir"]), {-1, 0, 0},
                  "distant shinedir, " + mode);
    }
  }
}

TEST(LightParent, AParentNumberNamingNoObjectLeavesTheLightUnparentedWithAWarning) {
  const std::string object = triangle_file();
  struct Case {
    const char* line;
    bool warned;
  };
  const Case cases[] = {
      {"ParentObject 3\n", true}, {"ParentObject 0\n", false}, {"ParentObject -4\n", false}};
  for (const Case& c : cases) {
    const auto run = import_scene(mend_scene(c.line), {}, lights_test::finding_objects_in(object));
    ASSERT_EQ(run.result, 0) << run.printed;
    EXPECT_EQ(light(run, "Light")["parent"], json()) << c.line;
    expect_near(vec(light(run, "Light")["attributes"]["shinefrom"]), {1, 2, -3}, c.line);
    const std::vector<std::string> warning = {
        R"(Import_IO_Report_Error(3, "A 'parent' number (3) of light 'Light' names no object of )"
        R"(the 2 in the scene; the light is left unparented.\n"))"};
    EXPECT_EQ(calls_starting(run, "Import_IO_Report_Error"),
              c.warned ? warning : std::vector<std::string>{})
        << c.line;
  }
}

} // namespace
