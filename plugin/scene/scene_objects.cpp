// Scene objects: LoadObject, AddNullObject, AddBone and the keywords that
// apply to the object made last, with the object info array they fill.
#include "plugin/scene/scene_objects.h"
#include "plugin/common/tokens.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/file_names.h"
#include "plugin/common/name_index.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/common/string_slots.h"
#include "plugin/object/lwob_reader.h"
#include "plugin/scene/scene_handlers.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"
#include "plugin/surface/texture_projection.h"

#include <cstring>

namespace {

// Index from comparison name to the first record with that name, so
// instancing stays linear in the number of objects.
LW_Name_Index record_index = {};

// Adds the record to the index unless its name is there already.  No
// memory for a larger index is fatal: an unindexed record would make a
// later LoadObject of the same file read it again.
void index_record(int32_t record) {
  const char* name = lws_read_state.object_info[record].file_name;
  if (name && !lw_index_add(record_index, name, record, 64))
    lw_report_fatal("Out of memory while re-allocating object name index");
}

// Copies at most 255 characters and always terminates.
void copy_name(char* out, const char* in) { lws_copy_bounded(out, in, kNameBytes); }

// A new instance starts without a pivot.
void clear_local_axes_origin(const char* instance) {
  Kv_LocalAxes* axes = nullptr;
  Kv_Inquire_Instance(instance, lw_token("localaxes"), &axes, 0);
  if (!axes)
    return;
  Kv_LocalAxes changed = *axes;
  changed.matrix[12] = 0.0f;
  changed.matrix[13] = 0.0f;
  changed.matrix[14] = 0.0f;
  changed.flags[1] = 0;
  Kv_Instance(instance, lw_token("localaxes"), &changed, 0);
}

// A null object under the root object, the current object from now on.
void make_null_object(const char* name) {
  LWS_Read_State& rs = lws_read_state;
  char unique[kNameBytes] = {0};
  Import_IO_MakeNameUnique(lw_token("instance"), name, unique);
  unique[kNameBytes - 1] = '\0';
  Kv_Add_Empty_Node(lw_token("instance"), unique, 0);
  Kv_Attach(lw_token("instance"), unique, lw_token("object"), rs.root_object_name, 0);
  Import_IO_SaveHandleName(lw_token("instance"), unique);
  copy_name(rs.current_instance_name, unique);
  lw_add_object_to_list(&rs.object_info_count, nullptr, unique, nullptr, &rs.object_info);
}

// One more instance of the object of record r, under the root object.
void instance_again(int32_t r, const char* comparison_name) {
  LWS_Read_State& rs = lws_read_state;
  char object_name[kNameBytes];
  char first_instance[kNameBytes];
  copy_name(object_name, rs.object_info[r].object_name);
  copy_name(first_instance, rs.object_info[r].instance_name);
  char unique[kNameBytes] = {0};
  Import_IO_MakeNameUnique(lw_token("instance"), object_name, unique);
  unique[kNameBytes - 1] = '\0';
  Kv_Add_Instance(lw_token("instance"), unique, lw_token("object"), object_name, 0);
  Kv_Attach(lw_token("instance"), unique, lw_token("object"), rs.root_object_name, 0);
  clear_local_axes_origin(unique);
  copy_name(rs.current_instance_name, unique);
  lw_copy_txtrproj_info(first_instance, unique);
  lw_add_object_to_list(&rs.object_info_count, comparison_name, unique, object_name,
                        &rs.object_info);
}

// The previous object gets its motion; the next one starts without.
void finish_current_object() {
  lw_apply_transforms(lws_read_state.current_instance_name);
  lw_free_motion_keyframe_data(&scn->object_motion);
}

// A record's placement changed: every cached placement is stale.
void placements_changed() {
  if (++lws_read_state.world_stamp == 0)
    lws_read_state.world_stamp = 1;
}

} // namespace

int32_t lws_current_object_record() {
  const LWS_Read_State& rs = lws_read_state;
  if (!scn || scn->block == LWS_BLOCK_LIGHT || scn->block == LWS_BLOCK_CAMERA)
    return -1;
  if (rs.current_instance_name[0] == '\0' || rs.object_info_count <= 0 || !rs.object_info)
    return -1;
  return rs.object_info_count - 1;
}

