// The scene's camera: CameraMotion, ZoomFactor, Resolution and CustomSize
// collect its settings; at the end of the file lw_output_camera makes the
// camera "lightwave" from the first key and animates its eye point, aim
// point and bank from every key.
#include "plugin/scene/scene_camera.h"
#include "plugin/common/tokens.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_handlers.h"
#include "plugin/scene/scene_lights.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"
#include "plugin/scene/scene_view_envelopes.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kCameraName = "lightwave";
constexpr float kFocalLength = 5.0f;
constexpr float kWindowSpan = 10.0f; // window = span / zoom factor
constexpr double kMinZoomFactor = 0.001;
constexpr int32_t kDefaultWidth = 480;
constexpr int32_t kDefaultHeight = 360;
// Slots of the camera channel record: eye x, y, z, aim x, y, z, bank.
constexpr int kFirstCameraSlot = 8;
constexpr int kCameraSlotCount = 7;

bool camera_motion_usable() {
  const LW_Motion& m = scn->camera_motion;
  return m.valid && !m.applied && m.key_count != 0 && m.keys;
}

// What lw_get_camera_vectors fills for one key.
struct Camera_View {
  float eye[3];
  float aim[3];
  float up[3];
  float focal_length;
  float window[2];
};

} // namespace

void lw_get_camera_vectors(int32_t index, float* eye, float* aim, float* up, float* focal_length,
                           float* window) {
  if (!camera_motion_usable() || index < 0 || index >= scn->camera_motion.key_count)
    return;
  const LW_Keyframe* key = &scn->camera_motion.keys[index];
  const LW_Keyframe* first = &scn->camera_motion.keys[0];

  int32_t resolution[2] = {kDefaultWidth, kDefaultHeight};
  if (scn->custom_size[0] != -1 && scn->custom_size[1] != -1) {
    resolution[0] = scn->custom_size[0];
    resolution[1] = scn->custom_size[1];
  }
  Kv_Option(lw_token("resolution"), resolution, 0);

  *focal_length = kFocalLength;
  window[0] = kWindowSpan;
  window[1] = kWindowSpan;
  if (scn->zoom_factor > kMinZoomFactor) {
    window[0] = kWindowSpan / scn->zoom_factor;
    window[1] = kWindowSpan / scn->zoom_factor;
  }

  // As for lights, the toolkit's matrix and vector conventions decide the
  // view and up vectors; the plug-in makes these calls.
  float m[16];
  lw_key_rotation_matrix(key, m);
  float view[3] = {0.0f, 0.0f, -1.0f};
  Kv_Vector_Transform(1, 0, 1, 1, 1, 1, view, m, view);
  Kv_Vector_Normalize(view);

  const float d = lw_aim_distance(&first->values[LW_KEY_POSITION_X]);
  for (int i = 0; i < 3; ++i) {
    eye[i] = key->values[LW_KEY_POSITION_X + i];
    aim[i] = eye[i];
  }
  Kv_Vector_Scale(view, d, view);
  Kv_Vector_Add(aim, view, aim);

  up[0] = 0.0f;
  up[1] = 1.0f;
  up[2] = 0.0f;
  Kv_Vector_Transform(1, 0, 1, 1, 1, 1, up, m, up);
  Kv_Vector_Normalize(up);
}

void lw_output_camera() {
  if (!scn || !camera_motion_usable())
    return;
  Camera_View v{};
  lw_get_camera_vectors(0, v.eye, v.aim, v.up, &v.focal_length, v.window);
  Kv_Camera(kCameraName, lw_token("active"), 1, lw_token("focallength"), &v.focal_length, 1,
            lw_token("formmappingtype"), lw_token("type4"), 1, lw_token("lookfrom"), v.eye, 1,
            lw_token("lookat"), v.aim, 1, lw_token("lookup"), v.up, 1, lw_token("projection"),
            lw_token("perspective"), 1, lw_token("window"), v.window, 1, 0);
  if (lw_import_keyframe0_only)
    return;

  Import_IO_Channel_Record channels;
  std::memset(&channels, 0, sizeof channels);
  if (!Import_IO_Get_DefaultCameraAnimationChannelPtrs(kCameraName, &channels))
    return;
  const int32_t key_count = scn->camera_motion.key_count;
  for (int32_t i = 0; i < key_count; ++i) {
    const LW_Keyframe* key = &scn->camera_motion.keys[i];
    lw_get_camera_vectors(i, v.eye, v.aim, v.up, &v.focal_length, v.window);
    // Key times as for objects, so a frame rate of 0 or below gives the
    // same limited times here as there.
    const int32_t time = lw_keyframe_time(key, scn->frames_per_second);
    const float values[kCameraSlotCount] = {
        v.eye[0], v.eye[1], v.eye[2], v.aim[0], v.aim[1], v.aim[2], key->values[LW_KEY_BANK]};
    for (int slot = 0; slot < kCameraSlotCount; ++slot) {
      void* channel = channels.slot[kFirstCameraSlot + slot];
      if (channel)
        lw_send_keyframe_to_toolkit(channel, key, time, values[slot], 0, key->tension,
                                    key->continuity, key->bias, 0.0f, 0.0f);
    }
  }
  Import_IO_OptimizeCameraTransformationChannels(kCameraName);
  // LightWave turns the camera by its heading, pitch and bank between keys;
  // a host that knows the word gets them as an object's channels.
  if (key_count > 1 && lws_host_knows("camerachannels")) {
    Import_IO_Channel_Record motion{};
    Kv_Camera(kCameraName, lw_token("camerachannels"), &motion, 1, 0);
    lw_send_motion_keys(motion, scn->camera_motion);
  }
  lws_send_camera_view_envelopes(kCameraName);
}

bool lws_handle_CameraMotion() {
  // The camera's block: per-object keywords that follow touch no object.
  scn->block = LWS_BLOCK_CAMERA;
  return lw_parse_motion_data(&scn->camera_motion);
}
bool lws_handle_ZoomFactor() {
  return lws_read_view_value(&scn->zoom_factor, &scn->zoom_envelope, "ZoomFactor", "the camera",
                             nullptr);
}
bool lws_handle_Resolution() { return lws_read_short(&scn->resolution); }

bool lws_handle_CustomSize() {
  int16_t width = 0;
  int16_t height = 0;
  if (!lws_read_short(&width) || !lws_read_short(&height))
    return false;
  scn->custom_size[0] = width;
  scn->custom_size[1] = height;
  return true;
}
