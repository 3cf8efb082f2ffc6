// UV maps and vertex colours of LWO2 objects: per point (VMAP), per polygon
// corner (VMAD), through the split by surface, and only for a host that
// knows the word.
#include "tests/support/lwo2_writer.h"
#include "tests/support/object_run.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lwo2::Map_Entry;

// Two triangles on a shared edge (points 1 and 2), one surface each.  The
// UV map gives every point a value; VMAD gives point 1 another in the
// second triangle: the seam.
std::string seam_object() {
  return lwo2::form(lwo2::tags({"Left", "Right"}) + lwo2::layr(0) +
                    lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
                    lwo2::vmap("TXUV", 2, "uv",
                               {{0, 0, {0.0f, 0.0f}},
                                {1, 0, {0.5f, 0.0f}},
                                {2, 0, {0.0f, 0.5f}},
                                {3, 0, {0.5f, 0.5f}}}) +
                    lwo2::vmap("RGB ", 3, "paint", {{3, 0, {1.0f, 0.5f, 0.25f}}}) +
                    lwo2::pols({{0, 1, 2}, {1, 3, 2}}) + lwo2::ptag_surf({{0, 0}, {1, 1}}) +
                    lwo2::vmad("TXUV", 2, "uv", {{1, 1, {0.75f, 0.25f}}}));
}

std::vector<std::vector<float>> values_of(const nlohmann::json& map) {
  return map["values"].get<std::vector<std::vector<float>>>();
}

} // namespace

TEST(Lwo2Maps, VmadOverridesItsPolygonOnlyWholeAndSplit) {
  for (int16_t explode : {0, 1}) {
    SCOPED_TRACE(explode ? "split" : "whole");
    object_run::Settings s;
    s.explode = explode;
    auto r = object_run::read_bytes(seam_object(), s);
    ASSERT_TRUE(r.ok) << r.printed;
    // Per corner, polygon by polygon: the point's UV except where VMAD
    // gives the second triangle's corner at point 1 its own.
    std::vector<std::vector<std::vector<float>>> uvs, colours;
    for (const auto& object : r.dump["objects"])
      for (const auto& p : object["primitives"]) {
        ASSERT_EQ(p["corner_maps"].size(), 2u);
        EXPECT_EQ(p["corner_maps"][0]["name"], "uv");
        EXPECT_EQ(p["corner_maps"][0]["kind"], "texcoord");
        EXPECT_EQ(p["corner_maps"][1]["kind"], "color");
        EXPECT_EQ(p["corner_maps"][1]["dimension"], 3);
        uvs.push_back(values_of(p["corner_maps"][0]));
        colours.push_back(values_of(p["corner_maps"][1]));
      }
    using V = std::vector<std::vector<float>>;
    const V first = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    const V second = {{0.75f, 0.25f}, {0.5f, 0.5f}, {0, 0.5f}};
    const V first_colour = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const V second_colour = {{0, 0, 0}, {1, 0.5f, 0.25f}, {0, 0, 0}};
    if (explode) {
      ASSERT_EQ(uvs.size(), 2u);
      EXPECT_EQ(uvs[0], first);
      EXPECT_EQ(uvs[1], second);
      EXPECT_EQ(colours[1], second_colour);
    } else {
      ASSERT_EQ(uvs.size(), 1u);
      V both = first;
      both.insert(both.end(), second.begin(), second.end());
      EXPECT_EQ(uvs[0], both);
      V both_colours = first_colour;
      both_colours.insert(both_colours.end(), second_colour.begin(), second_colour.end());
      EXPECT_EQ(colours[0], both_colours);
    }
  }
}

