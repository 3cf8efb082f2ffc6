#include "plugin/surface/texture_projection.h"

int32_t UpdateInstanceWithSurfaceInfo(const char* instance_name, const LW_Surface_Info* record) {
  (void)instance_name;
  (void)record;
  return 1;
}

int32_t lw_copy_txtrproj_info(const char* source_instance, const char* destination_instance) {
  (void)source_instance;
  (void)destination_instance;
  return 1;
}
