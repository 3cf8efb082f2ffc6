// The camera of a LightWave 6+ scene in the glTF file: its picture is the
// frame's pixels, each PixelAspect wide (LWSC 2: CustomSize and the custom
// entry of PixelAspectRatio), and its zoom factor frames the height.
#include "toolkit/db/database_view.h"
#include "toolkit/export/gltf_export.h"
#include "toolkit/host_control.h"

#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <string>

namespace {

std::string camera_motion(int format) {
  if (format == 2) { // channels, then each channel's keys: value, time, span, p1..p3
    std::string s = "CameraMotion (unnamed)\n  6\n";
    for (const char* v : {"0", "0", "-5", "0", "0", "0"})
      s += std::string("  1\n  ") + v + " 0 2 0 0 0\n";
    return s + "Pre/PostBehavior 1 1 1 1 1 1 1 1 1 1 1 1\n";
  }
  return "CameraMotion\nNumChannels 6\nChannel 2\n{ Envelope\n  1\n  Key -5 0 0 0 0 0 0 0 0\n"
         "  Behaviors 1 1\n}\n";
}

std::string scene(int format, const std::string& camera_lines) {
  return "LWSC\n" + std::to_string(format) +
         "\n\nFirstFrame 1\nLastFrame 30\nFramesPerSecond 30\nAddNullObject Thing\n"
         "AddCamera\nCameraName Camera\n" +
         camera_motion(format) + camera_lines;
}

struct Picture {
  double aspect = 0, yfov = 0;
};

Picture exported(const std::string& dir, const std::string& text, int extensions = 1) {
  const std::string file = harness::write_file(dir + "camera.lws", text);
  harness::Settings settings;
  settings.setup = [extensions] { Kl_Host_Set_Extensions(extensions); };
  const harness::Run run = harness::convert(file, {}, settings);
  EXPECT_EQ(run.result, 0) << run.printed;
  kl::gltf::Export_Settings out;
  out.target = dir + "camera.glb";
  EXPECT_TRUE(kl::gltf::export_scene(kl::database_view(), out).ok);
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  if (!reader.LoadBinaryFromFile(&m, &err, &warn, out.target) || m.cameras.size() != 1) {
    ADD_FAILURE() << err << " cameras: " << m.cameras.size();
    return {};
  }
  return {m.cameras[0].perspective.aspectRatio, m.cameras[0].perspective.yfov};
}

// A D1 frame of 720 by 486 pixels, each 0.9 wide: LightWave's picture is
// 648 by 486 (4:3); the zoom factor 2 frames the height, tan(yfov / 2) =
// 1 / 2, whatever the width.
TEST(Lwsc3Camera, PixelAspectWidensThePictureNotTheHeight) {
  const std::string dir = harness::temp_dir("lwsc3_camera");
  const double yfov = 2.0 * std::atan(0.5);
  const struct {
    const char* what;
    int format;
    const char* lines;
    double aspect;
  } cases[] = {
      {"LWSC 5", 5, "ZoomFactor 2\nFrameSize 720 486\nPixelAspect 0.9\n", 720.0 * 0.9 / 486.0},
      {"LWSC 3", 3, "ZoomFactor 2\nFrameSize 720 486\nPixelAspect 0.9\n", 720.0 * 0.9 / 486.0},
      {"square pixels", 5, "ZoomFactor 2\nFrameSize 720 486\nPixelAspect 1\n", 720.0 / 486.0},
      {"LWSC 2, custom", 2,
       "ZoomFactor 2\nResolution 1\nCustomSize 720 486\nPixelAspectRatio -1\n"
       "CustomPixelRatio 0.9\n",
       720.0 * 0.9 / 486.0},
      {"LWSC 2, a preset", 2,
       "ZoomFactor 2\nCustomSize 720 486\nPixelAspectRatio 2\nCustomPixelRatio 0.9\n",
       720.0 / 486.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture p = exported(dir, scene(c.format, c.lines));
    EXPECT_NEAR(p.aspect, c.aspect, 1e-6);
    EXPECT_NEAR(p.yfov, yfov, 1e-6);
  }
  // A host without the word gets no pixel shape: the frame's own aspect.
  const Picture plain =
      exported(dir, scene(5, "ZoomFactor 2\nFrameSize 720 486\nPixelAspect 0.9\n"), 0);
  EXPECT_NEAR(plain.aspect, 720.0 / 486.0, 1e-6);
}

} // namespace
