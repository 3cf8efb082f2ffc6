// The import options record and its defaults.
#include "plugin/common/options.h"

#include "host/import_io.h"
#include "plugin/common/run_state.h"

int16_t lw_compute_normals = 1;
float lw_smoothing_angle = 89.5f;
int16_t lw_make_surfnames_unique = 1;
int16_t lw_import_keyframe0_only = 0;
int16_t lw_print_warnings = 0;
int16_t lw_print_statistics_var = 1;
int16_t lw_output_debug_info = 0;
int16_t lw_explode_obj_by_surf_name = 1;
char* lw_newtek_root_directory = nullptr;

int16_t lw_globals_initialized = 0;

bool lw_init_import_variables() {
  if (lw_globals_initialized)
    return true;
  lw_globals_initialized = 1;
  lw_infile = nullptr;
  lws_infile = nullptr;
  lw_compute_normals = 1;
  lw_smoothing_angle = 89.5f;
  lw_make_surfnames_unique = 1;
  lw_import_keyframe0_only = 0;
  lw_print_warnings = 0;
  lw_print_statistics_var = 1;
  lw_output_debug_info = 0;
  lw_explode_obj_by_surf_name = 1;
  Import_IO_Copy_String(&lw_newtek_root_directory, "c:\\");
  return lw_newtek_root_directory ? 1 : 0;
}
