// Reported errors: the plug-in's own messages (Import_IO_Report_Error) and
// the toolkit's worded errors by code name (Kv_Report_Error).
#include "toolkit/io/report_error.h"
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/io/run_bracket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define access _access
#define W_OK 2
#else
#include <unistd.h>
#endif

#if defined(_MSC_VER)
#define KL_NOINLINE __declspec(noinline)
#else
#define KL_NOINLINE __attribute__((noinline))
#endif

namespace {

// Reports since the last reset, for a host that sums them up.
int32_t g_errors = 0;
int32_t g_warnings = 0;
bool g_reasons = false;

void count_report(int32_t severity) {
  if (severity >= 4)
    ++g_errors;
  else if (severity == 3)
    ++g_warnings;
}

// Why a file cannot be opened, in the system's words; empty when it can.
// Nothing is created: a file to write is judged by its own or its folder's
// permissions.
std::string system_reason(const char* name, bool reading) {
  if (!name || !*name)
    return "";
  std::string path(name);
#if !defined(_WIN32)
  for (char& c : path)
    if (c == '\\')
      c = '/';
#endif
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    return std::strerror(EISDIR);
  // A named pipe or a device is never opened: it could block for ever.
  if (exists && !S_ISREG(st.st_mode))
    return "not a regular file";
  if (reading && !exists)
    return std::strerror(errno);
  if (reading) {
#if defined(_WIN32)
    FILE* f = std::fopen(path.c_str(), "rb");
#else
    // Not listed among the files read: nothing of it is.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !f)
      ::close(fd);
#endif
    if (f) {
      std::fclose(f);
      return "";
    }
    return std::strerror(errno);
  }
  std::string target = path;
  if (!exists) {
    const size_t cut = path.find_last_of("/\\");
    target = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  }
  return ::access(target.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
}

std::string with_reason(std::string text, const char* name, const char* mode) {
  if (!g_reasons)
    return text;
  const std::string why = system_reason(name, mode[0] == 'r');
  return why.empty() ? text : text + ": " + why;
}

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
    return with_reason(std::string("cannot open the ") + (args[0] ? args[0] : "") + " file " +
                           quoted(args[1]) + " for reading",
                       args[1], "r");
  if (code == "OUTERR_FILE_OPEN_WRITE" && n == 2)
    return with_reason(std::string("cannot open the ") + (args[0] ? args[0] : "") + " file " +
                           quoted(args[1]) + " for writing",
                       args[1], "w");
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
  count_report(severity);
  Import_IO_Error_Callback callback = kl::run_callback();
  kl::report_shown_begin();
  if (!callback) {
    print_unbracketed(text);
    kl::report_shown_end();
    return;
  }
  // Only plain values from here on: the callback may longjmp.
  Import_IO_Error error;
  error.severity = severity;
  error.code = 0;
  error.message = text;
  callback(&error);
  kl::report_shown_end();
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
    count_report(severity);
  if (accepted)
    kl::report_toolkit_error(severity, code, function, wording(code ? code : "", args));
  return accepted;
}

KV_API void Kl_Host_Reported_Counts(int32_t* errors, int32_t* warnings) {
  if (errors)
    *errors = g_errors;
  if (warnings)
    *warnings = g_warnings;
}

KV_API void Kl_Host_Set_Error_Reasons(int32_t on) { g_reasons = on != 0; }

} // extern "C"

namespace kl {

void reports_reset() {
  report_shown_reset();
  g_errors = 0;
  g_warnings = 0;
  g_reasons = false;
}

} // namespace kl
