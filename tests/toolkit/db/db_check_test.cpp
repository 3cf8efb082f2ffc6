// The database checker of the robustness tests and fuzz targets: a sound
// database passes, and each invariant, broken by hand, is reported.
#include "host/kv_toolkit.h"
#include "tests/support/basics.h"
#include "tests/support/db_check.h"
#include "tests/support/run_harness.h"
#include "toolkit/db/database_view.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

kl::Instance& instance(kl::Database& d, const char* name) { return *d.instances.find(name); }
kl::Object& object(kl::Database& d, const char* name) { return *d.objects.find(name); }

void hang_below(kl::Database& d, const char* child, const kl::NodeRef& parent) {
  std::vector<kl::NodeRef>& siblings = parent.kind == "instance"
                                           ? instance(d, parent.name.c_str()).children
                                           : object(d, parent.name.c_str()).children;
  instance(d, child).parent = parent;
  instance(d, child).parent_slot = siblings.size();
  siblings.push_back({"instance", child});
}

// Everything the checker looks at, once: a triangle with a surface, normals
// and a texture slot; an instance of it under world; two empty instances
// below the object; a keyed channel on the instance and the camera.  The
// instances are made by the toolkit, the rest by hand on a copy.
kl::Database sound() {
  Kl_Host_Reset();
  EXPECT_EQ(Kv_Object_Define("cube", 0), 1);
  EXPECT_EQ(Kv_Object_End(0), 1);
  EXPECT_EQ(Kv_Add_Instance(tok("instance"), "cube1", tok("object"), "cube", 0), 1);
  EXPECT_EQ(Kv_Attach(tok("instance"), "cube1", tok("instance"), "world", 0), 1);
  for (const char* name : {"light_on_cube", "spare"}) {
    EXPECT_EQ(Kv_Add_Empty_Node(tok("instance"), name, 0), 1);
    EXPECT_EQ(Kv_Attach(tok("instance"), name, tok("object"), "cube", 0), 1);
  }
  kl::Database d = kl::database_view();
  Kl_Host_Reset();

  d.textures.add("Brick");
  d.surfaces.add("Red").attributes = {{"texture", {{"color", {{"texturelink", "Brick"}}}}},
                                      {"sphenvmap", {{"texturelink", "Brick"}}}};
  kl::Object& cube = object(d, "cube");
  cube.surface = "Red";
  kl::IndexedPolygons p;
  p.points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  p.verts_per_poly = {3};
  p.indices = {0, 1, 2};
  p.indice_offset = 1;
  p.surfacelink = {"Red"};
  p.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  p.corner_maps.push_back({"texcoord", "uv", 2, {0, 0, 1, 0, 0, 1}});
  cube.primitives.push_back(p);
  kl::Channel ch;
  ch.name = "position.x";
  ch.keys.resize(2);
  ch.keys[1].time = 4800;
  d.channels.push_back(ch);
  instance(d, "cube1").channels = {0, 1};
  d.cameras.add("lightwave").channels = {1};
  return d;
}

struct BrokenCase {
  const char* what;
  std::function<void(kl::Database&)> breaks;
  const char* reported; // a part of the line the checker must print
};

class BrokenDatabase : public ::testing::TestWithParam<BrokenCase> {};

TEST(DbCheck, ASoundDatabaseAndTheStartStatePass) {
  EXPECT_EQ(db_check::joined(db_check::problems(sound())), "");
  Kl_Host_Reset();
  EXPECT_EQ(db_check::joined(db_check::live_problems()), "");
}

TEST_P(BrokenDatabase, IsReported) {
  kl::Database d = sound();
  GetParam().breaks(d);
  const std::string found = db_check::joined(db_check::problems(d));
  EXPECT_NE(found.find(GetParam().reported), std::string::npos)
      << GetParam().what << ": the checker printed\n"
      << found;
}

