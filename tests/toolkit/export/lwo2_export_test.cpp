// LWO2 objects through the export: each UV-mapped texture on its own
// TEXCOORD, vertex colours as COLOR_0, a VMAD seam as two vertices.
#include "toolkit/db/database_view.h"
#include "toolkit/export/gltf_export.h"

#include "tests/support/lwo2_writer.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lwo2::Map_Entry;

std::vector<float> floats(const tinygltf::Model& m, int accessor) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<size_t>(accessor));
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<size_t>(a.bufferView));
  const size_t width = static_cast<size_t>(tinygltf::GetNumComponentsInType(a.type));
  std::vector<float> out(a.count * width);
  std::memcpy(out.data(),
              m.buffers[static_cast<size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset,
              out.size() * sizeof(float));
  return out;
}

// A two-pixel TGA.
std::string tga() {
  return std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x01\0\x18\x20", 18) +
         std::string("\x00\x00\xFF\xFF\x00\x00", 6);
}

} // namespace

TEST(Lwo2Export, TwoUvMapsOnTwoTexturesColoursAndASeam) {
  // A quad of two triangles; map "second" lists its points backwards, and
  // VMAD gives point 0 of the second triangle its own "first" value.
  const std::vector<Map_Entry> first = {
      {0, 0, {0, 0}}, {1, 0, {1, 0}}, {2, 0, {1, 1}}, {3, 0, {0, 1}}};
  const std::vector<Map_Entry> second = {{0, 0, {0.25f, 0.25f}},
                                         {1, 0, {0.75f, 0.25f}},
                                         {2, 0, {0.75f, 0.75f}},
                                         {3, 0, {0.25f, 0.75f}}};
  const std::string surface =
      lwo2::blok_image("COLR", 5, 1, "first") + lwo2::blok_image("DIFF", 5, 2, "second");
  const std::string file = lwo2::form(
      lwo2::tags({"Skin"}) + lwo2::layr(0) +
      lwob::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) + lwo2::clip_still(1, "a.tga") +
      lwo2::clip_still(2, "b.tga") + lwo2::vmap("TXUV", 2, "second", second) +
      lwo2::vmap("TXUV", 2, "unused", second) + lwo2::vmap("TXUV", 2, "first", first) +
      lwo2::vmap("RGB ", 3, "paint", {{2, 0, {2.0f, 0.5f, -1.0f}}}) +
      lwo2::pols({{0, 1, 2}, {0, 2, 3}}) + lwo2::ptag_surf({{0, 0}, {1, 0}}) +
      lwo2::vmad("TXUV", 2, "first", {{0, 1, {0.5f, 0.5f}}}) + lwo2::surf("Skin", surface));
  const std::string dir = ::testing::TempDir() + "export_lwo2/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir + "quad.lwo", std::ios::binary) << file;
  std::ofstream(dir + "a.tga", std::ios::binary) << tga();
  std::ofstream(dir + "b.tga", std::ios::binary) << tga();
  const harness::Run run = harness::convert(dir + "quad.lwo");
  ASSERT_EQ(run.result, 0) << run.printed;

  kl::gltf::Export_Settings s;
  s.target = dir + "quad.glb";
  s.images.scene_dir = dir;
  const kl::gltf::Export_Result r = kl::gltf::export_scene(kl::database_view(), s);
  ASSERT_TRUE(r.ok) << r.error;
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, s.target)) << err;

  ASSERT_EQ(m.meshes.size(), 1u);
  const tinygltf::Primitive& p = m.meshes[0].primitives.at(0);
  // The two maps the textures use, the base colour's first; not the unused one.
  ASSERT_TRUE(p.attributes.count("TEXCOORD_0") && p.attributes.count("TEXCOORD_1"));
  EXPECT_FALSE(p.attributes.count("TEXCOORD_2"));
  const auto& material = m.materials.at(static_cast<size_t>(p.material));
  EXPECT_GE(material.pbrMetallicRoughness.baseColorTexture.index, 0);
  EXPECT_EQ(material.pbrMetallicRoughness.baseColorTexture.texCoord, 0);
  const std::vector<float> pos = floats(m, p.attributes.at("POSITION"));
  const std::vector<float> uv0 = floats(m, p.attributes.at("TEXCOORD_0"));
  const std::vector<float> uv1 = floats(m, p.attributes.at("TEXCOORD_1"));
  const std::vector<float> rgb = floats(m, p.attributes.at("COLOR_0"));
  // Six corners, each its own vertex; point 0 twice, with two "first" UVs.
  ASSERT_EQ(pos.size() / 3, 6u);
  int at_origin = 0;
  for (size_t v = 0; v < 6; ++v) {
    const float x = pos[3 * v], y = pos[3 * v + 1];
    // glTF's v runs down: 1 - v of the file.
    if (x == 0 && y == 0) {
      ++at_origin;
      EXPECT_TRUE((uv0[2 * v] == 0 && uv0[2 * v + 1] == 1) ||
                  (uv0[2 * v] == 0.5f && uv0[2 * v + 1] == 0.5f));
      EXPECT_EQ(uv1[2 * v], 0.25f);
      EXPECT_EQ(uv1[2 * v + 1], 0.75f);
    }
    if (x == 1 && y == 1) {
      EXPECT_EQ(uv0[2 * v + 1], 0.0f);
      // Colours are held to 0..1; points without a colour are black.
      EXPECT_EQ(std::vector<float>(rgb.begin() + 3 * v, rgb.begin() + 3 * v + 3),
                (std::vector<float>{1.0f, 0.5f, 0.0f}));
    }
  }
  EXPECT_EQ(at_origin, 2);
  bool seam = false;
  for (size_t v = 0; v < 6; ++v)
    seam = seam || (pos[3 * v] == 0 && pos[3 * v + 1] == 0 && uv0[2 * v] == 0.5f);
  EXPECT_TRUE(seam);
}

