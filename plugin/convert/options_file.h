// imp_lw.ini: the options saved between runs of the host.
#pragma once

#include <cstdint>

// True when written.
bool SaveImportConvertOptions_Lightwave(char* path);
// True when read (fully or partly), false when the file cannot be opened.
bool RestoreImportConvertOptions_Lightwave(char* path);
