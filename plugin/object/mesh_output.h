// Mesh output: whole objects, the split by surface, and the list of
// instances made while a scene is read.
#pragma once

#include "plugin/surface/surface_info.h"

#include <cstdint>

struct LW_Instance_Node {
  char* name; // owned, Import_IO_Copy_String
  LW_Instance_Node* next;
};
extern LW_Instance_Node* lw_instance_list;

void LWS_Add_Instance_To_Imported_List(const char* instance_name);
// Releases every node and its name; the list becomes empty.
void LWS_Free_Imported_Instance_List();
