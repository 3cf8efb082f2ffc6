// What a program (the tests) uses to give winlite its dialog resources and
// to play the user: a script of actions, each addressed to the window whose
// caption it names, taken in order by whichever modal window is innermost.
#pragma once

#include "winlite/winlite.h"

#include <functional>
#include <string>
#include <vector>

namespace winlite {

// One control of a dialog template.
struct ControlTemplate {
  std::string kind; // "button", "edit", "static", "listbox", "combobox"
  int id = -1;
  std::string text;
  uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0; // dialog units
};

struct DialogTemplate {
  std::string name;
  std::string caption;
  int font_size = 0;
  std::string font;
  int x = 0, y = 0, cx = 0, cy = 0; // dialog units
  std::vector<ControlTemplate> controls;
};

// Control kinds of a template, from its class and style.
WINLITE_API bool is_check_box(const ControlTemplate& control);
WINLITE_API bool is_visible(const ControlTemplate& control);

// Reads the DIALOG resources of a resource script (and the #defines of the
// headers it includes with quotes).  Replaces the resources loaded before.
// On failure returns false with the file, line and reason in error.
WINLITE_API bool load_resource_script(const std::string& path, std::string* error);
WINLITE_API const DialogTemplate* find_dialog_template(const std::string& name);

// Back to the start: no windows, no script, no faults, no records, no
// registered messages, the current directory of the process.
WINLITE_API void reset();

// A top-level window standing for the host's main window.
WINLITE_API HWND create_host_window(int x, int y, int cx, int cy);

// The user's actions.  caption names the window the action is meant for;
// an action that meets another window is a fault.
WINLITE_API void click(const std::string& caption, int id); // a visible, enabled button
WINLITE_API void type(const std::string& caption, int id,
                      const std::string& text);                    // an editable edit
WINLITE_API void send_command(const std::string& caption, int id); // WM_COMMAND sent by a program
WINLITE_API void answer(const std::string& caption, int result);   // a message box button
// In the common file dialog: open a directory as the user does by
// double-clicking it in the directory list.
WINLITE_API void open_directory(const std::string& caption, const std::string& path);
// Runs fn on the window the action reaches (to look at its controls).
WINLITE_API void inspect(const std::string& caption, std::function<void(HWND)> fn);
WINLITE_API size_t actions_left();

// Everything that went wrong while the script ran: an action for another
// window, a click on a hidden control, the script ending while a window
// still waited for the user, bad arguments to a winlite function.
WINLITE_API const std::vector<std::string>& faults();
// Every message box shown and every help request, in order.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
  UINT type = 0;
};
WINLITE_API const std::vector<MessageBoxRecord>& message_boxes();
struct HelpRecord {
  std::string file;
  UINT command = 0;
  std::string topic; // the key of HELP_KEY and HELP_PARTIALKEY
};
WINLITE_API const std::vector<HelpRecord>& help_requests();

// The last common file dialog as the program filled its structure.
struct FileDialogRecord {
  DWORD struct_size = 0;
  bool owner_is_dialog = false;
  HINSTANCE instance = nullptr;
  std::vector<std::string> filter; // the NUL-separated pieces
  DWORD filter_index = 0;
  DWORD max_file = 0;
  DWORD max_file_title = 0;
  std::string initial_dir;
  std::string title;
  DWORD flags = 0;
  bool has_hook = false;
  std::string template_name;
};
WINLITE_API const FileDialogRecord& last_file_dialog();
WINLITE_API int file_dialogs_shown();

// False while a modal window it owns is open.
WINLITE_API bool window_enabled(HWND window);

// The screen rectangle of a window.
WINLITE_API RECT window_rect(HWND window);

// The process's current directory as GetCurrentDirectoryA reports it;
// an empty text makes GetCurrentDirectoryA fail.
WINLITE_API void set_current_directory(const std::string& path);

} // namespace winlite
