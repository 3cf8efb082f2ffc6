// Texture layers as toolkit textures in numbered slots: which layers, their
// names, the modulation per channel, UV scales, procedurals, reflection maps.
#include "tests/support/surf_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace surf;
using nlohmann::json;

std::string type(const char* name) { return lwob::name(name); }
std::string image(const char* name) { return sub("TIMG", lwob::name(name)); }

// A first layer that gives the surface a planar projection and is not
// output itself (a diffuse layer needs an image or a procedural kind).
const std::string kPlanarWithoutImage = sub("DTEX", type("Planar Image Map"));

// The calls of the texture step: from the first unique-name request up to
// the opacity call.
std::vector<std::string> texture_calls(const Parse& p) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : p.calls) {
    if (line.rfind("Kv_Surface(\"Skin\", opacity", 0) == 0)
      break;
    in = in || line.rfind("Import_IO_MakeNameUnique", 0) == 0;
    // The extension calls (name as written, wrap modes) have their own test.
    if (line.find(", image, writtenas, ") != std::string::npos ||
        line.find(", image, wrapmodes, ") != std::string::npos)
      continue;
    if (in)
      out.push_back(line);
  }
  return out;
}

TEST(TextureOutput, PlanarColorImage) {
  Parse p = parse(sub("CTEX", type("Planar Image Map")) + image("Sky.IFF"));
  EXPECT_EQ(texture_calls(p),
            (std::vector<std::string>{
                "Import_IO_MakeNameUnique(texture, \"diffuse color: sky.iff (wrap)\", out)",
                "Kv_Determine_Image_File_Type(\"sky.iff\", out)",
                "Kv_Texture(\"diffuse color: sky.iff (wrap)\", image, textureimage, 1, "
                "\"sky.iff\", 1, filter, mipmap, 1, wrapu, enabled, on, 1, wrapv, enabled, on, 1, "
                "0)",
                "Kv_Surface(\"Skin\", texture, \"layer 1\", texturelink, \"diffuse color: sky.iff "
                "(wrap)\", 1, 0)",
                "Kv_Surface(\"Skin\", texture, \"layer 1\", modulate, color, enabled, on, "
                "multiplier, color, [1, 1, 1], colorblend, diffuse, [1], 1, 0)",
                "Kv_Surface(\"Skin\", texture, \"layer 1\", uscale, [1], vscale, [1], 0)"}));
  EXPECT_EQ(surface_attributes(p)["texture"]["layer 1"],
            json::parse(R"j({"texturelink": "diffuse color: sky.iff (wrap)",
                            "modulate": {"color": {"enabled": "on"}},
                            "multiplier": {"color": [1.0, 1.0, 1.0]},
                            "colorblend": {"diffuse": 1.0},
                            "uscale": 1.0, "vscale": 1.0
})j"));
  EXPECT_EQ(texture_attributes(p, "diffuse color: sky.iff (wrap)"),
            json::parse(R"j({"kind": "image", "filter": "mipmap", "wrapu": "on", "wrapv": "on",
                            "writtenas": "Sky.IFF", "wrapmodeu": "repeat", "wrapmodev": "repeat",
                            "textureimage": {"type": 1, "format": "iff", "file": "sky.iff"}})j"));
}

TEST(TextureOutput, TheImageNameAsWrittenAndTheWrapModesGoToAHostThatAsks) {
  // TWRP: width mirror, height black.
  Parse p = parse(sub("CTEX", type("Planar Image Map")) + image("C:\\NewTek\\Images\\Sky.IFF") +
                  sub("TWRP", u16(3) + u16(0)));
  const std::string texture = "diffuse color: sky.iff (wrap)";
  std::vector<std::string> extension;
  for (const std::string& line : p.calls)
    if (line.rfind("Kv_Texture(\"" + texture + "\", image, w", 0) == 0)
      extension.push_back(line);
  EXPECT_EQ(extension,
            (std::vector<std::string>{
                "Kv_Texture(\"" + texture +
                    "\", image, writtenas, \"C:\\\\NewTek\\\\Images\\\\Sky.IFF\", 1, 0)",
                "Kv_Texture(\"" + texture + "\", image, wrapmodes, mirror, black, 1, 0)"}));
  // (the call log doubles each backslash)
  const json a = texture_attributes(p, texture);
  EXPECT_EQ(a["writtenas"], "C:\\NewTek\\Images\\Sky.IFF");
  EXPECT_EQ(a["textureimage"]["file"], "sky.iff"); // the specified name stays the base name
  EXPECT_EQ(a["wrapmodeu"], "mirror");
  EXPECT_EQ(a["wrapmodev"], "black");
}

