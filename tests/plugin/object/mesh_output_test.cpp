// Mesh output: whole objects, the split by surface, normals, parents and
// the list of imported instances.
#include "host/kv_toolkit.h"
#include "plugin/object/mesh_output.h"
#include "tests/support/object_run.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using nlohmann::json;
using object_run::instance_named;
using object_run::object_named;
using object_run::read_bytes;
using object_run::Settings;
namespace w = lwob;

namespace {

// Ten points (i, 10 + i, 20 + i); surfaces A, B and C, where C has no
// polygons.  A uses the object's points 7, 3, 9 and 3, 7, 10 (from 1).
std::string three_surfaces(const std::string& surf_chunks = "") {
  std::vector<w::Point> points;
  for (int i = 0; i < 10; ++i)
    points.push_back({float(i), float(10 + i), float(20 + i)});
  return w::form(w::pnts(points) + w::srfs({"A", "B", "C"}) +
                 w::pols({{{6, 2, 8}, 1}, {{0, 1, 2}, 2}, {{2, 6, 9}, 1}}) + surf_chunks);
}

std::string smooth(const std::string& name, const std::string& more = "") {
  return w::surf(name, w::sub_chunk("FLAG", w::u16(4)) + more);
}

} // namespace

TEST(MeshOutput, WholeObjectWithOneSurface) {
  auto r = read_bytes(object_run::minimal_object());
  ASSERT_TRUE(r.ok) << r.printed;
  const std::vector<std::string> expected = {
      "Import_IO_Check_For_Abort([20, 12, 90, 0, 0])",
      "Import_IO_Check_For_Abort([20, 56, 90, 0, 0])",
      "Import_IO_MakeAndSaveUniqueName(surface, \"Default\", out)",
      "Kv_Surface(\"Default\", 0)",
      "Import_IO_Check_For_Abort([20, 72, 90, 0, 0])",
      "Import_IO_MakeNameUnique(object, \"object.lwo\", out)",
      "Kv_Object_Define(\"object.lwo\", 0)",
      "Kv_Primitive(indexedpolygons, numpolygons, [1], 1, verticesperpoly, <1 int>, 1, "
      "indiceoffset, [0], 1, clockwise, enabled, on, 1, vertex, [3], <9 float>, <3 int>, 1, "
      "surfacelink, null, 1, 0)",
      "Kv_Object_End(0)",
      "Kv_Surfacelink(surface, \"Default\", object, \"object.lwo\", 0)",
      "Import_IO_Attach_Object_To_World(\"object.lwo\", \"object.lwo\", out, instance, \"world\")",
      "Import_IO_Set_Root_Imported_Instance_Name(\"object.lwo\")",
  };
  EXPECT_EQ(r.calls, expected);
  EXPECT_EQ(r.meshes, 1);
  const json& object = object_named(r.dump, "object.lwo");
  EXPECT_EQ(object["surface"], "Default");
  EXPECT_EQ(object["primitives"][0]["surfaces"], nullptr);
  EXPECT_EQ(object["primitives"][0]["clockwise"], true);
}

TEST(MeshOutput, TwoSurfacesWithoutTheSplit) {
  Settings s;
  s.explode = 0;
  auto r = read_bytes(three_surfaces(), s);
  ASSERT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(r.dump["objects"].size(), 1u);
  const json& prim = object_named(r.dump, "object.lwo")["primitives"][0];
  EXPECT_EQ(prim["surfaces"], json::parse(R"(["A","B","A"])"));
  EXPECT_EQ(prim["points"][6], json::parse("[6, 16, -26]"));
  EXPECT_EQ(prim["polygons"], json::parse("[[7,3,9],[1,2,3],[3,7,10]]"));
  EXPECT_EQ(calls_starting(r, "Kv_Surfacelink(").size(), 0u);
  EXPECT_EQ(calls_starting(r, "Kv_Primitive(")[0].find("surfacelink, <3 string>, 1, 0)") !=
                std::string::npos,
            true)
      << calls_starting(r, "Kv_Primitive(")[0];
}

