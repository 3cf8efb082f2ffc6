// Reported errors: the plug-in's own messages (Import_IO_Report_Error) and
// the toolkit's worded errors by code name (Kv_Report_Error).
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/io/run_bracket.h"

#include <string>
#include <vector>

#if defined(_MSC_VER)
#define KL_NOINLINE __declspec(noinline)
#else
#define KL_NOINLINE __attribute__((noinline))
#endif

namespace {

// Everything with a destructor lives here, never in the frame that calls
// the run's callback: a fatal report leaves that frame through longjmp.
KL_NOINLINE void log_report(int32_t severity, const char* text) {
  kl::LogLine("Import_IO_Report_Error").num(severity).str(text).write();
}

KL_NOINLINE void print_unbracketed(const char* text) {
  if (text)
    kl::host_print(text);
}

std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "(no name)"; }

// The worded detail of a toolkit error from its code and arguments.
std::string wording(const std::string& code, const std::vector<const char*>& args) {
  const size_t n = args.size();
  if (code == "ERR_FILE_OPEN_READ" && n == 2)
    return std::string("cannot open the ") + (args[0] ? args[0] : "") + " file " + quoted(args[1]) +
           " for reading";
  if (code == "OUTERR_FILE_OPEN_WRITE" && n == 2)
    return std::string("cannot open the ") + (args[0] ? args[0] : "") + " file " + quoted(args[1]) +
           " for writing";
  if (code == "ERR_GEOM_IMPORT_BAD_TOKEN" && n == 1)
    return "unrecognised argument word " + quoted(args[0]);
  // Codes without their own wording, or with other arguments, list them.
  std::string s;
  for (const char* a : args)
    s += (s.empty() ? "" : ", ") + (a ? kl::log_string(a) : std::string("null"));
  return s;
}

} // namespace

extern "C" {

KV_API void Import_IO_Report_Error(int32_t severity, const char* text) {
  log_report(severity, text);
  Import_IO_Error_Callback callback = kl::run_callback();
  if (!callback) {
    print_unbracketed(text);
    return;
  }
  // Only plain values from here on: the callback may longjmp.
  Import_IO_Error error;
  error.severity = severity;
  error.code = 0;
  error.message = text;
  callback(&error);
}

// Grammar: severity, code name, function name, then any number of string
// arguments; a closing 0 may follow and is then the last argument.
KV_API int32_t Kv_Report_Error_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Report_Error", list, count);
  int32_t severity = 0;
  const char* code = nullptr;
  const char* function = nullptr;
  c.integer(&severity);
  c.string(&code, true);
  c.string(&function, true);
  std::vector<const char*> args;
  while (c.ok() && !c.done() && !c.peek_int(0)) {
    const char* s = nullptr;
    if (c.string(&s, true))
      args.push_back(s);
  }
  if (c.ok() && !c.done())
    c.end();
  const int32_t accepted = c.finish();
  if (accepted)
    kl::report_toolkit_error(severity, code, function, wording(code ? code : "", args));
  return accepted;
}

} // extern "C"
