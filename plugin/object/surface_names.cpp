// SRFS: the surface names, their host surfaces and the lookup by name used
// by SURF chunks.
#include "host/import_io.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/name_index.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/object/object_data.h"

#include <cstring>

namespace {

constexpr int32_t kSurfaceGrowth = 100;

// Index of every entry by name; the first entry of a name wins.
[[nodiscard]] bool build_lookup() {
  LW_Object_Data& d = lw_object_data;
  bool indexed = lw_index_reserve(d.surface_index, static_cast<uint32_t>(d.surface_count), 16);
  for (int32_t k = 0; indexed && k < d.surface_count; ++k)
    indexed = lw_index_add(d.surface_index, d.surface_names[k].name, k, 16);
  if (!indexed)
    lw_report_fatal("Out of memory while allocating surface names array");
  return indexed;
}

[[nodiscard]] bool store_name(const char* name) {
  LW_Object_Data& d = lw_object_data;
  if (d.surface_capacity - d.surface_count <= 1) {
    void* block = d.surface_names;
    size_t bytes =
        static_cast<size_t>(d.surface_capacity + kSurfaceGrowth) * sizeof(LW_Surface_Name);
    if (!lw_realloc_or_fatal(&block, bytes,
                             "Out of memory while re-allocating surface names array"))
      return false;
    d.surface_names = static_cast<LW_Surface_Name*>(block);
    d.surface_capacity += kSurfaceGrowth;
  }
  char unique[kNameBytes];
  if (lw_make_surfnames_unique) {
    unique[0] = '\0';
    Import_IO_MakeAndSaveUniqueName(Kv_Inquire_Token("surface"), name, unique);
    unique[kNameBytes - 1] = '\0';
  } else {
    snprintf(unique, sizeof unique, "%s", name);
  }
  LW_Surface_Name& entry = d.surface_names[d.surface_count];
  entry.name = nullptr;
  entry.unique_name = nullptr;
  Import_IO_Copy_String(&entry.name, name);
  Import_IO_Copy_String(&entry.unique_name, unique);
  if (!entry.name || !entry.unique_name) {
    lw_free(entry.name);
    lw_free(entry.unique_name);
    lw_report_fatal("Out of memory while allocating surface names array");
    return false;
  }
  ++d.surface_count;
  return true;
}

} // namespace

bool lw_read_SRFS_chunk(LW_Reader* stream, int32_t n) {
  LW_Object_Data& d = lw_object_data;
  // A second SRFS chunk starts the names afresh.
  lw_release_surface_names();
  d.surface_capacity = kSurfaceGrowth;
  d.surface_count = 0;
  d.surface_names = static_cast<LW_Surface_Name*>(
      lw_alloc_or_fatal(1, static_cast<size_t>(kSurfaceGrowth) * sizeof(LW_Surface_Name),
                        "Out of memory while allocating surface names array"));
  if (!d.surface_names)
    return false;

  // Names longer than 255 characters are cut there (the rest of the name is
  // read and dropped), and a last name not ended by a zero byte before the
  // chunk's end is kept as read.
  char name[kNameBytes];
  int32_t length = 0;
  int32_t left = n;
  while (left > 0) {
    uint8_t byte = lw_get_byte(stream);
    --left;
    if (byte != 0) {
      if (length < kNameBytes - 1)
        name[length] = static_cast<char>(byte);
      ++length;
      if (left > 0)
        continue;
    }
    if (length == 0)
      continue; // padding
    int32_t stored = length < kNameBytes - 1 ? length : kNameBytes - 1;
    name[stored] = '\0';
    if (!store_name(name))
      return false;
    // The pad byte after a name of even length, when the chunk still has it.
    if (byte == 0 && length % 2 == 0 && left > 0) {
      lw_get_byte(stream);
      --left;
    }
    length = 0;
  }

  if (d.surface_count > 0) {
    lw_trace("\tSRFS chunk: Number of surfaces read in = %ld\n",
             static_cast<long>(d.surface_count));
    for (int32_t k = 0; k < d.surface_count; ++k) {
      Kv_Surface(d.surface_names[k].unique_name, 0);
      lw_trace("\t\tSurface # %d: %s\n", static_cast<int>(k + 1), d.surface_names[k].name);
    }
    num_surfaces_read += d.surface_count;
    d.surface_info = static_cast<LW_Surface_Info*>(
        lw_alloc_or_fatal(1, static_cast<size_t>(d.surface_count) * sizeof(LW_Surface_Info),
                          "Out of memory while allocating surface information array"));
    if (!d.surface_info)
      return false;
    if (!build_lookup())
      return false;
  }
  return true;
}

int32_t lw_find_surface_name(const char* name) {
  return lw_index_find(lw_object_data.surface_index, name);
}