const BrokenCase kBroken[] = {
    {"master", [](kl::Database& d) { instance(d, "cube1").master = "sphere"; },
     "instance \"cube1\" has master \"sphere\", which does not exist"},
    {"no_world", [](kl::Database& d) { d.instances.erase("world"); }, "no instance \"world\""},
    {"world_parent",
     [](kl::Database& d) {
       instance(d, "world").parent = {"object", "cube"};
     },
     "\"world\" has a parent"},
    {"no_parent",
     [](kl::Database& d) {
       instance(d, "world").children.clear();
       instance(d, "cube1").parent = {};
     },
     "instance \"cube1\" has no parent"},
    {"missing_parent",
     [](kl::Database& d) {
       instance(d, "cube1").parent = {"instance", "ghost"};
     },
     "its parent \"ghost\" does not exist"},
    {"wrong_slot", [](kl::Database& d) { instance(d, "cube1").parent_slot = 3; },
     "\"cube1\" is not in the children of its parent \"world\""},
    {"stray_child",
     [](kl::Database& d) {
       instance(d, "world").children.push_back({"instance", "light_on_cube"});
     },
     "instance \"world\" lists child \"light_on_cube\", whose parent it is not"},
    {"loop_through_master", [](kl::Database& d) { instance(d, "spare").master = "cube"; },
     "object \"cube\" lies below itself"},
    {"outside_world",
     [](kl::Database& d) {
       object(d, "cube").children.clear();
       hang_below(d, "spare", {"instance", "light_on_cube"});
       hang_below(d, "light_on_cube", {"instance", "spare"});
     },
     "instance \"spare\" does not lie below \"world\""},
    {"point_number_above", [](kl::Database& d) { object(d, "cube").primitives[0].indices[2] = 3; },
     "object \"cube\" primitive 1 polygon 1 uses point 4, outside 1..3"},
    {"point_number_below",
     [](kl::Database& d) { object(d, "cube").primitives[0].indice_offset = 0; },
     "polygon 1 uses point 0, outside 1..3"},
    {"corners_beyond_indices",
     [](kl::Database& d) { object(d, "cube").primitives[0].verts_per_poly = {4}; },
     "polygon 1 has 4 corners, more than the indices left"},
    {"indices_unused",
     [](kl::Database& d) { object(d, "cube").primitives[0].indices.push_back(0); },
     "holds 4 indices, its polygons use 3"},
    {"point_coordinates",
     [](kl::Database& d) { object(d, "cube").primitives[0].points.push_back(0); },
     "holds 10 point coordinates, not three per point"},
    {"polygon_surface",
     [](kl::Database& d) { object(d, "cube").primitives[0].surfacelink = {"Blue"}; },
     "polygon 1 names surface \"Blue\", which does not exist"},
    {"polygon_surface_count",
     [](kl::Database& d) {
       object(d, "cube").primitives[0].surfacelink = {"Red", "Red"};
     },
     "links 2 surfaces to 1 polygons"},
    {"object_surface", [](kl::Database& d) { object(d, "cube").surface = "Blue"; },
     "object \"cube\" names surface \"Blue\""},
    {"normal_count", [](kl::Database& d) { object(d, "cube").primitives[0].normals.resize(6); },
     "holds 6 normal coordinates for 3 corners"},
    {"normal_length", [](kl::Database& d) { object(d, "cube").primitives[0].normals[8] = 2; },
     "corner 3 has a normal that is not of unit length"},
    {"normal_nan",
     [](kl::Database& d) {
       object(d, "cube").primitives[0].normals[0] = std::numeric_limits<float>::quiet_NaN();
     },
     "corner 1 has a normal that is not of unit length"},
    {"corner_map_count",
     [](kl::Database& d) { object(d, "cube").primitives[0].corner_maps[0].values.resize(4); },
     "texcoord map \"uv\" holds 4 values for 3 corners"},
    {"corner_map_dimension",
     [](kl::Database& d) { object(d, "cube").primitives[0].corner_maps[0].dimension = 3; },
     "texcoord map \"uv\" has dimension 3"},
    {"corner_map_kind",
     [](kl::Database& d) { object(d, "cube").primitives[0].corner_maps[0].kind = "pick"; },
     "pick map \"uv\" is of no known kind"},
    {"weight_map_dimension",
     [](kl::Database& d) { object(d, "cube").primitives[0].corner_maps[0].kind = "weight"; },
     "weight map \"uv\" has dimension 2"},
    {"corner_map_nan",
     [](kl::Database& d) {
       object(d, "cube").primitives[0].corner_maps[0].values[1] =
           std::numeric_limits<float>::infinity();
     },
     "texcoord map \"uv\" holds a value that is not finite"},
    {"keys_reversed", [](kl::Database& d) { d.channels[0].keys[0].time = 9600; },
     "key 2 at time 4800 comes before the key before it at 9600"},
    {"half_behaviours", [](kl::Database& d) { d.channels[0].prebehavior = "repeat"; },
     "(position.x) has one of its two behaviours"},
    {"span_nan",
     [](kl::Database& d) {
       d.channels[0].keys[1].span = "hermite";
       d.channels[0].keys[1].span_params[1] = std::numeric_limits<float>::infinity();
     },
     "key 2 has a span parameter that is not finite"},
    {"handle_side",
     [](kl::Database& d) {
       d.channels[0].keys[1].span = "bezier2d";
       d.channels[0].keys[1].span_params[0] = 100;
     },
     "key 2 has a 2D Bezier handle on the wrong side of its key"},
    {"instance_channel", [](kl::Database& d) { instance(d, "cube1").channels[1] = 2; },
     "instance \"cube1\" names channel 2, which does not exist"},
    {"camera_channel", [](kl::Database& d) { d.cameras.find("lightwave")->channels = {-1}; },
     "camera \"lightwave\" names channel -1"},
    {"texture_slot",
     [](kl::Database& d) {
       d.surfaces.find("Red")->attributes["texture"]["color"]["texturelink"] = "Marble";
     },
     "surface \"Red\" texture slot \"color\" names texture \"Marble\", which does not exist"},
    {"reflection_map", [](kl::Database& d) { d.textures.erase("Brick"); },
     "surface \"Red\" reflection map names texture \"Brick\""},
    {"light_channel",
     [](kl::Database& d) {
       d.lights.find("defaultambient")->channels = {0, 7};
     },
     "light \"defaultambient\" names channel 7, which does not exist"},
    {"light_parent",
     [](kl::Database& d) {
       d.lights.find("defaultambient")->parent = {"instance", "ghost"};
     },
     "light \"defaultambient\" hangs below instance \"ghost\", which does not exist"},
    {"light_parent_kind",
     [](kl::Database& d) {
       d.lights.find("defaultambient")->parent = {"camera", "lightwave"};
     },
     "light \"defaultambient\" hangs below camera \"lightwave\""},
    {"envelope_channel", [](kl::Database& d) { instance(d, "cube1").envelope_channels = {3}; },
     "instance \"cube1\" envelope names channel 3, which does not exist"},
    {"dissolve",
     [](kl::Database& d) {
       instance(d, "cube1").dissolve = std::numeric_limits<float>::quiet_NaN();
     },
     "instance \"cube1\" has a dissolve that is not a number"},
    {"morph_amount",
     [](kl::Database& d) {
       instance(d, "cube1").morph_amount = std::numeric_limits<float>::infinity();
     },
     "instance \"cube1\" has a morph amount that is not a number"},
    {"polygon_size",
     [](kl::Database& d) {
       instance(d, "cube1").polygon_size = std::numeric_limits<float>::quiet_NaN();
     },
     "instance \"cube1\" has a polygon size that is not a number"},
    {"morph_target",
     [](kl::Database& d) {
       instance(d, "cube1").morph_target = {"instance", "ghost"};
     },
     "instance \"cube1\" morphs towards instance \"ghost\", which does not exist"},
    {"morph_target_kind",
     [](kl::Database& d) {
       instance(d, "cube1").morph_target = {"object", "cube"};
     },
     "instance \"cube1\" morphs towards object \"cube\", which does not exist"},
    {"instance_of_master", [](kl::Database& d) { d.instances_by_master["cube"].clear(); },
     "instance \"cube1\" is missing from the instances of its master \"cube\""},
    {"stray_instance_of_master",
     [](kl::Database& d) { d.instances_by_master["cube"].insert("spare"); },
     "the instances of \"cube\" list \"spare\", which is not one"},
};

