#include "toolkit/io/run_bracket.h"

#include "host/import_io.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/db/database.h"
#include "toolkit/io/messages.h"

#include <memory>

namespace kl {
namespace {

struct Run {
  bool open = false;
  Import_IO_Error_Callback callback = nullptr;
  // The database as it was when the run opened.
  std::unique_ptr<Database> snapshot;
};

Run& run() {
  static Run r;
  return r;
}

void close_run() {
  Run& r = run();
  r.open = false;
  r.callback = nullptr;
  r.snapshot.reset();
  abort_run_ended();
}

} // namespace

Import_IO_Error_Callback run_callback() { return run().open ? run().callback : nullptr; }

void run_bracket_reset() { close_run(); }

} // namespace kl

extern "C" {

KV_API void Import_IO_Initialize(const char* input_path, Import_IO_Error_Callback callback) {
  kl::LogLine("Import_IO_Initialize")
      .str(input_path)
      .ptr(reinterpret_cast<const void*>(callback))
      .write();
  kl::Run& r = kl::run();
  // A run opened while another is open replaces it; what the first made is
  // kept, as after Import_IO_Cleanup.
  r.snapshot = std::make_unique<kl::Database>(kl::db());
  r.open = true;
  r.callback = callback;
  kl::abort_run_started();
}

KV_API void Import_IO_Cleanup(void) {
  kl::LogLine("Import_IO_Cleanup").write();
  kl::report_shown_end();
  kl::close_run();
}

KV_API void Import_IO_Abort_Cleanup(void) {
  kl::LogLine("Import_IO_Abort_Cleanup").write();
  // A fatal report left through longjmp before its end was marked.
  kl::report_shown_end();
  kl::Run& r = kl::run();
  // The snapshot stays until Cleanup closes the run, so a repeated abort
  // restores the same state.
  if (r.open && r.snapshot)
    kl::db() = *r.snapshot;
}

} // extern "C"
