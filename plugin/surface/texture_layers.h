// Texture layers of a SURF chunk: one record per texture start sub-chunk
// (CTEX, DTEX, ...), filled by the parameter sub-chunks that follow it.
#pragma once

#include "plugin/surface/surface_info.h"

#include <cstdint>

// The surface channel a texture acts on, set by its start sub-chunk.
enum LW_Texture_Channel : int16_t {
  LW_CHANNEL_COLOR = 0,
  LW_CHANNEL_DIFFUSE = 1,
  LW_CHANNEL_SPECULAR = 2,
  LW_CHANNEL_REFLECTION = 3,
  LW_CHANNEL_TRANSPARENCY = 4,
  LW_CHANNEL_LUMINOSITY = 5,
  LW_CHANNEL_BUMP = 6
};

// The procedural kinds LightWave names in a texture's type, by index.
constexpr int16_t kNotProcedural = -1;
constexpr int16_t kProceduralKinds = 13;
extern const char* const lw_procedural_type_names[kProceduralKinds];

struct LW_Texture_Struct {
  int16_t channel;     // LW_Texture_Channel
  char* image_name;    // TIMG, converted to a local name; null when none
  char* image_written; // TIMG as the file writes it (for the writtenas extension)
  float size[3];
  float center[3]; // TCTR with z negated
  float falloff[3];
  float velocity[3];
  float color[3];
  float value; // TVAL / 256
  float amplitude;
  int16_t num_frequencies;
  float aa_strength;
  float opacity; // 0..1
  float param[3];
  int16_t procedural_type; // index into lw_procedural_type_names, or kNotProcedural
  uint16_t flags;          // the TFLG word
  uint8_t wrap_x;          // 1 by default, else TWRP width AND 2
  uint8_t wrap_y;
  uint8_t wrap_mode_x, wrap_mode_y; // TWRP as read: 0 black, 1 clamp, 2 repeat, 3 mirror
  uint8_t axis_x;
  uint8_t axis_y;
  uint8_t axis_z;
  uint8_t world_coords;
  uint8_t negative_image;
  uint8_t pixel_blending;
  uint8_t antialiasing;
  char* type_name; // never null in a list that is traced or output
  char* uv_map;    // an LWO2 layer of UV projection: the map's name, else null
  LW_Texture_Struct* next;
};

// Every field to its default except channel and next.
LW_Texture_Struct* LW_Init_Texture_Struct(LW_Texture_Struct* layer);
// Releases every record of the list with its texts; the head becomes null.
void LW_Cleanup_Texture_Struct_List(LW_Texture_Struct** head);

// Completes the surface record at the end of its SURF chunk: smoothing
// angle, the first layer's axis flags, the first procedural layer and the
// projection of the first image-mapped layer.
void lw_complete_surface_info(LW_Surface_Info* record, LW_Texture_Struct* layers,
                              float smoothing_angle);

// The trace lines of every layer (only when tracing).
void lw_trace_texture_layers(const char* surface_name, const LW_Texture_Struct* layers);
