// An object's motion onto its instance: a fixed matrix from the first key,
// or keyframe channels for position, scale and rotation.
#include "plugin/scene/scene_transforms.h"
#include "plugin/common/tokens.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_spans.h"
#include "plugin/scene/scene_tokenizer.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

struct Key_Angles {
  float heading; // -heading, radians
  float pitch;   // -pitch, radians
  float bank;    // bank, radians
};

// LightWave turns heading and pitch the other way round from the toolkit.
Key_Angles key_angles(const LW_Keyframe& key) {
  Key_Angles a;
  a.heading = lw_degrees_to_radians(-key.values[LW_KEY_HEADING]);
  a.pitch = lw_degrees_to_radians(-key.values[LW_KEY_PITCH]);
  a.bank = lw_degrees_to_radians(key.values[LW_KEY_BANK]);
  return a;
}

// Rotation about one axis: c at [i][i] and [j][j], s at [i][j], -s at [j][i].
void multiply_rotation(float* m, int i, int j, float angle) {
  float r[16];
  Kv_Matrix_Identity(r);
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  r[4 * i + i] = c;
  r[4 * j + j] = c;
  r[4 * i + j] = s;
  r[4 * j + i] = -s;
  Kv_Matrix_Multiply(1, m, r, m);
}

void place_at_first_key(const char* instance, const LW_Keyframe& key) {
  Kv_LocalAxes* axes = nullptr;
  Kv_Inquire_Instance(instance, lw_token("localaxes"), &axes, 0);
  float pivot[3] = {0.0f, 0.0f, 0.0f};
  if (axes && axes->flags[1]) {
    pivot[0] = axes->matrix[12];
    pivot[1] = axes->matrix[13];
    pivot[2] = axes->matrix[14];
  }
  float m[16];
  lw_key_matrix_before_translation(key, pivot, m);
  float position[3] = {key.values[LW_KEY_POSITION_X], key.values[LW_KEY_POSITION_Y],
                       key.values[LW_KEY_POSITION_Z]};
  Kv_Matrix_Append_Transform(m, lw_token("postmultiply"), lw_token("translate"), position, 0);
  Kv_Instance(instance, lw_token("resetmatrix"), 0);
  Kv_Transform(lw_token("instance"), instance, lw_token("postmultiply"), lw_token("matrix"), m, 0);
}

void send_key(void* channel, const LW_Keyframe& key, int32_t time, float value) {
  if (channel)
    lw_send_keyframe_to_toolkit(channel, &key, time, value, 0, key.tension, key.continuity,
                                key.bias, 0.0f, 0.0f);
}

void animate(const char* instance, const LW_Motion& motion) {
  Kv_Instance(instance, lw_token("replacechannels"), lw_token("eulerrotate"), 0);
  int32_t euler_order = 8;
  Kv_Instance(instance, lw_token("eulerorder"), &euler_order, 0);
  Import_IO_Channel_Record record{};
  if (Import_IO_Get_DefaultAnimationChannelPtrs(instance, &record) == 0)
    return;
  lw_send_motion_keys(record, motion);
  Import_IO_OptimizeTransformationChannels(instance);
  lws_send_motion_spans(record, motion);
}

} // namespace

void lw_key_matrix_before_translation(const LW_Keyframe& key, const float* pivot, float* m) {
  Key_Angles a = key_angles(key);
  float p[3] = {pivot[0], pivot[1], pivot[2]};
  Kv_Matrix_Identity(m);
  Kv_Vector_Reflect(p);
  m[12] = p[0];
  m[13] = p[1];
  m[14] = p[2];
  m[0] = key.values[LW_KEY_SCALE_X];
  m[5] = key.values[LW_KEY_SCALE_Y];
  m[10] = key.values[LW_KEY_SCALE_Z];
  multiply_rotation(m, 0, 1, a.bank);
  multiply_rotation(m, 1, 2, a.pitch);
  // Heading: cos at [0][0] and [2][2], -sin at [0][2], sin at [2][0].
  multiply_rotation(m, 2, 0, a.heading);
}

