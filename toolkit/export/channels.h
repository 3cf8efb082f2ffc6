// Evaluation of keyframe channels and of the transforms they drive.
//
// A channel follows LightWave's envelope (envelope/lw_envelope.h): keys
// without a span are TCB keys, each segment between two keys a cubic
// Hermite curve over the segment's own parameter 0..1 with the keys'
// tangents built from tension, continuity and bias and scaled for unequal
// key spacing; keys with a span (the keyspans extension) follow their span
// type.  Outside the keys the channel's behaviours apply, or where it has
// none its pre- and post-extrapolation.
#pragma once

#include "toolkit/db/database.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kl::gltf {

// Ticks of 1/4800 s, as the channels keep them.
constexpr double kTicksPerSecond = 4800.0;

// The outgoing tangent of key i (towards key i + 1) and the incoming
// tangent of key i + 1 (from key i), both in value per segment.
double outgoing_tangent(const Channel& ch, size_t i);
double incoming_tangent(const Channel& ch, size_t i);

// The channel whose id stands in `slots[slot]`, null when the slot or the
// id is out of range or the channel has no keys.
const Channel* keyed_channel(const Database& d, const std::vector<int32_t>& slots, size_t slot);

// The value of the channel at `ticks`; 0 for a channel without keys.
double evaluate_channel(const Channel& ch, double ticks);

// The envelope's number (LW_Span) of a key's span word; TCB for none.
int16_t span_number(const std::string& span);

// The glTF curve that is the channel's curve between its keys: Hermite
// (every span TCB, Hermite or 1D Bezier: a cubic spline), Linear, Step, or
// Mixed (no single glTF curve: sampled).
enum class Span_Curve { Hermite, Linear, Step, Mixed };
Span_Curve span_curve(const Channel& ch);

// True when the channel holds its first (last) key's value before (after)
// its keys.
bool holds_before(const Channel& ch);
bool holds_after(const Channel& ch);

// Row-vector 4x4 matrices as the host keeps them (translation in 12..14).
using Mat4 = std::array<double, 16>;
Mat4 mat_identity();
Mat4 mat_multiply(const Mat4& a, const Mat4& b); // a first, then b
Mat4 mat_of(const Matrix& m);

// Rotation of LightWave's heading, pitch and bank as the host's channels
// hold them (radians, heading and pitch negated): bank first, then pitch,
// then heading.
Mat4 rotation_hpb(double pitch, double heading, double bank);

// The motion of an instance at a time.
struct Motion {
  std::array<double, 3> position{0, 0, 0}, scale{1, 1, 1};
  double pitch = 0, heading = 0, bank = 0; // radians, as the channels hold them
};

// True when the instance has a channel with keys.
bool instance_animated(const Database& d, const Instance& in);
Motion instance_motion(const Database& d, const Instance& in, double ticks);
// The pivot an animated instance turns about: its local-axes origin when
// the pivot flag is set.
std::array<double, 3> instance_pivot(const Instance& in);
// The turn of an animated instance after its own rotation (a LightWave
// pivot rotation): the rotation part of its local axes when the pivot flag
// is set; and the two together, the rotation a motion gives the instance.
Mat4 instance_pivot_rotation(const Instance& in);
Mat4 instance_rotation(const Instance& in, const Motion& m);

// The instance's transform relative to its parent at a time: for an
// animated instance, minus the pivot, scale, bank, pitch, heading, the
// pivot rotation and the position, then its matrix; otherwise its matrix
// alone (a fixed placement already holds the pivot and its rotation).
Mat4 instance_local(const Database& d, const Instance& in, double ticks);

// The camera's placement at a time: the eye at the translation, looking
// along -z towards the aim point, turned about the view by the bank
// (degrees).  A camera without channels uses lookfrom, lookat and lookup.
Mat4 camera_placement(const Database& d, const Camera& cam, double ticks);
bool camera_animated(const Database& d, const Camera& cam);

// Placement of a frame looking from `eye` towards `at` with `up` (any
// vector not along the view): x right, y up, -z forward.
Mat4 look_at(const std::array<double, 3>& eye, const std::array<double, 3>& at,
             const std::array<double, 3>& up);

} // namespace kl::gltf
