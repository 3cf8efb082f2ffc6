// What the handlers of one SURF chunk share: the bounded sub-chunk reader
// and the chunk's working values.
#pragma once

#include "host/kv_toolkit.h"
#include "plugin/common/limits.h"
#include "plugin/common/reader_record.h"
#include "plugin/surface/surface_info.h"
#include "plugin/surface/texture_layers.h"

#include <cstdint>

constexpr int32_t kSubChunkHeaderBytes = 6; // four-character name and 16-bit size

// One sub-chunk's data: every read is bounded by `left`, the bytes of the
// sub-chunk not yet consumed.  A read that does not fit consumes nothing
// and fails; the chunk loop skips whatever a handler leaves.
struct LW_Sub_Chunk {
  LW_Reader* stream;
  int32_t left;
};

bool lw_sub_uword(LW_Sub_Chunk* sub, uint16_t* out);
// count big-endian floats; false when they do not fit or get_FLOAT failed
// (it has reported the read error), out then unchanged.
bool lw_sub_floats(LW_Sub_Chunk* sub, int32_t count, float* out);
// Four bytes red, green, blue, unused as a colour of 0..1 components.
bool lw_sub_color(LW_Sub_Chunk* sub, float* rgb);
// A zero-terminated name into a kChunkNameBytes buffer; the pad byte is
// left to the chunk loop.
void lw_sub_name(LW_Sub_Chunk* sub, char* buffer);
// A name as a string copy in slot (a previous copy released), converted
// with image rules to a lower-case file name; false when the toolkit had
// no memory for the copy.
bool lw_sub_image_name(LW_Sub_Chunk* sub, char** slot);
// The same, keeping the name as the file writes it in `written` as well.
bool lw_sub_image_name_written(LW_Sub_Chunk* sub, char** slot, char** written);
// Releases a string copy; the slot becomes null.
void lw_release_name(char** slot);
// Consumes the rest of the sub-chunk (fewer bytes when the file ends first).
void lw_sub_skip(LW_Sub_Chunk* sub);

struct LW_Surface_Parse {
  char surface[kNameBytes]; // the toolkit name of every call
  LW_Surface_Info* record;  // may be null
  float luminosity;
  float diffuse;
  float specular;
  float reflection;
  float transparency;
  int32_t glossiness;
  float refraction_index;
  float seam_angle;
  float edge_threshold;
  float smoothing_angle; // degrees
  char* reflection_image;
  int16_t color_highlights;
  int16_t opaque_edge;
  int16_t transparent_edge;
  int16_t double_sided;          // FLAG bit 8
  int16_t additive;              // FLAG bit 9
  LW_Texture_Struct* layers;     // file order
  LW_Texture_Struct* last_layer; // the layer parameter sub-chunks apply to
};

// A sub-chunk handler; false only when the chunk must be given up (no
// memory for a texture layer or one of its names).
using LW_Sub_Chunk_Handler = bool (*)(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);

// Surface attribute sub-chunks (surface_attributes.cpp).
bool lw_surf_colr(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_flag(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_lumi(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_vlum(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_diff(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_vdif(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_spec(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_vspc(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_refl(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_vrfl(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tran(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_vtrn(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_glos(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_rimg(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_rflt(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_rsan(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_rind(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_edge(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_sman(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);

// Texture sub-chunks (texture_layers.cpp).  A start sub-chunk (CTEX, ...)
// begins a layer of its channel; TSPn/TFPn are float parameters, TIPn
// 16-bit fractions.
bool lw_start_texture_layer(LW_Surface_Parse* surface, LW_Sub_Chunk* sub,
                            LW_Texture_Channel channel);
bool lw_read_texture_param(LW_Surface_Parse* surface, LW_Sub_Chunk* sub, int n, bool fraction);
template <LW_Texture_Channel channel>
bool lw_surf_texture_start(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  return lw_start_texture_layer(surface, sub, channel);
}
template <int n> bool lw_surf_float_param(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  return lw_read_texture_param(surface, sub, n, false);
}
template <int n> bool lw_surf_fraction_param(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  return lw_read_texture_param(surface, sub, n, true);
}
bool lw_surf_timg(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_twrp(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tflg(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tsiz(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tctr(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tfal(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tvel(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tclr(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tval(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tamp(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_tfrq(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_talp(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_taas(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);
bool lw_surf_topc(LW_Surface_Parse* surface, LW_Sub_Chunk* sub);

// End-of-chunk calls of the surface (surface_attributes.cpp).
void lw_output_surface_shading(const LW_Surface_Parse* surface);
void lw_output_surface_opacity(const LW_Surface_Parse* surface);
// Double-sided and additive, for a host that knows the words (one call,
// after the opacity's; nothing for a host that does not).
void lw_output_surface_sides(const LW_Surface_Parse* surface);

// Texture output (texture_output.cpp, procedural_textures.cpp).
void lw_output_reflection_map(const LW_Surface_Parse* surface);
void lw_output_texture_layers(const char* surface_name, const LW_Surface_Info* record,
                              const LW_Texture_Struct* layers);
void LW_Output_UV_Scale_Values(const char* surface_name, const char* slot_name,
                               const LW_Texture_Struct* layer, int16_t projection_type);
void LW_Output_Procedural_Texture(const char* surface_name, const char* slot_name,
                                  const char* texture_name, const LW_Texture_Struct* layer);

inline Kv_Token lw_token(const char* word) { return Kv_Inquire_Token(word); }
inline Kv_Token lw_on_off(bool on) { return Kv_Inquire_Token(on ? "on" : "off"); }
