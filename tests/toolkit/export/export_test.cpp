// Whole exports, read back through tinygltf's reader: what the scene holds
// arrives (nodes, meshes, materials, animation channels), positions bit for
// bit, and every node's world matrix at every frame, as a glTF reader
// evaluates it, matches the host's own evaluation of the instance.
#include "toolkit/db/attributes.h"
#include "toolkit/db/database_view.h"
#include "toolkit/export/channels.h"
#include "toolkit/export/gltf_export.h"
#include "toolkit/export/image_alpha.h"
#include "toolkit/export/scene_fields.h"

#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kl::gltf::Mat4;

std::string temp_dir(const std::string& name) {
  const std::string dir = ::testing::TempDir() + "export_" + name + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

kl::gltf::Export_Result export_to(const std::string& target, const std::string& scene_dir,
                                  bool anywhere = false) {
  kl::gltf::Export_Settings s;
  s.target = target;
  bool known = false;
  s.binary = kl::gltf::binary_target(target, known);
  s.images.scene_dir = scene_dir;
  s.images.allow_elsewhere = anywhere;
  return kl::gltf::export_scene(kl::database_view(), s);
}

tinygltf::Model load(const std::string& path) {
  tinygltf::TinyGLTF reader;
  tinygltf::Model m;
  std::string err, warn;
  const bool ok = path.size() > 4 && path.substr(path.size() - 4) == ".glb"
                      ? reader.LoadBinaryFromFile(&m, &err, &warn, path)
                      : reader.LoadASCIIFromFile(&m, &err, &warn, path);
  EXPECT_TRUE(ok) << err;
  EXPECT_TRUE(err.empty()) << err;
  return m;
}

std::vector<float> floats(const tinygltf::Model& m, int accessor) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<size_t>(accessor));
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<size_t>(a.bufferView));
  const size_t width = a.type == TINYGLTF_TYPE_SCALAR ? 1 : static_cast<size_t>(a.type);
  EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
  std::vector<float> out(a.count * width);
  std::memcpy(out.data(),
              m.buffers[static_cast<size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset,
              out.size() * sizeof(float));
  return out;
}

// ---- a glTF reader's evaluation, column vectors, column-major ----

Mat4 col_multiply(const Mat4& a, const Mat4& b) {
  Mat4 o{};
  for (size_t c = 0; c < 4; ++c)
    for (size_t r = 0; r < 4; ++r)
      for (size_t k = 0; k < 4; ++k)
        o[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
  return o;
}

Mat4 trs(const std::vector<double>& t, const std::vector<double>& q, const std::vector<double>& s) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                       2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                       2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  Mat4 m{};
  for (size_t c = 0; c < 3; ++c)
    for (size_t rr = 0; rr < 3; ++rr)
      m[c * 4 + rr] = r[c * 3 + rr] * s[c];
  m[12] = t[0];
  m[13] = t[1];
  m[14] = t[2];
  m[15] = 1;
  return m;
}

std::vector<double> sample(const tinygltf::Model& m, const tinygltf::AnimationSampler& sm,
                           double time, size_t width, bool rotation) {
  const std::vector<float> in = floats(m, sm.input), out = floats(m, sm.output);
  const bool cubic = sm.interpolation == "CUBICSPLINE";
  auto value = [&](size_t k, size_t part) {
    std::vector<double> v(width);
    for (size_t i = 0; i < width; ++i)
      v[i] = out[(cubic ? (3 * k + part) : k) * width + i];
    return v;
  };
  const size_t mid = cubic ? 1 : 0;
  if (time <= in.front())
    return value(0, mid);
  if (time >= in.back())
    return value(in.size() - 1, mid);
  size_t k = 0;
  while (in[k + 1] < time)
    ++k;
  const double td = in[k + 1] - in[k], t = (time - in[k]) / td;
  std::vector<double> a = value(k, mid), b = value(k + 1, mid), r(width);
  if (cubic) {
    const std::vector<double> bo = value(k, 2), ai = value(k + 1, 0);
    const double t2 = t * t, t3 = t2 * t;
    for (size_t i = 0; i < width; ++i)
      r[i] = (2 * t3 - 3 * t2 + 1) * a[i] + td * (t3 - 2 * t2 + t) * bo[i] +
             (-2 * t3 + 3 * t2) * b[i] + td * (t3 - t2) * ai[i];
  } else if (rotation) {
    double d = 0;
    for (size_t i = 0; i < 4; ++i)
      d += a[i] * b[i];
    if (d < 0) {
      for (double& x : b)
        x = -x;
      d = -d;
    }
    const double th = std::acos(std::min(1.0, d));
    const double wa = th < 1e-9 ? 1 - t : std::sin((1 - t) * th) / std::sin(th);
    const double wb = th < 1e-9 ? t : std::sin(t * th) / std::sin(th);
    for (size_t i = 0; i < 4; ++i)
      r[i] = wa * a[i] + wb * b[i];
  } else {
    for (size_t i = 0; i < width; ++i)
      r[i] = a[i] + t * (b[i] - a[i]);
  }
  return r;
}

std::vector<Mat4> world_matrices(const tinygltf::Model& m, double time) {
  std::vector<std::vector<double>> t(m.nodes.size()), r(m.nodes.size()), s(m.nodes.size());
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const tinygltf::Node& n = m.nodes[i];
    t[i] = n.translation.empty() ? std::vector<double>{0, 0, 0} : n.translation;
    r[i] = n.rotation.empty() ? std::vector<double>{0, 0, 0, 1} : n.rotation;
    s[i] = n.scale.empty() ? std::vector<double>{1, 1, 1} : n.scale;
  }
  for (const tinygltf::Animation& a : m.animations)
    for (const tinygltf::AnimationChannel& ch : a.channels) {
      const auto& sm = a.samplers[static_cast<size_t>(ch.sampler)];
      const size_t node = static_cast<size_t>(ch.target_node);
      if (ch.target_path == "translation")
        t[node] = sample(m, sm, time, 3, false);
      else if (ch.target_path == "rotation")
        r[node] = sample(m, sm, time, 4, true);
      else if (ch.target_path == "scale")
        s[node] = sample(m, sm, time, 3, false);
    }
  std::vector<Mat4> local(m.nodes.size()), world(m.nodes.size());
  std::vector<int> parent(m.nodes.size(), -1);
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const tinygltf::Node& n = m.nodes[i];
    if (n.matrix.size() == 16)
      std::copy(n.matrix.begin(), n.matrix.end(), local[i].begin());
    else
      local[i] = trs(t[i], r[i], s[i]);
    for (int c : n.children)
      parent[static_cast<size_t>(c)] = static_cast<int>(i);
  }
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    Mat4 w = local[i];
    for (int p = parent[i]; p >= 0; p = parent[static_cast<size_t>(p)])
      w = col_multiply(local[static_cast<size_t>(p)], w);
    world[i] = w;
  }
  return world;
}

