// One converter run: arguments, input, trace file, recovery point, dispatch.
#pragma once

#include "host/kv_types.h"

#include <cstdint>

void ImportConverter_Lightwave(const char* const* keywords, void* const* values, int32_t* result,
                               void* extra);
// ImportConverter_Lightwave on the bytes of a file in memory, named by the
// `filename` word (the name the messages give; nothing is opened).
void lw_import_converter_span(const char* const* keywords, void* const* values, int32_t* result,
                              const unsigned char* data, int64_t size);
// True on success.
bool lw_convert_lw_file(char* path);
void lw_print_statistics();
// The run's error callback: prints every message; a fatal one (severity 5)
// goes to the trace file as well and jumps back to the run's recovery point.
void lw_error_handler(Import_IO_Error* error);
