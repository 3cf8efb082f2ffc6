// What the LWO2 reader gathers from one file, the bounded reads of a chunk
// held in memory, and the chunk readers.  Internal to the reader.
#pragma once

#include "plugin/common/buffered_reader.h"
#include "plugin/object/object_data.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// One vertex map of a layer (VMAP) with its per-polygon entries (VMAD):
// UV maps and vertex colours.
struct LW2_Map {
  uint32_t type; // TXUV, RGB or RGBA
  int32_t dimension;
  char* name;          // owned
  float* point_values; // dimension per point, 0 where the map gives none
  int32_t valued_points;
  int32_t point_capacity;
  // VMAD: per entry a layer polygon, a layer point (from 0) and dimension
  // values.
  int32_t* corner_polygons;
  int32_t* corner_points;
  float* corner_values;
  int32_t corner_count;
  int32_t corner_capacity;
  int32_t corner_values_capacity;
  int32_t corner_points_capacity;
  float* corner_out; // dimension per corner of the layer, made at the output
};

// One layer (LAYR): its points and polygons.  Polygon corners hold point
// numbers of the layer from 1, as the object data of the LWOB reader does.
struct LW2_Layer {
  int32_t number;
  int32_t parent; // layer number of the parent, -1 when none
  uint16_t flags; // bit 0: hidden
  float pivot[3];
  char* name; // owned, null when the file gives none
  float* points;
  int32_t point_count;
  int32_t point_capacity;
  int32_t point_base; // first point of the latest PNTS chunk
  int32_t* corners;
  int32_t corner_count;
  int32_t corner_capacity;
  int32_t* counts;   // corners per polygon
  int32_t* surfaces; // per polygon the surface number from 1, 0 for none
  int32_t polygon_count;
  int32_t polygon_capacity;
  int32_t surface_capacity;
  // PTAG SMGP: per polygon its smoothing group plus 1, 0 for none; the first
  // group_count polygons have one (null while no SMGP tag was read).
  int32_t* groups;
  int32_t group_count;
  int32_t group_capacity;
  // The latest POLS chunk: per polygon of the chunk its number in the layer,
  // or -1 when it was left out, so that PTAG and VMAD find it.
  int32_t* chunk_polygons;
  int32_t chunk_polygon_count;
  int32_t chunk_polygon_capacity;
  LW2_Map* maps;
  int32_t map_count;
  int32_t map_capacity;
};

// One image clip (CLIP).
struct LW2_Clip {
  uint32_t index;
  char* image;        // converted to a local name; null when none
  uint32_t reference; // XREF: the clip whose image this one shows
  bool has_reference;
};

struct LW2_Data {
  LW2_Layer* layers;
  int32_t layer_count;
  int32_t layer_capacity;
  unsigned char* chunk; // the chunk being read, in memory
  int32_t chunk_capacity;
  int32_t* polygon_first; // work array of the corner values
  LW2_Clip* clips;
  int32_t clip_count;
  int32_t clip_capacity;
  LW_Corner_Map* corner_maps; // those of the layer being output
  // Counts for the notes at the end of the file.
  int32_t cage_polygons;      // SUBD and PTCH, kept as their cages
  int32_t skipped_polygons;   // CURV, MBAL, BONE and others
  int32_t small_polygons;     // fewer than three corners
  int32_t bad_points;         // polygons naming a point beyond their chunk
  int32_t bad_tags;           // PTAG entries naming no polygon or no tag
  int32_t part_tags;          // PTAG PART entries, read and dropped
  int32_t bad_map_entries;    // VMAP and VMAD entries naming no point or polygon
  int32_t skipped_clips;      // animated and plug-in clips
  int32_t skipped_blocks[4];  // procedural, gradient, shader blocks; other projections
  int32_t skipped_lwo3_forms; // nested forms of LWO3 surfaces (nodes, shaders)
  int32_t animated_surfaces;  // surfaces with an envelope on an attribute
  int32_t unplaced_surfaces;  // surfaces with attributes the output has no place for
};

// Module state rather than the reader's frame: a fatal report leaves
// through the run's recovery point, and lw_release_LWO2_data releases
// whatever was held then.
extern LW2_Data lw2_data;

// Bounded big-endian reads from a chunk in memory: a read that does not fit
// gives 0 (or an empty name), moves to the end and marks the cursor short.
struct LW2_Cursor {
  const unsigned char* at;
  const unsigned char* end;
  bool short_read;
};

inline int64_t lw2_left(const LW2_Cursor& c) { return c.end - c.at; }
// In place: the readers of points and polygons call them per value.
inline uint8_t lw2_u1(LW2_Cursor& c) {
  if (c.at >= c.end) {
    c.short_read = true;
    return 0;
  }
  return *c.at++;
}

inline uint16_t lw2_u2(LW2_Cursor& c) {
  if (c.end - c.at < 2) {
    c.at = c.end;
    c.short_read = true;
    return 0;
  }
  const uint16_t v = lw_be16(c.at);
  c.at += 2;
  return v;
}

