// Object files: the entry every reader of an object file goes through, and
// the LWOB chunk reader behind it.
#pragma once

#include "plugin/common/reader_record.h"

#include <cstdint>

// One LightWave object file, chosen by its form type (LWOB, LWO2, LWO3)
// into meshes of the host; defined beside the LWO2 reader
// (plugin/lwo2/object_entry.cpp), which sits above this folder.
// True on success.  The name buffers, when given, hold kNameBytes.
bool read_LWOB(LW_Reader* stream, char* path, int16_t read_header, char* instance_name_out,
               char* object_name_out, const char* parent_name, int16_t from_scene);

// Releases everything the object reader holds (object data, the split's work
// arrays).  read_LWOB does so on every return; after a fatal error cut a read
// short, the run's recovery point calls it (read_LWOB's next call would too).
void lw_release_object_data();

// The chunks of a FORM LWOB after its type, then the checks and the mesh
// output; true on success.
[[nodiscard]] bool lw_read_LWOB_chunks(LW_Reader* stream, int32_t form_length, const char* path,
                                       const char* base_name, char* instance_name_out,
                                       char* object_name_out, const char* parent_name,
                                       int16_t from_scene);

// The pieces of the walk the newer forms share.
// Four bytes as a chunk name, terminated.
void lw_read_four(LW_Reader* stream, char out[5]);
// A chunk name of printable characters and a length the file can hold.
[[nodiscard]] bool lw_chunk_header_ok(const LW_Reader* stream, const char name[5], int32_t n);
// The corrupt-file error at the reader's file offset.  Messages quoting a
// long path are cut at the end of lw_report's kMessageBytes buffer.
void lw_report_corrupt(const LW_Reader* stream, const char* path);
// The object in lw_object_data as one mesh, or split by surface; its
// geometry arrays are released once sent.
void lw_output_object(const char* base_name, char* instance_name_out, char* object_name_out,
                      const char* parent_name, int16_t from_scene);
