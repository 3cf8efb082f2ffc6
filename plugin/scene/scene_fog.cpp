// The scene's fog: LWSC 1's keywords and the call that sends it.
#include "plugin/scene/scene_fog.h"

#include "host/kv_toolkit.h"
#include "plugin/common/report.h"
#include "plugin/common/tokens.h"
#include "plugin/scene/scene_extensions.h"
#include "plugin/scene/scene_tokenizer.h"

#include <cmath>

LWS_Fog lws_fog = {};

namespace {

constexpr const char* kFogWord = "fog";
constexpr const char* kTypeWords[4] = {"none", "linear", "nonlinear1", "nonlinear2"};

float at_least_zero(float v, float fallback) {
  if (!std::isfinite(v))
    return v > 0.0f ? 3.0e38f : fallback;
  return v < 0.0f ? 0.0f : v;
}

float unit_amount(float v, float fallback) {
  if (std::isnan(v))
    return fallback;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

void lws_fog_reset() {
  lws_fog = LWS_Fog{-1, 0.0f, 1.0f, 0.0f, 1.0f, {130 / 255.0f, 130 / 255.0f, 140 / 255.0f}, 0};
}

bool lws_fog_wanted() { return lws_host_knows(kFogWord); }

void lws_output_fog() {
  const LWS_Fog& f = lws_fog;
  if (f.type <= 0 || !lws_fog_wanted())
    return;
  if (f.type > 3) {
    lw_report(3, "The scene's FogType %d is not a LightWave fog type (0 to 3); no fog is sent.\n",
              static_cast<int>(f.type));
    return;
  }
  // A distance below 0 is sent as 0 and an amount kept to 0..1, the values
  // fog can have; a value that is not a number keeps its default.
  float distance[2] = {at_least_zero(f.min_distance, 0.0f), at_least_zero(f.max_distance, 1.0f)};
  float amount[2] = {unit_amount(f.min_amount, 0.0f), unit_amount(f.max_amount, 1.0f)};
  float rgb[3] = {f.color[0], f.color[1], f.color[2]};
  Kv_Background(lw_token(kFogWord), lw_token("type"), lw_token(kTypeWords[f.type]),
                lw_token("distance"), distance, lw_token("amount"), amount, lw_token("rgb"), rgb,
                lw_token("backdrop"), lw_token(f.backdrop ? "on" : "off"), 0);
}

bool lws_handle_FogType() {
  if (!lws_fog_wanted())
    return true; // the value is passed over, as for an ignored keyword
  int32_t type = 0;
  if (!lws_read_long(&type))
    return false;
  lws_fog.type = type;
  return true;
}

bool lws_handle_FogMinDist() {
  if (!lws_fog_wanted())
    return true;
  return lws_read_float(&lws_fog.min_distance);
}

bool lws_handle_FogMaxDist() {
  if (!lws_fog_wanted())
    return true;
  return lws_read_float(&lws_fog.max_distance);
}

bool lws_handle_FogColor() {
  if (!lws_fog_wanted())
    return true;
  return lws_read_color(lws_fog.color);
}

// LightWave 5 writes the word alone when the backdrop is fogged; a number
// after it on the same line (as the newer formats write it) is read as the
// flag, anything else is left to the keyword loop.
bool lws_handle_BackdropFog() {
  if (!lws_fog_wanted())
    return true;
  const char* p = curr_buf_ptr;
  while (p && (*p == ' ' || *p == '\t'))
    ++p;
  const bool number = p && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.');
  if (!number) {
    lws_fog.backdrop = 1;
    return true;
  }
  int32_t flag = 0;
  if (!lws_read_long(&flag))
    return false;
  lws_fog.backdrop = flag != 0 ? 1 : 0;
  return true;
}
