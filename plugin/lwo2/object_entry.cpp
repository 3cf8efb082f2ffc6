// read_LWOB: the IFF header of an object file and the reader of its form
// type.
#include "host/import_io.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/lwo2/lwo2_reader.h"
#include "plugin/object/lwob_reader.h"

#include <climits>
#include <cstring>

namespace {

void note_file_length(LW_Reader* stream) {
  const int64_t end = lw_reader_size(stream);
  stream->length = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

[[nodiscard]] bool read_object(LW_Reader* stream, char* path, int16_t read_header,
                               const char* base_name, char* instance_name_out,
                               char* object_name_out, const char* parent_name, int16_t from_scene) {
  char id[5];
  if (read_header) {
    lw_read_four(stream, id);
    if (std::memcmp(id, "FORM", 4) != 0) {
      lw_report(4, "File '%s' is not in the IFF format.", path);
      return false;
    }
    char info[kMessageBytes];
    snprintf(info, sizeof info, "Processing Object: %s", base_name);
    Import_IO_Display_Info_Text(info);
  }
  int32_t form_length = get_ULONG(stream);
  if (form_length == 0) {
    lw_report(4, "Bad FORM length (zero) in Lighwave file %s", path);
    return false;
  }
  lw_read_four(stream, id);
  if (std::memcmp(id, "LWO2", 4) == 0 || std::memcmp(id, "LWO3", 4) == 0)
    return lw_read_LWO2_chunks(stream, form_length, id[3] == '3', path, base_name,
                               instance_name_out, object_name_out, parent_name, from_scene);
  if (std::memcmp(id, "LWOB", 4) != 0) {
    lw_report(4, "File '%s' is not in the Lighwave LWOB format", path);
    return false;
  }
  return lw_read_LWOB_chunks(stream, form_length, path, base_name, instance_name_out,
                             object_name_out, parent_name, from_scene);
}

void release_all() {
  lw_release_object_data();
  lw_release_LWO2_data();
}

} // namespace

bool read_LWOB(LW_Reader* stream, char* path, int16_t read_header, char* instance_name_out,
               char* object_name_out, const char* parent_name, int16_t from_scene) {
  // Whatever an earlier run left behind when a fatal error cut it short.
  release_all();
  if (!path)
    return false;

  Import_IO_String_To_Lower(path, path);
  char base_name[kNameBytes];
  base_name[0] = '\0';
  Import_IO_ExtractBaseFileName(path, base_name);
  base_name[sizeof base_name - 1] = '\0';
  // The stream is looked at only once it is known to exist.
  if (!lw_reader_has_input(stream))
    return false;
  note_file_length(stream);

  lw_trace("\nReading from Lightwave object file '%s'.\n", path);
  if (read_header) {
    // Inside a scene a missing buffer is fatal: the scene would otherwise go
    // on with a null object in the file's place.
    if (!lw_io_alloc_file_read_buffer(stream, from_scene ? 5 : 4))
      return false;
    lw_io_reset_reader(stream);
  }
  bool read = read_object(stream, path, read_header, base_name, instance_name_out, object_name_out,
                          parent_name, from_scene);
  release_all();
  lw_io_free_file_read_buffer(stream);
  return read;
}
