// The split by surface: a group object with one mesh object and instance
// per surface name that has polygons.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/limits.h"
#include "plugin/common/report.h"
#include "plugin/object/mesh_output.h"
#include "plugin/object/object_data.h"
#include "plugin/surface/texture_projection.h"

#include <algorithm>
#include <cstring>

namespace {

// Work arrays of the split, in module state so that a fatal report in the
// middle leaves nothing unreachable (see lw_release_object_data).
struct Split_Arrays {
  unsigned char* tags; // per point: used by the current part
  int32_t* remap;      // per point: its number in the current part, from 0
  int32_t* part_list;  // behind remap: the current part's points, ascending
  // Polygons grouped by surface entry, object order within a group; behind
  // them per polygon its first entry in face_indices, then per entry the
  // group's start and its index total.
  int32_t* polygon_order;
  float* part_points;
  int32_t* part_indices;
  int32_t* part_counts;
  int32_t* part_corners; // per corner of the part its corner in the object, with corner maps
};
Split_Arrays split = {};

template <class T> T* alloc_array(int32_t clear, size_t count, const char* message) {
  return static_cast<T*>(lw_alloc_or_fatal(clear, count * sizeof(T), message));
}

int32_t* polygon_start() { return split.polygon_order + lw_object_data.polygon_count; }
int32_t* group_start() { return polygon_start() + lw_object_data.polygon_count; }
int32_t* group_indices() { return group_start() + lw_object_data.surface_count + 1; }

// Groups the polygons by their surface entry (counting sort, linear), with
// each group's index total.
bool group_polygons() {
  const LW_Object_Data& d = lw_object_data;
  size_t entries =
      static_cast<size_t>(d.polygon_count) * 2 + static_cast<size_t>(d.surface_count) * 2 + 1;
  split.polygon_order = alloc_array<int32_t>(
      1, entries, "Out of memory while allocating MESH vertices/polygon array");
  if (!split.polygon_order)
    return false;
  int32_t* const starts = polygon_start();
  int32_t* const groups = group_start();
  int32_t* const totals = group_indices();
  int32_t* const order = split.polygon_order;
  const int32_t* const counts = d.verts_per_poly;
  // The surface numbers are read no more once grouped: each is replaced by
  // its entry, so the second pass needs no second lookup.
  int32_t* const entry = d.poly_surface_numbers;
  const int32_t polygons = d.polygon_count, surfaces = d.surface_count;
  int32_t offset = 0;
  for (int32_t i = 0; i < polygons; ++i) {
    starts[i] = offset;
    offset += counts[i];
    const int32_t k = lw_surface_entry_for_number(entry[i], surfaces);
    entry[i] = k;
    ++groups[k + 1];
    totals[k] += counts[i];
  }
  for (int32_t k = 0; k < surfaces; ++k)
    groups[k + 1] += groups[k];
  // Fill each group from its start; groups[k] ends at group k's end and is
  // shifted back afterwards.
  for (int32_t i = 0; i < polygons; ++i)
    order[groups[entry[i]]++] = i;
  for (int32_t k = d.surface_count; k > 0; --k)
    groups[k] = groups[k - 1];
  groups[0] = 0;
  return true;
}

// The part's arrays once the host holds them; forgotten when the host took
// them.
void release_part_arrays(bool handed) {
  if (handed) {
    split.part_points = nullptr;
    split.part_indices = nullptr;
    split.part_counts = nullptr;
    return;
  }
  lw_free(split.part_points);
  lw_free(split.part_indices);
  lw_free(split.part_counts);
}

void output_part(int32_t k, const char* group_name, const char* parent_name, int16_t from_scene) {
  LW_Object_Data& d = lw_object_data;
  const int32_t* members = split.polygon_order + group_start()[k];
  const int32_t part_polygons = group_start()[k + 1] - group_start()[k];
  const int32_t part_indices = group_indices()[k];
  if (part_polygons < 1 || part_indices < 1)
    return;

  split.part_indices =
      alloc_array<int32_t>(0, static_cast<size_t>(part_indices),
                           "Out of memory while allocating temporary MESH face indices array");
  split.part_counts =
      alloc_array<int32_t>(0, static_cast<size_t>(part_polygons),
                           "Out of memory while allocating temporary MESH vertices/polygon array");
  if (!split.part_indices || !split.part_counts)
    return;
  if (d.corner_map_count > 0) {
    split.part_corners = alloc_array<int32_t>(0, static_cast<size_t>(part_indices),
                                              "Out of memory while allocating corner map");
    if (!split.part_corners)
      return;
  }
  // One walk over the part's polygons: their counts, their vertex numbers
  // in the object (from 0) and the tags of the points they use. Locals, so
  // that the byte stores of the tags need no reload of the arrays.
  const int32_t* const counts = d.verts_per_poly;
  const int32_t* const starts = polygon_start();
  const int32_t* const faces = d.face_indices;
  unsigned char* const tags = split.tags;
  int32_t* const list = split.part_list;
  int32_t* const remap = split.remap;
  int32_t* const indices = split.part_indices;
  int32_t* const part_counts = split.part_counts;
  int32_t* const corners = split.part_corners;
  int32_t part_vertices = 0;
  int32_t out = 0;
  for (int32_t m = 0; m < part_polygons; ++m) {
    const int32_t p = members[m];
    const int32_t count = counts[p];
    part_counts[m] = count;
    const int32_t start = starts[p];
    const int32_t* v = faces + start;
    if (corners)
      for (int32_t j = 0; j < count; ++j)
        corners[out + j] = start + j;
    auto take = [&](int32_t point) {
      indices[out++] = point;
      if (!tags[point]) {
        tags[point] = 1;
        list[part_vertices++] = point;
      }
    };
    if (count == 3) {
      take(v[0] - 1);
      take(v[1] - 1);
      take(v[2] - 1);
    } else {
      for (int32_t j = 0; j < count; ++j)
        take(v[j] - 1);
    }
  }

  // The part's points in ascending order of their numbers in the object: a
  // scan of the tags when the part uses many of them, else a sort.
  const int32_t vertex_count = d.vertex_count;
  if (static_cast<int64_t>(part_vertices) * 8 >= vertex_count) {
    int32_t n = 0;
    for (int32_t v = 0; v < vertex_count; ++v)
      if (tags[v])
        list[n++] = v;
  } else {
    std::sort(list, list + part_vertices);
  }
  split.part_points = alloc_array<float>(0, static_cast<size_t>(part_vertices) * 3,
                                         "Out of memory while allocating temporary vertex array");
  if (!split.part_points)
    return;
  float* const points = split.part_points;
  const float* const vertices = d.vertices;
  for (int32_t n = 0; n < part_vertices; ++n) {
    const int32_t v = list[n];
    remap[v] = n;
    tags[v] = 0; // untag only what this part tagged: the split stays linear
    std::memcpy(points + 3 * n, vertices + 3 * v, 3 * sizeof(float));
  }
  for (int32_t i = 0; i < part_indices; ++i)
    indices[i] = remap[indices[i]] + 1;

  const LW_Surface_Name& entry = d.surface_names[k];
  const LW_Surface_Info* record = &d.surface_info[k];
  char part_object_name[kNameBytes];
  part_object_name[0] = '\0';
  LW_Mesh part = {};
  part.name = entry.name;
  part.polygon_count = part_polygons;
  part.vertex_count = part_vertices;
  part.index_count = part_indices;
  part.verts_per_poly = split.part_counts;
  part.vertices = split.part_points;
  part.face_indices = split.part_indices;
  part.corner_sources = split.part_corners;
  part.surface_name = entry.unique_name;
  part.surface_info = record;
  part.parent_name = parent_name;
  part.from_scene = from_scene;
  part.part_name_out = part_object_name;
  part.release_sent = &release_part_arrays;
  LW_Output_Mesh(part);
  lw_free(split.part_corners);

  char part_instance_name[kNameBytes];
  part_instance_name[0] = '\0';
  Import_IO_MakeNameUnique(Kv_Inquire_Token("instance"), part_object_name, part_instance_name);
  part_instance_name[kNameBytes - 1] = '\0';
  Kv_Add_Instance(Kv_Inquire_Token("instance"), part_instance_name, Kv_Inquire_Token("object"),
                  part_object_name, 0);
  Kv_Attach(Kv_Inquire_Token("instance"), part_instance_name, Kv_Inquire_Token("object"),
            group_name, 0);
  Import_IO_SaveHandleName(Kv_Inquire_Token("instance"), part_instance_name);
  UpdateInstanceWithSurfaceInfo(part_instance_name, record);
  if (from_scene)
    LWS_Add_Instance_To_Imported_List(part_instance_name);

  release_part_arrays(false);
}

} // namespace

