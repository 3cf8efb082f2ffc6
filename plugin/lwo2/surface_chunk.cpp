// SURF of LWO2 and FORM SURF of LWO3: the base attributes of a surface,
// sent through the same calls as an LWOB surface.
#include "host/import_io.h"
#include "plugin/common/four_cc.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/object_data.h"
#include "plugin/surface/surface_parse_state.h"
#include "plugin/surface/texture_layers.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int32_t kMaxGlossiness = 300;

float limit_0_1(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// LightWave 6's glossiness g (0..1) is the Phong exponent 2^(10 g + 2); it
// is held to the toolkit's range as an LWOB GLOS is.
int32_t glossiness_from(float g) {
  const double exponent = std::pow(2.0, 10.0 * limit_0_1(g) + 2.0);
  int32_t glossiness = static_cast<int32_t>(exponent + 0.5);
  if (glossiness > kMaxGlossiness)
    glossiness = kMaxGlossiness;
  else if (glossiness >= 6 && glossiness <= 15)
    glossiness = 6;
  return glossiness;
}

// The texture layers of the surface being read: module state, so that a
// fatal report leaves them reachable (lw2_release_surface).
LW_Texture_Struct* g_layers = nullptr;

// The channel a block acts on, or -1 for one the surface output has none for.
int16_t channel_of(uint32_t id) {
  switch (id) {
  case fourcc("COLR"):
    return LW_CHANNEL_COLOR;
  case fourcc("DIFF"):
    return LW_CHANNEL_DIFFUSE;
  case fourcc("LUMI"):
    return LW_CHANNEL_LUMINOSITY;
  case fourcc("SPEC"):
    return LW_CHANNEL_SPECULAR;
  case fourcc("REFL"):
    return LW_CHANNEL_REFLECTION;
  case fourcc("TRAN"):
    return LW_CHANNEL_TRANSPARENCY;
  case fourcc("BUMP"):
    return LW_CHANNEL_BUMP;
  default:
    return -1;
  }
}

// The image projections in LightWave 6's order (PROJ 0..3), as LWOB names
// them.
constexpr const char* kProjectionNames[] = {"Planar Image Map", "Cylindrical Image Map",
                                            "Spherical Image Map", "Cubic Image Map"};
constexpr const char* kMemory = "Out of memory while allocating texture layer";

struct Block_Values {
  int16_t channel = -1;
  bool enabled = true;
  int32_t projection = -1; // PROJ; 5 is UV
  uint32_t clip = 0;
  bool has_clip = false;
  char uv_map[kNameBytes] = {};
};

// The surface being read has an attribute with no place in the surface
// output (a value other than LightWave's default): counted once per surface.
bool g_unplaced = false;

// *placed_by_more: a rotation or a reference object, which the projection
// output has no place for.
void read_tmap(LW_Texture_Struct& t, LW2_Cursor c, bool* placed_by_more) {
  while (lw2_left(c) >= 6) {
    const uint32_t id = lw2_u4(c);
    const uint16_t size = lw2_u2(c);
    LW2_Cursor s = lw2_take(c, size);
    if (size % 2 != 0 && lw2_left(c) > 0)
      lw2_skip(c, 1);
    float v[3];
    switch (id) {
    case fourcc("CNTR"):
    case fourcc("SIZE"):
    case fourcc("FALL"): {
      if (id == fourcc("FALL"))
        lw2_u2(s); // the falloff type
      for (float& x : v)
        x = lw2_f4(s);
      if (s.short_read)
        break;
      float* out = id == fourcc("CNTR") ? t.center : id == fourcc("SIZE") ? t.size : t.falloff;
      out[0] = v[0];
      out[1] = v[1];
      // Positions have their z turned around, as a TCTR's.
      out[2] = id == fourcc("CNTR") ? -v[2] : v[2];
      break;
    }
    case fourcc("CSYS"):
      t.world_coords = lw2_u2(s) == 1 ? 1 : 0;
      break;
    case fourcc("ROTA"): // the projection output has no rotation
      for (float& x : v)
        x = lw2_f4(s);
      if (!s.short_read && (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f))
        *placed_by_more = true;
      break;
    case fourcc("OREF"): { // nor a reference object
      const char* object = lw2_s0(s, nullptr);
      if (object[0] && std::strcmp(object, "(none)") != 0)
        *placed_by_more = true;
      break;
    }
    default:
      break;
    }
  }
}

// One BLOK sub-chunk; false after a fatal report.
[[nodiscard]] bool read_block(LW2_Cursor c) {
  LW2_Data& d = lw2_data;
  const uint32_t kind = lw2_u4(c);
  LW2_Cursor header = lw2_take(c, lw2_u2(c));
  if (lw2_left(c) > 0 && (header.end - header.at) % 2 != 0)
    lw2_skip(c, 1);
  if (kind != fourcc("IMAP")) {
    const int which = kind == fourcc("PROC") ? 0 : kind == fourcc("GRAD") ? 1 : 2;
    ++d.skipped_blocks[which];
    return true;
  }
  Block_Values b;
  bool placed_by_more = false;
  LW_Texture_Struct t = {};
  LW_Init_Texture_Struct(&t);
  t.value = 1.0f; // an image block acts at full strength unless OPAC says less
  t.amplitude = 1.0f;
  lw2_s0(header, nullptr); // the ordinal
  while (lw2_left(header) >= 6) {
    const uint32_t id = lw2_u4(header);
    const uint16_t size = lw2_u2(header);
    LW2_Cursor s = lw2_take(header, size);
    if (size % 2 != 0 && lw2_left(header) > 0)
      lw2_skip(header, 1);
    if (id == fourcc("CHAN"))
      b.channel = channel_of(lw2_u4(s));
    else if (id == fourcc("ENAB"))
      b.enabled = lw2_u2(s) != 0;
    else if (id == fourcc("OPAC")) {
      lw2_u2(s); // the blending type
      const float opacity = lw2_f4(s);
      if (!s.short_read)
        t.opacity = limit_0_1(opacity);
    } else if (id == fourcc("NEGA"))
      t.negative_image = lw2_u2(s) != 0 ? 1 : 0;
  }
  while (lw2_left(c) >= 6) {
    const uint32_t id = lw2_u4(c);
    const uint16_t size = lw2_u2(c);
    LW2_Cursor s = lw2_take(c, size);
    if (size % 2 != 0 && lw2_left(c) > 0)
      lw2_skip(c, 1);
    switch (id) {
    case fourcc("TMAP"):
      read_tmap(t, s, &placed_by_more);
      break;
    case fourcc("PROJ"):
      b.projection = lw2_u2(s);
      break;
    case fourcc("AXIS"): {
      const uint16_t axis = lw2_u2(s);
      t.axis_x = axis == 0;
      t.axis_y = axis == 1;
      t.axis_z = axis == 2;
      break;
    }
    case fourcc("IMAG"):
      b.clip = lw2_vx(s);
      b.has_clip = !s.short_read;
      break;
    case fourcc("WRAP"): {
      // Repeat and mirror wrap; reset and edge do not.
      const uint16_t w = lw2_u2(s), h = lw2_u2(s);
      t.wrap_x = w == 1 || w == 2;
      t.wrap_y = h == 1 || h == 2;
      break;
    }
    case fourcc("WRPW"):
      t.param[0] = lw2_f4(s);
      break;
    case fourcc("WRPH"):
      t.param[1] = lw2_f4(s);
      break;
    case fourcc("VMAP"):
      snprintf(b.uv_map, sizeof b.uv_map, "%s", lw2_s0(s, nullptr));
      break;
    case fourcc("AAST"):
      t.antialiasing = (lw2_u2(s) & 1) ? 1 : 0;
      t.aa_strength = lw2_f4(s);
      break;
    case fourcc("PIXB"):
      t.pixel_blending = (lw2_u2(s) & 1) ? 1 : 0;
      break;
    case fourcc("TAMP"):
      t.amplitude = lw2_f4(s);
      break;
    default:
      break;
    }
  }
  // A UV-mapped image is placed by its map alone: TMAP maps object or
  // world space to texture space, which a UV map does not pass through, so
  // neither its size and centre nor a rotation matter there.
  const bool uv = b.projection == 5;
  if (b.projection == 4 || b.projection > 5) {
    ++d.skipped_blocks[3];
    return true;
  }
  if (placed_by_more && !uv)
    g_unplaced = true;
  const char* image = b.has_clip ? lw2_clip_image(b.clip) : nullptr;
  if (!b.enabled || b.channel < 0 || b.projection < 0 || !image || (uv && !b.uv_map[0]))
    return true;
  // A new record at the list's end.
  auto* layer =
      static_cast<LW_Texture_Struct*>(lw_alloc_or_fatal(1, sizeof(LW_Texture_Struct), kMemory));
  if (!layer)
    return false;
  LW_Texture_Struct** end = &g_layers;
  while (*end)
    end = &(*end)->next;
  *end = layer;
  *layer = t;
  layer->channel = b.channel;
  layer->next = nullptr;
  layer->type_name = nullptr;
  layer->image_name = nullptr;
  layer->uv_map = nullptr;
  return lw_copy_string_or_fatal(&layer->type_name,
                                 uv ? "UV Image Map" : kProjectionNames[b.projection], kMemory) &&
         lw_copy_string_or_fatal(&layer->image_name, image, kMemory) &&
         (!uv || lw_copy_string_or_fatal(&layer->uv_map, b.uv_map, kMemory));
}

struct Surface_Values {
  LW_Surface_Parse parse;
  float color[3];
  bool has_color;
  bool envelope; // an attribute with an envelope: its base value is kept
  float smoothing_radians;
  bool ok; // false after a fatal report
};
// Module state, as the layers are (its reflection image is owned).
Surface_Values g_values;

// One attribute sub-chunk; the envelope index after a value is read and
// only noted.
void read_attribute(Surface_Values& v, uint32_t id, LW2_Cursor s) {
  LW_Surface_Parse& p = v.parse;
  const auto value_then_envelope = [&v, &s](float* out) {
    *out = lw2_f4(s);
    if (lw2_left(s) > 0 && lw2_vx(s) != 0)
      v.envelope = true;
  };
  switch (id) {
  case fourcc("COLR"):
    for (float& c : v.color)
      c = lw2_f4(s);
    v.has_color = !s.short_read;
    if (lw2_left(s) > 0 && lw2_vx(s) != 0)
      v.envelope = true;
    break;
  case fourcc("DIFF"):
    value_then_envelope(&p.diffuse);
    break;
  case fourcc("LUMI"):
    value_then_envelope(&p.luminosity);
    break;
  case fourcc("SPEC"):
    value_then_envelope(&p.specular);
    break;
  case fourcc("REFL"):
    value_then_envelope(&p.reflection);
    break;
  case fourcc("TRAN"):
    value_then_envelope(&p.transparency);
    break;
  case fourcc("GLOS"): {
    float g = 0.0f;
    value_then_envelope(&g);
    p.glossiness = glossiness_from(g);
    break;
  }
  case fourcc("RIND"):
    value_then_envelope(&p.refraction_index);
    break;
  case fourcc("SMAN"):
    v.smoothing_radians = lw2_f4(s);
    break;
  case fourcc("SIDE"):
    p.double_sided = (lw2_u2(s) & 3) == 3 ? 1 : 0;
    break;
  case fourcc("CLRH"): {
    float h = 0.0f;
    value_then_envelope(&h);
    p.color_highlights = h > 0.0f ? 1 : 0;
    break;
  }
  case fourcc("ADTR"): {
    float a = 0.0f;
    value_then_envelope(&a);
    p.additive = a > 0.0f ? 1 : 0;
    break;
  }
  case fourcc("BLOK"):
    v.ok = read_block(s);
    break;
  // Read for what they are; none has a place in the surface output, so
  // a value other than LightWave's default is counted in a note.
  case fourcc("TRNL"):   // translucency
  case fourcc("SHRP"):   // diffuse sharpness
  case fourcc("CLRF"):   // colour filter
  case fourcc("BUMP"): { // bump strength, 1 by default
    float f = 0.0f;
    value_then_envelope(&f);
    if (!s.short_read && f != (id == fourcc("BUMP") ? 1.0f : 0.0f))
      g_unplaced = true;
    break;
  }
  case fourcc("ALPH"): // alpha channel mode, 2 (the surface's opacity) by default
    if (lw2_u2(s) != 2 && !s.short_read)
      g_unplaced = true;
    break;
  case fourcc("LINE"): // render outlines, bit 0 on
    if ((lw2_u2(s) & 1) != 0)
      g_unplaced = true;
    break;
  case fourcc("TIMG"): // the refraction image
    if (lw2_vx(s) != 0 && !s.short_read)
      g_unplaced = true;
    break;
  // The reflection and refraction options, read and dropped as the LWOB
  // reader drops RFLT: the reflection image is used whenever it is given.
  case fourcc("RFOP"):
  case fourcc("TROP"):
    lw2_u2(s);
    break;
  case fourcc("RIMG"): {
    // The reflection image of a spherical environment map.
    const char* image = lw2_clip_image(lw2_vx(s));
    if (image && !s.short_read)
      v.ok = lw_copy_string_or_fatal(&p.reflection_image, image,
                                     "Out of memory while copying image name");
    break;
  }
  default:
    lw_trace("\t\tUnrecognized sub-Chunk name: '%c%c%c%c'\n", static_cast<char>(id >> 24),
             static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id));
    break;
  }
}

