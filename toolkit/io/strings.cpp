// String helpers of the import I/O library; none of them is logged.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "toolkit/core/memory.h"

#include <cctype>
#include <cstring>

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Name after the last '/', '\' or ':' into out, at most 255 characters.
void base_file_name(const char* path, char* out) {
  if (!out)
    return;
  if (!path) {
    out[0] = '\0';
    return;
  }
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':')
      base = p + 1;
  // Longer names are cut at 255 characters so the 256-byte buffer holds them.
  size_t n = std::strlen(base);
  if (n > 255)
    n = 255;
  std::memmove(out, base, n);
  out[n] = '\0';
}

} // namespace

extern "C" {

KV_API void Import_IO_Copy_String(char** slot, const char* text) {
  if (!slot)
    return;
  // Copy before releasing: text may be the very string the slot holds.  A
  // null text leaves the slot null.
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text);
    copy = static_cast<char*>(kl::alloc_block(n + 1, false));
    if (copy)
      std::memcpy(copy, text, n + 1);
  }
  kl::free_block(*slot);
  *slot = copy;
}

KV_API void Import_IO_String_To_Lower(const char* source, char* destination) {
  if (!source || !destination)
    return;
  size_t i = 0;
  for (; source[i]; ++i)
    destination[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(source[i])));
  destination[i] = '\0';
}

KV_API int16_t Import_IO_Strip_Whitespace(char* text) {
  if (!text)
    return 0;
  const char* start = text;
  while (*start && is_blank(*start))
    ++start;
  size_t n = std::strlen(start);
  while (n > 0 && is_blank(start[n - 1]))
    --n;
  std::memmove(text, start, n);
  text[n] = '\0';
  return n > 0 ? 1 : 0;
}

KV_API void Import_IO_ExtractBaseFileName(const char* path, char* out) {
  base_file_name(path, out);
}

KV_API void Kv_ExtractBaseFileName(const char* path, char* out, int32_t flags) {
  (void)flags; // no variants: the name is always taken after the last separator
  base_file_name(path, out);
}

} // extern "C"
