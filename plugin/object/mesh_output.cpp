// LW_Output_Mesh: one mesh object with its primitive, surfaces, normals and
// instance.
#include "plugin/object/mesh_output.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/limits.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/object/object_data.h"
#include "plugin/surface/texture_projection.h"

#include <cstring>

namespace {

void copy_name(char* out, const char* name) {
  if (out)
    snprintf(out, kNameBytes, "%s", name);
}
} // namespace

void lw_output_corner_maps(const char* object_name, int32_t index_count,
                           const int32_t* corner_sources) {
  const LW_Object_Data& d = lw_object_data;
  if (d.corner_map_count < 1 || index_count < 1)
    return;
  // An extension: a host that answers 0 gets no call.
  const Kv_Token word = Kv_Inquire_Token("cornermap");
  if (word.id == 0)
    return;
  for (int32_t m = 0; m < d.corner_map_count; ++m) {
    const LW_Corner_Map& map = d.corner_maps[m];
    const size_t entries = static_cast<size_t>(index_count) * static_cast<size_t>(map.dimension);
    float* gathered = nullptr;
    const float* values = map.values;
    if (corner_sources) {
      gathered = static_cast<float*>(lw_alloc_or_fatal(
          0, entries * sizeof(float), "Out of memory while allocating corner map"));
      if (!gathered)
        return;
      for (int32_t i = 0; i < index_count; ++i)
        std::memcpy(gathered + static_cast<size_t>(i) * map.dimension,
                    map.values + static_cast<size_t>(corner_sources[i]) * map.dimension,
                    static_cast<size_t>(map.dimension) * sizeof(float));
      values = gathered;
    }
    Kv_Manipulate_IndexedPolygons(object_name, 0, word, Kv_Inquire_Token(map.kind), map.name,
                                  map.dimension, values, 0);
    lw_free(gathered);
  }
}

void LW_Output_Mesh(const LW_Mesh& mesh) {
  lw_trace("Outputting mesh for object: '%s'.\n", mesh.name);

  char object_name[kNameBytes];
  object_name[0] = '\0';
  Import_IO_MakeNameUnique(Kv_Inquire_Token("object"), mesh.name, object_name);
  object_name[kNameBytes - 1] = '\0';

  if (mesh.poly_surfaces && mesh.polygon_count > 1)
    for (int32_t i = 1; i < mesh.polygon_count; ++i)
      if (!mesh.poly_surfaces[i])
        mesh.poly_surfaces[i] = mesh.poly_surfaces[i - 1];

  ++lw_object_count;
  for (int32_t i = 0; i < mesh.vertex_count; ++i)
    mesh.vertices[3 * i + 2] = -mesh.vertices[3 * i + 2];

  Kv_Object_Define(object_name, 0);
  int32_t no_offset = 0;
  // A host that knows "takeblocks" keeps the arrays in place of a copy once
  // the call succeeds (only those of a caller that can forget them); any
  // other host gets today's call.
  const Kv_Token take = mesh.release_sent ? Kv_Inquire_Token("takeblocks") : Kv_Token{0};
  // One list for both hosts: "takeblocks" follows the primitive's kind only
  // for a host that knows it.
  Kv_Arg list[32]; // 26 at most
  int32_t listed = 0;
  auto put = [&](auto value) { list[listed++] = kv_pack::arg(value); };
  put(Kv_Inquire_Token("indexedpolygons"));
  if (take.id != 0)
    put(take);
  put(Kv_Inquire_Token("numpolygons"));
  put(&mesh.polygon_count);
  put(1);
  put(Kv_Inquire_Token("verticesperpoly"));
  put(mesh.verts_per_poly);
  put(1);
  put(Kv_Inquire_Token("indiceoffset"));
  put(&no_offset);
  put(1);
  put(Kv_Inquire_Token("clockwise"));
  put(Kv_Inquire_Token("enabled"));
  put(Kv_Inquire_Token("on"));
  put(1);
  put(Kv_Inquire_Token("vertex"));
  put(&mesh.vertex_count);
  put(mesh.vertices);
  put(mesh.face_indices);
  put(1);
  put(Kv_Inquire_Token("surfacelink"));
  put(mesh.poly_surfaces);
  put(1);
  put(0);
  list[listed] = kv_pack::arg(nullptr);
  const bool handed = Kv_Primitive_Args(list, listed) == 1 && take.id != 0;
  Kv_Object_End(0);
  lw_output_corner_maps(object_name, mesh.index_count, mesh.corner_sources);
  const bool linked_per_polygon = mesh.poly_surfaces != nullptr;
  if (mesh.release_sent)
    mesh.release_sent(handed);

  if (lw_compute_normals && mesh.surface_info && mesh.surface_info->smooth_flag) {
    float angle = mesh.surface_info->smooth_angle;
    char info[kNameBytes];
    snprintf(info, sizeof info, "Creating smoothed vertex normals for object: %s", mesh.name);
    Import_IO_Display_Info_Text(info);
    Kv_Manipulate_IndexedPolygons(object_name, 0, Kv_Inquire_Token("calcnormals"),
                                  Kv_Inquire_Token("angle"), &angle, 0);
  }

  if (!linked_per_polygon && mesh.surface_name)
    Kv_Surfacelink(Kv_Inquire_Token("surface"), mesh.surface_name, Kv_Inquire_Token("object"),
                   object_name, 0);

  if (mesh.part_name_out) {
    copy_name(mesh.part_name_out, object_name);
    return;
  }

  char instance_name[kNameBytes];
  instance_name[0] = '\0';
  const bool to_world = std::strcmp(mesh.parent_name, "world") == 0;
  Import_IO_Attach_Object_To_World(mesh.name, object_name, instance_name,
                                   Kv_Inquire_Token(to_world ? "instance" : "object"),
                                   mesh.parent_name);
  instance_name[kNameBytes - 1] = '\0';
  if (to_world)
    Import_IO_Set_Root_Imported_Instance_Name(instance_name);
  if (mesh.from_scene)
    LWS_Add_Instance_To_Imported_List(instance_name);
  copy_name(mesh.object_name_out, object_name);
  copy_name(mesh.instance_name_out, instance_name);
  UpdateInstanceWithSurfaceInfo(instance_name, mesh.surface_info);
}
