// The per-surface record that carries smoothing and texture projection from
// a SURF chunk to the mesh output and the instance projection.
#pragma once

#include <cstdint>

enum LW_Projection_Type : int16_t {
  LW_PROJECTION_NONE = -1,
  LW_PROJECTION_PLANAR = 0,
  LW_PROJECTION_SPHERICAL = 1,
  LW_PROJECTION_CYLINDRICAL = 2,
  LW_PROJECTION_CUBIC = 3
};

struct LW_Surface_Info {
  float smooth_angle;  // degrees
  int16_t smooth_flag; // FLAG bit 2
  int16_t projection_valid;
  int16_t projection_type; // LW_Projection_Type
  float projection_center[3];
  float projection_size[3];
  int16_t axis_x_flag;
  int16_t axis_y_flag;
  int16_t axis_z_flag;
  int16_t world_coords_flag;
};
