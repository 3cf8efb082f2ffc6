// lw_read_LWO2_chunks: the chunk walk of FORM LWO2 and LWO3, each chunk
// held in memory while its reader bounds every value by it.
#include "plugin/lwo2/lwo2_reader.h"

#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/lwo2/lwo2_data.h"
#include "plugin/object/lwob_reader.h"
#include "plugin/object/object_data.h"

#include <cstring>

LW2_Data lw2_data = {};

const char* lw2_s0(LW2_Cursor& c, int32_t* length) {
  const unsigned char* start = c.at;
  // An empty chunk may have no data at all (null): nothing to search.
  const void* zero =
      start && c.end > start ? std::memchr(start, 0, static_cast<size_t>(c.end - start)) : nullptr;
  if (!zero) {
    // Not ended within the data: there is no room to end it in place.
    c.at = c.end;
    c.short_read = true;
    if (length)
      *length = 0;
    return "";
  }
  const auto n = static_cast<const unsigned char*>(zero) - start;
  c.at = start + n + 1;
  if ((n + 1) % 2 != 0 && c.at < c.end)
    ++c.at;
  if (length)
    *length = static_cast<int32_t>(n);
  return reinterpret_cast<const char*>(start);
}

void lw2_skip(LW2_Cursor& c, int64_t bytes) {
  if (bytes < 0 || bytes > c.end - c.at) {
    c.at = c.end;
    c.short_read = true;
    return;
  }
  c.at += bytes;
}

LW2_Cursor lw2_take(LW2_Cursor& c, int64_t bytes) {
  LW2_Cursor sub{c.at, c.end, false};
  if (bytes < 0 || bytes > c.end - c.at) {
    c.short_read = true;
    c.at = c.end;
    return sub;
  }
  sub.end = c.at + bytes;
  c.at += bytes;
  return sub;
}

bool lw2_next_child(LW2_Cursor& c, LW2_Child* out) {
  if (lw2_left(c) < 8)
    return false;
  out->id = lw2_u4(c);
  const uint32_t size = lw2_u4(c);
  out->data = lw2_take(c, size);
  if (size % 2 != 0 && lw2_left(c) > 0)
    lw2_skip(c, 1);
  out->type = out->id == kLw2Form ? lw2_u4(out->data) : 0;
  return true;
}

void lw_release_LWO2_data() {
  LW2_Data& d = lw2_data;
  for (int32_t i = 0; d.layers && i < d.layer_count; ++i) {
    LW2_Layer& layer = d.layers[i];
    lw_free(layer.name);
    lw_free(layer.points);
    lw_free(layer.corners);
    lw_free(layer.counts);
    lw_free(layer.surfaces);
    lw_free(layer.chunk_polygons);
    lw_free(layer.groups);
    lw2_release_maps(layer);
  }
  lw_free(d.polygon_first);
  for (int32_t i = 0; d.clips && i < d.clip_count; ++i)
    lw_free(d.clips[i].image);
  lw_free(d.clips);
  lw2_release_surface();
  lw_free(d.corner_maps);
  lw_free(d.layers);
  lw_free(d.chunk);
  d = LW2_Data{};
  lw2_release_output();
  lw2_release_smoothing_work();
}

