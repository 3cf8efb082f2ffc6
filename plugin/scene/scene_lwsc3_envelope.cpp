// Channel envelopes of newer scenes, read and sent.
#include "plugin/scene/scene_lwsc3_envelope.h"
#include "plugin/common/tokens.h"

#include "host/kv_toolkit.h"
#include "plugin/common/report.h"
#include "plugin/scene/scene_lwsc3_lines.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_spans.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A channel sampled at every frame keeps at most this many keys: a longer
// frame range is sampled at every n-th frame.
constexpr int32_t kMaxSamples = 4096;
constexpr double kTicksPerSecond = 4800.0;
constexpr double kRadiansToDegrees = 180.0 / 3.141592653589793;

LW_Env_Array keys_of(const LWS3_Envelope& e) {
  return LW_Env_Array{e.keys, static_cast<size_t>(e.count)};
}

int32_t ticks(double seconds) { return lws_truncate_to_int32(std::nearbyint(seconds * 4800.0)); }

float scene_fps() {
  const float fps = scn ? scn->frames_per_second : 30.0f;
  return fps > 0.0f && std::isfinite(fps) ? fps : 30.0f;
}

// LWSC 1's extrapolation code (0 reset, 1 constant, 2 repeat) of a
// behaviour; the others have none and go as constant.
int16_t extrapolation_code(int16_t behavior) {
  if (behavior == LW_BEHAVIOR_RESET || behavior == LW_BEHAVIOR_REPEAT)
    return behavior;
  return LW_BEHAVIOR_CONSTANT;
}

void send_tcb_key(void* channel, int32_t time, float value, float t, float c, float b,
                  int16_t extrapolation) {
  LW_Keyframe key{};
  key.end_behavior = extrapolation;
  lw_send_keyframe_to_toolkit(channel, &key, time, value, 0, t, c, b, 0.0f, 0.0f);
}

// A Key line after "Key": value time span p1 .. p6 (the p's a file leaves
// out are 0).
bool parse_key(const char* p, LW_Env_Key* key) {
  double v = 0, t = 0;
  int32_t span = 0;
  if (!lws3_number(&p, &v) || !lws3_number(&p, &t) || !lws3_integer(&p, &span))
    return false;
  double q[6] = {0, 0, 0, 0, 0, 0};
  for (double& x : q)
    if (!lws3_number(&p, &x))
      break;
  *key = LW_Env_Key{t, v, LW_SPAN_TCB, {q[0], q[1], q[2], 0.0}};
  switch (span) {
  case LW_SPAN_HERMITE:
  case LW_SPAN_BEZIER:
    // p4 and p5 are the incoming and outgoing tangents.
    *key = LW_Env_Key{t, v, static_cast<int16_t>(span), {q[3], q[4], 0.0, 0.0}};
    break;
  case LW_SPAN_LINEAR:
  case LW_SPAN_STEPPED:
    *key = LW_Env_Key{t, v, static_cast<int16_t>(span), {0.0, 0.0, 0.0, 0.0}};
    break;
  case LW_SPAN_BEZIER2D:
    *key = LW_Env_Key{t, v, LW_SPAN_BEZIER2D, {q[0], q[1], q[2], q[3]}};
    break;
  default: // TCB, and span numbers no LightWave writes
    break;
  }
  return true;
}

int16_t behavior_of(int32_t number) {
  if (number >= 0 && number < LW_BEHAVIOR_COUNT)
    return static_cast<int16_t>(number);
  return LW_BEHAVIOR_CONSTANT;
}

void bad_line(const char* what) {
  lw_report_in<192>(3, "Line %d of the scene file is not %s; it is passed over.\n",
                    static_cast<int>(lws3_line_number()), what);
}

// Keys read out of time order are put in order once the channel is read.
void finish_envelope(LWS3_Envelope* e) {
  if (!e || e->count < 2)
    return;
  bool ordered = true;
  for (int32_t i = 1; i < e->count && ordered; ++i)
    ordered = e->keys[i - 1].time <= e->keys[i].time;
  if (!ordered)
    std::stable_sort(e->keys, e->keys + e->count,
                     [](const LW_Env_Key& a, const LW_Env_Key& b) { return a.time < b.time; });
}

} // namespace