TEST(Lwo2Export, MorphMapsAreMorphTargetsAtWeightZero) {
  const std::string file = lwo2::form(
      lwo2::tags({"Default"}) + lwo2::layr(0) + lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
      lwo2::vmap("MORF", 3, "smile", {{1, 0, {0, 0, 1}}}) + lwo2::pols({{0, 1, 2}}));
  const std::string dir = ::testing::TempDir() + "export_lwo2_morph/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir + "tri.lwo", std::ios::binary) << file;
  ASSERT_EQ(harness::convert(dir + "tri.lwo").result, 0);
  kl::gltf::Export_Settings s;
  s.target = dir + "tri.glb";
  s.images.scene_dir = dir;
  ASSERT_TRUE(kl::gltf::export_scene(kl::database_view(), s).ok);
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, s.target)) << err;
  const tinygltf::Mesh& mesh = m.meshes.at(0);
  EXPECT_EQ(mesh.weights, std::vector<double>{0.0});
  ASSERT_EQ(mesh.primitives.at(0).targets.size(), 1u);
  EXPECT_EQ(mesh.extras.Get("targetNames").Get(0).Get<std::string>(), "smile");
  const std::vector<float> pos = floats(m, mesh.primitives[0].attributes.at("POSITION"));
  const std::vector<float> moves = floats(m, mesh.primitives[0].targets[0].at("POSITION"));
  ASSERT_EQ(moves.size(), pos.size());
  for (size_t v = 0; v < pos.size() / 3; ++v)
    EXPECT_EQ(moves[3 * v + 2], pos[3 * v] == 1.0f ? -1.0f : 0.0f) << "vertex " << v;
}

