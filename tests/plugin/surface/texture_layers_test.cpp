// Texture layer records: defaults, parameter sub-chunks (seen through the
// texture trace), the procedural classification and the surface record.
#include "plugin/surface/texture_layers.h"
#include "tests/support/surf_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using namespace surf;
using nlohmann::json;

std::string type(const char* name) { return lwob::name(name); }

Parse traced(const std::string& chunk) {
  Options o;
  o.trace = true;
  return parse(chunk, o);
}

bool has_line(const Parse& p, const std::string& line) {
  return p.trace.find(line) != std::string::npos;
}

TEST(TextureLayers, InitSetsEveryDefaultButChannelAndNext) {
  LW_Texture_Struct layer;
  std::memset(&layer, 0x5A, sizeof layer);
  LW_Texture_Struct* const next = layer.next;
  EXPECT_EQ(LW_Init_Texture_Struct(&layer), &layer);
  EXPECT_EQ(layer.channel, 0x5A5A);
  EXPECT_EQ(layer.next, next);
  EXPECT_EQ(layer.image_name, nullptr);
  EXPECT_EQ(layer.type_name, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layer.size[i], 0.0f);
    EXPECT_EQ(layer.center[i], 0.0f);
    EXPECT_EQ(layer.falloff[i], 0.0f);
    EXPECT_EQ(layer.velocity[i], 0.0f);
    EXPECT_EQ(layer.color[i], 0.0f);
    EXPECT_EQ(layer.param[i], 0.0f);
  }
  EXPECT_EQ(layer.value, 0.0f);
  EXPECT_EQ(layer.amplitude, 0.0f);
  EXPECT_EQ(layer.num_frequencies, 0);
  EXPECT_EQ(layer.aa_strength, 1.0f);
  EXPECT_EQ(layer.opacity, 1.0f);
  EXPECT_EQ(layer.procedural_type, -1);
  EXPECT_EQ(layer.flags, 0);
  EXPECT_EQ(layer.wrap_x, 1);
  EXPECT_EQ(layer.wrap_y, 1);
  for (uint8_t flag : {layer.axis_x, layer.axis_y, layer.axis_z, layer.world_coords,
                       layer.negative_image, layer.pixel_blending, layer.antialiasing})
    EXPECT_EQ(flag, 0);
}

TEST(TextureLayers, ImageLayerTrace) {
  Parse p = traced(sub("CTEX", type("Planar Image Map")) +
                   sub("TIMG", lwob::name("Images/Wood.IFF")) + sub("TFLG", u16(0x0002)) +
                   sub("TSIZ", floats({1, 2, 3})) + sub("TCTR", floats({0, 0.5f, 1})));
  EXPECT_NE(p.trace.find("\tTexture descriptions for surface 'Skin':\n"
                         "\t\tColor texture info:\n"
                         "\t\t\tTexture description = Planar Image Map\n"
                         "\t\t\tImage filename = wood.iff\n"
                         "\t\t\tTexture's color = (0, 0, 0)\n"
                         "\t\t\tTexture's size = (1, 2, 3)\n"
                         "\t\t\tTexture's center = (0, 0.5, -1)\n"
                         "\t\t\tTexture's falloff = (0, 0, 0)\n"
                         "\t\t\tTexture's velocity = (0, 0, 0)\n"
                         "\t\t\tIntensity = 0\n"
                         "\t\t\tAmplitude = 0\n"
                         "\t\t\tNumber of frequencies/wave sources = 0\n"
                         "\t\t\tParameter 1 = 0\n"
                         "\t\t\tParameter 2 = 0\n"
                         "\t\t\tParameter 3 = 0\n"
                         "\t\t\tWrap X flag = 1\n"
                         "\t\t\tWrap Y flag = 1\n"
                         "\t\t\tX axis flag = 0\n"
                         "\t\t\tY axis flag = 1\n"
                         "\t\t\tZ axis flag = 0\n"
                         "\t\t\tWorld coordinates flag = 0\n"
                         "\t\t\tNegative image flag = 0\n"
                         "\t\t\tPixel blending flag = 0\n"
                         "\t\t\tAntialiasing flag = 0\n"
                         "\t\t\tTexture flag = 0x2\n"),
            std::string::npos)
      << p.trace;
}