void lws3_envelope_free(LWS3_Envelope* e) {
  if (e->keys)
    Kv_Free_Memory(e->keys);
  *e = LWS3_Envelope{nullptr, 0, 0, LW_BEHAVIOR_CONSTANT, LW_BEHAVIOR_CONSTANT};
}

void lws3_motion_free(LWS3_Motion* m) {
  for (LWS3_Envelope& e : m->channel)
    lws3_envelope_free(&e);
}

bool lws3_envelope_add(LWS3_Envelope* e, const LW_Env_Key& key) {
  if (e->count >= e->capacity) {
    if (e->capacity > INT32_MAX / 2) {
      lw_report(4, "Out of memory while allocating space for keyframe data list.");
      return false;
    }
    const int32_t capacity = e->capacity ? e->capacity * 2 : 8;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(LW_Env_Key);
    void* grown = e->keys ? Kv_Realloc_Memory(0, e->keys, bytes) : Kv_Alloc_Memory(0, 0, bytes);
    if (!grown) {
      lw_report(4, "Out of memory while allocating space for keyframe data list.");
      return false;
    }
    e->keys = static_cast<LW_Env_Key*>(grown);
    e->capacity = capacity;
  }
  e->keys[e->count++] = key;
  return true;
}

double lws3_envelope_at(const LWS3_Envelope& e, double seconds, double rest) {
  if (e.count == 0)
    return rest;
  return lw_envelope_value(keys_of(e), e.pre, e.post, seconds);
}

LWS3_Keys_Read lws3_read_envelope_block(LWS3_Envelope* e) {
  if (e)
    lws3_envelope_free(e);
  for (;;) {
    const char* line = lws3_next_line();
    if (!line) {
      lw_report(3, "The scene file ends inside an envelope; its keys so far are kept.\n");
      finish_envelope(e);
      return LWS3_Keys_Read::AT_END_OF_FILE;
    }
    if (lws3_closes(line)) {
      finish_envelope(e);
      return LWS3_Keys_Read::COMPLETE;
    }
    if (lws3_opens(line)) {
      const LWS3_Skip skipped = lws3_skip_block();
      if (skipped == LWS3_Skip::AT_END_OF_FILE)
        return LWS3_Keys_Read::AT_END_OF_FILE;
      if (skipped == LWS3_Skip::TOO_DEEP)
        return LWS3_Keys_Read::READ_FAILS;
      continue;
    }
    const char* p = line;
    const std::string_view word = lws3_word(&p);
    if (word == "Key") {
      LW_Env_Key key{};
      if (!parse_key(p, &key))
        bad_line("a key (value, time, span type, parameters)");
      else if (e && !lws3_envelope_add(e, key))
        return LWS3_Keys_Read::READ_FAILS;
    } else if (word == "Behaviors") {
      int32_t pre = 1, post = 1;
      if (!lws3_integer(&p, &pre) || !lws3_integer(&p, &post))
        bad_line("two behaviours");
      else if (e) {
        e->pre = behavior_of(pre);
        e->post = behavior_of(post);
      }
    }
    // The key count line and anything else: the keys are counted as read.
  }
}

