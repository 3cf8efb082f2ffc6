// POLS: polygons with their detail polygons, and the surfaces of the
// polygons once every chunk is read.
#include "host/import_io.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/object/object_data.h"

#include <algorithm>

namespace {

constexpr int32_t kIndexGrowth = 4000;
constexpr int32_t kPolygonGrowth = 1000;

// A 16-bit value of the chunk; a lone last byte is consumed and reads as 0.
int16_t read_chunk_word(LW_Reader* stream, int32_t* bytes_left, bool* complete) {
  if (*bytes_left < 2) {
    lw_skip_bytes(stream, *bytes_left);
    *bytes_left = 0;
    *complete = false;
    return 0;
  }
  *bytes_left -= 2;
  *complete = true;
  return static_cast<int16_t>(get_UWORD(stream));
}

bool grow_polygon_arrays(int32_t** verts_per_poly, int32_t** surface_numbers,
                         int32_t* polygon_capacity) {
  size_t entries = static_cast<size_t>(*polygon_capacity) + kPolygonGrowth;
  void* counts = *verts_per_poly;
  if (!lw_realloc_or_fatal(&counts, entries * sizeof(int32_t),
                           "Out of memory while re-allocating MESH vertices/polygon array"))
    return false;
  *verts_per_poly = static_cast<int32_t*>(counts);
  void* numbers = *surface_numbers;
  if (!lw_realloc_or_fatal(&numbers, entries * sizeof(int32_t),
                           "Out of memory while re-allocating surface names array"))
    return false;
  *surface_numbers = static_cast<int32_t*>(numbers);
  *polygon_capacity += kPolygonGrowth;
  return true;
}

void record_surface(int16_t surface_number) {
  LW_Object_Data& d = lw_object_data;
  int32_t s = surface_number < 0 ? -static_cast<int32_t>(surface_number) : surface_number;
  d.poly_surface_numbers[d.polygon_count - 1] = s;
}

// The run of buffered polygons at the start of the buffer (see
// lw_read_POLS_chunk) until *left falls to stop_left; true when it took any.
bool read_buffered_polygons(LW_Reader* stream, int32_t* left, int32_t stop_left) {
  LW_Object_Data& d = lw_object_data;
  const unsigned char* const begin = stream->buffer + stream->curr_buffer_offset;
  const unsigned char* at = begin;
  const int32_t available = stream->chars_in_buffer;
  int32_t rest = *left;
  int32_t polygons = d.polygon_count;
  int32_t indices = d.index_count;
  // Locals, so that the stores below need no reload of the object data.
  const int32_t index_capacity = d.index_capacity, polygon_capacity = d.polygon_capacity;
  int32_t* const face_indices = d.face_indices;
  int32_t* const counts = d.verts_per_poly;
  int32_t* const surfaces = d.poly_surface_numbers;
  // room is the lesser of what the buffer and the chunk hold: both fall by
  // each record taken.
  int32_t room = std::min(available, rest);
  // The last polygon the arrays take; neither capacity changes here.
  const int32_t polygon_end = polygon_capacity - 1;
  while (room >= 2 && rest > stop_left) {
    const int32_t c = static_cast<int16_t>(lw_be16(at));
    const int32_t record = 2 * c + 4;
    if (c < 3 || record > room || c >= index_capacity - indices || polygons >= polygon_end)
      break;
    const auto surface = static_cast<int16_t>(lw_be16(at + 2 + 2 * c));
    if (surface < 0)
      break;
    int32_t* out = face_indices + indices;
    if (c == 3) {
      out[0] = static_cast<int32_t>(lw_be16(at + 2)) + 1;
      out[1] = static_cast<int32_t>(lw_be16(at + 4)) + 1;
      out[2] = static_cast<int32_t>(lw_be16(at + 6)) + 1;
    } else {
      for (int32_t i = 0; i < c; ++i)
        out[i] = static_cast<int32_t>(lw_be16(at + 2 + 2 * i)) + 1;
    }
    counts[polygons] = c;
    surfaces[polygons] = surface;
    ++polygons;
    indices += c;
    at += record;
    room -= record;
    rest -= record;
  }
  if (at == begin)
    return false;
  lw_take_buffered(stream, static_cast<int32_t>(at - begin));
  d.polygon_count = polygons;
  d.index_count = indices;
  *left = rest;
  return true;
}

} // namespace

