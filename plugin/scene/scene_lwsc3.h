// The reader of LightWave 6 and later scenes (LWSC 2 to 5): keyword lines,
// `{ }` blocks, channel envelopes with span types and behaviours, items
// numbered in hex, ParentItem.  It makes what the LWSC 1 reader makes, through
// the same object, light, camera, hierarchy and environment output.
#pragma once

#include "plugin/common/reader_record.h"

#include <cstdint>

// Reads the scene from `stream` (its LWSC line first) as format `format`
// (2 to 5) into the scene parameters record the caller set up, the root
// object made.  True when the file was read to its end.
bool lws3_read_scene(LW_Reader* stream, long format);
// Releases what a read holds (also after a fatal error).
void lws3_release();
