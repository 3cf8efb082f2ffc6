// Scene lights: AddLight and the light keywords collect one light's settings
// in the scene parameters record; lw_update_light_params sends them when the
// next light starts or the file ends.  The placement sent is the light's at
// its first motion key, through its parent chain when it has a parent; a
// host that knows the words of the extensions (scene_extensions.h) also
// gets the light's falloff, range, parent and channels.
#include "plugin/scene/scene_lights.h"
#include "plugin/common/tokens.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_handlers.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_objects.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_spans.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"
#include "plugin/scene/scene_view_envelopes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int16_t kLightDistant = 0;
constexpr int16_t kLightPoint = 1;
constexpr int16_t kLightSpot = 2;
constexpr float kMinAimDistance = 4.0f;
constexpr int16_t kShadowRayTraced = 1;
constexpr int16_t kShadowMap = 2;
// Smaller shadow maps keep the toolkit's own size.
constexpr int16_t kDefaultShadowMapSize = 128;
// The intensity's slot in the light's channel record (after the motion's).
constexpr int kIntensitySlot = 19;

uint32_t float_bits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The settings AddLight gives a new light.
void reset_light_fields(LWS_Scene_Params* s) {
  s->light_pending = 0;
  s->target_object = -1;
  s->light_color[0] = -1.0f;
  s->light_intensity = -1.0f;
  s->light_type = -1;
  s->falloff = -1.0f;
  s->cone_angle = -1.0f;
  s->edge_angle = -1.0f;
  s->shadow_map_size = 0;
  s->shadow_type = 0;
  s->shadow_fuzziness = -1.0f;
  s->use_cone_angle = 0;
  s->light_parent = -1;
  s->light_falloff = -1.0f;
  s->light_range = -1.0f;
  s->no_specular = -1;
  lw_free_motion_keyframe_data(&s->light_envelope);
  lws_free_view_envelope(&s->cone_envelope);
  lws_free_view_envelope(&s->edge_envelope);
}

// The record of the light's parent, or -1 (none, or a number that names no
// object: left unparented, with a warning).
int32_t light_parent_record(const LWS_Scene_Params* s) {
  const int32_t p = s->light_parent;
  const int32_t count = lws_read_state.object_info ? lws_read_state.object_info_count : 0;
  if (p < 0)
    return -1;
  if (p >= count) {
    lw_report_in<kLongMessageBytes>(
        3,
        "A 'parent' number (%ld) of light '%s' names no object of the %d in the scene; "
        "the light is left unparented.\n",
        static_cast<long>(p) + 1, s->light_name, static_cast<int>(count));
    return -1;
  }
  return p;
}

// A point and a direction of the parent's space into world space (row
// vectors through the parent's placement; the direction as the difference
// of two points, normalised).
void to_world(const float* world, float* position, float* direction) {
  float tip[3] = {position[0] + direction[0], position[1] + direction[1],
                  position[2] + direction[2]};
  Kv_Vector_Transform(1, 1, 1, 1, 1, 1, position, world, position);
  Kv_Vector_Transform(1, 1, 1, 1, 1, 1, tip, world, tip);
  for (int i = 0; i < 3; ++i)
    direction[i] = tip[i] - position[i];
  Kv_Vector_Normalize(direction);
}

