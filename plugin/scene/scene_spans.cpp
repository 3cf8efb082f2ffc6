// Spans and behaviours of channels onto the host's keyframe controllers.
#include "plugin/scene/scene_spans.h"
#include "plugin/common/tokens.h"

#include "envelope/lw_envelope.h"
#include "host/kv_toolkit.h"
#include "plugin/common/report.h"
#include "plugin/scene/scene_extensions.h"

#include <array>

namespace {

constexpr std::array<const char*, LW_BEHAVIOR_COUNT> kBehaviorWords = {
    "reset", "constant", "repeat", "oscillate", "offsetrepeat", "linear"};

const char* behavior_word(int16_t behavior) {
  if (behavior < 0 || behavior >= LW_BEHAVIOR_COUNT)
    return "constant";
  return kBehaviorWords[static_cast<size_t>(behavior)];
}

// A key with its linear flag set, in a motion whose keys are in time order:
// the host keeps keys in time order and the spans go in that order, so a
// motion whose frames run backwards somewhere keeps TCB keys throughout.
bool has_linear_key(const LW_Motion& motion) {
  if (!motion.valid || !motion.keys)
    return false;
  bool linear = false;
  for (int32_t k = 0; k < motion.key_count; ++k) {
    if (k > 0 && motion.keys[k].frame < motion.keys[k - 1].frame)
      return false;
    linear = linear || motion.keys[k].linear != 0;
  }
  return linear;
}

// LWSC 1's EndBehavior (the last key's) as a behaviour before and after.
int16_t end_behavior(const LW_Motion& motion) {
  const int16_t b = motion.keys[motion.key_count - 1].end_behavior;
  return b == 0 ? LW_BEHAVIOR_RESET : b == 2 ? LW_BEHAVIOR_REPEAT : LW_BEHAVIOR_CONSTANT;
}

// The motion's spans into toolkit memory: types[n], then params[4 n].
// Null when the memory is not there (the spans are then not sent).
int32_t* lwsc1_spans(const LW_Motion& motion, float** params) {
  const size_t n = static_cast<size_t>(motion.key_count);
  void* block = Kv_Alloc_Memory(0, 1, n * (sizeof(int32_t) + 4 * sizeof(float)));
  if (!block) {
    lw_report_fatal("Out of memory while allocating space for the spans of a channel.");
    return nullptr;
  }
  int32_t* types = static_cast<int32_t*>(block);
  float* p = reinterpret_cast<float*>(types + n);
  for (size_t k = 0; k < n; ++k) {
    const LW_Keyframe& key = motion.keys[k];
    types[k] = key.linear != 0 ? LW_SPAN_LINEAR : LW_SPAN_TCB;
    p[4 * k] = key.tension;
    p[4 * k + 1] = key.continuity;
    p[4 * k + 2] = key.bias;
    p[4 * k + 3] = 0.0f;
  }
  *params = p;
  return types;
}

} // namespace

bool lws_host_takes_spans() { return lws_host_knows("keyspans"); }

void lws_send_channel_spans(void* channel, int32_t n, const int32_t* types, const float* params,
                            int16_t pre, int16_t post) {
  if (!channel || n < 1)
    return;
  int32_t result = 0;
  Kv_AnimController(&result, lw_token("ctrlrid"), channel, lw_token("behaviors"),
                    lw_token(behavior_word(pre)), lw_token(behavior_word(post)), 1,
                    lw_token("spans"), n, types, params, 1, 0);
}

void lws_send_motion_spans(const Import_IO_Channel_Record& record, const LW_Motion& motion) {
  if (!has_linear_key(motion) || !lws_host_takes_spans())
    return;
  float* params = nullptr;
  int32_t* types = lwsc1_spans(motion, &params);
  if (!types)
    return;
  const int16_t behavior = end_behavior(motion);
  for (int slot = 10; slot <= 18; ++slot)
    if (slot < 16 || record.slot[slot - 10])
      lws_send_channel_spans(record.slot[slot], motion.key_count, types, params, behavior,
                             behavior);
  Kv_Free_Memory(types);
}

void lws_send_envelope_spans(void* channel, const LW_Motion& envelope) {
  if (!channel || !has_linear_key(envelope) || !lws_host_takes_spans())
    return;
  float* params = nullptr;
  int32_t* types = lwsc1_spans(envelope, &params);
  if (!types)
    return;
  const int16_t behavior = end_behavior(envelope);
  lws_send_channel_spans(channel, envelope.key_count, types, params, behavior, behavior);
  Kv_Free_Memory(types);
}
