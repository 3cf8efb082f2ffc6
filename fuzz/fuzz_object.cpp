// A whole converter run on object-file bytes, read from memory.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset_host();
  fuzz::run_converter_on(fuzz::scratch_dir() + "/input.lwo", data, size);
  fuzz::check_database();
  return 0;
}
