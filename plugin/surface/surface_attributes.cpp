// The shading sub-chunks of a SURF chunk and the surface-level calls they
// lead to: colour, phong model and coefficients, opacity, edge transparency.
#include "host/kv_toolkit.h"
#include "plugin/common/report.h"
#include "plugin/surface/surface_parse_state.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int32_t kMaxGlossiness = 300;

// LightWave's 16-bit fractions are fixed point with 8 bits after the point.
bool read_fraction(LW_Sub_Chunk* sub, float* out) {
  uint16_t v = 0;
  if (!lw_sub_uword(sub, &v))
    return false;
  *out = static_cast<float>(v / 256.0);
  return true;
}

bool read_float(LW_Sub_Chunk* sub, float* out) { return lw_sub_floats(sub, 1, out); }

float limit_0_1(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

} // namespace

bool lw_surf_colr(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  float rgb[3];
  if (!lw_sub_color(sub, rgb))
    return true;
  Kv_Surface(surface->surface, lw_token("color"), lw_token("rgb"), rgb, 0);
  lw_trace("\t\tColor = %g %g %g\n", rgb[0], rgb[1], rgb[2]);
  return true;
}

bool lw_surf_flag(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  uint16_t flags = 0;
  if (!lw_sub_uword(sub, &flags))
    return true;
  const auto bit = [flags](int n) { return static_cast<int16_t>((flags >> n) & 1); };
  lw_trace("\t\tLuminous_flag = %d\n", bit(0));
  lw_trace("\t\tOutline_flag = %d\n", bit(1));
  lw_trace("\t\tSmoothing_flag = %d\n", bit(2));
  lw_trace("\t\tColor_Highlights_flag = %d\n", bit(3));
  lw_trace("\t\tColor_Filter_flag = %d\n", bit(4));
  lw_trace("\t\tOpaque_Edge_Flag = %d\n", bit(5));
  lw_trace("\t\tTransparent_Edge_flag = %d\n", bit(6));
  lw_trace("\t\tSharp_Terminator_flag = %d\n", bit(7));
  lw_trace("\t\tDouble_Sided_flag = %d\n", bit(8));
  lw_trace("\t\tAdditive_flag = %d\n", bit(9));
  if (surface->record)
    surface->record->smooth_flag = bit(2);
  surface->color_highlights = bit(3);
  surface->opaque_edge = bit(5);
  surface->transparent_edge = bit(6);
  surface->double_sided = bit(8);
  surface->additive = bit(9);
  return true;
}

bool lw_surf_lumi(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_fraction(sub, &surface->luminosity))
    lw_trace("\t\tLuminosity = %g\n", surface->luminosity);
  return true;
}

bool lw_surf_vlum(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->luminosity))
    lw_trace("\t\tLuminosity = %g\n", surface->luminosity);
  return true;
}

bool lw_surf_diff(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_fraction(sub, &surface->diffuse))
    lw_trace("\t\tDiffuse = %g\n", surface->diffuse);
  return true;
}

bool lw_surf_vdif(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->diffuse))
    lw_trace("\t\tDiffuse = %g\n", surface->diffuse);
  return true;
}

bool lw_surf_spec(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_fraction(sub, &surface->specular))
    lw_trace("\t\tSpecular = %g\n", surface->specular);
  return true;
}

bool lw_surf_vspc(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->specular))
    lw_trace("\t\tSpecular = %g\n", surface->specular);
  return true;
}

bool lw_surf_refl(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_fraction(sub, &surface->reflection))
    lw_trace("\t\tReflection = %g\n", surface->reflection);
  return true;
}

bool lw_surf_vrfl(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->reflection))
    lw_trace("\t\tReflection = %g\n", surface->reflection);
  return true;
}

bool lw_surf_tran(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_fraction(sub, &surface->transparency))
    lw_trace("\t\tTransparency = %g\n", surface->transparency);
  return true;
}

bool lw_surf_vtrn(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->transparency))
    lw_trace("\t\tTransparency = %g\n", surface->transparency);
  return true;
}

