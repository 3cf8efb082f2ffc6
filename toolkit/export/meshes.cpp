// The meshes: an object's polygons triangulated and grouped by surface into
// primitives, with their normals, texture coordinates (projected or from UV
// maps), colours, weights and morph targets.
#include "toolkit/export/builder.h"
#include "toolkit/export/triangulate.h"

#include <cmath>
#include <cstring>
#include <tuple>

namespace kl::gltf {
namespace {

using tinygltf::Value;

// A corner of an output primitive: the same point (of the same primitive)
// with the same normal and coordinates is one vertex of its group.  A
// primitive with corner maps keys its vertices by corner instead, as the
// maps may give a point other values in each polygon; where polygons are
// shrunk apart, each polygon keys its own.  The vertices already made are
// found through the point (or corner) they stand for: a chain per point in
// Vertex_Table, compared by the bits of normal and coordinates, so that
// the lookup costs the few vertices of one point and no hashing.
struct Vertex_Link {
  uint32_t next;    // the point's next link + 1, 0 at the end
  uint32_t group;   // the vertex's group in the mesh
  uint32_t vertex;  // its number in the group
  uint32_t polygon; // 0, or the polygon's number + 1 where polygons are shrunk apart
};
constexpr uint32_t kNoVertex = 0xffffffffu;
struct Vertex_Table {
  std::vector<uint32_t> head; // per point (or corner) of the primitive: first link + 1
  std::vector<Vertex_Link> links;
};

bool same_bits(const float* a, const float* b, size_t n) {
  return std::memcmp(a, b, n * sizeof(float)) == 0;
}

struct Group {
  std::string surface;
  std::vector<float> positions, normals, uvs;
  // From the corner maps of its primitives: one list per UV map (TEXCOORD
  // after the projection's), the first colour map's values (COLOR_0).
  std::vector<std::string> map_names; // the surface's UV maps, by name
  std::vector<std::vector<float>> map_uvs;
  std::vector<float> colors;
  size_t color_width = 0;
  // Per morph map of the object (by name), each vertex's move.
  std::vector<std::string> morph_names;
  std::vector<std::vector<float>> morph_moves;
  // Per weight map of the object (by name), each vertex's weight.
  std::vector<std::string> weight_names;
  std::vector<std::vector<float>> weights;
  std::vector<uint32_t> indices;
  // Part and point of each vertex, for the instance's morph targets (kept
  // only when it has any).
  std::vector<std::pair<uint32_t, uint32_t>> sources;
  bool textured = false;
  Projection projection;
};

// A new vertex's values from the corner maps: those of the UV maps the
// surface's textures use, in the surface's order, with v turned to glTF's
// downward axis (0 where the primitive lacks a map); the first colour
// map's held to 0..1 (white where the primitive has none).
void add_corner_values(Group& group, const std::vector<const CornerMap*>& uv_maps,
                       const CornerMap* color_map, size_t corner) {
  const size_t vertex = group.positions.size() / 3 - 1;
  if (group.map_uvs.size() != group.map_names.size())
    group.map_uvs.assign(group.map_names.size(), std::vector<float>(vertex * 2, 0.0f));
  for (size_t i = 0; i < group.map_uvs.size(); ++i) {
    std::vector<float>& uvs = group.map_uvs[i];
    const CornerMap* map = nullptr;
    for (const CornerMap* m : uv_maps)
      if (m->name == group.map_names[i])
        map = m;
    if (map) {
      const float* v = &map->values[corner * 2];
      uvs.push_back(v[0]);
      uvs.push_back(1.0f - v[1]);
    } else {
      uvs.insert(uvs.end(), 2, 0.0f);
    }
  }
  if (group.color_width == 0 && color_map) {
    group.color_width = static_cast<size_t>(color_map->dimension);
    group.colors.assign(vertex * group.color_width, 1.0f);
  }
  if (group.color_width == 0)
    return;
  const size_t dim = color_map ? static_cast<size_t>(color_map->dimension) : 0;
  for (size_t c = 0; c < group.color_width; ++c) {
    float v = c < dim ? color_map->values[corner * dim + c] : 1.0f;
    group.colors.push_back(v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
  }
}

// The position deltas towards a morph target, part by part; a point the
// target lacks does not move.
int morph_deltas(Builder& b, const Object& base, const Object& target, const Group& g) {
  std::vector<float> deltas(g.positions.size(), 0.0f);
  for (size_t v = 0; v < g.sources.size(); ++v) {
    b.poll.tick();
    const auto [part, point] = g.sources[v];
    if (part >= target.primitives.size())
      continue;
    const auto& to = target.primitives[part].points;
    const auto& from = base.primitives[part].points;
    if (size_t{point} * 3 + 2 >= to.size())
      continue;
    for (size_t c = 0; c < 3; ++c)
      deltas[3 * v + c] = to[size_t{point} * 3 + c] - from[size_t{point} * 3 + c];
  }
  return add_floats(b, deltas, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
}

// The names of the object's corner maps of one kind, in the order first met.
std::vector<std::string> map_names(const Object& obj, const char* kind) {
  std::vector<std::string> names;
  for (const IndexedPolygons& p : obj.primitives)
    for (const CornerMap& map : p.corner_maps)
      if (map.kind == kind && std::find(names.begin(), names.end(), map.name) == names.end())
        names.push_back(map.name);
  return names;
}

// The corner maps of one primitive that hold a value for every corner.
struct Part_Maps {
  std::vector<const CornerMap*> uvs, morphs, weights;
  const CornerMap* color = nullptr;
  bool any() const { return !uvs.empty() || color || !morphs.empty() || !weights.empty(); }
};

Part_Maps part_maps(const IndexedPolygons& p) {
  Part_Maps maps;
  for (const CornerMap& map : p.corner_maps) {
    const size_t dim = static_cast<size_t>(map.dimension);
    if (map.values.size() != p.indices.size() * dim)
      continue;
    if (map.kind == "texcoord" && dim == 2)
      maps.uvs.push_back(&map);
    else if (map.kind == "morph" && dim == 3)
      maps.morphs.push_back(&map);
    else if (map.kind == "weight" && dim == 1)
      maps.weights.push_back(&map);
    else if (map.kind == "color" && (dim == 3 || dim == 4) && !maps.color)
      maps.color = &map;
  }
  return maps;
}

// A mesh being built: what the instance gives it and its groups, one per
// surface in the order first met.
struct Mesh_Build {
  const Object& obj;
  const Mat4& world;
  double dissolve, shrink;
  bool projected;
  Projection projection;
  std::vector<std::string> morph_names, weight_names;
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> group_of;
  bool keep_sources = false;
  Vertex_Table table;      // of the primitive being added
  size_t part_corners = 0; // its corners
  // Per corner of the polygon being added, its vertex once made or found
  // (kNoVertex before): the corner of two triangles of one polygon is the
  // same vertex, unless projected coordinates, taken per triangle, differ.
  std::vector<uint32_t> corner_vertex = {};
};

Group& group_for(Builder& b, Mesh_Build& mb, const std::string& surface) {
  auto g = mb.group_of.find(surface);
  if (g != mb.group_of.end())
    return mb.groups[g->second];
  mb.group_of.emplace(surface, mb.groups.size());
  Group& group = mb.groups.emplace_back();
  group.surface = surface;
  // Room for every corner of the primitive, so that the arrays of a mesh of
  // one surface never move while they grow (memory reserved and not
  // written is not used).
  group.positions.reserve(mb.part_corners * 3);
  group.normals.reserve(mb.part_corners * 3);
  group.indices.reserve(mb.part_corners * 3);
  const Surface_Out so = surface_out(b, surface, mb.dissolve);
  group.textured = mb.projected && so.textured && !so.base_on_map;
  group.map_names = so.uv_maps;
  group.morph_names = mb.morph_names;
  group.morph_moves.assign(mb.morph_names.size(), {});
  group.weight_names = mb.weight_names;
  group.weights.assign(mb.weight_names.size(), {});
  group.projection = mb.projection;
  group.projection.uscale = so.uscale;
  group.projection.vscale = so.vscale;
  return group;
}

// One polygon of a primitive, triangulated.
struct Polygon_At {
  const IndexedPolygons& p;
  size_t part, number, first; // the primitive's index, the polygon's, its first corner
  const std::vector<uint32_t>& corner;
  const std::vector<uint32_t>& tris;
  const double* middle;
  const Part_Maps& maps;
};

// A corner's vertex in its group: the existing one with the same key, or a
// new one with the corner's values.
void add_corner(Mesh_Build& mb, uint32_t group_number, const Polygon_At& at, uint32_t k,
                const float flat[3], const std::array<double, 2>& uv) {
  Group& group = mb.groups[group_number];
  uint32_t& known = mb.corner_vertex[k];
  if (known != kNoVertex && !group.textured) {
    group.indices.push_back(known);
    return;
  }
  const IndexedPolygons& p = at.p;
  const size_t corner = at.first + k;
  const uint32_t point = at.maps.any() ? static_cast<uint32_t>(corner) : at.corner[k];
  const uint32_t polygon = mb.shrink != 1.0 ? static_cast<uint32_t>(at.number + 1) : 0;
  float normal[3];
  std::memcpy(normal, flat, sizeof normal);
  if (p.normals.size() == p.indices.size() * 3) {
    const float* nn = &p.normals[corner * 3];
    const double l =
        std::sqrt(double{nn[0]} * nn[0] + double{nn[1]} * nn[1] + double{nn[2]} * nn[2]);
    if (std::fabs(l - 1.0) < 1e-3)
      std::memcpy(normal, nn, sizeof normal);
  }
  // Without a projection every vertex's coordinates are (0, 0).
  const float coords[2] = {static_cast<float>(uv[0]), static_cast<float>(uv[1])};
  Vertex_Table& table = mb.table;
  for (uint32_t l = table.head[point]; l != 0; l = table.links[l - 1].next) {
    const Vertex_Link& link = table.links[l - 1];
    if (link.group == group_number && link.polygon == polygon &&
        same_bits(&group.normals[size_t{link.vertex} * 3], normal, 3) &&
        (!group.textured || same_bits(&group.uvs[size_t{link.vertex} * 2], coords, 2))) {
      group.indices.push_back(link.vertex);
      known = link.vertex;
      return;
    }
  }
  const auto vertex = static_cast<uint32_t>(group.positions.size() / 3);
  table.links.push_back({table.head[point], group_number, vertex, polygon});
  table.head[point] = static_cast<uint32_t>(table.links.size());
  group.indices.push_back(vertex);
  known = vertex;
  const float* q = &p.points[size_t{at.corner[k]} * 3];
  for (size_t c = 0; c < 3; ++c)
    group.positions.push_back(
        mb.shrink != 1.0 ? static_cast<float>(at.middle[c] + mb.shrink * (q[c] - at.middle[c]))
                         : q[c]);
  group.normals.insert(group.normals.end(), normal, normal + 3);
  if (mb.keep_sources)
    group.sources.emplace_back(static_cast<uint32_t>(at.part), at.corner[k]);
  if (group.textured)
    group.uvs.insert(group.uvs.end(), coords, coords + 2);
  add_corner_values(group, at.maps.uvs, at.maps.color, corner);
  for (size_t i = 0; i < group.morph_names.size(); ++i) {
    const CornerMap* move = nullptr;
    for (const CornerMap* mm : at.maps.morphs)
      if (mm->name == group.morph_names[i])
        move = mm;
    const float zero[3] = {0, 0, 0};
    const float* v = move ? &move->values[corner * 3] : zero;
    group.morph_moves[i].insert(group.morph_moves[i].end(), v, v + 3);
  }
  // A part without the map weighs 0 there.
  for (size_t i = 0; i < group.weight_names.size(); ++i) {
    float w = 0.0f;
    for (const CornerMap* wm : at.maps.weights)
      if (wm->name == group.weight_names[i])
        w = wm->values[corner];
    group.weights[i].push_back(w);
  }
}

// The triangles of a polygon added to its surface's group; `facing` is
// the polygon's normal (not of unit length).
void add_triangles(Builder& b, Mesh_Build& mb, const Polygon_At& at, const double facing[3]) {
  const IndexedPolygons& p = at.p;
  const std::string& surface = at.number < p.surfacelink.size() && !p.surfacelink[at.number].empty()
                                   ? p.surfacelink[at.number]
                                   : mb.obj.surface;
  const auto group_number = static_cast<uint32_t>(&group_for(b, mb, surface) - mb.groups.data());
  const Group& group = mb.groups[group_number];
  const double len =
      std::sqrt(facing[0] * facing[0] + facing[1] * facing[1] + facing[2] * facing[2]);
  const float flat[3] = {static_cast<float>(facing[0] / len), static_cast<float>(facing[1] / len),
                         static_cast<float>(facing[2] / len)};
  const Mat4& world = mb.world;
  double world_normal[3] = {facing[0], facing[1], facing[2]};
  if (group.projection.world)
    for (size_t r = 0; r < 3; ++r)
      world_normal[r] = facing[0] * world[r] + facing[1] * world[4 + r] + facing[2] * world[8 + r];
  mb.corner_vertex.assign(at.corner.size(), kNoVertex);
  for (size_t t = 0; t + 2 < at.tris.size(); t += 3) {
    std::array<std::array<double, 2>, 3> uv{};
    std::array<bool, 3> pole{};
    if (group.textured) {
      for (size_t c = 0; c < 3; ++c) {
        const float* q = &p.points[size_t{at.corner[at.tris[t + c]]} * 3];
        double point[3] = {q[0], q[1], q[2]};
        if (group.projection.world)
          for (size_t r = 0; r < 3; ++r)
            point[r] = q[0] * world[r] + q[1] * world[4 + r] + q[2] * world[8 + r] + world[12 + r];
        uv[c] = project_point(group.projection, point, world_normal);
        pole[c] = on_axis(group.projection, point);
      }
      mend_seam(group.projection, uv, pole);
    }
    for (size_t c = 0; c < 3; ++c)
      add_corner(mb, group_number, at, at.tris[t + c], flat, uv[c]);
  }
}

// Every polygon of one primitive of the object.
void add_part(Builder& b, Mesh_Build& mb, size_t part, std::vector<uint32_t>& corner,
              std::vector<uint32_t>& tris) {
  const IndexedPolygons& p = mb.obj.primitives[part];
  const size_t points = p.points.size() / 3;
  const Part_Maps maps = part_maps(p);
  mb.table.head.assign(maps.any() ? p.indices.size() : points, 0);
  mb.table.links.clear();
  mb.part_corners = p.indices.size();
  size_t first = 0;
  for (size_t f = 0; f < p.verts_per_poly.size(); ++f) {
    b.poll.step();
    const int32_t count = p.verts_per_poly[f];
    if (count < 0 || first + static_cast<size_t>(count) > p.indices.size())
      break;
    const size_t n = static_cast<size_t>(count);
    corner.resize(n);
    bool valid = true;
    for (size_t k = 0; k < n; ++k) {
      const int64_t v = int64_t{p.indices[first + k]} + p.indice_offset - 1;
      valid = valid && v >= 0 && static_cast<size_t>(v) < points;
      corner[k] = valid ? static_cast<uint32_t>(v) : 0;
    }
    const size_t poly_first = first;
    first += n;
    if (!valid || n < 3 || !(mb.shrink > 0.0))
      continue;
    double middle[3] = {0, 0, 0};
    if (mb.shrink != 1.0) {
      for (size_t k = 0; k < n; ++k)
        for (size_t c = 0; c < 3; ++c)
          middle[c] += p.points[size_t{corner[k]} * 3 + c] / static_cast<double>(n);
    }
    double newell[3];
    polygon_normal(p.points.data(), corner.data(), n, newell);
    double facing[3] = {newell[0], newell[1], newell[2]};
    if (p.clockwise)
      for (double& c : facing)
        c = -c;
    tris.clear();
    if (!triangulate_polygon(p.points.data(), corner.data(), n, facing, tris, newell) ||
        tris.empty())
      continue;
    add_triangles(b, mb, {p, part, f, poly_first, corner, tris, middle, maps}, facing);
  }
}

// A group's primitive: its attributes, indices, morph targets and material.
tinygltf::Primitive primitive_of(Builder& b, const Mesh_Build& mb, Group& g,
                                 const std::vector<Morph_Target>& morphs) {
  tinygltf::Primitive prim;
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  prim.attributes["POSITION"] =
      add_floats(b, g.positions, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
  prim.attributes["NORMAL"] =
      add_floats(b, g.normals, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
  size_t texcoords = 0;
  if (g.textured)
    prim.attributes["TEXCOORD_" + std::to_string(texcoords++)] =
        add_floats(b, g.uvs, TINYGLTF_TYPE_VEC2, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
  for (const std::vector<float>& uvs : g.map_uvs)
    if (uvs.size() == g.positions.size() / 3 * 2)
      prim.attributes["TEXCOORD_" + std::to_string(texcoords++)] =
          add_floats(b, uvs, TINYGLTF_TYPE_VEC2, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
  if (g.color_width > 0 && g.colors.size() == g.positions.size() / 3 * g.color_width)
    prim.attributes["COLOR_0"] =
        add_floats(b, g.colors, g.color_width == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                   g.color_width, TINYGLTF_TARGET_ARRAY_BUFFER, false);
  // Weight maps as application-specific attributes, named in the mesh
  // extras' weightNames.
  for (size_t i = 0; i < g.weights.size(); ++i)
    prim.attributes["_WEIGHT_" + std::to_string(i)] =
        add_floats(b, g.weights[i], TINYGLTF_TYPE_SCALAR, 1, TINYGLTF_TARGET_ARRAY_BUFFER, false);
  prim.indices = add_indices(b, g.indices);
  for (const Morph_Target& mt : morphs)
    prim.targets.push_back({{"POSITION", morph_deltas(b, mb.obj, *mt.target, g)}});
  // The object's own morph maps, at weight 0.
  for (const std::vector<float>& moves : g.morph_moves)
    prim.targets.push_back({{"POSITION", add_floats(b, moves, TINYGLTF_TYPE_VEC3, 3,
                                                    TINYGLTF_TARGET_ARRAY_BUFFER, true)}});
  prim.material = surface_out(b, g.surface, mb.dissolve).material;
  return prim;
}

// The mesh's weights and extras: the instance's morph targets, then the
// object's own morph maps at 0, named in targetNames; the weight maps'
// names in weightNames.
void name_targets(tinygltf::Mesh& mesh, const Mesh_Build& mb,
                  const std::vector<Morph_Target>& morphs) {
  for (const Morph_Target& mt : morphs)
    mesh.weights.push_back(mt.amount);
  if (!mb.morph_names.empty()) {
    Value::Array names;
    for (const Morph_Target& mt : morphs)
      names.push_back(Value(mt.target->name));
    for (const std::string& n : mb.morph_names) {
      names.push_back(Value(n));
      mesh.weights.push_back(0.0);
    }
    mesh.extras = Value(Value::Object{{"targetNames", Value(std::move(names))}});
  }
  if (!mb.weight_names.empty()) {
    Value::Object extras =
        mesh.extras.IsObject() ? mesh.extras.Get<Value::Object>() : Value::Object{};
    Value::Array names;
    for (const std::string& n : mb.weight_names)
      names.push_back(Value(n));
    extras["weightNames"] = Value(std::move(names));
    mesh.extras = Value(std::move(extras));
  }
}

uint64_t bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

auto key_tuple(const Mesh_Key& k) {
  const Projection& p = k.projection;
  std::array<uint64_t, 16> world{};
  for (size_t i = 0; i < 16; ++i)
    world[i] = bits(k.world[i]);
  std::array<uint64_t, 14> frame{};
  for (size_t i = 0; i < 3; ++i) {
    frame[i] = bits(p.origin[i]);
    frame[3 + i] = bits(p.u[i]);
    frame[6 + i] = bits(p.v[i]);
    frame[9 + i] = bits(p.w[i]);
  }
  frame[12] = bits(p.uscale);
  frame[13] = bits(p.vscale);
  return std::make_tuple(reinterpret_cast<uintptr_t>(k.object), k.projected,
                         static_cast<int>(p.model), p.world, frame, world, bits(k.dissolve),
                         bits(k.shrink));
}

} // namespace

bool operator<(const Mesh_Key& a, const Mesh_Key& b) {
  const auto ka = key_tuple(a), kb = key_tuple(b);
  if (ka != kb)
    return ka < kb;
  return std::lexicographical_compare(a.morphs.begin(), a.morphs.end(), b.morphs.begin(),
                                      b.morphs.end(), std::less<const Object*>());
}

int mesh_for(Builder& b, const Object& obj, const Instance& in, const Mat4& world, double dissolve,
             const std::vector<Morph_Target>& morphs, double shrink) {
  Mesh_Key key;
  key.object = &obj;
  key.projected = projection_of(in.txtrparam, key.projection);
  if (!key.projected)
    key.projection = Projection{};
  if (key.projected && key.projection.world)
    key.world = world;
  key.dissolve = dissolve;
  key.shrink = shrink;
  for (const Morph_Target& mt : morphs)
    key.morphs.push_back(mt.target);
  auto found = b.meshes.find(key);
  if (found != b.meshes.end())
    return found->second;

  Mesh_Build mb{obj,
                world,
                dissolve,
                shrink,
                key.projected,
                key.projection,
                map_names(obj, "morph"),
                map_names(obj, "weight"),
                {},
                {},
                !morphs.empty(),
                {}};
  std::vector<uint32_t> corner, tris;
  for (size_t part = 0; part < obj.primitives.size(); ++part)
    add_part(b, mb, part, corner, tris);
  if (mb.groups.empty())
    return b.meshes[key] = -1;
  tinygltf::Mesh mesh;
  mesh.name = obj.name;
  for (Group& g : mb.groups) {
    mesh.primitives.push_back(primitive_of(b, mb, g, morphs));
  }
  name_targets(mesh, mb, morphs);
  b.m.meshes.push_back(mesh);
  return b.meshes[key] = static_cast<int>(b.m.meshes.size() - 1);
}

std::array<double, 3> mesh_centre(const Builder& b, int mesh, const Mat4& world) {
  std::array<double, 3> lo_here{}, hi_here{};
  bool any = false;
  for (const tinygltf::Primitive& p : b.m.meshes[static_cast<size_t>(mesh)].primitives) {
    const tinygltf::Accessor& a = b.m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
    for (size_t r = 0; r < 3; ++r) {
      lo_here[r] = any ? std::min(lo_here[r], a.minValues[r]) : a.minValues[r];
      hi_here[r] = any ? std::max(hi_here[r], a.maxValues[r]) : a.maxValues[r];
    }
    any = true;
  }
  const double c[3] = {(lo_here[0] + hi_here[0]) / 2, (lo_here[1] + hi_here[1]) / 2,
                       (lo_here[2] + hi_here[2]) / 2};
  return {c[0] * world[0] + c[1] * world[4] + c[2] * world[8] + world[12],
          c[0] * world[1] + c[1] * world[5] + c[2] * world[9] + world[13],
          c[0] * world[2] + c[1] * world[6] + c[2] * world[10] + world[14]};
}

void grow_bounds(Builder& b, int mesh, const Mat4& world) {
  for (const tinygltf::Primitive& p : b.m.meshes[static_cast<size_t>(mesh)].primitives) {
    const tinygltf::Accessor& a = b.m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
    for (int c = 0; c < 8; ++c) {
      const double q[3] = {(c & 1) ? a.maxValues[0] : a.minValues[0],
                           (c & 2) ? a.maxValues[1] : a.minValues[1],
                           (c & 4) ? a.maxValues[2] : a.minValues[2]};
      for (size_t r = 0; r < 3; ++r) {
        const double w =
            q[0] * world[r] + q[1] * world[4 + r] + q[2] * world[8 + r] + world[12 + r];
        b.lo[r] = b.have_bounds ? std::min(b.lo[r], w) : w;
        b.hi[r] = b.have_bounds ? std::max(b.hi[r], w) : w;
      }
      b.have_bounds = true;
    }
  }
}

} // namespace kl::gltf
