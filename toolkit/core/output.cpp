#include "toolkit/core/output.h"

#include "toolkit/host_control.h"

#include <cstdio>

namespace kl {
namespace {
Kl_Host_Text_Sink g_sink = nullptr;
void* g_sink_user = nullptr;
} // namespace

void host_print(std::string_view text) {
  if (g_sink) {
    std::string copy(text);
    g_sink(copy.c_str(), g_sink_user);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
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
