// The shading sub-chunks of a SURF chunk: bytes in, surface attributes out.
#include "tests/support/surf_fixture.h"

#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace surf;
using nlohmann::json;

TEST(SurfaceAttributes, EmptyChunkSendsTheStartingShadingAndOpacity) {
  Parse p = parse("");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.calls,
            (std::vector<std::string>{
                "Import_IO_TranslateName(surface, \"Skin\")",
                "Kv_Surface(\"Skin\", model, phong, shininess, [25], metal, [0], 1, shadingcoeffs, "
                "ambient, [0], diffuse, [0], specular, [0], luminous, [0], reflect, [0], ior, [1], "
                "1, 0)",
                "Kv_Surface(\"Skin\", opacity, facecoeff, [1], 0)"}));
  EXPECT_EQ(p.next, kNextChunk);
  EXPECT_EQ(p.leaked, 0);
}

TEST(SurfaceAttributes, ColourIsSentAtOnceBeforeLaterSubChunks) {
  Parse p = parse(sub("COLR", bytes({0xC8, 0x64, 0x00, 0xFF})) + sub("DIFF", u16(0x80)));
  ASSERT_GE(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[1], "Kv_Surface(\"Skin\", color, rgb, [0.784313738, 0.392156869, 0], 0)");
  EXPECT_EQ(surface_attributes(p)["shadingcoeffs"]["diffuse"], 0.5);
}

// One sub-chunk sequence and the surface attribute it must give.
struct Value_Case {
  const char* label;
  std::string sub_chunks;
  const char* pointer; // into the surface's attributes
  double expected;
};

TEST(SurfaceAttributes, SubChunkValues) {
  const std::vector<Value_Case> cases = {
      {"LUMI is a 16-bit fraction", sub("LUMI", u16(0x0080)), "/shadingcoeffs/luminous", 0.5},
      {"luminosity is the ambient term too", sub("LUMI", u16(0x0040)), "/shadingcoeffs/ambient",
       0.25},
      {"VLUM is a float", sub("VLUM", floats({0.3f})), "/shadingcoeffs/luminous", 0.3},
      {"DIFF 0x00CC", sub("DIFF", u16(0x00CC)), "/shadingcoeffs/diffuse", 0.796875},
      {"VDIF 0.8", sub("VDIF", floats({0.8f})), "/shadingcoeffs/diffuse", 0.8},
      {"DIFF after VDIF replaces it", sub("VDIF", floats({0.8f})) + sub("DIFF", u16(0x0040)),
       "/shadingcoeffs/diffuse", 0.25},
      {"SPEC 0x0100", sub("SPEC", u16(0x0100)), "/shadingcoeffs/specular", 1.0},
      {"VSPC", sub("VSPC", floats({0.35f})), "/shadingcoeffs/specular", 0.35},
      {"REFL", sub("REFL", u16(0x0020)), "/shadingcoeffs/reflect", 0.125},
      {"VRFL", sub("VRFL", floats({0.6f})), "/shadingcoeffs/reflect", 0.6},
      {"TRAN gives the face opacity", sub("TRAN", u16(0x0080)), "/opacity/facecoeff", 0.5},
      {"VTRN", sub("VTRN", floats({0.75f})), "/opacity/facecoeff", 0.25},
      {"RIND", sub("RIND", floats({1.33f})), "/shadingcoeffs/ior", 1.33},
      {"GLOS 1024 stops at 300", sub("GLOS", u16(1024)), "/model/shininess", 300},
      {"GLOS 301", sub("GLOS", u16(301)), "/model/shininess", 300},
      {"GLOS 300 stays", sub("GLOS", u16(300)), "/model/shininess", 300},
      {"GLOS 8 becomes 6", sub("GLOS", u16(8)), "/model/shininess", 6},
      {"GLOS 15 becomes 6", sub("GLOS", u16(15)), "/model/shininess", 6},
      {"GLOS 16 stays", sub("GLOS", u16(16)), "/model/shininess", 16},
      {"GLOS 5 stays", sub("GLOS", u16(5)), "/model/shininess", 5},
      {"GLOS 64 stays", sub("GLOS", u16(64)), "/model/shininess", 64},
      {"colour highlights make the phong metal", sub("FLAG", u16(0x0008)), "/model/metal", 1.0},
      {"other flags leave it plastic", sub("FLAG", u16(0xFFF7)), "/model/metal", 0.0},
      {"opaque edge", sub("FLAG", u16(0x0020)) + sub("EDGE", floats({0.2f})), "/opacity/edgecoeff",
       0.8},
      {"opaque edge exponent", sub("FLAG", u16(0x0020)), "/opacity/edgeexp", 1.0},
      {"transparent edge above 1", sub("FLAG", u16(0x0040)) + sub("EDGE", floats({1.5f})),
       "/opacity/edgecoeff", 1.0},
      {"transparent edge below 0", sub("FLAG", u16(0x0040)) + sub("EDGE", floats({-0.5f})),
       "/opacity/edgecoeff", 0.0},
      {"both edge flags: the opaque rule", sub("FLAG", u16(0x0060)) + sub("EDGE", floats({0.2f})),
       "/opacity/edgecoeff", 0.8},
      {"opaque edge of a negative threshold is limited to 1",
       sub("EDGE", floats({-2.0f})) + sub("FLAG", u16(0x0020)), "/opacity/edgecoeff", 1.0},
  };
  for (const Value_Case& c : cases) {
    Parse p = parse(c.sub_chunks);
    const json a = surface_attributes(p);
    const json::json_pointer at(c.pointer);
    ASSERT_TRUE(a.contains(at)) << c.label << "\n" << a.dump();
    EXPECT_NEAR(a[at].get<double>(), c.expected, 1e-6) << c.label;
    EXPECT_EQ(p.next, kNextChunk) << c.label;
  }
}