void lw_release_split_arrays() {
  lw_free(split.tags);
  lw_free(split.remap);
  lw_free(split.polygon_order);
  lw_free(split.part_points);
  lw_free(split.part_indices);
  lw_free(split.part_counts);
  lw_free(split.part_corners);
  split = Split_Arrays{};
}

void lw_output_mesh_split_by_surface(const char* base_name, char* instance_name_out,
                                     char* object_name_out, const char* parent_name,
                                     int16_t from_scene) {
  LW_Object_Data& d = lw_object_data;
  lw_trace("\nExploding mesh for object %s\n", base_name);

  lw_release_split_arrays();
  split.tags = alloc_array<unsigned char>(1, static_cast<size_t>(d.vertex_count),
                                          "Out of memory while allocating the vertex tag array");
  if (!split.tags)
    return;
  // Room for the remap entries and, behind them, the part's point list;
  // neither is read before it is written, so neither is cleared.
  split.remap = alloc_array<int32_t>(0, static_cast<size_t>(d.vertex_count) * 2,
                                     "Out of memory while allocating the vertex remapping array");
  if (!split.remap)
    return;
  split.part_list = split.remap + d.vertex_count;

  // Names are made in 256-byte buffers, as the host's unique-name calls
  // write up to 256 bytes; the group name is cut at 255 characters.
  char proposed[kNameBytes];
  snprintf(proposed, sizeof proposed, "%s (from object file)", base_name);
  char group_name[kNameBytes];
  group_name[0] = '\0';
  Import_IO_MakeNameUnique(Kv_Inquire_Token("object"), proposed, group_name);
  group_name[kNameBytes - 1] = '\0';
  Kv_Add_Empty_Node(Kv_Inquire_Token("object"), group_name, 0);

  char group_instance_name[kNameBytes];
  group_instance_name[0] = '\0';
  Import_IO_MakeNameUnique(Kv_Inquire_Token("instance"), base_name, group_instance_name);
  group_instance_name[kNameBytes - 1] = '\0';
  Kv_Add_Instance(Kv_Inquire_Token("instance"), group_instance_name, Kv_Inquire_Token("object"),
                  group_name, 0);

  if (std::strcmp(parent_name, "world") == 0) {
    Kv_Attach(Kv_Inquire_Token("instance"), group_instance_name, Kv_Inquire_Token("instance"),
              "world", 0);
    Import_IO_Set_Root_Imported_Instance_Name(group_instance_name);
  } else {
    Kv_Attach(Kv_Inquire_Token("instance"), group_instance_name, Kv_Inquire_Token("object"),
              parent_name, 0);
  }
  Import_IO_SaveHandleName(Kv_Inquire_Token("object"), group_name);
  Import_IO_SaveHandleName(Kv_Inquire_Token("instance"), group_instance_name);
  if (object_name_out)
    snprintf(object_name_out, kNameBytes, "%s", group_name);
  if (instance_name_out)
    snprintf(instance_name_out, kNameBytes, "%s", group_instance_name);

  if (group_polygons()) {
    // The parts need the polygons' surfaces no more once grouped.
    lw_free(d.poly_surface_numbers);
    lw_free(d.poly_surfaces);
    // Every entry gets its part, however many names the SRFS chunk held.
    for (int32_t k = 0; k < d.surface_count; ++k)
      output_part(k, group_name, parent_name, from_scene);
  }
  lw_release_split_arrays();
}