bool lw_surf_glos(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  uint16_t v = 0;
  if (!lw_sub_uword(sub, &v))
    return true;
  // LightWave's Max glossiness (1024) is beyond the toolkit's 300.
  int32_t glossiness = v;
  if (glossiness > kMaxGlossiness)
    glossiness = kMaxGlossiness;
  else if (glossiness >= 6 && glossiness <= 15)
    glossiness = 6;
  surface->glossiness = glossiness;
  lw_trace("\t\tGlossiness = %ld\n", static_cast<long>(glossiness));
  return true;
}

bool lw_surf_rimg(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (!lw_sub_image_name(sub, &surface->reflection_image))
    return false;
  lw_trace("\t\tReflection map image filename = %s\n", surface->reflection_image);
  // An image name that converts to nothing (empty, or ending in a
  // separator) gives no reflection map.
  if (surface->reflection_image[0] == '\0')
    lw_release_name(&surface->reflection_image);
  return true;
}

bool lw_surf_rflt(LW_Surface_Parse*, LW_Sub_Chunk* sub) {
  uint16_t ignored = 0;
  lw_sub_uword(sub, &ignored);
  return true;
}

bool lw_surf_rsan(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->seam_angle))
    lw_trace("\t\tReflection map seam angle = %g\n", surface->seam_angle);
  return true;
}

bool lw_surf_rind(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->refraction_index))
    lw_trace("\t\tRefraction index = %g\n", surface->refraction_index);
  return true;
}

bool lw_surf_edge(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  if (read_float(sub, &surface->edge_threshold))
    lw_trace("\t\tEdge transparency threshold = %g\n", surface->edge_threshold);
  return true;
}

bool lw_surf_sman(LW_Surface_Parse* surface, LW_Sub_Chunk* sub) {
  // LightWave writes SMAN in radians.
  float radians = 0.0f;
  if (!read_float(sub, &radians))
    return true;
  surface->smoothing_angle = static_cast<float>(radians * kDegreesPerRadian);
  lw_trace("\t\tSmoothing angle = %g (degrees)\n", surface->smoothing_angle);
  return true;
}

void lw_output_surface_shading(const LW_Surface_Parse* surface) {
  // The toolkit has no ambient coefficient of its own for LightWave
  // surfaces: luminosity stands for both.
  float metal = surface->color_highlights ? 1.0f : 0.0f;
  Kv_Surface(surface->surface, lw_token("model"), lw_token("phong"), lw_token("shininess"),
             &surface->glossiness, lw_token("metal"), &metal, 1, lw_token("shadingcoeffs"),
             lw_token("ambient"), &surface->luminosity, lw_token("diffuse"), &surface->diffuse,
             lw_token("specular"), &surface->specular, lw_token("luminous"), &surface->luminosity,
             lw_token("reflect"), &surface->reflection, lw_token("ior"), &surface->refraction_index,
             1, 0);
}

void lw_output_surface_opacity(const LW_Surface_Parse* surface) {
  float face = 1.0f - surface->transparency;
  Kv_Surface(surface->surface, lw_token("opacity"), lw_token("facecoeff"), &face, 0);
  // Opaque edges win over transparent ones when both flags are set.
  float edge = 0.0f;
  if (surface->opaque_edge)
    edge = 1.0f - surface->edge_threshold;
  else if (surface->transparent_edge)
    edge = surface->edge_threshold;
  else
    return;
  edge = limit_0_1(edge);
  float exponent = 1.0f;
  Kv_Surface(surface->surface, lw_token("opacity"), lw_token("edgecoeff"), &edge,
             lw_token("edgeexp"), &exponent, lw_token("edge"), lw_token("enabled"), lw_token("on"),
             0);
}

void lw_output_surface_sides(const LW_Surface_Parse* surface) {
  // An extension beyond the interfaces: asked for by token, a host that
  // answers 0 for either word gets no call.  A surface with neither flag
  // gets none either: one-sided and not additive is every host's default.
  if (!surface->double_sided && !surface->additive)
    return;
  const Kv_Token double_sided = Kv_Inquire_Token("doublesided");
  const Kv_Token additive = Kv_Inquire_Token("additive");
  if (double_sided.id == 0 || additive.id == 0)
    return;
  const Kv_Token on = lw_token("on");
  const Kv_Token off = lw_token("off");
  Kv_Surface(surface->surface, double_sided, lw_token("enabled"), surface->double_sided ? on : off,
             additive, lw_token("enabled"), surface->additive ? on : off, 0);
}
