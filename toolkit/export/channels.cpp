#include "toolkit/export/channels.h"

#include "envelope/lw_envelope.h"
#include "toolkit/db/attributes.h"

#include <algorithm>
#include <cmath>

namespace kl::gltf {
namespace {

constexpr double kPi = 3.141592653589793;

// A channel's keys as the envelope evaluator reads them: keys without a
// span (LightWave 5's) are TCB spans of their own tension, continuity and
// bias.
struct Channel_Keys {
  const Channel& ch;
  size_t size() const { return ch.keys.size(); }
  LW_Env_Key operator[](size_t i) const {
    const Keyframe& k = ch.keys[i];
    LW_Env_Key e{static_cast<double>(k.time),
                 k.value,
                 span_number(k.span),
                 {k.tension, k.continuity, k.bias, 0.0}};
    if (!k.span.empty() && k.span != "tcb")
      for (size_t j = 0; j < 4; ++j)
        e.p[j] = k.span_params[j];
    return e;
  }
};

int16_t behavior_number(const std::string& behavior, const std::string& extrapolation) {
  const std::string& w = behavior.empty() ? extrapolation : behavior;
  if (w == "reset")
    return LW_BEHAVIOR_RESET;
  if (w == "repeat" || w == "cycle")
    return LW_BEHAVIOR_REPEAT;
  if (w == "oscillate")
    return LW_BEHAVIOR_OSCILLATE;
  if (w == "offsetrepeat")
    return LW_BEHAVIOR_OFFSET_REPEAT;
  if (w == "linear")
    return LW_BEHAVIOR_LINEAR;
  return LW_BEHAVIOR_CONSTANT;
}

constexpr size_t kPositionSlot = 10, kScaleSlot = 13, kRotationSlot = 16; // pitch, heading, bank
constexpr size_t kEyeSlot = 8, kAimSlot = 11, kBankSlot = 14;

} // namespace

const Channel* keyed_channel(const Database& d, const std::vector<int32_t>& slots, size_t slot) {
  if (slot >= slots.size())
    return nullptr;
  const int32_t id = slots[slot];
  if (id < 1 || static_cast<size_t>(id) > d.channels.size())
    return nullptr;
  const Channel& ch = d.channels[static_cast<size_t>(id - 1)];
  return ch.keys.empty() ? nullptr : &ch;
}

int16_t span_number(const std::string& span) {
  static constexpr std::array<const char*, LW_SPAN_COUNT> kWords = {
      "tcb", "hermite", "bezier", "linear", "stepped", "bezier2d"};
  for (size_t i = 0; i < kWords.size(); ++i)
    if (span == kWords[i])
      return static_cast<int16_t>(i);
  return LW_SPAN_TCB;
}

double outgoing_tangent(const Channel& ch, size_t i) {
  return lw_envelope_outgoing(Channel_Keys{ch}, i);
}

double incoming_tangent(const Channel& ch, size_t i) {
  return lw_envelope_incoming(Channel_Keys{ch}, i);
}

double evaluate_channel(const Channel& ch, double ticks) {
  return lw_envelope_value(Channel_Keys{ch}, behavior_number(ch.prebehavior, ch.preextrap),
                           behavior_number(ch.postbehavior, ch.postextrap), ticks);
}

Span_Curve span_curve(const Channel& ch) {
  if (ch.keys.size() < 2)
    return Span_Curve::Mixed;
  const int16_t first = span_number(ch.keys[1].span);
  for (size_t k = 2; k < ch.keys.size(); ++k)
    if (span_number(ch.keys[k].span) != first)
      return Span_Curve::Mixed;
  switch (first) {
  case LW_SPAN_LINEAR:
    return Span_Curve::Linear;
  case LW_SPAN_STEPPED:
    return Span_Curve::Step;
  case LW_SPAN_BEZIER2D:
    return Span_Curve::Mixed;
  default:
    return Span_Curve::Hermite;
  }
}

bool holds_before(const Channel& ch) {
  return behavior_number(ch.prebehavior, ch.preextrap) == LW_BEHAVIOR_CONSTANT;
}

bool holds_after(const Channel& ch) {
  return behavior_number(ch.postbehavior, ch.postextrap) == LW_BEHAVIOR_CONSTANT;
}

Mat4 mat_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 mat_multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 4; ++c) {
      double s = 0.0;
      for (size_t k = 0; k < 4; ++k)
        s += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = s;
    }
  return out;
}

Mat4 mat_of(const Matrix& m) {
  Mat4 out{};
  for (size_t i = 0; i < 16; ++i)
    out[i] = m[i];
  return out;
}

Mat4 rotation_hpb(double pitch, double heading, double bank) {
  Mat4 rb = mat_identity(), rp = mat_identity(), rh = mat_identity();
  rb[0] = rb[5] = std::cos(bank);
  rb[1] = std::sin(bank);
  rb[4] = -std::sin(bank);
  rp[5] = rp[10] = std::cos(pitch);
  rp[6] = std::sin(pitch);
  rp[9] = -std::sin(pitch);
  rh[0] = rh[10] = std::cos(heading);
  rh[2] = -std::sin(heading);
  rh[8] = std::sin(heading);
  return mat_multiply(mat_multiply(rb, rp), rh);
}

