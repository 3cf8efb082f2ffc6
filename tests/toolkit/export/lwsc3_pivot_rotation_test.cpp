// A pivot rotation (LWSC 3+): LightWave places an object's point by its
// pivot, scale, rotation, pivot rotation and position, in that order.  A
// point of a turned object, a child null and a light parented to it stand
// where that order puts them (worked by hand) through the channels, the
// fixed placement of the first key and the glTF file; a light's and the
// camera's are told.
#include "toolkit/db/database_view.h"
#include "toolkit/export/channels.h"
#include "toolkit/export/gltf_export.h"

#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// One channel's envelope of one key, or of two keys (0 s and 1 s).
std::string channel(int c, const std::string& keys) {
  return "Channel " + std::to_string(c) + "\n{ Envelope\n" + keys + "  Behaviors 1 1\n}\n";
}
std::string one_key(double v) { return "  1\n  Key " + std::to_string(v) + " 0 0 0 0 0 0 0 0\n"; }

std::string motion(const std::array<double, 9>& at_rest, bool moves_in_x) {
  std::string s = "NumChannels 9\n";
  for (int c = 0; c < 9; ++c)
    s += channel(c, c == 0 && moves_in_x ? "  2\n  Key " + std::to_string(at_rest[0]) +
                                               " 0 0 0 0 0 0 0 0\n  Key 4 1 0 0 0 0 0 0 0\n"
                                         : one_key(at_rest[static_cast<size_t>(c)]));
  return s;
}

// The body at (2, 0, 0) with heading 90°, its pivot at (0, 0, 1) turned
// by a pitch of 90°; a null and a light below it at (0, 1, 0).
std::string scene() {
  constexpr double kQuarter = 1.5707963267948966;
  return "LWSC\n5\n\nFirstFrame 0\nLastFrame 30\nFramesPerSecond 30\n"
         "LoadObjectLayer 1 10000000 Body.lwo\nObjectMotion\n" +
         motion({2, 0, 0, kQuarter, 0, 0, 1, 1, 1}, true) +
         "PivotPosition 0 0 1\nPivotRotation 0 90 0\n"
         "AddNullObject 10000001 Tip\nObjectMotion\n" +
         motion({0, 1, 0, 0, 0, 0, 1, 1, 1}, false) +
         "ParentItem 10000000\n"
         "AddLight 20000000\nLightName Lamp\nLightType 1\nLightMotion\n" +
         motion({0, 1, 0, 0, 0, 0, 1, 1, 1}, false) + "ParentItem 10000000\n";
}

Vec placed(const kl::gltf::Mat4& m, const Vec& p) {
  Vec out{};
  for (size_t c = 0; c < 3; ++c)
    out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
  return out;
}

kl::gltf::Mat4 world(const kl::Database& d, const kl::Instance& in) {
  kl::gltf::Mat4 m = kl::gltf::instance_local(d, in, 0.0);
  for (const kl::Instance* p = d.instances.find(in.parent.name); p;
       p = d.instances.find(p->parent.name))
    m = kl::gltf::mat_multiply(m, kl::gltf::instance_local(d, *p, 0.0));
  return m;
}

// A glTF node's transform up to the scene's root (row vectors).
kl::gltf::Mat4 node_world(const tinygltf::Model& m, int node) {
  std::vector<int> parent(m.nodes.size(), -1);
  for (size_t i = 0; i < m.nodes.size(); ++i)
    for (int c : m.nodes[i].children)
      parent[static_cast<size_t>(c)] = static_cast<int>(i);
  kl::gltf::Mat4 w = kl::gltf::mat_identity();
  for (int at = node; at >= 0; at = parent[static_cast<size_t>(at)]) {
    const tinygltf::Node& n = m.nodes[static_cast<size_t>(at)];
    kl::gltf::Mat4 local = kl::gltf::mat_identity();
    if (n.matrix.size() == 16) {
      for (size_t i = 0; i < 16; ++i)
        local[i] = n.matrix[i];
    } else {
      const double x = n.rotation.empty() ? 0 : n.rotation[0],
                   y = n.rotation.empty() ? 0 : n.rotation[1],
                   z = n.rotation.empty() ? 0 : n.rotation[2],
                   q = n.rotation.empty() ? 1 : n.rotation[3];
      // The quaternion's matrix, transposed for row vectors.
      const kl::gltf::Mat4 r = {1 - 2 * (y * y + z * z),
                                2 * (x * y + z * q),
                                2 * (x * z - y * q),
                                0,
                                2 * (x * y - z * q),
                                1 - 2 * (x * x + z * z),
                                2 * (y * z + x * q),
                                0,
                                2 * (x * z + y * q),
                                2 * (y * z - x * q),
                                1 - 2 * (x * x + y * y),
                                0,
                                0,
                                0,
                                0,
                                1};
      kl::gltf::Mat4 s = kl::gltf::mat_identity();
      for (size_t i = 0; i < 3 && n.scale.size() == 3; ++i)
        s[5 * i] = n.scale[i];
      local = kl::gltf::mat_multiply(s, r);
      for (size_t i = 0; i < 3 && n.translation.size() == 3; ++i)
        local[12 + i] = n.translation[i];
    }
    w = kl::gltf::mat_multiply(w, local);
  }
  return w;
}

