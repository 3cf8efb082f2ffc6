// One converter run: arguments, input, trace file, recovery point, dispatch.
#pragma once

#include <cstdint>

void ImportConverter_Lightwave(const char* const* keywords, void* const* values, int32_t* result,
                               void* extra);
int16_t lw_convert_lw_file(char* path);
void lw_print_statistics();
