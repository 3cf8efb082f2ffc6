// Layers of an LWO2 object: one object each, below its parent layer even
// when the parent comes later in the file, with its pivot and hidden flag.
#include "tests/support/lwo2_writer.h"
#include "tests/support/object_run.h"
#include "tests/support/scene_import.h"

#include <gtest/gtest.h>

#include <string>

TEST(Lwo2Layers, AChildBelowALaterParentKeepsItsPivotAndAHiddenLayerIsMarked) {
  const std::string triangle =
      lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2::pols({{0, 1, 2}});
  const std::string file = lwo2::form(
      lwo2::tags({"Default"}) + lwo2::layr(1, 0, {1, 2, 3}, "Child", 0) + triangle +
      lwo2::layr(0, 1, {0, 0, 0}, "Root") + triangle + lwo2::layr(2, 0, {0, 0, 0}, "Empty", 0) +
      lwo2::layr(3, 0, {0, 0, 0}, "", 9) + triangle);
  object_run::Settings s;
  s.file_name = "two.lwo";
  s.from_scene = 1;
  auto r = object_run::read_bytes(file, s);
  ASSERT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(r.meshes, 3); // the layer without polygons makes nothing
  EXPECT_EQ(r.polygons, 3);

  const auto& root = object_run::instance_named(r.dump, "two.lwo Root");
  EXPECT_EQ(root["parent"]["name"], "world");
  EXPECT_EQ(root["hidden"], true);
  const auto& child = object_run::instance_named(r.dump, "two.lwo Child");
  EXPECT_EQ(child["parent"]["kind"], "object");
  EXPECT_EQ(child["parent"]["name"], "two.lwo Root");
  EXPECT_EQ(child["hidden"], false);
  const auto& axes = child["localaxes"];
  EXPECT_EQ(axes["flags"][1], 1);
  EXPECT_EQ(axes["matrix"][12], 1.0);
  EXPECT_EQ(axes["matrix"][13], 2.0);
  EXPECT_EQ(axes["matrix"][14], -3.0);
  // A parent number that names no layer leaves the layer at the top; one
  // without a name is named by its number.
  EXPECT_EQ(object_run::instance_named(r.dump, "two.lwo layer 4")["parent"]["name"], "world");
  // The root layer is output first: its names are the call's (the scene
  // reader's).
  EXPECT_EQ(r.instance_name, "two.lwo Root");
  EXPECT_EQ(r.object_name, "two.lwo Root");
}

TEST(Lwo2Layers, AnLwscOneSceneLoadsAnLwo2ObjectWithItsLayers) {
  const std::string object = lwob::write_temp_file(
      lwo2::form(lwo2::tags({"Default"}) + lwo2::layr(0, 0, {0, 0, 0}, "Base") +
                 lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2::pols({{0, 1, 2}}) +
                 lwo2::layr(1, 0, {0, 0, 0}, "Top", 0) +
                 lwob::pnts({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}) + lwo2::pols({{0, 1, 2}})),
      "six.lwo");
  auto run = lights_test::import_scene("LoadObject six.lwo\nLoadObject six.lwo\n", {},
                                       lights_test::finding_objects_in(object));
  ASSERT_EQ(run.result, 0) << run.printed;
  // Two layers once; the second LoadObject is an instance of the first.
  EXPECT_TRUE(object_run::object_named(run.dump, "six.lwo Base").is_object());
  EXPECT_TRUE(object_run::object_named(run.dump, "six.lwo Top").is_object());
  int polygons = 0;
  for (const auto& o : run.dump["objects"])
    for (const auto& p : o["primitives"])
      polygons += static_cast<int>(p["polygons"].size());
  EXPECT_EQ(polygons, 2);
  int base_instances = 0;
  for (const auto& in : run.dump["instances"])
    base_instances += in["master"].is_string() && in["master"] == "six.lwo Base";
  EXPECT_EQ(base_instances, 2);
}
