// The byte fetch of every reader, through its reader record's 8192-byte
// buffer, and the big-endian value readers built on it.
#pragma once

#include "plugin/common/limits.h"
#include "plugin/common/reader_record.h"

#include <cstdint>

// Allocates the record's buffer when it has none; false (after the report
// at the given severity) when the toolkit has no memory for it.
bool lw_io_alloc_file_read_buffer(LW_Reader* stream, int32_t severity = 4);
// Releases the buffer (pointer null, counters and offset 0).
void lw_io_free_file_read_buffer(LW_Reader* stream);
// All three counters to 0.
void lw_io_reset_reader(LW_Reader* stream);

int16_t LW_Fill_File_Read_Buffer(LW_Reader* stream);

// Next byte 0..255, or -1 at end of file or on a read error.  In place in
// the readers: a refill every 8192 bytes, else three counter steps.
inline int16_t LW_Buffered_fgetc(LW_Reader* stream) {
  if (stream->chars_in_buffer <= 0 && LW_Fill_File_Read_Buffer(stream) <= 0)
    return -1;
  --stream->chars_in_buffer;
  ++stream->offset;
  return stream->buffer[stream->curr_buffer_offset++];
}

// Passes over count bytes (fewer when the file ends first); returns how many
// were delivered.
int64_t lw_skip_bytes(LW_Reader* stream, int64_t count);

// Next byte, 0xFF when none can be delivered.
inline uint8_t lw_get_byte(LW_Reader* stream) {
  if (stream->chars_in_buffer <= 0 && LW_Fill_File_Read_Buffer(stream) <= 0)
    return 0xFF;
  --stream->chars_in_buffer;
  ++stream->offset;
  return stream->buffer[stream->curr_buffer_offset++];
}

// Whole values straight from the buffer: the caller has checked that
// stream->chars_in_buffer holds their bytes.  Counters move as for the
// byte fetch.
inline const unsigned char* lw_take_buffered(LW_Reader* stream, int32_t bytes) {
  const unsigned char* at = stream->buffer + stream->curr_buffer_offset;
  stream->chars_in_buffer -= bytes;
  stream->curr_buffer_offset += bytes;
  stream->offset += bytes;
  return at;
}
inline uint16_t lw_be16(const unsigned char* at) {
  return static_cast<uint16_t>((at[0] << 8) | at[1]);
}
inline uint32_t lw_be32(const unsigned char* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// 16-bit big-endian; a missing byte reads as 0xFF.
inline uint16_t get_UWORD(LW_Reader* stream) {
  if (stream->chars_in_buffer >= 2)
    return lw_be16(lw_take_buffered(stream, 2));
  uint16_t high = lw_get_byte(stream);
  uint16_t low = lw_get_byte(stream);
  return static_cast<uint16_t>((high << 8) | low);
}

// 32-bit big-endian, read as signed.
inline int32_t get_ULONG(LW_Reader* stream) {
  if (stream->chars_in_buffer >= 4)
    return static_cast<int32_t>(lw_be32(lw_take_buffered(stream, 4)));
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | lw_get_byte(stream);
  return static_cast<int32_t>(value);
}

// count big-endian floats into out; false after the read error's report
// (out then partly filled).
bool get_FLOAT(LW_Reader* stream, int32_t count, float* out);
// After the message of a read error: a host that knows the word "readerror"
// (docs/scene-extensions.md) is told the input's path and the offset of the
// first byte that could not be read; nothing is sent to a host without it.
//   Kv_Option (readerror, "path", int32* offset, 0)
void lw_tell_read_error(const LW_Reader* stream, int32_t offset);
void get_lw_string_name(LW_Reader* stream, char** slot, int32_t* bytes_left);
void output_warning(LW_Reader* stream, const char* kind, const char* name, uint32_t size);
