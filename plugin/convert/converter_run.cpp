// One converter run: the argument words, the input and trace files, the
// run bracket with its recovery point, the dispatch on the first four bytes
// and the statistics.
//
// A fatal report (severity 5) longjmps from any depth of the readers back to
// the setjmp in lw_convert_lw_file.  No frame between the two may hold an
// object with a destructor, so this file and the readers use plain records,
// fixed buffers and toolkit memory only.
#include "plugin/convert/converter_run.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/limits.h"
#include "plugin/common/options.h"
#include "plugin/common/portable_open.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/common/string_slots.h"
#include "plugin/convert/header_check.h"
#include "plugin/lwo2/lwo2_reader.h"
#include "plugin/object/lwob_reader.h"
#include "plugin/scene/scene_reader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An argument word whose text could not be copied: the run reports this as
// its fatal error as soon as its recovery point is armed.
const char* word_out_of_memory = nullptr;

void close_stream(FILE*& stream) {
  if (stream)
    std::fclose(stream);
  stream = nullptr;
}

// The 16-bit flag an integer word carries in its pointer-sized slot.
int16_t flag_value(void* value) {
  return static_cast<int16_t>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value)));
}

struct Flag_Word {
  const char* word;
  int16_t* option;
};

const Flag_Word kFlagWords[] = {
    {"compute_normals", &lw_compute_normals},
    {"make_surface_names_unique", &lw_make_surfnames_unique},
    {"import_keyframe0_only", &lw_import_keyframe0_only},
    {"print_warnings", &lw_print_warnings},
    {"print_statistics", &lw_print_statistics_var},
    {"output_debug_info", &lw_output_debug_info},
    {"explode_obj_by_surf_names", &lw_explode_obj_by_surf_name},
};

// Applies one argument word other than validate_header_2 and filename.
void apply_word(const char* word, void* value) {
  for (const Flag_Word& f : kFlagWords) {
    if (std::strcmp(word, f.word) == 0) {
      *f.option = flag_value(value);
      return;
    }
  }
  if (std::strcmp(word, "smoothing_angle") == 0) {
    // A null text leaves the angle as it was.
    if (value)
      lw_smoothing_angle = static_cast<float>(std::atof(static_cast<const char*>(value)));
    return;
  }
  if (std::strcmp(word, "newtek_root_directory") == 0) {
    char* text = static_cast<char*>(value);
    // Without memory for the copy the directory stays as it was and the
    // run fails.
    if (text && text[0] && Import_IO_Strip_Whitespace(text) && text[0] &&
        !lw_replace_string(&lw_newtek_root_directory, text))
      word_out_of_memory = "Out of memory while copying the content directory name";
    return;
  }
  Kv_Report_Error(4, "ERR_GEOM_IMPORT_BAD_TOKEN", "ImportConverter_Lightwave()", word, 0);
}

// The trace file's name, for the message when it could not be written.
char trace_name[kPathBytes];

// Closes the trace file at the end of a run; a write, flush or close that
// failed (a full disk) is reported as a warning: the trace is not whole.
void close_trace_file() {
  if (!lw_debug_fp)
    return;
  const bool failed = std::ferror(lw_debug_fp) != 0;
  const bool closed = std::fclose(lw_debug_fp) == 0;
  lw_debug_fp = nullptr;
  if (failed || !closed)
    lw_report(3, "Could not write output debug file '%s'.", trace_name);
}

// Opens debuglw.txt in the host's working directory when tracing is asked
// for.
void open_trace_file() {
  lw_debug_fp = nullptr;
  trace_name[0] = '\0';
  if (!lw_output_debug_info)
    return;
  char* directory = nullptr;
  Kv_Inquire_Environment("KL_WORKING_DIR", &directory);
  char name[kPathBytes];
  int n = directory && directory[0] ? std::snprintf(name, sizeof name, "%s\\debuglw.txt", directory)
                                    : std::snprintf(name, sizeof name, "debuglw.txt");
  // A name that does not fit in kPathBytes is not opened; the message quotes
  // it cut to fit.
  if (n >= 0 && static_cast<size_t>(n) < sizeof name) {
    lw_debug_fp = lw_fopen(name, "w");
    std::memcpy(trace_name, name, static_cast<size_t>(n) + 1);
  }
  if (!lw_debug_fp)
    lw_report(3, "Could not open output debug file '%s' for writing.", name);
}

// The end of every failed run.
bool fail_finish() {
  Import_IO_Cleanup();
  lw_io_free_file_read_buffer(&lw_input);
  return false;
}

// The run on the file named by the `filename` word, or on the span of
// memory given in its place (then nothing is opened).
void convert(const char* const* keywords, void* const* values, int32_t* result,
             const unsigned char* span, int64_t span_bytes) {
  word_out_of_memory = nullptr;
  if (!lw_globals_initialized && !lw_init_import_variables()) {
    // The next run gives the options their defaults again, as a fresh
    // process would.
    lw_globals_initialized = 0;
    word_out_of_memory = "Out of memory while copying the content directory name";
  }

  char* path = nullptr;
  for (int32_t i = 0; keywords && keywords[i]; ++i) {
    const char* word = keywords[i];
    void* value = values ? values[i] : nullptr;
    if (std::strcmp(word, "validate_header_2") == 0) {
      *result = lw_auto_detect_filetype(static_cast<const char*>(value));
      return;
    }
    if (std::strcmp(word, "filename") == 0)
      path = static_cast<char*>(value);
    else
      apply_word(word, value);
  }

  lw_infile = path && !span ? lw_fopen(path, "rb") : nullptr;
  if (!path || (!span && !lw_infile)) {
    Kv_Report_Error(4, "ERR_FILE_OPEN_READ", "ImportConverter_Lightwave()", "Lightwave", path, 0);
    *result = 1;
    return;
  }
  if (span)
    lw_reader_attach_span(&lw_input, span, span_bytes, path);
  else
    lw_reader_attach_file(&lw_input, lw_infile, path);
  open_trace_file();

  // The host's result slot: 0 success, 1 failure.
  *result = lw_convert_lw_file(path) ? 0 : 1;
  if (*result == 0 && lw_print_statistics_var)
    lw_print_statistics();

  close_trace_file();
  lw_reader_detach(&lw_input);
  lw_reader_detach(&lws_input);
  close_stream(lw_infile);
  close_stream(lws_infile);
}

} // namespace