TEST(TextureOutput, ModulationByChannel) {
  // An image layer of each channel with intensity 0.5 and opacity 0.75.
  const std::string params =
      image("map.iff") + sub("TVAL", u16(0x80)) + sub("TOPC", floats({0.75f}));
  struct Case {
    const char* start;
    std::string extra;
    std::vector<std::string> slot_calls; // after the texture's definition, before the UV scales
  };
  const std::string slot = "Kv_Surface(\"Skin\", texture, \"layer 1\", ";
  const std::vector<Case> cases = {
      {"CTEX",
       "",
       {slot + "texturelink, \"diffuse color: map.iff (wrap)\", 1, 0)",
        slot + "modulate, color, enabled, on, multiplier, color, [1, 1, 1], colorblend, diffuse, "
               "[0.75], 1, 0)"}},
      {"DTEX",
       "",
       {slot + "texturelink, \"diffuse intensity: map.iff (wrap)\", 1, 0)",
        slot + "modulate, color, enabled, off, modulate, diffuse, enabled, on, multiplier, "
               "diffuse, [0.5], mix, diffuse, [0.25], 1, 0)"}},
      {"LTEX",
       "",
       {slot + "texturelink, \"luminous color: map.iff (wrap)\", 1, 0)",
        slot + "modulate, color, enabled, off, modulate, luminouscolor, enabled, on, colorblend, "
               "luminous, [0.75], 1, 0)"}},
      {"BTEX",
       "",
       {slot + "texturelink, \"bump: map.iff (wrap)\", modulate, color, enabled, off, modulate, "
               "bump, enabled, on, multiplier, bumpu, [0.166666672], multiplier, bumpv, "
               "[0.166666672], 1, 0)"}},
      {"TTEX",
       "",
       {slot + "texturelink, \"trans: map.iff (wrap)\", mix, faceopacity, [0.25], modulate, "
               "color, enabled, off, modulate, faceopacity, enabled, on, modulate, faceopacity, "
               "invert, enabled, on, multiplier, faceopacity, [0.5], 1, 0)"}},
      {"TTEX",
       sub("TFLG", u16(0x10)),
       {slot + "texturelink, \"trans: map.iff (wrap)\", mix, faceopacity, [0.25], modulate, "
               "color, enabled, off, modulate, faceopacity, enabled, on, modulate, faceopacity, "
               "invert, enabled, off, multiplier, faceopacity, [0.5], 1, 0)"}},
      {"STEX",
       "",
       {"Kv_Surface(\"Skin\", model, phong, metal, [1], 1, texture, \"layer 1\", texturelink, "
        "\"spec: map.iff (wrap)\", mix, specular, [0.25], modulate, color, enabled, off, "
        "modulate, reflectopacity, enabled, on, multiplier, reflectopacity, [0.5], 1, 0)"}},
  };
  for (const Case& c : cases) {
    Parse p = parse(sub(c.start, type("Planar Image Map")) + params + c.extra);
    std::vector<std::string> calls = texture_calls(p);
    ASSERT_EQ(calls.size(), 4 + c.slot_calls.size()) << c.start;
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end() - 1), c.slot_calls)
        << c.start;
    EXPECT_EQ(calls.back(), slot + "uscale, [1], vscale, [1], 0)") << c.start;
  }
  // A specular map makes the surface metal, whatever FLAG said.
  Parse spec = parse(sub("STEX", type("Planar Image Map")) + params);
  EXPECT_EQ(surface_attributes(spec)["model"],
            json::parse(R"j({"type": "phong", "shininess": 25, "metal": 1.0})j"));
}