INSTANTIATE_TEST_SUITE_P(DbCheck, BrokenDatabase, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.what); });

// Two databases differ in each part the comparison covers.
struct ChangeCase {
  const char* what;
  std::function<void(kl::Database&)> change;
  const char* reported;
};

class ChangedDatabase : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedDatabase, IsTold) {
  const kl::Database before = sound();
  kl::Database after = sound();
  ASSERT_EQ(db_check::first_difference(before, after), "");
  GetParam().change(after);
  EXPECT_NE(db_check::first_difference(before, after).find(GetParam().reported), std::string::npos)
      << GetParam().what << ": " << db_check::first_difference(before, after);
}

const ChangeCase kChanges[] = {
    {"point", [](kl::Database& d) { object(d, "cube").primitives[0].points[4] = 0.5f; },
     "objects \"cube\" differs"},
    {"normal_angle", [](kl::Database& d) { object(d, "cube").primitives[0].normals_angle = 30; },
     "objects \"cube\" differs"},
    {"corner_map_value",
     [](kl::Database& d) { object(d, "cube").primitives[0].corner_maps[0].values[5] = 0.5f; },
     "objects \"cube\" differs"},
    {"new_object", [](kl::Database& d) { d.objects.add("ball"); }, "objects: 1 live of 1"},
    {"erased_object", [](kl::Database& d) { d.objects.erase("cube"); }, "objects: 1 live of 1"},
    {"matrix", [](kl::Database& d) { instance(d, "cube1").matrix[12] = 1; },
     "instances \"cube1\" differs"},
    {"localaxes", [](kl::Database& d) { instance(d, "cube1").localaxes.flags[2] = 1; },
     "instances \"cube1\" differs"},
    {"txtrparam", [](kl::Database& d) { instance(d, "cube1").txtrparam["x"] = 1; },
     "instances \"cube1\" differs"},
    {"surface", [](kl::Database& d) { d.surfaces.find("Red")->attributes["color"] = 1; },
     "surfaces \"Red\" differs"},
    {"texture", [](kl::Database& d) { d.textures.add("Wood"); }, "textures"},
    {"light", [](kl::Database& d) { d.lights.find("defaultambient")->attributes["x"] = 1; },
     "lights \"defaultambient\" differs"},
    {"camera", [](kl::Database& d) { d.cameras.find("lightwave")->channels = {}; },
     "cameras \"lightwave\" differs"},
    {"key", [](kl::Database& d) { d.channels[0].keys[1].tension = 0.5f; },
     "channel 1 (position.x) differs"},
    {"span", [](kl::Database& d) { d.channels[0].keys[1].span_params[3] = 0.5f; },
     "channel 1 (position.x) differs"},
    {"behaviour", [](kl::Database& d) { d.channels[0].postbehavior = "linear"; },
     "channel 1 (position.x) differs"},
    {"channel_count", [](kl::Database& d) { d.channels.emplace_back(); }, "channels: 1 against 2"},
    {"background", [](kl::Database& d) { d.background["color"] = 1; }, "background"},
    {"animation", [](kl::Database& d) { d.animation["fps"] = 30; }, "animation"},
    {"options", [](kl::Database& d) { d.options["x"] = 1; }, "options"},
    {"fog", [](kl::Database& d) { d.fog["type"] = "linear"; }, "fog"},
    {"saved_handles",
     [](kl::Database& d) {
       d.saved_handles.push_back({"instance", "cube1"});
     },
     "saved handle"},
    {"root", [](kl::Database& d) { d.root_imported_instance = "cube1"; }, "root imported"},
    {"open_definition", [](kl::Database& d) { d.object_being_defined = "cube"; },
     "object being defined"},
    {"reserved_name", [](kl::Database& d) { d.reserved_names["surface"].insert("Red_1"); },
     "reserved unique names"},
    {"name_suffix", [](kl::Database& d) { d.name_suffix["surface\nRed"] = 2; },
     "reserved unique names"},
    {"class_storage", [](kl::Database& d) { d.class_storage.aux = 4; }, "class storage"},
    {"dissolve", [](kl::Database& d) { instance(d, "cube1").dissolve = 0.5f; },
     "instances \"cube1\" differs"},
    {"hidden", [](kl::Database& d) { instance(d, "cube1").hidden = true; },
     "instances \"cube1\" differs"},
    {"morph_target",
     [](kl::Database& d) {
       instance(d, "cube1").morph_target = {"instance", "spare"};
     },
     "instances \"cube1\" differs"},
    {"morph_amount", [](kl::Database& d) { instance(d, "cube1").morph_amount = 1.0f; },
     "instances \"cube1\" differs"},
    {"morph_surfaces", [](kl::Database& d) { instance(d, "cube1").morph_surfaces = false; },
     "instances \"cube1\" differs"},
    {"polygon_size", [](kl::Database& d) { instance(d, "cube1").polygon_size = 0.0f; },
     "instances \"cube1\" differs"},
    {"envelope_channels", [](kl::Database& d) { instance(d, "cube1").envelope_channels = {1}; },
     "instances \"cube1\" differs"},
    {"light_parent",
     [](kl::Database& d) {
       d.lights.find("defaultambient")->parent = {"instance", "cube1"};
     },
     "lights \"defaultambient\" differs"},
    {"light_channels", [](kl::Database& d) { d.lights.find("defaultambient")->channels = {1}; },
     "lights \"defaultambient\" differs"},
    {"instances_by_master", [](kl::Database& d) { d.instances_by_master["cube"].insert("x"); },
     "the instances by master object differ"},
};