LWS3_Keys_Read lws3_read_old_motion(LWS3_Motion* motion, int32_t channels) {
  // LWSC 2 writes the span as 2 on the TCB keys of the one file known; 3 and
  // 4 are read as LightWave 6's linear and stepped, every other number as
  // TCB with p1..p3 its tension, continuity and bias.
  for (int32_t c = 0; c < channels; ++c) {
    const char* line = lws3_next_line();
    if (!line)
      return LWS3_Keys_Read::AT_END_OF_FILE;
    int32_t count = 0;
    const char* p = line;
    if (!lws3_integer(&p, &count) || count < 0) {
      bad_line("a key count");
      return LWS3_Keys_Read::COMPLETE;
    }
    LWS3_Envelope* e = c < kLws3Channels ? &motion->channel[c] : nullptr;
    if (e)
      lws3_envelope_free(e);
    for (int32_t k = 0; k < count; ++k) {
      line = lws3_next_line();
      if (!line)
        return LWS3_Keys_Read::AT_END_OF_FILE;
      p = line;
      double v = 0, t = 0;
      int32_t span = 0;
      double q[3] = {0, 0, 0};
      if (!lws3_number(&p, &v) || !lws3_number(&p, &t) || !lws3_integer(&p, &span)) {
        bad_line("a key (value, time, span, tension, continuity, bias)");
        continue;
      }
      for (double& x : q)
        if (!lws3_number(&p, &x))
          break;
      // LWSC 2 keeps heading, pitch and bank in degrees, as LWSC 1 does.
      if (c >= LW_KEY_HEADING && c <= LW_KEY_BANK)
        v /= kRadiansToDegrees;
      LW_Env_Key key{t, v, LW_SPAN_TCB, {q[0], q[1], q[2], 0.0}};
      if (span == LW_SPAN_LINEAR || span == LW_SPAN_STEPPED)
        key = LW_Env_Key{t, v, static_cast<int16_t>(span), {0, 0, 0, 0}};
      if (e && !lws3_envelope_add(e, key))
        return LWS3_Keys_Read::READ_FAILS;
    }
    finish_envelope(e);
  }
  // Pre/PostBehavior: two numbers per channel.
  const char* line = lws3_next_line();
  if (!line)
    return LWS3_Keys_Read::AT_END_OF_FILE;
  const char* p = line;
  if (lws3_word(&p) != "Pre/PostBehavior") {
    bad_line("the line of behaviours (Pre/PostBehavior)");
    return LWS3_Keys_Read::COMPLETE;
  }
  for (int32_t c = 0; c < channels; ++c) {
    int32_t pre = 1, post = 1;
    if (!lws3_integer(&p, &pre) || !lws3_integer(&p, &post))
      break;
    if (c < kLws3Channels) {
      motion->channel[c].pre = behavior_of(pre);
      motion->channel[c].post = behavior_of(post);
    }
  }
  return LWS3_Keys_Read::COMPLETE;
}

bool lws3_motion_as_keys(const LWS3_Motion& motion, float fps, bool first_only, LW_Motion* out) {
  lw_free_motion_keyframe_data(out);
  out->key_count = 0;
  int64_t total = 0;
  for (const LWS3_Envelope& e : motion.channel)
    total += e.count;
  if (total == 0)
    return false;
  // Every key time, sorted, each once.
  double* times =
      static_cast<double*>(Kv_Alloc_Memory(0, 0, static_cast<size_t>(total) * sizeof(double)));
  if (!times) {
    lw_report_fatal("Out of memory while allocating space for keyframe data list.");
    return false;
  }
  int64_t n = 0;
  for (const LWS3_Envelope& e : motion.channel)
    for (int32_t k = 0; k < e.count; ++k)
      times[n++] = e.keys[k].time;
  std::sort(times, times + n);
  n = std::unique(times, times + n) - times;
  if (first_only)
    n = 1;
  // Key counts are 32-bit.
  if (n > INT32_MAX)
    n = INT32_MAX;
  out->keys = static_cast<LW_Keyframe*>(
      Kv_Alloc_Memory(0, 1, static_cast<size_t>(n) * sizeof(LW_Keyframe)));
  if (!out->keys) {
    Kv_Free_Memory(times);
    lw_report_fatal("Out of memory while allocating space for keyframe data list.");
    return false;
  }
  constexpr double kRest[kLws3Channels] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int64_t k = 0; k < n; ++k) {
    LW_Keyframe& key = out->keys[k];
    for (int c = 0; c < kLws3Channels; ++c) {
      double v = lws3_envelope_at(motion.channel[c], times[k], kRest[c]);
      if (c == LW_KEY_POSITION_Z)
        v = -v;
      else if (c >= LW_KEY_HEADING && c <= LW_KEY_BANK)
        v *= kRadiansToDegrees;
      key.values[c] = static_cast<float>(v);
    }
    const double frame = std::nearbyint(times[k] * fps);
    key.frame = static_cast<int32_t>(std::clamp(frame, -2147483648.0, 2147483647.0));
    key.end_behavior = LW_BEHAVIOR_CONSTANT;
  }
  Kv_Free_Memory(times);
  out->key_count = static_cast<int32_t>(n);
  out->valid = 1;
  out->applied = 0;
  return true;
}