TEST(TextureOutput, WhichLayersAreOutput) {
  struct Case {
    const char* label;
    std::string chunk;
    std::vector<std::string> textures;
  };
  const std::vector<Case> cases = {
      {"reflection layers never", sub("RTEX", type("Planar Image Map")) + image("r.iff"), {}},
      {"no image-mapped layer: not even a procedural one", sub("CTEX", type("Checkerboard")), {}},
      {"bump, transparency and specular need an image",
       kPlanarWithoutImage + sub("BTEX", type("Dots")) + sub("TTEX", type("Planar Image Map")) +
           sub("STEX", type("Planar Image Map")),
       {}},
      {"a color layer of an unknown kind without an image",
       kPlanarWithoutImage + sub("CTEX", type("Spots")),
       {}},
      {"only the first procedural layer counts",
       kPlanarWithoutImage + sub("DTEX", type("Marble")) + sub("DTEX", type("Wood")),
       {"diffuse intensity: Marble"}},
      {"a procedural bump layer with an image is procedural",
       kPlanarWithoutImage + sub("BTEX", type("Grid")) + image("b.iff"),
       {"bump: Grid"}},
  };
  for (const Case& c : cases) {
    Parse p = parse(c.chunk);
    EXPECT_EQ(texture_names(p), c.textures) << c.label;
  }
}

TEST(TextureOutput, SlotsAreNumberedByTheLayersOutput) {
  Parse p =
      parse(sub("CTEX", type("Planar Image Map")) + image("sky.iff") + sub("DTEX", type("Marble")) +
            sub("BTEX", type("Dots")) + sub("RTEX", type("Planar Image Map")) + image("r.iff") +
            sub("BTEX", type("Planar Image Map")) + image("bumps.iff"));
  const json slots = surface_attributes(p)["texture"];
  ASSERT_EQ(slots.size(), 3u) << slots.dump();
  EXPECT_EQ(slots["layer 1"]["texturelink"], "diffuse color: sky.iff (wrap)");
  EXPECT_EQ(slots["layer 2"]["texturelink"], "diffuse intensity: Marble");
  EXPECT_EQ(slots["layer 3"]["texturelink"], "bump: bumps.iff (wrap)");
  EXPECT_NEAR(slots["layer 3"]["multiplier"]["bumpu"].get<double>(), 1.0 / 6.0, 1e-7);
}

TEST(TextureOutput, WrapFlagsAndNames) {
  struct Case {
    const char* projection;
    std::string twrp; // empty: the default (wrap)
    const char* name;
    const char* wrapu;
    const char* wrapv;
  };
  const std::vector<Case> cases = {
      {"Planar Image Map", "", "diffuse color: w.iff (wrap)", "on", "on"},
      {"Planar Image Map", u16(0) + u16(0), "diffuse color: w.iff", "off", "off"},
      {"Planar Image Map", u16(1) + u16(3), "diffuse color: w.iff (wrap)", "off", "on"},
      {"Cubic Image Map", u16(2) + u16(1), "diffuse color: w.iff (wrap)", "on", "off"},
      {"Spherical Image Map", u16(0) + u16(0), "diffuse color: w.iff (wrap)", "on", "on"},
      {"Cylindrical Image Map", u16(0) + u16(0), "diffuse color: w.iff (wrap)", "on", "off"},
  };
  for (const Case& c : cases) {
    Parse p = parse(sub("CTEX", type(c.projection)) + image("w.iff") +
                    (c.twrp.empty() ? "" : sub("TWRP", c.twrp)));
    const json t = texture_attributes(p, c.name);
    ASSERT_TRUE(t.is_object()) << c.projection << " " << c.name;
    EXPECT_EQ(t["wrapu"], c.wrapu) << c.projection;
    EXPECT_EQ(t["wrapv"], c.wrapv) << c.projection;
  }
}

TEST(TextureOutput, TheSurfaceProjectionRulesEveryLayer) {
  // A planar layer after a spherical one wraps as the sphere does.
  Parse p = parse(sub("CTEX", type("Spherical Image Map")) + image("a.iff") +
                  sub("DTEX", type("Planar Image Map")) + image("b.iff") +
                  sub("TWRP", u16(0) + u16(0)) + sub("TVAL", u16(0x100)));
  EXPECT_EQ(texture_attributes(p, "diffuse intensity: b.iff (wrap)")["wrapv"], "on");
}