INSTANTIATE_TEST_SUITE_P(DbCheck, ChangedDatabase, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(DbCheck, NotANumberFromAFileEqualsItself) {
  kl::Database a = sound();
  object(a, "cube").primitives[0].points[0] = std::numeric_limits<float>::quiet_NaN();
  const kl::Database b = a;
  EXPECT_EQ(db_check::first_difference(a, b), "");
}

TEST(DbCheck, UnchangedSinceToldOfChangesAndOfLiveBlocks) {
  Kl_Host_Reset();
  const db_check::Snapshot before = db_check::snapshot();
  EXPECT_EQ(db_check::joined(db_check::unchanged_since(before)), "");

  void* block = Kv_Alloc_Memory(0, 1, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(db_check::joined(db_check::unchanged_since(before)),
            "1 toolkit block(s) left live by the run\n");
  Kv_Free_Memory(block);

  Kl_Host_Set_Text_Sink([](const char*, void*) {}, nullptr);
  ASSERT_EQ(Kv_Surface("Red", 0), 1);
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
  EXPECT_EQ(db_check::joined(db_check::unchanged_since(before)),
            "the database is not the one before the run: surfaces: 0 live of 0 entries, "
            "against 1 live of 1\n");
  Kl_Host_Reset();
}

TEST(DbCheck, AWholeImportKeepsEveryInvariant) {
  const harness::Run run = harness::convert(std::string(LW_SOURCE_DIR) + "/examples/house.lwo");
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(db_check::joined(db_check::live_problems()), "");
  Kl_Host_Reset();
}

} // namespace
