// The in-memory scene database behind the toolkit calls.
//
// Entities of each kind are kept in insertion order with a hashed name
// index, so lookups are O(1) and dumps are stable.  The whole database is a
// value: a run's snapshot is a copy, and rollback assigns it back.
#pragma once

#include "host/kv_types.h"
#include "toolkit/core/memory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kl {

using Matrix = std::array<float, 16>;
Matrix identity_matrix();

// Local axes of a new instance: identity matrix, scale 1, no flags.
inline Kv_LocalAxes identity_localaxes() {
  Kv_LocalAxes a{};
  a.matrix[0] = a.matrix[5] = a.matrix[10] = a.matrix[15] = 1.0f;
  a.scale = 1.0f;
  return a;
}

// Ordered, name-indexed table of one kind of entity.
template <class T> struct Table {
  std::vector<T> items;
  std::unordered_map<std::string, size_t> index;
  // Erased entries leave a tombstone (alive = false) so indices stay valid;
  // names are freed for reuse.
  std::vector<bool> alive;

  T* find(const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &items[it->second];
  }
  const T* find(const std::string& name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &items[it->second];
  }
  bool contains(const std::string& name) const { return index.count(name) != 0; }
  T& add(const std::string& name) {
    index[name] = items.size();
    items.emplace_back();
    items.back().name = name;
    alive.push_back(true);
    return items.back();
  }
  void erase(const std::string& name) {
    auto it = index.find(name);
    if (it == index.end())
      return;
    alive[it->second] = false;
    index.erase(it);
  }
  template <class F> void each(F f) {
    for (size_t i = 0; i < items.size(); ++i)
      if (alive[i])
        f(items[i]);
  }
  template <class F> void each(F f) const {
    for (size_t i = 0; i < items.size(); ++i)
      if (alive[i])
        f(items[i]);
  }
  size_t live_count() const { return index.size(); }
};

// A reference to a node of the hierarchy: an instance or an object.
struct NodeRef {
  std::string kind; // "instance", "object" or "" for none
  std::string name;
  bool operator==(const NodeRef& o) const { return kind == o.kind && name == o.name; }
};

