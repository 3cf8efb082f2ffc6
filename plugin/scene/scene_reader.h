// The LightWave scene file (LWSC) reader.
#pragma once

#include "plugin/common/reader_record.h"
#include <cstdint>

// True on success.
bool LW_Read_Scene_File(LW_Reader* stream, char* path);

// Releases everything a scene read holds (buffers, the scene parameters
// record, the object info array, the imported-instance list).  Safe to call
// at any time; a scene read calls it at its start for what a run that ended
// in a fatal error left behind, and at its end.
void lws_release_scene_read();
