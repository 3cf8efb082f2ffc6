#include "plugin/surface/surface_parser.h"

#include "plugin/object/buffered_reader.h"

int16_t LW_Parse_Surface_Definition(FILE* stream, int32_t bytes_left, const char* surface_name,
                                    LW_Surface_Info* record) {
  (void)surface_name;
  (void)record;
  while (bytes_left > 0) {
    lw_get_byte(stream);
    --bytes_left;
  }
  return 0;
}