void lw_add_object_to_list(int32_t* count, const char* file_name, const char* instance_name,
                           const char* object_name, LWS_Object_Info** array) {
  LWS_Read_State& rs = lws_read_state;
  if (*count >= rs.object_info_capacity) {
    int32_t capacity = rs.object_info_capacity ? rs.object_info_capacity * 2 : 64;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(LWS_Object_Info);
    void* grown = *array ? Kv_Realloc_Memory(0, *array, bytes) : Kv_Alloc_Memory(0, 0, bytes);
    if (!grown) {
      lw_report_fatal("Out of memory while re-allocating object info array");
      return;
    }
    *array = static_cast<LWS_Object_Info*>(grown);
    rs.object_info_capacity = capacity;
  }
  int32_t index = (*count)++;
  LWS_Object_Info* record = &(*array)[index];
  std::memset(record, 0, sizeof *record);
  record->parent = -1;
  record->morph_target = -1;
  record->morph_surfaces = -1;
  placements_changed();
  constexpr const char* kNoMemory = "Out of memory while copying names into object info array";
  if (file_name)
    lw_copy_string_or_fatal(&record->file_name, file_name, kNoMemory);
  if (object_name) {
    lw_copy_string_or_fatal(&record->object_name, object_name, kNoMemory);
    int32_t primitives = 0;
    Kv_Inquire_Object(object_name, lw_token("numprimitives"), &primitives, 1, 0);
    if (primitives == 0)
      record->no_geometry = 1;
  }
  if (instance_name) {
    lw_copy_string_or_fatal(&record->instance_name, instance_name, kNoMemory);
    lw_copy_string_or_fatal(&record->own_instance, instance_name, kNoMemory);
    int32_t master = 0;
    Kv_Inquire_Instance(instance_name, lw_token("masterobject"), &master, 1, 0);
    if (master == 0)
      record->no_master = 1;
  }
  if (record->file_name && *array == rs.object_info)
    index_record(index);
}

int32_t lws_find_object_record(const char* file_name) {
  return lw_index_find(record_index, file_name);
}

void lws_release_object_info() {
  LWS_Read_State& rs = lws_read_state;
  for (int32_t i = 0; rs.object_info && i < rs.object_info_count; ++i) {
    LWS_Object_Info& r = rs.object_info[i];
    if (r.file_name)
      Kv_Free_Memory(r.file_name);
    if (r.object_name)
      Kv_Free_Memory(r.object_name);
    if (r.instance_name)
      Kv_Free_Memory(r.instance_name);
    if (r.own_instance)
      Kv_Free_Memory(r.own_instance);
  }
  if (rs.object_info)
    Kv_Free_Memory(rs.object_info);
  rs.object_info = nullptr;
  rs.object_info_count = 0;
  rs.object_info_capacity = 0;
  lw_index_release(record_index);
}

bool lws_handle_LoadObject() {
  finish_current_object();
  scn->block = LWS_BLOCK_OBJECT;
  if (!lw_get_name_token())
    return false;
  char name[kNameBytes];
  copy_name(name, token_buffer);
  return lws_load_object_named(name);
}

bool lws_load_object_named(const char* name) {
  LWS_Read_State& rs = lws_read_state;

  // The comparison name is the file name alone, lower case; it is kept in
  // a fixed buffer so a fatal error in the object reader leaves no copy.
  char comparison[kNameBytes];
  char* converted = nullptr;
  if (!lw_copy_string_or_fatal(&converted, name, "Out of memory while copying object file name"))
    return false;
  convert_lw_filename(&converted, 0, 0);
  copy_name(comparison, converted);
  Kv_Free_Memory(converted);
  // A name ending in a separator leaves no file name: it is looked for and
  // reported as written.
  if (comparison[0] == '\0')
    copy_name(comparison, name);

  int32_t known = lws_find_object_record(comparison);
  if (known >= 0) {
    instance_again(known, comparison);
    return true;
  }

  char read_path[kPathBytes];
  FILE* stream = lws_open_object_file(name, read_path);
  if (!stream && lws_object_file_not_regular()) {
    // Found, but nothing an object can be read from (a folder, a pipe).
    lw_report_in<kLongMessageBytes>(4,
                                    "Lightwave object file '%s' referenced at line number %d of "
                                    "scene file '%s' %s. Adding null object instead.\n",
                                    comparison, static_cast<int>(line_num),
                                    rs.scene_path ? rs.scene_path : "",
                                    lws_object_file_not_regular());
    make_null_object(comparison);
    return true;
  }
  if (!stream) {
    lw_report_in<kLongMessageBytes>(4,
                                    "Could not locate Lightwave object file '%s' referenced at "
                                    "line number %d of scene file '%s'. Adding null object "
                                    "instead.\n",
                                    comparison, static_cast<int>(line_num),
                                    rs.scene_path ? rs.scene_path : "");
    make_null_object(comparison);
    return true;
  }

  lw_infile = stream;
  lw_reader_attach_file(&lw_input, stream, read_path);
  char instance[kNameBytes] = {0};
  char object[kNameBytes] = {0};
  const bool read = read_LWOB(&lw_input, read_path, 1, instance, object, rs.root_object_name, 1);
  lw_reader_detach(&lw_input);
  std::fclose(stream);
  lw_infile = nullptr;
  instance[kNameBytes - 1] = '\0';
  object[kNameBytes - 1] = '\0';
  if (!read) {
    // The object reader has reported why; a null object takes the file's
    // place so the parent numbers that follow still count the file's objects.
    make_null_object(comparison);
    return true;
  }
  copy_name(rs.current_instance_name, instance);
  clear_local_axes_origin(rs.current_instance_name);
  lw_add_object_to_list(&rs.object_info_count, comparison, rs.current_instance_name, object,
                        &rs.object_info);
  return true;
}