namespace {

// The chunk's n bytes into lw2_data.chunk; false when the file ends first
// (reported as a chunk that overruns the file) or after a fatal report.
[[nodiscard]] bool load_chunk(LW_Reader* stream, int32_t n, const char* path) {
  LW2_Data& d = lw2_data;
  if (n > d.chunk_capacity) {
    void* block = d.chunk;
    if (!lw_realloc_or_fatal(&block, static_cast<size_t>(n),
                             "Out of memory while allocating object chunk"))
      return false;
    d.chunk = static_cast<unsigned char*>(block);
    d.chunk_capacity = n;
  }
  int32_t got = 0;
  while (got < n) {
    if (stream->chars_in_buffer <= 0 && LW_Fill_File_Read_Buffer(stream) <= 0)
      break;
    const int32_t take = n - got < stream->chars_in_buffer ? n - got : stream->chars_in_buffer;
    std::memcpy(d.chunk + got, lw_take_buffered(stream, take), static_cast<size_t>(take));
    got += take;
  }
  if (got < n) {
    lw_report_corrupt(stream, path);
    lw_tell_read_error(stream, stream->offset);
    return false;
  }
  return true;
}

LW2_Cursor chunk_cursor(int32_t n) { return LW2_Cursor{lw2_data.chunk, lw2_data.chunk + n, false}; }

void skip_chunk(LW_Reader* stream, const char name[5], int32_t n) {
  if (lw_print_warnings)
    output_warning(stream, "", name, static_cast<uint32_t>(n));
  else
    lw_skip_bytes(stream, n);
  lw_trace("\t\tUnrecognized chunk name!\n");
}

// A nested FORM of LWO3 at the top level: its type, then its contents.
[[nodiscard]] bool read_form_chunk(LW_Reader* stream, int32_t n, const char* path) {
  if (n < 4) {
    lw_skip_bytes(stream, n);
    return true;
  }
  char type[5];
  lw_read_four(stream, type);
  const bool surface = std::memcmp(type, "SURF", 4) == 0;
  if (!surface && std::memcmp(type, "CLIP", 4) != 0) {
    skip_chunk(stream, type, n - 4);
    return true;
  }
  if (!load_chunk(stream, n - 4, path))
    return false;
  if (!surface)
    return lw2_read_clip_form(chunk_cursor(n - 4));
  lw2_read_surf(chunk_cursor(n - 4), true);
  return true;
}

using Memory_Reader = bool (*)(LW2_Cursor c);

struct Chunk_Entry {
  char name[5];
  Memory_Reader read;
};

// The chunks read from memory; TAGS and FORM are read from the stream.
constexpr Chunk_Entry kChunkReaders[] = {
    {"LAYR", lw2_read_layr},
    {"PNTS", lw2_read_pnts},
    {"POLS", lw2_read_pols},
    {"PTAG", lw2_read_ptag},
    {"CLIP", lw2_read_clip},
    {"VMAP", [](LW2_Cursor c) { return lw2_read_vmap(c, false); }},
    {"VMAD", [](LW2_Cursor c) { return lw2_read_vmap(c, true); }},
    {"SURF",
     [](LW2_Cursor c) {
       lw2_read_surf(c, false);
       return true;
     }},
};

[[nodiscard]] bool dispatch_chunk(LW_Reader* stream, const char name[5], int32_t n,
                                  const char* path) {
  if (std::memcmp(name, "TAGS", 4) == 0)
    return lw_read_SRFS_chunk(stream, n);
  if (std::memcmp(name, "FORM", 4) == 0)
    return read_form_chunk(stream, n, path);
  for (const Chunk_Entry& entry : kChunkReaders)
    if (std::memcmp(name, entry.name, 4) == 0) {
      if (!load_chunk(stream, n, path))
        return false;
      return entry.read(chunk_cursor(n));
    }
  skip_chunk(stream, name, n);
  return true;
}

// The chunks of the FORM; true when they were read to the FORM's end.
[[nodiscard]] bool walk_chunks(LW_Reader* stream, int32_t form_length, const char* path) {
  int64_t remaining = static_cast<int64_t>(form_length) - 4;
  while (remaining > 0) {
    if (!lw_poll_host(stream))
      return false;
    char name[5];
    lw_read_four(stream, name);
    const int32_t n = get_ULONG(stream);
    remaining -= 8;
    // A chunk that overruns its form or the file makes the file corrupt.
    const bool past_the_end = static_cast<int64_t>(stream->offset) + n > stream->length;
    if (!lw_chunk_header_ok(stream, name, n) || n > remaining || past_the_end) {
      lw_report_corrupt(stream, path);
      // A chunk cut by the end of the file: its first missing byte.
      if (past_the_end && lw_chunk_header_ok(stream, name, n) && n <= remaining)
        lw_tell_read_error(stream, stream->length);
      return false;
    }
    const int32_t start = stream->offset;
    if (!dispatch_chunk(stream, name, n, path))
      return false;
    const int32_t consumed = stream->offset - start;
    if (consumed > n) {
      lw_report_corrupt(stream, path);
      return false;
    }
    lw_skip_bytes(stream, n - consumed);
    remaining -= n;
    if (n % 2 != 0 && remaining > 0) {
      lw_get_byte(stream);
      remaining -= 1;
    }
  }
  return true;
}

} // namespace

bool lw_read_LWO2_chunks(LW_Reader* stream, int32_t form_length, bool lwo3, const char* path,
                         const char* base_name, char* instance_name_out, char* object_name_out,
                         const char* parent_name, int16_t from_scene) {
  lw_trace("\tReading a FORM %s object.\n", lwo3 ? "LWO3" : "LWO2");
  if (!walk_chunks(stream, form_length, path))
    return false;
  return lw2_output_layers(base_name, instance_name_out, object_name_out, parent_name, from_scene);
}
