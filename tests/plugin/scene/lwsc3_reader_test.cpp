// LightWave 6+ scenes (LWSC 2 to 5) over LWOB objects: items and their hex
// ids, ParentItem resolved at the end (also forward), pivots, instancing,
// lights, the camera, envelope values, bones, and blocks and plug-ins
// passed over by depth with a bound.
#include "tests/support/lwob_writer.h"
#include "tests/support/scene_fixture.h"

#include <cmath>
#include <string>

namespace {

std::string triangle() {
  return lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwob::srfs({"Skin"}) +
                    lwob::pols({{{0, 1, 2}, 1}}));
}

class Lwsc3Test : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    write("Objects/Cow.lwo", triangle());
    write("Objects/Ball.lwo", triangle());
    // Relative object names are relative to the content directory.
    Import_IO_Copy_String(&lw_newtek_root_directory, dir_.c_str());
    live_at_start_ = Kl_Host_Live_Blocks();
  }
  // The instances above one, nearest first.
  std::vector<std::string> ancestors(const std::string& name) const {
    std::vector<std::string> up;
    nlohmann::json at = instance(name);
    while (!at.is_null() && at["parent"].is_object() && up.size() < 20) {
      const std::string p = at["parent"]["name"];
      up.push_back(p);
      at = instance(p);
      if (at.is_null()) { // an object: its instance holds it
        const nlohmann::json all = instances_now();
        for (const auto& i : all)
          if (i["master"] == p)
            at = i;
      }
    }
    return up;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
      if (x == s)
        return true;
    return false;
  }
  nlohmann::json channel(const std::string& inst, const std::string& name) const {
    const nlohmann::json channels = instance(inst)["channels"];
    for (const auto& ch : channels)
      if (ch["name"] == name)
        return ch;
    return nullptr;
  }
};

