#include "app/terminal.h"

#include "toolkit/host_control.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define lw_isatty _isatty
#define lw_fileno _fileno
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define lw_isatty isatty
#define lw_fileno fileno
#endif

namespace {

constexpr int kBarCells = 30;
// The plug-in's message for an object of a scene that is not found.
constexpr std::string_view kMissingObject = "Could not locate Lightwave object file '";

bool g_bar = false;     // drawing on stderr
size_t g_bar_shown = 0; // columns of the bar now on the screen
// The bar's line is open on the screen, for the signal handler.
volatile std::sig_atomic_t g_bar_open = 0;
bool g_line_open = false;        // the last text on stdout did not end its line
bool g_line_ended = false;       // a line end was added to stdout since its last text
bool g_shared = false;           // stdout shares the screen or stream of stderr
std::set<std::string> g_missing; // object files not found, by name
std::string g_info;
int g_percent = 0;
int g_drawn_percent = -1;
std::string g_drawn_info;

// stdout and stderr are one file or pipe, or stdout is a terminal (whose
// line the next prompt or message would continue).
bool stdout_is_shared() {
  if (lw_isatty(lw_fileno(stdout)))
    return true;
#if defined(_WIN32)
  // No inode numbers to compare: only the terminal case is known.
  return false;
#else
  struct stat out, err;
  if (fstat(lw_fileno(stdout), &out) != 0 || fstat(lw_fileno(stderr), &err) != 0)
    return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
#endif
}

int screen_columns() {
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 0;
#else
  struct winsize ws;
  if (ioctl(lw_fileno(stderr), TIOCGWINSZ, &ws) == 0)
    return ws.ws_col;
  return 0;
#endif
}

void end_open_line() {
  if (!g_line_open)
    return;
  g_line_open = false;
  if (!g_shared)
    return;
  g_line_ended = true;
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void erase_bar() {
  if (!g_bar_shown)
    return;
  std::string blank = "\r" + std::string(g_bar_shown, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  g_bar_shown = 0;
  g_bar_open = 0;
}

// The columns a character takes on a terminal: 0 for combining marks and
// joiners, 2 for the wide East Asian ranges and emoji, else 1.
int char_width(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kZero[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
      {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
      {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
  static constexpr Range kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},  {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},  {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
  for (const Range& r : kZero)
    if (c >= r.first && c <= r.last)
      return 0;
  for (const Range& r : kWide)
    if (c >= r.first && c <= r.last)
      return 2;
  return 1;
}

// The length of the UTF-8 sequence at text[at] and its character; a byte
// that starts none counts as one character of its own.
size_t utf8_at(std::string_view text, size_t at, char32_t& c) {
  const unsigned char b = static_cast<unsigned char>(text[at]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > text.size()) {
    c = b;
    return 1;
  }
  c = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(text[at + k]);
    if ((t & 0xC0) != 0x80) {
      c = b;
      return 1;
    }
    c = (c << 6) | (t & 0x3F);
  }
  return n;
}

} // namespace

size_t terminal_cut(std::string& text, size_t columns) {
  size_t used = 0;
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const size_t n = utf8_at(text, at, c);
    const int w = char_width(c);
    if (used + static_cast<size_t>(w) > columns) {
      text.resize(at);
      return used;
    }
    used += static_cast<size_t>(w);
    at += n;
  }
  return used;
}

namespace {

void draw_bar() {
  if (!g_bar)
    return;
  if (g_bar_shown && g_percent == g_drawn_percent && g_info == g_drawn_info)
    return;
  end_open_line();
  // One column is left free: writing the last one makes some terminals wrap.
  const size_t room = static_cast<size_t>(terminal_width(screen_columns()) - 1);
  const int cells = std::min(kBarCells, static_cast<int>(room / 3));
  const int filled = g_percent * cells / 100;
  std::string line;
  if (cells > 0)
    line = "[" + std::string(filled, '#') + std::string(cells - filled, '.') + "] ";
  line += std::to_string(g_percent) + "% " + g_info;
  // Cut by what the terminal shows, never inside a character.
  const size_t shown = terminal_cut(line, room);
  const size_t before = g_bar_shown;
  std::string text = "\r" + line;
  if (shown < before)
    text += std::string(before - shown, ' ') + "\r" + line;
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  g_bar_shown = std::max<size_t>(shown, 1);
  g_bar_open = 1;
  g_drawn_percent = g_percent;
  g_drawn_info = g_info;
}

void on_text(const char* text, void*) {
  if (!text || !*text)
    return;
  erase_bar();
  // A text that starts by ending the line ends the one already ended.
  if (g_line_ended && text[0] == '\n')
    ++text;
  g_line_ended = false;
  const size_t n = std::strlen(text);
  if (n == 0)
    return;
  std::fwrite(text, 1, n, stdout);
  std::fflush(stdout);
  g_line_open = text[n - 1] != '\n';
  for (std::string_view rest(text); !rest.empty();) {
    const size_t at = rest.find(kMissingObject);
    if (at == std::string_view::npos)
      break;
    rest.remove_prefix(at + kMissingObject.size());
    // One object file may be missed by several lines of the scene.
    const size_t end = rest.find('\'');
    g_missing.insert(std::string(rest.substr(0, end)));
  }
  // The bar comes back at the next progress report, so a message printed
  // in pieces stays on one line.
}

void on_progress(const char* info_text, const Import_IO_Progress* progress, void*) {
  if (info_text)
    g_info = info_text;
  if (progress && progress->total_bytes > 0) {
    const long long p = 100LL * progress->bytes_read / progress->total_bytes;
    g_percent = static_cast<int>(p < 0 ? 0 : p > 100 ? 100 : p);
  }
  draw_bar();
}

} // namespace

int terminal_width(int columns) {
  if (columns > 0)
    return columns;
  if (const char* env = std::getenv("COLUMNS")) {
    const long n = std::strtol(env, nullptr, 10);
    if (n > 0 && n < 10000)
      return static_cast<int>(n);
  }
  return 80;
}

void terminal_start() {
  g_shared = stdout_is_shared();
  g_bar = lw_isatty(lw_fileno(stderr)) != 0;
  Kl_Host_Set_Text_Sink(on_text, nullptr);
  if (g_bar)
    Kl_Host_Set_Progress_Sink(on_progress, nullptr);
}

void terminal_finish() {
  erase_bar();
  g_bar = false;
  Kl_Host_Set_Progress_Sink(nullptr, nullptr);
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
}

void terminal_batch_start() {
  g_shared = stdout_is_shared();
  g_bar = lw_isatty(lw_fileno(stderr)) != 0;
}

void terminal_batch_progress(int done, int total, const std::string& info) {
  g_percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
  g_info = std::to_string(done) + "/" + std::to_string(total) + " files" +
           (info.empty() ? "" : " " + info);
  draw_bar();
}

void terminal_batch_output(const std::string& out, const std::string& err) {
  erase_bar();
  end_open_line();
  // A child's last line may lack its line feed: the next child's text must
  // not continue it.
  if (!out.empty()) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (out.back() != '\n')
      std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  if (!err.empty()) {
    std::fwrite(err.data(), 1, err.size(), stderr);
    if (err.back() != '\n')
      std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

void terminal_batch_finish() {
  erase_bar();
  g_bar = false;
}

void terminal_note(const std::string& text) {
  erase_bar();
  end_open_line();
  std::fflush(stdout);
  std::fprintf(stderr, "lwimport: %s\n", text.c_str());
  std::fflush(stderr);
}

void terminal_close() {
  erase_bar();
  end_open_line();
  std::fflush(stdout);
}

int terminal_missing_objects() { return static_cast<int>(g_missing.size()); }

void terminal_export_progress(const char* phase, int percent) {
  if (!lw_isatty(lw_fileno(stderr)))
    return;
  g_bar = true;
  g_percent = percent;
  g_info = std::string("export: ") + phase;
  draw_bar();
}

void terminal_end_bar_from_signal() {
  if (g_bar_open) {
    g_bar_open = 0;
#if defined(_WIN32)
    (void)_write(2, "\n", 1);
#else
    (void)!::write(2, "\n", 1);
#endif
  }
}
