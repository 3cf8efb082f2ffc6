// The quick look at a file's first bytes that tells LightWave files from
// others.
#pragma once

#include "plugin/common/reader_record.h"

#include <cstdint>

// The file's first four bytes through the buffered reader, past a UTF-8
// byte-order mark before an L.
void lw_read_file_id(LW_Reader* stream, char (&id)[4]);

// 1 LightWave file, -2 not LightWave, -1 cannot be opened.
int16_t lw_auto_detect_filetype(const char* path);
