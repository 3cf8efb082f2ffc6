// The end of an LWO2 file: each layer with polygons as an object of its
// own, under its parent layer, and the notes on what was not read.
#include "host/kv_toolkit.h"
#include "plugin/common/limits.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/lwob_reader.h"
#include "plugin/object/object_data.h"

#include <cstring>

namespace {

bool has_geometry(const LW2_Layer& layer) {
  return layer.polygon_count > 0 && layer.point_count >= 3;
}

// The object of a layer is named after the file; when the file has more
// than one layer with polygons, the layer's name (or number) follows.
void layer_object_name(const LW2_Layer& layer, const char* base_name, bool several, char* out) {
  if (!several)
    snprintf(out, kNameBytes, "%s", base_name);
  else if (layer.name && layer.name[0])
    snprintf(out, kNameBytes, "%s %s", base_name, layer.name);
  else
    snprintf(out, kNameBytes, "%s layer %ld", base_name, static_cast<long>(layer.number + 1));
}

struct Output_State {
  // Per layer: 0 not yet, 1 output, 2 without an object, 3 on the path
  // being output; then its object name.
  unsigned char* done;
  char (*names)[kNameBytes];
  int32_t* by_number; // per layer number (16 bits), its first layer, or -1
  int32_t* path;      // a layer and its ancestors not yet output
};
Output_State out_state = {};

} // namespace

void lw2_release_output() {
  lw_free(out_state.done);
  lw_free(out_state.names);
  lw_free(out_state.by_number);
  lw_free(out_state.path);
}