TEST(Lwo2Maps, AHostWithoutTheWordGetsTheSameCallsWithoutMaps) {
  const std::string with_maps = seam_object();
  auto plain = [&](bool extensions) {
    object_run::Settings s;
    s.setup = [extensions] { Kl_Host_Set_Extensions(extensions ? 1 : 0); };
    return object_run::read_bytes(with_maps, s);
  };
  auto knows = plain(true);
  auto not_known = plain(false);
  ASSERT_TRUE(not_known.ok);
  EXPECT_EQ(calls_starting(knows, "Kv_Manipulate_IndexedPolygons(\"").size() -
                calls_starting(not_known, "Kv_Manipulate_IndexedPolygons(\"").size(),
            4u); // two maps on each of the two parts
  for (const auto& object : not_known.dump["objects"])
    for (const auto& p : object["primitives"])
      EXPECT_FALSE(p.contains("corner_maps"));
  // Without the maps' calls the logs are the same.
  std::vector<std::string> filtered;
  for (const std::string& line : knows.calls)
    if (line.find("cornermap") == std::string::npos)
      filtered.push_back(line);
  EXPECT_EQ(filtered, not_known.calls);
}

TEST(Lwo2Maps, MorphMapsBecomeMovesOfEachCorner) {
  // MORF moves point 1 by (0, 0, 1); SPOT puts point 2 at (5, 5, 5) and
  // leaves the rest where they are.  Moves have z turned around.
  const std::string file = lwo2::form(
      lwo2::tags({"Default"}) + lwo2::layr(0) + lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
      lwo2::vmap("MORF", 3, "smile", {{1, 0, {0, 0, 1}}}) +
      lwo2::vmap("SPOT", 3, "frown", {{2, 0, {5, 5, 5}}}) + lwo2::pols({{0, 1, 2}}));
  auto r = object_run::read_bytes(file);
  ASSERT_TRUE(r.ok) << r.printed;
  const auto& maps = r.dump["objects"][0]["primitives"][0]["corner_maps"];
  ASSERT_EQ(maps.size(), 2u);
  using V = std::vector<std::vector<float>>;
  EXPECT_EQ(maps[0]["kind"], "morph");
  EXPECT_EQ(maps[0]["name"], "smile");
  EXPECT_EQ(values_of(maps[0]), (V{{0, 0, 0}, {0, 0, -1}, {0, 0, 0}}));
  EXPECT_EQ(maps[1]["name"], "frown");
  EXPECT_EQ(values_of(maps[1]), (V{{0, 0, 0}, {0, 0, 0}, {5, 4, -5}}));
}

TEST(Lwo2Maps, WeightMapsReachTheHostPerCorner) {
  // A VMAP weight on points 1 and 2, and a VMAD weight for point 0 of the
  // polygon; a point the map does not name weighs 0.
  const std::string file = lwo2::form(
      lwo2::tags({"Default"}) + lwo2::layr(0) +
      lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) +
      lwo2::vmap("WGHT", 1, "bend", {{1, 0, {0.5f}}, {2, 0, {1.0f}}}) +
      lwo2::pols({{0, 1, 2}, {1, 3, 2}}) + lwo2::vmad("WGHT", 1, "bend", {{1, 1, {0.25f}}}));
  auto r = object_run::read_bytes(file);
  ASSERT_TRUE(r.ok) << r.printed;
  const auto& maps = r.dump["objects"][0]["primitives"][0]["corner_maps"];
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0]["kind"], "weight");
  EXPECT_EQ(maps[0]["name"], "bend");
  EXPECT_EQ(maps[0]["dimension"], 1);
  using V = std::vector<std::vector<float>>;
  EXPECT_EQ(values_of(maps[0]), (V{{0}, {0.5f}, {1}, {0.25f}, {0}, {1}}));
  // A host without the word gets the calls of the same file with maps of a
  // type that is not read (PICK, of the same size).
  std::string unread = file;
  for (size_t at; (at = unread.find("WGHT")) != std::string::npos;)
    unread.replace(at, 4, "PICK");
  object_run::Settings plain;
  plain.setup = [] { Kl_Host_Set_Extensions(0); };
  EXPECT_EQ(object_run::read_bytes(file, plain).calls, object_run::read_bytes(unread, plain).calls);
}
