// Ambient light, backdrop and frame range of whole scene imports.
#include "tests/support/scene_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lights_test::first_call;
using lights_test::import_scene;
using lights_test::motion;
using Lines = std::vector<std::string>;
using nlohmann::json;

// The calls that make the background, in order.
Lines background_calls(const harness::Run& run) {
  Lines out;
  for (const std::string& line : run.calls)
    for (const char* prefix :
         {"Kv_Background(", "Kv_Texture(", "Kv_Surface(", "Kv_Determine_Image_File_Type("})
      if (line.rfind(prefix, 0) == 0)
        out.push_back(line);
  return out;
}

const std::string kGradient =
    "Kv_Background(colorscheme, gradient, horiztop, enabled, on, horizbot, enabled, on, "
    "horizpos, [0.5], 0)";

TEST(Environment, AmbientLightIsSentAtOnce) {
  auto run = import_scene("AmbientColor 255 128 0\nAmbIntensity 0.25\nAddLight\nLightName L\n"
                          "AmbientColor 300 -5 51\nAmbIntensity (envelope)\n  1\n  2\n"
                          "  0.5\n  0 0 0.0 0.0 0.0\n  0.9\n  30 0 0.0 0.0 0.0\nEndBehavior 1\n");
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(calls_starting(run, R"(Kv_Light("defaultambient")"),
            (Lines{R"(Kv_Light("defaultambient", color, rgb, [1, 0.501960814, 0], 0))",
                   R"(Kv_Light("defaultambient", intensity, [0.25], 0))",
                   R"(Kv_Light("defaultambient", color, rgb, [1, 0, 0.200000003], 0))",
                   R"(Kv_Light("defaultambient", intensity, [0.5], 0))"}));
  // The first two come before the light that follows them in the file.
  EXPECT_LT(first_call(run, R"(Kv_Light("defaultambient", intensity)"),
            first_call(run, R"(Kv_Light("L")"));
  EXPECT_EQ(run.dump["lights"][0]["attributes"]["intensity"], 0.5);
}

TEST(Environment, BackgroundChoice) {
  struct Case {
    const char* keywords;
    Lines sent;
  };
  const Case cases[] = {
      {"", {kGradient}},
      {"SolidBackdrop 1\nBackdropColor 0 128 255\n",
       {"Kv_Background(colorscheme, color, 0)",
        "Kv_Background(colorscheme, color, rgb, [0, 0.501960814, 1], 0)"}},
      {"BackdropColor 300 -5 128\nSolidBackdrop 1\n",
       {"Kv_Background(colorscheme, color, 0)",
        "Kv_Background(colorscheme, color, rgb, [1, 0, 0.501960814], 0)"}},
      {"SolidBackdrop 1\nZenithColor 1 2 3\n", {"Kv_Background(colorscheme, color, 0)"}},
      {"SolidBackdrop 0\nZenithOnly 1\nZenithColor 0 0 255\nBackdropColor 255 0 0\n",
       {"Kv_Background(colorscheme, color, 0)",
        "Kv_Background(colorscheme, color, rgb, [0, 0, 1], 0)"}},
      {"SolidBackdrop 0\nNadirColor 0 0 51\nGroundColor 0 51 0\nSkyColor 51 0 0\n"
       "ZenithColor 255 255 255\n",
       {kGradient, "Kv_Background(colorscheme, gradient, color1, rgb, [1, 1, 1], 0)",
        "Kv_Background(colorscheme, gradient, color2, rgb, [0.200000003, 0, 0], 0)",
        "Kv_Background(colorscheme, gradient, color3, rgb, [0, 0.200000003, 0], 0)",
        "Kv_Background(colorscheme, gradient, color4, rgb, [0, 0, 0.200000003], 0)"}},
      {"SkyColor 0 0 255\nNadirColor 255 0 0\nBackdropColor 1 1 1\n",
       {kGradient, "Kv_Background(colorscheme, gradient, color2, rgb, [0, 0, 1], 0)",
        "Kv_Background(colorscheme, gradient, color4, rgb, [1, 0, 0], 0)"}},
      // An image wins over every colour; a second BGImage replaces the first.
      {"BGImage first.tga\nSolidBackdrop 1\nBackdropColor 1 2 3\nBGImage C:\\LW\\Images\\Sky.IFF\n",
       {R"(Kv_Determine_Image_File_Type("sky.iff", out))",
        R"(Kv_Texture("KELVRA___BG_TEXTURE_NAME", image, textureimage, 0, "sky.iff", 1, filter, )"
        R"(mipmap, 1, wrapu, enabled, off, 1, wrapv, enabled, off, 1, 0))",
        R"(Kv_Surface("KELVRA___BG_SURFACE_NAME", texture, "layer_1", enabled, on, texturelink, )"
        R"("KELVRA___BG_TEXTURE_NAME", 1, 0))",
        R"(Kv_Background(colorscheme, surfacelink, "KELVRA___BG_SURFACE_NAME", 0))"}},
  };
  for (const Case& c : cases) {
    auto run = import_scene(c.keywords);
    ASSERT_EQ(run.result, 0) << c.keywords << run.printed;
    Lines sent = background_calls(run);
    // The image type code is the toolkit's; only its place matters here.
    for (std::string& line : sent)
      if (line.rfind("Kv_Texture(", 0) == 0) {
        const size_t at = line.find("textureimage, ") + 14;
        line.replace(at, line.find(',', at) - at, "0");
      }
    EXPECT_EQ(sent, c.sent) << c.keywords;
  }
}

TEST(Environment, ImageBackdropReachesTheDump) {
  auto run = import_scene("BGImage Images/Sky.IFF\n");
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(run.dump["background"]["colorscheme"], "surfacelink");
  EXPECT_EQ(run.dump["background"]["surfacelink"], "KELVRA___BG_SURFACE_NAME");
}