inline uint32_t lw2_u4(LW2_Cursor& c) {
  if (c.end - c.at < 4) {
    c.at = c.end;
    c.short_read = true;
    return 0;
  }
  const uint32_t v = lw_be32(c.at);
  c.at += 4;
  return v;
}

inline float lw2_f4(LW2_Cursor& c) {
  const uint32_t bits = lw2_u4(c);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A variable-length index: two bytes, or four when the first is 0xFF (its
// low 24 bits).
inline uint32_t lw2_vx(LW2_Cursor& c) {
  if (c.at < c.end && *c.at == 0xFF)
    return lw2_u4(c) & 0x00FFFFFFu;
  return lw2_u2(c);
}

// A zero-terminated name padded to even length; one not ended within the
// data ends with it.  Returns the name in place, or "" (never null); *length
// receives its length.
const char* lw2_s0(LW2_Cursor& c, int32_t* length);
void lw2_skip(LW2_Cursor& c, int64_t bytes);
// A sub-cursor of the next bytes (limited to what is left), the parent
// moved past them.
LW2_Cursor lw2_take(LW2_Cursor& c, int64_t bytes);

// One child of an LWO3 form's contents: a chunk with a 32-bit length, or a
// nested FORM whose type is read off its data.  False when fewer than eight
// bytes are left.
struct LW2_Child {
  uint32_t id;
  uint32_t type; // of a FORM, else 0
  LW2_Cursor data;
};
bool lw2_next_child(LW2_Cursor& c, LW2_Child* out);
constexpr uint32_t kLw2Form = 0x464F524Du;      // FORM
constexpr uint32_t kLw2Anonymous = 0x20202020u; // four spaces

// The base attributes of an LWO3 surface's material node (FORM NODS), each
// with a flag for whether the graph gives it.
enum LW2_Node_Slot {
  LW2_NODE_DIFFUSE,
  LW2_NODE_LUMINOSITY,
  LW2_NODE_SPECULAR,
  LW2_NODE_GLOSSINESS,
  LW2_NODE_REFLECTION,
  LW2_NODE_TRANSPARENCY,
  LW2_NODE_REFRACTION_INDEX,
  LW2_NODE_TRANSLUCENCY,
  LW2_NODE_COLOR_HIGHLIGHT,
  LW2_NODE_COLOR_FILTER,
  LW2_NODE_SHARPNESS,
  LW2_NODE_BUMP_HEIGHT,
  LW2_NODE_SLOTS
};
struct LW2_Node_Values {
  float color[3];
  bool has_color;
  float value[LW2_NODE_SLOTS];
  bool has[LW2_NODE_SLOTS];
  int32_t unread_nodes; // nodes other than Surface, Input and a Standard material
};
// The contents of a FORM NODS after its type.
void lw2_read_surface_nodes(LW2_Cursor nods, LW2_Node_Values* out);

// The layer geometry is read into, made when the file has no LAYR before
// it; null after the fatal report.
LW2_Layer* lw2_current_layer();

// Chunk readers over the chunk in memory; false after a fatal report.
[[nodiscard]] bool lw2_read_layr(LW2_Cursor c);
[[nodiscard]] bool lw2_read_pnts(LW2_Cursor c);
[[nodiscard]] bool lw2_read_pols(LW2_Cursor c);
[[nodiscard]] bool lw2_read_ptag(LW2_Cursor c);
[[nodiscard]] bool lw2_read_vmap(LW2_Cursor c, bool per_polygon);
// Per corner of the layer, the values of each map (corner_out); false after
// a fatal report.
[[nodiscard]] bool lw2_make_corner_values(LW2_Layer& layer);
void lw2_release_maps(LW2_Layer& layer);
[[nodiscard]] bool lw2_read_clip(LW2_Cursor c);
// The contents of an LWO3 FORM CLIP after its type.
[[nodiscard]] bool lw2_read_clip_form(LW2_Cursor c);
// The image of the clip with this index (through its references), or null.
const char* lw2_clip_image(uint32_t index);
// A SURF chunk (LWO2) or the contents of a FORM SURF (LWO3, sub-chunk sizes
// of four bytes).
void lw2_read_surf(LW2_Cursor c, bool lwo3);
// Releases the texture layers of a surface cut short by a fatal report.
void lw2_release_surface();

// The meshes of every layer with polygons, parents before their children.
[[nodiscard]] bool lw2_output_layers(const char* base_name, char* instance_name_out,
                                     char* object_name_out, const char* parent_name,
                                     int16_t from_scene);
// Releases the work arrays of the layer output.
void lw2_release_output();
// Gives each smoothing group of the layer points of its own where groups
// meet, so that normals are not smoothed across them; false after a fatal
// report.
[[nodiscard]] bool lw2_split_smoothing_groups(LW2_Layer& layer);
void lw2_release_smoothing_work();
