// The host-control API (toolkit/host_control.h) that ties the pieces
// together; each setting lives with the calls it steers.
#include "toolkit/host_control.h"

#include "toolkit/core/call_log.h"
#include "toolkit/core/memory.h"
#include "toolkit/core/tokens.h"
#include "toolkit/db/database.h"
#include "toolkit/db/dump.h"
#include "toolkit/io/environment.h"
#include "toolkit/io/messages.h"
#include "toolkit/io/names.h"
#include "toolkit/io/regular_open.h"
#include "toolkit/io/report_error.h"
#include "toolkit/io/run_bracket.h"

#include <cstdio>
#include <string>

namespace {

std::string g_dump_text;
std::string g_summary_text;
std::string g_write_failure;

std::string dump_text() { return kl::database_dump_text(kl::db()); }

} // namespace

extern "C" {

// The call log and the text and progress sinks are outputs, not settings:
// a reset keeps them.
KV_API void Kl_Host_Reset(void) {
  kl::run_bracket_reset();
  kl::db_reset();
  kl::environment_reset();
  kl::files_read_reset();
  kl::translations_reset();
  kl::memory_reset_settings();
  kl::messages_reset_settings();
  kl::reports_reset();
  kl::set_extensions_known(true);
}

KV_API void Kl_Host_Set_Extensions(int32_t known) { kl::set_extensions_known(known != 0); }

KV_API int32_t Kl_Host_Set_Call_Log(const char* path) {
  const bool ok = kl::call_log_open(path);
  g_write_failure = kl::call_log_failure();
  return ok ? 1 : 0;
}

KV_API const char* Kl_Host_Write_Failure(void) { return g_write_failure.c_str(); }

KV_API const char* Kl_Host_Dump_Json(void) {
  g_dump_text = dump_text();
  return g_dump_text.c_str();
}

KV_API int32_t Kl_Host_Write_Dump(const char* path) {
  if (!path)
    return 0;
  g_write_failure.clear();
  kl::Checked_File f;
  if (!f.open(path)) {
    g_write_failure = f.reason();
    return 0;
  }
  // A stop request (Ctrl-C) ends a long dump early; the file is then not whole.
  const bool written = kl::write_database_dump(kl::db(), f, kl::no_stop_requested);
  const bool closed = f.close();
  g_write_failure = f.reason();
  return closed && written ? 1 : 0;
}

KV_API const char* Kl_Host_Summary(void) {
  g_summary_text = kl::summarise_database(kl::db());
  return g_summary_text.c_str();
}

} // extern "C"