TEST(TextureLayers, ParameterSubChunks) {
  struct Case {
    std::string sub_chunks; // after a color layer
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {sub("TWRP", u16(1) + u16(3)), {"Wrap X flag = 0\n", "Wrap Y flag = 2\n"}},
      {sub("TWRP", u16(2) + u16(0)), {"Wrap X flag = 2\n", "Wrap Y flag = 0\n"}},
      {sub("TIP1", u16(0x0300)), {"Parameter 2 = 3\n"}},
      {sub("TIP1", u16(0x0300)) + sub("TFP1", floats({2.5f})), {"Parameter 2 = 2.5\n"}},
      {sub("TSP0", floats({0.1f})) + sub("TIP2", u16(0x0080)),
       {"Parameter 1 = 0.1\n", "Parameter 3 = 0.5\n"}},
      {sub("TFP0", floats({4})) + sub("TSP2", floats({7})) + sub("TSP1", floats({-1})),
       {"Parameter 1 = 4\n", "Parameter 2 = -1\n", "Parameter 3 = 7\n"}},
      {sub("TCLR", bytes({255, 51, 0, 77})), {"Texture's color = (1, 0.2, 0)\n"}},
      {sub("TVAL", u16(0x0180)), {"Intensity = 1.5\n"}},
      {sub("TAMP", floats({2.5f})), {"Amplitude = 2.5\n"}},
      {sub("TFRQ", u16(3)), {"Number of frequencies/wave sources = 3\n"}},
      {sub("TFAL", floats({1, 2, 3})) + sub("TVEL", floats({4, 5, 6})),
       {"Texture's falloff = (1, 2, 3)\n", "Texture's velocity = (4, 5, 6)\n"}},
      {sub("TFLG", u16(0x007F)),
       {"X axis flag = 1\n", "Y axis flag = 1\n", "Z axis flag = 1\n",
        "World coordinates flag = 1\n", "Negative image flag = 1\n", "Pixel blending flag = 1\n",
        "Antialiasing flag = 1\n", "Texture flag = 0x7f\n"}},
      {sub("TFLG", u16(0xFF80)),
       {"X axis flag = 0\n", "Antialiasing flag = 0\n", "Texture flag = 0xff80\n"}},
      {sub("TSIZ", floats({1, 1, 1})) + sub("TSIZ", floats({4, 5, 6})),
       {"Texture's size = (4, 5, 6)\n"}},
  };
  for (const Case& c : cases) {
    Parse p = traced(sub("CTEX", type("Marble")) + c.sub_chunks);
    for (const std::string& line : c.lines)
      EXPECT_TRUE(has_line(p, "\t\t\t" + line)) << line << p.trace;
  }
}

TEST(TextureLayers, StartSubChunksNameTheirChannel) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"CTEX", "\t\tColor texture info:\n"},       {"DTEX", "\t\tDiffuse texture info:\n"},
      {"STEX", "\t\tSpecular texture info:\n"},    {"RTEX", "\t\tReflection texture info:\n"},
      {"TTEX", "\t\tTranparency texture info:\n"}, {"LTEX", "\t\tLuminous texture info:\n"},
      {"BTEX", "\t\tBump texture info:\n"}};
  for (const auto& [id, header] : cases) {
    Parse p = traced(sub(id, type("Wood")));
    EXPECT_TRUE(has_line(p, std::string(header) + "\t\t\tTexture description = Wood\n")) << id;
  }
}

TEST(TextureLayers, ParametersGoToTheLatestLayer) {
  Parse p = traced(sub("CTEX", type("Wood")) + sub("TVAL", u16(0x100)) + sub("DTEX", type("Dots")) +
                   sub("TVAL", u16(0x200)));
  EXPECT_TRUE(has_line(p, "Texture description = Wood\n\t\t\tTexture's color = (0, 0, 0)"));
  const size_t wood = p.trace.find("= Wood");
  const size_t dots = p.trace.find("= Dots");
  ASSERT_LT(wood, dots);
  EXPECT_NE(p.trace.find("Intensity = 1\n", wood), std::string::npos);
  EXPECT_LT(p.trace.find("Intensity = 1\n", wood), dots);
  EXPECT_NE(p.trace.find("Intensity = 2\n", dots), std::string::npos);
}

TEST(TextureLayers, ImageNames) {
  struct Case {
    const char* given;
    const char* traced; // null: the layer has no image
  };
  const std::vector<Case> cases = {{"C:\\LW\\Images\\Sky.IFF", "sky.iff"},
                                   {"Images:pic.HAM", "pic.iff"},
                                   {"(None)", nullptr},
                                   {"images/", nullptr},
                                   {"", nullptr}};
  for (const Case& c : cases) {
    Parse p = traced(sub("CTEX", type("Planar Image Map")) + sub("TIMG", lwob::name(c.given)));
    if (c.traced)
      EXPECT_TRUE(has_line(p, std::string("\t\t\tImage filename = ") + c.traced + "\n")) << c.given;
    else
      EXPECT_FALSE(has_line(p, "Image filename")) << c.given;
    EXPECT_EQ(p.leaked, 0);
  }
}

// What the layers of a chunk leave in the surface record.
struct Record_Case {
  const char* label;
  std::string chunk;
  int16_t valid, type;
  std::array<int16_t, 4> axes; // x, y, z, world
  std::array<float, 3> center, size;
};

