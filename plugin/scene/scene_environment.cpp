// The scene as a whole: the ambient light (sent at once), the backdrop and
// the frame range (stored, then sent at the end of the file).
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/file_names.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/common/tokens.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_handlers.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_tokenizer.h"

#include <cmath>
#include <cstdint>

namespace {

// The fixed names of the backdrop's texture and surface are their own
// identifiers, which no LightWave object names its surfaces with.
constexpr const char* KELVRA___BG_TEXTURE_NAME = "KELVRA___BG_TEXTURE_NAME";
constexpr const char* KELVRA___BG_SURFACE_NAME = "KELVRA___BG_SURFACE_NAME";
constexpr const char* kBackdropLayer = "layer_1";
constexpr const char* kAmbientLight = "defaultambient";
constexpr float kTicksPerSecond = 4800.0f;

bool color_present(const float* rgb) { return rgb[0] != -1.0f; }

// A frame number as host time: frame / rate * 4800, truncated toward zero.
int32_t frame_ticks(int32_t frame, float frames_per_second) {
  return lws_truncate_to_int32(static_cast<float>(frame) / frames_per_second * kTicksPerSecond);
}

void solid_background(const float* rgb) {
  Kv_Background(lw_token("colorscheme"), lw_token("color"), 0);
  if (color_present(rgb))
    Kv_Background(lw_token("colorscheme"), lw_token("color"), lw_token("rgb"), rgb, 0);
}

void image_background(const char* image) {
  int32_t image_type = 0;
  Kv_Determine_Image_File_Type(image, &image_type);
  Kv_Texture(KELVRA___BG_TEXTURE_NAME, lw_token("image"), lw_token("textureimage"), image_type,
             image, 1, lw_token("filter"), lw_token("mipmap"), 1, lw_token("wrapu"),
             lw_token("enabled"), lw_token("off"), 1, lw_token("wrapv"), lw_token("enabled"),
             lw_token("off"), 1, 0);
  Kv_Surface(KELVRA___BG_SURFACE_NAME, lw_token("texture"), kBackdropLayer, lw_token("enabled"),
             lw_token("on"), lw_token("texturelink"), KELVRA___BG_TEXTURE_NAME, 1, 0);
  Kv_Background(lw_token("colorscheme"), lw_token("surfacelink"), KELVRA___BG_SURFACE_NAME, 0);
}

void gradient_background(const LWS_Scene_Params* s) {
  float horizon = 0.5f;
  Kv_Background(lw_token("colorscheme"), lw_token("gradient"), lw_token("horiztop"),
                lw_token("enabled"), lw_token("on"), lw_token("horizbot"), lw_token("enabled"),
                lw_token("on"), lw_token("horizpos"), &horizon, 0);
  const float* const colors[4] = {s->zenith_color, s->sky_color, s->ground_color, s->nadir_color};
  const char* const words[4] = {"color1", "color2", "color3", "color4"};
  for (int i = 0; i < 4; ++i)
    if (color_present(colors[i]))
      Kv_Background(lw_token("colorscheme"), lw_token("gradient"), lw_token(words[i]),
                    lw_token("rgb"), colors[i], 0);
}

} // namespace

void lws_set_ambient_color(float* rgb) {
  Kv_Light(kAmbientLight, lw_token("color"), lw_token("rgb"), rgb, 0);
}

void lws_set_ambient_intensity(float intensity) {
  Kv_Light(kAmbientLight, lw_token("intensity"), &intensity, 0);
}

bool lws_handle_AmbientColor() {
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  if (!lws_read_color(rgb))
    return false;
  lws_set_ambient_color(rgb);
  return true;
}

bool lws_handle_AmbIntensity() {
  float intensity = 0.0f;
  if (!lws_read_float(&intensity))
    return false;
  lws_set_ambient_intensity(intensity);
  return true;
}

bool lws_handle_BackdropColor() { return lws_read_color(scn->backdrop_color); }
bool lws_handle_ZenithColor() { return lws_read_color(scn->zenith_color); }
bool lws_handle_SkyColor() { return lws_read_color(scn->sky_color); }
bool lws_handle_GroundColor() { return lws_read_color(scn->ground_color); }
bool lws_handle_NadirColor() { return lws_read_color(scn->nadir_color); }
bool lws_handle_SolidBackdrop() { return lws_read_short(&scn->solid_backdrop); }
bool lws_handle_ZenithOnly() { return lws_read_short(&scn->zenith_only); }

bool lws_handle_BGImage() {
  if (!lw_get_next_token())
    return false;
  if (!lw_copy_string_or_fatal(&scn->bg_image, token_buffer,
                               "Out of memory while copying background image name"))
    return false;
  convert_lw_filename(&scn->bg_image, 0, 1);
  return true;
}

bool lws_handle_FirstFrame() { return lws_read_long(&scn->first_frame); }
bool lws_handle_LastFrame() { return lws_read_long(&scn->last_frame); }
bool lws_handle_FramesPerSecond() {
  if (!lws_read_float(&scn->frames_per_second))
    return false;
  // The rate stays as read; keys are timed at 30 frames a second instead
  // of dividing by 0.
  if (scn->frames_per_second == 0.0f || std::isnan(scn->frames_per_second))
    lw_report(3,
              "FramesPerSecond on line %d is not a rate; keys are timed at 30 frames a "
              "second.\n",
              static_cast<int>(line_num));
  return true;
}
bool lws_handle_FrameStep() { return lws_read_long(&scn->frame_step); }

void lw_output_animation_range() {
  const LWS_Scene_Params* s = scn;
  if (!s || lw_import_keyframe0_only || !s->animated)
    return;
  const float fps = s->frames_per_second;
  int32_t frame_rate = lws_truncate_to_int32(fps);
  // A frame rate whose whole part is below 1 (0, negative, or under one
  // frame a second) leaves the host's animation settings alone, so neither
  // a zero rate nor an infinite time reaches it.
  if (frame_rate < 1)
    return;

  int32_t length = 0, start = 0, end = 0, current = 0, pause = 0, step = 0, host_rate = 0;
  Kv_Inquire_Animation(lw_token("length"), &length, 1, lw_token("starttime"), &start, 1,
                       lw_token("endtime"), &end, 1, lw_token("currtime"), &current, 1,
                       lw_token("framepause"), &pause, 1, lw_token("framestep"), &step, 1,
                       lw_token("framerate"), &host_rate, 1, 0);
  Kv_Animation(lw_token("framerate"), &frame_rate, 0);
  // The host's range only ever widens.
  int32_t first = frame_ticks(s->first_frame, fps);
  if (start > first)
    Kv_Animation(lw_token("starttime"), &first, 0);
  int32_t last = frame_ticks(s->last_frame, fps);
  if (end < last)
    Kv_Animation(lw_token("endtime"), &last, 0);
  // The host's range keeps 0 when FirstFrame is later; the scene's own
  // first frame goes to a host that asks for it.
  if (lws_host_knows("firstframe"))
    Kv_Animation(lw_token("firstframe"), &first, 0);
}

void lw_output_background() {
  const LWS_Scene_Params* s = scn;
  if (!s)
    return;
  if (s->bg_image)
    image_background(s->bg_image);
  else if (s->solid_backdrop == 1)
    solid_background(s->backdrop_color);
  else if (s->zenith_only == 1)
    solid_background(s->zenith_color);
  else
    gradient_background(s);
}
