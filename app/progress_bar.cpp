#include "app/progress_bar.h"

#include "toolkit/host_control.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#define lw_isatty _isatty
#define lw_fileno _fileno
#else
#include <unistd.h>
#define lw_isatty isatty
#define lw_fileno fileno
#endif

namespace {

constexpr int kBarWidth = 30;
constexpr size_t kInfoWidth = 40;

bool g_drawing = false;
std::string g_info;
int g_percent = 0;

void draw() {
  int filled = g_percent * kBarWidth / 100;
  std::string line = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') +
                     "] " + std::to_string(g_percent) + "% " + g_info.substr(0, kInfoWidth);
  line += std::string(kInfoWidth - std::min(kInfoWidth, g_info.size()), ' ');
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void on_progress(const char* info_text, const Import_IO_Progress* progress, void*) {
  if (info_text)
    g_info = info_text;
  if (progress && progress->total_bytes > 0) {
    long long p = 100LL * progress->bytes_read / progress->total_bytes;
    g_percent = static_cast<int>(p < 0 ? 0 : p > 100 ? 100 : p);
  }
  draw();
}

extern "C" void on_interrupt(int) {
  Kl_Host_Request_Abort();
  std::signal(SIGINT, on_interrupt);
}

} // namespace

void progress_bar_start() {
  if (!lw_isatty(lw_fileno(stderr)))
    return;
  g_drawing = true;
  Kl_Host_Set_Progress_Sink(on_progress, nullptr);
}

void progress_bar_finish() {
  if (!g_drawing)
    return;
  Kl_Host_Set_Progress_Sink(nullptr, nullptr);
  std::string blank = "\r" + std::string(kBarWidth + kInfoWidth + 8, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  g_drawing = false;
}

void install_stop_request_handler() { std::signal(SIGINT, on_interrupt); }
