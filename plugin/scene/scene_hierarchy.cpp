// Parent numbers into the host's instance tree, once the whole scene is
// read.  A parent with geometry gets an empty group in its place that takes
// its transform, channels and pivot; the parent and its children hang below
// the group.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/common/tokens.h"
#include "plugin/scene/scene_objects.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_transforms.h"

#include <cstring>

namespace {

struct Parent_Ref {
  Kv_Token kind;
  char name[kNameBytes];
};

Parent_Ref parent_of(const char* instance) {
  Parent_Ref ref{};
  char* name = nullptr;
  Kv_Inquire_Instance(instance, lw_token("parent"), &ref.kind, &name, 0);
  lws_copy_bounded(ref.name, name, kNameBytes);
  return ref;
}

// A parent number below 0 (LightWave writes 0 for none) counts as no
// parent, and so does a parent link that closes a loop (an object that is
// its own ancestor, told with both names), so the tree the host gets has no
// cycle.
void cut_parent_loops(LWS_Object_Info* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    records[i].walk = 0;
    if (records[i].parent < 0)
      records[i].parent = -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t j = i;
    while (records[j].walk == 0) {
      records[j].walk = i + 1;
      int32_t p = records[j].parent;
      if (p < 0 || p >= count)
        break;
      if (records[p].walk == i + 1) {
        const char* child = records[j].instance_name ? records[j].instance_name : "";
        const char* above = records[p].instance_name ? records[p].instance_name : "";
        lw_report_in<kLongMessageBytes>(4,
                                        "A 'parent' number (%d) of object '%s' closes a loop "
                                        "through '%s'; the object is left unparented.\n",
                                        static_cast<int>(p + 1), child, above);
        records[j].parent = -1;
        break;
      }
      j = p;
    }
  }
}

constexpr int32_t kHierarchyPollRecords = 1024;

bool host_asks_to_stop() {
  Import_IO_Progress progress{};
  progress.size = 20;
  progress.bytes_read = lws_read_state.file_length;
  progress.total_bytes = lws_read_state.file_length;
  progress.meshes_output = lw_object_count;
  progress.polygons_read = num_polygons_read;
  return Import_IO_Check_For_Abort(&progress) != 0;
}

// Puts an empty group in the parent's place; the record then stands for it.
void insert_group(LWS_Object_Info& parent) {
  const char* instance = parent.instance_name;
  Parent_Ref old_place = parent_of(instance);
  float matrix[16];
  Kv_Matrix_Identity(matrix);
  Kv_Inquire_Instance(instance, lw_token("matrix"), matrix, 0);
  Kv_Detach(lw_token("instance"), instance, 0);
  char group[kNameBytes] = {0};
  Import_IO_MakeNameUnique(lw_token("instance"), instance, group);
  group[kNameBytes - 1] = '\0';
  Kv_Add_Empty_Node(lw_token("instance"), group, 0);
  Kv_Attach(lw_token("instance"), group, old_place.kind, old_place.name, 0);
  Kv_Attach(lw_token("instance"), instance, lw_token("instance"), group, 0);
  Kv_Instance(instance, lw_token("resetmatrix"), 0);
  Kv_Transform(lw_token("instance"), group, lw_token("postmultiply"), lw_token("matrix"), matrix,
               0);
  if (!lw_import_keyframe0_only)
    Kv_Instance(instance, lw_token("moveallchannels"), lw_token("instance"), group, 0);
  Kv_LocalAxes* axes = nullptr;
  Kv_Inquire_Instance(instance, lw_token("localaxes"), &axes, 0);
  if (axes && axes->flags[1]) {
    Kv_LocalAxes moved = *axes;
    Kv_Instance(group, lw_token("localaxes"), &moved, 0);
    Kv_Matrix_Identity(moved.matrix);
    moved.scale = 1.0f;
    moved.flags[0] = moved.flags[1] = moved.flags[2] = 1;
    Kv_Instance(instance, lw_token("localaxes"), &moved, 0);
  }
  parent.no_master = 1;
  parent.no_geometry = 0;
  lw_copy_string_or_fatal(&parent.instance_name, group,
                          "Out of memory while copying group instance name");
}