// The channels, parent, falloff and range of the light, for a host that
// knows their words.
void send_light_extensions(const LWS_Scene_Params* s, int32_t parent) {
  const char* name = s->light_name;
  if (s->light_falloff != -1.0f && lws_host_knows("lightfalloff")) {
    float falloff = s->light_falloff;
    Kv_Light(name, lw_token("lightfalloff"), &falloff, 0);
  }
  if (s->light_range != -1.0f && lws_host_knows("lightrange")) {
    float range = s->light_range;
    Kv_Light(name, lw_token("lightrange"), &range, 0);
  }
  if (s->no_specular != -1 && lws_host_knows("nospecular"))
    Kv_Light(name, lw_token("nospecular"), lw_token(s->no_specular ? "on" : "off"), 0);
  if (parent >= 0 && lws_read_state.object_info[parent].own_instance &&
      lws_host_knows("lightparent"))
    Kv_Light(name, lw_token("lightparent"), lw_token("instance"),
             lws_read_state.object_info[parent].own_instance, 0);
  // Channels only for a light that changes: a light of one key and no
  // intensity envelope is all in the calls above.
  const bool animated = s->light_motion.key_count > 1 || s->light_envelope.valid;
  if (!animated || lw_import_keyframe0_only || !lws_host_knows("lightchannels"))
    return;
  Import_IO_Channel_Record channels{};
  Kv_Light(name, lw_token("lightchannels"), &channels, 0);
  lw_send_motion_keys(channels, s->light_motion);
  lw_send_envelope_keys(channels.slot[kIntensitySlot], s->light_envelope);
  lws_send_motion_spans(channels, s->light_motion);
  lws_send_envelope_spans(channels.slot[kIntensitySlot], s->light_envelope);
}

// Direction of a distant light (0, 0, 1) or a spot light (0, 0, -1) turned
// by the key's rotation.  The toolkit's matrix and vector conventions decide
// the result: the plug-in makes these calls and leaves the arithmetic to it.
void light_direction(const LW_Keyframe* key, float z, float* v) {
  float m[16];
  lw_key_rotation_matrix(key, m);
  v[0] = 0.0f;
  v[1] = 0.0f;
  v[2] = z;
  Kv_Vector_Transform(1, 0, 1, 1, 1, 1, v, m, v);
  Kv_Vector_Normalize(v);
}

// A direction of the light's own frame into world space through its
// parent's placement, from the light's position in its parent's space.
void parent_direction(const float* parent_world, const LW_Keyframe* key, float* direction) {
  float local[3] = {key->values[LW_KEY_POSITION_X], key->values[LW_KEY_POSITION_Y],
                    key->values[LW_KEY_POSITION_Z]};
  to_world(parent_world, local, direction);
}

// A value that leaves the light with settings still to send.
bool pending_after(bool ok) {
  if (ok)
    scn->light_pending = 1;
  return ok;
}

} // namespace

void lw_key_rotation_matrix(const LW_Keyframe* key, float* m) {
  const float h = lw_degrees_to_radians(key->values[LW_KEY_HEADING]);
  const float p = lw_degrees_to_radians(key->values[LW_KEY_PITCH]);
  const float b = lw_degrees_to_radians(-key->values[LW_KEY_BANK]);
  float r[16];
  Kv_Matrix_Identity(m);

  const float ch = static_cast<float>(std::cos(static_cast<double>(h)));
  const float sh = static_cast<float>(std::sin(static_cast<double>(h)));
  Kv_Matrix_Identity(r);
  r[0] = ch;
  r[2] = -sh;
  r[8] = sh;
  r[10] = ch;
  Kv_Matrix_Multiply(1, m, r, m);

  const float cp = static_cast<float>(std::cos(static_cast<double>(p)));
  const float sp = static_cast<float>(std::sin(static_cast<double>(p)));
  Kv_Matrix_Identity(r);
  r[5] = cp;
  r[6] = sp;
  r[9] = -sp;
  r[10] = cp;
  Kv_Matrix_Multiply(1, m, r, m);

  const float cb = static_cast<float>(std::cos(static_cast<double>(b)));
  const float sb = static_cast<float>(std::sin(static_cast<double>(b)));
  Kv_Matrix_Identity(r);
  r[0] = cb;
  r[1] = sb;
  r[4] = -sb;
  r[5] = cb;
  Kv_Matrix_Multiply(1, m, r, m);
}

