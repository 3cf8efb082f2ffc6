// The animation: the clip's frames, and the channels of instance motion,
// placements (cameras, lights) and morph weights, keyed where one glTF
// curve is LightWave's, otherwise sampled at every frame.
#include "toolkit/export/builder.h"

#include <cmath>

namespace kl::gltf {

using nlohmann::json;

void set_up_time(Builder& b) {
  const json& an = b.d.animation;
  b.start = an.value("starttime", 0);
  b.end = an.value("endtime", 0);
  b.fps = an.value("framerate", 30);
  if (!(b.fps > 0))
    b.fps = 30;
  if (!(b.end > b.start)) {
    bool any = false;
    for (const Channel& ch : b.d.channels)
      for (const Keyframe& k : ch.keys) {
        b.start = any ? std::min<double>(b.start, k.time) : k.time;
        b.end = any ? std::max<double>(b.end, k.time) : k.time;
        any = true;
      }
  }
  // The clip starts at the scene's first frame (the `firstframe`
  // extension) where it lies inside the host's range, which starts at 0
  // for a scene that starts later.
  bool first_given = false;
  if (an.contains("firstframe") && an["firstframe"].is_number()) {
    const double first = an["firstframe"].get<double>();
    if (first > b.start && first < b.end) {
      b.start = first;
      first_given = true;
    }
  }
  // One clip, one length: keys past the scene's range extend it, so a
  // motion is not cut where the range ends.
  for (const Channel& ch : b.d.channels)
    if (!ch.keys.empty() && std::isfinite(ch.keys.back().time))
      b.end = std::max<double>(b.end, ch.keys.back().time);
  b.base = first_given ? b.start : std::min(b.start, 0.0);
  const double step = kTicksPerSecond / b.fps;
  size_t count = static_cast<size_t>(std::floor((b.end - b.start) / step + 1e-9)) + 1;
  if (count > kMaxFrames) {
    b.warnings.push_back("export: the frame range holds more than " + std::to_string(kMaxFrames) +
                         " frames; the animation is cut after them");
    count = kMaxFrames;
  }
  for (size_t k = 0; k < count; ++k)
    b.frames.push_back(b.start + static_cast<double>(k) * step);
}

float seconds(const Builder& b, double ticks) {
  return static_cast<float>((ticks - b.base) / kTicksPerSecond);
}

int frame_times(Builder& b) {
  if (b.frame_input < 0) {
    std::vector<float> t;
    for (double f : b.frames)
      t.push_back(seconds(b, f));
    b.frame_input = add_floats(b, t, TINYGLTF_TYPE_SCALAR, 1, 0, true);
  }
  return b.frame_input;
}

void add_channel(Builder& b, int node, const char* path, int input,
                 const std::vector<float>& output, int type, size_t width,
                 const char* interpolation) {
  tinygltf::AnimationSampler sm;
  sm.input = input;
  sm.output = add_floats(b, output, type, width, 0, false);
  sm.interpolation = interpolation;
  b.animation.samplers.push_back(sm);
  tinygltf::AnimationChannel ch;
  ch.sampler = static_cast<int>(b.animation.samplers.size() - 1);
  ch.target_node = node;
  ch.target_path = path;
  b.animation.channels.push_back(ch);
}

// Translation or scale as keys when one glTF curve is the LightWave
// curve: the three channels (those of more than one key) share their key
// times and their span curve
// (a cubic spline for TCB, Hermite and 1D Bezier spans, LINEAR for linear
// spans, STEP for stepped ones) and hold their end values over the frame
// range.  Anything else is sampled at every frame.
bool keyed(Builder& b, const Instance& in, size_t first_slot, double rest, int node,
           const char* path) {
  std::array<const Channel*, 3> ch{};
  const Channel* lead = nullptr;
  std::array<double, 3> rests{rest, rest, rest};
  for (size_t i = 0; i < 3; ++i) {
    ch[i] = keyed_channel(b.d, in.channels, first_slot + i);
    // A channel of one key holds its value throughout.
    if (ch[i] && ch[i]->keys.size() == 1) {
      rests[i] = ch[i]->keys[0].value;
      ch[i] = nullptr;
    }
    if (ch[i])
      lead = ch[i];
  }
  // Keys before the clip's start (a scene starting after frame 0) would
  // give negative glTF times: such a channel is sampled.
  if (!lead || lead->keys.size() < 2 || lead->keys.front().time < b.start)
    return false;
  const Span_Curve curve = span_curve(*lead);
  if (curve == Span_Curve::Mixed)
    return false;
  for (const Channel* c : ch) {
    if (!c)
      continue;
    if (c->keys.size() != lead->keys.size() || span_curve(*c) != curve)
      return false;
    for (size_t k = 0; k < c->keys.size(); ++k)
      if (c->keys[k].time != lead->keys[k].time ||
          (k > 0 && !(c->keys[k].time > c->keys[k - 1].time)))
        return false;
    if (!holds_before(*c) && b.start < c->keys.front().time)
      return false;
    if (!holds_after(*c) && b.end > c->keys.back().time)
      return false;
  }
  const size_t n = lead->keys.size();
  std::vector<float> input, output;
  for (size_t k = 0; k < n; ++k)
    input.push_back(seconds(b, lead->keys[k].time));
  const bool cubic = curve == Span_Curve::Hermite;
  for (size_t k = 0; k < n; ++k) {
    // Cubic: in-tangent, value, out-tangent, tangents per second.
    for (int part = cubic ? 0 : 1; part < (cubic ? 3 : 2); ++part)
      for (size_t i = 0; i < 3; ++i) {
        const Channel* c = ch[i];
        double v = rests[i];
        if (c) {
          if (part == 1)
            v = c->keys[k].value;
          else if (part == 0)
            v = k == 0 ? 0.0
                       : incoming_tangent(*c, k - 1) /
                             ((c->keys[k].time - c->keys[k - 1].time) / kTicksPerSecond);
          else
            v = k + 1 == n ? 0.0
                           : outgoing_tangent(*c, k) /
                                 ((c->keys[k + 1].time - c->keys[k].time) / kTicksPerSecond);
        } else if (part != 1) {
          v = 0.0;
        }
        output.push_back(static_cast<float>(v));
      }
  }
  // The clip's ends, where the keys do not reach them: the end values
  // held, with flat tangents.
  if (!b.frames.empty() && seconds(b, b.frames.front()) < input.front()) {
    input.insert(input.begin(), seconds(b, b.frames.front()));
    std::vector<float> held(9, 0.0f);
    std::copy(output.begin() + 3, output.begin() + 6, held.begin() + 3);
    output.insert(output.begin(), held.begin(), held.end());
  }
  if (!b.frames.empty() && seconds(b, b.frames.back()) > input.back()) {
    input.push_back(seconds(b, b.frames.back()));
    std::vector<float> held(9, 0.0f);
    std::copy(output.end() - 6, output.end() - 3, held.begin() + 3);
    output.insert(output.end(), held.begin(), held.end());
  }
  const int in_acc = add_floats(b, input, TINYGLTF_TYPE_SCALAR, 1, 0, true);
  add_channel(b, node, path, in_acc, output, TINYGLTF_TYPE_VEC3, 3,
              cubic                         ? "CUBICSPLINE"
              : curve == Span_Curve::Linear ? "LINEAR"
                                            : "STEP");
  return true;
}

void animate_instance(Builder& b, const Instance& in, int node) {
  if (b.frames.empty())
    return;
  std::vector<float> t, r, sc;
  std::array<double, 4> previous{0, 0, 0, 1};
  for (double f : b.frames) {
    const Motion mo = instance_motion(b.d, in, f);
    std::array<double, 4> q = quaternion(rotation_hpb(mo.pitch, mo.heading, mo.bank));
    if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
      for (double& x : q)
        x = -x;
    previous = q;
    for (size_t i = 0; i < 3; ++i) {
      t.push_back(static_cast<float>(mo.position[i]));
      sc.push_back(static_cast<float>(mo.scale[i]));
    }
    for (double x : q)
      r.push_back(static_cast<float>(x));
  }
  if (!keyed(b, in, 10, 0.0, node, "translation"))
    add_channel(b, node, "translation", frame_times(b), t, TINYGLTF_TYPE_VEC3, 3, "LINEAR");
  add_channel(b, node, "rotation", frame_times(b), r, TINYGLTF_TYPE_VEC4, 4, "LINEAR");
  if (!keyed(b, in, 13, 1.0, node, "scale"))
    add_channel(b, node, "scale", frame_times(b), sc, TINYGLTF_TYPE_VEC3, 3, "LINEAR");
}

void animate_placement(Builder& b, int node, const std::function<Mat4(double)>& at) {
  if (b.frames.size() < 2)
    return;
  std::vector<float> t, r;
  std::array<double, 4> previous{0, 0, 0, 1};
  for (double f : b.frames) {
    const Mat4 mat = at(f);
    std::array<double, 4> q = quaternion(mat);
    if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
      for (double& x : q)
        x = -x;
    previous = q;
    for (size_t i = 0; i < 3; ++i)
      t.push_back(static_cast<float>(mat[12 + i]));
    for (double x : q)
      r.push_back(static_cast<float>(x));
  }
  add_channel(b, node, "translation", frame_times(b), t, TINYGLTF_TYPE_VEC3, 3, "LINEAR");
  add_channel(b, node, "rotation", frame_times(b), r, TINYGLTF_TYPE_VEC4, 4, "LINEAR");
}

// The weights of an instance's morph targets over the frames, when one
// has an envelope.
// The object's own morph maps (map_targets, after them) stay at 0.
void animate_morphs(Builder& b, const std::vector<Morph_Target>& morphs, int node,
                    size_t map_targets) {
  bool any = false;
  for (const Morph_Target& mt : morphs)
    any = any || mt.envelope;
  if (!any || b.frames.empty())
    return;
  std::vector<float> w;
  for (double f : b.frames)
    for (const Morph_Target& mt : morphs)
      w.push_back(static_cast<float>(mt.envelope ? evaluate_channel(*mt.envelope, f) : mt.amount));
  if (map_targets > 0) {
    std::vector<float> padded;
    const size_t n = morphs.size();
    for (size_t i = 0; i < w.size(); i += n) {
      padded.insert(padded.end(), w.begin() + static_cast<std::ptrdiff_t>(i),
                    w.begin() + static_cast<std::ptrdiff_t>(i + n));
      padded.insert(padded.end(), map_targets, 0.0f);
    }
    w = std::move(padded);
  }
  add_channel(b, node, "weights", frame_times(b), w, TINYGLTF_TYPE_SCALAR, 1, "LINEAR");
}

// The dissolve a material shows: glTF cannot animate it (no extension the
// viewer page and Blender read), so a dissolve envelope gives its least
// value over the clip, the instance as visible as it gets; an object that
// fades in or out is then seen, not hidden for the whole clip.
double shown_dissolve(const Builder& b, const Instance& in) {
  const double first = instance_dissolve(b.d, in);
  const Channel* fade = instance_dissolve_envelope(b.d, in);
  if (!fade)
    return first;
  double least = first;
  for (double f : b.frames) {
    const double v = evaluate_channel(*fade, f);
    if (std::isfinite(v))
      least = std::min(least, std::clamp(v, 0.0, 1.0));
  }
  return least;
}

} // namespace kl::gltf
