// LWO3 surfaces and clips: the base attributes of a surface's Standard
// material node, chosen through the node connections, and clips as forms.
#include "tests/support/lwo2_writer.h"
#include "tests/support/object_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using lwob::chunk;
using lwob::f32;
using lwob::name;
using lwob::u32;

std::string form(const std::string& type, const std::string& body) {
  return chunk("FORM", type + body);
}
std::string anonymous(const std::string& data) { return chunk("    ", data); }

std::string f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return u32(static_cast<uint32_t>(bits >> 32)) + u32(static_cast<uint32_t>(bits));
}

// A Standard node entry: "vparam" of one value or "vparam3" of three.
std::string entry(const std::string& input, const std::vector<double>& values) {
  std::string doubles = u32(static_cast<uint32_t>(values.size()));
  for (double v : values)
    doubles += f64(v);
  return form("ENTR", chunk("NAME", name(input)) + chunk("FLAG", u32(0)) +
                          form("VALU", anonymous(name(values.size() == 3 ? "vparam3" : "vparam")) +
                                           form("VALU", anonymous(doubles))));
}

std::string node(const std::string& server, const std::string& node_name,
                 const std::string& ndta = "") {
  return chunk("NSRV", name(server)) +
         form("NTAG",
              chunk("NRNM", name(server)) + chunk("NNME", name(node_name)) + form("NDTA", ndta));
}

std::string standard(const std::string& node_name, const std::string& entries) {
  return node("Standard", node_name,
              form("SATR", form("META", chunk("VERS", u32(1)) + chunk("ENUM", u32(0)) +
                                            form("ADAT", entries))));
}

std::string connection(const std::string& receiver, const std::string& input,
                       const std::string& giver) {
  return chunk("INME", name(receiver)) + chunk("IINM", name(input)) + chunk("IINN", name(giver)) +
         chunk("IONM", name(input));
}

// A FORM SURF: the name and source, plain sub-chunks (32-bit lengths), then
// a node graph of these nodes and connections.
std::string surface(const std::string& surface_name, const std::string& plain,
                    const std::string& nodes, const std::string& connections) {
  return form("SURF", anonymous(name(surface_name) + name("")) + chunk("VERS", u32(1700)) + plain +
                          form("NODS", chunk("NVER", u32(1)) +
                                           form("NNDS", node("Surface", "Surface") +
                                                            node("Input", "Input") + nodes) +
                                           form("NCON", connections)));
}

std::string clip_form(uint32_t index, const std::string& source) {
  return form("CLIP", anonymous(u32(index)) + source);
}

std::string object(const std::string& body) {
  return lwo2::form(lwo2::tags({"S"}) + lwo2::layr(0) +
                        lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2::pols({{0, 1, 2}}) +
                        lwo2::ptag_surf({{0, 0}}) + body,
                    "LWO3");
}

const nlohmann::json& surface_named(const nlohmann::json& dump, const std::string& wanted) {
  static const nlohmann::json none;
  for (const auto& s : dump["surfaces"])
    if (s["name"] == wanted)
      return s["attributes"];
  ADD_FAILURE() << "no surface " << wanted;
  return none;
}

} // namespace

