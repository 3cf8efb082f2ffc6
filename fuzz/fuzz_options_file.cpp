// Reading imp_lw.ini, its text from memory through the reader record.
#include "fuzz/fuzz_common.h"

#include "plugin/common/options.h"
#include "plugin/common/reader_record.h"
#include "plugin/convert/options_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_host();
  lw_init_import_variables();
  LW_Reader in = {};
  lw_reader_attach_span(&in, data, static_cast<int64_t>(size), "imp_lw.ini");
  lw_read_options(&in);
  // Whatever was read must be writable again.
  std::string out = fuzz::scratch_dir() + "/written.ini";
  SaveImportConvertOptions_Lightwave(&out[0]);
  return 0;
}
