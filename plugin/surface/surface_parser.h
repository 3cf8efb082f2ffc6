// The SURF chunk of an object file into a host surface with its textures.
#pragma once

#include "plugin/common/reader_record.h"
#include "plugin/surface/surface_info.h"

#include <cstdint>

// Converts one SURF chunk whose name has been read; record may be null.
// Consumes exactly bytes_left bytes whatever the sub-chunks claim (fewer only
// when the file ends first) and returns true; returns false, leaving the rest
// of the chunk unread, on a stream error or when a texture layer finds no
// memory.
bool LW_Parse_Surface_Definition(LW_Reader* stream, int32_t bytes_left, const char* surface_name,
                                 LW_Surface_Info* record);

// Releases what a surface definition cut short by a fatal error still holds.
void lw_release_surface_parse();