TEST(TextureOutput, UVScales) {
  struct Case {
    const char* projection;
    std::string params;
    const char* uv;
  };
  const std::vector<Case> cases = {
      {"Cylindrical Image Map", sub("TSP0", floats({4})), "uscale, [0.25], vscale, [1]"},
      {"Cylindrical Image Map", sub("TSP0", floats({0})) + sub("TSP1", floats({2})),
       "uscale, [1], vscale, [1]"},
      {"Spherical Image Map", sub("TSP0", floats({2})) + sub("TSP1", floats({4})),
       "uscale, [0.5], vscale, [0.25]"},
      {"Spherical Image Map", sub("TSP0", floats({0.0000005f})) + sub("TSP1", floats({-8})),
       "uscale, [1], vscale, [-0.125]"},
      {"Planar Image Map", sub("TSP0", floats({4})) + sub("TSP1", floats({4})),
       "uscale, [1], vscale, [1]"},
      {"Cubic Image Map", sub("TSP0", floats({4})), "uscale, [1], vscale, [1]"},
  };
  for (const Case& c : cases) {
    Parse p = parse(sub("CTEX", type(c.projection)) + image("uv.iff") + c.params);
    EXPECT_EQ(calls_starting(p, "Kv_Surface(\"Skin\", texture, \"layer 1\", uscale"),
              std::vector<std::string>{"Kv_Surface(\"Skin\", texture, \"layer 1\", " +
                                       std::string(c.uv) + ", 0)"})
        << c.projection;
  }
}

TEST(TextureOutput, MultipliersOfLayersWithoutIntensity) {
  Parse p = parse(sub("DTEX", type("Planar Image Map")) + image("d.iff"));
  EXPECT_EQ(surface_attributes(p)["texture"]["layer 1"]["multiplier"]["diffuse"], 0.0);
  Parse procedural = parse(kPlanarWithoutImage + sub("CTEX", type("Dots")) +
                           sub("TVAL", u16(0x40)) + sub("BTEX", type("Planar Image Map")));
  EXPECT_EQ(surface_attributes(procedural)["texture"]["layer 1"]["multiplier"]["color"],
            json({0.25, 0.25, 0.25}));
}

TEST(TextureOutput, TextureNamesAreMadeUniqueAndCut) {
  Parse p = parse(sub("CTEX", type("Planar Image Map")) + image("same.iff") +
                  sub("CTEX", type("Planar Image Map")) + image("same.iff"));
  const std::vector<std::string> names = texture_names(p);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "diffuse color: same.iff (wrap)");
  EXPECT_NE(names[1], names[0]);
  EXPECT_EQ(surface_attributes(p)["texture"]["layer 2"]["texturelink"], names[1]);

  const std::string long_image(300, 'x');
  Parse cut = parse(sub("CTEX", type("Planar Image Map")) + image(long_image.c_str()));
  ASSERT_EQ(texture_names(cut).size(), 1u);
  EXPECT_EQ(texture_names(cut)[0], ("diffuse color: " + long_image).substr(0, 255));
  EXPECT_EQ(cut.leaked, 0);
}

TEST(TextureOutput, NothingWithoutARecord) {
  Options o;
  o.with_record = false;
  Parse p = parse(sub("COLR", bytes({9, 9, 9, 0})) + sub("CTEX", type("Planar Image Map")) +
                      image("sky.iff"),
                  o);
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.dump["textures"].empty());
  EXPECT_FALSE(surface_attributes(p).contains("texture"));
  EXPECT_EQ(calls_starting(p, "Kv_Surface(\"Skin\", model").size(), 1u);
  EXPECT_EQ(p.leaked, 0);
}

TEST(TextureOutput, ReflectionMap) {
  const std::string rimg = sub("RIMG", lwob::name("Images/Chrome.IFF")) + sub("RSAN", floats({30}));
  Parse none = parse(rimg + sub("REFL", u16(0)));
  EXPECT_TRUE(none.dump["textures"].empty());
  EXPECT_FALSE(surface_attributes(none).contains("sphenvmap"));

  Parse p = parse(rimg + sub("REFL", u16(0x0080)));
  const std::vector<std::string> expected = {
      "Kv_Determine_Image_File_Type(\"chrome.iff\", out)",
      "Kv_Texture(\"rmap: chrome.iff\", image, textureimage, 1, \"chrome.iff\", 1, enabled, on, 1, "
      "0)",
      "Kv_Surface(\"Skin\", sphenvmap, enabled, on, reflectcoeff, [0.5], texturelink, \"rmap: "
      "chrome.iff\", resetmatrix, rotate, yaxis, [30], 1, 0)"};
  ASSERT_GE(p.calls.size(), 5u);
  // After the shading call, before the opacity.
  EXPECT_EQ(std::vector<std::string>(p.calls.begin() + 2, p.calls.begin() + 5), expected);
  EXPECT_EQ(surface_attributes(p)["sphenvmap"],
            json::parse(R"j({"enabled": "on", "reflectcoeff": 0.5,
                            "texturelink": "rmap: chrome.iff", "rotate": {"yaxis": 30.0}})j"));

  Parse empty = parse(sub("RIMG", lwob::name("")) + sub("REFL", u16(0x0080)));
  EXPECT_TRUE(empty.dump["textures"].empty());
}

