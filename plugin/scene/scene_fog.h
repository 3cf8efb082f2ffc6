// The scene's fog (docs/scene-extensions.md, word `fog`): read only for a
// host that knows the word, kept here, and sent once at the end of the
// scene, after the backdrop.  LWSC 1 reads it through the handlers below,
// LWSC 2 to 5 through lws_fog_line (scene_lwsc3_reader.cpp).
#pragma once

#include <cstdint>

struct LWS_Fog {
  int32_t type;       // FogType: 0 none, 1 linear, 2 nonlinear 1, 3 nonlinear 2; -1 not read
  float min_distance; // 0
  float max_distance; // 1
  float min_amount;   // 0 (LWSC 1 has no amounts)
  float max_amount;   // 1
  float color[3];     // 130, 130, 140 of 255, LightWave's default
  int16_t backdrop;   // BackdropFog: the backdrop is fogged too; 0
};
extern LWS_Fog lws_fog;

// Every field to its default; called at the start of each scene read.
void lws_fog_reset();
// True when the host takes the fog (asks Kv_Inquire_Token).
bool lws_fog_wanted();
// Kv_Background (fog, ...) for a scene with fog (types 1 to 3), nothing
// otherwise; a type LightWave does not have is told and sends nothing.
void lws_output_fog();

// LWSC 1: FogType, FogMinDist, FogMaxDist, FogColor, BackdropFog.  For a
// host without the word the values are passed over as stray tokens, as for
// an ignored keyword.
bool lws_handle_FogType();
bool lws_handle_FogMinDist();
bool lws_handle_FogMaxDist();
bool lws_handle_FogColor();
bool lws_handle_BackdropFog();
