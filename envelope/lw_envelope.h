// LightWave envelopes: the value of a channel of keys at a time, for every
// span type and every pre- and post-behaviour of LightWave 6 and later
// (LWSC 1's TCB keys and linear flag are the TCB and linear spans).  Built
// from the public descriptions of LightWave's envelopes.  Header only: the
// plug-in and the host each read their own keys through it.
//
// A span's curve is chosen by the span type of the key that ends it.  TCB,
// Hermite and 1D Bezier spans are cubic Hermite curves over the span's own
// parameter 0..1, with tangents in value per span: TCB keys build theirs
// from the neighbouring keys (Kochanek-Bartels, scaled for unequal
// spacing), Hermite and Bezier keys carry theirs.  A 2D Bezier span is a
// cubic Bezier in (time, value) whose time is solved for.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// The curve of the span that ends at a key (the span before it), as scene
// files number them.
enum LW_Span : int16_t {
  LW_SPAN_TCB = 0,
  LW_SPAN_HERMITE = 1,
  LW_SPAN_BEZIER = 2, // one-dimensional: tangents, as Hermite
  LW_SPAN_LINEAR = 3,
  LW_SPAN_STEPPED = 4,
  LW_SPAN_BEZIER2D = 5,
  LW_SPAN_COUNT = 6
};

// What the channel does before its first key and after its last.
enum LW_Behavior : int16_t {
  LW_BEHAVIOR_RESET = 0, // 0
  LW_BEHAVIOR_CONSTANT = 1,
  LW_BEHAVIOR_REPEAT = 2,
  LW_BEHAVIOR_OSCILLATE = 3,
  LW_BEHAVIOR_OFFSET_REPEAT = 4, // repeat, each period shifted by last - first
  LW_BEHAVIOR_LINEAR = 5,        // along the end key's tangent
  LW_BEHAVIOR_COUNT = 6
};

// One key.  p by span: TCB tension, continuity, bias; Hermite and Bezier
// the incoming and outgoing tangent (value per span); 2D Bezier the
// incoming handle (time, value offsets) and the outgoing one.  Times may be
// in any unit as long as one channel uses one.
struct LW_Env_Key {
  double time;
  double value;
  int16_t span;
  double p[4];
};

// Keys in time order as the functions below read them: any type with
// size() and operator[] (i) giving an LW_Env_Key; LW_Env_Array for a plain
// array.
struct LW_Env_Array {
  const LW_Env_Key* keys;
  size_t count;
  size_t size() const { return count; }
  const LW_Env_Key& operator[](size_t i) const { return keys[i]; }
};

template <class Keys> double lw_envelope_outgoing(const Keys& k, size_t i);
template <class Keys> double lw_envelope_incoming(const Keys& k, size_t i);

