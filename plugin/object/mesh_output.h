// Mesh output: whole objects, the split by surface, and the list of
// instances made while a scene is read.
#pragma once

#include "plugin/surface/surface_info.h"

#include <cstdint>

struct LW_Instance_Node {
  char* name; // owned, Import_IO_Copy_String
  LW_Instance_Node* next;
};
extern LW_Instance_Node* lw_instance_list;

void LWS_Add_Instance_To_Imported_List(const char* instance_name);
// Releases every node and its name; the list becomes empty.
void lws_free_imported_instance_list();

// One indexed-polygon mesh object, its surfaces and normals, and (unless
// part_name_out is given) its instance.  The name buffers hold kNameBytes.
// The z values of vertices are negated and poly_surfaces is filled forward,
// both in place.  release_sent, when given, is called once the host holds
// the primitive, before the normals are made, to release the arrays sent;
// `handed` says the host took verts_per_poly, vertices and face_indices
// ("takeblocks"), which are then forgotten instead of freed.  The corner
// maps of the object data follow the primitive (see lw_output_corner_maps).
void LW_Output_Mesh(const char* name, int32_t polygon_count, int32_t vertex_count,
                    int32_t index_count, int32_t* verts_per_poly, float* vertices,
                    int32_t* face_indices, const char* surface_name, char* part_name_out,
                    const LW_Surface_Info* surface_info, char* instance_name_out,
                    char* object_name_out, const char* parent_name, char** poly_surfaces,
                    int16_t from_scene, void (*release_sent)(bool handed) = nullptr,
                    const int32_t* corner_sources = nullptr);

// The object's corner maps (lw_object_data) for a mesh just defined, for a
// host that knows "cornermap": per corner of the mesh, the values of the
// object's corner corner_sources[i] (the same corner when null).
void lw_output_corner_maps(const char* object_name, int32_t index_count,
                           const int32_t* corner_sources);
