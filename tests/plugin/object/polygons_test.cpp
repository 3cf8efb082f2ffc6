// SRFS and POLS: surface names, polygons, detail polygons and the surface
// of each polygon.
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

using nlohmann::json;
using object_run::read_bytes;
using object_run::Settings;
namespace w = lwob;

namespace {

std::vector<w::Point> grid(int n) {
  std::vector<w::Point> p;
  for (int i = 0; i < n; ++i)
    p.push_back({float(i), float(i % 7), 0});
  return p;
}

// The object read whole (no split), so that one primitive shows every
// polygon with its surface.
const json& whole_primitive(const object_run::Read& r, const std::string& object = "object.lwo") {
  return object_run::object_named(r.dump, object)["primitives"][0];
}

Settings whole() {
  Settings s;
  s.explode = 0;
  return s;
}

} // namespace

TEST(Polygons, DetailPolygonsAndSurfaceNumbers) {
  // Red (no pad) and Blue (pad); a polygon with surface -2 and three detail
  // polygons, one of them a line, one with a negative surface; a point with
  // a negative surface whose detail is kept; surface numbers 5 and 0.
  std::string srfs = w::chunk("SRFS", std::string("Red\0Blue\0\0", 10));
  std::vector<w::Polygon> pols = {
      {{0, 1, 2}, 1},
      {{0, 1, 2, 3}, 2, {{{1, 2, 3}, 1}, {{2, 3}, 1}, {{0, 2, 3}, -1}}},
      {{3}, 1, {{{3, 2, 1}, 2}}},
      {{0, 2, 1}, 5},
      {{1, 0, 3}, 0},
  };
  Settings s = whole();
  s.print_warnings = 1;
  std::string file =
      w::write_temp_file(w::form(w::pnts(grid(4)) + srfs + w::pols(pols)), "Detail.LWO");
  auto r = object_run::read_path(file, s);
  ASSERT_TRUE(r.ok) << r.printed;
  const json& prim = whole_primitive(r, "detail.lwo");
  EXPECT_EQ(prim["polygons"],
            json::parse("[[1,2,3],[1,2,3,4],[2,3,4],[1,3,4],[4,3,2],[1,3,2],[2,1,4]]"));
  EXPECT_EQ(prim["surfaces"], json::parse(R"(["Red","Blue","Red","Red","Blue","Blue","Red"])"));
  EXPECT_EQ(r.polygons, 7);
  EXPECT_EQ(r.indices, 22);
  EXPECT_EQ(r.surfaces, 2);
  // The detail message, once per polygon that has details, with the
  // lower-cased path.
  std::string path = file;
  for (char& c : path)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto message = [&](int details) {
    return "File '" + path + "': A polygon was found which has " + std::to_string(details) +
           " detail polygons. These detail polygons will be imported as separate polygons.";
  };
  EXPECT_EQ(r.printed, message(3) + message(1));
}

TEST(Polygons, SurfaceOrderOfChunksDoesNotMatter) {
  // POLS before SRFS: the polygons still get the names of their numbers.
  std::vector<w::Polygon> pols = {{{0, 1, 2}, 2}, {{0, 2, 3}, 1}};
  auto r = read_bytes(w::form(w::pnts(grid(4)) + w::pols(pols) + w::srfs({"A", "B"})), whole());
  ASSERT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(whole_primitive(r)["surfaces"], json::parse(R"(["B","A"])"));

  // No SRFS at all: one mesh that links no surface.
  auto bare = read_bytes(w::form(w::pnts(grid(4)) + w::pols(pols)));
  ASSERT_TRUE(bare.ok) << bare.printed;
  EXPECT_EQ(calls_starting(bare, "Kv_Surfacelink(").size(), 0u);
  EXPECT_EQ(whole_primitive(bare)["surfaces"], nullptr);
  EXPECT_EQ(whole_primitive(bare)["polygons"].size(), 2u);
}

