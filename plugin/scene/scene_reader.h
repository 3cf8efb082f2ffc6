// The LightWave scene file (LWSC) reader.
#pragma once

#include <cstdint>
#include <cstdio>

// Non-zero on success.
int16_t LW_Read_Scene_File(FILE* stream, char* path);