void move_below(const char* child, const char* parent) {
  float matrix[16];
  Kv_Matrix_Identity(matrix);
  Kv_Inquire_Instance(child, lw_token("matrix"), matrix, 0);
  Parent_Ref old_place = parent_of(child);
  Kv_Detach(lw_token("instance"), child, 0);
  // An empty instance the child leaves behind is removed (never the world
  // or the scene's root).
  if (old_place.kind == lw_token("instance") && std::strcmp(old_place.name, "world") != 0 &&
      std::strcmp(old_place.name, lws_read_state.root_instance_name) != 0 && old_place.name[0]) {
    int32_t master = 0;
    int32_t children = 0;
    Kv_Inquire_Instance(old_place.name, lw_token("masterobject"), &master, 1,
                        lw_token("numchildren"), &children, 0);
    if (master == 0 && children == 0) {
      Kv_Detach(lw_token("instance"), old_place.name, 0);
      Kv_Remove(lw_token("instance"), old_place.name, 0);
    }
  }
  Kv_Attach(lw_token("instance"), child, lw_token("instance"), parent, 0);
  Kv_Instance(child, lw_token("resetmatrix"), 0);
  Kv_Transform(lw_token("instance"), child, lw_token("postmultiply"), lw_token("matrix"), matrix,
               0);
}

} // namespace

bool lw_build_scene_hierarchy() {
  LWS_Read_State& rs = lws_read_state;
  LWS_Object_Info* records = rs.object_info;
  int32_t count = rs.object_info_count;
  if (!records)
    return true;
  cut_parent_loops(records, count);
  for (int32_t i = 0; i < count; ++i) {
    // The host may stop the run while thousands of parents are placed.
    if ((i + 1) % kHierarchyPollRecords == 0 && host_asks_to_stop())
      return false;
    int32_t p = records[i].parent;
    if (p < 0 || !records[i].instance_name)
      continue;
    if (p >= count) {
      lw_report(4,
                "A 'parent' number (%d) was found which exceeds the number of imported files "
                "(%d).\n",
                static_cast<int>(p + 1), static_cast<int>(count));
      Kv_Detach(lw_token("instance"), records[i].instance_name, 0);
      Kv_Attach(lw_token("instance"), records[i].instance_name, lw_token("instance"), "world", 0);
      continue;
    }
    LWS_Object_Info& parent = records[p];
    if (!parent.instance_name)
      continue;
    if (parent.no_geometry || !parent.no_master)
      insert_group(parent);
    move_below(records[i].instance_name, parent.instance_name);
  }
  return true;
}

namespace {

// One object's placement at its first key, as the fixed placement builds it
// (identity without a motion).
void local_matrix(const LWS_Object_Info& record, float* m) {
  if (!record.has_first_key) {
    Kv_Matrix_Identity(m);
    return;
  }
  const float none[3] = {0.0f, 0.0f, 0.0f};
  lw_key_matrix_before_translation(record.first_key, record.has_pivot ? record.pivot : none, m);
  if (record.has_pivot_rotation) {
    // The pivot rotation turns the object after its own rotation.
    float turned[16];
    Kv_Matrix_Multiply(1, m, record.pivot_rotation, turned);
    std::memcpy(m, turned, sizeof turned);
  }
  m[12] += record.first_key.values[LW_KEY_POSITION_X];
  m[13] += record.first_key.values[LW_KEY_POSITION_Y];
  m[14] += record.first_key.values[LW_KEY_POSITION_Z];
}

bool cached(const LWS_Object_Info& record) {
  return record.world_stamp != 0 && record.world_stamp == lws_read_state.world_stamp;
}

} // namespace

void lws_record_world_matrix(int32_t record, float* matrix) {
  LWS_Read_State& rs = lws_read_state;
  LWS_Object_Info* records = rs.object_info;
  const int32_t count = rs.object_info_count;
  if (rs.world_stamp == 0)
    rs.world_stamp = 1;
  // Up the chain to a record already placed or to the top, noting the way
  // back down; a parent number out of range ends the chain (the hierarchy
  // hangs such an object below world), and so does a loop.
  if (++rs.world_walk == 0)
    rs.world_walk = 1;
  int32_t top = record;
  records[top].down = -1;
  records[top].walk_mark = rs.world_walk;
  while (!cached(records[top])) {
    const int32_t p = records[top].parent;
    if (p < 0 || p >= count || records[p].walk_mark == rs.world_walk)
      break;
    records[p].down = top;
    records[p].walk_mark = rs.world_walk;
    top = p;
  }
  float parent_world[16];
  int32_t at = top;
  if (cached(records[at])) {
    std::memcpy(parent_world, records[at].world, sizeof parent_world);
    at = records[at].down;
  } else {
    Kv_Matrix_Identity(parent_world);
  }
  for (; at >= 0; at = at == record ? -1 : records[at].down) {
    float local[16];
    local_matrix(records[at], local);
    Kv_Matrix_Multiply(1, local, parent_world, records[at].world);
    records[at].world_stamp = rs.world_stamp;
    std::memcpy(parent_world, records[at].world, sizeof parent_world);
  }
  std::memcpy(matrix, records[record].world, sizeof parent_world);
}
