// One SURF chunk of an object file: the sub-chunk loop and the calls made
// at the chunk's end.
#include "plugin/surface/surface_parser.h"
#include "plugin/common/four_cc.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/surface/surface_parse_state.h"

#include <cstring>

namespace {

struct Sub_Chunk_Entry {
  uint32_t id;
  LW_Sub_Chunk_Handler handler;
};

constexpr Sub_Chunk_Entry kSubChunks[] = {
    {fourcc("COLR"), lw_surf_colr},
    {fourcc("FLAG"), lw_surf_flag},
    {fourcc("LUMI"), lw_surf_lumi},
    {fourcc("VLUM"), lw_surf_vlum},
    {fourcc("DIFF"), lw_surf_diff},
    {fourcc("VDIF"), lw_surf_vdif},
    {fourcc("SPEC"), lw_surf_spec},
    {fourcc("VSPC"), lw_surf_vspc},
    {fourcc("REFL"), lw_surf_refl},
    {fourcc("VRFL"), lw_surf_vrfl},
    {fourcc("TRAN"), lw_surf_tran},
    {fourcc("VTRN"), lw_surf_vtrn},
    {fourcc("GLOS"), lw_surf_glos},
    {fourcc("RIMG"), lw_surf_rimg},
    {fourcc("RFLT"), lw_surf_rflt},
    {fourcc("RSAN"), lw_surf_rsan},
    {fourcc("RIND"), lw_surf_rind},
    {fourcc("EDGE"), lw_surf_edge},
    {fourcc("SMAN"), lw_surf_sman},
    {fourcc("LTEX"), lw_surf_texture_start<LW_CHANNEL_LUMINOSITY>},
    {fourcc("CTEX"), lw_surf_texture_start<LW_CHANNEL_COLOR>},
    {fourcc("DTEX"), lw_surf_texture_start<LW_CHANNEL_DIFFUSE>},
    {fourcc("STEX"), lw_surf_texture_start<LW_CHANNEL_SPECULAR>},
    {fourcc("RTEX"), lw_surf_texture_start<LW_CHANNEL_REFLECTION>},
    {fourcc("TTEX"), lw_surf_texture_start<LW_CHANNEL_TRANSPARENCY>},
    {fourcc("BTEX"), lw_surf_texture_start<LW_CHANNEL_BUMP>},
    {fourcc("TIMG"), lw_surf_timg},
    {fourcc("TWRP"), lw_surf_twrp},
    {fourcc("TFLG"), lw_surf_tflg},
    {fourcc("TSIZ"), lw_surf_tsiz},
    {fourcc("TCTR"), lw_surf_tctr},
    {fourcc("TFAL"), lw_surf_tfal},
    {fourcc("TVEL"), lw_surf_tvel},
    {fourcc("TCLR"), lw_surf_tclr},
    {fourcc("TVAL"), lw_surf_tval},
    {fourcc("TAMP"), lw_surf_tamp},
    {fourcc("TFRQ"), lw_surf_tfrq},
    {fourcc("TSP0"), lw_surf_float_param<0>},
    {fourcc("TFP0"), lw_surf_float_param<0>},
    {fourcc("TSP1"), lw_surf_float_param<1>},
    {fourcc("TFP1"), lw_surf_float_param<1>},
    {fourcc("TSP2"), lw_surf_float_param<2>},
    {fourcc("TFP2"), lw_surf_float_param<2>},
    {fourcc("TIP0"), lw_surf_fraction_param<0>},
    {fourcc("TIP1"), lw_surf_fraction_param<1>},
    {fourcc("TIP2"), lw_surf_fraction_param<2>},
    {fourcc("TALP"), lw_surf_talp},
    {fourcc("TAAS"), lw_surf_taas},
    {fourcc("TOPC"), lw_surf_topc}};

LW_Sub_Chunk_Handler find_handler(const unsigned char* name) {
  const uint32_t id = static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
                      static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
  for (const Sub_Chunk_Entry& entry : kSubChunks)
    if (entry.id == id)
      return entry.handler;
  return nullptr;
}

void start_values(LW_Surface_Parse* surface, const char* name, LW_Surface_Info* record) {
  std::memset(surface, 0, sizeof *surface);
  // Names over the buffer keep their first 255 characters.
  std::strncpy(surface->surface, name ? name : "", kNameBytes - 1);
  surface->surface[kNameBytes - 1] = '\0';
  surface->record = record;
  surface->glossiness = 25;
  surface->refraction_index = 1.0f;
  surface->smoothing_angle = lw_smoothing_angle;
}

void release_values(LW_Surface_Parse* surface) {
  lw_release_name(&surface->reflection_image);
  LW_Cleanup_Texture_Struct_List(&surface->layers);
  surface->last_layer = nullptr;
}

// The chunk's working values live here, not on the stack, so what a fatal
// error leaves behind (the layer list, the reflection image name) is still
// reachable and released by lw_release_surface_parse.
LW_Surface_Parse g_surface;

void skip_unknown(LW_Sub_Chunk* sub, const char* name, uint16_t size) {
  lw_trace("\t\tUnrecognized sub-Chunk name: '%s', size = %lu\n", name,
           static_cast<unsigned long>(size));
  if (lw_print_warnings) {
    // The warning names the bytes skipped, which are the declared size
    // unless that size overran the chunk.
    output_warning(sub->stream, "", name, static_cast<uint32_t>(sub->left));
    sub->left = 0;
  } else {
    lw_sub_skip(sub);
  }
}

} // namespace

