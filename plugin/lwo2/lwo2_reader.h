// The LWO2 and LWO3 object reader: layers, points, polygons, tags, maps,
// clips and surfaces of LightWave 6 and later.
#pragma once

#include "plugin/common/reader_record.h"

#include <cstdint>

// The chunks of a FORM LWO2 (lwo3 false) or LWO3 after its type, then the
// meshes of its layers; true on success.  The name buffers, when given,
// receive the names of the first layer's instance and object.
[[nodiscard]] bool lw_read_LWO2_chunks(LW_Reader* stream, int32_t form_length, bool lwo3,
                                       const char* path, const char* base_name,
                                       char* instance_name_out, char* object_name_out,
                                       const char* parent_name, int16_t from_scene);

// Releases everything the reader holds (also after a fatal report cut a
// read short).
void lw_release_LWO2_data();