TEST(Lwo3Surfaces, TheConnectedStandardNodeGivesTheBaseAttributes) {
  const std::string values = entry("Color", {0.25, 0.5, 1.0}) + entry("Diffuse", {0.75}) +
                             entry("Luminosity", {0.125}) + entry("Specular", {0.5}) +
                             entry("Reflection", {0.25}) + entry("Transparency", {0.5}) +
                             entry("Refraction Index", {1.5}) + entry("Glossiness", {0.6});
  const std::string other = standard("Standard (1)", entry("Color", {1, 0, 0}));
  const std::string plain_colour = chunk("COLR", f32(0) + f32(1) + f32(0) + lwo2::vx(0));
  struct Case {
    const char* what;
    std::string nodes, connections, plain;
    long unread; // in the note
  };
  const Case cases[] = {
      {"one Standard node, connected", standard("Standard (1)", values),
       connection("Surface", "Material", "Standard (1)"), "", 0},
      {"over a plain COLR", standard("Standard (1)", values),
       connection("Surface", "Material", "Standard (1)"), plain_colour, 0},
      {"without a connection, the first Standard node", standard("Standard (1)", values), "", "",
       0},
      {"the connected one of two", other + standard("Standard (2)", values),
       connection("Standard (2)", "Color", "Image (1)") +
           connection("Surface", "Material", "Standard (2)"),
       "", 1},
      {"beside an image node", node("Image", "Image (1)") + standard("Standard (1)", values),
       connection("Surface", "Material", "Standard (1)"), "", 1},
  };
  object_run::Settings s;
  s.explode = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = object_run::read_bytes(object(surface("S", c.plain, c.nodes, c.connections)), s);
    ASSERT_TRUE(r.ok) << r.printed;
    EXPECT_EQ(r.printed,
              c.unread == 0
                  ? ""
                  : "Object 'object.lwo': " + std::to_string(c.unread) +
                        " node and shader forms of its surfaces are not imported; their base "
                        "attributes are.\n");
    const nlohmann::json& a = surface_named(r.dump, "S");
    EXPECT_EQ(a["color"], nlohmann::json({0.25, 0.5, 1.0}));
    EXPECT_EQ(a["shadingcoeffs"]["diffuse"], 0.75);
    EXPECT_EQ(a["shadingcoeffs"]["luminous"], 0.125);
    EXPECT_EQ(a["shadingcoeffs"]["specular"], 0.5);
    EXPECT_EQ(a["shadingcoeffs"]["reflect"], 0.25);
    EXPECT_EQ(a["shadingcoeffs"]["ior"], 1.5);
    EXPECT_EQ(a["opacity"]["facecoeff"], 0.5);
    EXPECT_EQ(a["model"]["shininess"], 256); // 2^(10 * 0.6 + 2)
  }
}

TEST(Lwo3Surfaces, ClipFormsNameTheImages) {
  const std::string still = form("STIL", anonymous(name("Images/chrome.png")));
  const std::string plain = chunk("REFL", f32(0.5f) + lwo2::vx(0)) + chunk("RIMG", lwo2::vx(2));
  struct Case {
    const char* what;
    std::string clips;
    bool found;
  };
  const Case cases[] = {
      {"a still", clip_form(2, still), true},
      {"a reference to a still",
       clip_form(1, still) + clip_form(2, form("XREF", anonymous(u32(1)))), true},
      {"another clip's index", clip_form(3, still), false},
      {"a clip cut short", form("CLIP", anonymous(u32(2)) + "FORM"), false},
  };
  object_run::Settings s;
  s.explode = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = object_run::read_bytes(object(c.clips + surface("S", plain, "", "")), s);
    ASSERT_TRUE(r.ok) << r.printed;
    const nlohmann::json& a = surface_named(r.dump, "S");
    if (c.found)
      EXPECT_EQ(a["sphenvmap"]["texturelink"], "rmap: chrome.png");
    else
      EXPECT_FALSE(a.contains("sphenvmap"));
  }
}

TEST(Lwo3Surfaces, TheCorpusBoxesHaveTheirNodeColours) {
  const std::filesystem::path file =
      std::filesystem::path(LW_CORPUS_DIR) / "lw6/nangtani/LWO3/box/box1.lwo";
  if (!std::filesystem::exists(file))
    GTEST_SKIP() << "no corpus at " << LW_CORPUS_DIR;
  object_run::Settings s;
  s.explode = 0;
  auto r = object_run::read_path(file.string(), s);
  ASSERT_TRUE(r.ok) << r.printed;
  // Each face's colour as LightWave shows it, 8-bit values over 255.
  const struct {
    const char* surface;
    std::vector<double> rgb;
  } faces[] = {{"Back", {255, 128, 0}}, {"Bottom", {64, 0, 0}}, {"Front", {255, 255, 0}},
               {"Left", {255, 0, 0}},   {"Right", {0, 255, 0}}, {"Top", {0, 0, 255}}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.surface);
    const nlohmann::json& a = surface_named(r.dump, f.surface);
    ASSERT_TRUE(a.contains("color"));
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(a["color"][i].get<double>(), f.rgb[i] / 255.0, 1e-6);
  }
}