float lw_aim_distance(const float* from) {
  float c1[3] = {0.0f, 0.0f, 0.0f};
  float c2[3] = {0.0f, 0.0f, 0.0f};
  Kv_Compute_Worldspace_Extents(c1, c2, 0);
  if (float_bits(c1[0]) == 0xff7fffffu || float_bits(c2[0]) == 0x7f7fffffu)
    return kMinAimDistance;
  float centre[3];
  for (int i = 0; i < 3; ++i)
    centre[i] = static_cast<float>((c1[i] + c2[i]) / 2.0);
  float scratch[3];
  const float d = Kv_Vector_Direction(centre, from, scratch);
  // Also catches a distance that is not a number.
  return d > kMinAimDistance ? d : kMinAimDistance;
}

void lws_begin_light_block() {
  LWS_Scene_Params* s = scn;
  if (s->light_pending)
    lw_update_light_params();
  lw_free_motion_keyframe_data(&s->light_motion);
  // What follows belongs to this light's block, whether or not a light
  // starts: per-object keywords there touch no object.
  s->block = LWS_BLOCK_LIGHT;
}

bool lws_name_light(const char* name) {
  LWS_Scene_Params* s = scn;
  char unique[kNameBytes];
  unique[0] = '\0';
  Import_IO_MakeNameUnique(lw_token("light"), name, unique);
  unique[kNameBytes - 1] = '\0';
  if (!lw_copy_string_or_fatal(&s->light_name, unique, "Out of memory while copying light name"))
    return false;
  Kv_Light(s->light_name, lw_token("model"), lw_token("direction"), 0);
  reset_light_fields(s);
  return true;
}

bool lws_handle_AddLight() {
  LWS_Scene_Params* s = scn;
  lws_begin_light_block();

  const int16_t keyword = lws_next_keyword();
  if (keyword < 0)
    return false;
  if (keyword != LWS_KW_LightName) {
    // No light starts here: the settings that follow must reach no light,
    // not the previous one if it still had settings pending.
    if (s->light_name)
      Kv_Free_Memory(s->light_name);
    s->light_name = nullptr;
    return true;
  }
  if (!lw_get_next_token())
    return false;
  return lws_name_light(token_buffer);
}

bool lws_handle_LightColor() { return pending_after(lws_read_color(scn->light_color)); }
bool lws_handle_LgtIntensity() {
  // The envelope's keys are kept only for a host that takes them.
  if (lws_host_knows("lightchannels"))
    return pending_after(lws_read_float_keeping(&scn->light_intensity, &scn->light_envelope));
  return pending_after(lws_read_float(&scn->light_intensity));
}
// LightFalloff is LightWave 5's Falloff: it sets the decay the same way, and
// its value is recorded as well.
bool lws_handle_LightFalloff() {
  if (!lws_read_float(&scn->falloff))
    return false;
  scn->light_falloff = scn->falloff;
  return true;
}
bool lws_handle_LightRange() {
  if (!lws_host_knows("lightrange"))
    return true; // the value is passed over, as for an ignored keyword
  return lws_read_float(&scn->light_range);
}
bool lws_handle_NoSpecular() {
  if (!lws_host_knows("nospecular"))
    return true; // the value is passed over, as for an ignored keyword
  return lws_read_short(&scn->no_specular);
}
bool lws_handle_LightType() { return pending_after(lws_read_short(&scn->light_type)); }
bool lws_handle_LightMotion() { return pending_after(lw_parse_motion_data(&scn->light_motion)); }
bool lws_handle_Falloff() { return lws_read_float(&scn->falloff); }
bool lws_handle_ConeAngle() {
  return lws_read_view_value(&scn->cone_angle, &scn->cone_envelope, "ConeAngle", "light",
                             scn->light_name);
}
bool lws_handle_EdgeAngle() {
  return lws_read_view_value(&scn->edge_angle, &scn->edge_envelope, "EdgeAngle", "light",
                             scn->light_name);
}
bool lws_handle_UseConeAngle() { return pending_after(lws_read_short(&scn->use_cone_angle)); }
bool lws_handle_ShadowType() { return pending_after(lws_read_short(&scn->shadow_type)); }
bool lws_handle_ShadowMapSize() { return pending_after(lws_read_short(&scn->shadow_map_size)); }
bool lws_handle_ShadowFuzziness() { return pending_after(lws_read_float(&scn->shadow_fuzziness)); }