const char* kItems = "LWSC\n5\n\nFirstFrame 1\nLastFrame 60\nFramesPerSecond 24\n"
                     "LoadObjectLayer 1 10000000 Objects/Cow.lwo\n"
                     "ObjectMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  2\n"
                     "  Key 1 0 3 0 0 0 0 0 0\n  Key 3 1 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                     "Channel 3\n{ Envelope\n  1\n  Key 1.5707963 0 0 0 0 0 0 0 0\n"
                     "  Behaviors 1 1\n}\n"
                     "PivotPosition 0 1 2\n"
                     "LoadObjectLayer 1 10000001 Objects/Ball.lwo\nParentItem 10000002\n"
                     "PivotPosition 1 0 0\n"
                     "AddNullObject 10000002 Handle\nParentItem 10000000\n"
                     "LoadObjectLayer 1 10000003 Objects/Cow.lwo\n"
                     "AddBone 40000000\nBoneName Leg\nBoneMotion\nNumChannels 9\nChannel 0\n"
                     "{ Envelope\n  1\n  Key 9 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                     "AddLight 20000000\nLightName Lamp\nLightColor 1 0.5 0\n"
                     "LightIntensity (envelope)\n{ Envelope\n  2\n  Key 0.25 0 0 0 0 0 0 0 0\n"
                     "  Key 1 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                     "LightType 4\nParentItem 10000000\n"
                     "LightMotion\nNumChannels 9\nChannel 1\n{ Envelope\n  1\n"
                     "  Key 5 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                     "Plugin LightHandler 1 AreaLight\nAddLight\nEndPlugin\n"
                     "AddCamera 30000000\nCameraName Cam\nCameraMotion\nNumChannels 6\nChannel 2\n"
                     "{ Envelope\n  1\n  Key -6 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                     "ZoomFactor 2.5\n"
                     "AmbientColor 1 0.5 0.25\n";

TEST_F(Lwsc3Test, ItemsParentsPivotsLightsAndCamera) {
  ASSERT_EQ(read_scene(kItems), 1);
  const auto warnings = messages(3);
  EXPECT_TRUE(has(warnings, "Light 'Lamp' is an area light; it is imported as a point light.\n"));
  EXPECT_TRUE(has(warnings, "The scene's 1 bones are not imported (they are counted and passed "
                            "over).\n"));
  EXPECT_TRUE(messages(4).empty()) << messages(4)[0];

  // The root, Cow (read once, instanced twice) and Ball.  Cow has children,
  // so its placement moves to the group above its mesh (cow.lwo_2), as in
  // LWSC 1; the null hangs below that group, the ball below the null.
  EXPECT_EQ(dump()["objects"].size(), 3u);
  EXPECT_FALSE(instance("cow.lwo_1").is_null());
  const std::string cow = "cow.lwo_2";
  EXPECT_EQ(ancestors("cow.lwo")[0], cow);
  EXPECT_EQ(ancestors("Handle")[0], cow);
  EXPECT_EQ(ancestors("ball.lwo")[0], "Handle");

  // Pivots: (0, 1, 2) with z turned round.
  const auto axes = instance(cow)["localaxes"];
  EXPECT_EQ(axes["matrix"][12], 0.0);
  EXPECT_EQ(axes["matrix"][13], 1.0);
  EXPECT_EQ(axes["matrix"][14], -2.0);

  // Channel 0 in seconds: keys at 0 and 4800; the span into the second is
  // linear (keyspans); heading 90 degrees turned round.
  const auto x = channel(cow, "position.x");
  ASSERT_EQ(x["keyframes"].size(), 2u);
  EXPECT_EQ(x["keyframes"][1]["time"], 4800);
  EXPECT_EQ(x["keyframes"][1]["value"], 3.0);
  EXPECT_EQ(x["keyframes"][1]["span"], "linear");
  const auto h = channel(cow, "rotation.heading");
  ASSERT_EQ(h["keyframes"].size(), 1u);
  EXPECT_NEAR(h["keyframes"][0]["value"].get<double>(), -1.5707963, 1e-6);
  EXPECT_EQ(instance("ball.lwo")["localaxes"]["matrix"][12], 1.0);

  // The light: the envelope's first value, a point light at y 5 below Cow.
  nlohmann::json lamp = find(dump()["lights"], "Lamp");
  ASSERT_FALSE(lamp.is_null());
  EXPECT_EQ(lamp["attributes"]["intensity"], 0.25);
  // Its intensity envelope (0.25 at frame 0, 1 at frame 24) on channel 19.
  bool intensity_keys = false;
  for (const auto& ch : lamp["channels"])
    if (ch["slot"] == 19)
      intensity_keys = ch["keyframes"].size() == 2 && ch["keyframes"][1]["time"] == 4800 &&
                       ch["keyframes"][1]["value"] == 1.0;
  EXPECT_TRUE(intensity_keys);
  EXPECT_EQ(lamp["attributes"]["model"], "point");
  EXPECT_EQ(lamp["attributes"]["color"], nlohmann::json({1.0, 0.5, 0.0}));
  EXPECT_EQ(dump()["lights"].size(), 2u); // the ambient light and Lamp, none from the plug-in
  // The camera at its first key (z turned round), zoomed by 2.5.
  const auto camera = dump()["cameras"];
  ASSERT_EQ(camera.size(), 1u);
  EXPECT_EQ(camera[0]["attributes"]["lookfrom"], nlohmann::json({0.0, 0.0, 6.0}));
  EXPECT_EQ(camera[0]["attributes"]["window"], nlohmann::json({4.0, 4.0}));
}

TEST_F(Lwsc3Test, TheFirstKeyOnlyGivesAFixedPlacement) {
  lw_import_keyframe0_only = 1;
  ASSERT_EQ(read_scene("LWSC\n3\n\nAddNullObject Mover\nObjectMotion\nNumChannels 9\n"
                       "Channel 0\n{ Envelope\n  2\n  Key 2 0 3 0 0 0 0 0 0\n"
                       "  Key 5 1 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\nChannel 2\n"
                       "{ Envelope\n  1\n  Key 4 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"),
            1);
  const auto mover = instance("Mover");
  EXPECT_TRUE(mover["channels"].empty());
  EXPECT_EQ(mover["matrix"][12], 2.0);
  EXPECT_EQ(mover["matrix"][14], -4.0);
  EXPECT_TRUE(calls_starting("Import_IO_Get_DefaultAnimationChannelPtrs").empty());
}

TEST_F(Lwsc3Test, Format2NumbersObjectsAndKeepsDegrees) {
  ASSERT_EQ(read_scene("LWSC\n2\n\nLoadObject Objects/Cow.lwo\nObjectMotion (unnamed)\n  9\n"
                       "  1\n  1 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n"
                       "  1\n  90 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n  1\n  0 0 2 0 0 0\n"
                       "  1\n  1 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n  1\n  1 0 2 0 0 0\n"
                       "Pre/PostBehavior 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                       "AddNullObject Child\nParentObject 1\nAmbientColor 255 0 0\n"),
            1);
  // Object 1 is Cow: its placement is on the group above its mesh, which
  // the null hangs below.
  const std::string cow = ancestors("cow.lwo")[0];
  EXPECT_EQ(ancestors("Child")[0], cow);
  const auto h = channel(cow, "rotation.heading");
  ASSERT_EQ(h["keyframes"].size(), 1u);
  EXPECT_NEAR(h["keyframes"][0]["value"].get<double>(), -1.5707963, 1e-6);
  EXPECT_EQ(find(dump()["lights"], "defaultambient")["attributes"]["color"],
            nlohmann::json({1.0, 0.0, 0.0}));
}

TEST_F(Lwsc3Test, BlocksAndPluginsArePassedOverByDepth) {
  // Items inside blocks and plug-ins are not items of the scene.
  ASSERT_EQ(read_scene("LWSC\n3\n\n{ Outer\n  { Inner\n    LoadObjectLayer 1 Objects/Cow.lwo\n"
                       "  }\n  AddLight\n}\nPlugin A 1 X\n  Plugin B 1 Y\n  LoadObject "
                       "Objects/Ball.lwo\n  EndPlugin\n  AddNullObject Hidden\nEndPlugin\n"
                       "AddNullObject Seen\n"),
            1);
  EXPECT_EQ(dump()["objects"].size(), 1u);
  EXPECT_FALSE(instance("Seen").is_null());
  EXPECT_TRUE(instance("Hidden").is_null());

  // Deeper than the bound: the read stops with an error.
  std::string deep = "LWSC\n3\n\n";
  for (int i = 0; i < 300; ++i)
    deep += "{ B\n";
  EXPECT_EQ(read_scene(deep, "deep.lws"), 0);
  ASSERT_EQ(messages(4).size(), 1u);
  EXPECT_NE(messages(4)[0].find("Blocks nested deeper than 256"), std::string::npos);

  // A block left open at the end: a warning, the scene stands.
  EXPECT_EQ(read_scene("LWSC\n3\n\nAddNullObject Before\n{ Open\n  Key 1 2 3\n", "open.lws"), 1);
  EXPECT_FALSE(instance("Before").is_null());
}

TEST_F(Lwsc3Test, LongLinesAndBadValuesAreBoundedByTheirLine) {
  // A name longer than a line is cut at the line's bound; values that are
  // not numbers are told and passed over.
  std::string text = "LWSC\n4\n\nAddNullObject 10000000 " + std::string(9000, 'n') + "\n" +
                     "PivotPosition 1 x 3\nParentItem zz\nFirstFrame nan\n" +
                     "AddNullObject 10000001 Two\nParentItem 10000000\n";
  ASSERT_EQ(read_scene(text), 1);
  EXPECT_EQ(messages(3).size(), 3u);
  EXPECT_FALSE(instance("Two").is_null());
  EXPECT_EQ(ancestors("Two").size() >= 1, true);
}

std::string lwsc3_zoom_and_cone_scene() {
  // The second key of each envelope is stepped (span type 4).
  const std::string two_keys =
      "(envelope)\n{ Envelope\n  2\n  Key 40 0 0 0 0 0 0 0 0\n  Key 10 1 4 0 0 0 0 0 0\n"
      "  Behaviors 1 1\n}\n";
  const std::string one_key = "{ Envelope\n  1\n  Key 5 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
  return "LWSC\n3\n\nAddNullObject 10000000 N\nAddLight 20000000\nLightName Spot\n"
         "LightMotion\nNumChannels 9\nChannel 1\n" +
         one_key + "LightType 2\nLightConeAngle " + two_keys + "LightEdgeAngle (envelope)\n" +
         one_key + "AddCamera 30000000\nCameraName Cam\nCameraMotion\nNumChannels 6\nChannel 2\n" +
         one_key + "ZoomFactor " + two_keys;
}

TEST_F(Lwsc3Test, ZoomConeAndEdgeEnvelopesKeepTheirFirstKeyAndSaySoToAHostWithoutTheWord) {
  Kl_Host_Set_Extensions(0);
  ASSERT_EQ(read_scene(lwsc3_zoom_and_cone_scene()), 1);
  EXPECT_TRUE(calls_starting("Kv_Light(\"Spot\", viewenvelopes").empty());
  EXPECT_EQ(messages(3), (std::vector<std::string>{
                             "The 'ConeAngle' of light 'Spot' is an envelope of 2 keys; only its "
                             "first key (40) is kept.\n",
                             "The 'ZoomFactor' of the camera is an envelope of 2 keys; only its "
                             "first key (40) is kept.\n"}));
}

// With the word, the envelopes go whole, with their span types (keyspans).
TEST_F(Lwsc3Test, ZoomAndConeEnvelopesGoWholeWithTheirSpansToAHostThatKnowsTheWord) {
  ASSERT_EQ(read_scene(lwsc3_zoom_and_cone_scene()), 1);
  EXPECT_TRUE(messages(3).empty());
  EXPECT_EQ(calls_starting("Kv_Light(\"Spot\", cutoff"),
            std::vector<std::string>{"Kv_Light(\"Spot\", cutoff, [40], 0)"});
  const nlohmann::json d = dump();
  for (const nlohmann::json& envelopes :
       {find(d["lights"], "Spot")["envelopes"], find(d["cameras"], "lightwave")["envelopes"]}) {
    ASSERT_FALSE(envelopes.empty());
    EXPECT_EQ(envelopes[0]["slot"], 0);
    const nlohmann::json& keys = envelopes[0]["keyframes"];
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]["value"], 40);
    EXPECT_EQ(keys[1]["value"], 10);
    EXPECT_EQ(keys[1]["time"], 4800);
    EXPECT_EQ(keys[1]["span"], "stepped");
  }
  // The one-key edge angle is all in its value: its channel has no keys.
  EXPECT_TRUE(find(d["lights"], "Spot")["envelopes"][1]["keyframes"].empty());
}

