// Indices and lengths of LWO2 files that name nothing or overrun: each is
// bounded, the rest of the object is kept, and one note says what was left.
#include "plugin/common/run_state.h"
#include "tests/support/lwo2_writer.h"
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string points4() { return lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}); }

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;)
    text.replace(at, key.size(), value);
  return text;
}

} // namespace

TEST(Lwo2Bounds, IndicesThatNameNothingAreLeftWithANote) {
  const std::string head = lwo2::tags({"A", "B"}) + lwo2::layr(0) + points4();
  struct Case {
    const char* what;
    std::string body;
    int polygons;            // kept
    std::string note;        // printed, with {base}
    std::string second = {}; // surface of the second polygon, when it has one
  };
  const Case cases[] = {
      {"a corner beyond the points", head + lwo2::pols({{0, 1, 2}, {1, 3, 4}}), 1,
       "Object '{base}': 1 polygons name points beyond their point list and are left out.\n"},
      {"a corner beyond a later PNTS chunk's points",
       head + lwob::pnts({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}) + lwo2::pols({{0, 1, 2}, {0, 1, 3}}), 1,
       "Object '{base}': 1 polygons name points beyond their point list and are left out.\n"},
      {"a tag beyond TAGS and a polygon beyond POLS",
       head + lwo2::pols({{0, 1, 2}, {1, 3, 2}}) + lwo2::ptag_surf({{0, 2}, {5, 0}, {1, 1}}), 2,
       "Object '{base}': 2 polygon tags name no polygon or no tag and are ignored.\n", "B"},
      {"map entries beyond the points and the polygons",
       head + lwo2::pols({{0, 1, 2}, {1, 3, 2}}) + lwo2::vmap("TXUV", 2, "uv", {{9, 0, {1, 1}}}) +
           lwo2::vmad("TXUV", 2, "uv", {{0, 7, {1, 1}}, {8, 0, {1, 1}}}),
       2, "Object '{base}': 3 vertex map entries name no point or polygon and are ignored.\n"},
      {"points, lines and curves",
       head + lwo2::pols({{0}, {0, 1}, {0, 1, 2}}) + lwo2::pols({{0, 1, 3}}, "CURV"), 1, ""},
      {"four-byte indices", head + lwo2::pols({{0, 1, 0xFF0000}, {1, 3, 2}}), 1,
       "Object '{base}': 1 polygons name points beyond their point list and are left out.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_run::Settings s;
    s.explode = 0;
    s.file_name = "bad.lwo";
    auto r = object_run::read_bytes(lwo2::form(c.body), s);
    EXPECT_TRUE(r.ok) << r.printed;
    EXPECT_EQ(r.polygons, c.polygons);
    EXPECT_EQ(r.printed, replaced(c.note, "{base}", "bad.lwo"));
    // Curves are counted for the statistics.
    EXPECT_EQ(num_polygons_skipped, c.body.find("CURV") != std::string::npos ? 1 : 0);
    if (!c.second.empty()) {
      const auto& p = r.dump["objects"][0]["primitives"][0];
      EXPECT_EQ(p["surfaces"][1], c.second);
    }
  }
}

TEST(Lwo2Bounds, ChunksThatOverrunTheFormOrTheFileAreCorrupt) {
  const std::string body = lwo2::layr(0) + points4() + lwo2::pols({{0, 1, 2}});
  const int header = 12;
  struct Case {
    const char* what;
    std::string bytes;
    int offset; // of the report
  };
  const Case cases[] = {
      {"a chunk beyond the FORM's length", lwob::raw_form(4 + int(body.size()) - 2, "LWO2", body),
       header + int(body.size()) - 2},
      {"a file cut in a chunk", lwo2::form(body).substr(0, header + body.size() - 3),
       header + int(body.size()) - 14 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object_run::Settings s;
    s.file_name = "cut.lwo";
    const std::string path = lwob::write_temp_file(c.bytes, s.file_name);
    auto r = object_run::read_path(path, s);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.fatal);
    EXPECT_NE(r.printed.find("is corrupt at file offset"), std::string::npos) << r.printed;
    EXPECT_EQ(r.dump["objects"].size(), 0u);
  }
}

TEST(Lwo2Bounds, APolygonClaimingMoreCornersThanItsChunkHoldsEndsTheChunk) {
  // 1023 corners claimed, four bytes given: found by the sweeps' random
  // byte changes.
  const std::string pols =
      lwob::chunk("POLS", "FACE" + lwob::u16(3) + lwob::u16(0) + lwob::u16(1) + lwob::u16(2) +
                              lwob::u16(1023) + lwob::u16(0) + lwob::u16(1));
  object_run::Settings s;
  auto r = object_run::read_bytes(
      lwo2::form(lwo2::layr(0) + lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + pols), s);
  EXPECT_TRUE(r.ok) << r.printed;
  EXPECT_EQ(r.polygons, 1);
}
