// Objects and their indexed-polygon primitives.
//
//   Kv_Object_Define (name, 0) ... Kv_Object_End (0)
//   Kv_Primitive (indexedpolygons, group..., 0), each group closed by 1:
//     numpolygons int32*                 verticesperpoly int32[numpolygons]
//     indiceoffset int32*                clockwise enabled on|off
//     vertex int32* count, float[3 count] points, int32[sum of vertex counts] indices
//     surfacelink char*[numpolygons] or null
//   Kv_Surfacelink (surface, name, object, name, 0)
//   Kv_Manipulate_IndexedPolygons (object, flags, calcnormals angle float, 0)
//   Kv_Manipulate_IndexedPolygons (object, flags, cornermap, texcoord|color|morph|weight, "name",
//                                  dimension int, float* values, 0)
//     (an extension, docs/scene-extensions.md: values per corner of the
//     object's last primitive, dimension 2 for texcoord, 3 or 4 for color,
//     3 for morph: the corner's move towards the named target, 1 for weight)
//   Kv_Inquire_Object (object, numprimitives int32*, [1], 0)
//
// A polygon names the point index + indiceoffset, counted from 1.
//
// Extension (docs/scene-extensions.md): "takeblocks" right after
// indexedpolygons hands the verticesperpoly, points and indices blocks
// (from Kv_Alloc_Memory) to the host when the call succeeds; the host keeps
// them in place of a copy.  The word is bookkeeping: the call log leaves it
// out, so a log reads the same either way.
#include "host/kv_toolkit.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/memory.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"
#include "toolkit/geometry/extents.h"
#include "toolkit/geometry/normals.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Reads the name of an existing object.
bool read_object(kl::ArgCursor& c, const char** out) {
  if (!c.string(out))
    return false;
  if (!kl::db().objects.contains(*out)) {
    c.fail_at(c.position() - 1, "no object is named " + in_quotes(*out));
    return false;
  }
  return true;
}

struct PrimitiveArgs {
  std::optional<int32_t> polygons, point_count;
  const int32_t* counts = nullptr; // null for no polygons
  bool have_counts = false;
  int64_t index_count = 0;
  int32_t offset = 0;
  bool clockwise = false;
  const float* points = nullptr;
  const int32_t* indices = nullptr;
  int32_t indices_at = 0;
  char** names = nullptr;
  int32_t names_at = 0;
};

void read_group(kl::ArgCursor& c, PrimitiveArgs& p, std::unordered_set<std::string>& seen) {
  Kv_Token t{};
  if (!c.one_of(&t, {"numpolygons", "verticesperpoly", "indiceoffset", "clockwise", "vertex",
                     "surfacelink"}))
    return;
  const std::string what(kl::word_of(t));
  if (!seen.insert(what).second) {
    c.fail_at(c.position() - 1, "the group " + what + " is given twice");
    return;
  }
  const int32_t* v = nullptr;
  if (what == "numpolygons") {
    if (c.ints_in(&v, 1)) {
      if (*v < 0)
        c.fail_at(c.position() - 1, "the polygon count must not be negative");
      p.polygons = *v;
    }
  } else if (what == "verticesperpoly") {
    if (!p.polygons) {
      c.fail_at(c.position() - 1, "verticesperpoly needs numpolygons before it");
      return;
    }
    if (!c.bulk_ints(&p.counts, *p.polygons))
      return;
    p.have_counts = true;
    for (int32_t i = 0; i < *p.polygons; ++i) {
      if (p.counts[i] < 1) {
        c.fail_at(c.position() - 1, "polygon " + std::to_string(i + 1) + " has " +
                                        std::to_string(p.counts[i]) + " vertices");
        return;
      }
      p.index_count += p.counts[i];
    }
    if (p.index_count > std::numeric_limits<int32_t>::max())
      c.fail_at(c.position() - 1, "the polygons have more vertices than a primitive can hold");
  } else if (what == "indiceoffset") {
    if (c.ints_in(&v, 1))
      p.offset = *v;
  } else if (what == "clockwise") {
    Kv_Token on{};
    if (c.word("enabled") && c.one_of(&on, {"on", "off"}))
      p.clockwise = kl::is_word(on, "on");
  } else if (what == "vertex") {
    if (!p.have_counts) {
      c.fail_at(c.position() - 1, "vertex needs verticesperpoly before it");
      return;
    }
    if (!c.ints_in(&v, 1))
      return;
    if (*v < 0) {
      c.fail_at(c.position() - 1, "the point count must not be negative");
      return;
    }
    p.point_count = *v;
    c.bulk_floats(&p.points, static_cast<int64_t>(*v) * 3);
    p.indices_at = c.position();
    c.bulk_ints(&p.indices, p.index_count);
  } else {
    if (!p.polygons) {
      c.fail_at(c.position() - 1, "surfacelink needs numpolygons before it");
      return;
    }
    char** const* names = nullptr;
    p.names_at = c.position();
    // A literal null links no surface, as a null array does.
    if (c.bulk_strings(&names, *p.polygons) && names)
      p.names = *names;
  }
  c.closer(1);
}