TEST(Polygons, ReadsStayInsideThePolsChunk) {
  // A polygon whose vertex numbers run past the chunk's end is dropped with
  // the rest of the chunk, a lone last byte is passed over, and the chunks
  // after it are read in step.
  std::string truncated = w::pols_data({{{0, 1, 2}, 1}}) + w::u16(10) + w::u16(0) + w::u16(1);
  std::string odd = w::pols_data({{{0, 2, 3}, 1}}) + "\x01";
  auto r = read_bytes(w::form(w::pnts(grid(4)) + w::srfs({"S"}) + w::chunk("POLS", truncated) +
                              w::chunk("XTRA", "abc")),
                      whole());
  ASSERT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(whole_primitive(r)["polygons"], json::parse("[[1,2,3]]"));

  auto r2 = read_bytes(
      w::form(w::pnts(grid(4)) + w::srfs({"S"}) + w::chunk("POLS", odd) + w::chunk("XTRA", "abc")),
      whole());
  ASSERT_TRUE(r2.ok) << r2.printed;
  EXPECT_EQ(whole_primitive(r2)["polygons"], json::parse("[[1,3,4]]"));
}

TEST(Polygons, ArraysGrowPastTheirSteps) {
  // 150 names (the names array grows at the 100th), 2500 polygons (the
  // polygon arrays grow at the 1000th and 2000th) and one polygon of 9000
  // vertices (the index array needs two steps at once).
  const int points = 9000;
  std::vector<std::string> names;
  for (int i = 1; i <= 150; ++i)
    names.push_back("S" + std::to_string(i));
  std::vector<w::Polygon> pols;
  for (int i = 0; i < 2500; ++i)
    pols.push_back({{uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)}, int16_t(i % 150 + 1)});
  w::Polygon big;
  for (int i = 0; i < points; ++i)
    big.vertices.push_back(uint16_t(points - 1 - i));
  big.surface = 150;
  pols.push_back(big);
  auto r = read_bytes(w::form(w::pnts(grid(points)) + w::srfs(names) + w::pols(pols)), whole());
  ASSERT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(r.polygons, 2501);
  EXPECT_EQ(r.indices, 2500 * 3 + points);
  EXPECT_EQ(r.surfaces, 150);
  const json& prim = whole_primitive(r);
  ASSERT_EQ(prim["polygons"].size(), 2501u);
  EXPECT_EQ(prim["polygons"][1999], json::parse("[2000,2001,2002]"));
  EXPECT_EQ(prim["polygons"][2500].size(), size_t(points));
  EXPECT_EQ(prim["polygons"][2500][0], points);
  EXPECT_EQ(prim["polygons"][2500][points - 1], 1);
  for (int i : {0, 99, 100, 149, 1999, 2499})
    EXPECT_EQ(prim["surfaces"][i], "S" + std::to_string(i % 150 + 1)) << i;
  EXPECT_EQ(prim["surfaces"][2500], "S150");
}

TEST(Polygons, SurfaceNamesAreMadeUniqueInTheHost) {
  // A second import into the same database: the surface names are taken.
  std::string bytes = w::form(w::pnts(grid(3)) + w::srfs({"Skin", "Bone"}) +
                              w::pols({{{0, 1, 2}, 1}, {{2, 1, 0}, 2}}));
  auto first = read_bytes(bytes, whole());
  Settings again = whole();
  again.reset_host = false;
  auto second = read_bytes(bytes, again);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(whole_primitive(first)["surfaces"], json::parse(R"(["Skin","Bone"])"));
  auto made = calls_starting(second, "Kv_Surface(");
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[0], "Kv_Surface(\"Skin\", 0)");
  EXPECT_NE(made[1], "Kv_Surface(\"Bone\", 0)");
  EXPECT_EQ(second.dump["surfaces"].size(), 4u);

  Settings plain = whole();
  plain.reset_host = false;
  plain.make_surfnames_unique = 0;
  auto third = read_bytes(bytes, plain);
  EXPECT_EQ(calls_starting(third, "Kv_Surface(\"Skin\", 0)").size(), 1u);
  EXPECT_EQ(calls_starting(third, "Import_IO_MakeAndSaveUniqueName(").size(), 0u);
}