bool ReadPolygon(LW_Reader* stream, int32_t** face_indices, int32_t** verts_per_poly,
                 int32_t** surface_numbers, int32_t* index_capacity, int32_t* polygon_capacity,
                 int32_t* index_count, int32_t* polygon_count, int32_t* bytes_left,
                 int16_t* surface_number_out) {
  bool complete = false;
  int16_t c = read_chunk_word(stream, bytes_left, &complete);
  bool stored = false;
  if (c >= 3 && 2 * static_cast<int32_t>(c) > *bytes_left) {
    // A polygon whose vertex numbers run past the end of the chunk is not
    // stored, and the rest of the chunk is passed over.
    lw_skip_bytes(stream, *bytes_left);
    *bytes_left = 0;
  } else if (c >= 3) {
    if (c >= *index_capacity - *index_count) {
      // Grow by whole steps until the polygon fits.
      int32_t steps = (*index_count + c - *index_capacity) / kIndexGrowth + 1;
      int32_t capacity = *index_capacity + steps * kIndexGrowth;
      void* block = *face_indices;
      if (!lw_realloc_or_fatal(&block, static_cast<size_t>(capacity) * sizeof(int32_t),
                               "Out of memory while re-allocating MESH face indices array"))
        return false;
      *face_indices = static_cast<int32_t*>(block);
      *index_capacity = capacity;
    }
    if (*polygon_capacity - *polygon_count <= 1 &&
        !grow_polygon_arrays(verts_per_poly, surface_numbers, polygon_capacity))
      return false;
    (*verts_per_poly)[*polygon_count] = c;
    (*surface_numbers)[*polygon_count] = 1;
    ++*polygon_count;
    int32_t* out = *face_indices + *index_count;
    if (stream->chars_in_buffer >= 2 * static_cast<int32_t>(c)) {
      const unsigned char* at = lw_take_buffered(stream, 2 * static_cast<int32_t>(c));
      for (int32_t i = 0; i < c; ++i)
        out[i] = static_cast<int32_t>(lw_be16(at + 2 * i)) + 1;
    } else {
      for (int32_t i = 0; i < c; ++i)
        out[i] = static_cast<int32_t>(get_UWORD(stream)) + 1;
    }
    *index_count += c;
    *bytes_left -= 2 * static_cast<int32_t>(c);
    stored = true;
  } else if (c > 0) {
    // Points and lines are passed over; never beyond the chunk.
    int32_t bytes = 2 * static_cast<int32_t>(c);
    if (bytes > *bytes_left)
      bytes = *bytes_left;
    lw_skip_bytes(stream, bytes);
    *bytes_left -= bytes;
  }
  *surface_number_out = 1;
  if (*bytes_left > 0)
    *surface_number_out = read_chunk_word(stream, bytes_left, &complete);
  if (*surface_number_out == 0 && !complete)
    *surface_number_out = 1;
  return stored;
}

