// SURF: a surface definition, handed to the surface converter with the
// record of its SRFS entry.
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/report.h"
#include "plugin/object/object_data.h"
#include "plugin/surface/surface_parser.h"

#include <cstring>

bool lw_read_SURF_chunk(LW_Reader* stream, int32_t n) {
  LW_Object_Data& d = lw_object_data;
  int32_t left = n;
  get_lw_string_name(stream, &d.surf_chunk_name, &left);
  // Surface names are held to 255 characters, as the SRFS names are, so a
  // long name still finds its entry.
  char name[kNameBytes];
  snprintf(name, sizeof name, "%s", d.surf_chunk_name ? d.surf_chunk_name : "");

  LW_Surface_Info* record = nullptr;
  const char* handed_on = name;
  int32_t k = lw_find_surface_name(name);
  if (k >= 0) {
    record = d.surface_info ? &d.surface_info[k] : nullptr;
    handed_on = d.surface_names[k].unique_name;
  }
  if (!LW_Parse_Surface_Definition(stream, left, handed_on, record)) {
    lw_report(4, "Error while reading attributes for surface definition %s", handed_on);
    return false;
  }
  return true;
}
