// The export's readers of scene values that the database records only when
// the import carries them (docs/scene-extensions.md): double-sided and
// additive surfaces, dissolve, morph targets, and light motion.  Each
// answers what an absent field means when the import did not record it.
#pragma once

#include "toolkit/db/database.h"
#include "toolkit/export/channels.h"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace kl::gltf {

// A surface seen from both sides (glTF doubleSided).
bool surface_double_sided(const nlohmann::json& surface_attributes);
// A surface added to the image behind it (kept in the material extras).
bool surface_additive(const nlohmann::json& surface_attributes);

// The instance's dissolve, 0 (opaque) to 1 (gone), which multiplies the
// alpha of its materials: the recorded value (an envelope's first key).
double instance_dissolve(const Database& d, const Instance& in);
// The instance's polygon size: each polygon drawn scaled about its centre
// (1 without one, at least 0).
double instance_polygon_size(const Database& d, const Instance& in);
// The dissolve envelope (channel slot 0), null without one.
const Channel* instance_dissolve_envelope(const Database& d, const Instance& in);
// An instance dissolved to 1 at every key is left out of the scene.
bool instance_hidden(const Database& d, const Instance& in);

// A morph target of an instance: the object whose points (same count and
// order) the instance's object blends towards, by `amount`, animated by
// `envelope` when it has one.  For a split object both objects hold their
// parts as instances below them, the k-th part blending towards the k-th.
struct Morph_Target {
  const Object* target = nullptr;
  double amount = 0.0;
  const Channel* envelope = nullptr;
};
std::vector<Morph_Target> instance_morphs(const Database& d, const Instance& in);

// The world placement of an instance at a time: its local transforms up
// its parent chain to world.
Mat4 instance_world(const Database& d, const Instance& in, double ticks);

// The instance a light hangs below, null for none.
const Instance* light_parent(const Database& d, const Light& light);
// A light with position or rotation channels of its own.
bool light_animated(const Database& d, const Light& light);
// The light's intensity envelope (channel slot 19), null without one.
const Channel* light_intensity_envelope(const Database& d, const Light& light);
// The envelopes of a camera's zoom factor and of a light's cone and edge
// angles (viewenvelopes), null without keys.
const Channel* camera_zoom_envelope(const Database& d, const Camera& cam);
const Channel* light_cone_envelope(const Database& d, const Light& light);
const Channel* light_edge_envelope(const Database& d, const Light& light);

// Whether the camera has its own motion (`camerachannels`): position and
// heading, pitch, bank channels as an instance's.
bool camera_turns(const Database& d, const Camera& cam);
// The camera's world placement from its own motion at `ticks`: bank, pitch,
// heading (the channels' radians), then the position; it looks along -z.
Mat4 camera_motion_placement(const Database& d, const Camera& cam, double ticks);
// The light's placement relative to its parent (to world without one) at a
// time: from its channels (rotation, then position; the light's scale is
// not used), else its static world placement, looking from `from` towards
// `at`, carried into the parent's frame at `first` (the first frame).
Mat4 light_local(const Database& d, const Light& light, double ticks, double first,
                 const std::array<double, 3>& from, const std::array<double, 3>& at);
// The light's world placement at a time: its local placement, then its
// parent's world placement.
Mat4 light_placement(const Database& d, const Light& light, double ticks, double first,
                     const std::array<double, 3>& from, const std::array<double, 3>& at);

} // namespace kl::gltf