// Whether every index names a point, found from the range of all indices
// in one tight pass.
bool indices_in_range(const PrimitiveArgs& p) {
  if (p.index_count == 0)
    return true;
  int32_t low = p.indices[0], high = p.indices[0];
  for (int64_t i = 1; i < p.index_count; ++i) {
    low = std::min(low, p.indices[i]);
    high = std::max(high, p.indices[i]);
  }
  return static_cast<int64_t>(low) + p.offset >= 1 &&
         static_cast<int64_t>(high) + p.offset <= *p.point_count;
}

// Checks what the groups say together once all are read.
void check_primitive(kl::ArgCursor& c, const PrimitiveArgs& p, int32_t end_at) {
  if (!c.ok())
    return;
  if (!p.polygons || !p.have_counts || !p.point_count) {
    c.fail_at(end_at, "a primitive needs numpolygons, verticesperpoly and vertex");
    return;
  }
  // Only a primitive with an index outside its points is walked to name
  // the polygon.
  const bool in_range = indices_in_range(p);
  int64_t at = 0;
  for (int32_t poly = 0; !in_range && poly < *p.polygons; ++poly)
    for (int32_t k = 0; k < p.counts[poly]; ++k, ++at) {
      const int64_t point = static_cast<int64_t>(p.indices[at]) + p.offset;
      if (point < 1 || point > *p.point_count) {
        c.fail_at(p.indices_at, "polygon " + std::to_string(poly + 1) + " uses point " +
                                    std::to_string(point) + ", outside 1.." +
                                    std::to_string(*p.point_count));
        return;
      }
    }
  if (p.names) {
    const kl::Database& d = kl::db();
    const char* last_checked = nullptr;
    for (int32_t poly = 0; poly < *p.polygons; ++poly) {
      const char* s = p.names[poly];
      // Runs of one surface share the pointer: each run is looked up once.
      if (!s || s == last_checked)
        continue;
      if (!d.surfaces.contains(s)) {
        c.fail_at(p.names_at, "polygon " + std::to_string(poly + 1) + " links the surface " +
                                  in_quotes(s) + ", which does not exist");
        return;
      }
      last_checked = s;
    }
  }
}

// With "takeblocks": every bulk block must be a distinct toolkit block the
// plug-in still owns, else nothing is taken and the call fails.
void check_blocks(kl::ArgCursor& c, const PrimitiveArgs& p) {
  if (!c.ok())
    return;
  const void* blocks[] = {p.counts, p.points, p.indices};
  for (size_t i = 0; i < 3; ++i) {
    if (!blocks[i])
      continue;
    bool fine = kl::can_hold_block(blocks[i]);
    for (size_t j = 0; j < i; ++j)
      fine = fine && blocks[j] != blocks[i];
    if (!fine) {
      c.fail_at(1, "takeblocks needs distinct blocks from Kv_Alloc_Memory");
      return;
    }
  }
}

template <class T> void take_or_copy(kl::Block<T>& to, const T* from, size_t n, bool take) {
  if (take && from) {
    kl::hold_block(const_cast<T*>(from));
    to.take(const_cast<T*>(from), n);
  } else if (n) {
    to.assign(from, from + n);
  }
}

} // namespace

extern "C" {

KV_API int32_t Kv_Object_Define_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Object_Define", list, count);
  const char* name = nullptr;
  const kl::Database& d = kl::db();
  if (c.string(&name)) {
    if (!*name)
      c.fail_at(0, "an object needs a name");
    else if (!d.object_being_defined.empty())
      c.fail_at(0, "the object " + in_quotes(d.object_being_defined) + " is still being defined");
    else if (d.objects.contains(name))
      c.fail_at(0, "an object named " + in_quotes(name) + " already exists");
  }
  c.end();
  if (c.ok()) {
    kl::db().objects.add(name);
    kl::db().object_being_defined = name;
  }
  return c.finish();
}

KV_API int32_t Kv_Object_End_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Object_End", list, count);
  if (c.end() && kl::db().object_being_defined.empty())
    c.fail_at(0, "no object is being defined");
  if (c.ok()) {
    kl::Database& d = kl::db();
    d.objects.find(d.object_being_defined)->defined = true;
    d.object_being_defined.clear();
  }
  return c.finish();
}

