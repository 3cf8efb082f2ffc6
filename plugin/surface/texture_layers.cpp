// Texture layer records: the start and parameter sub-chunks of a SURF
// chunk, the procedural classification, the surface record's completion
// and the texture trace.
#include "plugin/surface/texture_layers.h"

#include "plugin/common/string_slots.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/report.h"
#include "plugin/surface/surface_parse_state.h"

#include <cstring>

const char* const lw_procedural_type_names[kProceduralKinds] = {
    "Checkerboard", "Grid",  "Dots",  "Marble",  "Wood",          "Underwater", "Fractal Noise",
    "Bump Array",   "Crust", "Veins", "Ripples", "Fractal Bumps", "Crumple"};

namespace {

// Image-map texture types by projection number (planar, spherical,
// cylindrical, cubic).
constexpr const char* kImageMapTypeNames[] = {"Planar Image Map", "Spherical Image Map",
                                              "Cylindrical Image Map", "Cubic Image Map"};

// Index of `name` in `names`, or -1; texture types compare whole and
// case-sensitively.
int16_t index_of(const char* name, const char* const* names, int16_t count) {
  for (int16_t i = 0; i < count; ++i)
    if (std::strcmp(name, names[i]) == 0)
      return i;
  return -1;
}

// A parameter sub-chunk before any start sub-chunk has no layer to go to;
// the chunk loop then consumes it unread.
LW_Texture_Struct* current(LW_Surface_Parse* surface) { return surface->last_layer; }

bool read_vector(LW_Surface_Parse* surface, LW_Sub_Chunk* sub,
                 float (LW_Texture_Struct::*field)[3]) {
  if (LW_Texture_Struct* layer = current(surface))
    lw_sub_floats(sub, 3, layer->*field);
  return true;
}

bool read_scalar(LW_Surface_Parse* surface, LW_Sub_Chunk* sub, float LW_Texture_Struct::*field) {
  if (LW_Texture_Struct* layer = current(surface))
    lw_sub_floats(sub, 1, &(layer->*field));
  return true;
}

} // namespace

LW_Texture_Struct* LW_Init_Texture_Struct(LW_Texture_Struct* layer) {
  const int16_t channel = layer->channel;
  LW_Texture_Struct* const next = layer->next;
  std::memset(layer, 0, sizeof *layer);
  layer->channel = channel;
  layer->next = next;
  layer->aa_strength = 1.0f;
  layer->opacity = 1.0f;
  layer->procedural_type = kNotProcedural;
  layer->wrap_x = 1;
  layer->wrap_y = 1;
  layer->wrap_mode_x = 2;
  layer->wrap_mode_y = 2;
  return layer;
}

void LW_Cleanup_Texture_Struct_List(LW_Texture_Struct** head) {
  LW_Texture_Struct* layer = *head;
  while (layer) {
    LW_Texture_Struct* const next = layer->next;
    if (layer->type_name)
      Kv_Free_Memory(layer->type_name);
    if (layer->image_name)
      Kv_Free_Memory(layer->image_name);
    if (layer->uv_map)
      Kv_Free_Memory(layer->uv_map);
    if (layer->image_written)
      Kv_Free_Memory(layer->image_written);
    Kv_Free_Memory(layer);
    layer = next;
  }
  *head = nullptr;
}

bool lw_start_texture_layer(LW_Surface_Parse* surface, LW_Sub_Chunk* sub,
                            LW_Texture_Channel channel) {
  auto* layer = static_cast<LW_Texture_Struct*>(Kv_Alloc_Memory(1, 1, sizeof(LW_Texture_Struct)));
  // Out of memory in the object reader is fatal, so no layer is silently lost.
  if (!layer) {
    lw_report_fatal("Out of memory while allocating texture layer");
    return false;
  }
  layer->next = nullptr;
  // The list keeps its last record, so appending stays constant time.
  if (surface->last_layer)
    surface->last_layer->next = layer;
  else
    surface->layers = layer;
  surface->last_layer = layer;
  LW_Init_Texture_Struct(layer);
  char type_name[kChunkNameBytes];
  lw_sub_name(sub, type_name);
  layer->channel = channel;
  return lw_copy_string_or_fatal(&layer->type_name, type_name,
                                 "Out of memory while copying texture type name");
}

