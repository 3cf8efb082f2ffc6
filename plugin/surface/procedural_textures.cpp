// LightWave procedural textures as the toolkit's built-in procedurals.
#include "host/kv_toolkit.h"
#include "plugin/surface/surface_parse_state.h"

namespace {

enum Procedural_Kind : int16_t {
  PROCEDURAL_CHECKERBOARD = 0,
  PROCEDURAL_GRID = 1,
  PROCEDURAL_FRACTAL_NOISE = 6,
  PROCEDURAL_LAST_WITH_TEXTURE = 9 // Ripples, Fractal Bumps and Crumple (10 to 12) get no texture
};

} // namespace

void LW_Output_Procedural_Texture(const char* surface_name, const char* slot_name,
                                  const char* texture_name, const LW_Texture_Struct* layer) {
  const int16_t kind = layer->procedural_type;
  if (kind < 0 || kind > PROCEDURAL_LAST_WITH_TEXTURE)
    return;
  float color1[3] = {1.0f, 1.0f, 1.0f};
  float color2[3] = {0.0f, 0.0f, 0.0f};
  float surface_color[3] = {1.0f, 1.0f, 1.0f}; // kept when the toolkit reports none
  Kv_Inquire_Surface(surface_name, lw_token("color"), surface_color, 0);
  const char* name = "off";
  float param1 = 1.0f;
  float param2 = 1.0f;
  switch (kind) {
  case PROCEDURAL_CHECKERBOARD:
    name = "checker";
    for (int i = 0; i < 3; ++i)
      color2[i] = surface_color[i];
    break;
  case PROCEDURAL_GRID:
    name = "grid";
    for (int i = 0; i < 3; ++i) {
      color1[i] = surface_color[i];
      color2[i] = layer->color[i];
    }
    // The grid has no second parameter of its own; it passes 1.0 as the
    // other kinds do.
    param1 = static_cast<float>(layer->param[0] / 2.0);
    break;
  case PROCEDURAL_FRACTAL_NOISE:
    name = "rawturbulence";
    for (int i = 0; i < 3; ++i) {
      color1[i] = layer->color[i];
      color2[i] = surface_color[i];
    }
    param1 = 1.6f;
    param2 = 0.4f;
    break;
  default: // known kinds without a toolkit counterpart get the "off" texture
    break;
  }
  Kv_Texture(texture_name, lw_token("procedural"), lw_token("name"), name, 1, lw_token("color1"),
             lw_token("rgb"), color1, 1, lw_token("color2"), lw_token("rgb"), color2, 1,
             lw_token("param1"), &param1, 1, lw_token("param2"), &param2, 1, 0);
  Kv_Surface(surface_name, lw_token("texture"), slot_name, lw_token("texturelink"), texture_name,
             lw_token("scale"), layer->size, lw_token("translate"), layer->center,
             lw_token("worldspace"), lw_token("enabled"), lw_on_off(layer->world_coords != 0), 0);
}
