// What the light output shares with the camera output: the rotation of a
// LightWave key and the distance to aim at.
#pragma once

#include "plugin/scene/scene_motion.h"

// The rotation of a key's heading, pitch and bank (degrees) as a toolkit
// matrix: identity times heading, then pitch, then the negated bank.
void lw_key_rotation_matrix(const LW_Keyframe* key, float* matrix);

// Distance from `from` to the centre of the database's bounding box, at
// least 4.0; 4.0 when the database has no box.
float lw_aim_distance(const float* from);

// What AddLight does, for the reader of newer scenes as well: the pending
// light goes out and a light's block starts; a name starts the light
// itself (unique, model "direction", its settings back to their defaults).
void lws_begin_light_block();
bool lws_name_light(const char* name);
