// Sub-chunk sizes that lie: the parser consumes exactly the chunk's bytes,
// whatever the sub-chunks claim, so the object reader finds its next chunk.
#include "tests/support/surf_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace surf;
using nlohmann::json;

std::string header(const char* id, uint16_t size) { return std::string(id, 4) + u16(size); }

// A sub-chunk whose size does not match its layout, and what the sub-chunk
// after it (a diffuse of 0.5) must still give.
struct Lying_Case {
  const char* label;
  std::string chunk;
  bool diffuse_follows; // the DIFF after the lie is read
};

TEST(ChunkBounds, LyingSubChunkSizesNeverDesynchronise) {
  const std::string diffuse = sub("DIFF", u16(0x80));
  const std::vector<Lying_Case> cases = {
      {"COLR of size 3 is dropped", header("COLR", 3) + bytes({1, 2, 3, 0}) + diffuse, true},
      {"COLR of size 6 reads its four bytes and skips two",
       header("COLR", 6) + bytes({255, 255, 255, 0, 9, 9}) + diffuse, true},
      {"DIFF of size 1 with its pad", header("DIFF", 1) + bytes({0x40, 0}) + diffuse, true},
      {"FLAG of size 0", header("FLAG", 0) + diffuse, true},
      {"VDIF of size 2", header("VDIF", 2) + bytes({0x3F, 0x80}) + diffuse, true},
      {"TSIZ of size 8 on a layer",
       sub("CTEX", "Planar Image Map" + std::string(2, '\0')) + header("TSIZ", 8) + floats({1, 2}) +
           diffuse,
       true},
      {"TIMG name without its zero",
       sub("CTEX", std::string("Wood\0\0", 6)) + header("TIMG", 6) + "abcdef" + diffuse, true},
      {"RIMG name without its zero", header("RIMG", 4) + "wxyz" + diffuse, true},
      {"type name longer than the name buffer",
       sub("DTEX", std::string(2000, 'M') + std::string(2, '\0')) + diffuse, true},
      {"sub-chunk running past the chunk", diffuse + header("SPEC", 400) + u16(0x100), false},
      {"unknown sub-chunk running past the chunk", diffuse + header("ABCD", 0xFFFF) + "xy", false},
      {"header cut by the chunk's end", diffuse + "COL", false},
      {"odd sub-chunk at the chunk's end has no pad", diffuse + header("ABCD", 1) + "z", false},
  };
  for (const Lying_Case& c : cases) {
    for (int16_t warnings : {0, 1}) {
      Options o;
      o.print_warnings = warnings;
      Parse p = parse(c.chunk, o);
      EXPECT_TRUE(p.ok) << c.label;
      EXPECT_EQ(p.consumed, static_cast<int32_t>(c.chunk.size())) << c.label;
      EXPECT_EQ(p.next, kNextChunk) << c.label;
      EXPECT_EQ(p.leaked, 0) << c.label;
      if (c.diffuse_follows) {
        EXPECT_EQ(surface_attributes(p)["shadingcoeffs"]["diffuse"], 0.5) << c.label;
      }
    }
  }
}

TEST(ChunkBounds, TooShortLayoutChangesNothing) {
  Parse p = parse(header("COLR", 3) + bytes({1, 2, 3, 0}));
  EXPECT_TRUE(calls_starting(p, "Kv_Surface(\"Skin\", color").empty());
  Parse wide = parse(header("COLR", 6) + bytes({255, 0, 255, 0, 9, 9}));
  EXPECT_EQ(surface_attributes(wide)["color"], json({1.0, 0.0, 1.0}));
}

TEST(ChunkBounds, LengthShorterThanItsSubChunksStopsAtTheLength) {
  // The chunk says 10 bytes: the DIFF (8) and two bytes of a FLAG header.
  const std::string inside = sub("DIFF", u16(0x80));
  Options o;
  o.length = 10;
  Parse p = parse(inside + "FL", o);
  EXPECT_EQ(p.consumed, 10);
  EXPECT_EQ(p.next, kNextChunk);
  EXPECT_EQ(surface_attributes(p)["shadingcoeffs"]["diffuse"], 0.5);
}

TEST(ChunkBounds, NegativeLengthReadsNothingButStillConvertsTheSurface) {
  Options o;
  o.length = -4;
  Parse p = parse("", o);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.consumed, 0);
  EXPECT_EQ(calls_starting(p, "Kv_Surface(\"Skin\", model").size(), 1u);
}

TEST(ChunkBounds, ChunkLongerThanTheFileEndsAtTheFile) {
  Options o;
  o.file_ends_after_chunk = true;
  o.length = 1000000;
  Parse p = parse(sub("DIFF", u16(0x80)) + header("ABCD", 0xFFFF) + "tail", o);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.consumed, 18);
  EXPECT_EQ(surface_attributes(p)["shadingcoeffs"]["diffuse"], 0.5);
}

TEST(ChunkBounds, ParameterSubChunksWithoutALayerAreConsumedAndDropped) {
  Parse p = parse(sub("TCLR", bytes({1, 2, 3, 4})) + sub("TIMG", std::string("a.iff\0", 6)) +
                  sub("TSIZ", floats({1, 2, 3})) + sub("TALP", std::string("al\0\0", 4)) +
                  sub("COLR", bytes({0, 0, 0, 0})));
  EXPECT_EQ(p.next, kNextChunk);
  EXPECT_EQ(surface_attributes(p)["color"], json({0.0, 0.0, 0.0}));
  EXPECT_TRUE(p.dump["textures"].empty());
  EXPECT_EQ(p.leaked, 0);
}

TEST(ChunkBounds, StreamErrorEndsTheChunkWithFailure) {
  Options o;
  o.stream_mode = "ab";
  o.length =
      200000; // unreadable bytes give a sub-chunk of 0xFFFF bytes; the next one sees the error
  Parse p = parse(sub("CTEX", lwob::name("Planar Image Map")) + sub("DIFF", u16(1)), o);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.calls, std::vector<std::string>{"Import_IO_TranslateName(surface, \"Skin\")"});
  EXPECT_EQ(p.leaked, 0);
}

} // namespace
