#include "toolkit/export/scene_fields.h"

#include "toolkit/db/attributes.h"

#include <algorithm>
#include <cmath>

namespace kl::gltf {
namespace {

constexpr size_t kDissolveSlot = 0, kMorphSlot = 1;
constexpr size_t kLightPosition = 10, kLightRotation = 16; // pitch, heading, bank
constexpr size_t kLightIntensity = 19;

// Inverse of an affine row-vector matrix (translation in 12..14); the
// identity for a singular one.
Mat4 affine_inverse(const Mat4& m) {
  const double a = m[0], b = m[1], c = m[2], e = m[4], f = m[5], g = m[6], h = m[8], i = m[9],
               k = m[10];
  const double det = a * (f * k - g * i) - b * (e * k - g * h) + c * (e * i - f * h);
  if (!(std::fabs(det) > 1e-300))
    return mat_identity();
  Mat4 r = mat_identity();
  r[0] = (f * k - g * i) / det;
  r[1] = (c * i - b * k) / det;
  r[2] = (b * g - c * f) / det;
  r[4] = (g * h - e * k) / det;
  r[5] = (a * k - c * h) / det;
  r[6] = (c * e - a * g) / det;
  r[8] = (e * i - f * h) / det;
  r[9] = (b * h - a * i) / det;
  r[10] = (a * f - b * e) / det;
  for (size_t col = 0; col < 3; ++col)
    r[12 + col] = -(m[12] * r[col] + m[13] * r[4 + col] + m[14] * r[8 + col]);
  return r;
}

} // namespace

bool surface_double_sided(const nlohmann::json& a) {
  return attr::get(a, attr::surface::doublesided);
}

bool surface_additive(const nlohmann::json& a) { return attr::get(a, attr::surface::additive); }

double instance_dissolve(const Database&, const Instance& in) {
  const double v = in.dissolve.value_or(0.0f);
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

double instance_polygon_size(const Database&, const Instance& in) {
  const double v = in.polygon_size.value_or(1.0f);
  return std::isfinite(v) ? std::max(v, 0.0) : 1.0;
}

const Channel* instance_dissolve_envelope(const Database& d, const Instance& in) {
  return keyed_channel(d, in.envelope_channels, kDissolveSlot);
}

bool instance_hidden(const Database&, const Instance& in) { return in.hidden; }

std::vector<Morph_Target> instance_morphs(const Database& d, const Instance& in) {
  if (in.morph_target.kind != "instance")
    return {};
  const Instance* target = d.instances.find(in.morph_target.name);
  if (!target || target == &in || target->master.empty())
    return {};
  const Object* object = d.objects.find(target->master);
  // A split object's own object holds no points: its parts (the instances
  // below it) morph part by part.
  if (!object || (object->primitives.empty() && object->children.empty()) ||
      object->name == in.master)
    return {};
  Morph_Target mt;
  mt.target = object;
  mt.envelope = keyed_channel(d, in.envelope_channels, kMorphSlot);
  const double amount = in.morph_amount.value_or(0.0f);
  mt.amount = std::isfinite(amount) ? amount : 0.0;
  return {mt};
}

Mat4 instance_world(const Database& d, const Instance& in, double ticks) {
  Mat4 w = instance_local(d, in, ticks);
  const Instance* at = &in;
  // The chain ends at world (or at anything that is not an instance); a
  // loop ends after as many steps as there are instances.
  // Below an object, the chain goes on through that object's instance
  // when it is the run's root instance (the scene's own object).
  for (size_t steps = 0; steps < d.instances.items.size(); ++steps) {
    const Instance* root = d.instances.find(d.root_imported_instance);
    if (at->parent.kind == "object" && root && root != at && root->master == at->parent.name)
      at = root;
    else if (at->parent.kind != "instance" || at->parent.name == "world")
      break;
    else
      at = d.instances.find(at->parent.name);
    if (!at)
      break;
    w = mat_multiply(w, instance_local(d, *at, ticks));
  }
  return w;
}

const Instance* light_parent(const Database& d, const Light& light) {
  if (light.parent.kind != "instance" || light.parent.name == "world")
    return nullptr;
  return d.instances.find(light.parent.name);
}

bool light_animated(const Database& d, const Light& light) {
  for (size_t i = 0; i < 3; ++i)
    if (keyed_channel(d, light.channels, kLightPosition + i) ||
        keyed_channel(d, light.channels, kLightRotation + i))
      return true;
  return false;
}

// The placement the position and rotation channels of a light's or the
// camera's record give at a time (slots as a light's: position, then
// heading, pitch, bank).
static Mat4 channel_placement(const Database& d, const std::vector<int32_t>& slots, double ticks) {
  double v[6] = {0, 0, 0, 0, 0, 0}; // x, y, z, pitch, heading, bank
  for (size_t i = 0; i < 3; ++i) {
    if (const Channel* ch = keyed_channel(d, slots, kLightPosition + i))
      v[i] = evaluate_channel(*ch, ticks);
    if (const Channel* ch = keyed_channel(d, slots, kLightRotation + i))
      v[3 + i] = evaluate_channel(*ch, ticks);
  }
  Mat4 m = rotation_hpb(v[3], v[4], v[5]);
  m[12] = v[0];
  m[13] = v[1];
  m[14] = v[2];
  return m;
}

Mat4 light_local(const Database& d, const Light& light, double ticks, double first,
                 const std::array<double, 3>& from, const std::array<double, 3>& at) {
  const Instance* parent = light_parent(d, light);
  if (!light_animated(d, light)) {
    const Mat4 world = look_at(from, at, {0, 1, 0});
    return parent ? mat_multiply(world, affine_inverse(instance_world(d, *parent, first))) : world;
  }
  return channel_placement(d, light.channels, ticks);
}

const Channel* light_intensity_envelope(const Database& d, const Light& light) {
  return keyed_channel(d, light.channels, kLightIntensity);
}

const Channel* camera_zoom_envelope(const Database& d, const Camera& cam) {
  return keyed_channel(d, cam.envelopes, 0);
}

const Channel* light_cone_envelope(const Database& d, const Light& light) {
  return keyed_channel(d, light.envelopes, 0);
}

const Channel* light_edge_envelope(const Database& d, const Light& light) {
  return keyed_channel(d, light.envelopes, 1);
}

bool camera_turns(const Database& d, const Camera& cam) {
  for (size_t i = 0; i < 3; ++i)
    if (keyed_channel(d, cam.motion, kLightPosition + i) ||
        keyed_channel(d, cam.motion, kLightRotation + i))
      return true;
  return false;
}

Mat4 camera_motion_placement(const Database& d, const Camera& cam, double ticks) {
  return channel_placement(d, cam.motion, ticks);
}

Mat4 light_placement(const Database& d, const Light& light, double ticks, double first,
                     const std::array<double, 3>& from, const std::array<double, 3>& at) {
  const Mat4 local = light_local(d, light, ticks, first, from, at);
  const Instance* parent = light_parent(d, light);
  return parent ? mat_multiply(local, instance_world(d, *parent, ticks)) : local;
}

} // namespace kl::gltf