TEST(Lwo2Export, WeightMapsAreApplicationAttributesNamedInTheExtras) {
  const std::string file = lwo2::form(
      lwo2::tags({"Default"}) + lwo2::layr(0) + lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
      lwo2::vmap("WGHT", 1, "bend", {{1, 0, {0.5f}}}) + lwo2::pols({{0, 1, 2}}));
  const std::string dir = ::testing::TempDir() + "export_lwo2_weight/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir + "tri.lwo", std::ios::binary) << file;
  ASSERT_EQ(harness::convert(dir + "tri.lwo").result, 0);
  kl::gltf::Export_Settings s;
  s.target = dir + "tri.glb";
  s.images.scene_dir = dir;
  ASSERT_TRUE(kl::gltf::export_scene(kl::database_view(), s).ok);
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, s.target)) << err;
  const tinygltf::Mesh& mesh = m.meshes.at(0);
  EXPECT_EQ(mesh.extras.Get("weightNames").Get(0).Get<std::string>(), "bend");
  const auto& attributes = mesh.primitives.at(0).attributes;
  ASSERT_EQ(attributes.count("_WEIGHT_0"), 1u);
  EXPECT_EQ(m.accessors.at(static_cast<size_t>(attributes.at("_WEIGHT_0"))).type,
            TINYGLTF_TYPE_SCALAR);
  const std::vector<float> pos = floats(m, attributes.at("POSITION"));
  const std::vector<float> weights = floats(m, attributes.at("_WEIGHT_0"));
  ASSERT_EQ(weights.size() * 3, pos.size());
  for (size_t v = 0; v < weights.size(); ++v)
    EXPECT_EQ(weights[v], pos[3 * v] == 1.0f ? 0.5f : 0.0f) << "vertex " << v;
}

TEST(Lwo2Export, ALayerPivotIsANodeToTurnAboutAndThePointsStayPut) {
  const std::string file =
      lwo2::form(lwo2::tags({"Skin"}) + lwo2::layr(0, 0, {1, 2, 3}) +
                 lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwo2::pols({{0, 1, 2}}) +
                 lwo2::ptag_surf({{0, 0}}) + lwo2::surf("Skin"));
  const std::string dir = ::testing::TempDir() + "export_lwo2_pivot/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir + "pivot.lwo", std::ios::binary) << file;
  const harness::Run run = harness::convert(dir + "pivot.lwo");
  ASSERT_EQ(run.result, 0) << run.printed;
  kl::gltf::Export_Settings s;
  s.target = dir + "pivot.glb";
  const kl::gltf::Export_Result r = kl::gltf::export_scene(kl::database_view(), s);
  ASSERT_TRUE(r.ok) << r.error;
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  ASSERT_TRUE(reader.LoadBinaryFromFile(&m, &err, &warn, s.target)) << err;

  // Parents of each node, and the translations from the root to the mesh.
  std::vector<int> parent(m.nodes.size(), -1);
  for (size_t n = 0; n < m.nodes.size(); ++n)
    for (int c : m.nodes[n].children)
      parent.at(static_cast<size_t>(c)) = static_cast<int>(n);
  int point = -1, mesh = -1;
  for (size_t n = 0; n < m.nodes.size(); ++n) {
    const std::string& name = m.nodes[n].name;
    if (name.size() > 12 && name.compare(name.size() - 12, 12, " pivot point") == 0)
      point = static_cast<int>(n);
    if (m.nodes[n].mesh >= 0)
      mesh = static_cast<int>(n);
  }
  ASSERT_GE(point, 0);
  ASSERT_GE(mesh, 0);
  // The pivot, z turned around as every position is.
  EXPECT_EQ(m.nodes[static_cast<size_t>(point)].translation, (std::vector<double>{1, 2, -3}));
  double sum[3] = {0, 0, 0};
  bool below_point = false;
  for (int n = mesh; n >= 0; n = parent[static_cast<size_t>(n)]) {
    const tinygltf::Node& node = m.nodes[static_cast<size_t>(n)];
    EXPECT_TRUE(node.matrix.empty() && node.rotation.empty() && node.scale.empty());
    for (size_t i = 0; i < node.translation.size() && i < 3; ++i)
      sum[i] += node.translation[i];
    below_point = below_point || n == point;
  }
  EXPECT_TRUE(below_point);
  EXPECT_EQ(sum[0], 0);
  EXPECT_EQ(sum[1], 0);
  EXPECT_EQ(sum[2], 0);
  const tinygltf::Primitive& p = m.meshes.at(0).primitives.at(0);
  const std::vector<float> pos = floats(m, p.attributes.at("POSITION"));
  // The file's points (its corners turned to glTF's winding).
  EXPECT_EQ(pos, (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 0, 0}));
}