void lw_send_motion_keys(const Import_IO_Channel_Record& record, const LW_Motion& motion) {
  void* const* slot = record.slot;
  float fps = scn ? scn->frames_per_second : 30.0f;
  for (int32_t k = 0; k < motion.key_count; ++k) {
    const LW_Keyframe& key = motion.keys[k];
    int32_t t = lw_keyframe_time(&key, fps);
    send_key(slot[10], key, t, key.values[LW_KEY_POSITION_X]);
    send_key(slot[11], key, t, key.values[LW_KEY_POSITION_Y]);
    send_key(slot[12], key, t, key.values[LW_KEY_POSITION_Z]);
    send_key(slot[13], key, t, key.values[LW_KEY_SCALE_X]);
    send_key(slot[14], key, t, key.values[LW_KEY_SCALE_Y]);
    send_key(slot[15], key, t, key.values[LW_KEY_SCALE_Z]);
    Key_Angles a = key_angles(key);
    if (slot[6])
      send_key(slot[16], key, t, a.pitch);
    if (slot[7])
      send_key(slot[17], key, t, a.heading);
    if (slot[8])
      send_key(slot[18], key, t, a.bank);
  }
}

void lw_send_envelope_keys(void* channel, const LW_Motion& envelope) {
  if (!channel || !envelope.valid || !envelope.keys)
    return;
  float fps = scn ? scn->frames_per_second : 30.0f;
  for (int32_t k = 0; k < envelope.key_count; ++k) {
    const LW_Keyframe& key = envelope.keys[k];
    send_key(channel, key, lw_keyframe_time(&key, fps), key.values[0]);
  }
}

float lw_degrees_to_radians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
}

int32_t lw_keyframe_time(const LW_Keyframe* key, float frames_per_second) {
  float frames = static_cast<float>(static_cast<double>(key->frame) * 4800.0);
  // A rate of 0 (warned of where it is read) times the keys at LightWave's
  // default of 30 frames a second rather than dividing by it.
  if (frames_per_second == 0.0f || std::isnan(frames_per_second))
    frames_per_second = 30.0f;
  return lws_truncate_to_int32(static_cast<double>(frames / frames_per_second));
}

void lw_apply_transforms(const char* instance_name) {
  if (!scn || !instance_name || instance_name[0] == '\0')
    return;
  LW_Motion& motion = scn->object_motion;
  if (!motion.valid || motion.applied || motion.key_count <= 0 || !motion.keys)
    return;
  if (lw_import_keyframe0_only) {
    place_at_first_key(instance_name, motion.keys[0]);
    motion.applied = 1;
    return;
  }
  motion.applied = 1;
  animate(instance_name, motion);
}

void lw_send_keyframe_to_toolkit(void* channel, const LW_Keyframe* key, int32_t time, float value,
                                 int32_t zero, float tension, float continuity, float bias,
                                 float ease_from, float ease_to) {
  (void)zero;
  const char* extrapolation = "reset";
  // An EndBehavior other than 0, 1 and 2 has no extrapolation of its own and
  // is sent as "reset", LightWave's default.
  if (key->end_behavior == 1)
    extrapolation = "constant";
  else if (key->end_behavior == 2)
    extrapolation = "cycle";
  Kv_Token extrap = lw_token(extrapolation);
  int32_t result = 0;
  int32_t keyframe = 0;
  Kv_AnimController(&result, lw_token("ctrlrid"), channel, lw_token("type"), lw_token("kftcb"), 1,
                    lw_token("preextraptype"), extrap, 1, lw_token("postextraptype"), extrap, 1,
                    lw_token("keyframe"), &keyframe, lw_token("time"), &time, lw_token("add"),
                    lw_token("tcb"), lw_token("tension"), &tension, lw_token("tcb"),
                    lw_token("cont"), &continuity, lw_token("tcb"), lw_token("bias"), &bias,
                    lw_token("tcb"), lw_token("easefrom"), &ease_from, lw_token("tcb"),
                    lw_token("easeto"), &ease_to, 1, 0);
  if (keyframe == 0)
    return;
  Kv_AnimController(&result, lw_token("ctrlrid"), channel, lw_token("keyframe"), &keyframe,
                    lw_token("kfid"), keyframe, lw_token("value"), &value, 1, 0);
}
