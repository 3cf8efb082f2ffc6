// The export under way: the glTF model being built and what its parts
// share (caches, the clip's frames, the scene's bounds, warnings), and the
// functions each part of the export offers the others.  Only the export's
// own files include this.
#pragma once

#include "toolkit/db/database.h"
#include "toolkit/export/channels.h"
#include "toolkit/export/gltf_export.h"
#include "toolkit/export/projection.h"
#include "toolkit/export/scene_fields.h"

#include <tiny_gltf.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kl::gltf {

constexpr double kPi = 3.141592653589793;
// Longer ranges are cut: a sampled channel holds one value per frame.
constexpr size_t kMaxFrames = 100000;
// Deeper instances are left out with a warning: viewers walk the node tree
// recursively.
constexpr size_t kMaxDepth = 10000;

// Thrown by a poll that was answered "stop"; caught in export_scene.
struct Stopped {};

// The abort poll and progress of a long export: asked once every
// kPollEvery steps of work (a polygon, a point), far below 50 ms apart.
class Poller {
public:
  explicit Poller(const Export_Settings& s) : s_(s) {}
  void phase(const char* name, size_t total) {
    name_ = name;
    total_ = total;
    done_ = 0;
    shown_ = -1;
    check();
  }
  // One step of the phase's total.
  void step() {
    ++done_;
    tick();
  }
  // n steps of the phase's total at once, then a poll.
  void steps(size_t n) {
    done_ += n;
    countdown_ = kPollEvery;
    check();
  }
  // Work outside the phase's count.
  void tick() {
    if (--countdown_ > 0)
      return;
    countdown_ = kPollEvery;
    check();
  }
  void check() {
    if (s_.stop && s_.stop())
      throw Stopped{};
    if (!s_.progress || !name_)
      return;
    const int percent = total_ ? static_cast<int>(std::min<size_t>(100, 100 * done_ / total_)) : 0;
    if (percent != shown_)
      s_.progress(name_, shown_ = percent);
  }

private:
  static constexpr long kPollEvery = 4096;
  const Export_Settings& s_;
  const char* name_ = nullptr;
  size_t total_ = 0, done_ = 0;
  long countdown_ = kPollEvery;
  int shown_ = -1;
};

// What a surface's material gives the meshes that use it.
struct Surface_Out {
  int material = -1;
  bool textured = false; // has a base colour texture, so needs coordinates
  double uscale = 1.0, vscale = 1.0;
  // The UV maps the surface's image textures are laid on, the base colour's
  // first (TEXCOORD_0 of the primitives, so texCoord 0), each once.
  std::vector<std::string> uv_maps;
  bool base_on_map = false;
};

// The cache key of a mesh: the object as one instance shows it.  The
// projection and the world placement count only where they change the
// coordinates; doubles compare by their bits.
struct Mesh_Key {
  const Object* object = nullptr;
  bool projected = false;
  Projection projection;             // when projected
  Mat4 world{};                      // when projected in world coordinates
  double dissolve = 0.0;             // the instance's
  double shrink = 1.0;               // polygon size
  std::vector<const Object*> morphs; // the morph targets' objects
};
bool operator<(const Mesh_Key& a, const Mesh_Key& b);

// The binary buffer, in blocks that never move: it grows without copying
// what it holds, and without the doubling of one array, which would hold
// up to twice the buffer (three times while it moves).
struct Bin {
  static constexpr size_t kBlock = size_t{16} << 20;
  std::vector<std::vector<unsigned char>> blocks; // each kBlock but the last
  size_t size = 0;
  void append(const void* data, size_t bytes);
};

struct Builder {
  const Database& d;
  const Export_Settings& s;
  tinygltf::Model m; // its one buffer's bytes are `bin`
  Bin bin;
  std::vector<std::string> warnings;
  std::map<std::string, std::set<std::string>> extras_kinds; // kind -> surfaces
  std::map<std::string, Surface_Out> surfaces;               // by surface + dissolve
  std::map<std::string, int> images;                         // by image name, -1 unusable
  std::map<Mesh_Key, int> meshes;
  std::string side_dir, side_name;
  double start = 0, end = 0, fps = 30, base = 0;
  std::vector<double> frames; // ticks
  int frame_input = -1;
  tinygltf::Animation animation;
  std::array<double, 3> lo{}, hi{};
  bool have_bounds = false;
  std::vector<std::string> written;
  std::vector<std::string> read;
  std::string write_error;                            // a side file that could not be written
  std::vector<std::array<double, 3>> mesh_centres;    // of each shown mesh at the first frame
  std::unordered_map<std::string, int> instance_node; // the node of an instance's first copy
  Poller poll;

  Builder(const Database& db, const Export_Settings& settings)
      : d(db), s(settings), poll(settings) {
    m.buffers.emplace_back();
    m.asset.version = "2.0";
    m.asset.generator = "lwimport (kelvra_host export)";
  }
};

// ---- builder.cpp: values, the buffer, accessors, nodes ----

tinygltf::Value to_value(const nlohmann::json& j);
double clamp01(double v);
// glTF's colour factors are linear; LightWave's colours are as shown (sRGB).
double linear(double c);
// Quaternion (x, y, z, w) of the rotation part of a row-vector matrix, its
// axes taken at unit length.
std::array<double, 4> quaternion(const Mat4& scaled);
bool is_identity(const Matrix& m);

int add_view(Builder& b, const void* data, size_t bytes, int target);
int add_floats(Builder& b, const std::vector<float>& values, int type, size_t width, int target,
               bool bounds);
int add_indices(Builder& b, const std::vector<uint32_t>& idx);
void add_extension(Builder& b, const char* name);
// The node's index; a parent of -1 puts it at the top of the scene.
int add_node(Builder& b, tinygltf::Node n, int parent);

// ---- materials.cpp ----

// The material of a surface at an instance's dissolve, made once.
Surface_Out surface_out(Builder& b, const std::string& name, double dissolve);
// One warning per kind of surface part kept in the material extras.
void warn_extras(Builder& b);

// ---- meshes.cpp ----

// The mesh of an object as one instance shows it; -1 when the object has
// no triangles.  `shrink` is the instance's polygon size: each polygon
// drawn scaled by it about the mean of its corners (1 as modelled).
int mesh_for(Builder& b, const Object& obj, const Instance& in, const Mat4& world, double dissolve,
             const std::vector<Morph_Target>& morphs, double shrink);
// The centre of a mesh's bounds placed by `world`.
std::array<double, 3> mesh_centre(const Builder& b, int mesh, const Mat4& world);
// The scene's bounds grown by a mesh placed by `world`.
void grow_bounds(Builder& b, int mesh, const Mat4& world);

// ---- animation.cpp ----

// The clip: its range, its frames and the time of its start.
void set_up_time(Builder& b);
float seconds(const Builder& b, double ticks);
// The accessor of every frame's time, made once.
int frame_times(Builder& b);
void add_channel(Builder& b, int node, const char* path, int input,
                 const std::vector<float>& output, int type, size_t width,
                 const char* interpolation);
void animate_instance(Builder& b, const Instance& in, int node);
void animate_placement(Builder& b, int node, const std::function<Mat4(double)>& at);
void animate_morphs(Builder& b, const std::vector<Morph_Target>& morphs, int node,
                    size_t map_targets);
double shown_dissolve(const Builder& b, const Instance& in);

// ---- scene_nodes.cpp ----

void add_instances(Builder& b);
void add_cameras(Builder& b);
// The lights, and the scene's extras (ambient light, backdrop, frames).
void add_lights(Builder& b);

} // namespace kl::gltf