// The node graph's material values, over the plain sub-chunks: LightWave
// 2018 and later render a surface by its node graph.
void apply_node_values(Surface_Values& v, const LW2_Node_Values& n) {
  LW_Surface_Parse& p = v.parse;
  lw2_data.skipped_lwo3_forms += n.unread_nodes;
  if (n.has_color) {
    for (int i = 0; i < 3; ++i)
      v.color[i] = n.color[i];
    v.has_color = true;
  }
  struct Target {
    LW2_Node_Slot slot;
    float* out;
  };
  const Target targets[] = {
      {LW2_NODE_DIFFUSE, &p.diffuse},           {LW2_NODE_LUMINOSITY, &p.luminosity},
      {LW2_NODE_SPECULAR, &p.specular},         {LW2_NODE_REFLECTION, &p.reflection},
      {LW2_NODE_TRANSPARENCY, &p.transparency}, {LW2_NODE_REFRACTION_INDEX, &p.refraction_index},
  };
  for (const Target& t : targets)
    if (n.has[t.slot])
      *t.out = n.value[t.slot];
  if (n.has[LW2_NODE_GLOSSINESS])
    p.glossiness = glossiness_from(n.value[LW2_NODE_GLOSSINESS]);
  if (n.has[LW2_NODE_COLOR_HIGHLIGHT])
    p.color_highlights = n.value[LW2_NODE_COLOR_HIGHLIGHT] > 0.0f ? 1 : 0;
  // As their sub-chunks: no place in the surface output, noted when not
  // LightWave's default.
  struct Unplaced {
    LW2_Node_Slot slot;
    float default_value;
  };
  constexpr Unplaced kUnplaced[] = {{LW2_NODE_TRANSLUCENCY, 0.0f},
                                    {LW2_NODE_COLOR_FILTER, 0.0f},
                                    {LW2_NODE_SHARPNESS, 0.0f},
                                    {LW2_NODE_BUMP_HEIGHT, 1.0f}};
  for (const Unplaced& u : kUnplaced)
    if (n.has[u.slot] && n.value[u.slot] != u.default_value)
      g_unplaced = true;
}

} // namespace