namespace {

// The layer's pivot as the origin of its instance's local axes (z turned
// around, as every position is), and a hidden layer marked for a host that
// knows the word.
void mark_instance(const char* instance, const LW2_Layer& layer) {
  if (instance[0] == '\0')
    return;
  if (layer.pivot[0] != 0.0f || layer.pivot[1] != 0.0f || layer.pivot[2] != 0.0f) {
    Kv_LocalAxes* axes = nullptr;
    Kv_Inquire_Instance(instance, Kv_Inquire_Token("localaxes"), &axes, 0);
    if (axes) {
      Kv_LocalAxes changed = *axes;
      changed.matrix[12] = layer.pivot[0];
      changed.matrix[13] = layer.pivot[1];
      changed.matrix[14] = -layer.pivot[2];
      changed.flags[1] = 1;
      Kv_Instance(instance, Kv_Inquire_Token("localaxes"), &changed, 0);
    }
  }
  if (layer.flags & 1) {
    const Kv_Token hidden = Kv_Inquire_Token("hidden");
    if (hidden.id != 0)
      Kv_Instance(instance, hidden, Kv_Inquire_Token("on"), 0);
  }
}

void output_one(int32_t i, const char* base_name, bool several, char* instance_name_out,
                char* object_name_out, const char* parent_name, int16_t from_scene) {
  LW2_Data& d = lw2_data;
  LW2_Layer& layer = d.layers[i];
  LW_Object_Data& o = lw_object_data;
  // The corner values are made on the points as read, before the groups
  // give some corners copies of their points.
  const int32_t points_read = layer.point_count; // the statistics count no copies
  if (!lw2_make_corner_values(layer) || !lw2_split_smoothing_groups(layer))
    return;
  o.vertices = layer.points;
  o.vertex_count = layer.point_count;
  o.face_indices = layer.corners;
  o.index_count = layer.corner_count;
  o.verts_per_poly = layer.counts;
  o.poly_surface_numbers = layer.surfaces;
  o.polygon_count = layer.polygon_count;
  // The object data owns the arrays from here on.
  layer.points = nullptr;
  layer.corners = nullptr;
  layer.counts = nullptr;
  layer.surfaces = nullptr;
  // As for LWOB: only a whole mesh of several surfaces sends a surface per
  // polygon, so only it needs the names resolved.
  if (o.surface_count > 1 && !lw_explode_obj_by_surf_name && !lw_resolve_polygon_surfaces())
    return;
  lw_free(d.corner_maps);
  if (layer.map_count > 0) {
    d.corner_maps = static_cast<LW_Corner_Map*>(
        lw_alloc_or_fatal(0, static_cast<size_t>(layer.map_count) * sizeof(LW_Corner_Map),
                          "Out of memory while allocating vertex map"));
    if (!d.corner_maps)
      return;
    for (int32_t m = 0; m < layer.map_count; ++m) {
      const LW2_Map& map = layer.maps[m];
      const bool morph = map.type == 0x4D4F5246u || map.type == 0x53504F54u; // MORF, SPOT
      const bool weight = map.type == 0x57474854u;                           // WGHT
      d.corner_maps[m] = LW_Corner_Map{morph                ? "morph"
                                       : weight             ? "weight"
                                       : map.dimension == 2 ? "texcoord"
                                                            : "color",
                                       map.name, map.dimension, map.corner_out};
    }
    o.corner_maps = d.corner_maps;
    o.corner_map_count = layer.map_count;
  }
  num_vertices_read += points_read;
  num_polygons_read += o.polygon_count;
  num_v_indices_read += o.index_count;
  char name[kNameBytes];
  layer_object_name(layer, base_name, several, name);
  char instance[kNameBytes];
  instance[0] = '\0';
  lw_output_object(name, instance, out_state.names[i], parent_name, from_scene);
  if (object_name_out)
    snprintf(object_name_out, kNameBytes, "%s", out_state.names[i]);
  if (instance_name_out)
    snprintf(instance_name_out, kNameBytes, "%s", instance);
  mark_instance(instance, layer);
  o.corner_maps = nullptr;
  o.corner_map_count = 0;
  lw_free(d.corner_maps);
  lw2_release_maps(layer);
  // What the mesh output left of the arrays.
  lw_free(o.vertices);
  lw_free(o.face_indices);
  lw_free(o.verts_per_poly);
  lw_free(o.poly_surface_numbers);
  lw_free(o.poly_surfaces);
  o.vertex_count = o.index_count = o.polygon_count = 0;
}

void report_notes(const char* base_name) {
  const LW2_Data& d = lw2_data;
  if (d.cage_polygons > 0)
    lw_report(3, "Object '%s': %ld subdivision patches are imported as their cage polygons.\n",
              base_name, static_cast<long>(d.cage_polygons));
  if (d.bad_points > 0)
    lw_report(3,
              "Object '%s': %ld polygons name points beyond their point list and are left out.\n",
              base_name, static_cast<long>(d.bad_points));
  if (d.bad_tags > 0)
    lw_report(3, "Object '%s': %ld polygon tags name no polygon or no tag and are ignored.\n",
              base_name, static_cast<long>(d.bad_tags));
  if (d.part_tags > 0)
    lw_report(3, "Object '%s': %ld polygon part names are not imported.\n", base_name,
              static_cast<long>(d.part_tags));
  if (d.bad_map_entries > 0)
    lw_report(3, "Object '%s': %ld vertex map entries name no point or polygon and are ignored.\n",
              base_name, static_cast<long>(d.bad_map_entries));
  constexpr const char* kBlocks[4] = {"procedural textures", "gradient textures", "shader blocks",
                                      "image blocks of front projection"};
  for (int k = 0; k < 4; ++k)
    if (d.skipped_blocks[k] > 0)
      lw_report(3, "Object '%s': %ld %s are not imported.\n", base_name,
                static_cast<long>(d.skipped_blocks[k]), kBlocks[k]);
  if (d.skipped_clips > 0)
    lw_report(3, "Object '%s': %ld animated or plug-in image clips are not imported.\n", base_name,
              static_cast<long>(d.skipped_clips));
  if (d.skipped_lwo3_forms > 0)
    lw_report(3,
              "Object '%s': %ld node and shader forms of its surfaces are not imported; their "
              "base attributes are.\n",
              base_name, static_cast<long>(d.skipped_lwo3_forms));
  if (d.unplaced_surfaces > 0)
    lw_report(3,
              "Object '%s': %ld surfaces use attributes that are not imported (translucency, "
              "sharpness, bump strength, colour filter, alpha mode, outlines, refraction images, "
              "texture rotation or reference objects).",
              base_name, static_cast<long>(d.unplaced_surfaces));
  if (d.animated_surfaces > 0)
    lw_report(3,
              "Object '%s': %ld surfaces have animated attributes; their base values are kept.\n",
              base_name, static_cast<long>(d.animated_surfaces));
}

} // namespace