TEST(Environment, BackdropKeywordsWithBadValuesEndTheRead) {
  auto run = import_scene("SolidBackdrop 1\nBackdropColor 10 x 10\n");
  EXPECT_NE(run.result, 0);
  EXPECT_NE(run.printed.find("Syntax error. Expecting an integer number. Line number = 3. "
                             "Last token parsed = 'BackdropColor'"),
            std::string::npos)
      << run.printed;
  EXPECT_TRUE(background_calls(run).empty());
  auto eof = import_scene("BGImage\n");
  EXPECT_NE(eof.result, 0);
  EXPECT_TRUE(background_calls(eof).empty());
}

// Two keys make the scene animated.
const std::string kMovingCamera = motion("CameraMotion", {{0, 0, 0}, {1, 0, 0, 0, 0, 0, 30}});

const std::string kInquiry = "Kv_Inquire_Animation(length, out, 1, starttime, out, 1, endtime, "
                             "out, 1, currtime, out, 1, framepause, out, 1, framestep, out, 1, "
                             "framerate, out, 1, 0)";

// The specified animation calls; the first frame (an extension, the last
// call when sent) is checked on its own.
Lines animation_calls(const harness::Run& run) {
  Lines out = calls_starting(run, "Kv_Inquire_Animation(");
  for (const std::string& line : calls_starting(run, "Kv_Animation("))
    if (line.rfind("Kv_Animation(firstframe, ", 0) != 0)
      out.push_back(line);
  return out;
}

TEST(Environment, AnimationRangeOnlyWidens) {
  struct Step {
    const char* keywords;
    bool reset; // a fresh host before this import
    Lines sent;
    int start, end;
  };
  const Step steps[] = {
      // The defaults, frames 1 to 1 at 30 frames a second, give 160 ticks.
      {"",
       true,
       {kInquiry, "Kv_Animation(framerate, [30], 0)", "Kv_Animation(endtime, [160], 0)"},
       0,
       160},
      {"FirstFrame 0\nLastFrame 60\n",
       true,
       {kInquiry, "Kv_Animation(framerate, [30], 0)", "Kv_Animation(endtime, [9600], 0)"},
       0,
       9600},
      // A narrower range leaves the host's alone.
      {"FirstFrame 10\nLastFrame 20\n",
       false,
       {kInquiry, "Kv_Animation(framerate, [30], 0)"},
       0,
       9600},
      {"FirstFrame -30\nLastFrame 90\n",
       false,
       {kInquiry, "Kv_Animation(framerate, [30], 0)", "Kv_Animation(starttime, [-4800], 0)",
        "Kv_Animation(endtime, [14400], 0)"},
       -4800,
       14400},
      {"FramesPerSecond 29.97\nLastFrame 30\n",
       true,
       {kInquiry, "Kv_Animation(framerate, [29], 0)", "Kv_Animation(endtime, [4804], 0)"},
       0,
       4804},
  };
  for (const Step& s : steps) {
    harness::Settings settings;
    settings.reset_host = s.reset;
    auto run = import_scene(std::string(s.keywords) + kMovingCamera, {}, settings);
    ASSERT_EQ(run.result, 0) << s.keywords << run.printed;
    EXPECT_EQ(animation_calls(run), s.sent) << s.keywords;
    EXPECT_EQ(run.dump["animation"]["starttime"], s.start) << s.keywords;
    EXPECT_EQ(run.dump["animation"]["endtime"], s.end) << s.keywords;
  }
}

TEST(Environment, AnimationRangeIsLeftAloneWhenNothingMovesOrTheRateIsUnusable) {
  const std::string one_key = motion("CameraMotion", {{0, 0, 0}});
  struct Case {
    std::string body;
    std::vector<harness::Word> words;
  };
  const Case cases[] = {
      {"LastFrame 60\n" + one_key, {}}, // nothing animated
      {"LastFrame 60\n" + kMovingCamera, {harness::integer("import_keyframe0_only", 1)}},
      {"FramesPerSecond 0\nLastFrame 60\n" + kMovingCamera, {}},
      {"FramesPerSecond -24\nLastFrame 60\n" + kMovingCamera, {}},
      {"FramesPerSecond 0.5\nLastFrame 60\n" + kMovingCamera, {}},
  };
  for (const Case& c : cases) {
    auto run = import_scene(c.body, c.words);
    ASSERT_EQ(run.result, 0) << c.body << run.printed;
    EXPECT_TRUE(animation_calls(run).empty()) << c.body;
    EXPECT_EQ(run.dump["animation"], json::object()) << c.body;
  }
}

TEST(Environment, TheScenesFirstFrameGoesToAHostThatAsks) {
  // The host's range stays at 0; the scene starts at frame 10.
  auto run = import_scene(std::string("FirstFrame 10\nLastFrame 20\n") + kMovingCamera);
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(calls_starting(run, "Kv_Animation(firstframe, "),
            Lines{"Kv_Animation(firstframe, [1600], 0)"});
  EXPECT_EQ(run.dump["animation"]["firstframe"], 1600);
  EXPECT_EQ(run.dump["animation"]["starttime"], 0);
}

TEST(Environment, AnEnvelopeMakesTheSceneAnimated) {
  auto run = import_scene("LastFrame 30\nObjDissolve (envelope)\n  1\n  1\n  0.5\n"
                          "  0 0 0.0 0.0 0.0\nEndBehavior 1\n");
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(animation_calls(run), (Lines{kInquiry, "Kv_Animation(framerate, [30], 0)",
                                         "Kv_Animation(endtime, [4800], 0)"}));
}

} // namespace