namespace lw_envelope_detail {

// A 2D Bezier handle shorter than this in time counts as this long, so its
// slope stays finite.
constexpr double kShortHandle = 1e-5;

// a / b, with 0 for a span of no length.
inline double ratio(double a, double b) { return b != 0.0 ? a / b : 0.0; }

// A 2D Bezier handle as a tangent in value per span.
inline double handle_tangent(double dt, double dv, double span) {
  return dv * span / (std::fabs(dt) > kShortHandle ? dt : kShortHandle);
}

inline double hermite(double v0, double v1, double out, double in, double t) {
  const double t2 = t * t, t3 = t2 * t;
  const double h1 = 2.0 * t3 - 3.0 * t2 + 1.0, h2 = -2.0 * t3 + 3.0 * t2, h3 = t3 - 2.0 * t2 + t,
               h4 = t3 - t2;
  return h1 * v0 + h2 * v1 + h3 * out + h4 * in;
}

inline double bezier(double a, double b, double c, double d, double u) {
  const double w = 1.0 - u;
  return w * w * w * a + 3.0 * w * w * u * b + 3.0 * w * u * u * c + u * u * u * d;
}

// The 2D Bezier span i: handles from the keys where they are 2D Bezier,
// else a third of the span along the Hermite tangent.  The curve's time is
// solved by bisection (its time runs one way while the handles stay inside
// the span, as LightWave keeps them); 60 halvings reach double precision.
template <class Keys> double bezier2d(const Keys& k, size_t i, double time) {
  const LW_Env_Key a = k[i];
  const LW_Env_Key b = k[i + 1];
  const double span = b.time - a.time;
  double x1 = a.time + span / 3.0;
  double y1 = a.value + lw_envelope_outgoing(k, i) / 3.0;
  if (a.span == LW_SPAN_BEZIER2D) {
    x1 = a.time + a.p[2];
    y1 = a.value + a.p[3];
  }
  const double x2 = b.time + b.p[0], y2 = b.value + b.p[1];
  double lo = 0.0, hi = 1.0;
  for (int n = 0; n < 60; ++n) {
    const double mid = 0.5 * (lo + hi);
    if (bezier(a.time, x1, x2, b.time, mid) < time)
      lo = mid;
    else
      hi = mid;
  }
  return bezier(a.value, y1, y2, b.value, 0.5 * (lo + hi));
}

// Within the keys: the span holding `time` (binary search); a key's own
// time gives its value exactly.
template <class Keys> double inside(const Keys& k, double time) {
  size_t lo = 0, hi = k.size(); // the first key after `time` lies in (lo, hi]
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (time < k[mid].time)
      hi = mid;
    else
      lo = mid;
  }
  const LW_Env_Key a = k[lo];
  if (lo + 1 >= k.size() || a.time == time)
    return a.value;
  const LW_Env_Key b = k[lo + 1];
  const double span = b.time - a.time;
  if (!(span > 0.0))
    return b.value;
  const double t = (time - a.time) / span;
  switch (b.span) {
  case LW_SPAN_LINEAR:
    return a.value + t * (b.value - a.value);
  case LW_SPAN_STEPPED:
    return a.value;
  case LW_SPAN_BEZIER2D:
    return bezier2d(k, lo, time);
  default:
    return hermite(a.value, b.value, lw_envelope_outgoing(k, lo), lw_envelope_incoming(k, lo), t);
  }
}

// time moved into [first, last] by whole periods; `periods` counts them.
inline double wrap(double time, double first, double last, double* periods) {
  const double range = last - first;
  if (!(range > 0.0)) {
    *periods = 0.0;
    return first;
  }
  *periods = std::floor((time - first) / range);
  return time - *periods * range;
}

template <class Keys> double outside(const Keys& k, int16_t how, double time) {
  const size_t n = k.size();
  const LW_Env_Key a = k[0], z = k[n - 1];
  const bool before = time < a.time;
  double periods = 0.0;
  switch (how) {
  case LW_BEHAVIOR_RESET:
    return 0.0;
  case LW_BEHAVIOR_REPEAT:
    return inside(k, wrap(time, a.time, z.time, &periods));
  case LW_BEHAVIOR_OSCILLATE: {
    double t = wrap(time, a.time, z.time, &periods);
    if (std::fmod(std::fabs(periods), 2.0) == 1.0)
      t = a.time + z.time - t;
    return inside(k, t);
  }
  case LW_BEHAVIOR_OFFSET_REPEAT: {
    const double t = wrap(time, a.time, z.time, &periods);
    return inside(k, t) + periods * (z.value - a.value);
  }
  case LW_BEHAVIOR_LINEAR:
    if (before)
      return a.value + ratio(lw_envelope_outgoing(k, 0), k[1].time - a.time) * (time - a.time);
    return z.value +
           ratio(lw_envelope_incoming(k, n - 2), z.time - k[n - 2].time) * (time - z.time);
  default:
    return before ? a.value : z.value;
  }
}

} // namespace lw_envelope_detail

