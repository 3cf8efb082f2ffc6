// The host's surface, texture and projection calls: lists that do not fit
// their grammar are reported and change nothing; image types.
#include "host/kv_toolkit.h"
#include "tests/support/basics.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using nlohmann::json;

Kv_Token t(const char* word) { return Kv_Inquire_Token(word); }

struct Host {
  std::string printed;
  Host() {
    Kl_Host_Reset();
    Kl_Host_Set_Text_Sink(&capture, &printed);
    Kv_Add_Empty_Node(t("instance"), "probe", 0);
    Kv_Surface("s", 0);
  }
  ~Host() { Kl_Host_Set_Text_Sink(nullptr, nullptr); }
  static json dump() { return json::parse(Kl_Host_Dump_Json()); }
};

TEST(SurfaceCalls, WrongListsAreReportedAndIgnored) {
  float rgb[3] = {1, 2, 3};
  float one = 1.0f;
  float nan3[3] = {NAN, 0, 0};
  int32_t gloss = 10;
  struct Case {
    std::function<int32_t()> call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[&] { return Kv_Surface("s", t("color"), t("rgb"), 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 4: expected a pointer to floats, got "
       "an integer; the call is ignored\n"},
      {[&] { return Kv_Surface("", 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 2: a surface needs a name; the call "
       "is ignored\n"},
      {[&] { return Kv_Surface("s", t("model"), t("phong"), t("shininess"), &gloss, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 6: expected a token, got an "
       "integer; the call is ignored\n"},
      {[&] { return Kv_Surface("s", t("model"), t("lambert"), 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 3: expected one of phong, got "
       "lambert; the call is ignored\n"},
      {[&] { return Kv_Surface("s", t("color"), t("rgb"), nan3, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 4: the colour is not a finite "
       "number; the call is ignored\n"},
      {[&] { return Kv_Surface("s", t("shadingcoeffs"), t("diffuse"), &one, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 5: expected a token, got an integer; "
       "the call is ignored\n"},
      {[&] { return Kv_Surface("s", t("opacity"), 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 3: expected a token, got an integer; "
       "the call is ignored\n"},
      {[&] {
         return Kv_Surface("s", t("texture"), "layer 1", t("multiplier"), t("diffuse"), 7, 1, 0);
       },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 6: expected a pointer to floats, got "
       "an integer; the call is ignored\n"},
      {[&] {
         return Kv_Surface("s", t("texture"), "layer 1", t("modulate"), t("glow"), t("enabled"),
                           t("on"), 1, 0);
       },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 5: expected one of "
       "color|diffuse|luminouscolor|bump|faceopacity|reflectopacity, got glow; the call is "
       "ignored\n"},
      {[&] { return Kv_Surface("s", t("sphenvmap"), t("enabled"), t("on"), 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Surface: argument 5: expected a token, got an integer; "
       "the call is ignored\n"},
      {[&] { return Kv_Inquire_Surface("ghost", t("color"), rgb, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Inquire_Surface: argument 2: no surface is named "
       "\"ghost\"; the call is ignored\n"},
      {[&] { return Kv_Texture("x", t("image"), t("textureimage"), 99, "a.iff", 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Texture: argument 4: no image type has the code 99; "
       "the call is ignored\n"},
      {[&] { return Kv_Texture("x", t("procedural"), t("name"), "marble", 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Texture: argument 4: no procedural texture is named "
       "\"marble\"; the call is ignored\n"},
      {[&] { return Kv_Texture("x", t("image"), t("wrapu"), t("enabled"), t("on"), 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Texture: argument 6: expected the group closer 1, got "
       "0; the call is ignored\n"},
      {[&] { return Kv_Texture("x", t("image"), t("param1"), &one, 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Texture: argument 3: expected one of "
       "textureimage|enabled|filter|wrapu|wrapv|uvmap|writtenas|wrapmodes, got param1; the call "
       "is ignored\n"},
      {[&] { return Kv_TxtrParam(t("instance"), "ghost", t("enabled"), t("on"), 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_TxtrParam: argument 2: no instance is named "
       "\"ghost\"; the call is ignored\n"},
      {[&] { return Kv_TxtrParam(t("object"), "probe", t("enabled"), t("on"), 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_TxtrParam: argument 1: expected the word instance, got "
       "object; the call is ignored\n"},
      {[&] { return Kv_TxtrParam(t("instance"), "probe", t("model"), t("sphere"), 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_TxtrParam: argument 4: expected one of "
       "orthographic|spherical|cylindrical|box, got sphere; the call is ignored\n"},
      {[&] { return Kv_TxtrParam(t("instance"), "probe", t("origin"), rgb, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_TxtrParam: argument 5: expected the group closer 1, "
       "got 0; the call is ignored\n"},
      {[&] { return Kv_Inquire_TxtrParam(t("instance"), "probe", t("model"), rgb, 1, 0); },
       "Error ERR_BAD_ATTRIBUTE_LIST in Kv_Inquire_TxtrParam: argument 4: expected a pointer to "
       "a token, got a pointer to floats; the call is ignored\n"},
  };
  for (const Case& c : cases) {
    Host host;
    const json before = Host::dump();
    EXPECT_EQ(c.call(), 0) << c.message;
    EXPECT_EQ(host.printed, c.message);
    EXPECT_EQ(Host::dump(), before) << c.message;
  }
}

TEST(SurfaceCalls, SurfacesAreMadeByTheirFirstCall) {
  Host host;
  float red[3] = {1, 0, 0};
  float out[3] = {-1, -1, -1};
  EXPECT_EQ(Kv_Inquire_Surface("s", t("color"), out, 0), 1);
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 1, 1})); // white until set
  EXPECT_EQ(Kv_Surface("new", t("color"), t("rgb"), red, 0), 1);
  EXPECT_EQ(Kv_Inquire_Surface("new", t("color"), out, 0), 1);
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(host.printed, "");
}

TEST(SurfaceCalls, TextureGroupsEndWithTheirCloserOrTheNextGroup) {
  Host host;
  float u = 0.5f, rgb[3] = {0, 1, 0};
  EXPECT_EQ(Kv_Surface("s", t("texture"), "layer 1", t("uscale"), &u, t("color"), t("rgb"), rgb,
                       t("texture"), "layer 2", t("texturelink"), "tx", 1, 0),
            1);
  EXPECT_EQ(host.printed, "");
  const json a = Host::dump()["surfaces"][0]["attributes"];
  EXPECT_EQ(a["texture"]["layer 1"]["uscale"], 0.5);
  EXPECT_EQ(a["texture"]["layer 2"]["texturelink"], "tx");
  EXPECT_EQ(a["color"], json({0.0, 1.0, 0.0}));
}

TEST(SurfaceCalls, GroupsThatSetNothingKeepWhatWasSet) {
  Host host;
  float d = 0.5f;
  int32_t gloss = 40;
  Kv_Surface("s", t("shadingcoeffs"), t("diffuse"), &d, 1, t("model"), t("phong"), t("shininess"),
             &gloss, 1, 0);
  EXPECT_EQ(Kv_Surface("s", t("shadingcoeffs"), 1, t("model"), t("phong"), 1, 0), 1);
  const json a = Host::dump()["surfaces"][0]["attributes"];
  EXPECT_EQ(a["shadingcoeffs"]["diffuse"], 0.5);
  EXPECT_EQ(a["model"]["shininess"], 40);
}

TEST(SurfaceCalls, EnvironmentMapResetDropsEarlierRotations) {
  Host host;
  float a = 10, b = 20;
  Kv_Surface("s", t("sphenvmap"), t("rotate"), t("xaxis"), &a, 1, 0);
  Kv_Surface("s", t("sphenvmap"), t("resetmatrix"), t("rotate"), t("yaxis"), &b, 1, 0);
  EXPECT_EQ(Host::dump()["surfaces"][0]["attributes"]["sphenvmap"]["rotate"],
            json({{"yaxis", 20.0}}));
}

TEST(SurfaceCalls, ProjectionRoundTrip) {
  Host host;
  float o[3] = {1, 2, 3};
  EXPECT_EQ(Kv_TxtrParam(t("instance"), "probe", t("origin"), o, 1, t("model"), t("box"), 1, 0), 1);
  Kv_Token model{}, enabled{};
  float origin[3] = {}, w[3] = {};
  EXPECT_EQ(Kv_Inquire_TxtrParam(t("instance"), "probe", t("model"), &model, 1, t("origin"), origin,
                                 1, t("enabled"), &enabled, 1, t("wpoint"), w, 1, 0),
            1);
  EXPECT_EQ(model, t("box"));
  EXPECT_EQ(enabled, t("off"));
  EXPECT_EQ(std::vector<float>(origin, origin + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(std::vector<float>(w, w + 3), (std::vector<float>{0, 0, 1}));
}

TEST(SurfaceCalls, ImageFileTypes) {
  const std::string dir = harness::temp_dir("images");
  struct Case {
    const char* file;
    std::string bytes; // empty: no such file
    int32_t type;
  };
  const std::vector<Case> cases = {
      {"ilbm.png", std::string("FORM\0\0\0\x10ILBMBMHD", 16), 1},
      {"real.iff", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 2},
      {"photo.bin", "\xFF\xD8\xFF\xE0\0\x10JFIF", 3},
      {"pic.gif", "GIF89a\x01\0\x01\0", 6},
      {"scan.dat", std::string("II*\0\x08\0\0\0", 8), 7},
      {"win.tga", "BM\x36\0\0\0\0\0", 5},
      {"v2.img",
       std::string("\0\0\x02\0\0\0\0\0", 8) + std::string("\0\0\0\0\0\0\0\0", 8) +
           std::string("TRUEVISION-XFILE.\0", 18),
       4},
      {"old.tga", std::string("\0\0\x02\0\0\0\0\0", 8), 4},
      {"text.iff", "plain text", 1},
      {"text.xyz", "plain text", 0},
      {"missing.JPG", "", 3},
      {"missing.Targa", "", 4},
      {"missing.lbm", "", 1},
      {"missing", "", 0},
      {"dir.v1/missing", "", 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir + c.file;
    if (!c.bytes.empty())
      harness::write_file(path, c.bytes);
    int32_t type = -1;
    Kv_Determine_Image_File_Type(path.c_str(), &type);
    EXPECT_EQ(type, c.type) << c.file;
  }
}

} // namespace