bool lws_handle_AddNullObject() {
  finish_current_object();
  scn->block = LWS_BLOCK_OBJECT;
  if (!lw_get_name_token())
    return false;
  char name[kNameBytes];
  copy_name(name, token_buffer);
  make_null_object(name);
  return true;
}

bool lws_handle_AddBone() {
  lw_apply_transforms(lws_read_state.current_instance_name);
  lws_read_state.current_instance_name[0] = '\0';
  scn->block = LWS_BLOCK_NONE;
  return true;
}

bool lws_handle_ObjectMotion() {
  // Inside a light's or the camera's block the motion is read and dropped:
  // it must not replace the motion of the object made last.
  if (scn->block == LWS_BLOCK_LIGHT || scn->block == LWS_BLOCK_CAMERA) {
    int16_t ok = lw_parse_motion_data(&scn->ignored_motion);
    lw_free_motion_keyframe_data(&scn->ignored_motion);
    return ok;
  }
  if (!lw_parse_motion_data(&scn->object_motion))
    return false;
  const int32_t r = lws_current_object_record();
  const LW_Motion& m = scn->object_motion;
  if (r >= 0 && m.valid && m.keys && m.key_count > 0) {
    lws_read_state.object_info[r].first_key = m.keys[0];
    lws_read_state.object_info[r].has_first_key = 1;
    placements_changed();
  }
  return true;
}

bool lws_handle_ParentObject() {
  LWS_Read_State& rs = lws_read_state;
  int32_t number = 0;
  if (!lws_read_long(&number))
    return false;
  // Kept at 32 bits: a 16-bit parent would turn 65537 into object 1.
  const int32_t parent = number == INT32_MIN ? INT32_MIN : number - 1;
  if (scn->block == LWS_BLOCK_LIGHT) {
    scn->light_parent = parent;
    return true;
  }
  // The camera's parent is not carried; it changes no object either.
  const int32_t r = lws_current_object_record();
  if (r >= 0) {
    rs.object_info[r].parent = parent;
    placements_changed();
  }
  return true;
}

bool lws_handle_PivotPoint() {
  const int32_t r = lws_current_object_record();
  if (r < 0)
    return true;
  float pivot[3];
  if (!lws_read_float(&pivot[0]) || !lws_read_float(&pivot[1]) || !lws_read_float(&pivot[2]))
    return false;
  lws_set_pivot(r, pivot);
  return true;
}

void lws_make_null_named(const char* name) { make_null_object(name); }

void lws_set_parent(int32_t record, int32_t parent) {
  lws_read_state.object_info[record].parent = parent;
  placements_changed();
}

void lws_set_first_key(int32_t record, const LW_Keyframe& key) {
  lws_read_state.object_info[record].first_key = key;
  lws_read_state.object_info[record].has_first_key = 1;
  placements_changed();
}

void lws_set_pivot(int32_t r, const float* pivot) {
  const char* instance = lws_read_state.current_instance_name;
  Kv_LocalAxes* axes = nullptr;
  Kv_Inquire_Instance(instance, lw_token("localaxes"), &axes, 0);
  Kv_LocalAxes changed{};
  if (axes)
    changed = *axes;
  changed.matrix[12] = pivot[0];
  changed.matrix[13] = pivot[1];
  changed.matrix[14] = -pivot[2];
  changed.flags[1] = 1;
  if (axes) {
    Kv_Instance(instance, lw_token("localaxes"), &changed, 0);
    LWS_Object_Info& record = lws_read_state.object_info[r];
    record.pivot[0] = changed.matrix[12];
    record.pivot[1] = changed.matrix[13];
    record.pivot[2] = changed.matrix[14];
    record.has_pivot = 1;
    placements_changed();
  }
}

void lws_set_pivot_rotation(int32_t r, const float* rotation) {
  const char* instance = lws_read_state.current_instance_name;
  Kv_LocalAxes* axes = nullptr;
  Kv_Inquire_Instance(instance, lw_token("localaxes"), &axes, 0);
  if (!axes)
    return;
  Kv_LocalAxes changed = *axes;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      changed.matrix[4 * row + col] = rotation[4 * row + col];
  changed.flags[1] = 1;
  Kv_Instance(instance, lw_token("localaxes"), &changed, 0);
  LWS_Object_Info& record = lws_read_state.object_info[r];
  std::memcpy(record.pivot_rotation, rotation, sizeof record.pivot_rotation);
  record.has_pivot_rotation = 1;
  placements_changed();
}

bool lws_handle_TargetObject() { return lws_read_short(&scn->target_object); }