TEST(SurfaceAttributes, EdgeCallOnlyWithAnEdgeFlag) {
  Parse none = parse(sub("EDGE", floats({0.2f})));
  EXPECT_TRUE(calls_starting(none, "Kv_Surface(\"Skin\", opacity, edgecoeff").empty());
  Parse opaque = parse(sub("FLAG", u16(0x0020)) + sub("EDGE", floats({0.2f})));
  EXPECT_EQ(calls_starting(opaque, "Kv_Surface(\"Skin\", opacity, edgecoeff"),
            std::vector<std::string>{"Kv_Surface(\"Skin\", opacity, edgecoeff, [0.800000012], "
                                     "edgeexp, [1], edge, enabled, on, 0)"});
}

TEST(SurfaceAttributes, FlagWordTracesTenFlagsAndSetsSmoothing) {
  Options o;
  o.trace = true;
  Parse p = parse(sub("FLAG", u16(0x0104)), o);
  EXPECT_EQ(p.record.smooth_flag, 1);
  EXPECT_NE(p.trace.find("\t\tLuminous_flag = 0\n"
                         "\t\tOutline_flag = 0\n"
                         "\t\tSmoothing_flag = 1\n"
                         "\t\tColor_Highlights_flag = 0\n"
                         "\t\tColor_Filter_flag = 0\n"
                         "\t\tOpaque_Edge_Flag = 0\n"
                         "\t\tTransparent_Edge_flag = 0\n"
                         "\t\tSharp_Terminator_flag = 0\n"
                         "\t\tDouble_Sided_flag = 1\n"
                         "\t\tAdditive_flag = 0\n"),
            std::string::npos)
      << p.trace;
  EXPECT_EQ(p.trace.rfind("\tSURF chunk: Parsing surface definition 'Skin'\n", 0), 0u);

  Parse off = parse(sub("FLAG", u16(0xFFFB)));
  EXPECT_EQ(off.record.smooth_flag, 0);
}

TEST(SurfaceAttributes, SmoothingAngleInDegrees) {
  struct Case {
    std::string sub_chunks;
    float option;
    float degrees;
  };
  const std::vector<Case> cases = {
      {sub("SMAN", floats({1.0f})), 89.5f, 57.29578f},
      {sub("SMAN", floats({0.5235988f})), 89.5f, 30.0f},
      {"", 45.0f, 45.0f}, // no SMAN: the option as it is at parse time
  };
  for (const Case& c : cases) {
    Options o;
    o.smoothing_angle = c.option;
    Parse p = parse(c.sub_chunks, o);
    EXPECT_NEAR(p.record.smooth_angle, c.degrees, 1e-4);
  }
}

