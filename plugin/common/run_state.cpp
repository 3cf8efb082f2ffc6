#include "plugin/common/run_state.h"

FILE* lw_infile = nullptr;
FILE* lws_infile = nullptr;
LW_Reader lw_input = {};
LW_Reader lws_input = {};
FILE* lw_debug_fp = nullptr;
std::jmp_buf jump_buffer;
int32_t num_polygons_read = 0;
int32_t num_vertices_read = 0;
int32_t num_v_indices_read = 0;
int32_t num_surfaces_read = 0;
int32_t num_polygons_skipped = 0;
int32_t lw_object_count = 0;
