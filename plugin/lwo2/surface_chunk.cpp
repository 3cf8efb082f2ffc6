// SURF of LWO2 and FORM SURF of LWO3: the base attributes of a surface,
// sent through the same calls as an LWOB surface.
#include "host/import_io.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/object_data.h"
#include "plugin/surface/surface_parse_state.h"
#include "plugin/surface/texture_layers.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int32_t kMaxGlossiness = 300;

constexpr uint32_t fourcc(const char (&id)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(id[3]));
}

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

struct Surface_Values {
  LW_Surface_Parse parse;
  float color[3];
  bool has_color;
  bool envelope; // an attribute with an envelope: its base value is kept
  float smoothing_radians;
};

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
  default:
    lw_trace("\t\tUnrecognized sub-Chunk name: '%c%c%c%c'\n", static_cast<char>(id >> 24),
             static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id));
    break;
  }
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
  const int32_t k = LW_Find_Surface_Name(surface_name);
  if (k >= 0) {
    record = d.surface_info ? &d.surface_info[k] : nullptr;
    handed_on = d.surface_names[k].unique_name;
  }
  lw_trace("\tSURF chunk: Parsing surface definition '%s'\n", handed_on);
  const char* translated = Import_IO_TranslateName(lw_token("surface"), handed_on);

  static Surface_Values v;
  v = Surface_Values{};
  LW_Surface_Parse& p = v.parse;
  snprintf(p.surface, sizeof p.surface, "%s", translated ? translated : handed_on);
  p.record = record;
  p.glossiness = glossiness_from(0.4f); // LightWave's default of 40 %
  p.refraction_index = 1.0f;
  p.diffuse = 1.0f;
  v.color[0] = v.color[1] = v.color[2] = 200.0f / 255.0f;
  v.has_color = true;

  const int32_t header = lwo3 ? 8 : 6;
  while (lw2_left(c) >= header) {
    const uint32_t id = lw2_u4(c);
    const uint32_t size = lwo3 ? lw2_u4(c) : lw2_u2(c);
    LW2_Cursor s = lw2_take(c, size);
    if (!lwo3 && size % 2 != 0)
      lw2_skip(c, lw2_left(c) > 0 ? 1 : 0);
    else if (lwo3 && size % 2 != 0 && lw2_left(c) > 0)
      lw2_skip(c, 1);
    read_attribute(v, id, s);
  }

  // Smoothing is on for an angle above zero.
  const float degrees = static_cast<float>(v.smoothing_radians * kDegreesPerRadian);
  p.smoothing_angle = degrees > 0.0f ? degrees : lw_smoothing_angle;
  if (record) {
    LW_Complete_Surface_Info(record, nullptr, p.smoothing_angle);
    record->smooth_flag = v.smoothing_radians > 0.0f ? 1 : 0;
  }
  if (v.envelope)
    ++lw2_data.animated_surfaces;
  if (v.has_color) {
    float rgb[3] = {limit_0_1(v.color[0]), limit_0_1(v.color[1]), limit_0_1(v.color[2])};
    Kv_Surface(p.surface, lw_token("color"), lw_token("rgb"), rgb, 0);
  }
  LW_Output_Surface_Shading(&p);
  LW_Output_Surface_Opacity(&p);
  LW_Output_Surface_Sides(&p);
}
