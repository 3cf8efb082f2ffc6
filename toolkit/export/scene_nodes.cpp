// The scene's nodes: the instance hierarchy with its meshes, the cameras,
// the lights, and the scene's extras (ambient light, backdrop, frames).
#include "toolkit/export/builder.h"
#include "toolkit/export/fog.h"

#include "toolkit/db/attributes.h"

#include <cmath>
#include <optional>
#include <unordered_set>

namespace kl::gltf {
namespace {

using nlohmann::json;
using tinygltf::Value;

void place(tinygltf::Node& n, const Mat4& mat) {
  const std::array<double, 4> q = quaternion(mat);
  n.translation = {mat[12], mat[13], mat[14]};
  n.rotation = {q[0], q[1], q[2], q[3]};
}

// Candela per lux of LightWave's light for a point or spot light at
// `from`: LightWave's lights without falloff light everything alike,
// glTF's fall off with the square of the distance, so the light is made
// LightWave's at the median distance from it to the meshes (the scene's
// centre without meshes); a light with falloff fades linearly to its
// range, and is made LightWave's at half the range.
double point_light_scale(const Builder& b, const std::array<double, 3>& from, bool fades,
                         double range) {
  if (fades)
    return range * range / 8.0; // (range / 2)² at half the light
  std::vector<double> dist;
  auto distance = [&](const std::array<double, 3>& p) {
    return std::sqrt((p[0] - from[0]) * (p[0] - from[0]) + (p[1] - from[1]) * (p[1] - from[1]) +
                     (p[2] - from[2]) * (p[2] - from[2]));
  };
  for (const std::array<double, 3>& c : b.mesh_centres)
    dist.push_back(distance(c));
  if (dist.empty())
    dist.push_back(
        distance({(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2, (b.lo[2] + b.hi[2]) / 2}));
  std::nth_element(dist.begin(), dist.begin() + static_cast<std::ptrdiff_t>(dist.size() / 2),
                   dist.end());
  const double extent = b.have_bounds ? std::sqrt((b.hi[0] - b.lo[0]) * (b.hi[0] - b.lo[0]) +
                                                  (b.hi[1] - b.lo[1]) * (b.hi[1] - b.lo[1]) +
                                                  (b.hi[2] - b.lo[2]) * (b.hi[2] - b.lo[2]))
                                      : 0.0;
  const double d = std::max(dist[dist.size() / 2], extent > 0.0 ? extent / 100.0 : 1.0);
  return d * d;
}

// The backdrop in the form the viewer page reads (viewer/README.md), null
// when the scene sets none or an image that form cannot hold.
json backdrop(Builder& b) {
  const json& bg = b.d.background;
  using attr::background::Scheme;
  const Scheme scheme = attr::get(bg, attr::background::colorscheme);
  // A colour the scene leaves out keeps its default (LightWave's).
  auto color = [&](const attr::Triple& which) {
    json out = json::array();
    for (double v : attr::get(bg, which))
      out.push_back(std::isfinite(v) ? std::max(0.0, v) : 0.0);
    return out;
  };
  if (scheme == Scheme::color)
    return json{{"type", "solid"}, {"color", color(attr::background::color)}};
  if (scheme == Scheme::gradient)
    return json{{"type", "gradient"},
                {"zenith", color(attr::background::zenith)},
                {"sky", color(attr::background::sky)},
                {"ground", color(attr::background::ground)},
                {"nadir", color(attr::background::nadir)}};
  if (scheme == Scheme::surfacelink) {
    std::string image = "an image";
    if (const Attributed* sf = b.d.surfaces.find(attr::get(bg, attr::background::surfacelink)))
      for (const auto& [slot, v] : attr::get(sf->attributes, attr::surface::texture).items())
        if (const Attributed* t = b.d.textures.find(attr::get(v, attr::slot::texturelink)))
          if (attr::has(t->attributes, attr::texture::file))
            image = "\"" + attr::get(t->attributes, attr::texture::file) + "\"";
    b.warnings.push_back("export: glTF cannot show the backdrop image " + image +
                         "; the backdrop is left out");
  }
  return json();
}

} // namespace

void add_instances(Builder& b) {
  // What the instance of a split object gives its parts (the instances
  // below its object, one per surface): dissolve, hiding, and morphs,
  // each part towards the same part of the target's object.
  struct Given {
    std::optional<double> dissolve, polygon_size;
    bool hidden = false;
    std::vector<Morph_Target> morphs;
  };
  struct Step {
    std::string name;
    int parent;
    Mat4 world; // at the first frame
    size_t depth;
    Given given;
    bool leave = false; // marks the end of the instance's subtree
  };
  // The instances from the top to the one being placed: one met again
  // there would close a loop.
  std::unordered_set<std::string> on_path;
  size_t too_deep = 0;
  std::vector<Step> todo;
  const Instance* world = b.d.instances.find("world");
  auto push_children = [&](const std::vector<NodeRef>& kids, int parent, const Mat4& w,
                           size_t depth, const Given* given) {
    for (size_t k = kids.size(); k-- > 0;) {
      if (kids[k].kind != "instance")
        continue;
      Step next{kids[k].name, parent, w, depth, {}};
      if (given) {
        next.given.dissolve = given->dissolve;
        next.given.polygon_size = given->polygon_size;
        next.given.hidden = given->hidden;
        for (const Morph_Target& mt : given->morphs) {
          if (k >= mt.target->children.size() || mt.target->children[k].kind != "instance")
            continue;
          const Instance* part = b.d.instances.find(mt.target->children[k].name);
          const Object* to = part ? b.d.objects.find(part->master) : nullptr;
          if (to)
            next.given.morphs.push_back({to, mt.amount, mt.envelope});
        }
      }
      todo.push_back(std::move(next));
    }
  };
  if (world)
    push_children(world->children, -1, mat_identity(), 0, nullptr);
  while (!todo.empty()) {
    b.poll.tick();
    Step step = std::move(todo.back());
    todo.pop_back();
    if (step.leave) {
      on_path.erase(step.name);
      continue;
    }
    const Instance* in = b.d.instances.find(step.name);
    if (!in || on_path.count(step.name))
      continue;
    if (step.depth > kMaxDepth) {
      ++too_deep;
      continue;
    }
    const Object* master = in->master.empty() ? nullptr : b.d.objects.find(in->master);
    // A hidden instance shows no mesh (nor do its object's parts); it is
    // left out unless instances hang below it, which it still places.
    Given own;
    own.hidden = step.given.hidden || instance_hidden(b.d, *in);
    own.dissolve =
        in->dissolve ? std::optional<double>(shown_dissolve(b, *in)) : step.given.dissolve;
    own.polygon_size = in->polygon_size ? std::optional<double>(instance_polygon_size(b.d, *in))
                                        : step.given.polygon_size;
    own.morphs = instance_morphs(b.d, *in);
    if (own.morphs.empty())
      own.morphs = std::move(step.given.morphs);
    const bool hidden = own.hidden;
    if (hidden && in->children.empty())
      continue;
    on_path.insert(in->name);
    Step leave{in->name, -1, step.world, 0, {}};
    leave.leave = true;
    todo.push_back(std::move(leave));
    const bool animated = instance_animated(b.d, *in);
    const Mat4 world_here = mat_multiply(
        instance_local(b.d, *in, b.frames.empty() ? 0.0 : b.frames.front()), step.world);
    tinygltf::Node outer;
    outer.name = in->name;
    if (!is_identity(in->matrix))
      outer.matrix.assign(in->matrix.begin(), in->matrix.end());
    int inner = add_node(b, outer, step.parent);
    if (animated) {
      tinygltf::Node motion;
      motion.name = in->name + " motion";
      const int node = add_node(b, motion, inner);
      animate_instance(b, *in, node);
      // The rest pose is the first frame.
      const Motion mo = instance_motion(b.d, *in, b.frames.empty() ? 0.0 : b.frames.front());
      const std::array<double, 4> q = quaternion(instance_rotation(*in, mo));
      tinygltf::Node& mn = b.m.nodes[static_cast<size_t>(node)];
      mn.translation = {mo.position[0], mo.position[1], mo.position[2]};
      mn.rotation = {q[0], q[1], q[2], q[3]};
      mn.scale = {mo.scale[0], mo.scale[1], mo.scale[2]};
      inner = node;
      const std::array<double, 3> pivot = instance_pivot(*in);
      if (pivot[0] != 0.0 || pivot[1] != 0.0 || pivot[2] != 0.0) {
        tinygltf::Node pn;
        pn.name = in->name + " pivot";
        pn.translation = {-pivot[0], -pivot[1], -pivot[2]};
        inner = add_node(b, pn, inner);
      }
    } else if (const std::array<double, 3> pivot = instance_pivot(*in);
               pivot[0] != 0.0 || pivot[1] != 0.0 || pivot[2] != 0.0) {
      // Unmoved, with a pivot (an object layer's): a node at the pivot
      // and one that takes it back, so that the points stay where they
      // are and turning the first turns the object about its pivot.
      tinygltf::Node at;
      at.name = in->name + " pivot point";
      at.translation = {pivot[0], pivot[1], pivot[2]};
      const int point = add_node(b, at, inner);
      tinygltf::Node pn;
      pn.name = in->name + " pivot";
      pn.translation = {-pivot[0], -pivot[1], -pivot[2]};
      inner = add_node(b, pn, point);
    }
    b.instance_node.emplace(in->name, inner);
    tinygltf::Node& here = b.m.nodes[static_cast<size_t>(inner)];
    Value::Object node_extras{{"lw_instance", Value(in->name)}};
    // glTF cannot animate alpha: a dissolve envelope travels as its keys.
    if (const Channel* fade = instance_dissolve_envelope(b.d, *in)) {
      json keys = json::array();
      for (const Keyframe& k : fade->keys)
        keys.push_back({{"seconds", seconds(b, k.time)},
                        {"value", k.value},
                        {"tension", k.tension},
                        {"continuity", k.continuity},
                        {"bias", k.bias}});
      node_extras["lw_dissolve_envelope"] =
          to_value(json{{"keys", keys}, {"pre", fade->preextrap}, {"post", fade->postextrap}});
    }
    here.extras = Value(std::move(node_extras));
    if (master && !hidden) {
      std::vector<Morph_Target> morphs;
      for (const Morph_Target& mt : own.morphs)
        if (!mt.target->primitives.empty())
          morphs.push_back(mt);
      const int mesh = mesh_for(b, *master, *in, world_here, own.dissolve.value_or(0.0), morphs,
                                own.polygon_size.value_or(1.0));
      if (mesh >= 0) {
        b.m.nodes[static_cast<size_t>(inner)].mesh = mesh;
        grow_bounds(b, mesh, world_here);
        b.mesh_centres.push_back(mesh_centre(b, mesh, world_here));
        animate_morphs(b, morphs, inner,
                       b.m.meshes[static_cast<size_t>(mesh)].weights.size() - morphs.size());
      }
    }
    // The stack takes the object's parts first, so the instance's own
    // children come out first.
    if (master)
      push_children(master->children, inner, world_here, step.depth + 1, &own);
    push_children(in->children, inner, world_here, step.depth + 1, nullptr);
  }
  if (too_deep)
    b.warnings.push_back("export: " + std::to_string(too_deep) +
                         (too_deep == 1 ? " instance lies" : " instances lie") + " more than " +
                         std::to_string(kMaxDepth) + " levels deep; " +
                         (too_deep == 1 ? "it is" : "they are") + " left out");
}

// An envelope kept in a node's extras: its keys (time in seconds, value,
// TCB, the span into the key where one was given) and its extrapolations.
Value envelope_extras(const Builder& b, const Channel& ch) {
  json keys = json::array();
  for (const Keyframe& k : ch.keys) {
    json key = {{"seconds", seconds(b, k.time)},
                {"value", k.value},
                {"tension", k.tension},
                {"continuity", k.continuity},
                {"bias", k.bias}};
    if (!k.span.empty()) {
      key["span"] = k.span;
      key["span_params"] = k.span_params;
    }
    keys.push_back(std::move(key));
  }
  json e = {{"keys", keys}, {"pre", ch.preextrap}, {"post", ch.postextrap}};
  if (!ch.prebehavior.empty()) {
    e["pre_behavior"] = ch.prebehavior;
    e["post_behavior"] = ch.postbehavior;
  }
  return to_value(e);
}

// The greatest (most) or least value of an envelope over the clip's frames,
// starting from `value`; values that are not finite are passed over.
double over_clip(const Builder& b, const Channel* env, double value, bool most) {
  if (!env)
    return value;
  for (double f : b.frames) {
    const double v = evaluate_channel(*env, f);
    if (std::isfinite(v))
      value = most ? std::max(value, v) : std::min(value, v);
  }
  return value;
}

void add_cameras(Builder& b) {
  const auto [width, height] = attr::get(b.d.options, attr::options::resolution);
  // The frame's aspect outside the lambda: C++17 lambdas cannot capture a
  // structured binding (clang refuses it).
  const double frame_aspect = width / height;
  const double extent = b.have_bounds ? std::sqrt((b.hi[0] - b.lo[0]) * (b.hi[0] - b.lo[0]) +
                                                  (b.hi[1] - b.lo[1]) * (b.hi[1] - b.lo[1]) +
                                                  (b.hi[2] - b.lo[2]) * (b.hi[2] - b.lo[2]))
                                      : 0.0;
  b.d.cameras.each([&](const Camera& cam) {
    const json& a = cam.attributes;
    tinygltf::Camera c;
    c.name = cam.name;
    c.type = "perspective";
    const double focal = attr::get(a, attr::camera::focallength);
    const double window = attr::get(a, attr::camera::window)[0];
    // Half the window over the focal length (1 / LightWave's zoom factor)
    // is the tangent of half the vertical field: the zoom factor frames
    // the picture's height, whatever its width.
    double tan_half_y = window / 2.0 / focal;
    // glTF's yfov cannot be animated in a way viewers read: a zoom
    // envelope gives the widest view over the clip (its least zoom
    // factor), so what the camera shows at any frame is in the picture.
    const Channel* zoom = camera_zoom_envelope(b.d, cam);
    if (zoom) {
      const double least = over_clip(b, zoom, 1.0 / tan_half_y, false);
      if (least > 0.001)
        tan_half_y = 1.0 / least;
    }
    // LightWave's picture is the frame's pixels, each pixelaspect wide.
    c.perspective.aspectRatio = frame_aspect * attr::get(a, attr::camera::pixelaspect);
    c.perspective.yfov = 2.0 * std::atan(tan_half_y);
    c.perspective.znear = 0.01;
    c.perspective.zfar = std::max(1000.0, 100.0 * extent);
    b.m.cameras.push_back(c);
    tinygltf::Node n;
    n.name = cam.name;
    n.camera = static_cast<int>(b.m.cameras.size() - 1);
    // A camera with its own motion turns by its angles, as LightWave
    // turns it; otherwise it looks from its eye channels at its aim.
    const bool turns = camera_turns(b.d, cam);
    auto placement = [&, turns](double t) {
      return turns ? camera_motion_placement(b.d, cam, t) : camera_placement(b.d, cam, t);
    };
    place(n, placement(b.frames.empty() ? 0.0 : b.frames.front()));
    Value::Object camera_extras{{"lw_camera", Value(cam.name)}};
    if (zoom)
      camera_extras["lw_zoom_envelope"] = envelope_extras(b, *zoom);
    n.extras = Value(std::move(camera_extras));
    const int node = add_node(b, n, -1);
    if (turns || camera_animated(b.d, cam))
      animate_placement(b, node, placement);
  });
}

void add_lights(Builder& b) {
  std::array<double, 3> ambient{0, 0, 0};
  bool ambient_given = false;
  b.d.lights.each([&](const Light& light) {
    const json& a = light.attributes;
    using attr::light::Model;
    const Model model = attr::has(a, attr::light::model) || light.name != "defaultambient"
                            ? attr::get(a, attr::light::model)
                            : Model::ambient;
    const std::array<double, 3> color = attr::get(a, attr::light::color);
    double intensity = attr::get(a, attr::light::intensity);
    // glTF's lights cannot take an animated intensity that the viewer
    // page and Blender read: an envelope gives its greatest value over
    // the clip, so a light that comes on is seen.
    if (const Channel* env = light_intensity_envelope(b.d, light))
      for (double f : b.frames) {
        const double v = evaluate_channel(*env, f);
        if (std::isfinite(v))
          intensity = std::max(intensity, v);
      }
    if (model == Model::ambient) {
      // LightWave's ambient intensity is 0.25 until the scene sets one.
      const double level = attr::has(a, attr::light::intensity) ? intensity : 0.25;
      for (size_t i = 0; i < 3; ++i)
        ambient[i] += std::max(0.0, color[i] * level);
      ambient_given = ambient_given || !a.empty();
      return;
    }
    tinygltf::Light l;
    l.name = light.name;
    l.color = {linear(color[0]), linear(color[1]), linear(color[2])};
    const std::array<double, 3> from = attr::get(a, attr::light::shinefrom);
    std::array<double, 3> at = attr::has(a, attr::light::shineat)
                                   ? attr::get(a, attr::light::shineat)
                                   : std::array<double, 3>{from[0], from[1], from[2] - 1};
    // glTF's lights are physical: a white matte face turned to a light of
    // E lux shows E / pi, so LightWave's 100 % is pi lux.
    const double level = kPi * std::max(0.0, intensity);
    const double falloff = attr::get(a, attr::light::lightfalloff);
    const bool fades = model != Model::direction && falloff > 0.0 && std::isfinite(falloff);
    double range = attr::get(a, attr::light::lightrange);
    if (fades && !(range > 0.0 && std::isfinite(range)))
      range = 1.0 / falloff;
    // glTF's cone cannot be animated in a way viewers read: a cone
    // envelope gives the widest cone over the clip and an edge envelope
    // its narrowest edge, so all the light ever reaches is lit.
    const Channel* cone_env = model == Model::spot ? light_cone_envelope(b.d, light) : nullptr;
    const Channel* edge_env = model == Model::spot ? light_edge_envelope(b.d, light) : nullptr;
    double cutoff = over_clip(b, cone_env, attr::get(a, attr::light::cutoff), true);
    const double delta = over_clip(b, edge_env, attr::get(a, attr::light::delta), false);
    // glTF's spots end at 90 degrees from their aim; a wider LightWave
    // spot lights more than a half space, which a point light shows
    // closer than a spot whose back half is dark.
    const bool wide_spot = model == Model::spot && cutoff > 90.0;
    if (wide_spot)
      b.warnings.push_back("export: the spot light \"" + light.name + "\" has a cone of " +
                           json(cutoff).dump() +
                           " degrees, wider than a glTF spot; it is exported as a point light");
    if (model == Model::direction) {
      const std::array<double, 3> dir = attr::get(a, attr::light::shinedir);
      at = {from[0] - dir[0], from[1] - dir[1], from[2] - dir[2]};
      l.type = "directional";
      l.intensity = level;
    } else {
      l.type = model == Model::spot && !wide_spot ? "spot" : "point";
      l.intensity = level * point_light_scale(b, from, fades, range);
      if (l.type == "spot") {
        const double cone = std::clamp(cutoff, 0.01, 90.0) * kPi / 180.0;
        const double edge = std::max(0.0, delta) * kPi / 180.0;
        l.spot.outerConeAngle = cone;
        l.spot.innerConeAngle = std::clamp(cone - edge, 0.0, cone * 0.999);
      }
    }
    // LightWave's falloff takes the light to nothing at its range, where
    // glTF's range ends a light too; a light without falloff has none.
    if (fades)
      l.range = range;
    json kept = json::object();
    for (const attr::Path& k : {attr::light::decay.path, attr::light::shadowtype.path,
                                attr::light::intensity.path, attr::light::lightfalloff.path,
                                attr::light::lightrange.path, attr::light::nospecular.path})
      if (const json* v = attr::find(a, k))
        kept["lw_" + std::string(k.word())] = *v;
    // A shadow map that is switched off is how the import says the light
    // casts no shadows.
    if (attr::get(a, attr::light::shadowtype) == attr::light::Shadow::shadowmap &&
        attr::has(a, attr::light::default_shadowmap) &&
        !attr::get(a, attr::light::default_shadowmap))
      kept["lw_" + std::string(attr::light::shadowtype.path.word())] = "none";
    if (!kept.empty())
      l.extras = to_value(kept);
    b.m.lights.push_back(l);
    // A parented light hangs below its parent's node, which carries the
    // parent's motion; a parent left out of the scene leaves the light at
    // the top, moved by its whole placement.
    const Instance* parent = light_parent(b.d, light);
    auto found = parent ? b.instance_node.find(parent->name) : b.instance_node.end();
    const bool below = found != b.instance_node.end();
    const double first = b.frames.empty() ? 0.0 : b.frames.front();
    auto placement = [&, below, first](double t) {
      return below ? light_local(b.d, light, t, first, from, at)
                   : light_placement(b.d, light, t, first, from, at);
    };
    tinygltf::Node n;
    n.name = light.name;
    place(n, placement(first));
    n.extensions["KHR_lights_punctual"] =
        Value(Value::Object{{"light", Value(static_cast<int>(b.m.lights.size() - 1))}});
    Value::Object light_extras{{"lw_light", Value(light.name)}};
    if (cone_env)
      light_extras["lw_cone_envelope"] = envelope_extras(b, *cone_env);
    if (edge_env)
      light_extras["lw_edge_envelope"] = envelope_extras(b, *edge_env);
    n.extras = Value(std::move(light_extras));
    // A static light below its parent keeps the whole relative matrix
    // (the parent's scale may be in it).
    if (below && !light_animated(b.d, light)) {
      const Mat4 rel = placement(first);
      n.translation.clear();
      n.rotation.clear();
      n.matrix.assign(rel.begin(), rel.end());
    }
    const int node = add_node(b, n, below ? found->second : -1);
    if (light_animated(b.d, light) || (parent && !below))
      animate_placement(b, node, placement);
  });
  if (!b.m.lights.empty())
    add_extension(b, "KHR_lights_punctual");
  Value::Object extras;
  // A scene (it has a camera) always has LightWave's ambient light; an
  // object alone gets one only when the import set it.
  if (ambient_given || b.d.cameras.live_count() > 0)
    extras["ambient"] = to_value(json{ambient[0], ambient[1], ambient[2]});
  const json background = backdrop(b);
  if (!background.is_null())
    extras["background"] = to_value(background);
  if (const json fog = scene_fog(b.d); !fog.is_null())
    extras["fog"] = to_value(fog);
  extras["lw_frames"] = to_value(json{{"start_ticks", b.start},
                                      {"end_ticks", b.end},
                                      {"fps", b.fps},
                                      {"time_offset_seconds", -b.base / kTicksPerSecond}});
  b.m.scenes[0].extras = Value(std::move(extras));
}

} // namespace kl::gltf
