// Texture layers and the reflection map of a surface as toolkit textures
// linked into numbered texture slots of the surface.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/limits.h"
#include "plugin/surface/surface_parse_state.h"

#include <cmath>
#include <cstdio>

namespace {

// Texture names start with the channel they act on.
const char* channel_prefix(int16_t channel) {
  switch (channel) {
  case LW_CHANNEL_COLOR:
    return "diffuse color: ";
  case LW_CHANNEL_DIFFUSE:
    return "diffuse intensity: ";
  case LW_CHANNEL_LUMINOSITY:
    return "luminous color: ";
  case LW_CHANNEL_BUMP:
    return "bump: ";
  case LW_CHANNEL_TRANSPARENCY:
    return "trans: ";
  case LW_CHANNEL_SPECULAR:
    return "spec: ";
  default:
    return "";
  }
}

bool is_procedural(const LW_Texture_Struct* layer) {
  return layer->procedural_type != kNotProcedural;
}

// Reflection layers are never output; bump, transparency and specular ones
// need an image, the others an image or a procedural kind.
bool is_output(const LW_Texture_Struct* layer) {
  switch (layer->channel) {
  case LW_CHANNEL_COLOR:
  case LW_CHANNEL_DIFFUSE:
  case LW_CHANNEL_LUMINOSITY:
    return layer->image_name != nullptr || is_procedural(layer);
  case LW_CHANNEL_BUMP:
  case LW_CHANNEL_TRANSPARENCY:
  case LW_CHANNEL_SPECULAR:
    return layer->image_name != nullptr;
  default:
    return false;
  }
}

float channel_multiplier(const LW_Texture_Struct* layer) {
  switch (layer->channel) {
  case LW_CHANNEL_COLOR:
    return is_procedural(layer) ? layer->value : 1.0f;
  case LW_CHANNEL_BUMP:
    return is_procedural(layer) ? layer->amplitude : 1.0f;
  default:
    return layer->value;
  }
}

void output_image_texture(const char* texture, const LW_Texture_Struct* layer, bool wrap_u,
                          bool wrap_v) {
  int32_t image_type = 0;
  Kv_Determine_Image_File_Type(layer->image_name, &image_type);
  Kv_Texture(texture, lw_token("image"), lw_token("textureimage"), image_type, layer->image_name, 1,
             lw_token("filter"), lw_token("mipmap"), 1, lw_token("wrapu"), lw_token("enabled"),
             lw_on_off(wrap_u), 1, lw_token("wrapv"), lw_token("enabled"), lw_on_off(wrap_v), 1, 0);
  // The name as the file writes it (folders and drive included), and the
  // file's own wrap modes, for a host that knows the words.
  if (layer->image_written && Kv_Inquire_Token("writtenas").id != 0)
    Kv_Texture(texture, lw_token("image"), lw_token("writtenas"), layer->image_written, 1, 0);
  if (Kv_Inquire_Token("wrapmodes").id != 0) {
    static const char* const kModes[] = {"black", "clamp", "repeat", "mirror"};
    Kv_Texture(texture, lw_token("image"), lw_token("wrapmodes"),
               lw_token(kModes[layer->wrap_mode_x & 3]), lw_token(kModes[layer->wrap_mode_y & 3]),
               1, 0);
  }
}

void link_texture(const char* surface, const char* slot, const char* texture) {
  Kv_Surface(surface, lw_token("texture"), slot, lw_token("texturelink"), texture, 1, 0);
}

// How the slot's texture modulates the surface, by channel.
void output_slot_modulation(const char* surface, const char* slot, const char* texture,
                            const LW_Texture_Struct* layer, float m) {
  const float op = layer->opacity;
  const float mix = 1.0f - op;
  const Kv_Token texture_word = lw_token("texture"), modulate = lw_token("modulate"),
                 enabled = lw_token("enabled"), on = lw_token("on"), off = lw_token("off"),
                 multiplier = lw_token("multiplier"), color = lw_token("color");
  switch (layer->channel) {
  case LW_CHANNEL_COLOR: {
    const float triple[3] = {m, m, m};
    link_texture(surface, slot, texture);
    Kv_Surface(surface, texture_word, slot, modulate, color, enabled, on, multiplier, color, triple,
               lw_token("colorblend"), lw_token("diffuse"), &op, 1, 0);
    break;
  }
  case LW_CHANNEL_DIFFUSE:
    link_texture(surface, slot, texture);
    Kv_Surface(surface, texture_word, slot, modulate, color, enabled, off, modulate,
               lw_token("diffuse"), enabled, on, multiplier, lw_token("diffuse"), &m,
               lw_token("mix"), lw_token("diffuse"), &mix, 1, 0);
    break;
  case LW_CHANNEL_LUMINOSITY:
    link_texture(surface, slot, texture);
    Kv_Surface(surface, texture_word, slot, modulate, color, enabled, off, modulate,
               lw_token("luminouscolor"), enabled, on, lw_token("colorblend"), lw_token("luminous"),
               &op, 1, 0);
    break;
  case LW_CHANNEL_BUMP: {
    const float b = static_cast<float>(m / 6.0);
    Kv_Surface(surface, texture_word, slot, lw_token("texturelink"), texture, modulate, color,
               enabled, off, modulate, lw_token("bump"), enabled, on, multiplier, lw_token("bumpu"),
               &b, multiplier, lw_token("bumpv"), &b, 1, 0);
    break;
  }
  case LW_CHANNEL_TRANSPARENCY:
    // A transparency map is an inverted opacity map unless LightWave's
    // negative image flag already inverts it.
    Kv_Surface(surface, texture_word, slot, lw_token("texturelink"), texture, lw_token("mix"),
               lw_token("faceopacity"), &mix, modulate, color, enabled, off, modulate,
               lw_token("faceopacity"), enabled, on, modulate, lw_token("faceopacity"),
               lw_token("invert"), enabled, lw_on_off(layer->negative_image == 0), multiplier,
               lw_token("faceopacity"), &m, 1, 0);
    break;
  case LW_CHANNEL_SPECULAR: {
    const float metal = 1.0f;
    Kv_Surface(surface, lw_token("model"), lw_token("phong"), lw_token("metal"), &metal, 1,
               texture_word, slot, lw_token("texturelink"), texture, lw_token("mix"),
               lw_token("specular"), &mix, modulate, color, enabled, off, modulate,
               lw_token("reflectopacity"), enabled, on, multiplier, lw_token("reflectopacity"), &m,
               1, 0);
    break;
  }
  default:
    break;
  }
}

// An image on a UV map: the texture, its slot and, for a host that knows
// the word, the map's name.
void output_uv_layer(const char* surface, const LW_Texture_Struct* layer, int32_t counter) {
  char slot[kSlotNameBytes];
  std::snprintf(slot, sizeof slot, "layer %d", static_cast<int>(counter));
  const bool wrap_u = layer->wrap_x != 0, wrap_v = layer->wrap_y != 0;
  char texture[kNameBytes];
  std::snprintf(texture, sizeof texture, "%s%s%s", channel_prefix(layer->channel),
                layer->image_name, (wrap_u || wrap_v) ? " (wrap)" : "");
  Import_IO_MakeNameUnique(lw_token("texture"), texture, texture);
  texture[kNameBytes - 1] = '\0';
  output_image_texture(texture, layer, wrap_u, wrap_v);
  const Kv_Token uvmap = Kv_Inquire_Token("uvmap");
  if (uvmap.id != 0)
    Kv_Texture(texture, lw_token("image"), uvmap, layer->uv_map, 1, 0);
  output_slot_modulation(surface, slot, texture, layer, channel_multiplier(layer));
}

} // namespace

