// imp_lw.ini: written on OK in the options dialog, read at initialize.
#include "plugin/convert/options_file.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/options.h"
#include "plugin/common/portable_open.h"
#include "plugin/common/report.h"
#include "plugin/common/string_slots.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Int_Key {
  const char* key;
  int16_t* option;
};

// Keys of the integer options, in the order they are written.
const Int_Key kIntKeys[] = {
    {"compute_normals", &lw_compute_normals},
    {"make_surface_names_unique", &lw_make_surfnames_unique},
    {"import_keyframe0_only", &lw_import_keyframe0_only},
    {"print_statistics", &lw_print_statistics_var},
    {"print_warnings", &lw_print_warnings},
    {"output_debug_info", &lw_output_debug_info},
    {"explode_obj_by_surf_names", &lw_explode_obj_by_surf_name},
};

// The leading integer of text as atoi reads it, keeping its low 16 bits;
// the value is gathered in 64 bits so that no digit string overflows.
int16_t low_16_bits(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(value)));
}

float angle_value(const char* text) {
  double value = std::strtod(text, nullptr);
  if (std::isfinite(value) && std::fabs(value) > 3.4028234663852886e38)
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

void set_content_directory(char* value) {
  if (value[0] == '"')
    ++value;
  size_t length = std::strlen(value);
  if (length > 0 && value[length - 1] == '"')
    value[--length] = '\0';
  if (length == 0) {
    Kv_Free_Memory(lw_newtek_root_directory);
    lw_newtek_root_directory = nullptr;
  } else if (!lw_replace_string(&lw_newtek_root_directory, value)) {
    // The directory read so far stays; the user is told it is not the file's.
    lw_report(4, "Out of memory while copying the content directory name");
  }
}

// One piece of a line as fgets reads it: at most kOptionsLineBytes - 1
// bytes, up to and with the '\n'; false at the end of the input with
// nothing read, or on a read error.
bool read_piece(LW_Reader* in, char (&line)[kOptionsLineBytes]) {
  int32_t got = 0;
  while (got < kOptionsLineBytes - 1) {
    const int16_t c = LW_Buffered_fgetc(in);
    if (c < 0) {
      if (lw_reader_failed(in))
        return false;
      break;
    }
    line[got++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  line[got] = '\0';
  return got > 0;
}

// Gives back the byte just fetched: it is still in the buffer.
void put_back_byte(LW_Reader* in) {
  --in->curr_buffer_offset;
  ++in->chars_in_buffer;
  --in->offset;
}

// Reads the next piece that can hold a setting into line; false at the end
// of the input.  cut is set when the piece is not the whole rest of its
// line.
bool read_usable_line(LW_Reader* in, char (&line)[kOptionsLineBytes], bool& cut) {
  for (;;) {
    if (!read_piece(in, line))
      return false;
    size_t length = std::strlen(line);
    cut = length > 0 && line[length - 1] != '\n';
    if (cut) {
      const int16_t next = LW_Buffered_fgetc(in);
      if (next < 0 || next == '\n')
        cut = false;
      else if (next == '\r')
        cut = false, put_back_byte(in);
      else
        put_back_byte(in);
    }
    if (!Import_IO_Strip_Whitespace(line))
      continue;
    if (line[0] == '#' || line[0] == '[' || std::strlen(line) < 2)
      continue;
    return true;
  }
}

// Splits line into key and value the way strtok(line, "=") and
// strtok(NULL, "\n\r") do; false when there is no value.
bool split_setting(char* line, char*& key, char*& value) {
  char* p = line;
  while (*p == '=')
    ++p;
  key = p;
  while (*p != '\0' && *p != '=')
    ++p;
  if (*p == '\0')
    return false;
  *p++ = '\0';
  while (*p == '\n' || *p == '\r')
    ++p;
  if (*p == '\0')
    return false;
  value = p;
  p[std::strcspn(p, "\n\r")] = '\0';
  return true;
}

// Applies one setting; false when the reading is to stop.
bool apply_setting(char* line, bool cut) {
  char* key = nullptr;
  char* value = nullptr;
  if (!split_setting(line, key, value))
    return false;
  if (!Import_IO_Strip_Whitespace(key) || !Import_IO_Strip_Whitespace(value))
    return false;
  for (const Int_Key& entry : kIntKeys) {
    if (std::strcmp(key, entry.key) == 0) {
      *entry.option = low_16_bits(value);
      return true;
    }
  }
  if (std::strcmp(key, "smoothing_angle") == 0) {
    lw_smoothing_angle = angle_value(value);
  } else if (std::strcmp(key, "newtek_root_directory") == 0) {
    // A directory line longer than a piece would give a cut path, so such
    // a line leaves the directory as it was.
    if (!cut)
      set_content_directory(value);
  }
  return true;
}

} // namespace

bool SaveImportConvertOptions_Lightwave(char* path) {
  Kv_Convert_Pathname(path);
  FILE* fp = lw_fopen(path, "w");
  if (!fp) {
    Kv_Report_Error(4, "OUTERR_FILE_OPEN_WRITE", "SaveImportConvertOptions_Lightwave()",
                    "Lightwave .INI", path, 0);
    return false;
  }
  std::fprintf(fp, "# Default options for the Lightwave geometry import converter.\n");
  std::fprintf(fp, "# !! Do not modify this file. It is written by the converter.\n");
  std::fprintf(fp, "[Preferences]\n");
  std::fprintf(fp, "compute_normals = %d\n", static_cast<int>(lw_compute_normals));
  std::fprintf(fp, "make_surface_names_unique = %d\n", static_cast<int>(lw_make_surfnames_unique));
  std::fprintf(fp, "import_keyframe0_only = %d\n", static_cast<int>(lw_import_keyframe0_only));
  std::fprintf(fp, "print_statistics = %d\n", static_cast<int>(lw_print_statistics_var));
  std::fprintf(fp, "print_warnings = %d\n", static_cast<int>(lw_print_warnings));
  std::fprintf(fp, "smoothing_angle = %g\n", static_cast<double>(lw_smoothing_angle));
  std::fprintf(fp, "output_debug_info = %d\n", static_cast<int>(lw_output_debug_info));
  std::fprintf(fp, "explode_obj_by_surf_names = %d\n",
               static_cast<int>(lw_explode_obj_by_surf_name));
  std::fprintf(fp, "newtek_root_directory = \"%s\"\n",
               lw_newtek_root_directory ? lw_newtek_root_directory : "");
  bool written = std::fflush(fp) == 0 && !std::ferror(fp);
  // A file that could be opened but not written (a full disk) is reported
  // as not written.
  if (std::fclose(fp) != 0)
    written = false;
  return written;
}

void lw_read_options(LW_Reader* in) {
  // A record without a buffer reads through one in this frame.
  unsigned char block[kReadBufferBytes];
  const bool lent = !in->buffer;
  if (lent) {
    in->buffer = block;
    lw_io_reset_reader(in);
  }
  char line[kOptionsLineBytes];
  bool cut = false;
  while (read_usable_line(in, line, cut))
    if (!apply_setting(line, cut))
      break;
  if (lent) {
    in->buffer = nullptr;
    lw_io_reset_reader(in);
  }
}

bool RestoreImportConvertOptions_Lightwave(char* path) {
  Kv_Convert_Pathname(path);
  FILE* fp = lw_fopen(path, "r");
  if (!fp)
    return false;
  LW_Reader in = {};
  lw_reader_attach_file(&in, fp, path);
  lw_read_options(&in);
  std::fclose(fp);
  return true;
}
