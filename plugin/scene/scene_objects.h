// The object info array of a scene read, its comparison-name index, the
// object file search and the end-of-file hierarchy pass.
#pragma once

#include "plugin/scene/scene_params.h"

#include <cstdint>
#include <cstdio>

// Appends one record (names copied; null for none).  Fatal when the array
// cannot grow.
void lw_add_object_to_list(int32_t* count, const char* file_name, const char* instance_name,
                           const char* object_name, LWS_Object_Info** array);
// The first record whose file_name equals the comparison name, or -1.
int32_t lws_find_object_record(const char* file_name);
// The record that per-object keywords act on: the object made last, while
// its block lasts (not inside a light's or the camera's block); -1 for none.
int32_t lws_current_object_record();
// Releases every record's strings, the array and the name index.
void lws_release_object_info();

// Opens the object file a scene line names (Windows or Amiga form) for
// binary reading; writes the depth-0..n name last tried relative to the
// current directory into read_path (kPathBytes).  Null when no
// candidate opens.
FILE* lws_open_object_file(const char* name, char* read_path);
// After a search that found nothing: "is a directory" or "is not a regular
// file" when a place tried held such an entry of that name, else null.
const char* lws_object_file_not_regular();

// What the object keywords do, for the reader of newer scenes as well:
// the object file of a scene line (found, read once, instanced again; a
// null object when it cannot be read), a null object, and the parent,
// placement at the first key and pivot (as the file gives it, z not yet
// negated) of a record.
bool lws_load_object_named(const char* name);
void lws_make_null_named(const char* name);
void lws_set_parent(int32_t record, int32_t parent);
void lws_set_first_key(int32_t record, const LW_Keyframe& key);
void lws_set_pivot(int32_t record, const float* pivot);
// The pivot rotation of a record, a rotation matrix in toolkit axes (row
// vectors): the rotation part of the instance's local axes.
void lws_set_pivot_rotation(int32_t record, const float* rotation);

// Parent numbers into the host's instance tree (end of the scene); false
// when the host asked to stop while it was built.
[[nodiscard]] bool lw_build_scene_hierarchy();

// The placement of a record through its parent chain, each object at its
// first key as the hierarchy places it (row vectors, translation in 12..14).
void lws_record_world_matrix(int32_t record, float* matrix);

// Dissolve, morph and polygon size keywords of an object's block
// (scene_object_extras.cpp), and the morph targets at the end of the scene.
bool lws_handle_ObjDissolve();
bool lws_handle_MorphTarget();
bool lws_handle_Metamorph();
bool lws_handle_MorphSurfaces();
bool lws_handle_PolygonSize();
void lw_output_morph_targets();