bool lw2_output_layers(const char* base_name, char* instance_name_out, char* object_name_out,
                       const char* parent_name, int16_t from_scene) {
  LW2_Data& d = lw2_data;
  int32_t with_geometry = 0;
  for (int32_t i = 0; i < d.layer_count; ++i)
    if (has_geometry(d.layers[i]))
      ++with_geometry;
  report_notes(base_name);
  num_polygons_skipped += d.skipped_polygons;
  if (with_geometry == 0) {
    lw_report(3, "Object '%s' does not have any polygons in it!\n", base_name);
    return false;
  }
  lw2_release_output();
  const size_t count = static_cast<size_t>(d.layer_count);
  out_state.done = static_cast<unsigned char*>(
      lw_alloc_or_fatal(1, count, "Out of memory while allocating object layers"));
  if (!out_state.done)
    return false;
  out_state.names = static_cast<char(*)[kNameBytes]>(
      lw_alloc_or_fatal(1, count * kNameBytes, "Out of memory while allocating object layers"));
  if (!out_state.names)
    return false;
  constexpr int32_t kNumbers = 65536;
  out_state.by_number = static_cast<int32_t*>(lw_alloc_or_fatal(
      0, kNumbers * sizeof(int32_t), "Out of memory while allocating object layers"));
  out_state.path = static_cast<int32_t*>(lw_alloc_or_fatal(
      0, count * sizeof(int32_t), "Out of memory while allocating object layers"));
  if (!out_state.by_number || !out_state.path)
    return false;
  for (int32_t n = 0; n < kNumbers; ++n)
    out_state.by_number[n] = -1;
  for (int32_t i = d.layer_count - 1; i >= 0; --i)
    out_state.by_number[d.layers[i].number & 0xFFFF] = i;
  const auto parent_of = [](int32_t i) {
    const int32_t p = lw2_data.layers[i].parent;
    return p >= 0 && p < kNumbers ? out_state.by_number[p] : -1;
  };

  const bool several = with_geometry > 1;
  bool first = true;
  // Parents first: a layer's ancestors not yet output are gathered once and
  // output from the top, so every layer is visited a bounded number of times;
  // a chain that loops back ends where it meets itself, and its top layer
  // goes below the caller's parent.
  for (int32_t start = 0; start < d.layer_count; ++start) {
    int32_t length = 0;
    for (int32_t at = start; at >= 0 && out_state.done[at] == 0; at = parent_of(at)) {
      out_state.done[at] = 3;
      out_state.path[length++] = at;
    }
    for (int32_t k = length - 1; k >= 0; --k) {
      const int32_t at = out_state.path[k];
      LW2_Layer& layer = d.layers[at];
      if (!has_geometry(layer)) {
        out_state.done[at] = 2;
        continue;
      }
      const int32_t up = parent_of(at);
      const bool under_layer = up >= 0 && out_state.done[up] == 1;
      output_one(at, base_name, several, first ? instance_name_out : nullptr,
                 first ? object_name_out : nullptr, under_layer ? out_state.names[up] : parent_name,
                 from_scene);
      out_state.done[at] = 1;
      first = false;
    }
  }
  lw2_release_output();
  return true;
}