void lw_error_handler(Import_IO_Error* error) {
  const char* message = error && error->message ? error->message : "";
  // Running out of memory ends the run: its message ends its line, so what
  // is printed after the run starts on a line of its own.  Every other
  // message is printed as it was reported.
  const size_t length = std::strlen(message);
  const bool out_of_memory = std::strncmp(message, "Out of memory", 13) == 0;
  if (out_of_memory && length > 0 && message[length - 1] != '\n')
    Import_IO_printf("%s\n", message);
  else
    Import_IO_printf("%s", message);
  if (!error || error->severity != 5)
    return;
  if (lw_debug_fp) {
    std::fprintf(lw_debug_fp, "%s\n", message);
    std::fflush(lw_debug_fp);
  }
  std::longjmp(jump_buffer, 1);
}

void ImportConverter_Lightwave(const char* const* keywords, void* const* values, int32_t* result,
                               void* extra) {
  (void)extra;
  convert(keywords, values, result, nullptr, 0);
}

void lw_import_converter_span(const char* const* keywords, void* const* values, int32_t* result,
                              const unsigned char* data, int64_t size) {
  // An empty span is still an input: its first byte reads as missing.
  static const unsigned char nothing = 0;
  convert(keywords, values, result, data ? data : &nothing, data ? size : 0);
}

bool lw_convert_lw_file(char* path) {
  Kv_RegisterClassStorage(0xcab3ffa8u, 0, 0);
  Kv_RegisterClassStorageAux(1);
  Import_IO_String_To_Lower(path, path);
  Import_IO_Initialize(path, lw_error_handler);
  Import_IO_Display_Info_Text("Reading Lightwave Geometry Data");

  if (setjmp(jump_buffer) != 0) {
    close_stream(lw_debug_fp);
    Import_IO_Abort_Cleanup();
    // What the object reader held when the fatal report cut it short.
    lw_release_object_data();
    lw_release_LWO2_data();
    return fail_finish();
  }

  num_surfaces_read = 0;
  num_polygons_skipped = 0;
  num_vertices_read = 0;
  num_v_indices_read = 0;
  num_polygons_read = 0;
  lw_object_count = 0;

  if (word_out_of_memory) {
    const char* message = word_out_of_memory;
    word_out_of_memory = nullptr;
    lw_report_fatal(message);
    return fail_finish();
  }
  if (!lw_io_alloc_file_read_buffer(&lw_input))
    return fail_finish();
  lw_io_reset_reader(&lw_input);
  char id[4];
  lw_read_file_id(&lw_input, id);

  if (std::memcmp(id, "LWSC", 4) == 0) {
    lw_io_free_file_read_buffer(&lw_input);
    if (lw_input.span) {
      // Scene text in memory is read from its start again.
      lw_reader_attach_span(&lws_input, lw_input.span, lw_input.span_bytes, path);
    } else {
      close_stream(lw_infile);
      lws_infile = lw_fopen(path, "r");
      if (!lws_infile) {
        lw_reader_detach(&lw_input);
        lw_report(4, "Could not open file '%s' for reading.", path);
        return fail_finish();
      }
      lw_reader_attach_file(&lws_input, lws_infile, path);
    }
    lw_reader_detach(&lw_input);
    int16_t read = LW_Read_Scene_File(&lws_input, path);
    lw_reader_detach(&lws_input);
    close_stream(lws_infile);
    if (!read)
      return fail_finish();
    Import_IO_Cleanup();
    return true;
  }
  if (std::memcmp(id, "FORM", 4) == 0) {
    if (!read_LWOB(&lw_input, path, 0, nullptr, nullptr, "world", 0))
      return fail_finish();
    Import_IO_Cleanup();
    return true;
  }
  lw_report(4, "File '%s' is not in the IFF format.", path);
  return fail_finish();
}

void lw_print_statistics() {
  Import_IO_printf("\n");
  Import_IO_printf("Lightwave import parsing statistics:\n");
  Import_IO_printf("\tPolygons            = %ld\n", static_cast<long>(num_polygons_read));
  Import_IO_printf("\tVertex coordinates  = %ld\n", static_cast<long>(num_vertices_read));
  Import_IO_printf("\tVertex indices      = %ld\n", static_cast<long>(num_v_indices_read));
  Import_IO_printf("\tSurface definitions = %ld\n", static_cast<long>(num_surfaces_read));
  if (num_polygons_skipped > 0)
    Import_IO_printf("\tPolygons skipped    = %ld (curves, metaballs, bones)\n",
                     static_cast<long>(num_polygons_skipped));
}
