// Polygon tags other than surfaces: smoothing groups keep polygons of
// different groups from being smoothed together; part names are dropped
// with a note, sketch colours without one.
#include "plugin/common/run_state.h"
#include "tests/support/lwo2_writer.h"
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Two triangles on a shared edge (points 1 and 2), 30 degrees apart, on a
// surface smoothed up to about 57 degrees; smgp, when given, tags them.
std::string folded(const std::string& smgp) {
  return lwo2::form(lwo2::tags({"Default"}) + lwo2::layr(0) +
                    lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.57735f}}) +
                    lwo2::pols({{0, 1, 2}, {1, 3, 2}}) + lwo2::ptag_surf({{0, 0}, {1, 0}}) + smgp +
                    lwo2::surf("Default", lwob::sub_chunk("SMAN", lwob::f32(1.0f))));
}

} // namespace

TEST(Lwo2PolygonTags, SmoothingGroupsSmoothOnlyWithinAGroup) {
  struct Case {
    const char* name;
    std::string smgp;
    bool smoothed;
    size_t points;
  };
  const Case cases[] = {
      {"no groups", "", true, 4},
      {"one group", lwo2::ptag("SMGP", {{0, 3}, {1, 3}}), true, 4},
      {"two groups", lwo2::ptag("SMGP", {{0, 1}, {1, 2}}), false, 6},
      // The second polygon has no tag: a group of its own.
      {"one tagged", lwo2::ptag("SMGP", {{0, 1}}), false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object_run::Settings s;
    s.explode = 0;
    auto r = object_run::read_bytes(folded(c.smgp), s);
    ASSERT_TRUE(r.ok) << r.printed;
    const auto& p = object_run::object_named(r.dump, "object.lwo")["primitives"][0];
    ASSERT_EQ(p["points"].size(), c.points);
    EXPECT_EQ(num_vertices_read, 4); // the statistics count the file's points
    ASSERT_EQ(p["normals"].size(), 6u);
    // Corners 1 and 2 of the first triangle are points 1 and 2; so are
    // corners 3 and 5 of the second.
    const auto& n = p["normals"];
    for (const auto& [a, b] : {std::pair{1, 3}, std::pair{2, 5}}) {
      if (c.smoothed) {
        EXPECT_EQ(n[a], n[b]);
      } else {
        EXPECT_NE(n[a], n[b]);
      }
      const auto& pa = p["points"][p["polygons"][0][a].get<size_t>() - 1];
      const auto& pb = p["points"][p["polygons"][1][b - 3].get<size_t>() - 1];
      EXPECT_EQ(pa, pb); // the copies keep the positions
    }
    // The first polygon keeps its flat normal wherever it is not smoothed.
    if (!c.smoothed) {
      EXPECT_EQ(n[1], n[0]);
    }
  }
}

TEST(Lwo2PolygonTags, PartNamesAreDroppedWithOneNote) {
  // Two PART chunks still make one note; the object is that of the same
  // file without them.
  const std::string parts = lwo2::ptag("PART", {{0, 0}}) + lwo2::ptag("PART", {{1, 0}, {0, 0}});
  object_run::Settings s;
  s.explode = 0;
  auto with_parts = object_run::read_bytes(folded(parts), s);
  auto without = object_run::read_bytes(folded(""), s);
  ASSERT_TRUE(with_parts.ok) << with_parts.printed;
  EXPECT_EQ(with_parts.printed, "Object 'object.lwo': 3 polygon part names are not imported.\n");
  EXPECT_EQ(without.printed, "");
  EXPECT_EQ(with_parts.dump, without.dump);
}

TEST(Lwo2PolygonTags, SketchColoursAndUnknownTagTypesChangeNothing) {
  // LightWave writes a sketch colour for every polygon, naming a TAGS
  // entry; entries past the polygons or the tags are not counted as bad
  // surface tags.
  object_run::Settings s;
  s.explode = 0;
  const auto without = object_run::read_bytes(folded(""), s);
  for (const std::string& tags :
       {lwo2::ptag("COLR", {{0, 0}, {1, 0}}), lwo2::ptag("COLR", {{7, 0}, {0, 9}}),
        lwo2::ptag("LXSG", {{0, 0}})}) {
    auto r = object_run::read_bytes(folded(tags), s);
    ASSERT_TRUE(r.ok) << r.printed;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(r.dump, without.dump);
  }
}