void lw2_read_surf(LW2_Cursor c, bool lwo3) {
  LW_Object_Data& d = lw_object_data;
  int32_t length = 0;
  const char* name = "";
  if (lwo3) {
    // The first chunk of a FORM SURF, named by four spaces, holds the name
    // and the source surface.
    const uint32_t id = lw2_u4(c);
    LW2_Cursor head = lw2_take(c, lw2_u4(c));
    if (id == fourcc("    "))
      name = lw2_s0(head, &length);
  } else {
    name = lw2_s0(c, &length);
    lw2_s0(c, nullptr); // the source surface
  }
  char surface_name[kNameBytes];
  snprintf(surface_name, sizeof surface_name, "%s", name);
  LW_Surface_Info* record = nullptr;
  const char* handed_on = surface_name;
  const int32_t k = lw_find_surface_name(surface_name);
  if (k >= 0) {
    record = d.surface_info ? &d.surface_info[k] : nullptr;
    handed_on = d.surface_names[k].unique_name;
  }
  lw_trace("\tSURF chunk: Parsing surface definition '%s'\n", handed_on);
  const char* translated = Import_IO_TranslateName(lw_token("surface"), handed_on);

  lw2_release_surface();
  g_unplaced = false;
  Surface_Values& v = g_values;
  v = Surface_Values{};
  v.ok = true;
  LW_Surface_Parse& p = v.parse;
  snprintf(p.surface, sizeof p.surface, "%s", translated ? translated : handed_on);
  p.record = record;
  p.glossiness = glossiness_from(0.4f); // LightWave's default of 40 %
  p.refraction_index = 1.0f;
  p.diffuse = 1.0f;
  v.color[0] = v.color[1] = v.color[2] = 200.0f / 255.0f;
  v.has_color = true;

  LW2_Node_Values nodes = {};
  const int32_t header = lwo3 ? 8 : 6;
  while (lw2_left(c) >= header) {
    const uint32_t id = lw2_u4(c);
    const uint32_t size = lwo3 ? lw2_u4(c) : lw2_u2(c);
    LW2_Cursor s = lw2_take(c, size);
    if (!lwo3 && size % 2 != 0)
      lw2_skip(c, lw2_left(c) > 0 ? 1 : 0);
    else if (lwo3 && size % 2 != 0 && lw2_left(c) > 0)
      lw2_skip(c, 1);
    // In LWO3 the node graph is a nested form; so are blocks and shaders,
    // which are not read.
    if (lwo3 && id == fourcc("FORM")) {
      if (lw2_u4(s) == fourcc("NODS"))
        lw2_read_surface_nodes(s, &nodes);
      else
        ++lw2_data.skipped_lwo3_forms;
    } else {
      read_attribute(v, id, s);
    }
    if (!v.ok)
      return;
  }
  apply_node_values(v, nodes);

  // Smoothing is on for an angle above zero.
  const float degrees = static_cast<float>(v.smoothing_radians * kDegreesPerRadian);
  p.smoothing_angle = degrees > 0.0f ? degrees : lw_smoothing_angle;
  if (record) {
    lw_complete_surface_info(record, g_layers, p.smoothing_angle);
    record->smooth_flag = v.smoothing_radians > 0.0f ? 1 : 0;
  }
  if (v.envelope)
    ++lw2_data.animated_surfaces;
  if (g_unplaced)
    ++lw2_data.unplaced_surfaces;
  if (v.has_color) {
    float rgb[3] = {limit_0_1(v.color[0]), limit_0_1(v.color[1]), limit_0_1(v.color[2])};
    Kv_Surface(p.surface, lw_token("color"), lw_token("rgb"), rgb, 0);
  }
  lw_output_surface_shading(&p);
  lw_output_reflection_map(&p);
  lw_trace_texture_layers(p.surface, g_layers);
  lw_output_texture_layers(p.surface, record, g_layers);
  lw_output_surface_opacity(&p);
  lw_output_surface_sides(&p);
  lw2_release_surface();
}

void lw2_release_surface() {
  LW_Cleanup_Texture_Struct_List(&g_layers);
  lw_release_name(&g_values.parse.reflection_image);
}
