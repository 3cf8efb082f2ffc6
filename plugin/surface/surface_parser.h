// The SURF chunk of an object file into a host surface with its textures.
#pragma once

#include "plugin/surface/surface_info.h"

#include <cstdint>
#include <cstdio>

// Consumes exactly bytes_left bytes of the chunk; record may be null.
// Returns 0 on success, non-zero on failure.
int16_t LW_Parse_Surface_Definition(FILE* stream, int32_t bytes_left, const char* surface_name,
                                    LW_Surface_Info* record);