void lw_update_light_params() {
  LWS_Scene_Params* s = scn;
  if (!s || !s->light_name || !s->light_pending)
    return;
  const LW_Motion& motion = s->light_motion;
  if (!motion.valid || motion.applied || motion.key_count == 0 || !motion.keys)
    return;
  const LW_Keyframe* key = &motion.keys[0];
  const char* name = s->light_name;
  float position[3] = {key->values[LW_KEY_POSITION_X], key->values[LW_KEY_POSITION_Y],
                       key->values[LW_KEY_POSITION_Z]};
  // A parented light's key is in its parent's space: its parent chain, each
  // object at its first key, places it (parent_world, row vectors).
  const int32_t parent = light_parent_record(s);
  float parent_world[16];
  if (parent >= 0) {
    lws_record_world_matrix(parent, parent_world);
    float unused[3] = {0.0f, 0.0f, 0.0f};
    to_world(parent_world, position, unused);
  }

  if (s->light_color[0] != -1.0f)
    Kv_Light(name, lw_token("color"), lw_token("rgb"), s->light_color, 0);
  if (s->light_intensity != -1.0f)
    Kv_Light(name, lw_token("intensity"), &s->light_intensity, 0);
  if (s->light_type == -1)
    return;

  // Each "then" of a send is a call of its own, so a setting the file did
  // not give is simply not sent.
  switch (s->light_type) {
  case kLightDistant:
    Kv_Light(name, lw_token("model"), lw_token("direction"), 0);
    break;
  case kLightPoint:
    Kv_Light(name, lw_token("model"), lw_token("point"), 0);
    break;
  case kLightSpot:
    Kv_Light(name, lw_token("model"), lw_token("spot"), 0);
    if (s->cone_angle != -1.0f)
      Kv_Light(name, lw_token("cutoff"), &s->cone_angle, 0);
    if (s->edge_angle != -1.0f)
      Kv_Light(name, lw_token("delta"), &s->edge_angle, 0);
    break;
  default: // an unknown type keeps the model "direction" it was made with
    break;
  }

  if (s->light_type == kLightDistant) {
    float direction[3];
    light_direction(key, 1.0f, direction);
    if (parent >= 0)
      parent_direction(parent_world, key, direction);
    Kv_Light(name, lw_token("shinedir"), direction, 0);
  } else if (s->light_type == kLightSpot) {
    float direction[3];
    light_direction(key, -1.0f, direction);
    if (parent >= 0)
      parent_direction(parent_world, key, direction);
    const float d = lw_aim_distance(position);
    float aim[3] = {position[0], position[1], position[2]};
    Kv_Vector_Scale(direction, d, direction);
    Kv_Vector_Add(aim, direction, aim);
    Kv_Light(name, lw_token("shinefrom"), position, 0);
    Kv_Light(name, lw_token("shineat"), aim, 0);
  } else {
    Kv_Light(name, lw_token("shinefrom"), position, 0);
  }

  if (s->shadow_type == kShadowRayTraced) {
    Kv_Light(name, lw_token("shadowtype"), lw_token("raytrace"), 0);
  } else {
    Kv_Light(name, lw_token("shadowtype"), lw_token("shadowmap"), 0);
    Kv_Light(name, lw_token("shadowmap"), "default", lw_token("enabled"),
             lw_token(s->shadow_type == kShadowMap ? "on" : "off"), 0);
  }
  if (s->shadow_map_size > kDefaultShadowMapSize) {
    int32_t size = s->shadow_map_size;
    Kv_Light(name, lw_token("shadowmap"), "default", lw_token("shadowmapsize"), &size,
             lw_token("useglobalvalues"), lw_token("enabled"), lw_token("off"), 0);
  }
  int32_t decay = s->falloff > 0.0f ? 1 : 0;
  Kv_Light(name, lw_token("decay"), &decay, 0);
  send_light_extensions(s, parent);
  lws_send_light_view_envelopes(name);
  s->light_pending = 0;
}