// The tangents the Hermite curve of span i (key i to key i + 1) uses: the
// outgoing one at key i and the incoming one at key i + 1, each in value
// per span.  The key's own span type says how its tangent is made.
template <class Keys> double lw_envelope_outgoing(const Keys& k, size_t i) {
  using lw_envelope_detail::ratio;
  if (i + 1 >= k.size())
    return 0.0;
  const LW_Env_Key key = k[i];
  const LW_Env_Key next = k[i + 1];
  const double d = next.value - key.value;
  // The share of a tangent averaged over both spans that falls to this one.
  double share = 1.0, before = 0.0;
  if (i > 0) {
    const LW_Env_Key prev = k[i - 1];
    share = ratio(next.time - key.time, next.time - prev.time);
    before = key.value - prev.value;
  }
  switch (key.span) {
  case LW_SPAN_LINEAR:
    return i > 0 ? share * (before + d) : d;
  case LW_SPAN_HERMITE:
  case LW_SPAN_BEZIER:
    return key.p[1] * share;
  case LW_SPAN_BEZIER2D:
    return lw_envelope_detail::handle_tangent(key.p[2], key.p[3], next.time - key.time);
  case LW_SPAN_STEPPED:
    return 0.0;
  default: {
    const double a = (1.0 - key.p[0]) * (1.0 + key.p[1]) * (1.0 + key.p[2]);
    const double b = (1.0 - key.p[0]) * (1.0 - key.p[1]) * (1.0 - key.p[2]);
    return i > 0 ? share * (a * before + b * d) : b * d;
  }
  }
}

template <class Keys> double lw_envelope_incoming(const Keys& k, size_t i) {
  using lw_envelope_detail::ratio;
  if (i + 1 >= k.size())
    return 0.0;
  const LW_Env_Key prev = k[i];
  const LW_Env_Key key = k[i + 1];
  const double d = key.value - prev.value;
  const bool has_next = i + 2 < k.size();
  double share = 1.0, after = 0.0;
  if (has_next) {
    const LW_Env_Key next = k[i + 2];
    share = ratio(key.time - prev.time, next.time - prev.time);
    after = next.value - key.value;
  }
  switch (key.span) {
  case LW_SPAN_LINEAR:
    return has_next ? share * (after + d) : d;
  case LW_SPAN_HERMITE:
  case LW_SPAN_BEZIER:
    return key.p[0] * share;
  case LW_SPAN_BEZIER2D:
    return lw_envelope_detail::handle_tangent(key.p[0], key.p[1], key.time - prev.time);
  case LW_SPAN_STEPPED:
    return 0.0;
  default: {
    const double a = (1.0 - key.p[0]) * (1.0 - key.p[1]) * (1.0 + key.p[2]);
    const double b = (1.0 - key.p[0]) * (1.0 + key.p[1]) * (1.0 - key.p[2]);
    return has_next ? share * (b * after + a * d) : a * d;
  }
  }
}

// The channel's value at `time`.  No key gives 0.  Unknown span and
// behaviour numbers count as TCB and constant.
template <class Keys>
double lw_envelope_value(const Keys& k, int16_t pre, int16_t post, double time) {
  const size_t n = k.size();
  if (n == 0)
    return 0.0;
  if (n == 1)
    return k[0].value;
  if (time < k[0].time)
    return lw_envelope_detail::outside(k, pre, time);
  if (time > k[n - 1].time)
    return lw_envelope_detail::outside(k, post, time);
  return lw_envelope_detail::inside(k, time);
}

// True when the whole channel is what TCB keys with the reset, constant and
// repeat behaviours of LightWave 5 say (every key TCB, the two behaviours
// equal and among those three).
template <class Keys> bool lw_envelope_is_plain_tcb(const Keys& k, int16_t pre, int16_t post) {
  if (pre != post || pre < LW_BEHAVIOR_RESET || pre > LW_BEHAVIOR_REPEAT)
    return false;
  for (size_t i = 0; i < k.size(); ++i)
    if (k[i].span != LW_SPAN_TCB)
      return false;
  return true;
}