TEST(TextureLayers, SurfaceRecordFromTheLayers) {
  const std::vector<Record_Case> cases = {
      {"planar color, then spherical bump",
       sub("CTEX", type("Planar Image Map")) + sub("TFLG", u16(1)) +
           sub("TSIZ", floats({1, 2, 3})) + sub("TCTR", floats({1, 2, 3})) +
           sub("BTEX", type("Spherical Image Map")) + sub("TFLG", u16(2)) +
           sub("TSIZ", floats({7, 7, 7})),
       1,
       0,
       {1, 0, 0, 0},
       {1, 2, -3},
       {1, 2, 3}},
      {"procedural color, then cubic diffuse: the first layer's axes",
       sub("CTEX", type("Marble")) + sub("TFLG", u16(4)) + sub("TSIZ", floats({9, 9, 9})) +
           sub("DTEX", type("Cubic Image Map")) + sub("TFLG", u16(8)) +
           sub("TSIZ", floats({2, 4, 6})) + sub("TCTR", floats({0, 0, 5})),
       1,
       3,
       {0, 0, 1, 0},
       {0, 0, -5},
       {2, 4, 6}},
      {"only procedural layers: no projection, the procedural's placement",
       sub("CTEX", type("Checkerboard")) + sub("TFLG", u16(8)) + sub("TSIZ", floats({3, 3, 3})) +
           sub("TCTR", floats({1, 1, 1})),
       0,
       -1,
       {0, 0, 0, 1},
       {1, 1, -1},
       {3, 3, 3}},
      {"the first of two procedurals",
       sub("CTEX", type("Grid")) + sub("TCTR", floats({1, 0, 0})) + sub("DTEX", type("Wood")) +
           sub("TCTR", floats({2, 0, 0})),
       0,
       -1,
       {0, 0, 0, 0},
       {1, 0, 0},
       {0, 0, 0}},
      {"cylindrical",
       sub("LTEX", type("Cylindrical Image Map")) + sub("TFLG", u16(2)),
       1,
       2,
       {0, 1, 0, 0},
       {0, 0, 0},
       {0, 0, 0}},
      {"a type name of another case is no projection",
       sub("CTEX", type("planar image map")) + sub("DTEX", type("Fractal noise")),
       0,
       -1,
       {0, 0, 0, 0},
       {0, 0, 0},
       {0, 0, 0}},
      {"no layers", sub("COLR", bytes({1, 1, 1, 0})), 0, -1, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Record_Case& c : cases) {
    Parse p = parse(c.chunk);
    const LW_Surface_Info& r = p.record;
    EXPECT_EQ(r.projection_valid, c.valid) << c.label;
    EXPECT_EQ(r.projection_type, c.type) << c.label;
    EXPECT_EQ(
        (std::array<int16_t, 4>{r.axis_x_flag, r.axis_y_flag, r.axis_z_flag, r.world_coords_flag}),
        c.axes)
        << c.label;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.projection_center[i], c.center[i]) << c.label << " center " << i;
      EXPECT_EQ(r.projection_size[i], c.size[i]) << c.label << " size " << i;
    }
  }
}

TEST(TextureLayers, ALaterChunkNeverClearsTheProjection) {
  Options o;
  o.record.projection_valid = 1;
  o.record.projection_type = 2;
  o.record.smooth_flag = 1;
  Parse p = parse(sub("CTEX", type("Wood")), o);
  EXPECT_EQ(p.record.projection_valid, 1);
  EXPECT_EQ(p.record.projection_type, -1);
  EXPECT_EQ(p.record.smooth_flag, 1);
}

TEST(TextureLayers, NoMemoryForALayerOrItsNamesIsFatal) {
  // The parse's allocations in order: the layer, its type name, its image
  // name, the reflection image name.  Each failure is the fatal report (this
  // fixture's error callback returns, so the chunk then fails).
  // TIMG: the name as written, then the converted name; then RIMG.
  const char* const messages[] = {
      "Out of memory while allocating texture layer",
      "Out of memory while copying texture type name", "Out of memory while copying image name",
      "Out of memory while copying image name", "Out of memory while copying image name"};
  const std::string chunk = sub("COLR", bytes({0, 0, 0, 0})) + sub("CTEX", type("Wood")) +
                            sub("TIMG", lwob::name("sky.iff")) +
                            sub("RIMG", lwob::name("env.iff")) + sub("DIFF", u16(1));
  for (int32_t n = 1; n <= 5; ++n) {
    Options o;
    o.fail_alloc = n;
    Parse p = parse(chunk, o);
    EXPECT_FALSE(p.ok) << n;
    EXPECT_EQ(p.leaked, 0) << n;
    // The name translation, the colour and the fatal report, nothing after.
    ASSERT_EQ(p.calls.size(), 4u) << n;
    EXPECT_EQ(p.calls[2], std::string("Import_IO_Report_Error(5, \"") + messages[n - 1] + "\")")
        << n;
    EXPECT_EQ(p.record.smooth_angle, 0.0f) << n; // the record is not completed
  }
  Options o;
  o.fail_alloc = 6;
  EXPECT_TRUE(parse(chunk, o).ok);
}

} // namespace
