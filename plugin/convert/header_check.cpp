#include "plugin/convert/header_check.h"

#include "plugin/common/buffered_reader.h"
#include "plugin/common/portable_open.h"
#include "plugin/common/run_state.h"

#include <cstring>

void lw_read_file_id(LW_Reader* stream, char (&id)[4]) {
  // A byte past the end of the file reads as 0xFF.
  for (char& c : id)
    c = static_cast<char>(lw_get_byte(stream));
  // A scene saved with a UTF-8 byte-order mark before its LWSC.
  if (std::memcmp(id, "\xEF\xBB\xBFL", 4) == 0) {
    id[0] = id[3];
    for (int i = 1; i < 4; ++i)
      id[i] = static_cast<char>(lw_get_byte(stream));
  }
}

int16_t lw_auto_detect_filetype(const char* path) {
  lw_infile = lw_fopen(path, "rb");
  if (!lw_infile)
    return -1;
  lw_reader_attach_file(&lw_input, lw_infile, path);

  int16_t code = -2;
  if (!lw_io_alloc_file_read_buffer(&lw_input)) {
    code = -1;
  } else {
    lw_io_reset_reader(&lw_input);
    char id[4];
    lw_read_file_id(&lw_input, id);
    if (std::memcmp(id, "LWSC", 4) == 0)
      code = 1;
    else if (std::memcmp(id, "FORM", 4) == 0)
      code = get_ULONG(&lw_input) != 0 ? 1 : -2;
  }

  std::fclose(lw_infile);
  lw_infile = nullptr;
  lw_reader_detach(&lw_input);
  lw_io_free_file_read_buffer(&lw_input);
  return code;
}
