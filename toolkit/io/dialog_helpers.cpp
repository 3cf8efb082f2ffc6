// Dialog helpers of the import I/O library: centring, help, and the
// smoothing-angle field of an options dialog.
#include "host/import_io.h"
#include "toolkit/core/call_log.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "winlite/winlite.h"
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The largest smoothing angle: polygons meeting at more than a half turn
// would be smoothed across a fold.
constexpr double kMaxSmoothingAngle = 180.0;

const char kBadAngle[] = "The smoothing angle must be a number from 0 to 180 degrees.";

HWND window(void* handle) { return static_cast<HWND>(handle); }

} // namespace

extern "C" {

KV_API void Import_IO_Center_Window(void* parent, void* dialog) {
  kl::LogLine("Import_IO_Center_Window").ptr(parent).ptr(dialog).write();
  RECT d;
  if (!GetWindowRect(window(dialog), &d))
    return;
  RECT p;
  // Without an owner window the dialog goes to the middle of the screen.
  if (!parent || !GetWindowRect(window(parent), &p))
    p = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int x = p.left + ((p.right - p.left) - (d.right - d.left)) / 2;
  int y = p.top + ((p.bottom - p.top) - (d.bottom - d.top)) / 2;
  // Keep the caption on the screen.
  if (x < 0)
    x = 0;
  if (y < 0)
    y = 0;
  SetWindowPos(window(dialog), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

KV_API void Import_IO_DisplayHelpTopic(void* dialog, const char* directory, const char* help_file,
                                       const char* topic) {
  kl::LogLine("Import_IO_DisplayHelpTopic")
      .ptr(dialog)
      .str(directory)
      .str(help_file)
      .str(topic)
      .write();
  // The help file lies beside the plug-in; WinHelp opens it at the topic
  // whose keyword begins with the topic's name.
  std::string path = std::string(directory ? directory : "") + (help_file ? help_file : "");
  WinHelpA(window(dialog), path.c_str(), HELP_PARTIALKEY,
           reinterpret_cast<ULONG_PTR>(topic ? topic : ""));
}

KV_API void Import_IO_Float_To_Dialog(void* dialog, int32_t control, float value) {
  kl::LogLine("Import_IO_Float_To_Dialog").ptr(dialog).num(control).flt(value).write();
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  SetDlgItemTextA(window(dialog), control, text);
}

KV_API int16_t Import_IO_Check_Smoothing_Angle(void* dialog, int32_t control, float* out) {
  kl::LogLine("Import_IO_Check_Smoothing_Angle").ptr(dialog).num(control).out().write();
  // Text that fills the whole buffer may go on beyond it: not an angle.
  char text[256];
  GetDlgItemTextA(window(dialog), control, text, sizeof text);
  bool whole = std::strlen(text) + 1 < sizeof text;
  const char* start = text;
  while (*start == ' ' || *start == '\t')
    ++start;
  char* end = nullptr;
  double angle = std::strtod(start, &end);
  while (end && (*end == ' ' || *end == '\t'))
    ++end;
  bool valid = whole && end != start && end && *end == '\0' && std::isfinite(angle) &&
               angle >= 0.0 && angle <= kMaxSmoothingAngle;
  if (!valid) {
    MessageBoxA(window(dialog), kBadAngle, "Smoothing Angle", MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(window(dialog), control));
    return 0;
  }
  if (out)
    *out = static_cast<float>(angle);
  return 1;
}

} // extern "C"
