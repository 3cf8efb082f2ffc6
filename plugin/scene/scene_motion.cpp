// Motion blocks and envelopes into motion records.
#include "plugin/scene/scene_motion.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/report.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_tokenizer.h"

#include <cstring>

namespace {

constexpr int32_t kFirstKeyCapacity = 16;

// Room for key number k (0-based).  The array grows as keys arrive, so a
// large key count in a short file never allocates more than was read.
bool reserve_key(LW_Motion* motion, int32_t k, int32_t* capacity) {
  if (k < *capacity)
    return true;
  int32_t wanted =
      *capacity == 0 ? kFirstKeyCapacity : (*capacity > INT32_MAX / 2 ? INT32_MAX : *capacity * 2);
  if (wanted > motion->key_count)
    wanted = motion->key_count;
  size_t bytes = static_cast<size_t>(wanted) * sizeof(LW_Keyframe);
  void* grown =
      motion->keys ? Kv_Realloc_Memory(0, motion->keys, bytes) : Kv_Alloc_Memory(0, 1, bytes);
  if (!grown) {
    lw_report(4, "Out of memory while allocating space for keyframe data list.");
    return false;
  }
  motion->keys = static_cast<LW_Keyframe*>(grown);
  std::memset(motion->keys + *capacity, 0,
              static_cast<size_t>(wanted - *capacity) * sizeof(LW_Keyframe));
  *capacity = wanted;
  return true;
}

// Passes over everything up to the next keyword; EndBehavior's value goes
// into the last key.  Another keyword is reported and consumed.
// with_get_long: the value is read with lws_get_long (envelopes) rather
// than as a value token (motions).
bool read_end_behavior(LW_Motion* motion, bool with_get_long) {
  int16_t id = lws_next_keyword();
  if (id == LWS_KW_NONE)
    return false;
  if (id != LWS_KW_EndBehavior) {
    lw_syntax_err("Expecting token 'EndBehavior' after motion curve data");
    return true;
  }
  int32_t value = 0;
  if (!(with_get_long ? lws_get_long(&value) : lws_read_long(&value)))
    return false;
  // Values other than 0, 1 and 2 are kept as read.
  motion->keys[motion->key_count - 1].end_behavior = static_cast<int16_t>(value);
  return true;
}

bool read_key_tail(LW_Keyframe* key) {
  int32_t frame = 0;
  int32_t linear = 0;
  if (!lws_get_long(&frame) || !lws_get_long(&linear))
    return false;
  key->frame = frame;
  key->linear = static_cast<int16_t>(linear);
  return lws_read_float(&key->tension) && lws_read_float(&key->continuity) &&
         lws_read_float(&key->bias);
}

void start_parse(LW_Motion* motion) {
  motion->valid = 0;
  motion->applied = 0;
  lw_free_motion_keyframe_data(motion);
}

void set_animated() {
  if (scn)
    scn->animated = 1;
}

} // namespace

bool lw_parse_motion_data(LW_Motion* motion) {
  start_parse(motion);
  if (!lw_get_next_token()) // the motion's name
    return false;
  int32_t channels = 0; // always nine values per key, whatever the file says
  int32_t count = 0;
  if (!lws_get_long(&channels) || !lws_get_long(&count))
    return false;
  motion->key_count = count;
  if (motion->key_count < 1)
    return true;
  int32_t capacity = 0;
  for (int32_t k = 0; k < motion->key_count; ++k) {
    if (!reserve_key(motion, k, &capacity))
      return false;
    LW_Keyframe* key = &motion->keys[k];
    for (float& value : key->values)
      if (!lws_get_float(&value))
        return false;
    key->values[LW_KEY_POSITION_Z] = -key->values[LW_KEY_POSITION_Z];
    if (!read_key_tail(key))
      return false;
  }
  if (!read_end_behavior(motion, false))
    return false;
  if (motion->key_count > 1)
    set_animated();
  motion->valid = 1;
  return true;
}

bool lw_parse_envelope_data(LW_Motion* motion) {
  start_parse(motion);
  int32_t channels = 0;
  int32_t count = 0;
  if (!lws_get_long(&channels) || !lws_get_long(&count))
    return false;
  motion->key_count = count;
  if (motion->key_count < 1)
    return true;
  int32_t capacity = 0;
  for (int32_t k = 0; k < motion->key_count; ++k) {
    if (!reserve_key(motion, k, &capacity))
      return false;
    LW_Keyframe* key = &motion->keys[k];
    if (!lws_read_float(&key->values[0]) || !read_key_tail(key))
      return false;
  }
  if (!read_end_behavior(motion, true))
    return false;
  set_animated();
  motion->valid = 1;
  return true;
}

void lw_free_motion_keyframe_data(LW_Motion* motion) {
  if (!motion)
    return;
  motion->valid = 0;
  if (motion->keys)
    Kv_Free_Memory(motion->keys);
  motion->keys = nullptr;
}

void lws_note_first_key_only(const char* keyword, const char* what, const char* name, int32_t keys,
                             float value) {
  if (keys < 2)
    return;
  lw_report_in<kLongMessageBytes>(3,
                                  "The '%s' of %s%s%s%s is an envelope of %ld keys; only its "
                                  "first key (%g) is kept.\n",
                                  keyword, what, name ? " '" : "", name ? name : "",
                                  name ? "'" : "", static_cast<long>(keys),
                                  static_cast<double>(value));
}
