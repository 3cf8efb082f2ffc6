// The import options record.  Process-global: the plug-in serves one run at
// a time.
#pragma once

#include <cstdint>

// Options (defaults in lw_init_import_variables).
extern int16_t lw_compute_normals;
extern float lw_smoothing_angle;
extern int16_t lw_make_surfnames_unique;
extern int16_t lw_import_keyframe0_only;
extern int16_t lw_print_warnings;
extern int16_t lw_print_statistics_var;
extern int16_t lw_output_debug_info;
extern int16_t lw_explode_obj_by_surf_name;
extern char* lw_newtek_root_directory; // owned, Import_IO_Copy_String; may be null

extern int16_t lw_globals_initialized;

// Gives the options their defaults once per process; false when there was no
// memory for the default content directory (which is then null).
bool lw_init_import_variables();