TEST(SurfaceAttributes, TraceLinesOfTheShadingSubChunks) {
  Options o;
  o.trace = true;
  Parse p = parse(sub("COLR", bytes({255, 0, 0, 0})) + sub("LUMI", u16(0x0080)) +
                      sub("VDIF", floats({0.75f})) + sub("SPEC", u16(0x0040)) +
                      sub("REFL", u16(0)) + sub("TRAN", u16(0)) + sub("GLOS", u16(1024)) +
                      sub("RSAN", floats({12.5f})) + sub("RIND", floats({1.5f})) +
                      sub("EDGE", floats({0.25f})) + sub("SMAN", floats({0.5235988f})),
                  o);
  EXPECT_EQ(p.trace, "\tSURF chunk: Parsing surface definition 'Skin'\n"
                     "\t\tColor = 1 0 0\n"
                     "\t\tLuminosity = 0.5\n"
                     "\t\tDiffuse = 0.75\n"
                     "\t\tSpecular = 0.25\n"
                     "\t\tReflection = 0\n"
                     "\t\tTransparency = 0\n"
                     "\t\tGlossiness = 300\n"
                     "\t\tReflection map seam angle = 12.5\n"
                     "\t\tRefraction index = 1.5\n"
                     "\t\tEdge transparency threshold = 0.25\n"
                     "\t\tSmoothing angle = 30 (degrees)\n");
}

TEST(SurfaceAttributes, TranslatedNameIsTheSurfaceOfEveryCall) {
  Options o;
  o.setup = [] { Kl_Host_Set_Translation("surface", "Skin", "Hide"); };
  Parse p = parse(sub("COLR", bytes({0, 0, 255, 0})), o);
  EXPECT_EQ(p.calls[1], "Kv_Surface(\"Hide\", color, rgb, [0, 0, 1], 0)");
  EXPECT_EQ(surface_attributes(p, "Hide")["color"], json({0.0, 0.0, 1.0}));
  EXPECT_EQ(calls_starting(p, "Kv_Surface(\"Skin\"").size(), 0u);
}

TEST(SurfaceAttributes, NameOverItsBufferIsCut) {
  Options o;
  o.surface = std::string(300, 'n');
  Parse p = parse("", o);
  EXPECT_TRUE(p.ok);
  EXPECT_FALSE(surface_attributes(p, std::string(255, 'n')).is_null());
}

TEST(SurfaceAttributes, UnknownSubChunkIsSkippedWithItsPadByte) {
  const std::string chunk = sub("XYZW", "abc") + sub("COLR", bytes({0, 255, 0, 0}));
  ASSERT_EQ(chunk.size(), 10u + 10u);
  Parse quiet = parse(chunk);
  EXPECT_EQ(surface_attributes(quiet)["color"], json({0.0, 1.0, 0.0}));
  EXPECT_EQ(quiet.printed, "");
  EXPECT_EQ(quiet.next, kNextChunk);

  Options o;
  o.print_warnings = 1;
  o.trace = true;
  Parse loud = parse(chunk, o);
  EXPECT_EQ(loud.printed, "Unknown  sub-chunk found in Lightwave file: name = 'XYZW', size = 3\n");
  EXPECT_NE(loud.trace.find("\t\tUnrecognized sub-Chunk name: 'XYZW', size = 3\n"),
            std::string::npos);
  EXPECT_EQ(surface_attributes(loud)["color"], json({0.0, 1.0, 0.0}));
  EXPECT_EQ(loud.next, kNextChunk);
}

TEST(SurfaceAttributes, FloatCutByTheEndOfTheFileIsReported) {
  Options o;
  o.file_ends_after_chunk = true;
  o.length = 10; // the chunk claims more than the file holds
  Parse p = parse("VDIF" + u16(4) + bytes({0x3F, 0x80}), o);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.printed, "File read error encountered while reading from Lightwave file");
  EXPECT_EQ(surface_attributes(p)["shadingcoeffs"]["diffuse"], 0.0);
  EXPECT_EQ(p.consumed, 8);
}

} // namespace
