// The list of instance names made while a scene is read, with a hash index
// beside it so that adding stays linear over thousands of objects.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/name_index.h"
#include "plugin/common/report.h"
#include "plugin/object/mesh_output.h"

#include <cstring>

LW_Instance_Node* lw_instance_list = nullptr;

namespace {

// The index mirrors the list it was built for: when lw_instance_list is no
// longer the head it last saw (the scene reader set it to null), it is built
// again from the list.
LW_Name_Index index_ = {};
LW_Instance_Node* indexed_head = nullptr;

constexpr uint32_t kFirstSlots = 64;

void free_index() {
  lw_index_release(index_);
  indexed_head = nullptr;
}

// Builds the index for the current list with room for one more name; false
// when the toolkit has no memory (the caller then walks the list).
[[nodiscard]] bool rebuild_index(uint32_t names) {
  free_index();
  bool built = lw_index_reserve(index_, names + 1, kFirstSlots);
  for (LW_Instance_Node* node = lw_instance_list; built && node; node = node->next)
    built = lw_index_add(index_, node->name, 0, kFirstSlots);
  if (!built) {
    free_index();
    return false;
  }
  indexed_head = lw_instance_list;
  return true;
}

bool listed_by_walk(const char* name) {
  for (LW_Instance_Node* node = lw_instance_list; node; node = node->next)
    if (std::strcmp(node->name, name) == 0)
      return true;
  return false;
}

uint32_t list_length() {
  uint32_t n = 0;
  for (LW_Instance_Node* node = lw_instance_list; node; node = node->next)
    ++n;
  return n;
}

} // namespace

void LWS_Add_Instance_To_Imported_List(const char* instance_name) {
  // Room for one more name is made before the node, so that without memory
  // for a larger index the list is walked until a rebuild succeeds.
  bool indexed = index_.slots && indexed_head == lw_instance_list;
  if (!indexed) {
    indexed = rebuild_index(list_length());
  } else if (!lw_index_reserve(index_, index_.count + 1, kFirstSlots)) {
    free_index();
    indexed = false;
  }
  if (indexed ? lw_index_find(index_, instance_name) >= 0 : listed_by_walk(instance_name))
    return;

  // Out of memory for a node or its name is fatal, as for the object
  // reader's arrays; the list only ever holds named nodes.
  auto* node = static_cast<LW_Instance_Node*>(Kv_Alloc_Memory(1, 1, sizeof(LW_Instance_Node)));
  if (!node) {
    lw_report_fatal("Out of memory while allocating imported instance list");
    return;
  }
  Import_IO_Copy_String(&node->name, instance_name);
  if (!node->name) {
    Kv_Free_Memory(node);
    lw_report_fatal("Out of memory while allocating imported instance list");
    return;
  }
  node->next = lw_instance_list;
  lw_instance_list = node;
  if (indexed && lw_index_add(index_, node->name, 0, kFirstSlots))
    indexed_head = node;
  else
    free_index();
}

void lws_free_imported_instance_list() {
  while (lw_instance_list) {
    LW_Instance_Node* next = lw_instance_list->next;
    if (lw_instance_list->name)
      Kv_Free_Memory(lw_instance_list->name);
    Kv_Free_Memory(lw_instance_list);
    lw_instance_list = next;
  }
  free_index();
}