bool lw_read_texture_param(LW_Surface_Parse* surface, LW_Sub_Chunk* sub, int n, bool fraction) {
  LW_Texture_Struct* layer = current(surface);
  uint16_t v = 0;
  if (!layer)
    return true;
  if (!fraction)
    lw_sub_floats(sub, 1, &layer->param[n]);
  else if (lw_sub_uword(sub, &v))
    layer->param[n] = static_cast<float>(v / 256.0);
  return true;
}

bool lw_surf_timg(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  if (!layer)
    return true;
  if (!lw_sub_image_name_written(sub, &layer->image_name, &layer->image_written))
    return false;
  // "(none)" is how LightWave writes a texture without an image; an empty
  // name (or one ending in a separator) names no image either.
  if (layer->image_name[0] == '\0' || std::strcmp(layer->image_name, "(none)") == 0)
    lw_release_name(&layer->image_name);
  return true;
}

bool lw_surf_twrp(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  uint16_t width = 0, height = 0;
  if (!layer || sub->left < 4)
    return true;
  lw_sub_uword(sub, &width);
  lw_sub_uword(sub, &height);
  // Wrap modes 2 (repeat) and 3 (mirror) wrap; 0 (black) and 1 (clamp) do not.
  layer->wrap_x = static_cast<uint8_t>(width & 2);
  layer->wrap_y = static_cast<uint8_t>(height & 2);
  layer->wrap_mode_x = static_cast<uint8_t>(width & 3);
  layer->wrap_mode_y = static_cast<uint8_t>(height & 3);
  return true;
}

bool lw_surf_tflg(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  uint16_t flags = 0;
  if (!layer || !lw_sub_uword(sub, &flags))
    return true;
  const auto bit = [flags](int n) { return static_cast<uint8_t>((flags >> n) & 1); };
  layer->flags = flags;
  layer->axis_x = bit(0);
  layer->axis_y = bit(1);
  layer->axis_z = bit(2);
  layer->world_coords = bit(3);
  layer->negative_image = bit(4);
  layer->pixel_blending = bit(5);
  layer->antialiasing = bit(6);
  return true;
}

bool lw_surf_tsiz(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  return read_vector(s, sub, &LW_Texture_Struct::size);
}

bool lw_surf_tctr(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  // LightWave's z axis points the other way.
  if (layer && lw_sub_floats(sub, 3, layer->center))
    layer->center[2] = -layer->center[2];
  return true;
}

bool lw_surf_tfal(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  return read_vector(s, sub, &LW_Texture_Struct::falloff);
}

bool lw_surf_tvel(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  return read_vector(s, sub, &LW_Texture_Struct::velocity);
}

bool lw_surf_tclr(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  if (LW_Texture_Struct* layer = current(s))
    lw_sub_color(sub, layer->color);
  return true;
}

bool lw_surf_tval(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  uint16_t v = 0;
  if (layer && lw_sub_uword(sub, &v))
    layer->value = static_cast<float>(v / 256.0);
  return true;
}

bool lw_surf_tamp(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  return read_scalar(s, sub, &LW_Texture_Struct::amplitude);
}

bool lw_surf_tfrq(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  uint16_t v = 0;
  if (layer && lw_sub_uword(sub, &v))
    layer->num_frequencies = static_cast<int16_t>(v);
  return true;
}

bool lw_surf_talp(LW_Surface_Parse*, LW_Sub_Chunk* sub) {
  // The alpha image is not converted.
  lw_sub_skip(sub);
  return true;
}

bool lw_surf_taas(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  return read_scalar(s, sub, &LW_Texture_Struct::aa_strength);
}

bool lw_surf_topc(LW_Surface_Parse* s, LW_Sub_Chunk* sub) {
  LW_Texture_Struct* layer = current(s);
  if (!layer || !lw_sub_floats(sub, 1, &layer->opacity))
    return true;
  if (layer->opacity > 1.0f)
    layer->opacity = 1.0f;
  else if (layer->opacity < 0.0f)
    layer->opacity = 0.0f;
  return true;
}

