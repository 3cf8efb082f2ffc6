// Texture projections of mesh instances.
#pragma once

#include "plugin/surface/surface_info.h"

#include <cstdint>

int32_t UpdateInstanceWithSurfaceInfo(const char* instance_name, const LW_Surface_Info* record);
int32_t lw_copy_txtrproj_info(const char* source_instance, const char* destination_instance);
