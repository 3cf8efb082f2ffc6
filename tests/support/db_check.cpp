#include "tests/support/db_check.h"

#include "toolkit/db/attributes.h"
#include "toolkit/db/database_view.h"
#include "toolkit/host_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace db_check {
namespace {

// Enough lines to see what broke; a fuzzed file can break thousands.
constexpr size_t kMostProblems = 20;

struct Problems {
  std::vector<std::string> lines;
  size_t more = 0;
  void add(std::string line) {
    if (lines.size() < kMostProblems)
      lines.push_back(std::move(line));
    else
      ++more;
  }
  std::vector<std::string> done() {
    if (more)
      lines.push_back("... and " + std::to_string(more) + " more");
    return std::move(lines);
  }
};

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

const std::vector<kl::NodeRef>* children_of(const kl::Database& d, const kl::NodeRef& node) {
  if (node.kind == "instance") {
    const kl::Instance* i = d.instances.find(node.name);
    return i ? &i->children : nullptr;
  }
  if (node.kind == "object") {
    const kl::Object* o = d.objects.find(node.name);
    return o ? &o->children : nullptr;
  }
  return nullptr;
}

void check_masters(const kl::Database& d, Problems& out) {
  d.instances.each([&](const kl::Instance& i) {
    if (!i.master.empty() && !d.objects.contains(i.master))
      out.add("instance " + quoted(i.name) + " has master " + quoted(i.master) +
              ", which does not exist");
    if (i.master.empty())
      return;
    auto users = d.instances_by_master.find(i.master);
    if (users == d.instances_by_master.end() || !users->second.count(i.name))
      out.add("instance " + quoted(i.name) + " is missing from the instances of its master " +
              quoted(i.master));
  });
  for (const auto& [master, users] : d.instances_by_master)
    for (const std::string& name : users) {
      const kl::Instance* i = d.instances.find(name);
      if (!i || i->master != master)
        out.add("the instances of " + quoted(master) + " list " + quoted(name) +
                ", which is not one");
    }
}

bool finite(const std::optional<float>& v) { return !v || std::isfinite(*v); }

// The values the scene extensions give an instance, and the node a light
// hangs below.
void check_extensions(const kl::Database& d, Problems& out) {
  d.instances.each([&](const kl::Instance& i) {
    const std::string who = "instance " + quoted(i.name);
    if (!finite(i.dissolve))
      out.add(who + " has a dissolve that is not a number");
    if (!finite(i.morph_amount))
      out.add(who + " has a morph amount that is not a number");
    if (!finite(i.polygon_size))
      out.add(who + " has a polygon size that is not a number");
    if (!i.morph_target.kind.empty() &&
        (i.morph_target.kind != "instance" || !d.instances.contains(i.morph_target.name)))
      out.add(who + " morphs towards " + i.morph_target.kind + " " + quoted(i.morph_target.name) +
              ", which does not exist");
  });
  d.lights.each([&](const kl::Light& l) {
    if (l.parent.kind.empty())
      return;
    const bool exists = l.parent.kind == "instance" ? d.instances.contains(l.parent.name)
                        : l.parent.kind == "object" ? d.objects.contains(l.parent.name)
                                                    : false;
    if (!exists)
      out.add("light " + quoted(l.name) + " hangs below " + l.parent.kind + " " +
              quoted(l.parent.name) + ", which does not exist");
  });
}

// Parent and children lists agree both ways; then a walk from world, where
// an instance leads to its children and to those of its master object,
// must reach every instance without meeting a node on its own path.
void check_tree(const kl::Database& d, Problems& out) {
  const kl::Instance* world = d.instances.find("world");
  if (!world) {
    out.add("there is no instance \"world\"");
    return;
  }
  if (!world->parent.kind.empty())
    out.add("\"world\" has a parent");
  d.instances.each([&](const kl::Instance& i) {
    if (i.name == "world")
      return;
    const std::vector<kl::NodeRef>* siblings = children_of(d, i.parent);
    if (!siblings)
      out.add("instance " + quoted(i.name) + " has no parent" +
              (i.parent.kind.empty()
                   ? ""
                   : " (its parent " + quoted(i.parent.name) + " does not exist)"));
    else if (i.parent_slot >= siblings->size() ||
             !((*siblings)[i.parent_slot] == kl::NodeRef{"instance", i.name}))
      out.add("instance " + quoted(i.name) + " is not in the children of its parent " +
              quoted(i.parent.name) + " at its place");
  });
  auto check_children = [&](const kl::NodeRef& self, const std::vector<kl::NodeRef>& children) {
    for (const kl::NodeRef& c : children) {
      const kl::Instance* child = c.kind == "instance" ? d.instances.find(c.name) : nullptr;
      if (!child || !(child->parent == self))
        out.add(self.kind + " " + quoted(self.name) + " lists child " + quoted(c.name) +
                ", whose parent it is not");
    }
  };
  d.instances.each([&](const kl::Instance& i) {
    check_children({"instance", i.name}, i.children);
  });
  d.objects.each([&](const kl::Object& o) { check_children({"object", o.name}, o.children); });

  // Depth-first, without recursion: scenes nest thousands deep.
  enum class Mark { None, OnPath, Done };
  std::unordered_map<std::string, Mark> marks; // "instance\nname" or "object\nname"
  auto key = [](const kl::NodeRef& n) { return n.kind + "\n" + n.name; };
  struct Step {
    kl::NodeRef node;
    std::vector<kl::NodeRef> next;
    size_t at = 0;
  };
  auto successors = [&](const kl::NodeRef& n) {
    std::vector<kl::NodeRef> next;
    if (const std::vector<kl::NodeRef>* c = children_of(d, n))
      next = *c;
    if (n.kind == "instance") {
      const kl::Instance* i = d.instances.find(n.name);
      if (i && !i->master.empty() && d.objects.contains(i->master))
        next.push_back({"object", i->master});
    }
    return next;
  };
  std::vector<Step> path;
  const kl::NodeRef root{"instance", "world"};
  marks[key(root)] = Mark::OnPath;
  path.push_back({root, successors(root), 0});
  while (!path.empty()) {
    Step& top = path.back();
    if (top.at == top.next.size()) {
      marks[key(top.node)] = Mark::Done;
      path.pop_back();
      continue;
    }
    const kl::NodeRef n = top.next[top.at++];
    if (!children_of(d, n) && n.kind != "object")
      continue; // a missing child, reported above
    Mark& m = marks[key(n)];
    if (m == Mark::OnPath) {
      out.add(n.kind + " " + quoted(n.name) + " lies below itself");
      continue;
    }
    if (m == Mark::Done)
      continue;
    m = Mark::OnPath;
    path.push_back({n, successors(n), 0});
  }
  d.instances.each([&](const kl::Instance& i) {
    if (!marks.count(key({"instance", i.name})))
      out.add("instance " + quoted(i.name) + " does not lie below \"world\"");
  });
}

void check_surface_name(const kl::Database& d, const std::string& name, const std::string& where,
                        Problems& out) {
  if (!d.surfaces.contains(name))
    out.add(where + " names surface " + quoted(name) + ", which does not exist");
}

// A normal of zero length is what the toolkit stores for a corner with no
// usable direction (every polygon at the point degenerate); any other
// normal must be of unit length.
bool normal_is_sound(const float* n) {
  const double len2 = static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                      static_cast<double>(n[2]) * n[2];
  return len2 == 0.0 || std::fabs(std::sqrt(len2) - 1.0) < 1e-4;
}

void check_objects(const kl::Database& d, Problems& out) {
  d.objects.each([&](const kl::Object& o) {
    if (!o.surface.empty())
      check_surface_name(d, o.surface, "object " + quoted(o.name), out);
    for (size_t k = 0; k < o.primitives.size(); ++k) {
      const kl::IndexedPolygons& p = o.primitives[k];
      const std::string where = "object " + quoted(o.name) + " primitive " + std::to_string(k + 1);
      if (p.points.size() % 3 != 0)
        out.add(where + " holds " + std::to_string(p.points.size()) +
                " point coordinates, not three per point");
      const int64_t points = static_cast<int64_t>(p.points.size() / 3);
      size_t at = 0;
      for (size_t poly = 0; poly < p.verts_per_poly.size(); ++poly) {
        const int32_t n = p.verts_per_poly[poly];
        if (n < 0 || at + static_cast<size_t>(n) > p.indices.size()) {
          out.add(where + " polygon " + std::to_string(poly + 1) + " has " + std::to_string(n) +
                  " corners, more than the indices left");
          break;
        }
        for (int32_t c = 0; c < n; ++c, ++at) {
          const int64_t point = static_cast<int64_t>(p.indices[at]) + p.indice_offset;
          if (point < 1 || point > points)
            out.add(where + " polygon " + std::to_string(poly + 1) + " uses point " +
                    std::to_string(point) + ", outside 1.." + std::to_string(points));
        }
      }
      if (at != p.indices.size() && at <= p.indices.size())
        out.add(where + " holds " + std::to_string(p.indices.size()) +
                " indices, its polygons use " + std::to_string(at));
      if (!p.surfacelink.empty()) {
        if (p.surfacelink.size() != p.verts_per_poly.size())
          out.add(where + " links " + std::to_string(p.surfacelink.size()) + " surfaces to " +
                  std::to_string(p.verts_per_poly.size()) + " polygons");
        for (size_t poly = 0; poly < p.surfacelink.size(); ++poly)
          if (!p.surfacelink[poly].empty()) // an empty entry links no surface
            check_surface_name(d, p.surfacelink[poly],
                               where + " polygon " + std::to_string(poly + 1), out);
      }
      if (!p.normals.empty()) {
        if (p.normals.size() != p.indices.size() * 3) {
          out.add(where + " holds " + std::to_string(p.normals.size()) +
                  " normal coordinates for " + std::to_string(p.indices.size()) + " corners");
        } else {
          for (size_t c = 0; c < p.indices.size(); ++c)
            if (!normal_is_sound(&p.normals[c * 3]))
              out.add(where + " corner " + std::to_string(c + 1) +
                      " has a normal that is not of unit length");
        }
      }
      for (const kl::CornerMap& map : p.corner_maps) {
        const std::string which = where + " " + map.kind + " map \"" + map.name + "\"";
        const bool texcoord = map.kind == "texcoord", morph = map.kind == "morph",
                   weight = map.kind == "weight";
        if (!texcoord && !morph && !weight && map.kind != "color")
          out.add(which + " is of no known kind");
        else if (texcoord ? map.dimension != 2
                 : morph  ? map.dimension != 3
                 : weight ? map.dimension != 1
                          : map.dimension != 3 && map.dimension != 4)
          out.add(which + " has dimension " + std::to_string(map.dimension));
        else if (map.values.size() != p.indices.size() * static_cast<size_t>(map.dimension))
          out.add(which + " holds " + std::to_string(map.values.size()) + " values for " +
                  std::to_string(p.indices.size()) + " corners");
        for (float v : map.values)
          if (!std::isfinite(v)) {
            out.add(which + " holds a value that is not finite");
            break;
          }
      }
    }
  });
}

void check_channel_ids(const kl::Database& d, const std::vector<int32_t>& ids,
                       const std::string& owner, Problems& out) {
  for (int32_t id : ids)
    if (id < 0 || static_cast<size_t>(id) > d.channels.size())
      out.add(owner + " names channel " + std::to_string(id) + ", which does not exist");
}

void check_channels(const kl::Database& d, Problems& out) {
  for (size_t c = 0; c < d.channels.size(); ++c) {
    const kl::Channel& ch = d.channels[c];
    for (size_t k = 1; k < ch.keys.size(); ++k)
      if (ch.keys[k].time < ch.keys[k - 1].time) // a file may key one frame twice
        out.add("channel " + std::to_string(c + 1) + " (" + ch.name + ") key " +
                std::to_string(k + 1) + " at time " + std::to_string(ch.keys[k].time) +
                " comes before the key before it at " + std::to_string(ch.keys[k - 1].time));
    if (ch.prebehavior.empty() != ch.postbehavior.empty())
      out.add("channel " + std::to_string(c + 1) + " (" + ch.name +
              ") has one of its two behaviours");
    for (size_t k = 0; k < ch.keys.size(); ++k) {
      const kl::Keyframe& key = ch.keys[k];
      if (key.span.empty())
        continue;
      const std::string at =
          "channel " + std::to_string(c + 1) + " (" + ch.name + ") key " + std::to_string(k + 1);
      for (float p : key.span_params)
        if (!std::isfinite(p))
          out.add(at + " has a span parameter that is not finite");
      // A 2D Bezier handle reaches back from its key and forward from it.
      if (key.span == "bezier2d" && (key.span_params[0] > 0.0f || key.span_params[2] < 0.0f))
        out.add(at + " has a 2D Bezier handle on the wrong side of its key");
    }
  }
  d.instances.each([&](const kl::Instance& i) {
    check_channel_ids(d, i.channels, "instance " + quoted(i.name), out);
    check_channel_ids(d, i.envelope_channels, "instance " + quoted(i.name) + " envelope", out);
  });
  d.lights.each([&](const kl::Light& l) {
    check_channel_ids(d, l.channels, "light " + quoted(l.name), out);
  });
  d.cameras.each([&](const kl::Camera& cam) {
    check_channel_ids(d, cam.channels, "camera " + quoted(cam.name), out);
  });
}

void check_texture_link(const kl::Database& d, const nlohmann::json& holder,
                        const kl::attr::Text& texturelink, const std::string& where,
                        Problems& out) {
  const nlohmann::json* link = kl::attr::find(holder, texturelink.path);
  if (!link)
    return;
  if (!kl::attr::has(holder, texturelink) ||
      !d.textures.contains(kl::attr::get(holder, texturelink)))
    out.add(where + " names texture " + link->dump() + ", which does not exist");
}

void check_texture_slots(const kl::Database& d, Problems& out) {
  d.surfaces.each([&](const kl::Attributed& s) {
    const nlohmann::json& a = s.attributes;
    for (const auto& slot : kl::attr::get(a, kl::attr::surface::texture).items())
      check_texture_link(d, slot.value(), kl::attr::slot::texturelink,
                         "surface " + quoted(s.name) + " texture slot " + quoted(slot.key()), out);
    check_texture_link(d, a, kl::attr::surface::sphenvmap_texturelink,
                       "surface " + quoted(s.name) + " reflection map", out);
  });
}

// Floats compare by their bits, so that a NaN read from a file equals itself.
bool same_floats(const float* a, const float* b, size_t n) {
  return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0;
}
// Vectors or database blocks alike.
template <class Floats> bool same_floats(const Floats& a, const Floats& b) {
  return a.size() == b.size() && same_floats(a.data(), b.data(), a.size());
}

bool same(const kl::IndexedPolygons& a, const kl::IndexedPolygons& b) {
  return same_floats(a.points, b.points) && a.verts_per_poly == b.verts_per_poly &&
         a.indices == b.indices && a.indice_offset == b.indice_offset &&
         a.clockwise == b.clockwise && a.surfacelink == b.surfacelink &&
         same_floats(a.normals, b.normals) && same_floats(&a.normals_angle, &b.normals_angle, 1) &&
         a.corner_maps.size() == b.corner_maps.size() &&
         std::equal(a.corner_maps.begin(), a.corner_maps.end(), b.corner_maps.begin(),
                    [](const kl::CornerMap& x, const kl::CornerMap& y) {
                      return x.kind == y.kind && x.name == y.name && x.dimension == y.dimension &&
                             same_floats(x.values, y.values);
                    });
}

bool same(const kl::Object& a, const kl::Object& b) {
  if (a.name != b.name || a.empty_node != b.empty_node || a.defined != b.defined ||
      a.surface != b.surface || a.children != b.children ||
      a.primitives.size() != b.primitives.size())
    return false;
  for (size_t i = 0; i < a.primitives.size(); ++i)
    if (!same(a.primitives[i], b.primitives[i]))
      return false;
  return true;
}

bool same(const Kv_LocalAxes& a, const Kv_LocalAxes& b) {
  return same_floats(a.matrix, b.matrix, 16) && same_floats(&a.scale, &b.scale, 1) &&
         std::memcmp(a.flags, b.flags, sizeof a.flags) == 0;
}

bool same(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() == b.has_value() && (!a || same_floats(&*a, &*b, 1));
}

bool same(const kl::Instance& a, const kl::Instance& b) {
  return a.name == b.name && a.master == b.master && a.parent == b.parent &&
         a.children == b.children && same_floats(a.matrix.data(), b.matrix.data(), 16) &&
         same(a.localaxes, b.localaxes) && a.parent_slot == b.parent_slot &&
         a.euler_rotate == b.euler_rotate && a.euler_order == b.euler_order &&
         a.channels == b.channels && a.txtrparam == b.txtrparam && same(a.dissolve, b.dissolve) &&
         a.hidden == b.hidden && a.morph_target == b.morph_target &&
         same(a.morph_amount, b.morph_amount) && a.morph_surfaces == b.morph_surfaces &&
         same(a.polygon_size, b.polygon_size) && a.envelope_channels == b.envelope_channels;
}

bool same(const kl::Attributed& a, const kl::Attributed& b) {
  return a.name == b.name && a.attributes == b.attributes;
}

bool same(const kl::Light& a, const kl::Light& b) {
  return same(static_cast<const kl::Attributed&>(a), static_cast<const kl::Attributed&>(b)) &&
         a.parent == b.parent && a.channels == b.channels;
}

bool same(const kl::Camera& a, const kl::Camera& b) {
  return same(static_cast<const kl::Attributed&>(a), static_cast<const kl::Attributed&>(b)) &&
         a.channels == b.channels;
}

bool same(const kl::Keyframe& a, const kl::Keyframe& b) {
  const float fa[] = {a.value, a.tension, a.continuity, a.bias, a.easefrom, a.easeto};
  const float fb[] = {b.value, b.tension, b.continuity, b.bias, b.easefrom, b.easeto};
  return a.id == b.id && a.time == b.time && same_floats(fa, fb, 6) && a.span == b.span &&
         same_floats(a.span_params.data(), b.span_params.data(), 4);
}

bool same(const kl::Channel& a, const kl::Channel& b) {
  if (a.name != b.name || a.type != b.type || a.preextrap != b.preextrap ||
      a.postextrap != b.postextrap || a.prebehavior != b.prebehavior ||
      a.postbehavior != b.postbehavior || a.next_id != b.next_id || a.keys.size() != b.keys.size())
    return false;
  for (size_t i = 0; i < a.keys.size(); ++i)
    if (!same(a.keys[i], b.keys[i]))
      return false;
  return true;
}

// Every entry, the erased ones too: a rollback gives back an exact copy.
template <class T>
std::string table_difference(const kl::Table<T>& a, const kl::Table<T>& b, const char* what) {
  if (a.items.size() != b.items.size() || a.alive != b.alive || a.index != b.index)
    return std::string(what) + ": " + std::to_string(a.live_count()) + " live of " +
           std::to_string(a.items.size()) + " entries, against " + std::to_string(b.live_count()) +
           " live of " + std::to_string(b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i)
    if (!same(a.items[i], b.items[i]))
      return std::string(what) + " " + quoted(a.items[i].name) + " differs";
  return "";
}

} // namespace

