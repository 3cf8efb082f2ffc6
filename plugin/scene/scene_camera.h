// The camera's view of one key of the camera motion.
#pragma once

#include <cstdint>

// Fills the eye point, aim point and up vector (three floats each), the
// focal length and the window (two floats) of key `index` of the camera
// motion, and sends the output resolution.  The aim distance is measured
// from the first key's position.  Does nothing when the camera motion has
// no usable keys or the index is not one of them.
void lw_get_camera_vectors(int32_t index, float* eye, float* aim, float* up, float* focal_length,
                           float* window);