void lw_complete_surface_info(LW_Surface_Info* record, LW_Texture_Struct* layers,
                              float smoothing_angle) {
  record->smooth_angle = smoothing_angle;
  // The texture axis of the instance projection is the first layer's,
  // whatever its channel or kind.
  record->axis_x_flag = layers ? layers->axis_x : 0;
  record->axis_y_flag = layers ? layers->axis_y : 0;
  record->axis_z_flag = layers ? layers->axis_z : 0;
  record->world_coords_flag = layers ? layers->world_coords : 0;

  // Only the first procedural layer is recognised; later ones count as
  // image layers.
  for (LW_Texture_Struct* layer = layers; layer; layer = layer->next) {
    layer->procedural_type = index_of(layer->type_name, lw_procedural_type_names, kProceduralKinds);
    if (layer->procedural_type != kNotProcedural) {
      std::memcpy(record->projection_center, layer->center, sizeof layer->center);
      std::memcpy(record->projection_size, layer->size, sizeof layer->size);
      break;
    }
  }

  record->projection_type = LW_PROJECTION_NONE;
  for (const LW_Texture_Struct* layer = layers; layer; layer = layer->next) {
    const int16_t type = index_of(layer->type_name, kImageMapTypeNames, 4);
    if (type < 0)
      continue;
    record->projection_type = type;
    std::memcpy(record->projection_center, layer->center, sizeof layer->center);
    std::memcpy(record->projection_size, layer->size, sizeof layer->size);
    record->projection_valid = 1;
    break;
  }
}

void lw_trace_texture_layers(const char* surface_name, const LW_Texture_Struct* layers) {
  static constexpr const char* kHeaders[] = {
      "\t\tColor texture info:\n",       "\t\tDiffuse texture info:\n",
      "\t\tSpecular texture info:\n",    "\t\tReflection texture info:\n",
      "\t\tTranparency texture info:\n", "\t\tLuminous texture info:\n",
      "\t\tBump texture info:\n"};
  if (!lw_tracing() || !layers)
    return;
  lw_trace("\tTexture descriptions for surface '%s':\n", surface_name);
  for (const LW_Texture_Struct* t = layers; t; t = t->next) {
    if (t->channel >= 0 && t->channel <= LW_CHANNEL_BUMP)
      lw_trace("%s", kHeaders[t->channel]);
    lw_trace("\t\t\tTexture description = %s\n", t->type_name);
    if (t->image_name)
      lw_trace("\t\t\tImage filename = %s\n", t->image_name);
    lw_trace("\t\t\tTexture's color = (%g, %g, %g)\n", t->color[0], t->color[1], t->color[2]);
    lw_trace("\t\t\tTexture's size = (%g, %g, %g)\n", t->size[0], t->size[1], t->size[2]);
    lw_trace("\t\t\tTexture's center = (%g, %g, %g)\n", t->center[0], t->center[1], t->center[2]);
    lw_trace("\t\t\tTexture's falloff = (%g, %g, %g)\n", t->falloff[0], t->falloff[1],
             t->falloff[2]);
    lw_trace("\t\t\tTexture's velocity = (%g, %g, %g)\n", t->velocity[0], t->velocity[1],
             t->velocity[2]);
    lw_trace("\t\t\tIntensity = %g\n", t->value);
    lw_trace("\t\t\tAmplitude = %g\n", t->amplitude);
    lw_trace("\t\t\tNumber of frequencies/wave sources = %d\n", t->num_frequencies);
    lw_trace("\t\t\tParameter 1 = %g\n", t->param[0]);
    lw_trace("\t\t\tParameter 2 = %g\n", t->param[1]);
    lw_trace("\t\t\tParameter 3 = %g\n", t->param[2]);
    lw_trace("\t\t\tWrap X flag = %d\n", t->wrap_x);
    lw_trace("\t\t\tWrap Y flag = %d\n", t->wrap_y);
    lw_trace("\t\t\tX axis flag = %d\n", t->axis_x);
    lw_trace("\t\t\tY axis flag = %d\n", t->axis_y);
    lw_trace("\t\t\tZ axis flag = %d\n", t->axis_z);
    lw_trace("\t\t\tWorld coordinates flag = %d\n", t->world_coords);
    lw_trace("\t\t\tNegative image flag = %d\n", t->negative_image);
    lw_trace("\t\t\tPixel blending flag = %d\n", t->pixel_blending);
    lw_trace("\t\t\tAntialiasing flag = %d\n", t->antialiasing);
    lw_trace("\t\t\tTexture flag = 0x%x\n", t->flags);
  }
}
