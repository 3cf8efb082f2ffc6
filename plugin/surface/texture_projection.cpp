// The texture projection of a mesh instance, from its surface's image map:
// a model and a frame of four points (origin, ends of the u, v, w axes).
#include "plugin/surface/texture_projection.h"

#include "host/kv_toolkit.h"

namespace {

enum Axis { AXIS_X, AXIS_Y, AXIS_Z, AXIS_NONE };

// The first axis flag set decides.
Axis texture_axis(const LW_Surface_Info* record) {
  if (record->axis_x_flag)
    return AXIS_X;
  if (record->axis_y_flag)
    return AXIS_Y;
  if (record->axis_z_flag)
    return AXIS_Z;
  return AXIS_NONE;
}

double greater(double a, double b) { return a > b ? a : b; }

void set(float* v, double x, double y, double z) {
  v[0] = static_cast<float>(x);
  v[1] = static_cast<float>(y);
  v[2] = static_cast<float>(z);
}

// The u and v directions, their lengths and the origin of a projection.
struct Frame {
  float u[3] = {1.0f, 0.0f, 0.0f};
  float v[3] = {0.0f, 1.0f, 0.0f};
  double u_scale = 1.0;
  double v_scale = 1.0;
  bool scaled = true;
  float origin[3] = {0.0f, 0.0f, 0.0f};
};

Frame projection_frame(int16_t type, Axis axis, const float* c, const float* s) {
  const double cx = c[0], cy = c[1], cz = c[2];
  const double sx = s[0], sy = s[1], sz = s[2];
  Frame f;
  // Without an axis the planar and cylindrical frames (like the spherical
  // one) are the unscaled x and y directions around the center.
  set(f.origin, cx, cy, cz);
  if (axis == AXIS_NONE && type != LW_PROJECTION_CUBIC) {
    f.scaled = false;
    return f;
  }
  switch (type) {
  case LW_PROJECTION_PLANAR:
    if (axis == AXIS_X) {
      set(f.u, 0, 0, -1);
      f.u_scale = sz;
      f.v_scale = sy;
      set(f.origin, cx + sx / 2, cy - sy / 2, cz + sz / 2);
    } else if (axis == AXIS_Y) {
      set(f.v, 0, 0, -1);
      f.u_scale = sx;
      f.v_scale = sz;
      set(f.origin, cx - sx / 2, cy + sy / 2, cz + sz / 2);
    } else {
      f.u_scale = sx;
      f.v_scale = sy;
      set(f.origin, cx - sx / 2, cy - sy / 2, cz + sz / 2);
    }
    break;
  case LW_PROJECTION_SPHERICAL:
  case LW_PROJECTION_CYLINDRICAL: {
    // A cylinder spans its whole length along the axis, a sphere half of it.
    const bool sphere = type == LW_PROJECTION_SPHERICAL;
    if (axis == AXIS_X) {
      set(f.u, 0, -1, 0);
      set(f.v, 1, 0, 0);
      f.u_scale = greater(sy, sz) / 2;
      f.v_scale = sphere ? sx / 2 : sx;
      if (!sphere)
        set(f.origin, cx - sx / 2, cy, cz);
    } else if (axis == AXIS_Y) {
      set(f.u, 0, 0, -1);
      f.u_scale = greater(sx, sz) / 2;
      f.v_scale = sphere ? sy / 2 : sy;
      if (!sphere)
        set(f.origin, cx, cy - sy / 2, cz);
    } else {
      set(f.u, 0, -1, 0);
      set(f.v, 0, 0, -1);
      f.u_scale = greater(sx, sy) / 2;
      f.v_scale = sphere ? sz / 2 : sz;
      if (!sphere)
        set(f.origin, cx, cy, cz + sz / 2);
    }
    break;
  }
  default: // cubic: the box's corner, whatever the axis
    f.u_scale = sx;
    f.v_scale = sy;
    set(f.origin, cx - sx / 2, cy - sy / 2, cz - sz / 2);
    break;
  }
  return f;
}

} // namespace

int32_t UpdateInstanceWithSurfaceInfo(const char* instance_name, const LW_Surface_Info* record) {
  if (!record || !record->projection_valid || record->projection_type < LW_PROJECTION_PLANAR ||
      record->projection_type > LW_PROJECTION_CUBIC)
    return 0;
  static constexpr const char* kModels[] = {"orthographic", "spherical", "cylindrical", "box"};
  const int16_t type = record->projection_type;
  Frame f = projection_frame(type, texture_axis(record), record->projection_center,
                             record->projection_size);
  float w[3] = {0.0f, 0.0f, 1.0f};
  if (f.scaled) {
    Kv_Vector_Scale(f.u, static_cast<float>(f.u_scale), f.u);
    Kv_Vector_Scale(f.v, static_cast<float>(f.v_scale), f.v);
  }
  Kv_Vector_Add(f.u, f.origin, f.u);
  Kv_Vector_Add(f.v, f.origin, f.v);
  if (type == LW_PROJECTION_CUBIC) {
    Kv_Vector_Scale(w, record->projection_size[2], w);
    Kv_Vector_Add(w, f.origin, w);
  }
  const Kv_Token coordsystem = Kv_Inquire_Token(record->world_coords_flag ? "world" : "primitive");
  return Kv_TxtrParam(Kv_Inquire_Token("instance"), instance_name, Kv_Inquire_Token("enabled"),
                      Kv_Inquire_Token("on"), 1, Kv_Inquire_Token("coordsystem"), coordsystem, 1,
                      Kv_Inquire_Token("origin"), f.origin, 1, Kv_Inquire_Token("upoint"), f.u, 1,
                      Kv_Inquire_Token("vpoint"), f.v, 1, Kv_Inquire_Token("wpoint"), w, 1,
                      Kv_Inquire_Token("model"), Kv_Inquire_Token(kModels[type]), 1, 0);
}

int32_t lw_copy_txtrproj_info(const char* source_instance, const char* destination_instance) {
  Kv_Token enabled{}, coordsystem{}, model{};
  float origin[3] = {0.0f, 0.0f, 0.0f}, u[3] = {0.0f, 0.0f, 0.0f}, v[3] = {0.0f, 0.0f, 0.0f},
        w[3] = {0.0f, 0.0f, 0.0f};
  const Kv_Token instance = Kv_Inquire_Token("instance");
  // A source the toolkit cannot report on has nothing to copy.
  if (!Kv_Inquire_TxtrParam(instance, source_instance, Kv_Inquire_Token("enabled"), &enabled, 1,
                            Kv_Inquire_Token("coordsystem"), &coordsystem, 1,
                            Kv_Inquire_Token("origin"), origin, 1, Kv_Inquire_Token("upoint"), u, 1,
                            Kv_Inquire_Token("vpoint"), v, 1, Kv_Inquire_Token("wpoint"), w, 1,
                            Kv_Inquire_Token("model"), &model, 1, 0))
    return 0;
  return Kv_TxtrParam(instance, destination_instance, Kv_Inquire_Token("enabled"), enabled, 1,
                      Kv_Inquire_Token("coordsystem"), coordsystem, 1, Kv_Inquire_Token("origin"),
                      origin, 1, Kv_Inquire_Token("upoint"), u, 1, Kv_Inquire_Token("vpoint"), v, 1,
                      Kv_Inquire_Token("wpoint"), w, 1, Kv_Inquire_Token("model"), model, 1, 0);
}
