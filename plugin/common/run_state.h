// The state one converter run shares with its readers: its files, its
// recovery point and its statistics.  Process-global, one run at a time.
#pragma once

#include "plugin/common/reader_record.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

extern FILE* lw_infile;
extern FILE* lws_infile;
// The reader records of the run: object data (its buffer shared by the
// run's first look at the file and the object reader), scene text.
extern LW_Reader lw_input;
extern LW_Reader lws_input;
extern FILE* lw_debug_fp; // the trace file, or null
extern std::jmp_buf jump_buffer;
extern int32_t num_polygons_read;
extern int32_t num_vertices_read;
extern int32_t num_v_indices_read;
extern int32_t num_surfaces_read;
// Polygons of kinds that make no face (LWO2 curves, metaballs, bones),
// passed over; printed with the statistics when there are any.
extern int32_t num_polygons_skipped;
extern int32_t lw_object_count;