bool lw_read_POLS_chunk(LW_Reader* stream, int32_t n, const char* path) {
  LW_Object_Data& d = lw_object_data;
  // A second POLS chunk starts the polygons afresh.
  lw_free(d.face_indices);
  lw_free(d.verts_per_poly);
  lw_free(d.poly_surface_numbers);
  lw_free(d.poly_surfaces);
  // The arrays are sized from the chunk's length (which the file holds):
  // a stored polygon takes at least 10 bytes (a count, three vertex
  // numbers, a surface), so n / 10 polygons always fit, and n / 3 indices
  // fit quads exactly and triangles with a tenth to spare; more vertices a
  // polygon grow the indices as before.
  const int32_t chunk = n > 0 ? n : 0;
  d.index_capacity = std::max(kIndexGrowth, chunk / 3 + 4);
  d.polygon_capacity = std::max(kPolygonGrowth, chunk / 10 + 2);
  d.index_count = 0;
  d.polygon_count = 0;
  d.face_indices = static_cast<int32_t*>(
      lw_alloc_or_fatal(0, static_cast<size_t>(d.index_capacity) * sizeof(int32_t),
                        "Out of memory while allocating MESH face indices array"));
  if (!d.face_indices)
    return false;
  d.verts_per_poly = static_cast<int32_t*>(
      lw_alloc_or_fatal(0, static_cast<size_t>(d.polygon_capacity) * sizeof(int32_t),
                        "Out of memory while allocating MESH vertices/polygon array"));
  if (!d.verts_per_poly)
    return false;
  d.poly_surface_numbers = static_cast<int32_t*>(
      lw_alloc_or_fatal(1, static_cast<size_t>(d.polygon_capacity) * sizeof(int32_t),
                        "Out of memory while allocating surface names array"));
  if (!d.poly_surface_numbers)
    return false;

  int32_t left = n;
  int32_t next_poll = kPollBytes;
  // Between polygons, once per kPollBytes of the chunk read.
  auto poll_due = [&]() {
    if (n - left < next_poll)
      return false;
    next_poll = n - left + kPollBytes;
    return !lw_poll_host(stream);
  };
  while (left > 0) {
    if (poll_due())
      return false;
    // Whole polygons with surface numbers of 0 or more, lying inside the
    // buffer and the chunk, with room in the arrays: stored as ReadPolygon
    // stores them, straight from the buffer, up to the next poll or the
    // first that is not such a polygon.
    if (read_buffered_polygons(stream, &left, n - next_poll))
      continue;
    int16_t surface = 1;
    int32_t before = d.polygon_count;
    ReadPolygon(stream, &d.face_indices, &d.verts_per_poly, &d.poly_surface_numbers,
                &d.index_capacity, &d.polygon_capacity, &d.index_count, &d.polygon_count, &left,
                &surface);
    if (d.polygon_count > before)
      record_surface(surface);
    if (surface >= 0)
      continue;
    bool complete = false;
    int16_t details = read_chunk_word(stream, &left, &complete);
    if (lw_print_warnings)
      Import_IO_printf("File '%s': A polygon was found which has %d detail polygons. These detail "
                       "polygons will be imported as separate polygons.",
                       path, static_cast<int>(details));
    // Detail polygons end early when the chunk does; a negative surface
    // number among them opens no further level.
    for (int32_t i = 0; i < details && left > 0; ++i) {
      if (poll_due())
        return false;
      int16_t detail_surface = 1;
      before = d.polygon_count;
      ReadPolygon(stream, &d.face_indices, &d.verts_per_poly, &d.poly_surface_numbers,
                  &d.index_capacity, &d.polygon_capacity, &d.index_count, &d.polygon_count, &left,
                  &detail_surface);
      if (d.polygon_count > before)
        record_surface(detail_surface);
    }
  }
  lw_trace("\tPOLS chunk: Number of polygons = %ld\n", static_cast<long>(d.polygon_count));
  return true;
}

bool lw_resolve_polygon_surfaces() {
  LW_Object_Data& d = lw_object_data;
  lw_free(d.poly_surfaces);
  if (d.polygon_count < 1)
    return true;
  d.poly_surfaces =
      static_cast<char**>(lw_alloc_or_fatal(1, static_cast<size_t>(d.polygon_count) * sizeof(char*),
                                            "Out of memory while allocating surface names array"));
  if (!d.poly_surfaces)
    return false;
  // Without surface names every entry stays null: the mesh links no surface.
  if (d.surface_count < 1)
    return true;
  int32_t previous = -1;
  for (int32_t i = 0; i < d.polygon_count; ++i) {
    int32_t s = d.poly_surface_numbers[i];
    if (s == previous)
      continue;
    previous = s;
    d.poly_surfaces[i] =
        d.surface_names[lw_surface_entry_for_number(s, d.surface_count)].unique_name;
  }
  return true;
}