TEST(MeshOutput, SplitBySurface) {
  auto r = read_bytes(three_surfaces());
  ASSERT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(r.meshes, 2);
  const std::string group = "object.lwo (from object file)";
  EXPECT_EQ(object_named(r.dump, group)["empty_node"], true);
  std::set<std::string> objects;
  for (const json& o : r.dump["objects"])
    objects.insert(o["name"]);
  EXPECT_EQ(objects, (std::set<std::string>{group, "A", "B"})) << "C has no polygons and no mesh";

  const json& a = object_named(r.dump, "A")["primitives"][0];
  EXPECT_EQ(a["points"], json::parse("[[2,12,-22],[6,16,-26],[8,18,-28],[9,19,-29]]"));
  EXPECT_EQ(a["polygons"], json::parse("[[2,1,3],[1,2,4]]"));
  EXPECT_EQ(object_named(r.dump, "A")["surface"], "A");
  const json& b = object_named(r.dump, "B")["primitives"][0];
  EXPECT_EQ(b["points"], json::parse("[[0,10,-20],[1,11,-21],[2,12,-22]]"));
  EXPECT_EQ(b["polygons"], json::parse("[[1,2,3]]"));

  // The group instance under the world, a part instance per mesh under the
  // group object.
  const json& top = instance_named(r.dump, "object.lwo");
  EXPECT_EQ(top["master"], group);
  EXPECT_EQ(top["parent"], json::parse(R"({"kind":"instance","name":"world"})"));
  for (const char* part : {"A", "B"}) {
    SCOPED_TRACE(part);
    const json& in = instance_named(r.dump, part);
    EXPECT_EQ(in["master"], part);
    EXPECT_EQ(in["parent"], json({{"kind", "object"}, {"name", group}}));
  }

  auto split_start =
      std::find(r.calls.begin(), r.calls.end(),
                "Import_IO_MakeNameUnique(object, \"object.lwo (from object file)\", out)");
  std::vector<std::string> from_split(split_start, r.calls.end());
  const std::vector<std::string> expected = {
      "Import_IO_MakeNameUnique(object, \"object.lwo (from object file)\", out)",
      "Kv_Add_Empty_Node(object, \"object.lwo (from object file)\", 0)",
      "Import_IO_MakeNameUnique(instance, \"object.lwo\", out)",
      "Kv_Add_Instance(instance, \"object.lwo\", object, \"object.lwo (from object file)\", 0)",
      "Kv_Attach(instance, \"object.lwo\", instance, \"world\", 0)",
      "Import_IO_Set_Root_Imported_Instance_Name(\"object.lwo\")",
      "Import_IO_SaveHandleName(object, \"object.lwo (from object file)\")",
      "Import_IO_SaveHandleName(instance, \"object.lwo\")",
      "Import_IO_MakeNameUnique(object, \"A\", out)",
      "Kv_Object_Define(\"A\", 0)",
      "Kv_Primitive(indexedpolygons, numpolygons, [2], 1, verticesperpoly, <2 int>, 1, "
      "indiceoffset, [0], 1, clockwise, enabled, on, 1, vertex, [4], <12 float>, <6 int>, 1, "
      "surfacelink, null, 1, 0)",
      "Kv_Object_End(0)",
      "Kv_Surfacelink(surface, \"A\", object, \"A\", 0)",
      "Import_IO_MakeNameUnique(instance, \"A\", out)",
      "Kv_Add_Instance(instance, \"A\", object, \"A\", 0)",
      "Kv_Attach(instance, \"A\", object, \"object.lwo (from object file)\", 0)",
      "Import_IO_SaveHandleName(instance, \"A\")",
      "Import_IO_MakeNameUnique(object, \"B\", out)",
      "Kv_Object_Define(\"B\", 0)",
      "Kv_Primitive(indexedpolygons, numpolygons, [1], 1, verticesperpoly, <1 int>, 1, "
      "indiceoffset, [0], 1, clockwise, enabled, on, 1, vertex, [3], <9 float>, <3 int>, 1, "
      "surfacelink, null, 1, 0)",
      "Kv_Object_End(0)",
      "Kv_Surfacelink(surface, \"B\", object, \"B\", 0)",
      "Import_IO_MakeNameUnique(instance, \"B\", out)",
      "Kv_Add_Instance(instance, \"B\", object, \"B\", 0)",
      "Kv_Attach(instance, \"B\", object, \"object.lwo (from object file)\", 0)",
      "Import_IO_SaveHandleName(instance, \"B\")",
  };
  EXPECT_EQ(from_split, expected);
}

