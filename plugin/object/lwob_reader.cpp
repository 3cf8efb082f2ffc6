// The chunk walk and the end of an LWOB object file.
#include "plugin/object/lwob_reader.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/object/mesh_output.h"
#include "plugin/object/object_data.h"

#include <climits>
#include <cstring>

void lw_read_four(LW_Reader* stream, char out[5]) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>(lw_get_byte(stream));
  out[4] = '\0';
}

bool lw_chunk_header_ok(const LW_Reader* stream, const char name[5], int32_t n) {
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7F)
      return false;
  }
  // n <= the file length + 100, without the sum.
  return n >= 0 && n - 100 <= stream->length;
}

void lw_report_corrupt(const LW_Reader* stream, const char* path) {
  lw_report(4,
            "Lightwave object file '%s' is corrupt at file offset 0x%lx. IFF chunk name or block "
            "length is bad. Parsing aborted.",
            path, static_cast<unsigned long>(static_cast<uint32_t>(stream->offset)));
}

namespace {

using Chunk_Reader = bool (*)(LW_Reader* stream, int32_t n, const char* path);

struct Chunk_Entry {
  char name[5];
  Chunk_Reader read;
};

// The chunks read; every other chunk is passed over.
constexpr Chunk_Entry kChunkReaders[] = {
    {"PNTS",
     [](LW_Reader* stream, int32_t n, const char*) { return lw_read_PNTS_chunk(stream, n); }},
    {"SRFS",
     [](LW_Reader* stream, int32_t n, const char*) { return lw_read_SRFS_chunk(stream, n); }},
    {"POLS", lw_read_POLS_chunk},
    {"SURF",
     [](LW_Reader* stream, int32_t n, const char*) { return lw_read_SURF_chunk(stream, n); }},
};

[[nodiscard]] bool dispatch_chunk(LW_Reader* stream, const char name[5], int32_t n,
                                  const char* path) {
  for (const Chunk_Entry& entry : kChunkReaders)
    if (std::memcmp(name, entry.name, 4) == 0)
      return entry.read(stream, n, path);
  if (lw_print_warnings)
    output_warning(stream, "", name, static_cast<uint32_t>(n));
  else
    lw_skip_bytes(stream, n);
  lw_trace("\t\tUnrecognized chunk name!\n");
  return true;
}

} // namespace

bool lw_poll_host(const LW_Reader* stream) {
  Import_IO_Progress progress;
  progress.size = 20;
  progress.bytes_read = stream->offset;
  progress.total_bytes = stream->length;
  progress.meshes_output = lw_object_count;
  progress.polygons_read = num_polygons_read;
  return Import_IO_Check_For_Abort(&progress) == 0;
}

namespace {

// The chunks of the FORM; true when they were read to the FORM's end.
[[nodiscard]] bool walk_chunks(LW_Reader* stream, int32_t form_length, const char* path) {
  int64_t remaining = static_cast<int64_t>(form_length) - 4;
  while (remaining != 0) {
    if (!lw_poll_host(stream))
      return false;

    char name[5];
    lw_read_four(stream, name);
    int32_t n = get_ULONG(stream);
    remaining -= 8;
    if (!lw_chunk_header_ok(stream, name, n)) {
      lw_report_corrupt(stream, path);
      return false;
    }
    // The walk goes on at the chunk's end whatever its reader did: what it
    // left unread is passed over, and a reader that read beyond the chunk
    // (a sub-chunk length running past its SURF) makes the file corrupt.
    int32_t start = stream->offset;
    if (!dispatch_chunk(stream, name, n, path))
      return false;
    int32_t consumed = stream->offset - start;
    if (consumed > n) {
      lw_report_corrupt(stream, path);
      return false;
    }
    lw_skip_bytes(stream, n - consumed);
    if (n % 2 != 0) {
      lw_get_byte(stream);
      remaining -= 1;
    }
    remaining -= n;
  }
  return true;
}

// Every vertex number must name a point: such a file is refused whole, as
// its polygons cannot be built.
[[nodiscard]] bool vertex_numbers_in_range(const char* base_name) {
  const LW_Object_Data& d = lw_object_data;
  for (int32_t i = 0; i < d.index_count; ++i) {
    if (d.face_indices[i] > d.vertex_count) {
      lw_report(4, "Object '%s' has a polygon with vertex number %ld, but only %ld vertices!\n",
                base_name, static_cast<long>(d.face_indices[i] - 1),
                static_cast<long>(d.vertex_count));
      return false;
    }
  }
  return true;
}

// The object's arrays once the host holds them (read_object uses them no
// more), so that they and the normals never take memory together; the
// host's own when it took them.
void release_object_arrays(bool handed) {
  LW_Object_Data& d = lw_object_data;
  if (handed) {
    d.vertices = nullptr;
    d.face_indices = nullptr;
    d.verts_per_poly = nullptr;
  }
  lw_free(d.vertices);
  lw_free(d.face_indices);
  lw_free(d.verts_per_poly);
  lw_free(d.poly_surface_numbers);
  lw_free(d.poly_surfaces);
}

} // namespace

