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

// One mesh for LW_Output_Mesh, filled in by its caller.
struct LW_Mesh {
  const char* name; // the object name is made unique from it
  // The primitive.
  int32_t polygon_count;
  int32_t vertex_count;
  int32_t index_count;
  int32_t* verts_per_poly; // per polygon its vertex count
  float* vertices;         // point triples; z is negated in place
  int32_t* face_indices;   // vertex numbers from 1, polygon after polygon
  char** poly_surfaces;    // null, or per polygon its surface (filled forward in place)
  // The corner maps of the object data follow the primitive (see
  // lw_output_corner_maps), per corner of the mesh the values of the
  // object's corner corner_sources[i] (the same corner when null).
  const int32_t* corner_sources;
  // Its surface: linked to the whole mesh when poly_surfaces is null; the
  // record gives the normals' smoothing and the instance's projections.
  const char* surface_name;
  const LW_Surface_Info* surface_info;
  // Where it goes.
  const char* parent_name; // "world" or the object the instance hangs below
  int16_t from_scene;      // the instance joins the imported-instance list
  // Name buffers of kNameBytes, or null.  With part_name_out the object's
  // name is written there and no instance is made.
  char* part_name_out;
  char* instance_name_out;
  char* object_name_out;
  // When given, called once the host holds the primitive, before the
  // normals are made, to release the arrays sent; `handed` says the host
  // took verts_per_poly, vertices and face_indices ("takeblocks"), which
  // are then forgotten instead of freed.
  void (*release_sent)(bool handed);
};

// One indexed-polygon mesh object, its surfaces and normals, and (unless
// part_name_out is given) its instance.
void LW_Output_Mesh(const LW_Mesh& mesh);

// The object's corner maps (lw_object_data) for a mesh just defined, for a
// host that knows "cornermap": per corner of the mesh, the values of the
// object's corner corner_sources[i] (the same corner when null).
void lw_output_corner_maps(const char* object_name, int32_t index_count,
                           const int32_t* corner_sources);