TEST(TextureOutput, ProceduralTextures) {
  struct Case {
    const char* kind;
    std::string params;
    const char* texture_call; // the Kv_Texture line after the name
  };
  const std::vector<Case> cases = {
      {"Checkerboard", "",
       "procedural, name, \"checker\", 1, color1, rgb, [1, 1, 1], 1, color2, rgb, [0.784313738, "
       "0.392156869, 0], 1, param1, [1], 1, param2, [1], 1, 0)"},
      {"Grid", sub("TCLR", bytes({0, 0, 255, 0})) + sub("TSP0", floats({0.1f})),
       "procedural, name, \"grid\", 1, color1, rgb, [0.784313738, 0.392156869, 0], 1, color2, "
       "rgb, [0, 0, 1], 1, param1, [0.0500000007], 1, param2, [1], 1, 0)"},
      {"Fractal Noise", sub("TCLR", bytes({255, 255, 255, 0})),
       "procedural, name, \"rawturbulence\", 1, color1, rgb, [1, 1, 1], 1, color2, rgb, "
       "[0.784313738, 0.392156869, 0], 1, param1, [1.60000002], 1, param2, [0.400000006], 1, 0)"},
      {"Marble", sub("TCLR", bytes({255, 255, 255, 0})),
       "procedural, name, \"off\", 1, color1, rgb, [1, 1, 1], 1, color2, rgb, [0, 0, 0], 1, "
       "param1, [1], 1, param2, [1], 1, 0)"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("diffuse color: ") + c.kind;
    Parse p = parse(sub("COLR", bytes({0xC8, 0x64, 0x00, 0x00})) + kPlanarWithoutImage +
                    sub("CTEX", type(c.kind)) + c.params + sub("TSIZ", floats({1, 2, 3})) +
                    sub("TCTR", floats({4, 5, 6})) + sub("TVAL", u16(0x0100)));
    const std::vector<std::string> calls = texture_calls(p);
    ASSERT_EQ(calls.size(), 6u) << c.kind << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[1], "Kv_Inquire_Surface(\"Skin\", color, out, 0)");
    EXPECT_EQ(calls[2], "Kv_Texture(\"" + name + "\", " + c.texture_call) << c.kind;
    EXPECT_EQ(calls[3], "Kv_Surface(\"Skin\", texture, \"layer 1\", texturelink, \"" + name +
                            "\", scale, [1, 2, 3], translate, [4, 5, -6], worldspace, enabled, "
                            "off, 0)");
    EXPECT_EQ(calls[4],
              "Kv_Surface(\"Skin\", texture, \"layer 1\", texturelink, \"" + name + "\", 1, 0)");
    EXPECT_EQ(calls[5], "Kv_Surface(\"Skin\", texture, \"layer 1\", modulate, color, enabled, on, "
                        "multiplier, color, [1, 1, 1], colorblend, diffuse, [1], 1, 0)");
  }
}

TEST(TextureOutput, ProceduralInWorldSpaceAndWithoutACounterpart) {
  Parse world = parse(kPlanarWithoutImage + sub("CTEX", type("Wood")) + sub("TFLG", u16(8)));
  EXPECT_EQ(surface_attributes(world)["texture"]["layer 1"]["worldspace"], "on");

  // Ripples has no toolkit texture: only the slot's own calls are made.
  Parse ripples = parse(kPlanarWithoutImage + sub("LTEX", type("Ripples")));
  EXPECT_EQ(texture_calls(ripples),
            (std::vector<std::string>{
                "Import_IO_MakeNameUnique(texture, \"luminous color: Ripples\", out)",
                "Kv_Surface(\"Skin\", texture, \"layer 1\", texturelink, \"luminous color: "
                "Ripples\", 1, 0)",
                "Kv_Surface(\"Skin\", texture, \"layer 1\", modulate, color, enabled, off, "
                "modulate, luminouscolor, enabled, on, colorblend, luminous, [1], 1, 0)"}));
}

} // namespace