bool instance_animated(const Database& d, const Instance& in) {
  for (size_t s = kPositionSlot; s < kRotationSlot + 3; ++s)
    if (keyed_channel(d, in.channels, s))
      return true;
  return false;
}

Motion instance_motion(const Database& d, const Instance& in, double ticks) {
  Motion m;
  for (size_t i = 0; i < 3; ++i) {
    if (const Channel* ch = keyed_channel(d, in.channels, kPositionSlot + i))
      m.position[i] = evaluate_channel(*ch, ticks);
    if (const Channel* ch = keyed_channel(d, in.channels, kScaleSlot + i))
      m.scale[i] = evaluate_channel(*ch, ticks);
  }
  double* angle[3] = {&m.pitch, &m.heading, &m.bank};
  for (size_t i = 0; i < 3; ++i)
    if (const Channel* ch = keyed_channel(d, in.channels, kRotationSlot + i))
      *angle[i] = evaluate_channel(*ch, ticks);
  return m;
}

std::array<double, 3> instance_pivot(const Instance& in) {
  if (!in.localaxes.flags[1])
    return {0, 0, 0};
  return {in.localaxes.matrix[12], in.localaxes.matrix[13], in.localaxes.matrix[14]};
}

Mat4 instance_pivot_rotation(const Instance& in) {
  Mat4 r = mat_identity();
  if (!in.localaxes.flags[1])
    return r;
  for (size_t row = 0; row < 3; ++row)
    for (size_t col = 0; col < 3; ++col)
      r[4 * row + col] = in.localaxes.matrix[4 * row + col];
  return r;
}

Mat4 instance_rotation(const Instance& in, const Motion& m) {
  return mat_multiply(rotation_hpb(m.pitch, m.heading, m.bank), instance_pivot_rotation(in));
}

Mat4 instance_local(const Database& d, const Instance& in, double ticks) {
  if (!instance_animated(d, in))
    return mat_of(in.matrix);
  const Motion m = instance_motion(d, in, ticks);
  const std::array<double, 3> pivot = instance_pivot(in);
  Mat4 pre = mat_identity();
  for (size_t i = 0; i < 3; ++i) {
    pre[12 + i] = -pivot[i];
    pre[5 * i] = 1.0;
  }
  Mat4 scale = mat_identity();
  scale[0] = m.scale[0];
  scale[5] = m.scale[1];
  scale[10] = m.scale[2];
  Mat4 move = mat_identity();
  move[12] = m.position[0];
  move[13] = m.position[1];
  move[14] = m.position[2];
  Mat4 local = mat_multiply(mat_multiply(pre, scale), instance_rotation(in, m));
  local = mat_multiply(local, move);
  return mat_multiply(local, mat_of(in.matrix));
}

Mat4 look_at(const std::array<double, 3>& eye, const std::array<double, 3>& at,
             const std::array<double, 3>& up_in) {
  auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                 a[0] * b[1] - a[1] * b[0]};
  };
  auto unit = [](std::array<double, 3> a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (l > 0.0)
      for (double& x : a)
        x /= l;
    return a;
  };
  std::array<double, 3> f = unit(sub(at, eye));
  if (f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0)
    f = {0, 0, -1};
  std::array<double, 3> x = cross(f, up_in);
  if (x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < 1e-20)
    x = cross(f, std::fabs(f[1]) < 0.9 ? std::array<double, 3>{0, 1, 0}
                                       : std::array<double, 3>{0, 0, -1});
  x = unit(x);
  const std::array<double, 3> y = cross(x, f);
  return {x[0],  x[1],  x[2],  0, y[0],   y[1],   y[2],   0,
          -f[0], -f[1], -f[2], 0, eye[0], eye[1], eye[2], 1};
}

bool camera_animated(const Database& d, const Camera& cam) {
  for (size_t s = kEyeSlot; s <= kBankSlot; ++s)
    if (keyed_channel(d, cam.channels, s))
      return true;
  return false;
}

Mat4 camera_placement(const Database& d, const Camera& cam, double ticks) {
  const auto& a = cam.attributes;
  std::array<double, 3> eye = attr::get(a, attr::camera::lookfrom);
  std::array<double, 3> aim = attr::get(a, attr::camera::lookat);
  if (!camera_animated(d, cam))
    return look_at(eye, aim, attr::get(a, attr::camera::lookup));
  double bank = 0.0;
  for (size_t i = 0; i < 3; ++i) {
    if (const Channel* ch = keyed_channel(d, cam.channels, kEyeSlot + i))
      eye[i] = evaluate_channel(*ch, ticks);
    if (const Channel* ch = keyed_channel(d, cam.channels, kAimSlot + i))
      aim[i] = evaluate_channel(*ch, ticks);
  }
  if (const Channel* ch = keyed_channel(d, cam.channels, kBankSlot))
    bank = evaluate_channel(*ch, ticks);
  // The bank turns the view about its own axis, with the sign the camera
  // output gives it (the negated angle).
  const double b = -bank * kPi / 180.0;
  Mat4 roll = mat_identity();
  roll[0] = roll[5] = std::cos(b);
  roll[1] = std::sin(b);
  roll[4] = -std::sin(b);
  return mat_multiply(roll, look_at(eye, aim, {0, 1, 0}));
}

} // namespace kl::gltf
