// The object data of the file being read, its memory and its release.
#include "plugin/object/object_data.h"

#include "plugin/surface/surface_parser.h"

#include "plugin/common/report.h"

LW_Object_Data lw_object_data = {};

void* lw_alloc_or_fatal(int32_t clear, size_t size, const char* message) {
  // A zero-sized request still gets a block, so that null always means
  // "no memory".
  void* block = Kv_Alloc_Memory(0, clear, size > 0 ? size : 1);
  if (!block)
    lw_report_fatal(message);
  return block;
}

bool lw_realloc_or_fatal(void** block, size_t size, const char* message) {
  void* grown = Kv_Realloc_Memory(0, *block, size > 0 ? size : 1);
  if (!grown) {
    lw_report_fatal(message);
    return false;
  }
  *block = grown;
  return true;
}

void lw_release_surface_names() {
  LW_Object_Data& d = lw_object_data;
  for (int32_t k = 0; d.surface_names && k < d.surface_count; ++k) {
    lw_free(d.surface_names[k].unique_name);
    lw_free(d.surface_names[k].name);
  }
  lw_free(d.surface_names);
  lw_index_release(d.surface_index);
  lw_free(d.surface_info);
}

void lw_release_object_data() {
  LW_Object_Data& d = lw_object_data;
  lw_release_surface_names();
  lw_free(d.poly_surfaces);
  lw_free(d.poly_surface_numbers);
  lw_free(d.verts_per_poly);
  lw_free(d.face_indices);
  lw_free(d.vertices);
  lw_free(d.surf_chunk_name);
  d = LW_Object_Data{};
  lw_release_split_arrays();
  lw_release_surface_parse();
}