::testing::AssertionResult close(const Mat4& a, const Mat4& b) {
  double scale = 1.0;
  for (double x : b)
    scale = std::max(scale, std::fabs(x));
  for (size_t i = 0; i < 16; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-4 * scale)
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// Reachable instances below world, and the count of glTF nodes and
// animation channels the export gives each.
struct Expected {
  size_t nodes = 0, channels = 0;
  std::set<std::string> objects, surfaces;
};
Expected expected_from(const kl::Database& d) {
  Expected e;
  std::vector<std::string> todo;
  for (const kl::NodeRef& c : d.instances.find("world")->children)
    todo.push_back(c.name);
  while (!todo.empty()) {
    const kl::Instance* in = d.instances.find(todo.back());
    todo.pop_back();
    const bool animated = kl::gltf::instance_animated(d, *in);
    const auto pivot = kl::gltf::instance_pivot(*in);
    // An animated instance's pivot is one node below its motion; an unmoved
    // one's two (at the pivot and back).
    const bool pivoted = pivot[0] || pivot[1] || pivot[2];
    e.nodes += 1 + (animated ? 1 : 0) + (pivoted ? (animated ? 1 : 2) : 0);
    e.channels += animated ? 3 : 0;
    std::vector<kl::NodeRef> kids = in->children;
    if (const kl::Object* o = d.objects.find(in->master)) {
      if (!o->primitives.empty())
        e.objects.insert(o->name);
      for (const kl::IndexedPolygons& p : o->primitives) {
        for (const std::string& s : p.surfacelink)
          e.surfaces.insert(s.empty() ? o->surface : s);
        if (p.surfacelink.empty() && !p.verts_per_poly.empty())
          e.surfaces.insert(o->surface);
      }
      kids.insert(kids.end(), o->children.begin(), o->children.end());
    }
    for (const kl::NodeRef& k : kids)
      todo.push_back(k.name);
  }
  d.cameras.each([&](const kl::Camera& c) {
    e.nodes += 1;
    e.channels += kl::gltf::camera_animated(d, c) ? 2 : 0;
  });
  d.lights.each([&](const kl::Attributed& l) {
    if (kl::attr::has(l.attributes, kl::attr::light::model) &&
        kl::attr::get(l.attributes, kl::attr::light::model) != kl::attr::light::Model::ambient)
      e.nodes += 1;
  });
  return e;
}

// The scene's fog in the scene extras, as the viewer page reads it.
TEST(SceneExport, FogGoesToTheSceneExtras) {
  const std::string dir = temp_dir("fog");
  const std::string scene = harness::write_file(
      dir + "fog.lws", "LWSC\n1\n\nAddNullObject N\nFogType 2\nFogMinDist 5\nFogMaxDist 60\n"
                       "FogColor 51 102 255\nBackdropFog\nSolidBackdrop 1\n");
  const harness::Run run = harness::convert(scene);
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::gltf::Export_Result r = export_to(dir + "fog.gltf", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "fog.gltf");
  const tinygltf::Value& extras = m.scenes[0].extras;
  ASSERT_TRUE(extras.Has("fog"));
  const tinygltf::Value& fog = extras.Get("fog");
  EXPECT_EQ(fog.Get("type").Get<std::string>(), "nonlinear1");
  EXPECT_EQ(fog.Get("near").GetNumberAsDouble(), 5.0);
  EXPECT_EQ(fog.Get("far").GetNumberAsDouble(), 60.0);
  EXPECT_EQ(fog.Get("min_amount").GetNumberAsDouble(), 0.0);
  EXPECT_EQ(fog.Get("max_amount").GetNumberAsDouble(), 1.0);
  const double rgb[3] = {0.2, 0.4, 1.0};
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(fog.Get("color").Get(i).GetNumberAsDouble(), rgb[i], 1e-6);
  EXPECT_TRUE(fog.Get("backdrop").Get<bool>());
}

TEST(SceneExport, TheExampleSceneArrivesWholeAndMovesAsTheHostEvaluatesIt) {
  const std::string scene = std::string(LW_SOURCE_DIR) + "/examples/content/Scenes/Example.lws";
  const harness::Run run = harness::convert(
      scene,
      {harness::text("newtek_root_directory", std::string(LW_SOURCE_DIR) + "/examples/content/")});
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::Database& d = kl::database_view();
  const Expected want = expected_from(d);
  ASSERT_GT(want.channels, 0u);
  const std::string dir = temp_dir("example");
  for (const std::string& target :
       std::vector<std::string>{dir + "example.glb", dir + "example.gltf"}) {
    SCOPED_TRACE(target);
    const kl::gltf::Export_Result r = export_to(target, fs::path(scene).parent_path().string());
    ASSERT_TRUE(r.ok) << r.error;
    const tinygltf::Model m = load(target);
    EXPECT_EQ(m.nodes.size(), want.nodes);
    EXPECT_EQ(m.meshes.size(), want.objects.size());
    EXPECT_EQ(m.materials.size(), want.surfaces.size());
    ASSERT_EQ(m.animations.size(), 1u);
    EXPECT_EQ(m.animations[0].channels.size(), want.channels);
    EXPECT_EQ(m.cameras.size(), d.cameras.live_count());
    EXPECT_EQ(m.lights.size(), 1u); // the sun; the ambient light is in the scene's extras
    // Backdrop and ambient light as the viewer page reads them: the
    // scene's gradient colours and AmbientColor / 255 x AmbIntensity.
    const tinygltf::Value& extras = m.scenes[0].extras;
    ASSERT_TRUE(extras.Has("ambient"));
    ASSERT_EQ(extras.Get("ambient").ArrayLen(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(extras.Get("ambient").Get(i).GetNumberAsDouble(), 0.25, 1e-6);
    EXPECT_FALSE(extras.Has("fog")); // FogType 0
    ASSERT_TRUE(extras.Has("background"));
    const tinygltf::Value& backdrop = extras.Get("background");
    EXPECT_EQ(backdrop.Get("type").Get<std::string>(), "gradient");
    const std::pair<const char*, std::array<int, 3>> gradient[] = {{"zenith", {0, 40, 80}},
                                                                   {"sky", {120, 180, 240}},
                                                                   {"ground", {50, 40, 30}},
                                                                   {"nadir", {100, 80, 60}}};
    for (const auto& [key, want] : gradient)
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(backdrop.Get(key).Get(i).GetNumberAsDouble(),
                    want[static_cast<size_t>(i)] / 255.0, 1e-6)
            << key;

    // Positions bit for bit: each vertex is one of its object's points, and
    // every point a polygon uses is there.
    size_t meshes_seen = 0, outward = 0;
    for (const tinygltf::Node& n : m.nodes) {
      if (n.mesh < 0)
        continue;
      ++meshes_seen;
      const kl::Instance* in = d.instances.find(n.extras.Get("lw_instance").Get<std::string>());
      ASSERT_NE(in, nullptr);
      const kl::Object* o = d.objects.find(in->master);
      std::set<std::array<uint32_t, 3>> want_points, got_points;
      for (const kl::IndexedPolygons& p : o->primitives)
        for (int32_t i : p.indices) {
          std::array<uint32_t, 3> bits{};
          std::memcpy(bits.data(), &p.points[static_cast<size_t>(i + p.indice_offset - 1) * 3], 12);
          want_points.insert(bits);
        }
      for (const tinygltf::Primitive& p : m.meshes[static_cast<size_t>(n.mesh)].primitives) {
        const std::vector<float> pos = floats(m, p.attributes.at("POSITION"));
        // Each triangle turns counter-clockwise about its corners' normals.
        const std::vector<float> nrm = floats(m, p.attributes.at("NORMAL"));
        const tinygltf::Accessor& ia = m.accessors[static_cast<size_t>(p.indices)];
        const tinygltf::BufferView& iv = m.bufferViews[static_cast<size_t>(ia.bufferView)];
        std::vector<uint32_t> idx(ia.count);
        std::memcpy(idx.data(), m.buffers[0].data.data() + iv.byteOffset, idx.size() * 4);
        // The example's objects are convex shapes (or flat parts of one):
        // their fronts face away from their middle.
        double mid[3] = {0, 0, 0};
        for (size_t i = 0; i < pos.size(); ++i)
          mid[i % 3] += pos[i] / (pos.size() / 3);
        for (size_t t = 0; t + 2 < idx.size(); t += 3) {
          const float* a = &pos[3 * idx[t]];
          const float* b = &pos[3 * idx[t + 1]];
          const float* c = &pos[3 * idx[t + 2]];
          const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
          const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
          const double x[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
          double away = 0;
          for (size_t k = 0; k < 3; ++k)
            away += x[k] * ((a[k] + b[k] + c[k]) / 3 - mid[k]);
          EXPECT_GE(away, 0.0) << o->name << " triangle " << t / 3 << " faces inwards";
          outward += away > 0.0;
          for (size_t k = 0; k < 3; ++k) {
            const float* nn = &nrm[3 * idx[t + k]];
            EXPECT_GT(x[0] * nn[0] + x[1] * nn[1] + x[2] * nn[2], 0.0)
                << o->name << " triangle " << t / 3;
          }
        }
        for (size_t i = 0; i < pos.size(); i += 3) {
          std::array<uint32_t, 3> bits{};
          std::memcpy(bits.data(), &pos[i], 12);
          got_points.insert(bits);
        }
      }
      EXPECT_EQ(got_points, want_points) << o->name;
    }
    EXPECT_GT(meshes_seen, 0u);
    EXPECT_GT(outward, 12u);

    // World matrices at every frame.
    const tinygltf::Value& frames = m.scenes[0].extras.Get("lw_frames");
    const double start = frames.Get("start_ticks").GetNumberAsDouble(),
                 end = frames.Get("end_ticks").GetNumberAsDouble(),
                 fps = frames.Get("fps").GetNumberAsDouble(),
                 offset = frames.Get("time_offset_seconds").GetNumberAsDouble();
    ASSERT_GT(end, start);
    // The instances from the top to each node, read off the node tree.
    std::vector<int> parent_node(m.nodes.size(), -1);
    for (size_t i = 0; i < m.nodes.size(); ++i)
      for (int c : m.nodes[i].children)
        parent_node.at(static_cast<size_t>(c)) = static_cast<int>(i);
    auto instance_path = [&](size_t node) {
      std::vector<std::string> path;
      for (int at = static_cast<int>(node); at >= 0; at = parent_node[static_cast<size_t>(at)]) {
        const tinygltf::Node& n = m.nodes[static_cast<size_t>(at)];
        // Each node names its own instance only.
        EXPECT_FALSE(n.extras.Has("lw_path")) << n.name;
        if (n.extras.Has("lw_instance"))
          path.insert(path.begin(), n.extras.Get("lw_instance").Get<std::string>());
      }
      return path;
    };
    size_t compared = 0;
    for (double t = start; t <= end + 1e-6; t += 4800.0 / fps) {
      const std::vector<Mat4> world = world_matrices(m, t / 4800.0 + offset);
      for (size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& n = m.nodes[i];
        Mat4 host = kl::gltf::mat_identity();
        if (n.extras.Has("lw_instance")) {
          for (const std::string& name : instance_path(i)) {
            const kl::Instance* in = d.instances.find(name);
            host = kl::gltf::mat_multiply(kl::gltf::instance_local(d, *in, t), host);
          }
        } else if (n.extras.Has("lw_camera")) {
          host = kl::gltf::camera_placement(d, *d.cameras.find(n.name), t);
        } else {
          continue;
        }
        EXPECT_TRUE(close(world[i], host)) << n.name << " at " << t;
        ++compared;
      }
    }
    EXPECT_GT(compared, 60u);
  }
  EXPECT_TRUE(fs::exists(dir + "example.bin"));
}

// An object with one planar image map on z, size 2 x 2 centred on the origin.
std::string textured_object(const std::string& image) {
  namespace w = lwob;
  const std::string surface = w::sub_chunk("COLR", std::string("\xC8\x64\x00\x00", 4)) +
                              w::sub_chunk("CTEX", w::name("Planar Image Map")) +
                              w::sub_chunk("TIMG", w::name(image)) +
                              w::sub_chunk("TFLG", w::u16(0x0004)) +
                              w::sub_chunk("TSIZ", w::f32(2) + w::f32(2) + w::f32(2)) +
                              w::sub_chunk("TCTR", w::f32(0) + w::f32(0) + w::f32(0));
  return w::form(w::pnts({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}) + w::srfs({"Label"}) +
                 w::pols({{{3, 2, 1, 0}, 1}}) + w::surf("Label", surface));
}

// A 2 x 1 24-bit BMP: one red and one blue pixel.
std::string bmp() {
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string pixels = std::string("\x00\x00\xFF\xFF\x00\x00", 6) + std::string(2, '\0');
  return "BM" + le32(54 + 8) + le32(0) + le32(54) + le32(40) + le32(2) + le32(1) + le16(1) +
         le16(24) + le32(0) + le32(8) + le32(2835) + le32(2835) + le32(0) + le32(0) + pixels;
}

// The same two pixels in the other kinds the export converts.
std::string tga() {
  return std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x01\0\x18\x20", 18) +
         std::string("\x00\x00\xFF\xFF\x00\x00", 6);
}
std::string gif() {
  return std::string("GIF89a\x02\0\x01\0\x80\0\0"
                     "\xFF\0\0\0\0\xFF"
                     "\x2C\0\0\0\0\x02\0\x01\0\0"
                     "\x02\x02\x44\x0A\0\x3B",
                     35);
}
std::string ilbm() {
  const std::string bmhd("\0\x02\0\x01\0\0\0\0\x01\0\0\0\0\0\x01\x01\0\x02\0\x01", 20);
  const std::string body = "ILBM" + lwob::chunk("BMHD", bmhd) +
                           lwob::chunk("CMAP", std::string("\xFF\0\0\0\0\xFF", 6)) +
                           lwob::chunk("BODY", std::string("\x40\0", 2));
  return "FORM" + lwob::u32(static_cast<uint32_t>(body.size())) + body;
}
std::string pcx() {
  std::string h(128, '\0');
  h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = 8; // ZSoft, version 5, run-length, 8 bits
  h[8] = 1;                                  // xmax 1, ymax 0
  h[65] = 1, h[66] = 2, h[68] = 1;           // one plane of 2 bytes a line
  std::string palette(769, '\0');
  palette[0] = 0x0C, palette[1] = '\xFF', palette[6] = '\xFF';
  return h + std::string("\x00\x01", 2) + palette;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SceneExport, ImagesAreConvertedEmbeddedOrNamedInAWarning) {
  struct Case {
    std::string name, image, file_bytes; // file_bytes "" : no file
    bool embedded;
    std::string warning;
  };
  const std::string b = bmp();
  const std::vector<unsigned char> png =
      kl::gltf::decode_image(std::vector<unsigned char>(b.begin(), b.end()), "bmp").bytes;
  ASSERT_FALSE(png.empty());
  const std::vector<Case> cases = {
      {"a BMP beside the object becomes PNG", "label.bmp", bmp(), true, ""},
      {"a PNG is embedded as it is", "label.png", std::string(png.begin(), png.end()), true, ""},
      {"Targa", "label.tga", tga(), true, ""},
      {"GIF", "label.gif", gif(), true, ""},
      {"IFF ILBM", "label.iff", ilbm(), true, ""},
      {"PCX", "label.pcx", pcx(), true, ""},
      {"a missing image", "missing.iff", "", false,
       "export: the image \"missing.iff\" of surface \"Label\" cannot be found; the surface is "
       "exported without it"},
      {"a text file named as an image", "notes.iff", "FORM....not an image at all", false,
       "is not an image of a kind the export reads"},
      {"a PNG name on broken bytes", "broken.png", "\x89PNG\r\n\x1a\nbroken", false,
       "cannot be decoded as PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = temp_dir("images");
    write(dir + "label.lwo", textured_object(c.image));
    if (!c.file_bytes.empty())
      write(dir + c.image, c.file_bytes);
    const harness::Run run = harness::convert(dir + "label.lwo");
    ASSERT_EQ(run.result, 0) << run.printed;
    const kl::gltf::Export_Result r = export_to(dir + "label.glb", dir);
    ASSERT_TRUE(r.ok);
    std::string all;
    for (const std::string& w : r.warnings)
      all += w + "\n";
    if (c.warning.empty())
      EXPECT_TRUE(r.warnings.empty()) << all;
    else
      EXPECT_NE(all.find(c.warning), std::string::npos) << all;
    const tinygltf::Model m = load(dir + "label.glb");
    ASSERT_EQ(m.materials.size(), 1u);
    const int tex = m.materials[0].pbrMetallicRoughness.baseColorTexture.index;
    ASSERT_EQ(m.meshes.size(), 1u);
    const tinygltf::Primitive& p = m.meshes[0].primitives.at(0);
    if (!c.embedded) {
      EXPECT_EQ(tex, -1);
      EXPECT_TRUE(m.images.empty());
      EXPECT_EQ(p.attributes.count("TEXCOORD_0"), 0u);
      continue;
    }
    ASSERT_EQ(tex, 0);
    ASSERT_EQ(m.images.size(), 1u);
    EXPECT_EQ(m.images[0].mimeType, "image/png");
    const tinygltf::BufferView& view =
        m.bufferViews.at(static_cast<size_t>(m.images[0].bufferView));
    const unsigned char* data = m.buffers[0].data.data() + view.byteOffset;
    EXPECT_EQ(std::memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0);
    if (c.image == "label.png") {
      EXPECT_EQ(std::string(data, data + view.byteLength), c.file_bytes);
    }
    // The reader decoded the embedded PNG: the two pixels, red then blue.
    ASSERT_EQ(m.images[0].width, 2);
    ASSERT_EQ(m.images[0].height, 1);
    const size_t ch = static_cast<size_t>(m.images[0].component);
    EXPECT_EQ(m.images[0].image[0], 255);
    EXPECT_EQ(m.images[0].image[2], 0);
    EXPECT_EQ(m.images[0].image[ch], 0);
    EXPECT_EQ(m.images[0].image[ch + 2], 255);
    // Planar z over 2 x 2 about the origin: u = (x + 1) / 2, v = (1 - y) / 2.
    const std::vector<float> pos = floats(m, p.attributes.at("POSITION")),
                             uv = floats(m, p.attributes.at("TEXCOORD_0"));
    ASSERT_EQ(pos.size() / 3, uv.size() / 2);
    for (size_t i = 0; i < uv.size() / 2; ++i) {
      EXPECT_FLOAT_EQ(uv[2 * i], (pos[3 * i] + 1) / 2);
      EXPECT_FLOAT_EQ(uv[2 * i + 1], (1 - pos[3 * i + 1]) / 2);
    }
  }
}

TEST(ImageSearch, ANamedFileOutsideTheScenesFoldersNeedsLeave) {
  const std::string scene_dir = temp_dir("scene_folder"), outside = temp_dir("outside");
  write(outside + "far.bmp", bmp());
  write(scene_dir + "near.bmp", bmp());
  kl::gltf::Image_Folders folders;
  folders.scene_dir = scene_dir;
  const kl::gltf::Loaded_Image far = kl::gltf::load_image(outside + "far.bmp", folders);
  EXPECT_FALSE(far.ok);
  EXPECT_EQ(far.problem, "lies outside the scene's folder, the content folder and the search path");
  folders.allow_elsewhere = true;
  EXPECT_TRUE(kl::gltf::load_image(outside + "far.bmp", folders).ok);
  // A LightWave path finds the file by its tail, whatever the case.
  folders.allow_elsewhere = false;
  const kl::gltf::Loaded_Image near =
      kl::gltf::load_image("C:\\LightWave\\Images\\NEAR.BMP", folders);
  EXPECT_TRUE(near.ok) << near.problem;
  EXPECT_TRUE(near.converted);
  // A name that climbs out of the folders is not followed there.
  const std::string climb =
      "../" + fs::path(outside).parent_path().filename().string() + "/far.bmp";
  ASSERT_TRUE(fs::exists(scene_dir + climb));
  EXPECT_FALSE(kl::gltf::load_image(climb, folders).ok);
  EXPECT_FALSE(kl::gltf::load_image("Images\\..\\..\\" + climb, folders).ok);
  folders.scene_dir.clear();
  folders.search_path = {outside};
  EXPECT_TRUE(kl::gltf::load_image("Images/far.bmp", folders).ok);
}

TEST(SceneExport, ACylinderMapIsSplitAtItsSeam) {
  // A ring of 8 quads about the y axis, mapped cylindrically on y.
  namespace w = lwob;
  std::vector<w::Point> pts;
  std::vector<w::Polygon> quads;
  for (int i = 0; i < 8; ++i) {
    const double a = i * 3.141592653589793 / 4;
    pts.push_back({float(std::cos(a)), -1.0f, float(std::sin(a))});
    pts.push_back({float(std::cos(a)), 1.0f, float(std::sin(a))});
  }
  for (uint16_t i = 0; i < 8; ++i) {
    const uint16_t j = static_cast<uint16_t>((i + 1) % 8);
    quads.push_back(
        {{uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * j + 1), uint16_t(2 * j)}, 1});
  }
  const std::string surface =
      w::sub_chunk("FLAG", w::u16(0x0004)) + w::sub_chunk("SMAN", w::f32(60)) +
      w::sub_chunk("CTEX", w::name("Cylindrical Image Map")) +
      w::sub_chunk("TIMG", w::name("label.bmp")) + w::sub_chunk("TFLG", w::u16(0x0002)) +
      w::sub_chunk("TSIZ", w::f32(2) + w::f32(2) + w::f32(2));
  const std::string dir = temp_dir("seam");
  write(dir + "ring.lwo",
        w::form(w::pnts(pts) + w::srfs({"Ring"}) + w::pols(quads) + w::surf("Ring", surface)));
  write(dir + "label.bmp", bmp());
  ASSERT_EQ(harness::convert(dir + "ring.lwo").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "ring.gltf", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "ring.gltf");
  const tinygltf::Primitive& p = m.meshes.at(0).primitives.at(0);
  const std::vector<float> uv = floats(m, p.attributes.at("TEXCOORD_0"));
  const tinygltf::Accessor& ia = m.accessors[static_cast<size_t>(p.indices)];
  const tinygltf::BufferView& iv = m.bufferViews[static_cast<size_t>(ia.bufferView)];
  std::vector<uint32_t> idx(ia.count);
  std::memcpy(idx.data(), m.buffers[0].data.data() + iv.byteOffset, idx.size() * 4);
  ASSERT_EQ(idx.size(), 8u * 6);
  for (size_t t = 0; t < idx.size(); t += 3) {
    const float u0 = uv[2 * idx[t]], u1 = uv[2 * idx[t + 1]], u2 = uv[2 * idx[t + 2]];
    EXPECT_LE(std::max({u0, u1, u2}) - std::min({u0, u1, u2}), 0.125f + 1e-6f)
        << "triangle " << t / 3;
  }
  // 16 points, and the two on the seam twice: one copy each side.
  EXPECT_EQ(uv.size() / 2, 18u);
  EXPECT_TRUE(fs::exists(dir + "ring.bin"));
  EXPECT_TRUE(fs::exists(dir + "ring_0.png"));
}

} // namespace

namespace {

struct Command {
  int status = 0;
  std::string err;
};
Command run_lwimport(const std::string& args, const std::string& dir) {
  const std::string err_file = dir + "stderr.txt";
  Command c;
  c.status = std::system(("cd '" + dir + "' && '" + LW_LWIMPORT_PATH + "' " + args + " 2> '" +
                          err_file + "' > /dev/null")
                             .c_str());
  std::ifstream in(err_file);
  c.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return c;
}

TEST(ExportOption, LwimportWritesTheFileOrSaysWhyNot) {
  const std::string dir = temp_dir("option");
  const std::string scenes = std::string(LW_SOURCE_DIR) + "/examples/content/Scenes/";
  Command ok = run_lwimport("'" + scenes + "Example.lws' -o " + dir + "scene.gltf", dir);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.err.find("lwimport: exported " + dir + "scene.gltf\n"), std::string::npos) << ok.err;
  EXPECT_TRUE(fs::exists(dir + "scene.bin"));
  EXPECT_FALSE(load(dir + "scene.gltf").meshes.empty());

  Command bad = run_lwimport("'" + scenes + "Example.lws' -o " + dir + "scene.obj", dir);
  EXPECT_EQ(WEXITSTATUS(bad.status), 2);
  EXPECT_NE(
      bad.err.find("lwimport: the export file must end in .glb or .gltf: " + dir + "scene.obj\n"),
      std::string::npos)
      << bad.err;

  Command failed = run_lwimport("'" + dir + "none.lwo' -o " + dir + "none.glb", dir);
  EXPECT_NE(failed.status, 0);
  EXPECT_FALSE(fs::exists(dir + "none.glb"));
  EXPECT_NE(failed.err.find("lwimport: " + dir + "none.glb is not written: the import failed\n"),
            std::string::npos)
      << failed.err;
}

} // namespace

namespace {

TEST(MaterialExport, SurfaceValuesBecomeMetallicRoughnessAndTheRestExtrasNamedOnce) {
  namespace w = lwob;
  auto u16 = w::u16;
  const std::string shading =
      w::sub_chunk("COLR", std::string("\xC8\x64\x00\x00", 4)) + w::sub_chunk("DIFF", u16(0xCC)) +
      w::sub_chunk("SPEC", u16(0x80)) + w::sub_chunk("GLOS", u16(64)) +
      w::sub_chunk("LUMI", u16(0x40)) + w::sub_chunk("TRAN", u16(0x40)) +
      w::sub_chunk("RIND", w::f32(1.33f)) + w::sub_chunk("REFL", u16(0x80)) +
      w::sub_chunk("RIMG", w::name("sky.bmp")) +
      w::sub_chunk("FLAG", u16(0x40)); // transparent edges
  const std::string bump = w::sub_chunk("BTEX", w::name("Planar Image Map")) +
                           w::sub_chunk("TIMG", w::name("label.bmp")) +
                           w::sub_chunk("TFLG", u16(0x0004)) +
                           w::sub_chunk("TSIZ", w::f32(1) + w::f32(1) + w::f32(1));
  const std::string dir = temp_dir("materials");
  write(dir + "label.bmp", bmp());
  write(dir + "two.lwo",
        w::form(w::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                w::srfs({"Shiny", "Plain", "Glossy"}) +
                w::pols({{{0, 1, 2}, 1}, {{0, 2, 3}, 2}, {{1, 2, 3}, 3}}) +
                w::surf("Shiny", shading + bump) + w::surf("Plain", bump) +
                w::surf("Glossy", w::sub_chunk("SPEC", u16(0x100)) + w::sub_chunk("GLOS", u16(64)) +
                                      w::sub_chunk("RIND", w::f32(1.0f)))));
  ASSERT_EQ(harness::convert(dir + "two.lwo").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "two.glb", dir);
  ASSERT_TRUE(r.ok);
  const tinygltf::Model m = load(dir + "two.glb");
  ASSERT_EQ(m.materials.size(), 3u);
  auto named = [&](const char* name) -> const tinygltf::Material& {
    for (const tinygltf::Material& mat : m.materials)
      if (mat.name == name)
        return mat;
    ADD_FAILURE() << name;
    return m.materials[0];
  };
  const tinygltf::Material& shiny = named("Shiny");
  const tinygltf::Material& plain = named("Plain");
  // An opaque specular surface has a highlight: no index of refraction
  // (1.0 would make glTF's reflectance 0), its level as the specular factor.
  const tinygltf::Material& glossy = named("Glossy");
  EXPECT_FALSE(glossy.extensions.count("KHR_materials_ior"));
  ASSERT_TRUE(glossy.extensions.count("KHR_materials_specular"));
  EXPECT_EQ(
      glossy.extensions.at("KHR_materials_specular").Get("specularFactor").GetNumberAsDouble(),
      1.0);
  const auto& pbr = shiny.pbrMetallicRoughness;
  const double diffuse = 0xCC / 256.0;
  // Colours times levels, then from sRGB to glTF's linear factors.
  const auto linear = [](double c) { return std::pow((c + 0.055) / 1.055, 2.4); };
  EXPECT_NEAR(pbr.baseColorFactor[0], linear(200 / 255.0 * diffuse), 1e-6);
  EXPECT_NEAR(pbr.baseColorFactor[1], linear(100 / 255.0 * diffuse), 1e-6);
  EXPECT_NEAR(pbr.baseColorFactor[2], 0.0, 1e-9);
  EXPECT_NEAR(pbr.baseColorFactor[3], 0.75, 1e-6); // 25 % transparent
  EXPECT_EQ(shiny.alphaMode, "BLEND");
  EXPECT_EQ(pbr.metallicFactor, 0.0);
  EXPECT_NEAR(pbr.roughnessFactor, std::pow(2.0 / 66.0, 0.25), 1e-6);
  EXPECT_NEAR(shiny.emissiveFactor[0], linear(200 / 255.0 * 0.25), 1e-6);
  ASSERT_TRUE(shiny.extensions.count("KHR_materials_ior"));
  EXPECT_NEAR(shiny.extensions.at("KHR_materials_ior").Get("ior").GetNumberAsDouble(), 1.33, 1e-6);
  ASSERT_TRUE(shiny.extensions.count("KHR_materials_specular"));
  EXPECT_NEAR(
      shiny.extensions.at("KHR_materials_specular").Get("specularFactor").GetNumberAsDouble(), 0.5,
      1e-6);
  EXPECT_TRUE(shiny.extras.Has("lw_reflection_map"));
  EXPECT_TRUE(shiny.extras.Has("lw_reflect"));
  // The surface call records the edge's switch as its word.
  EXPECT_TRUE(shiny.extras.Has("lw_edge_opacity"));
  for (const tinygltf::Material* mat : {&shiny, &plain}) {
    ASSERT_TRUE(mat->extras.Has("lw_texture_slots")) << mat->name;
    EXPECT_EQ(mat->pbrMetallicRoughness.baseColorTexture.index, -1);
  }
  EXPECT_EQ(plain.alphaMode, "OPAQUE");
  EXPECT_EQ(plain.pbrMetallicRoughness.roughnessFactor, 1.0); // no specular
  // LightWave's specular 0 means no highlight, not glTF's default one.
  ASSERT_TRUE(plain.extensions.count("KHR_materials_specular"));
  EXPECT_EQ(plain.extensions.at("KHR_materials_specular").Get("specularFactor").GetNumberAsDouble(),
            0.0);
  // One warning per kind, naming every surface that has it.
  size_t bumps = 0, reflections = 0;
  for (const std::string& w : r.warnings) {
    bumps += w.find("bump maps") != std::string::npos;
    reflections += w.find("reflection maps") != std::string::npos;
  }
  EXPECT_EQ(bumps, 1u);
  EXPECT_EQ(reflections, 1u);
  bool both = false;
  for (const std::string& w : r.warnings)
    both = both || w == "export: glTF cannot show the bump maps of 2 surfaces (\"Plain\", "
                        "\"Shiny\"); they are kept in the material extras";
  EXPECT_TRUE(both);
}

// A 2 x 1 24-bit BMP of two pixels (red, green, blue each).
std::string bmp_of(std::array<uint8_t, 3> left, std::array<uint8_t, 3> right) {
  auto le32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string pixels = std::string{char(left[2]),  char(left[1]),  char(left[0]),
                                         char(right[2]), char(right[1]), char(right[0])} +
                             std::string(2, '\0');
  return "BM" + le32(54 + 8) + le32(0) + le32(54) + le32(40) + le32(2) + le32(1) + le16(1) +
         le16(24) + le32(0) + le32(8) + le32(2835) + le32(2835) + le32(0) + le32(0) + pixels;
}

// The pixels of the image of a texture, as RGBA.
kl::gltf::Rgba_Image texture_pixels(const tinygltf::Model& m, int texture) {
  const tinygltf::Image& img =
      m.images.at(static_cast<size_t>(m.textures.at(static_cast<size_t>(texture)).source));
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<size_t>(img.bufferView));
  const auto* p = m.buffers.at(0).data.data() + v.byteOffset;
  kl::gltf::Rgba_Image out;
  EXPECT_TRUE(kl::gltf::decode_rgba(std::vector<unsigned char>(p, p + v.byteLength), out));
  return out;
}

TEST(MaterialExport, WrapGlowTransparencyMapsAndAdditiveSurfacesShowTheirImages) {
  namespace w = lwob;
  auto u16 = w::u16;
  auto planar = [&](const char* chunk, const char* image, uint16_t wrap) {
    return w::sub_chunk(chunk, w::name("Planar Image Map")) + w::sub_chunk("TIMG", w::name(image)) +
           w::sub_chunk("TFLG", u16(0x0004)) + w::sub_chunk("TWRP", u16(wrap) + u16(wrap)) +
           w::sub_chunk("TSIZ", w::f32(1) + w::f32(1) + w::f32(1));
  };
  const std::string dir = temp_dir("looks");
  write(dir + "rust.bmp", bmp_of({200, 100, 50}, {20, 10, 5}));
  write(dir + "mask.bmp", bmp_of({255, 255, 255}, {0, 0, 0}));
  write(dir + "cone.bmp", bmp_of({128, 64, 0}, {0, 0, 0}));
  write(dir + "look.lwo",
        w::form(
            w::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
            w::srfs({"Repeat", "Clamp", "Glow", "Decal", "Cone"}) +
            w::pols(
                {{{0, 1, 2}, 1}, {{0, 2, 3}, 2}, {{1, 2, 3}, 3}, {{0, 1, 3}, 4}, {{2, 1, 0}, 5}}) +
            w::surf("Repeat", w::sub_chunk("DIFF", u16(0x100)) + planar("CTEX", "rust.bmp", 2)) +
            w::surf("Clamp", w::sub_chunk("DIFF", u16(0x100)) + planar("CTEX", "rust.bmp", 1)) +
            w::surf("Glow", w::sub_chunk("LUMI", u16(0x100)) + planar("CTEX", "rust.bmp", 2)) +
            w::surf("Decal", w::sub_chunk("COLR", std::string("\x20\x10\x00\x00", 4)) +
                                 w::sub_chunk("DIFF", u16(0x100)) + planar("TTEX", "mask.bmp", 0)) +
            w::surf("Cone", w::sub_chunk("FLAG", u16(0x0200)) + w::sub_chunk("LUMI", u16(0x100)) +
                                planar("CTEX", "cone.bmp", 0))));
  ASSERT_EQ(harness::convert(dir + "look.lwo").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "look.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "look.glb");
  auto named = [&](const std::string& name) -> const tinygltf::Material& {
    for (const tinygltf::Material& mat : m.materials)
      if (mat.name == name)
        return mat;
    ADD_FAILURE() << name;
    return m.materials.at(0);
  };
  auto sampler = [&](const tinygltf::Material& mat) {
    const int t = mat.pbrMetallicRoughness.baseColorTexture.index;
    EXPECT_GE(t, 0) << mat.name;
    return m.samplers.at(static_cast<size_t>(m.textures.at(static_cast<size_t>(t)).sampler));
  };
  EXPECT_EQ(sampler(named("Repeat")).wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);
  EXPECT_EQ(sampler(named("Repeat")).wrapT, TINYGLTF_TEXTURE_WRAP_REPEAT);
  EXPECT_EQ(sampler(named("Clamp")).wrapS, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);

  // A luminous surface glows with its colour map.
  const tinygltf::Material& glow = named("Glow");
  EXPECT_GE(glow.emissiveTexture.index, 0);
  EXPECT_EQ(glow.emissiveTexture.index, glow.pbrMetallicRoughness.baseColorTexture.index);
  EXPECT_NEAR(glow.emissiveFactor[0], 1.0, 1e-9);

  // A transparency map: white is clear, black opaque, under the surface's
  // colour.
  const tinygltf::Material& decal = named("Decal");
  EXPECT_EQ(decal.alphaMode, "BLEND");
  ASSERT_GE(decal.pbrMetallicRoughness.baseColorTexture.index, 0);
  const kl::gltf::Rgba_Image mask =
      texture_pixels(m, decal.pbrMetallicRoughness.baseColorTexture.index);
  ASSERT_EQ(mask.pixels.size(), 8u);
  EXPECT_EQ(mask.pixels[3], 0);
  EXPECT_EQ(mask.pixels[7], 255);
  EXPECT_EQ(mask.pixels[4], 255); // white under the factor
  EXPECT_GT(decal.pbrMetallicRoughness.baseColorFactor[0], 0.0);

  // An additive surface blends: alpha the brightest channel, the colour
  // divided by it; black adds nothing, so it is clear.
  const tinygltf::Material& cone = named("Cone");
  EXPECT_EQ(cone.alphaMode, "BLEND");
  ASSERT_GE(cone.emissiveTexture.index, 0);
  const kl::gltf::Rgba_Image added = texture_pixels(m, cone.emissiveTexture.index);
  ASSERT_EQ(added.pixels.size(), 8u);
  EXPECT_EQ(added.pixels[0], 255);
  EXPECT_EQ(added.pixels[1], 128);
  EXPECT_EQ(added.pixels[3], 128);
  EXPECT_EQ(added.pixels[7], 0);
  EXPECT_EQ(cone.emissiveTexture.index, cone.pbrMetallicRoughness.baseColorTexture.index);
  for (const std::string& warning : r.warnings)
    EXPECT_EQ(warning.find("transparency maps"), std::string::npos) << warning;
}

TEST(MaterialExport, AnImageIsFoundByTheNameAsWrittenAndMirrorsAsTheFileSays) {
  // The image lies in the content folder's Images, the object elsewhere;
  // the file names it with a Windows path and asks for mirroring.
  namespace w = lwob;
  const std::string dir = temp_dir("written");
  // A second surface names its image by the base name alone, found in the
  // content folder's Images.
  fs::create_directories(dir + "content/maps");
  fs::create_directories(dir + "content/Images");
  fs::create_directories(dir + "objects");
  write(dir + "content/maps/rust.bmp", bmp_of({200, 100, 50}, {20, 10, 5}));
  write(dir + "content/Images/sky.bmp", bmp_of({20, 100, 250}, {20, 10, 5}));
  auto map = [&](const char* image) {
    return w::sub_chunk("CTEX", w::name("Planar Image Map")) +
           w::sub_chunk("TIMG", w::name(image)) + w::sub_chunk("TFLG", w::u16(0x0004)) +
           w::sub_chunk("TWRP", w::u16(3) + w::u16(1)) +
           w::sub_chunk("TSIZ", w::f32(1) + w::f32(1) + w::f32(1));
  };
  write(dir + "objects/plate.lwo",
        w::form(w::pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) + w::srfs({"Plate", "Sky"}) +
                w::pols({{{0, 1, 2}, 1}, {{2, 1, 0}, 2}}) +
                w::surf("Plate", map("C:\\Work\\maps\\rust.bmp")) +
                w::surf("Sky", map("sky.bmp"))));
  ASSERT_EQ(harness::convert(dir + "objects/plate.lwo").result, 0);
  kl::gltf::Export_Settings s;
  s.target = dir + "plate.glb";
  s.binary = true;
  s.images.scene_dir = dir + "objects";
  s.images.content_dir = dir + "content";
  const kl::gltf::Export_Result r = kl::gltf::export_scene(kl::database_view(), s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
  const tinygltf::Model m = load(dir + "plate.glb");
  ASSERT_EQ(m.materials.size(), 2u);
  for (const tinygltf::Material& mat : m.materials) {
    const int t = mat.pbrMetallicRoughness.baseColorTexture.index;
    ASSERT_GE(t, 0) << mat.name;
    const tinygltf::Sampler& sm =
        m.samplers.at(static_cast<size_t>(m.textures.at(static_cast<size_t>(t)).sampler));
    EXPECT_EQ(sm.wrapS, TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT);
    EXPECT_EQ(sm.wrapT, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
  }
}

} // namespace

namespace {

std::array<double, 3> rotate(const std::vector<double>& q, std::array<double, 3> v) {
  const Mat4 m = trs({0, 0, 0}, q, {1, 1, 1});
  return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
          m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
}

constexpr double kPi = 3.141592653589793;

TEST(LightAndCameraExport, ConesDirectionsIntensitiesAndTheFieldOfView) {
  const std::string dir = temp_dir("lights");
  std::ofstream(dir + "lights.lws") << "LWSC\n1\n\nFirstFrame 0\nLastFrame 0\n"
                                       "AddNullObject Null\n"
                                       "AddLight\nLightName Spot\nLightMotion (unnamed)\n 9\n 1\n"
                                       " 0 0 5 30 20 0 1 1 1\n 0 0 0 0 0\nEndBehavior 1\n"
                                       "LightColor 255 128 0\nLgtIntensity 1.0\nLightType 2\n"
                                       "ConeAngle 30\nEdgeAngle 5\nShadowType 1\n"
                                       "AddLight\nLightName Bulb\nLightMotion (unnamed)\n 9\n 1\n"
                                       " 3 4 0 0 0 0 1 1 1\n 0 0 0 0 0\nEndBehavior 1\n"
                                       "LgtIntensity 2.0\nLightType 1\nShadowType 1\nNoSpecular 1\n"
                                       "AddLight\nLightName Sun\nLightMotion (unnamed)\n 9\n 1\n"
                                       " 0 9 0 0 90 0 1 1 1\n 0 0 0 0 0\nEndBehavior 1\n"
                                       "LightColor 255 255 255\nLgtIntensity 1.0\nLightType 0\n"
                                       "ShadowType 0\n"
                                       "AddLight\nLightName Wide\nLightMotion (unnamed)\n 9\n 1\n"
                                       " 0 4 0 0 90 0 1 1 1\n 0 0 0 0 0\nEndBehavior 1\n"
                                       "LgtIntensity 0.5\nLightType 2\nConeAngle 120\n"
                                       "LightFalloff 0.1\nLightRange 8\n"
                                       "CameraMotion (unnamed)\n 9\n 1\n 0 2 -6 0 10 0 1 1 1\n"
                                       " 0 0 0 0 0\nEndBehavior 1\nZoomFactor 3.2\n"
                                       "CustomSize 640 480\n";
  ASSERT_EQ(harness::convert(dir + "lights.lws").result, 0);
  const kl::Database& d = kl::database_view();
  const kl::gltf::Export_Result r = export_to(dir + "lights.glb", dir);
  ASSERT_TRUE(r.ok);
  const tinygltf::Model m = load(dir + "lights.glb");
  ASSERT_EQ(m.lights.size(), 4u);
  for (const tinygltf::Node& n : m.nodes) {
    if (!n.extras.Has("lw_light"))
      continue;
    const tinygltf::Light& l = m.lights.at(
        static_cast<size_t>(n.extensions.at("KHR_lights_punctual").Get("light").Get<int>()));
    const nlohmann::json& a = d.lights.find(n.name)->attributes;
    const std::array<double, 3> from = kl::attr::get(a, kl::attr::light::shinefrom),
                                at = kl::attr::get(a, kl::attr::light::shineat);
    if (kl::attr::has(a, kl::attr::light::shinefrom)) {
      for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(n.translation[i], from[i], 1e-6);
    }
    if (n.name == "Spot") {
      EXPECT_EQ(l.type, "spot");
      EXPECT_NEAR(l.spot.outerConeAngle, 30 * 3.141592653589793 / 180, 1e-9);
      EXPECT_NEAR(l.spot.innerConeAngle, 25 * 3.141592653589793 / 180, 1e-9);
      EXPECT_NEAR(l.color[1], std::pow((128 / 255.0 + 0.055) / 1.055, 2.4), 1e-6); // linear
      // The node's -z is the aim, from shinefrom to shineat.
      std::array<double, 3> aim{};
      double len = 0;
      for (size_t i = 0; i < 3; ++i) {
        aim[i] = at[i] - from[i];
        len += aim[i] * aim[i];
      }
      const auto along = rotate(n.rotation, {0, 0, -1});
      for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(along[i], aim[i] / std::sqrt(len), 1e-6);
      // Intensity 1 times the square of the distance to the centre (the origin).
      const double dist = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
      EXPECT_NEAR(l.intensity, kPi * dist * dist, 1e-6);
      EXPECT_EQ(l.extras.Get("lw_shadowtype").Get<std::string>(), "raytrace");
    } else if (n.name == "Sun") {
      // 100 % lights a white matte face to white: pi lux, white.
      EXPECT_EQ(l.type, "directional");
      EXPECT_NEAR(l.intensity, kPi, 1e-9);
      EXPECT_EQ(l.color, (std::vector<double>{1, 1, 1}));
      // No shadows: the switched-off shadow map is not a shadow map.
      EXPECT_EQ(l.extras.Get("lw_shadowtype").Get<std::string>(), "none");
    } else if (n.name == "Wide") {
      // A cone of 120 degrees is wider than a glTF spot: a point light,
      // LightWave's at half its range.
      EXPECT_EQ(l.type, "point");
      EXPECT_NEAR(l.range, 8.0, 1e-9);
      EXPECT_NEAR(l.intensity, kPi * 0.5 * 8 * 8 / 8, 1e-6);
    } else {
      EXPECT_EQ(n.name, "Bulb");
      EXPECT_EQ(l.type, "point");
      EXPECT_NEAR(l.intensity, kPi * 2.0 * 25.0, 1e-6); // 5 units from the centre
      // glTF lights have no specular switch: it stays in the extras.
      EXPECT_TRUE(l.extras.Get("lw_nospecular").Get<bool>());
    }
  }
  bool wide_named = false;
  for (const std::string& w : r.warnings)
    wide_named = wide_named || w == "export: the spot light \"Wide\" has a cone of 120.0 degrees, "
                                    "wider than a glTF spot; it is exported as a point light";
  EXPECT_TRUE(wide_named);
  ASSERT_EQ(m.cameras.size(), 1u);
  EXPECT_NEAR(m.cameras[0].perspective.aspectRatio, 640.0 / 480.0, 1e-9);
  // The zoom factor frames the height: yfov = 2 atan(1 / zoom).
  EXPECT_NEAR(m.cameras[0].perspective.yfov, 2 * std::atan(1 / 3.2), 1e-6);
}

} // namespace

namespace {

TEST(LightAndCameraExport, ALightThatComesOnIsSeen) {
  // Intensity 0 at frame 0 to 1 at frame 10: the light shines at its peak.
  const std::string dir = temp_dir("light_on");
  std::ofstream(dir + "on.lws") << "LWSC\n1\n\nFirstFrame 0\nLastFrame 10\nFramesPerSecond 10\n"
                                   "AddNullObject Null\n"
                                   "AddLight\nLightName Sun\nLightMotion (unnamed)\n 9\n 1\n"
                                   " 0 9 0 0 90 0 1 1 1\n 0 0 0 0 0\nEndBehavior 1\n"
                                   "LgtIntensity (envelope)\n 1\n 2\n 0\n 0 0 0 0 0\n 1\n"
                                   " 10 0 0 0 0\nEndBehavior 1\nLightType 0\n";
  ASSERT_EQ(harness::convert(dir + "on.lws").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "on.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "on.glb");
  ASSERT_EQ(m.lights.size(), 1u);
  EXPECT_NEAR(m.lights[0].intensity, kPi, 1e-6);
}

TEST(LightAndCameraExport, TheCameraTurnsByItsHeadingBetweenKeys) {
  // Heading 0 to 90 over 10 frames, linear between two keys: at a quarter
  // LightWave looks 22.5 degrees round; eye and aim points interpolated
  // would look 18.4 degrees round.
  const std::string dir = temp_dir("turning_camera");
  std::ofstream(dir + "turn.lws") << "LWSC\n1\n\nFirstFrame 0\nLastFrame 10\nFramesPerSecond 10\n"
                                     "AddNullObject Null\n"
                                     "CameraMotion (unnamed)\n 9\n 2\n 0 0 0 0 0 0 1 1 1\n"
                                     " 0 0 0 0 0\n 0 0 0 90 0 0 1 1 1\n 10 0 0 0 0\n"
                                     "EndBehavior 1\nZoomFactor 3.2\n";
  ASSERT_EQ(harness::convert(dir + "turn.lws").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "turn.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "turn.glb");
  ASSERT_EQ(m.animations.size(), 1u);
  int camera_node = -1;
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].camera >= 0)
      camera_node = static_cast<int>(i);
  ASSERT_GE(camera_node, 0);
  bool found = false;
  for (const tinygltf::AnimationChannel& ch : m.animations[0].channels) {
    if (ch.target_node != camera_node || ch.target_path != "rotation")
      continue;
    found = true;
    const auto& sm = m.animations[0].samplers.at(static_cast<size_t>(ch.sampler));
    for (const double seconds : {0.0, 0.25, 0.5, 1.0}) {
      const double heading = 90.0 * seconds * kPi / 180.0;
      const std::array<double, 3> view = rotate(sample(m, sm, seconds, 4, true), {0, 0, -1});
      EXPECT_NEAR(view[0], std::sin(heading), 1e-4) << seconds;
      EXPECT_NEAR(view[1], 0.0, 1e-4) << seconds;
      EXPECT_NEAR(view[2], -std::cos(heading), 1e-4) << seconds; // LightWave's +z: glTF's -z
    }
  }
  EXPECT_TRUE(found);
}

// A card of four points with the double-sided, additive surface "Card";
// the target has the same points moved by z.
std::string card(float z) {
  return lwob::form(lwob::pnts({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}) +
                    lwob::srfs({"Card"}) + lwob::pols({{{0, 1, 2, 3}, 1}}) +
                    lwob::surf("Card", lwob::sub_chunk("COLR", std::string("\xff\x80\x00\x00", 4)) +
                                           lwob::sub_chunk("DIFF", lwob::u16(0x100)) +
                                           lwob::sub_chunk("FLAG", lwob::u16(0x0300))));
}

// Objects: 1 the card, morphing towards 2 by an envelope; 2 the target,
// dissolved to 1; 3 the card half dissolved at the first key; 4 a null that turns and
// moves, with the spot light Lamp below it, moving on its own.
const char* const kExtensionScene = R"(LWSC
1

FirstFrame 0
LastFrame 30
FramesPerSecond 30
LoadObject card.lwo
MorphTarget 2
Metamorph (envelope)
  1
  2
  0
  0 0 0 0 0
  1
  30 0 0.5 0 0
EndBehavior 1
LoadObject target.lwo
ObjDissolve 1
LoadObject card.lwo
ObjectMotion (unnamed)
  9
  1
  3 0 0 0 0 0 1 1 1
  0 0 0 0 0
EndBehavior 1
ObjDissolve (envelope)
  1
  2
  0.5
  0 0 0 0 0
  0.75
  30 0 0 0 0
EndBehavior 1
AddNullObject Arm
ObjectMotion (unnamed)
  9
  2
  0 1 0 0 0 0 2 2 2
  0 0 0 0 0
  4 1 0 90 30 10 2 2 2
  30 0 0 0 0
EndBehavior 1

AddLight
LightName Lamp
LightMotion (unnamed)
  9
  2
  0 0 3 30 20 0 1 1 1
  0 0 0 0 0
  1 2 3 45 -20 15 1 1 1
  30 0.3 0.2 -0.4 0
EndBehavior 1
ParentObject 4
LightType 2
ConeAngle 30
EdgeAngle 5
LightFalloff 0.25
LightRange 4
ShadowType 1
)";

const tinygltf::Node* node_of(const tinygltf::Model& m, const char* key, const std::string& name) {
  for (const tinygltf::Node& n : m.nodes)
    if (n.extras.Has(key) && n.extras.Get(key).Get<std::string>() == name)
      return &n;
  return nullptr;
}

TEST(SceneExtensionExport, MorphsDissolvesSurfaceSidesAndAParentedMovingLight) {
  const std::string dir = temp_dir("extensions");
  write(dir + "card.lwo", card(0));
  write(dir + "target.lwo", card(2));
  std::ofstream(dir + "scene.lws") << kExtensionScene;
  const harness::Run run = harness::convert(dir + "scene.lws");
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::Database& d = kl::database_view();
  const kl::Instance *morphing = nullptr, *target = nullptr, *half = nullptr, *arm = nullptr;
  d.instances.each([&](const kl::Instance& in) {
    if (in.morph_target.kind == "instance")
      morphing = &in;
    else if (in.hidden)
      target = &in;
    else if (in.dissolve && *in.dissolve == 0.5f)
      half = &in;
    else if (in.name.find("Arm") != std::string::npos)
      arm = &in;
  });
  ASSERT_TRUE(morphing && target && half && arm);
  const kl::Light* lamp = d.lights.find("Lamp");
  ASSERT_NE(lamp, nullptr);
  ASSERT_EQ(lamp->parent.name, arm->name);

  const kl::gltf::Export_Result r = export_to(dir + "scene.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "scene.glb");
  ASSERT_EQ(m.animations.size(), 1u);
  const tinygltf::Animation& anim = m.animations[0];

  // The target is left out of the scene, yet its points are the morph's.
  EXPECT_EQ(node_of(m, "lw_instance", target->name), nullptr);
  const tinygltf::Node* base = node_of(m, "lw_instance", morphing->name);
  ASSERT_NE(base, nullptr);
  ASSERT_GE(base->mesh, 0);
  const tinygltf::Mesh& mesh = m.meshes[static_cast<size_t>(base->mesh)];
  ASSERT_EQ(mesh.weights.size(), 1u);
  EXPECT_EQ(mesh.weights[0], 0.0); // the envelope's first key
  ASSERT_EQ(mesh.primitives.size(), 1u);
  ASSERT_EQ(mesh.primitives[0].targets.size(), 1u);
  const std::vector<float> pos = floats(m, mesh.primitives[0].attributes.at("POSITION"));
  const std::vector<float> delta = floats(m, mesh.primitives[0].targets[0].at("POSITION"));
  ASSERT_EQ(delta.size(), pos.size());
  // Every vertex moves by the target's point less its own: 2 along the
  // file's z, which the host keeps as -z.
  const kl::Object* to = d.objects.find(target->master);
  ASSERT_NE(to, nullptr);
  EXPECT_NE(to->name, morphing->master);
  for (size_t i = 0; i < delta.size(); ++i)
    EXPECT_EQ(delta[i], i % 3 == 2 ? -2.0f : 0.0f) << i;
  for (size_t v = 0; v < pos.size(); v += 3) {
    bool found = false;
    for (size_t p = 0; p + 2 < to->primitives[0].points.size(); p += 3)
      found = found || (to->primitives[0].points[p] == pos[v] + delta[v] &&
                        to->primitives[0].points[p + 1] == pos[v + 1] + delta[v + 1] &&
                        to->primitives[0].points[p + 2] == pos[v + 2] + delta[v + 2]);
    EXPECT_TRUE(found) << "vertex " << v / 3 << " does not reach a target point";
  }
  // The amount's envelope drives the weight, frame by frame.
  const kl::Channel& envelope =
      d.channels.at(static_cast<size_t>(morphing->envelope_channels.at(1) - 1));
  const tinygltf::AnimationChannel* weights = nullptr;
  for (const tinygltf::AnimationChannel& ch : anim.channels)
    if (ch.target_path == "weights" && &m.nodes[static_cast<size_t>(ch.target_node)] == base)
      weights = &ch;
  ASSERT_NE(weights, nullptr);
  for (int frame : {0, 7, 15, 30}) {
    const double t = frame * 160.0;
    const auto got =
        sample(m, anim.samplers[static_cast<size_t>(weights->sampler)], t / 4800.0, 1, false);
    EXPECT_NEAR(got[0], kl::gltf::evaluate_channel(envelope, t), 1e-6) << frame;
  }
  EXPECT_NEAR(kl::gltf::evaluate_channel(envelope, 15 * 160.0), 0.5, 0.2);

  // The surface's sides and blending; the half-dissolved card halves its
  // alpha, the other stays opaque.
  const tinygltf::Node* faded = node_of(m, "lw_instance", half->name);
  ASSERT_NE(faded, nullptr);
  ASSERT_GE(faded->mesh, 0);
  // Its envelope travels in the node's extras, key by key.
  ASSERT_TRUE(faded->extras.Has("lw_dissolve_envelope"));
  const tinygltf::Value& fade = faded->extras.Get("lw_dissolve_envelope").Get("keys");
  ASSERT_EQ(fade.ArrayLen(), 2u);
  EXPECT_NEAR(fade.Get(1).Get("seconds").GetNumberAsDouble(), 1.0, 1e-6);
  EXPECT_NEAR(fade.Get(1).Get("value").GetNumberAsDouble(), 0.75, 1e-6);
  EXPECT_FALSE(base->extras.Has("lw_dissolve_envelope"));
  const auto material = [&](const tinygltf::Node* n) -> const tinygltf::Material& {
    const int k = m.meshes[static_cast<size_t>(n->mesh)].primitives[0].material;
    return m.materials.at(static_cast<size_t>(k));
  };
  for (const auto& [n, alpha] : {std::pair{base, 1.0}, std::pair{faded, 0.5}}) {
    const tinygltf::Material& mat = material(n);
    EXPECT_EQ(mat.name, "Card");
    EXPECT_TRUE(mat.doubleSided);
    ASSERT_TRUE(mat.extras.Has("lw_additive"));
    EXPECT_TRUE(mat.extras.Get("lw_additive").Get<bool>());
    // Additive: blended with the brightest channel (red, 1) as alpha, the
    // colour divided by it.
    EXPECT_NEAR(mat.pbrMetallicRoughness.baseColorFactor[3], alpha, 1e-6);
    EXPECT_NEAR(mat.pbrMetallicRoughness.baseColorFactor[0], 1.0, 1e-6);
    EXPECT_NEAR(mat.pbrMetallicRoughness.baseColorFactor[1],
                std::pow((128 / 255.0 + 0.055) / 1.055, 2.4), 1e-6);
    EXPECT_EQ(mat.alphaMode, "BLEND");
  }
  for (const std::string& w : r.warnings)
    EXPECT_EQ(w.find("additive"), std::string::npos) << w;

  // The light hangs below the arm's node, has LightWave's range, and moves
  // as the host places it.
  const tinygltf::Node* light = node_of(m, "lw_light", "Lamp");
  ASSERT_NE(light, nullptr);
  const int light_index = static_cast<int>(light - m.nodes.data());
  const tinygltf::Node* arm_node = node_of(m, "lw_instance", arm->name);
  ASSERT_NE(arm_node, nullptr);
  EXPECT_NE(std::find(arm_node->children.begin(), arm_node->children.end(), light_index),
            arm_node->children.end());
  ASSERT_EQ(m.lights.size(), 1u);
  EXPECT_EQ(m.lights[0].type, "spot");
  EXPECT_NEAR(m.lights[0].range, 4.0, 1e-9);
  const nlohmann::json& a = lamp->attributes;
  const std::array<double, 3> from = kl::attr::get(a, kl::attr::light::shinefrom),
                              at = kl::attr::get(a, kl::attr::light::shineat);
  for (int frame : {0, 5, 12, 20, 30}) {
    const double t = frame * 160.0;
    const Mat4 host = kl::gltf::light_placement(d, *lamp, t, 0.0, from, at);
    EXPECT_TRUE(close(world_matrices(m, t / 4800.0)[static_cast<size_t>(light_index)], host))
        << "frame " << frame;
    if (frame == 0) {
      // At the first key, the import's own world placement: shinefrom, and
      // the node's -z towards shineat.
      double len = 0;
      for (size_t i = 0; i < 3; ++i)
        len += (at[i] - from[i]) * (at[i] - from[i]);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(host[12 + i], from[i], 1e-4) << i;
        EXPECT_NEAR(-host[8 + i] /
                        std::sqrt(host[8] * host[8] + host[9] * host[9] + host[10] * host[10]),
                    (at[i] - from[i]) / std::sqrt(len), 1e-4)
            << i;
      }
    }
  }
}

} // namespace

namespace {

TEST(SceneExport, EveryChannelOfTheClipEndsTogetherAtTheLastKey) {
  // The range ends at 1 s; one object moves until 6 s (a cubic channel),
  // the other turns until 0.5 s (sampled).
  const std::string dir = temp_dir("clip");
  write(dir + "card.lwo", card(0));
  std::ofstream(dir + "scene.lws")
      << "LWSC\n1\n\nFirstFrame 0\nLastFrame 10\nFramesPerSecond 10\n"
         "LoadObject card.lwo\nObjectMotion (unnamed)\n 9\n 2\n 0 0 0 0 0 0 1 1 1\n"
         " 0 0 0 0 0\n 5 0 0 0 0 0 1 1 1\n 60 0 0 0 0\nEndBehavior 1\n"
         "LoadObject card.lwo\nObjectMotion (unnamed)\n 9\n 2\n 0 0 0 0 0 0 1 1 1\n"
         " 0 0 0 0 0\n 0 0 0 90 0 0 1 1 1\n 5 0 0 0 0\nEndBehavior 1\n";
  ASSERT_EQ(harness::convert(dir + "scene.lws").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "scene.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "scene.glb");
  ASSERT_EQ(m.animations.size(), 1u);
  ASSERT_FALSE(m.animations[0].samplers.empty());
  for (const tinygltf::AnimationSampler& sm : m.animations[0].samplers) {
    const tinygltf::Accessor& in = m.accessors.at(static_cast<size_t>(sm.input));
    EXPECT_NEAR(in.maxValues.at(0), 6.0, 1e-6) << sm.interpolation;
  }
}

TEST(SceneExtensionExport, AnObjectThatDissolvesInIsSeen) {
  // Dissolved from 1 at frame 0 to 0 at frame 20: glTF cannot animate the
  // alpha, so the material shows the object as visible as it gets.
  const std::string dir = temp_dir("dissolvein");
  write(dir + "card.lwo", card(0));
  std::ofstream(dir + "scene.lws")
      << "LWSC\n1\n\nFirstFrame 0\nLastFrame 30\nFramesPerSecond 30\n"
         "LoadObject card.lwo\nObjDissolve (envelope)\n  1\n  2\n  1\n  0 0 0 0 0\n"
         "  0\n  20 0 0 0 0\nEndBehavior 1\n";
  ASSERT_EQ(harness::convert(dir + "scene.lws").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "scene.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "scene.glb");
  ASSERT_EQ(m.meshes.size(), 1u);
  const tinygltf::Material& mat =
      m.materials.at(static_cast<size_t>(m.meshes[0].primitives.at(0).material));
  // The card is additive: its alpha is the brightest channel (1) times
  // the opacity.
  EXPECT_NEAR(mat.pbrMetallicRoughness.baseColorFactor[3], 1.0, 1e-6);
}

TEST(SceneExport, TheClipStartsAtTheScenesFirstFrame) {
  // Frames 10 to 20 at 10 a second: glTF's 0 is frame 10, its end 1 s;
  // the key at frame 0 lies before the clip and gives no negative time.
  const std::string dir = temp_dir("first_frame");
  write(dir + "card.lwo", card(0));
  std::ofstream(dir + "scene.lws")
      << "LWSC\n1\n\nFirstFrame 10\nLastFrame 20\nFramesPerSecond 10\n"
         "LoadObject card.lwo\nObjectMotion (unnamed)\n 9\n 2\n 0 0 0 0 0 0 1 1 1\n"
         " 0 0 0 0 0\n 2 0 0 90 0 0 1 1 1\n 20 0 0 0 0\nEndBehavior 1\n";
  ASSERT_EQ(harness::convert(dir + "scene.lws").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "scene.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "scene.glb");
  ASSERT_EQ(m.animations.size(), 1u);
  ASSERT_FALSE(m.animations[0].samplers.empty());
  for (const tinygltf::AnimationSampler& sm : m.animations[0].samplers) {
    const tinygltf::Accessor& in = m.accessors.at(static_cast<size_t>(sm.input));
    EXPECT_NEAR(in.minValues.at(0), 0.0, 1e-6);
    EXPECT_NEAR(in.maxValues.at(0), 1.0, 1e-6);
  }
}

TEST(SceneExtensionExport, PolygonSizeShrinksEachPolygonAboutItsCentre) {
  const std::string dir = temp_dir("polygonsize");
  write(dir + "card.lwo", card(0));
  std::ofstream(dir + "scene.lws") << "LWSC\n1\n\nFirstFrame 0\nLastFrame 0\n"
                                      "LoadObject card.lwo\nPolygonSize 0.25\n";
  ASSERT_EQ(harness::convert(dir + "scene.lws").result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "scene.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "scene.glb");
  ASSERT_EQ(m.meshes.size(), 1u);
  const std::vector<float> pos = floats(m, m.meshes[0].primitives.at(0).attributes.at("POSITION"));
  ASSERT_EQ(pos.size(), 12u);
  // The unit card's corners, a quarter of the way from its centre.
  for (size_t v = 0; v < 4; ++v)
    for (size_t c = 0; c < 2; ++c)
      EXPECT_TRUE(pos[3 * v + c] == 0.375f || pos[3 * v + c] == 0.625f) << pos[3 * v + c];
}

// Instances share a mesh where they show their object alike; a dissolve or
// a polygon size of their own gives them their own.
TEST(SceneExtensionExport, InstancesShowingAnObjectAlikeShareItsMesh) {
  const std::string dir = temp_dir("sharing");
  write(dir + "card.lwo", card(0));
  std::ofstream(dir + "scene.lws") << "LWSC\n1\n\nFirstFrame 0\nLastFrame 0\n"
                                      "LoadObject card.lwo\nLoadObject card.lwo\n"
                                      "LoadObject card.lwo\nObjDissolve 0.5\n"
                                      "LoadObject card.lwo\nPolygonSize 0.5\n"
                                      "LoadObject card.lwo\nPolygonSize 0.5\n";
  ASSERT_EQ(harness::convert(dir + "scene.lws").result, 0);
  ASSERT_TRUE(export_to(dir + "scene.glb", dir).ok);
  const tinygltf::Model m = load(dir + "scene.glb");
  std::vector<int> shown;
  for (const tinygltf::Node& n : m.nodes)
    if (n.mesh >= 0)
      shown.push_back(n.mesh);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(m.meshes.size(), 3u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_NE(shown[2], shown[0]);
  EXPECT_NE(shown[3], shown[0]);
  EXPECT_NE(shown[3], shown[2]);
  EXPECT_EQ(shown[3], shown[4]);
}

// A card of two triangles on the surfaces "Left" and "Right", which the
// import splits into one part per surface.
std::string two_surface_card(float z) {
  return lwob::form(lwob::pnts({{0, 0, z}, {1, 0, z}, {1, 1, z}, {2, 0, z}, {2, 1, z}}) +
                    lwob::srfs({"Left", "Right"}) + lwob::pols({{{0, 1, 2}, 1}, {{1, 3, 4}, 2}}) +
                    lwob::surf("Left", lwob::sub_chunk("DIFF", lwob::u16(200))) +
                    lwob::surf("Right", lwob::sub_chunk("DIFF", lwob::u16(200))));
}

TEST(SceneExtensionExport, ASplitObjectMorphsDissolvesAndHidesPartByPart) {
  const std::string dir = temp_dir("split");
  write(dir + "card.lwo", two_surface_card(0));
  write(dir + "target.lwo", two_surface_card(2));
  std::ofstream(dir + "scene.lws") << "LWSC\n1\n\nFirstFrame 0\nLastFrame 30\n"
                                      "LoadObject card.lwo\nMorphTarget 2\nMetamorph 0.5\n"
                                      "LoadObject target.lwo\nObjDissolve 1\n"
                                      "LoadObject card.lwo\nObjDissolve 0.5\n";
  ASSERT_EQ(harness::convert(dir + "scene.lws").result, 0);
  const kl::Database& d = kl::database_view();
  ASSERT_TRUE(export_to(dir + "scene.glb", dir).ok);
  const tinygltf::Model m = load(dir + "scene.glb");
  // The parts of the two cards show, the target's do not.
  size_t morphed = 0, faded = 0;
  for (const tinygltf::Node& n : m.nodes) {
    if (n.mesh < 0)
      continue;
    const kl::Instance* part = d.instances.find(n.extras.Get("lw_instance").Get<std::string>());
    ASSERT_NE(part, nullptr);
    const tinygltf::Mesh& mesh = m.meshes[static_cast<size_t>(n.mesh)];
    ASSERT_EQ(mesh.primitives.size(), 1u) << n.name;
    const tinygltf::Primitive& p = mesh.primitives[0];
    const tinygltf::Material& mat = m.materials.at(static_cast<size_t>(p.material));
    if (!p.targets.empty()) {
      ++morphed;
      ASSERT_EQ(mesh.weights, std::vector<double>{0.5}) << n.name;
      EXPECT_NEAR(mat.pbrMetallicRoughness.baseColorFactor[3], 1.0, 1e-9) << n.name;
      const std::vector<float> delta = floats(m, p.targets[0].at("POSITION"));
      ASSERT_EQ(delta.size(), 9u) << n.name;
      for (size_t i = 0; i < delta.size(); ++i)
        EXPECT_EQ(delta[i], i % 3 == 2 ? -2.0f : 0.0f) << n.name << " " << i;
    } else {
      ++faded;
      EXPECT_NEAR(mat.pbrMetallicRoughness.baseColorFactor[3], 0.5, 1e-6) << n.name;
      EXPECT_EQ(mat.alphaMode, "BLEND");
    }
  }
  EXPECT_EQ(morphed, 2u);
  EXPECT_EQ(faded, 2u);
}

} // namespace

namespace {

TEST(NameExport, Latin1NamesArriveAsUtf8AndWarningsShowNoControlCharacters) {
  namespace w = lwob;
  const std::string dir = temp_dir("latin1");
  // Windows-1252: e acute, a euro sign; the image name also holds an escape
  // sequence and a newline.
  const std::string surface = "Caf\xE9 \x80";
  const std::string image = "caf\xE9\x1B[31m\n.png";
  const std::string texture = w::sub_chunk("CTEX", w::name("Planar Image Map")) +
                              w::sub_chunk("TIMG", w::name(image)) +
                              w::sub_chunk("TFLG", w::u16(0x0004)) +
                              w::sub_chunk("TSIZ", w::f32(2) + w::f32(2) + w::f32(2));
  write(dir + "caf\xE9.lwo",
        w::form(w::pnts({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}) + w::srfs({surface}) +
                w::pols({{{2, 1, 0}, 1}}) + w::surf(surface, texture)));
  const harness::Run run = harness::convert(dir + "caf\xE9.lwo");
  ASSERT_EQ(run.result, 0) << run.printed;
  const kl::gltf::Export_Result r = export_to(dir + "out.glb", dir);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0], "export: the image \"caf\xC3\xA9?[31m?.png\" of surface \"Caf\xC3\xA9 "
                           "\xE2\x82\xAC\" cannot be found; the surface is exported without it");
  const tinygltf::Model m = load(dir + "out.glb");
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_EQ(m.materials[0].name, "Caf\xC3\xA9 \xE2\x82\xAC");
  ASSERT_EQ(m.meshes.size(), 1u);
  EXPECT_EQ(m.meshes[0].name, "caf\xC3\xA9.lwo");
  bool instance_named = false;
  for (const tinygltf::Node& n : m.nodes)
    if (n.extras.Has("lw_instance")) {
      EXPECT_EQ(n.name, n.extras.Get("lw_instance").Get<std::string>());
      instance_named = instance_named || n.name.rfind("caf\xC3\xA9", 0) == 0;
    }
  EXPECT_TRUE(instance_named);

  // A scene: a Latin-1 null, and the object's image found under its
  // Latin-1 name.
  write(dir + "b\xE4r.lwo", textured_object("b\xE4r.bmp"));
  write(dir + "b\xE4r.bmp", bmp());
  write(dir + "sc\xE8ne.lws", "LWSC\n1\n\nLoadObject b\xE4r.lwo\nAddNullObject N\xFCll\n");
  const harness::Run scene = harness::convert(dir + "sc\xE8ne.lws");
  ASSERT_EQ(scene.result, 0) << scene.printed;
  const kl::gltf::Export_Result rs = export_to(dir + "scene.gltf", dir);
  ASSERT_TRUE(rs.ok) << rs.error;
  EXPECT_TRUE(rs.warnings.empty()) << rs.warnings[0];
  const tinygltf::Model ms = load(dir + "scene.gltf");
  ASSERT_EQ(ms.images.size(), 1u);
  EXPECT_EQ(ms.images[0].name, "b\xC3\xA4r.bmp");
  std::set<std::string> names;
  for (const tinygltf::Node& n : ms.nodes)
    names.insert(n.name);
  EXPECT_EQ(names.count("N\xC3\xBCll"), 1u);
}

// A spot whose cone widens from 20 to 60 degrees (the last key linear)
// while its edge narrows from 10 to 2, and a camera zooming out from 3.2 to
// 1.6: glTF shows the widest cone and view over the clip, and the node
// extras carry the envelopes key by key.
TEST(LightAndCameraExport, ZoomAndConeEnvelopesShowTheirWidestAndTravelInTheExtras) {
  const std::string dir = temp_dir("view_envelopes");
  const std::string scene =
      std::string(LW_SOURCE_DIR) + "/tests/fixtures/scenes/view_envelopes/view_envelopes.lws";
  ASSERT_EQ(harness::convert(scene).result, 0);
  const kl::gltf::Export_Result r = export_to(dir + "view.gltf", dir);
  ASSERT_TRUE(r.ok) << r.error;
  const tinygltf::Model m = load(dir + "view.gltf");
  ASSERT_EQ(m.lights.size(), 1u);
  EXPECT_EQ(m.lights[0].type, "spot");
  EXPECT_NEAR(m.lights[0].spot.outerConeAngle, 60.0 * kPi / 180.0, 1e-6);
  EXPECT_NEAR(m.lights[0].spot.innerConeAngle, 58.0 * kPi / 180.0, 1e-6);
  ASSERT_EQ(m.cameras.size(), 1u);
  EXPECT_NEAR(m.cameras[0].perspective.yfov, 2.0 * std::atan(1.0 / 1.6), 1e-6);

  const tinygltf::Node* spot = node_of(m, "lw_light", "Spot");
  const tinygltf::Node* camera = node_of(m, "lw_camera", "lightwave");
  ASSERT_NE(spot, nullptr);
  ASSERT_NE(camera, nullptr);
  struct Case {
    const tinygltf::Node* node;
    const char* member;
    std::vector<std::array<double, 2>> keys; // seconds, value
    const char* last_span;
  };
  for (const Case& c : {Case{spot, "lw_cone_envelope", {{0, 20}, {0.5, 45}, {1, 60}}, "linear"},
                        Case{spot, "lw_edge_envelope", {{0, 10}, {1, 2}}, ""},
                        Case{camera, "lw_zoom_envelope", {{0, 3.2}, {1, 1.6}}, ""}}) {
    ASSERT_TRUE(c.node->extras.Has(c.member)) << c.member;
    const tinygltf::Value& keys = c.node->extras.Get(c.member).Get("keys");
    ASSERT_EQ(keys.ArrayLen(), c.keys.size()) << c.member;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_NEAR(keys.Get(static_cast<int>(i)).Get("seconds").GetNumberAsDouble(), c.keys[i][0],
                  1e-6)
          << c.member << " " << i;
      EXPECT_NEAR(keys.Get(static_cast<int>(i)).Get("value").GetNumberAsDouble(), c.keys[i][1],
                  1e-6)
          << c.member << " " << i;
    }
    const tinygltf::Value& last = keys.Get(static_cast<int>(c.keys.size() - 1));
    EXPECT_EQ(last.Has("span") ? last.Get("span").Get<std::string>() : std::string(), c.last_span)
        << c.member;
  }
}

} // namespace
