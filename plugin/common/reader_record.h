// The reader record: one input of a reader, a file or a span of memory,
// read in blocks into its buffer, with the offset of the next byte, the
// input's length and its path for messages.  A plain record without a
// destructor: a fatal report may leave any frame that holds one.
#pragma once

#include <cstdint>
#include <cstdio>

struct LW_Reader {
  FILE* file;                 // the file read, or null
  const unsigned char* span;  // or the memory read, span_bytes long
  int64_t span_bytes;         //
  int64_t span_at;            // bytes of the span handed out so far
  unsigned char* buffer;      // the read buffer, or null
  int32_t chars_in_buffer;    // bytes in the buffer not yet delivered
  int32_t curr_buffer_offset; // index in the buffer of the next byte
  int32_t offset;             // bytes delivered since the last reset
  int32_t length;             // the input's length in bytes, once measured
  const char* path;           // the input's name for messages, or null
};

// Points the record at a file or a span; the buffer and the counters stay.
void lw_reader_attach_file(LW_Reader* in, FILE* file, const char* path);
void lw_reader_attach_span(LW_Reader* in, const unsigned char* data, int64_t size,
                           const char* path);
// Forgets the input (file or span); the buffer and the counters stay.
void lw_reader_detach(LW_Reader* in);
// True when the record has an input.
bool lw_reader_has_input(const LW_Reader* in);
// True after a read error of the file (a span never fails).
bool lw_reader_failed(const LW_Reader* in);
// The next block of at most capacity bytes into `into`, with one fread for
// a file; the count, 0 at the end of the input or on a read error.
int32_t lw_reader_take_block(LW_Reader* in, void* into, int32_t capacity);
// The bytes of the input handed out so far (for a file, its position).
int64_t lw_reader_position(const LW_Reader* in);
// The input's whole length in bytes (0 when it cannot be told); the
// position stays.
int64_t lw_reader_size(const LW_Reader* in);
// At most capacity bytes from the position on, the position unchanged and
// the file's error indicator cleared.
int32_t lw_reader_peek(LW_Reader* in, void* into, int32_t capacity);
