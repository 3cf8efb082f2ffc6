// imp_lw.ini: the options saved between runs of the host.
#pragma once

#include "plugin/common/reader_record.h"

#include <cstdint>

// True when written.
bool SaveImportConvertOptions_Lightwave(char* path);
// True when read (fully or partly), false when the file cannot be opened.
bool RestoreImportConvertOptions_Lightwave(char* path);
// Applies the settings of an options file's text read through `in` (a
// file or a span), each as it is read; a malformed line ends the reading.
void lw_read_options(LW_Reader* in);
