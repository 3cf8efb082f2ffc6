#include "plugin/common/reader_record.h"

#include <cstring>

void lw_reader_attach_file(LW_Reader* in, FILE* file, const char* path) {
  in->file = file;
  in->span = nullptr;
  in->span_bytes = 0;
  in->span_at = 0;
  in->path = path;
}

void lw_reader_attach_span(LW_Reader* in, const unsigned char* data, int64_t size,
                           const char* path) {
  in->file = nullptr;
  in->span = data;
  in->span_bytes = data && size > 0 ? size : 0;
  in->span_at = 0;
  in->path = path;
}

void lw_reader_detach(LW_Reader* in) { lw_reader_attach_file(in, nullptr, nullptr); }

bool lw_reader_has_input(const LW_Reader* in) { return in && (in->file || in->span); }

bool lw_reader_failed(const LW_Reader* in) {
  return !lw_reader_has_input(in) || (in->file && std::ferror(in->file));
}

int32_t lw_reader_take_block(LW_Reader* in, void* into, int32_t capacity) {
  if (!in || !into || capacity <= 0)
    return 0;
  if (in->file)
    return static_cast<int32_t>(std::fread(into, 1, static_cast<size_t>(capacity), in->file));
  if (!in->span)
    return 0;
  int64_t n = in->span_bytes - in->span_at;
  if (n > capacity)
    n = capacity;
  if (n <= 0)
    return 0;
  std::memcpy(into, in->span + in->span_at, static_cast<size_t>(n));
  in->span_at += n;
  return static_cast<int32_t>(n);
}

int64_t lw_reader_position(const LW_Reader* in) {
  if (!in)
    return -1;
  if (in->file)
    return std::ftell(in->file);
  return in->span ? in->span_at : -1;
}

int64_t lw_reader_size(const LW_Reader* in) {
  if (!in)
    return 0;
  if (in->span)
    return in->span_bytes;
  if (!in->file)
    return 0;
  const long here = std::ftell(in->file);
  long end = -1;
  if (here >= 0 && std::fseek(in->file, 0, SEEK_END) == 0) {
    end = std::ftell(in->file);
    std::fseek(in->file, here, SEEK_SET);
  }
  return end < 0 ? 0 : end;
}

int32_t lw_reader_peek(LW_Reader* in, void* into, int32_t capacity) {
  if (!in || !into || capacity <= 0)
    return 0;
  if (in->span) {
    const int64_t at = in->span_at;
    const int32_t n = lw_reader_take_block(in, into, capacity);
    in->span_at = at;
    return n;
  }
  if (!in->file)
    return 0;
  const long here = std::ftell(in->file);
  if (here < 0)
    return 0;
  const int32_t n = lw_reader_take_block(in, into, capacity);
  // A failed look ahead (a folder, say) leaves no error behind it.
  std::clearerr(in->file);
  std::fseek(in->file, here, SEEK_SET);
  return n;
}
