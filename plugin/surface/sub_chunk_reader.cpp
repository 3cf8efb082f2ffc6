// Reads inside one SURF sub-chunk, never past its size.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/file_names.h"
#include "plugin/common/string_slots.h"
#include "plugin/surface/surface_parse_state.h"

bool lw_sub_uword(LW_Sub_Chunk* sub, uint16_t* out) {
  if (sub->left < 2)
    return false;
  sub->left -= 2;
  *out = get_UWORD(sub->stream);
  return true;
}

bool lw_sub_floats(LW_Sub_Chunk* sub, int32_t count, float* out) {
  float values[3];
  if (count < 1 || count > 3 || sub->left / 4 < count)
    return false;
  sub->left -= 4 * count;
  if (!get_FLOAT(sub->stream, count, values))
    return false;
  for (int32_t i = 0; i < count; ++i)
    out[i] = values[i];
  return true;
}

bool lw_sub_color(LW_Sub_Chunk* sub, float* rgb) {
  if (sub->left < 4)
    return false;
  sub->left -= 4;
  for (int i = 0; i < 3; ++i)
    rgb[i] = static_cast<float>(lw_get_byte(sub->stream) / 255.0);
  lw_get_byte(sub->stream); // unused fourth byte
  return true;
}

void lw_sub_name(LW_Sub_Chunk* sub, char* buffer) {
  // A name longer than the buffer keeps its first 1023 characters; one not
  // ended within the sub-chunk ends with the sub-chunk.
  int32_t n = 0;
  while (sub->left > 0) {
    --sub->left;
    const uint8_t c = lw_get_byte(sub->stream);
    if (c == 0)
      break;
    if (n < kChunkNameBytes - 1)
      buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
}

bool lw_sub_image_name(LW_Sub_Chunk* sub, char** slot) {
  char name[kChunkNameBytes];
  lw_sub_name(sub, name);
  lw_release_name(slot);
  if (!lw_copy_string_or_fatal(slot, name, "Out of memory while copying image name"))
    return false;
  convert_lw_filename(slot, 0, 1);
  return *slot != nullptr;
}

bool lw_sub_image_name_written(LW_Sub_Chunk* sub, char** slot, char** written) {
  char name[kChunkNameBytes];
  lw_sub_name(sub, name);
  lw_release_name(slot);
  lw_release_name(written);
  if (!lw_copy_string_or_fatal(written, name, "Out of memory while copying image name") ||
      !lw_copy_string_or_fatal(slot, name, "Out of memory while copying image name"))
    return false;
  convert_lw_filename(slot, 0, 1);
  return *slot != nullptr;
}

void lw_release_name(char** slot) {
  if (*slot)
    Kv_Free_Memory(*slot);
  *slot = nullptr;
}

void lw_sub_skip(LW_Sub_Chunk* sub) {
  if (sub->left > 0)
    lw_skip_bytes(sub->stream, sub->left);
  sub->left = 0;
}
