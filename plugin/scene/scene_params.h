// The scene parameters record of one scene read and the per-read state the
// keyword handlers share.
#pragma once

#include "plugin/common/limits.h"
#include "plugin/scene/scene_lwsc3_envelope.h"
#include "plugin/scene/scene_motion.h"

#include <cstdint>

// Copies at most size - 1 characters of text (null: empty) and terminates.
inline void lws_copy_bounded(char* out, const char* text, int32_t size) {
  int32_t n = 0;
  if (text)
    for (; n < size - 1 && text[n] != '\0'; ++n)
      out[n] = text[n];
  out[n] = '\0';
}

// An envelope of the camera's zoom factor or of a light's cone or edge
// angle, kept for a host that knows "viewenvelopes": LWSC 1's keys, or the
// channel of a newer scene (with its span types).
struct LWS_View_Envelope {
  LW_Motion keys;
  LWS3_Envelope channel;
};

// A float of -1.0 (for a colour, -1.0 in its first component) or an int16
// of -1 means the file did not give the value.
struct LWS_Scene_Params {
  LW_Motion object_motion;   // ObjectMotion; emptied by LoadObject, AddNullObject
  LW_Motion light_motion;    // LightMotion; emptied by AddLight
  LW_Motion camera_motion;   // CameraMotion
  int32_t first_frame;       // 1
  int32_t last_frame;        // 1
  int32_t look_ahead_frames; // 0
  int32_t frame_step;        // 1
  float frames_per_second;   // 30.0
  int16_t animated;          // 0; set by every motion or envelope with keys
  int16_t resolution;        // 1
  int16_t custom_size[2];    // -1, -1
  float zoom_factor;         // 3.2
  char* light_name;          // null; owned (Import_IO_Copy_String)
  int16_t light_pending;     // 0
  int16_t target_object;     // -1
  float light_color[3];      // -1.0, ...
  float light_intensity;     // -1.0
  int16_t light_type;        // -1
  float falloff;             // -1.0
  float cone_angle;          // -1.0
  float edge_angle;          // -1.0
  int16_t shadow_map_size;   // 0
  int16_t shadow_type;       // 0
  float shadow_fuzziness;    // -1.0
  int16_t use_cone_angle;    // 0
  int16_t solid_backdrop;    // -1
  float backdrop_color[3];   // -1.0, ...
  int16_t zenith_only;       // -1
  float zenith_color[3];     // -1.0, ...
  float sky_color[3];        // -1.0, ...
  float ground_color[3];     // -1.0, ...
  float nadir_color[3];      // -1.0, ...
  char* bg_image;            // null; owned (Import_IO_Copy_String)
  // The kind of block the keywords read belong to (LWS_Block): per-object
  // keywords act only inside an object's block.
  int16_t block;                   // LWS_BLOCK_NONE
  int32_t light_parent;            // -1; ParentObject inside a light block, minus one
  float light_falloff;             // -1.0; LightFalloff as read
  float light_range;               // -1.0; LightRange as read
  int16_t no_specular;             // -1; NoSpecular as read
  LW_Motion light_envelope;        // LgtIntensity (envelope); emptied by AddLight
  LW_Motion object_envelope;       // scratch: ObjDissolve, Metamorph envelopes
  LW_Motion ignored_motion;        // scratch: an ObjectMotion outside an object's block
  LWS_View_Envelope zoom_envelope; // ZoomFactor (envelope) of two keys or more
  LWS_View_Envelope cone_envelope; // ConeAngle (envelope); emptied by AddLight
  LWS_View_Envelope edge_envelope; // EdgeAngle (envelope); emptied by AddLight
};

enum LWS_Block : int16_t {
  LWS_BLOCK_NONE = 0,
  LWS_BLOCK_OBJECT,
  LWS_BLOCK_LIGHT,
  LWS_BLOCK_CAMERA
};

// The record of the scene being read; null outside a scene read.
extern LWS_Scene_Params* scn;

// Every field to its default (motions empty, strings null).
void lws_set_scene_defaults(LWS_Scene_Params* params);

// One object or null object of the scene, in file order; its index is its
// LightWave object number minus one.
struct LWS_Object_Info {
  char* file_name;     // comparison name (file name, lower case); null for nulls
  char* object_name;   // toolkit object of the instance; null for nulls
  char* instance_name; // toolkit instance standing for the object
  int16_t no_geometry; // the object has no primitives
  int16_t no_master;   // the instance has no master object (nulls, groups)
  int32_t parent;      // index of the parent record, -1 for none
  int32_t walk;        // hierarchy pass: parent-chain walk mark
  // The object's own instance (instance_name becomes its group's when it
  // gets one): what lights and morphs name.
  char* own_instance;
  // Placement at the first key, for lights below the object.
  LW_Keyframe first_key;
  int16_t has_first_key;
  int16_t has_pivot;
  float pivot[3]; // as the local axes hold it (z negated)
  // PivotRotation (newer scenes): the turn between the object's rotation
  // and its position, rows 0..2 of a 4x4 matrix (as the local axes hold it).
  int16_t has_pivot_rotation;
  float pivot_rotation[16];
  float world[16];        // the placement through the parent chain, cached
  uint32_t world_stamp;   // lws_read_state.world_stamp when world was made; 0 none
  int32_t down;           // placement walk: the record below on the way up
  uint32_t walk_mark;     // placement walk: lws_read_state.world_walk when visited
  int32_t morph_target;   // MorphTarget minus one; -1 none
  int16_t morph_surfaces; // MorphSurfaces; -1 not given
};

// Per-read state of LW_Read_Scene_File, shared with the object and
// hierarchy handlers.
struct LWS_Read_State {
  int16_t status; // 1, 0 after any failure
  char root_object_name[kNameBytes];
  char root_instance_name[kNameBytes];
  char current_instance_name[kNameBytes]; // empty: no current object
  LWS_Object_Info* object_info;           // toolkit memory
  int32_t object_info_count;
  int32_t object_info_capacity;
  const char* scene_path; // as the converter run passed it
  int32_t file_length;
  int16_t pass_counter;
  uint32_t world_stamp; // changes whenever a record's placement may have
  uint32_t world_walk;  // counts placement walks
};
extern LWS_Read_State lws_read_state;