bool lws3_envelope_as_keys(const LWS3_Envelope& e, float fps, LW_Motion* out) {
  lw_free_motion_keyframe_data(out);
  out->key_count = 0;
  if (e.count == 0)
    return false;
  const int32_t n = e.count;
  out->keys = static_cast<LW_Keyframe*>(
      Kv_Alloc_Memory(0, 1, static_cast<size_t>(n) * sizeof(LW_Keyframe)));
  if (!out->keys) {
    lw_report_fatal("Out of memory while allocating space for keyframe data list.");
    return false;
  }
  for (int32_t k = 0; k < n; ++k) {
    LW_Keyframe& key = out->keys[k];
    key.values[0] = static_cast<float>(e.keys[k].value);
    key.frame = static_cast<int32_t>(
        std::clamp(std::nearbyint(e.keys[k].time * fps), -2147483648.0, 2147483647.0));
    key.end_behavior = extrapolation_code(e.post);
  }
  out->key_count = static_cast<int32_t>(n);
  out->valid = 1;
  return true;
}

bool lws3_needs_spans(const LWS3_Envelope& e) {
  return !lw_envelope_is_plain_tcb(keys_of(e), e.pre, e.post);
}

void lws3_send_channel(void* channel, const LWS3_Envelope& e, double sign, bool spans) {
  if (!channel || e.count == 0)
    return;
  const bool plain = !lws3_needs_spans(e);
  if (plain || spans) {
    // Plain TCB keys carry the channel's behaviour (one for both ends); keys
    // whose spans follow carry the post-behaviour where LWSC 1 has it.
    const int16_t extrapolation = extrapolation_code(plain ? e.pre : e.post);
    for (int32_t k = 0; k < e.count; ++k) {
      const LW_Env_Key& key = e.keys[k];
      const bool tcb = key.span == LW_SPAN_TCB;
      send_tcb_key(channel, ticks(key.time), static_cast<float>(sign * key.value),
                   tcb ? static_cast<float>(key.p[0]) : 0.0f,
                   tcb ? static_cast<float>(key.p[1]) : 0.0f,
                   tcb ? static_cast<float>(key.p[2]) : 0.0f, extrapolation);
    }
    return;
  }
  // No TCB key says this channel: its value at every frame of the scene's
  // range and of its keys' range.
  const double fps = scene_fps();
  double first = std::floor(e.keys[0].time * fps);
  double last = std::ceil(e.keys[e.count - 1].time * fps);
  if (scn) {
    first = std::min(first, static_cast<double>(scn->first_frame));
    last = std::max(last, static_cast<double>(scn->last_frame));
  }
  const double step = std::max(1.0, std::ceil((last - first) / kMaxSamples));
  for (double frame = first; frame <= last; frame += step) {
    const double seconds = frame / fps;
    send_tcb_key(channel, lws_truncate_to_int32(frame * kTicksPerSecond / fps),
                 static_cast<float>(sign * lws3_envelope_at(e, seconds, 0.0)), 0.0f, 0.0f, 0.0f,
                 LW_BEHAVIOR_CONSTANT);
  }
}

void lws3_send_spans(void* channel, const LWS3_Envelope& e, double sign) {
  if (!channel || e.count == 0 || !lws3_needs_spans(e))
    return;
  const size_t n = static_cast<size_t>(e.count);
  void* block = Kv_Alloc_Memory(0, 1, n * (sizeof(int32_t) + 4 * sizeof(float)));
  if (!block) {
    lw_report_fatal("Out of memory while allocating space for the spans of a channel.");
    return;
  }
  int32_t* types = static_cast<int32_t*>(block);
  float* params = reinterpret_cast<float*>(types + n);
  for (size_t k = 0; k < n; ++k) {
    const LW_Env_Key& key = e.keys[k];
    types[k] = LW_SPAN_TCB;
    if (key.span >= 0 && key.span < LW_SPAN_COUNT)
      types[k] = key.span;
    double q[4] = {key.p[0], key.p[1], key.p[2], key.p[3]};
    if (types[k] == LW_SPAN_HERMITE || types[k] == LW_SPAN_BEZIER) {
      q[0] *= sign;
      q[1] *= sign;
    } else if (types[k] == LW_SPAN_BEZIER2D) {
      q[0] *= kTicksPerSecond;
      q[1] *= sign;
      q[2] *= kTicksPerSecond;
      q[3] *= sign;
    } else if (types[k] != LW_SPAN_TCB) {
      q[0] = q[1] = q[2] = q[3] = 0.0;
    }
    for (size_t j = 0; j < 4; ++j) {
      const double v = std::clamp(q[j], -3.0e38, 3.0e38);
      params[4 * k + j] = static_cast<float>(v);
    }
  }
  lws_send_channel_spans(channel, e.count, types, params, e.pre, e.post);
  Kv_Free_Memory(block);
}