TEST_F(Lwsc3Test, NoSpecularIsRecordedForEachLight) {
  const std::string motion = "LightMotion\nNumChannels 9\nChannel 1\n{ Envelope\n  1\n"
                             "  Key 5 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
  ASSERT_EQ(read_scene("LWSC\n3\n\nAddNullObject 10000000 N\nAddLight 20000000\n"
                       "LightName Dull\n" +
                       motion + "LightType 1\nNoSpecular 1\nAddLight 20000001\nLightName Shiny\n" +
                       motion + "LightType 1\nNoSpecular 0\nAddLight 20000002\nLightName Plain\n" +
                       motion + "LightType 1\n"),
            1);
  const nlohmann::json none;
  EXPECT_EQ(find(dump()["lights"], "Dull")["attributes"].value("nospecular", none), true);
  EXPECT_EQ(find(dump()["lights"], "Shiny")["attributes"].value("nospecular", none), false);
  EXPECT_EQ(find(dump()["lights"], "Plain")["attributes"].value("nospecular", none), none);
}

} // namespace

// ObjectDissolve and MorphAmount as a value or an envelope block,
// MorphTarget by id (forward too) and MorphSurfaces reach the instance as
// LWSC 1's ObjDissolve, Metamorph, MorphTarget and MorphSurfaces do; a
// pivot rotation turns the local axes.
TEST_F(Lwsc3Test, DissolveMorphsAndPivotRotation) {
  ASSERT_EQ(read_scene("LWSC\n4\n\nFramesPerSecond 30\n"
                       "LoadObjectLayer 1 10000000 Objects/Cow.lwo\n"
                       "ObjectDissolve (envelope)\n{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0 0\n"
                       "  Key 1 1 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                       "MorphTarget 10000001\nMorphAmount (envelope)\n{ Envelope\n  2\n"
                       "  Key 0 0 0 0 0 0 0 0 0\n  Key 0.5 2 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                       "MorphSurfaces 1\nPivotRotation 0 0 0\n"
                       "LoadObjectLayer 1 10000001 Objects/Ball.lwo\nObjectDissolve 0.5\n"
                       "MorphTarget 10000007\nPivotRotation 0.5 0 0\n"),
            1);
  const nlohmann::json cow = instance("cow.lwo");
  EXPECT_EQ(cow["dissolve"], 1.0);
  EXPECT_EQ(cow["hidden"], true);
  EXPECT_EQ(cow["morph"], (nlohmann::json{{"target", {{"kind", "instance"}, {"name", "ball.lwo"}}},
                                          {"amount", 0.0},
                                          {"surfaces", true}}));
  std::vector<std::pair<std::string, double>> last_keys;
  for (const auto& ch : cow["envelope_channels"])
    last_keys.emplace_back(ch["name"], ch["keyframes"].back()["value"].get<double>());
  EXPECT_EQ(last_keys,
            (std::vector<std::pair<std::string, double>>{{"dissolve", 1.0}, {"morphamount", 0.5}}));
  const nlohmann::json ball = instance("ball.lwo");
  EXPECT_EQ(ball["dissolve"], 0.5);
  EXPECT_EQ(ball["hidden"], false);
  EXPECT_EQ(ball["morph"], nullptr);
  EXPECT_EQ(messages(3), (std::vector<std::string>{
                             "A 'MorphTarget' (10000007) of object 'ball.lwo' names no object of "
                             "the scene; the morph is ignored.\n"}));
  // A pivot rotation turns the local axes (a heading of 0.5 degrees, turned
  // round); none leaves them as they were.
  const double heading = -0.5 * 3.141592653589793 / 180.0;
  const nlohmann::json turned = ball["localaxes"]["matrix"];
  EXPECT_NEAR(turned[0].get<double>(), std::cos(heading), 1e-7);
  EXPECT_NEAR(turned[2].get<double>(), -std::sin(heading), 1e-7);
  EXPECT_NEAR(turned[8].get<double>(), std::sin(heading), 1e-7);
  EXPECT_EQ(cow["localaxes"]["matrix"][2], 0.0);
}
