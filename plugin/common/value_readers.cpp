// get_FLOAT, get_lw_string_name and output_warning: the value readers that
// report or allocate, built on the byte fetch.
#include "plugin/common/buffered_reader.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/limits.h"
#include "plugin/common/report.h"
#include "plugin/common/tokens.h"

#include <cstring>

namespace {
constexpr const char* kFileReadError =
    "File read error encountered while reading from Lightwave file";

// The read error's message, then where it happened.
void report_read_error(const LW_Reader* stream) {
  lw_report(4, "%s", kFileReadError);
  lw_tell_read_error(stream, stream ? stream->offset : 0);
}
} // namespace

void lw_tell_read_error(const LW_Reader* stream, int32_t offset) {
  const Kv_Token word = lw_token("readerror");
  if (word.id == 0)
    return;
  Kv_Option(word, stream && stream->path ? stream->path : "", &offset, 0);
}

bool get_FLOAT(LW_Reader* stream, int32_t count, float* out) {
  if (!stream || lw_reader_failed(stream)) {
    report_read_error(stream);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    // Whole values while they lie inside the buffer; the byte path below
    // takes the value that spans a refill.
    int32_t whole = stream->chars_in_buffer / 4;
    if (whole > count - i)
      whole = count - i;
    if (whole > 0) {
      const unsigned char* at = lw_take_buffered(stream, whole * 4);
      for (int32_t k = 0; k < whole; ++k) {
        uint32_t bits = lw_be32(at + 4 * k);
        std::memcpy(&out[i + k], &bits, sizeof bits);
      }
      i += whole - 1;
      continue;
    }
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) {
      int16_t byte = LW_Buffered_fgetc(stream);
      if (byte < 0) {
        report_read_error(stream);
        return false;
      }
      bits = (bits << 8) | static_cast<uint32_t>(byte);
    }
    // The value's bytes arrive most significant first; assembling them
    // into an integer gives host order on any host.
    std::memcpy(&out[i], &bits, sizeof bits);
  }
  return true;
}

void get_lw_string_name(LW_Reader* stream, char** slot, int32_t* bytes_left) {
  char text[kChunkNameBytes];
  int32_t length = 0;
  bool ended = false;
  // The name ends at its zero byte, or when 1023 characters are stored, the
  // enclosing count runs out or the file ends, whichever comes first; what was
  // read so far is kept and the enclosing chunk's own count brings its reader
  // back in step.
  while (length < kChunkNameBytes - 1 && *bytes_left > 0) {
    int16_t byte = LW_Buffered_fgetc(stream);
    if (byte < 0)
      break;
    --*bytes_left;
    if (byte == 0) {
      ended = true;
      break;
    }
    text[length++] = static_cast<char>(byte);
  }
  text[length] = '\0';
  // The pad byte after a name of odd total length (zero included); a name
  // cut short has none, and it is never taken from beyond the count.
  if (ended && (length + 1) % 2 != 0 && *bytes_left > 0) {
    lw_get_byte(stream);
    --*bytes_left;
  }
  if (*slot) {
    Kv_Free_Memory(*slot);
    *slot = nullptr;
  }
  Import_IO_Copy_String(slot, text);
  // Out of memory in the object reader is fatal, as for its arrays.
  if (!*slot)
    lw_report_fatal("Out of memory while copying a name from the Lightwave file");
}

void output_warning(LW_Reader* stream, const char* kind, const char* name, uint32_t size) {
  lw_report_in<kWarningBytes>(
      3, "Unknown %s sub-chunk found in Lightwave file: name = '%s', size = %lu\n", kind, name,
      static_cast<unsigned long>(size));
  lw_skip_bytes(stream, size);
}