void lw_output_reflection_map(const LW_Surface_Parse* surface) {
  if (!surface->reflection_image || !(surface->reflection > 0.0f))
    return;
  // Names over the buffer are cut at its 255 characters.
  char texture[kNameBytes];
  std::snprintf(texture, sizeof texture, "rmap: %s", surface->reflection_image);
  int32_t image_type = 0;
  Kv_Determine_Image_File_Type(surface->reflection_image, &image_type);
  Kv_Texture(texture, lw_token("image"), lw_token("textureimage"), image_type,
             surface->reflection_image, 1, lw_token("enabled"), lw_token("on"), 1, 0);
  Kv_Surface(surface->surface, lw_token("sphenvmap"), lw_token("enabled"), lw_token("on"),
             lw_token("reflectcoeff"), &surface->reflection, lw_token("texturelink"), texture,
             lw_token("resetmatrix"), lw_token("rotate"), lw_token("yaxis"), &surface->seam_angle,
             1, 0);
}

void lw_output_texture_layers(const char* surface_name, const LW_Surface_Info* record,
                              const LW_Texture_Struct* layers) {
  // The projection comes from the surface's first image-mapped layer; a
  // surface without one outputs no projected layer, procedural ones
  // included.  Layers on a UV map (LWO2) need no projection.
  const int16_t projection =
      record ? record->projection_type : static_cast<int16_t>(LW_PROJECTION_NONE);
  const bool projected = projection >= LW_PROJECTION_PLANAR && projection <= LW_PROJECTION_CUBIC;
  int32_t counter = 1;
  for (const LW_Texture_Struct* layer = layers; layer; layer = layer->next) {
    if (layer->uv_map) {
      if (layer->image_name && is_output(layer))
        output_uv_layer(surface_name, layer, counter++);
      continue;
    }
    if (!projected)
      continue;
    bool wrap_u = layer->wrap_x != 0;
    bool wrap_v = layer->wrap_y != 0;
    // Spheres wrap both ways and cylinders around their axis, whatever the
    // layer says.
    if (projection == LW_PROJECTION_SPHERICAL)
      wrap_u = wrap_v = true;
    else if (projection == LW_PROJECTION_CYLINDRICAL)
      wrap_u = true;
    const float m = channel_multiplier(layer);
    if (!is_output(layer))
      continue;

    char slot[kSlotNameBytes];
    std::snprintf(slot, sizeof slot, "layer %d", static_cast<int>(counter++));
    // Names over the buffer are cut at its 255 characters, the suffix first.
    char texture[kNameBytes];
    if (is_procedural(layer))
      std::snprintf(texture, sizeof texture, "%s%s", channel_prefix(layer->channel),
                    layer->type_name);
    else
      std::snprintf(texture, sizeof texture, "%s%s%s", channel_prefix(layer->channel),
                    layer->image_name, (wrap_u || wrap_v) ? " (wrap)" : "");
    Import_IO_MakeNameUnique(lw_token("texture"), texture, texture);
    texture[kNameBytes - 1] = '\0';

    if (is_procedural(layer))
      LW_Output_Procedural_Texture(surface_name, slot, texture, layer);
    else
      output_image_texture(texture, layer, wrap_u, wrap_v);
    output_slot_modulation(surface_name, slot, texture, layer, m);
    LW_Output_UV_Scale_Values(surface_name, slot, layer, projection);
  }
}

void LW_Output_UV_Scale_Values(const char* surface_name, const char* slot_name,
                               const LW_Texture_Struct* layer, int16_t projection_type) {
  if (!layer->image_name || is_procedural(layer))
    return;
  // Cylindrical and spherical images give their repeat counts around (and,
  // on a sphere, up) the axis in the first two parameters; the toolkit
  // scales by their inverses.
  constexpr float kSmallest = 0.000001f;
  float u = 1.0f, v = 1.0f;
  if (projection_type == LW_PROJECTION_CYLINDRICAL) {
    if (std::fabs(layer->param[0]) > kSmallest)
      u = 1.0f / layer->param[0];
  } else if (projection_type == LW_PROJECTION_SPHERICAL) {
    if (std::fabs(layer->param[0]) > kSmallest)
      u = 1.0f / layer->param[0];
    if (std::fabs(layer->param[1]) > kSmallest)
      v = 1.0f / layer->param[1];
  }
  Kv_Surface(surface_name, lw_token("texture"), slot_name, lw_token("uscale"), &u,
             lw_token("vscale"), &v, 0);
}
