// imp_lw.ini: the options saved between runs of the host.
#pragma once

#include <cstdint>

// 0 written, 1 not written.
int16_t SaveImportConvertOptions_Lightwave(char* path);
// 0 read (fully or partly), 1 the file cannot be opened.
int16_t RestoreImportConvertOptions_Lightwave(char* path);
