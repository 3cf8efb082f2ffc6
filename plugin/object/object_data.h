// What read_LWOB gathers from one object file, and the chunk readers that
// fill it.  Internal to the object reader.
#pragma once

#include "host/kv_toolkit.h"
#include "plugin/common/name_index.h"
#include "plugin/object/lwob_reader.h"
#include "plugin/surface/surface_info.h"

#include <cstdint>
#include <cstdio>

struct LW_Surface_Name {
  char* name;        // as read from SRFS, owned
  char* unique_name; // the host's name of the surface, owned
};

// Values per polygon corner that a newer object format carries (UV maps,
// vertex colours, morph moves): dimension floats per entry of face_indices,
// in its order.  Held by the reader that set them, not by the object data.
struct LW_Corner_Map {
  const char* kind; // the host word: "texcoord", "color", "morph" or "weight"
  const char* name; // the map's name in the file
  int32_t dimension;
  const float* values;
};

struct LW_Object_Data {
  float* vertices; // x, y, z per point
  int32_t vertex_count;

  LW_Surface_Name* surface_names;
  int32_t surface_count;
  int32_t surface_capacity;
  LW_Surface_Info* surface_info; // surface_count records, cleared
  LW_Name_Index surface_index;   // entry by name as read

  int32_t* face_indices; // vertex numbers from 1
  int32_t index_count;
  int32_t index_capacity;
  int32_t* verts_per_poly;
  // Per polygon the absolute surface number of the file; turned into
  // poly_surfaces once every chunk is read, so that the order of the SRFS and
  // POLS chunks does not matter.
  int32_t* poly_surface_numbers;
  char** poly_surfaces;
  int32_t polygon_count;
  int32_t polygon_capacity;

  char* surf_chunk_name; // slot for the name of the SURF chunk being read

  const LW_Corner_Map* corner_maps; // none for an LWOB object
  int32_t corner_map_count;
};

// The object data lives in module state rather than in read_LWOB's frame: a
// fatal report leaves through the run's recovery point without passing the
// reader's own release, so whatever it held then is released by
// lw_release_object_data (lwob_reader.h), which read_LWOB calls on entry and
// on every return and the run's recovery point calls after a fatal error.
extern LW_Object_Data lw_object_data;

// Entry of the surface name list used for surface number s (from the file,
// absolute): 0 and numbers above the count use the first and the last name.
// Only meaningful while surface_count > 0.
inline int32_t lw_surface_entry_for_number(int32_t s, int32_t surface_count) {
  if (s < 1)
    return 0;
  return (s < surface_count ? s : surface_count) - 1;
}

// Memory of the object reader: null after the severity-5 report (which
// does not return inside a run).
[[nodiscard]] void* lw_alloc_or_fatal(int32_t clear, size_t size, const char* message);
// Grows *block to size bytes; false after the severity-5 report, *block is
// then unchanged.
[[nodiscard]] bool lw_realloc_or_fatal(void** block, size_t size, const char* message);
// Releases a block and sets its pointer to null.
template <class T> inline void lw_free(T*& block) {
  if (block)
    Kv_Free_Memory(block);
  block = nullptr;
}

// Releases the surface names with their lookup and information records.
void lw_release_surface_names();

// The progress report and abort poll of the object reader: between chunks
// and every kPollBytes of PNTS and POLS data; false when the host asks to stop.
[[nodiscard]] bool lw_poll_host(const LW_Reader* stream);
constexpr int32_t kPollBytes = 65536;

// Chunk readers; each reads at most n bytes and returns true, or false on
// failure after reporting it.  read_LWOB passes over what a reader leaves
// unread.
[[nodiscard]] bool lw_read_PNTS_chunk(LW_Reader* stream, int32_t n);
[[nodiscard]] bool lw_read_SRFS_chunk(LW_Reader* stream, int32_t n);
[[nodiscard]] bool lw_read_POLS_chunk(LW_Reader* stream, int32_t n, const char* path);
[[nodiscard]] bool lw_read_SURF_chunk(LW_Reader* stream, int32_t n);

// One polygon of a POLS chunk (and its growth of the polygon arrays); true
// when stored, false when skipped.  surface_numbers is the per-polygon surface number
// array, which grows with verts_per_poly.
bool ReadPolygon(LW_Reader* stream, int32_t** face_indices, int32_t** verts_per_poly,
                 int32_t** surface_numbers, int32_t* index_capacity, int32_t* polygon_capacity,
                 int32_t* index_count, int32_t* polygon_count, int32_t* bytes_left,
                 int16_t* surface_number_out);

// Entry of surface_names whose name equals the text exactly, or -1.
int32_t lw_find_surface_name(const char* name);

// After the last chunk: poly_surfaces from the surface numbers; false after
// a fatal report.
[[nodiscard]] bool lw_resolve_polygon_surfaces();

// Split by surface (mesh_split.cpp).
void lw_output_mesh_split_by_surface(const char* base_name, char* instance_name_out,
                                     char* object_name_out, const char* parent_name,
                                     int16_t from_scene);
// Releases the split's work arrays (also after a fatal report).
void lw_release_split_arrays();