std::vector<std::string> problems(const kl::Database& d) {
  Problems out;
  check_masters(d, out);
  check_extensions(d, out);
  check_tree(d, out);
  check_objects(d, out);
  check_channels(d, out);
  check_texture_slots(d, out);
  return out.done();
}

std::vector<std::string> live_problems() { return problems(kl::database_view()); }

Snapshot snapshot() { return Snapshot{kl::database_view(), Kl_Host_Live_Blocks()}; }

std::vector<std::string> unchanged_since(const Snapshot& before) {
  std::vector<std::string> out;
  const std::string diff = first_difference(before.database, kl::database_view());
  if (!diff.empty())
    out.push_back("the database is not the one before the run: " + diff);
  const int32_t live = Kl_Host_Live_Blocks();
  if (live > before.live_blocks)
    out.push_back(std::to_string(live - before.live_blocks) +
                  " toolkit block(s) left live by the run");
  return out;
}

std::string first_difference(const kl::Database& a, const kl::Database& b) {
  for (const std::string& diff : {table_difference(a.objects, b.objects, "objects"),
                                  table_difference(a.instances, b.instances, "instances"),
                                  table_difference(a.surfaces, b.surfaces, "surfaces"),
                                  table_difference(a.textures, b.textures, "textures"),
                                  table_difference(a.lights, b.lights, "lights"),
                                  table_difference(a.cameras, b.cameras, "cameras")})
    if (!diff.empty())
      return diff;
  if (a.channels.size() != b.channels.size())
    return "channels: " + std::to_string(a.channels.size()) + " against " +
           std::to_string(b.channels.size());
  for (size_t i = 0; i < a.channels.size(); ++i)
    if (!same(a.channels[i], b.channels[i]))
      return "channel " + std::to_string(i + 1) + " (" + a.channels[i].name + ") differs";
  if (a.background != b.background)
    return "background differs";
  if (a.animation != b.animation)
    return "animation settings differ";
  if (a.options != b.options)
    return "options differ";
  if (a.fog != b.fog)
    return "fog differs";
  if (a.saved_handles != b.saved_handles)
    return "saved handle names differ";
  if (a.root_imported_instance != b.root_imported_instance)
    return "root imported instance differs";
  if (a.object_being_defined != b.object_being_defined)
    return "object being defined differs";
  if (a.reserved_names != b.reserved_names || a.name_suffix != b.name_suffix)
    return "reserved unique names differ";
  if (a.instances_by_master != b.instances_by_master)
    return "the instances by master object differ";
  const auto& ca = a.class_storage;
  const auto& cb = b.class_storage;
  if (ca.registered != cb.registered || ca.class_id != cb.class_id || ca.a != cb.a ||
      ca.b != cb.b || ca.aux_registered != cb.aux_registered || ca.aux != cb.aux)
    return "class storage differs";
  return "";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

} // namespace db_check