bool LW_Parse_Surface_Definition(LW_Reader* stream, int32_t bytes_left, const char* surface_name,
                                 LW_Surface_Info* record) {
  lw_trace("\tSURF chunk: Parsing surface definition '%s'\n", surface_name ? surface_name : "");
  const char* translated =
      Import_IO_TranslateName(lw_token("surface"), surface_name ? surface_name : "");
  release_values(&g_surface);
  LW_Surface_Parse& surface = g_surface;
  start_values(&surface, translated ? translated : surface_name, record);

  // A negative length holds no sub-chunk.
  int32_t remaining = bytes_left > 0 ? bytes_left : 0;
  while (remaining > 0) {
    if (!stream || lw_reader_failed(stream)) {
      release_values(&surface);
      return false;
    }
    // Bytes too few for a sub-chunk header are skipped and end the chunk.
    if (remaining < kSubChunkHeaderBytes) {
      lw_skip_bytes(stream, remaining);
      break;
    }
    unsigned char id[5];
    for (int i = 0; i < 4; ++i)
      id[i] = lw_get_byte(stream);
    id[4] = '\0';
    const uint16_t size = get_UWORD(stream);
    remaining -= kSubChunkHeaderBytes;

    // A sub-chunk whose size overruns the chunk ends with the chunk; one
    // whose layout is longer than its size is dropped, and bytes beyond
    // the layout are skipped, so the next sub-chunk starts where its size
    // says.
    LW_Sub_Chunk sub{stream, size <= remaining ? static_cast<int32_t>(size) : remaining};
    const int32_t taken = sub.left;
    const char* name = reinterpret_cast<const char*>(id);
    if (LW_Sub_Chunk_Handler handler = find_handler(id)) {
      if (!handler(&surface, &sub)) {
        release_values(&surface);
        return false;
      }
      lw_sub_skip(&sub);
    } else {
      skip_unknown(&sub, name, size);
    }
    remaining -= taken;
    if ((size & 1) && remaining > 0) {
      LW_Buffered_fgetc(stream);
      --remaining;
    }
  }

  if (record)
    lw_complete_surface_info(record, surface.layers, surface.smoothing_angle);
  lw_output_surface_shading(&surface);
  lw_output_reflection_map(&surface);
  lw_trace_texture_layers(surface.surface, surface.layers);
  lw_output_texture_layers(surface.surface, record, surface.layers);
  lw_output_surface_opacity(&surface);
  lw_output_surface_sides(&surface);
  release_values(&surface);
  return true;
}

void lw_release_surface_parse() { release_values(&g_surface); }
