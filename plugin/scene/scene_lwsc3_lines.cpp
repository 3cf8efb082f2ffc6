// Line and value reading of newer scenes.
#include "plugin/scene/scene_lwsc3_lines.h"

#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/report.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Lines {
  LW_Reader* stream; // its buffer (kSceneReadBufferBytes) is owned here
  char* line;        // kLws3LineBytes
  int32_t number;
  int32_t bytes;
  bool ended;
};
Lines lines = {};

// The next byte, or -1 at end of file.
int next_byte() {
  if (lines.stream->chars_in_buffer <= 0 && lines.ended)
    return -1;
  const int16_t c = LW_Buffered_fgetc(lines.stream);
  if (c < 0) {
    lines.ended = true;
    return -1;
  }
  ++lines.bytes;
  return c;
}

// Gives back the byte next_byte delivered last (it is still in the buffer).
void unread_byte() {
  --lines.stream->curr_buffer_offset;
  ++lines.stream->chars_in_buffer;
  --lines.stream->offset;
  --lines.bytes;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

bool lws3_lines_begin(LW_Reader* stream) {
  lws3_lines_end();
  if (!stream)
    return false;
  lines.stream = stream;
  lw_io_reset_reader(stream);
  if (!stream->buffer)
    stream->buffer = static_cast<unsigned char*>(Kv_Alloc_Memory(0, 0, kSceneReadBufferBytes));
  lines.line = static_cast<char*>(Kv_Alloc_Memory(0, 0, kLws3LineBytes));
  if (!stream->buffer || !lines.line) {
    lw_report(4, "Out of memory while allocating the scene file's line buffers.\n");
    lws3_lines_end();
    return false;
  }
  return true;
}

void lws3_lines_end() {
  if (lines.stream)
    lw_io_free_file_read_buffer(lines.stream);
  if (lines.line)
    Kv_Free_Memory(lines.line);
  lines = Lines{};
}

const char* lws3_next_line() {
  if (!lines.line)
    return nullptr;
  for (;;) {
    int c = next_byte();
    if (c < 0)
      return nullptr;
    ++lines.number;
    int32_t n = 0;
    // A NUL byte ends the line's text as its end does.
    bool cut = false;
    while (c >= 0 && c != '\n' && c != '\r') {
      if (c == 0)
        cut = true;
      if (!cut && n < kLws3LineBytes - 1)
        lines.line[n++] = static_cast<char>(c);
      c = next_byte();
    }
    // A CR LF pair is one line end; a lone CR is one too.
    if (c == '\r') {
      const int after = next_byte();
      if (after != '\n' && after >= 0)
        unread_byte();
    }
    lines.line[n] = '\0';
    while (n > 0 && blank(lines.line[n - 1]))
      lines.line[--n] = '\0';
    int32_t start = 0;
    while (blank(lines.line[start]))
      ++start;
    if (lines.line[start] != '\0')
      return lines.line + start;
  }
}

int32_t lws3_line_number() { return lines.number; }
int32_t lws3_bytes_read() { return lines.bytes; }

std::string_view lws3_word(const char** p) {
  const char* s = *p;
  while (blank(*s))
    ++s;
  const char* e = s;
  while (*e != '\0' && !blank(*e))
    ++e;
  *p = e;
  return std::string_view(s, static_cast<size_t>(e - s));
}

const char* lws3_rest(const char* p) {
  while (blank(*p))
    ++p;
  return p;
}

bool lws3_number(const char** p, double* out) {
  const char* s = lws3_rest(*p);
  // Digits, a sign or a point first: strtod's words (inf, nan, hex) are
  // not numbers of a scene.
  if (!((*s >= '0' && *s <= '9') || *s == '-' || *s == '+' || *s == '.'))
    return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  if (end == s || !(*end == '\0' || blank(*end)) || !std::isfinite(v))
    return false;
  *out = v;
  *p = end;
  return true;
}

bool lws3_integer(const char** p, int32_t* out) {
  const char* s = lws3_rest(*p);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (end == s || !(*end == '\0' || blank(*end)) || errno == ERANGE || v < INT32_MIN ||
      v > INT32_MAX)
    return false;
  *out = static_cast<int32_t>(v);
  *p = end;
  return true;
}

bool lws3_hex(const char** p, uint32_t* out) {
  const char* s = lws3_rest(*p);
  uint32_t v = 0;
  int digits = 0;
  for (; *s != '\0' && !blank(*s); ++s, ++digits) {
    const char c = *s;
    uint32_t d = 0;
    if (c >= '0' && c <= '9')
      d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
    if (digits >= 8)
      return false;
    v = v * 16 + d;
  }
  if (digits == 0)
    return false;
  *out = v;
  *p = s;
  return true;
}

bool lws3_id_before_more(const char* p) {
  const char* s = lws3_rest(p);
  int digits = 0;
  for (; *s != '\0' && !blank(*s); ++s, ++digits) {
    const char c = *s;
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  }
  return digits == 8 && *lws3_rest(s) != '\0';
}

namespace {

LWS3_Skip skip_nested(bool plugin) {
  int32_t depth = 1;
  for (;;) {
    const char* line = lws3_next_line();
    if (!line) {
      lw_report(3, plugin ? "The scene file ends inside a Plugin block; the block is passed over.\n"
                          : "The scene file ends inside a '{' block; the block is passed over.\n");
      return LWS3_Skip::AT_END_OF_FILE;
    }
    const char* p = line;
    const std::string_view word = lws3_word(&p);
    const bool opens = plugin ? word == "Plugin" : lws3_opens(line);
    const bool closes = plugin ? word == "EndPlugin" : lws3_closes(line);
    if (opens && ++depth > kLws3MaxDepth) {
      lw_report_in<160>(4,
                        "Blocks nested deeper than %d at line %d of the scene file; the read "
                        "stops there.\n",
                        static_cast<int>(kLws3MaxDepth), static_cast<int>(lws3_line_number()));
      return LWS3_Skip::TOO_DEEP;
    }
    if (closes && --depth == 0)
      return LWS3_Skip::CLOSED;
  }
}

} // namespace

LWS3_Skip lws3_skip_block() { return skip_nested(false); }
LWS3_Skip lws3_skip_plugin() { return skip_nested(true); }
