#include "toolkit/core/output.h"

#include "toolkit/host_control.h"

#include <cstdio>

namespace kl {
namespace {
Kl_Host_Text_Sink g_sink = nullptr;
void* g_sink_user = nullptr;
bool g_showing_report = false;   // a report's message is being printed
bool g_report_line_open = false; // the last text printed was a report's, without its line end

void print_raw(std::string_view text) {
  if (g_sink) {
    std::string copy(text);
    g_sink(copy.c_str(), g_sink_user);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

} // namespace

void host_print(std::string_view text) {
  if (text.empty())
    return print_raw(text);
  if (g_report_line_open && text.front() != '\n')
    print_raw("\n");
  g_report_line_open = g_showing_report && text.back() != '\n';
  print_raw(text);
}

void report_shown_begin() { g_showing_report = true; }

void report_shown_end() { g_showing_report = false; }

void report_shown_reset() {
  g_showing_report = false;
  g_report_line_open = false;
}

void report_toolkit_error(int severity, const char* code, const char* function,
                          const std::string& detail) {
  std::string text = severity >= 4 ? "Error " : "Warning ";
  text += code ? code : "ERR_UNKNOWN";
  text += " in ";
  text += function ? function : "?";
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  text += '\n';
  host_print(text);
}

} // namespace kl

extern "C" KV_API void Kl_Host_Set_Text_Sink(Kl_Host_Text_Sink sink, void* user) {
  kl::g_sink = sink;
  kl::g_sink_user = user;
}