void lw_output_object(const char* base_name, char* instance_name_out, char* object_name_out,
                      const char* parent_name, int16_t from_scene) {
  LW_Object_Data& d = lw_object_data;
  if (d.surface_count > 1 && lw_explode_obj_by_surf_name) {
    lw_output_mesh_split_by_surface(base_name, instance_name_out, object_name_out, parent_name,
                                    from_scene);
    return;
  }
  // An object without surface names links no surface and has a cleared
  // surface record (no smoothing, no projection).
  static const LW_Surface_Info kNoSurface = {};
  const char* surface_name = d.surface_count > 0 ? d.surface_names[0].unique_name : nullptr;
  const LW_Surface_Info* record = d.surface_info ? &d.surface_info[0] : &kNoSurface;
  LW_Mesh mesh = {};
  mesh.name = base_name;
  mesh.polygon_count = d.polygon_count;
  mesh.vertex_count = d.vertex_count;
  mesh.index_count = d.index_count;
  mesh.verts_per_poly = d.verts_per_poly;
  mesh.vertices = d.vertices;
  mesh.face_indices = d.face_indices;
  mesh.poly_surfaces = d.surface_count > 1 ? d.poly_surfaces : nullptr;
  mesh.surface_name = surface_name;
  mesh.surface_info = record;
  mesh.parent_name = parent_name;
  mesh.from_scene = from_scene;
  mesh.instance_name_out = instance_name_out;
  mesh.object_name_out = object_name_out;
  mesh.release_sent = &release_object_arrays;
  LW_Output_Mesh(mesh);
}

bool lw_read_LWOB_chunks(LW_Reader* stream, int32_t form_length, const char* path,
                         const char* base_name, char* instance_name_out, char* object_name_out,
                         const char* parent_name, int16_t from_scene) {
  if (!walk_chunks(stream, form_length, path))
    return false;

  LW_Object_Data& d = lw_object_data;
  if (d.polygon_count < 1) {
    lw_report(3, "Object '%s' does not have any polygons in it!\n", base_name);
    return false;
  }
  if (d.vertex_count < 3) {
    lw_report(3, "Object '%s' does not have any vertices in it!\n", base_name);
    return false;
  }
  if (!vertex_numbers_in_range(base_name))
    return false;
  // Only a whole mesh of several surfaces sends a surface per polygon; one
  // surface is linked to the whole object, and the split reads the numbers.
  if (d.surface_count > 1 && !lw_explode_obj_by_surf_name && !lw_resolve_polygon_surfaces())
    return false;

  num_vertices_read += d.vertex_count;
  num_polygons_read += d.polygon_count;
  num_v_indices_read += d.index_count;
  lw_output_object(base_name, instance_name_out, object_name_out, parent_name, from_scene);
  return true;
}