TEST(MeshOutput, NormalsFollowTheSurfaceRecord) {
  // A is smooth (SMAN 1 radian), B is not, C has no SURF chunk.
  std::string surfs = smooth("A", w::sub_chunk("SMAN", w::f32(1.0f))) + w::surf("B");
  for (int16_t normals : {1, 0})
    for (int16_t explode : {1, 0}) {
      SCOPED_TRACE("normals " + std::to_string(normals) + ", split " + std::to_string(explode));
      Settings s;
      s.compute_normals = normals;
      s.explode = explode;
      auto r = read_bytes(three_surfaces(surfs), s);
      ASSERT_TRUE(r.ok) << r.printed;
      auto manipulated = calls_starting(r, "Kv_Manipulate_IndexedPolygons(");
      if (!normals) {
        EXPECT_EQ(manipulated.size(), 0u);
        continue;
      }
      ASSERT_EQ(manipulated.size(), 1u);
      // Whole, the object follows its first surface's record.
      const std::string object = explode ? "A" : "object.lwo";
      EXPECT_EQ(manipulated[0], "Kv_Manipulate_IndexedPolygons(\"" + object +
                                    "\", 0, calcnormals, angle, [57.2957802], 0)");
      EXPECT_EQ(
          calls_starting(r, "Import_IO_Display_Info_Text(\"Creating smoothed vertex normals for "
                            "object: " +
                                object + "\")")
              .size(),
          1u);
      EXPECT_NE(object_named(r.dump, object)["primitives"][0]["normals"], nullptr);
      if (explode) {
        EXPECT_EQ(object_named(r.dump, "B")["primitives"][0]["normals"], nullptr);
      }
    }

  // A surface with no SURF chunk keeps a cleared record: no smoothing.
  auto plain = read_bytes(object_run::minimal_object());
  EXPECT_EQ(calls_starting(plain, "Kv_Manipulate_IndexedPolygons(").size(), 0u);
  auto smoothed =
      read_bytes(w::form(w::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + w::srfs({"Default"}) +
                         w::pols({{{0, 1, 2}, 1}}) + smooth("Default")));
  EXPECT_EQ(calls_starting(smoothed, "Kv_Manipulate_IndexedPolygons(")[0],
            "Kv_Manipulate_IndexedPolygons(\"object.lwo\", 0, calcnormals, angle, [89.5], 0)");
}

TEST(MeshOutput, SceneObjectsUnderAParent) {
  for (int16_t explode : {0, 1}) {
    SCOPED_TRACE(explode);
    Settings s;
    s.read_header = 1;
    s.from_scene = 1;
    s.explode = explode;
    s.parent = "root";
    s.setup = [] { Kv_Add_Empty_Node(Kv_Inquire_Token("object"), "root", 0); };
    auto r = read_bytes(three_surfaces(), s);
    ASSERT_TRUE(r.ok) << r.printed;
    std::set<std::string> listed;
    for (LW_Instance_Node* n = lw_instance_list; n; n = n->next)
      listed.insert(n->name);
    lws_free_imported_instance_list();
    EXPECT_EQ(calls_starting(r, "Import_IO_Set_Root_Imported_Instance_Name(").size(), 0u);
    if (!explode) {
      EXPECT_EQ(r.object_name, "object.lwo");
      EXPECT_EQ(instance_named(r.dump, r.instance_name)["parent"],
                json::parse(R"({"kind":"object","name":"root"})"));
      EXPECT_EQ(
          calls_starting(r, "Import_IO_Attach_Object_To_World(\"object.lwo\", \"object.lwo\", out, "
                            "object, \"root\")")
              .size(),
          1u);
      EXPECT_EQ(listed, std::set<std::string>{r.instance_name});
    } else {
      EXPECT_EQ(r.object_name, "object.lwo (from object file)");
      EXPECT_EQ(r.instance_name, "object.lwo");
      EXPECT_EQ(instance_named(r.dump, "object.lwo")["parent"],
                json::parse(R"({"kind":"object","name":"root"})"));
      EXPECT_EQ(listed, (std::set<std::string>{"A", "B"})) << "the parts, not the group";
    }
  }
}

TEST(MeshOutput, ImportedInstanceList) {
  lws_free_imported_instance_list();
  auto names = [] {
    std::vector<std::string> out;
    for (LW_Instance_Node* n = lw_instance_list; n; n = n->next)
      out.push_back(n->name);
    return out;
  };
  LWS_Add_Instance_To_Imported_List("one");
  LWS_Add_Instance_To_Imported_List("two");
  LWS_Add_Instance_To_Imported_List("one");
  EXPECT_EQ(names(), (std::vector<std::string>{"two", "one"}));

  // Many names stay one node each, however often they come.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5000; ++i)
      LWS_Add_Instance_To_Imported_List(("n" + std::to_string(i)).c_str());
  EXPECT_EQ(names().size(), 5002u);
  EXPECT_EQ(names().front(), "n4999");

  // The scene reader may let the list go by setting it to null.
  std::vector<LW_Instance_Node*> nodes;
  for (LW_Instance_Node* n = lw_instance_list; n; n = n->next)
    nodes.push_back(n);
  lw_instance_list = nullptr;
  for (LW_Instance_Node* n : nodes) {
    Kv_Free_Memory(n->name);
    Kv_Free_Memory(n);
  }
  LWS_Add_Instance_To_Imported_List("one");
  LWS_Add_Instance_To_Imported_List("n7");
  LWS_Add_Instance_To_Imported_List("one");
  EXPECT_EQ(names(), (std::vector<std::string>{"n7", "one"}));
  lws_free_imported_instance_list();
  EXPECT_EQ(lw_instance_list, nullptr);
}
