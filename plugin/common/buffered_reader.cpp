#include "plugin/common/buffered_reader.h"

#include "host/kv_toolkit.h"
#include "plugin/common/report.h"

// The object reader's record is process-global (plugin/common/run_state.h),
// so that a direct import goes on reading in the buffer where the run's
// look at the first four bytes stopped.

bool lw_io_alloc_file_read_buffer(LW_Reader* stream, int32_t severity) {
  if (stream->buffer)
    return true;
  stream->buffer = static_cast<unsigned char*>(Kv_Alloc_Memory(0, 0, kReadBufferBytes));
  if (!stream->buffer) {
    lw_report(severity, "lw_io_alloc_file_read_buffer(): Could not allocate read buffer memory.");
    return false;
  }
  return true;
}

void lw_io_free_file_read_buffer(LW_Reader* stream) {
  if (stream->buffer)
    Kv_Free_Memory(stream->buffer);
  stream->buffer = nullptr;
  stream->chars_in_buffer = 0;
  stream->curr_buffer_offset = 0;
  stream->offset = 0;
}

void lw_io_reset_reader(LW_Reader* stream) {
  stream->chars_in_buffer = 0;
  stream->curr_buffer_offset = 0;
  stream->offset = 0;
}

int16_t LW_Fill_File_Read_Buffer(LW_Reader* stream) {
  stream->curr_buffer_offset = 0;
  stream->chars_in_buffer = 0;
  // Without a buffer or an input nothing can be delivered: every byte reads
  // as missing.
  if (!stream->buffer || !lw_reader_has_input(stream))
    return -1;
  const int32_t got = lw_reader_take_block(stream, stream->buffer, kReadBufferBytes);
  if (got <= 0)
    return -1;
  stream->chars_in_buffer = got;
  return static_cast<int16_t>(got);
}

int64_t lw_skip_bytes(LW_Reader* stream, int64_t count) {
  int64_t skipped = 0;
  while (skipped < count) {
    if (stream->chars_in_buffer <= 0 && LW_Fill_File_Read_Buffer(stream) <= 0)
      break;
    int64_t step = count - skipped;
    if (step > stream->chars_in_buffer)
      step = stream->chars_in_buffer;
    stream->chars_in_buffer -= static_cast<int32_t>(step);
    stream->curr_buffer_offset += static_cast<int32_t>(step);
    stream->offset += static_cast<int32_t>(step);
    skipped += step;
  }
  return skipped;
}