KV_API int32_t Kv_Primitive_Args(const Kv_Arg* list, int32_t count) {
  const bool take = count >= 2 && list[1].kind == KV_ARG_TOKEN && list[1].v.token.id != 0 &&
                    kl::is_word(list[1].v.token, "takeblocks");
  std::vector<Kv_Arg> rest;
  if (take) {
    rest.assign(list, list + count);
    rest.erase(rest.begin() + 1);
    list = rest.data();
    --count;
  }
  kl::ArgCursor c("Kv_Primitive", list, count);
  if (c.word("indexedpolygons") && kl::db().object_being_defined.empty())
    c.fail_at(0, "no object is being defined");
  PrimitiveArgs p;
  std::unordered_set<std::string> seen;
  while (c.ok() && !c.done() && !c.peek_int(0))
    read_group(c, p, seen);
  const int32_t end_at = c.position();
  c.end();
  check_primitive(c, p, end_at);
  if (take)
    check_blocks(c, p);
  if (c.ok()) {
    kl::Database& d = kl::db();
    kl::IndexedPolygons prim;
    const size_t polygons = static_cast<size_t>(*p.polygons);
    const size_t points = static_cast<size_t>(*p.point_count) * 3;
    const size_t indices = static_cast<size_t>(p.index_count);
    take_or_copy(prim.verts_per_poly, p.counts, polygons, take);
    take_or_copy(prim.points, p.points, points, take);
    take_or_copy(prim.indices, p.indices, indices, take);
    prim.indice_offset = p.offset;
    prim.clockwise = p.clockwise;
    prim.serial = kl::next_primitive_serial();
    if (p.names) {
      // A null entry links no surface.
      prim.surfacelink.reserve(polygons);
      for (size_t i = 0; i < polygons; ++i)
        prim.surfacelink.emplace_back(p.names[i] ? p.names[i] : "");
    }
    d.objects.find(d.object_being_defined)->primitives.push_back(std::move(prim));
  }
  return c.finish();
}

KV_API int32_t Kv_Surfacelink_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Surfacelink", list, count);
  const char* surface = nullptr;
  const char* object = nullptr;
  if (c.word("surface") && c.string(&surface) && !kl::db().surfaces.contains(surface))
    c.fail_at(1, "no surface is named " + in_quotes(surface));
  if (c.word("object"))
    read_object(c, &object);
  c.end();
  if (c.ok())
    kl::db().objects.find(object)->surface = surface;
  return c.finish();
}

// The integer after the object name is a flags word that no operation here
// reads.  "calcnormals" fills the per-corner normals of every primitive.
KV_API int32_t Kv_Manipulate_IndexedPolygons_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Manipulate_IndexedPolygons", list, count);
  const char* object = nullptr;
  int32_t flags = 0;
  float angle = 0.0f;
  read_object(c, &object);
  c.integer(&flags);
  if (c.ok() && c.accept_word("cornermap")) {
    Kv_Token kind{};
    const char* name = nullptr;
    int32_t dimension = 0;
    const float* values = nullptr;
    c.one_of(&kind, {"texcoord", "color", "morph", "weight"});
    c.string(&name);
    c.integer(&dimension);
    const std::string kind_word = c.ok() ? std::string(kl::word_of(kind)) : std::string();
    const bool texcoord = kind_word == "texcoord";
    const bool morph = kind_word == "morph";
    const bool weight = kind_word == "weight";
    if (c.ok() && (texcoord ? dimension != 2
                   : morph  ? dimension != 3
                   : weight ? dimension != 1
                            : dimension != 3 && dimension != 4))
      c.fail_at(c.position() - 1,
                "a " + kind_word + " map of dimension " + std::to_string(dimension));
    kl::IndexedPolygons* prim = nullptr;
    if (c.ok()) {
      auto& primitives = kl::db().objects.find(object)->primitives;
      if (primitives.empty())
        c.fail_at(0, "object " + in_quotes(object) + " has no primitive");
      else
        prim = &primitives.back();
    }
    const int64_t n = prim ? static_cast<int64_t>(prim->indices.size()) * dimension : 0;
    c.bulk_floats(&values, n);
    c.end();
    if (c.ok() && prim)
      prim->corner_maps.push_back(
          {kind_word, name, dimension, std::vector<float>(values, values + n)});
    return c.finish();
  }
  if (c.word("calcnormals") && c.word("angle"))
    c.number(&angle);
  c.end();
  if (c.ok())
    for (kl::IndexedPolygons& prim : kl::db().objects.find(object)->primitives)
      kl::compute_corner_normals(prim, angle);
  return c.finish();
}

KV_API int32_t Kv_Inquire_Object_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Inquire_Object", list, count);
  const char* object = nullptr;
  int32_t* primitives = nullptr;
  c.string(&object);
  if (c.word("numprimitives") && c.ints_out(&primitives, 1))
    c.accept_closer(1);
  c.end();
  // Checked last, so that an unknown object's count slot is known and gets 0.
  if (c.ok() && !kl::db().objects.contains(object))
    c.fail_at(0, "no object is named " + in_quotes(object));
  if (primitives)
    *primitives =
        c.ok() ? static_cast<int32_t>(kl::db().objects.find(object)->primitives.size()) : 0;
  return c.finish();
}

} // extern "C"
