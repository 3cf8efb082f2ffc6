// Motion blocks (ObjectMotion, LightMotion, CameraMotion) and envelopes:
// one record type for both, parsed through the scene tokenizer.
#pragma once

#include <cstdint>

// One key.  Motions: position x, y, z (z already negated), heading, pitch,
// bank in degrees, scale x, y, z.  Envelopes: the value in values[0].
struct LW_Keyframe {
  float values[9];
  int32_t frame;  // 32-bit: old scenes hold frames beyond 32767
  int16_t linear; // kept, not used by the output
  float tension;
  float continuity;
  float bias;
  int16_t end_behavior; // last key only: 0 reset, 1 stop, 2 repeat
};

enum : int {
  LW_KEY_POSITION_X = 0,
  LW_KEY_POSITION_Y = 1,
  LW_KEY_POSITION_Z = 2,
  LW_KEY_HEADING = 3,
  LW_KEY_PITCH = 4,
  LW_KEY_BANK = 5,
  LW_KEY_SCALE_X = 6,
  LW_KEY_SCALE_Y = 7,
  LW_KEY_SCALE_Z = 8
};

// valid is 1 only after a parse that succeeded with at least one key; then
// keys holds key_count records.  After a failed parse keys may hold fewer
// records than key_count: look at the keys only when valid is set.
struct LW_Motion {
  int16_t valid;
  int16_t applied;   // set by lw_apply_transforms once it placed object_motion
  int32_t key_count; // 32-bit: old scenes hold motions of more than 32767 keys
  LW_Keyframe* keys; // toolkit memory, owned
};

// The token after ObjectMotion / LightMotion / CameraMotion onwards.
// True on success, false after a reported syntax error (or end of file).
bool lw_parse_motion_data(LW_Motion* motion);
// The token after "(envelope)" onwards.  True on success, false on failure.
bool lw_parse_envelope_data(LW_Motion* motion);
// valid = 0 and the keys released; key_count and applied stay.
void lw_free_motion_keyframe_data(LW_Motion* motion);

// Tells that a setting given as an envelope of more than one key keeps its
// first key only: what is "light 'name'" or "the camera".
void lws_note_first_key_only(const char* keyword, const char* what, const char* name, int32_t keys,
                             float value);
