// CLIP: the images surfaces name by index.  A still image, the first frame
// of an image sequence, or a reference to another clip; animated and
// plug-in clips are left with a note.
#include "plugin/common/file_names.h"
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"
#include "plugin/lwo2/lwo2_data.h"

#include <climits>
#include <cstring>

namespace {

constexpr const char* kClipMemory = "Out of memory while allocating image clip";

[[nodiscard]] LW2_Clip* add_clip(uint32_t index) {
  LW2_Data& d = lw2_data;
  if (d.clip_count == d.clip_capacity) {
    const int32_t grown = d.clip_capacity < 8 ? 8 : d.clip_capacity * 2;
    void* raw = d.clips;
    if (!lw_realloc_or_fatal(&raw, static_cast<size_t>(grown) * sizeof(LW2_Clip), kClipMemory))
      return nullptr;
    d.clips = static_cast<LW2_Clip*>(raw);
    d.clip_capacity = grown;
  }
  LW2_Clip& clip = d.clips[d.clip_count++];
  clip = LW2_Clip{};
  clip.index = index;
  return &clip;
}

} // namespace

bool lw2_read_clip(LW2_Cursor c) {
  const uint32_t index = lw2_u4(c);
  LW2_Clip* clip = add_clip(index);
  if (!clip)
    return false;
  while (lw2_left(c) >= 6) {
    const uint32_t id = lw2_u4(c);
    const uint16_t size = lw2_u2(c);
    LW2_Cursor s = lw2_take(c, size);
    if (size % 2 != 0 && lw2_left(c) > 0)
      lw2_skip(c, 1);
    char name[kChunkNameBytes];
    name[0] = '\0';
    switch (id) {
    case 0x5354494Cu: // STIL
      snprintf(name, sizeof name, "%s", lw2_s0(s, nullptr));
      break;
    case 0x49534551u: { // ISEQ: the first frame's file
      const int digits = lw2_u1(s);
      lw2_u1(s); // flags
      lw2_u2(s); // offset
      lw2_u2(s); // reserved
      const int16_t start = static_cast<int16_t>(lw2_u2(s));
      lw2_u2(s); // end
      char prefix[kChunkNameBytes];
      snprintf(prefix, sizeof prefix, "%s", lw2_s0(s, nullptr));
      const char* suffix = lw2_s0(s, nullptr);
      // A name longer than the buffer is cut at its end.
      if (snprintf(name, sizeof name, "%s%0*d%s", prefix, digits > 9 ? 9 : digits,
                   static_cast<int>(start), suffix) < 0)
        name[0] = '\0';
      break;
    }
    case 0x58524546u: // XREF
      clip->reference = lw2_u4(s);
      clip->has_reference = true;
      break;
    case 0x414E494Du: // ANIM
    case 0x53544343u: // STCC
      ++lw2_data.skipped_clips;
      break;
    default:
      break;
    }
    if (name[0] != '\0') {
      if (!lw_copy_string_or_fatal(&clip->image, name, kClipMemory))
        return false;
      convert_lw_filename(&clip->image, 0, 1);
    }
  }
  return true;
}

// LWO3 writes a clip as a FORM CLIP: an anonymous chunk with the index,
// then a nested form per source (STIL: an anonymous chunk with the file
// name; XREF: one with the index of the clip it shows).
bool lw2_read_clip_form(LW2_Cursor c) {
  LW2_Child k;
  if (!lw2_next_child(c, &k) || k.id != kLw2Anonymous)
    return true;
  LW2_Clip* clip = add_clip(lw2_u4(k.data));
  if (!clip)
    return false;
  while (lw2_next_child(c, &k)) {
    if (k.id != kLw2Form)
      continue;
    LW2_Child item;
    const bool anonymous = lw2_next_child(k.data, &item) && item.id == kLw2Anonymous;
    if (k.type == 0x5354494Cu && anonymous) { // STIL
      const char* name = lw2_s0(item.data, nullptr);
      if (name[0] == '\0')
        continue;
      lw_free(clip->image);
      clip->image = nullptr;
      if (!lw_copy_string_or_fatal(&clip->image, name, kClipMemory))
        return false;
      convert_lw_filename(&clip->image, 0, 1);
    } else if (k.type == 0x58524546u && anonymous) { // XREF
      clip->reference = lw2_u4(item.data);
      clip->has_reference = !item.data.short_read;
    } else if (k.type == 0x49534551u || k.type == 0x414E494Du || k.type == 0x53544343u) {
      ++lw2_data.skipped_clips; // ISEQ, ANIM, STCC: their LWO3 layout is not public
    }
  }
  return true;
}

const char* lw2_clip_image(uint32_t index) {
  const LW2_Data& d = lw2_data;
  // References are followed as far as there are clips: a loop ends there.
  for (int32_t steps = 0; steps <= d.clip_count; ++steps) {
    const LW2_Clip* found = nullptr;
    for (int32_t i = 0; i < d.clip_count && !found; ++i)
      if (d.clips[i].index == index)
        found = &d.clips[i];
    if (!found)
      return nullptr;
    if (found->image && found->image[0])
      return found->image;
    if (!found->has_reference)
      return nullptr;
    index = found->reference;
  }
  return nullptr;
}