void expect_near(const Vec& got, const Vec& want, const char* what) {
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], 1e-5) << what << " " << i;
}

// By hand, in LightWave's axes: the point (1, 0, 0) less the pivot is
// (1, 0, -1); heading 90° takes x to -z and z to x: (-1, 0, -1); the pitch
// of 90° takes z to -y: (-1, 1, 0); plus the position: (1, 1, 0).  The
// toolkit's z is LightWave's turned round.  The child's origin: (0, 1, -1),
// (-1, 1, 0), then y to z: (-1, 0, 1), plus (2, 0, 0): (1, 0, -1) in the
// toolkit.  Without the pivot rotation the point would be at (1, 0, 1).
const Vec kPoint = {1, 0, 0}, kPointPlaced = {1, 1, 0}, kChildPlaced = {1, 0, -1};

class Lwsc3PivotRotation : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = harness::temp_dir("lwsc3_pivot_rotation");
    harness::write_file(dir_ + "Body.lwo",
                        lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                   lwob::srfs({"Skin"}) + lwob::pols({{{0, 1, 2}, 1}})));
    scene_ = harness::write_file(dir_ + "turned.lws", scene());
  }
  std::string dir_, scene_;
};

TEST_F(Lwsc3PivotRotation, ThroughTheChannelsAndTheGltfFile) {
  const harness::Run run = harness::convert(scene_);
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_EQ(run.printed.find("pivot rotation"), std::string::npos) << run.printed;
  const kl::Database& d = kl::database_view();
  const kl::Instance* body = d.instances.find("body.lwo");
  const kl::Instance* tip = d.instances.find("Tip");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(tip, nullptr);
  expect_near(placed(world(d, *body), kPoint), kPointPlaced, "body");
  expect_near(placed(world(d, *tip), {0, 0, 0}), kChildPlaced, "tip");
  // The plug-in places the parented light from the first keys up its chain.
  Vec lamp{NAN, NAN, NAN};
  for (const nlohmann::json& light : run.dump["lights"])
    if (light["name"] == "Lamp")
      for (size_t i = 0; i < 3; ++i)
        lamp[i] = light["attributes"]["shinefrom"][i].get<double>();
  expect_near(lamp, kChildPlaced, "lamp");

  kl::gltf::Export_Settings settings;
  settings.target = dir_ + "turned.glb";
  ASSERT_TRUE(kl::gltf::export_scene(d, settings).ok);
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, settings.target)) << err;
  int mesh_node = -1, tip_node = -1;
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    if (m.nodes[i].mesh >= 0)
      mesh_node = static_cast<int>(i);
    if (m.nodes[i].name == "Tip motion")
      tip_node = static_cast<int>(i);
  }
  ASSERT_GE(mesh_node, 0);
  ASSERT_GE(tip_node, 0);
  expect_near(placed(node_world(m, mesh_node), kPoint), kPointPlaced, "mesh node");
  expect_near(placed(node_world(m, tip_node), {0, 0, 0}), kChildPlaced, "tip node");
}

TEST_F(Lwsc3PivotRotation, TheFixedPlacementOfTheFirstKey) {
  const harness::Run run = harness::convert(scene_, {harness::integer("import_keyframe0_only", 1)});
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::Database& d = kl::database_view();
  const kl::Instance* body = d.instances.find("body.lwo");
  const kl::Instance* tip = d.instances.find("Tip");
  ASSERT_NE(body, nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(kl::gltf::instance_animated(d, *body));
  expect_near(placed(world(d, *body), kPoint), kPointPlaced, "body");
  expect_near(placed(world(d, *tip), {0, 0, 0}), kChildPlaced, "tip");
}

// A light's and the camera's pivot rotation are told; they are placed
// without it (their motions go out as LWSC 1 keys); none is not told.
TEST_F(Lwsc3PivotRotation, OfALightAndTheCameraIsTold) {
  const std::string text = scene() + "PivotRotation 0 0 10\n" +
                           "AddCamera 30000000\nCameraName Cam\nCameraMotion\n" +
                           motion({0, 0, -5, 0, 0, 0, 1, 1, 1}, false) + "PivotRotation 0 0 0\n" +
                           "AddCamera 30000001\nCameraName Other\nPivotRotation 1 0 0\n";
  harness::write_file(scene_, text);
  harness::Run run = harness::convert(scene_);
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_NE(run.printed.find("Light 'Lamp' has a pivot rotation; it is placed without it.\n"),
            std::string::npos)
      << run.printed;
  EXPECT_EQ(run.printed.find("camera has a pivot rotation"), std::string::npos) << run.printed;
  harness::write_file(scene_, scene() + "AddCamera 30000000\nCameraName Cam\nCameraMotion\n" +
                                  motion({0, 0, -5, 0, 0, 0, 1, 1, 1}, false) +
                                  "PivotRotation 0 5 0\n");
  run = harness::convert(scene_);
  ASSERT_EQ(run.result, 0) << run.printed;
  EXPECT_NE(run.printed.find("The camera has a pivot rotation; it is placed without it.\n"),
            std::string::npos)
      << run.printed;
}

} // namespace