// A bulk array of a primitive: its own storage, or a toolkit block taken
// over from the plug-in in place of a copy, freed with the toolkit's free
// when the record goes.  A copy always has its own storage, so a run's
// snapshot is independent of the live database; changing the size of a
// taken block first copies it into own storage.
template <class T> class Block {
public:
  Block() = default;
  Block(std::initializer_list<T> values) : own_(values) {}
  Block(const Block& o) : own_(o.begin(), o.end()) {}
  Block(Block&& o) noexcept
      : own_(std::move(o.own_)), taken_(o.taken_), taken_size_(o.taken_size_) {
    o.taken_ = nullptr;
    o.taken_size_ = 0;
  }
  Block& operator=(const Block& o) {
    if (this != &o)
      assign(o.begin(), o.end());
    return *this;
  }
  Block& operator=(Block&& o) noexcept {
    if (this != &o) {
      release();
      own_ = std::move(o.own_);
      taken_ = o.taken_;
      taken_size_ = o.taken_size_;
      o.taken_ = nullptr;
      o.taken_size_ = 0;
    }
    return *this;
  }
  Block& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  ~Block() { release(); }

  // Takes over a block held for the database (kl::hold_block) of n values.
  void take(T* block, size_t n) {
    release();
    own_.clear();
    own_.shrink_to_fit();
    taken_ = block;
    taken_size_ = n;
  }
  bool is_taken() const { return taken_ != nullptr; }

  size_t size() const { return taken_ ? taken_size_ : own_.size(); }
  bool empty() const { return size() == 0; }
  T* data() { return taken_ ? taken_ : own_.data(); }
  const T* data() const { return taken_ ? taken_ : own_.data(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& front() { return data()[0]; }
  T& back() { return data()[size() - 1]; }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size() - 1]; }

  template <class It> void assign(It first, It last) {
    std::vector<T> values(first, last); // first..last may lie in this block
    release();
    own_ = std::move(values);
  }
  void clear() {
    release();
    own_.clear();
  }
  void resize(size_t n) { owned().resize(n); }
  void resize(size_t n, const T& v) { owned().resize(n, v); }
  void reserve(size_t n) { owned().reserve(n); }
  void push_back(const T& v) { owned().push_back(v); }

  friend bool operator==(const Block& a, const Block& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator!=(const Block& a, const Block& b) { return !(a == b); }
  friend bool operator==(const Block& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator!=(const Block& a, const std::vector<T>& b) { return !(a == b); }

private:
  std::vector<T>& owned() {
    if (taken_) {
      std::vector<T> values(taken_, taken_ + taken_size_);
      release();
      own_ = std::move(values);
    }
    return own_;
  }
  void release() {
    if (taken_)
      free_held_block(taken_);
    taken_ = nullptr;
    taken_size_ = 0;
  }
  std::vector<T> own_;
  T* taken_ = nullptr;
  size_t taken_size_ = 0;
};

// Values per polygon corner ("cornermap"): a UV map, vertex colours, a
// morph map or a weight map.
struct CornerMap {
  std::string kind; // "texcoord", "color", "morph" or "weight"
  std::string name;
  int32_t dimension = 0;     // 2 for texcoord, 3 or 4 for color, 3 for morph, 1 for weight
  std::vector<float> values; // dimension per entry of indices
  friend bool operator==(const CornerMap& a, const CornerMap& b) {
    return a.kind == b.kind && a.name == b.name && a.dimension == b.dimension &&
           a.values == b.values;
  }
};

// One indexed-polygon primitive.
struct IndexedPolygons {
  Block<float> points;           // x, y, z per point
  Block<int32_t> verts_per_poly; // vertex count of each polygon
  Block<int32_t> indices;        // point numbers, from indice_offset
  int32_t indice_offset = 0;
  bool clockwise = false;
  // Per-polygon surface names; empty when the primitive has none.
  std::vector<std::string> surfacelink;
  // Per-corner normals (x, y, z per index) after "calcnormals".
  std::vector<float> normals;
  float normals_angle = 0.0f;
  std::vector<CornerMap> corner_maps; // file order
  // Set when stored by Kv_Object (toolkit/geometry/extents.h): the points
  // of a primitive never change after, so the serial names them.
  uint64_t serial = 0;
};

struct Object {
  std::string name;
  bool empty_node = false; // made by Kv_Add_Empty_Node
  bool defined = false;    // Kv_Object_End seen
  std::vector<IndexedPolygons> primitives;
  std::string surface;           // whole-object surface link
  std::vector<NodeRef> children; // instances attached under the object
};

struct Keyframe {
  int32_t id = 0;
  int32_t time = 0; // 1/4800 s
  float value = 0.0f;
  float tension = 0.0f, continuity = 0.0f, bias = 0.0f, easefrom = 0.0f, easeto = 0.0f;
  // Extension (keyspans): the curve of the span that ends at this key,
  // "" when none was given (a TCB span of the key's tension, continuity and
  // bias), and its parameters: TCB tension, continuity, bias; "hermite" and
  // "bezier" the incoming and outgoing tangent (value per span); "bezier2d"
  // the incoming and outgoing handle as (time in 1/4800 s, value) offsets.
  std::string span;
  std::array<float, 4> span_params{};
};

// A keyframe controller of one animation channel.
struct Channel {
  std::string name; // "position.x", "rotation.pitch", "eye.x", ...
  std::string type; // "kftcb" once a controller is set
  std::string preextrap = "constant", postextrap = "constant";
  // Extension (keyspans): LightWave's behaviours before the first key and
  // after the last ("reset", "constant", "repeat", "oscillate",
  // "offsetrepeat", "linear"), "" when none were given (the extrapolations
  // then apply).
  std::string prebehavior, postbehavior;
  std::vector<Keyframe> keys;
  int32_t next_id = 1;
};

struct Instance {
  std::string name;
  std::string master; // master object, "" for empty nodes
  NodeRef parent;
  std::vector<NodeRef> children;
  Matrix matrix = identity_matrix();
  Kv_LocalAxes localaxes = identity_localaxes();
  // Position of this instance in its parent's children list, so a detach
  // needs no search (toolkit/calls/hierarchy.h).
  size_t parent_slot = 0;
  bool euler_rotate = false;
  int32_t euler_order = 0;
  std::vector<int32_t> channels; // channel ids, by record slot; 0 none
  nlohmann::json txtrparam = nlohmann::json::object();
  // Extensions (docs/scene-extensions.md); they stay with the instance when
  // "moveallchannels" moves its transform channels to another.
  std::optional<float> dissolve;     // 0 opaque .. 1 invisible
  bool hidden = false;               // dissolved to 1 at every key
  NodeRef morph_target;              // points blend towards this instance's
  std::optional<float> morph_amount; // 0 own points .. 1 the target's
  std::optional<bool> morph_surfaces;
  std::optional<float> polygon_size;      // each polygon scaled about its centre
  std::vector<int32_t> envelope_channels; // slot 0 dissolve, 1 morph amount; 0 none
};

// Entities whose attributes are a set of named values.
struct Attributed {
  std::string name;
  nlohmann::json attributes = nlohmann::json::object();
};

struct Camera : Attributed {
  std::vector<int32_t> channels; // channel ids, by record slot; 0 none
  // (extension) the camera's own motion: slots 10..18 as an instance's
  std::vector<int32_t> motion;
  // (extension) envelopes: slot 0 the zoom factor; 0 none
  std::vector<int32_t> envelopes;
};

// A light: its attributes, and (extensions) the node it hangs below and its
// channels: slots 10..18 as an instance's, 19 the intensity.
struct Light : Attributed {
  NodeRef parent;
  std::vector<int32_t> channels; // channel ids, by record slot; 0 none
  // (extension) envelopes: slot 0 the cone angle, 1 the edge angle; 0 none
  std::vector<int32_t> envelopes;
};

struct Database {
  Table<Object> objects;
  Table<Instance> instances;
  Table<Attributed> surfaces;
  Table<Attributed> textures;
  Table<Light> lights;
  Table<Camera> cameras;
  std::vector<Channel> channels; // id = index + 1
  nlohmann::json background = nlohmann::json::object();
  nlohmann::json animation = nlohmann::json::object();
  nlohmann::json options = nlohmann::json::object();
  // (extension) the scene's fog (toolkit/calls/fog.h); empty: no fog.
  nlohmann::json fog = nlohmann::json::object();
  // Names saved by Import_IO_SaveHandleName and the run's root instance.
  std::vector<NodeRef> saved_handles;
  std::string root_imported_instance;
  // The instances of each master object, kept by add_instance and Kv_Remove:
  // the loop check walks from an object up to its instances.
  std::unordered_map<std::string, std::unordered_set<std::string>> instances_by_master;
  // The object between Kv_Object_Define and Kv_Object_End, "" for none; part
  // of the database so that a rollback also forgets an open definition.
  std::string object_being_defined;
  // Names reserved by Import_IO_MakeAndSaveUniqueName, by kind word, and the
  // next suffix to try per kind and base (key "kind\nbase"); toolkit/io/names.h.
  std::unordered_map<std::string, std::unordered_set<std::string>> reserved_names;
  std::unordered_map<std::string, int32_t> name_suffix;
  // The last Kv_RegisterClassStorage / Kv_RegisterClassStorageAux values.
  struct ClassStorage {
    bool registered = false;
    uint32_t class_id = 0;
    int32_t a = 0, b = 0;
    bool aux_registered = false;
    int32_t aux = 0;
  } class_storage;
};

// The live database; starts (and resets) with "world" and "defaultambient".
Database& db();
void db_reset();

} // namespace kl
