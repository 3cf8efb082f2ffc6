// Windows, modal dialogs, message boxes and the common Save-As dialog of
// winlite, with the user played by the script of winlite_control.h.
#include "winlite/winlite_control.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

struct WinLite_Window {
  std::string kind; // "host", "dialog", "filedialog" or a control kind
  int id = -1;
  std::string text;
  uint32_t style = 0;
  RECT rect{};
  WinLite_Window* parent = nullptr;
  std::vector<WinLite_Window*> children;
  UINT check = BST_UNCHECKED;
  DLGPROC procedure = nullptr;
  LPOFNHOOKPROC hook = nullptr;
  LPOPENFILENAMEA ofn = nullptr;
  bool ended = false;
  INT_PTR end_code = 0;
  bool enabled = true;
};

namespace winlite {
namespace {

constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kDisabled = 0x08000000;
constexpr uint32_t kReadOnly = 0x0800;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Pixels per dialog unit.
constexpr int kUnitX = 2;
constexpr int kUnitY = 2;
constexpr const char* kSelectionMessage = "commdlg_LBSelChangedNotify";
constexpr int kPathEdit = 1088;
constexpr int kFileNameEdit = 1152;
constexpr int kDirectoryList = 1121;

struct Action {
  enum Kind { Click, Type, Command, Answer, OpenDirectory, Inspect } kind;
  std::string caption;
  int id = 0;
  std::string text;
  std::function<void(HWND)> fn;
};

std::unordered_map<WinLite_Window*, std::unique_ptr<WinLite_Window>> g_windows;
std::deque<Action> g_script;
std::vector<std::string> g_faults;
std::vector<MessageBoxRecord> g_message_boxes;
std::vector<HelpRecord> g_help_requests;
std::map<std::string, UINT> g_messages; // upper-case name -> number
std::string g_current_directory;
bool g_current_directory_set = false;
FileDialogRecord g_file_dialog;
int g_file_dialogs = 0;
HWND g_focus = nullptr;

// A fault ends the script: every window still open then ends as if the
// user had gone away, so a wrong script cannot hang a test.
void fault(const std::string& what) {
  g_faults.push_back(what);
  g_script.clear();
}

WinLite_Window* live(HWND h) {
  auto it = g_windows.find(h);
  return it == g_windows.end() ? nullptr : it->second.get();
}

WinLite_Window* make_window(const std::string& kind, WinLite_Window* parent) {
  auto w = std::make_unique<WinLite_Window>();
  WinLite_Window* raw = w.get();
  raw->kind = kind;
  raw->parent = parent;
  if (parent && (kind != "dialog" && kind != "filedialog"))
    parent->children.push_back(raw);
  g_windows[raw] = std::move(w);
  return raw;
}

void destroy(WinLite_Window* w) {
  for (WinLite_Window* c : w->children)
    g_windows.erase(c);
  if (g_focus == w || (g_focus && !live(g_focus)))
    g_focus = nullptr;
  g_windows.erase(w);
}

WinLite_Window* control(WinLite_Window* dialog, int id) {
  for (WinLite_Window* c : dialog->children)
    if (c->id == id)
      return c;
  return nullptr;
}

WinLite_Window* dialog_control(HWND dialog, int id, const char* function) {
  WinLite_Window* d = live(dialog);
  if (!d) {
    fault(std::string(function) + ": not a window");
    return nullptr;
  }
  WinLite_Window* c = control(d, id);
  if (!c)
    fault(std::string(function) + ": no control " + std::to_string(id) + " in '" + d->text + "'");
  return c;
}

WinLite_Window* create_dialog(const DialogTemplate& t, WinLite_Window* owner, const char* caption,
                              const char* kind) {
  WinLite_Window* d = make_window(kind, owner);
  d->text = caption;
  d->rect = {t.x * kUnitX, t.y * kUnitY, (t.x + t.cx) * kUnitX, (t.y + t.cy) * kUnitY};
  for (const ControlTemplate& ct : t.controls) {
    WinLite_Window* c = make_window(ct.kind, d);
    c->id = ct.id;
    c->text = ct.text;
    c->style = ct.style;
    c->rect = {d->rect.left + ct.x * kUnitX, d->rect.top + ct.y * kUnitY,
               d->rect.left + (ct.x + ct.cx) * kUnitX, d->rect.top + (ct.y + ct.cy) * kUnitY};
  }
  return d;
}

UINT message_number(const char* name) {
  std::string key(name);
  for (char& c : key)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = g_messages.find(key);
  if (it != g_messages.end())
    return it->second;
  UINT n = 0xC000 + static_cast<UINT>(g_messages.size());
  g_messages[key] = n;
  return n;
}

void end_window(WinLite_Window* w, INT_PTR code) {
  w->ended = true;
  w->end_code = code;
}

// What a common file dialog does itself after its hook let a message by.
void file_dialog_default(WinLite_Window* d, UINT msg, WPARAM wp) {
  if (msg != WM_COMMAND)
    return;
  if (LOWORD(wp) == IDCANCEL) {
    end_window(d, FALSE);
    return;
  }
  if (LOWORD(wp) != IDOK)
    return;
  WinLite_Window* name = control(d, kFileNameEdit);
  if (!name || name->text.empty())
    return; // nothing to accept: the dialog stays open
  std::string file = g_current_directory;
  if (!file.empty() && file.back() != '\\' && file.back() != '/')
    file += '\\';
  file += name->text;
  LPOPENFILENAMEA ofn = d->ofn;
  if (file.size() + 1 > ofn->nMaxFile) {
    fault("GetSaveFileNameA: the file buffer is too small for " + file);
    end_window(d, FALSE);
    return;
  }
  std::memcpy(ofn->lpstrFile, file.c_str(), file.size() + 1);
  ofn->nFileOffset = static_cast<WORD>(file.size() - name->text.size());
  end_window(d, TRUE);
}

void deliver(WinLite_Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  if (w->kind == "dialog") {
    w->procedure(w, msg, wp, lp);
    return;
  }
  UINT_PTR handled = w->hook ? w->hook(w, msg, wp, lp) : 0;
  if (!handled && live(w))
    file_dialog_default(w, msg, wp);
}

bool usable(WinLite_Window* c, const std::string& caption, int id, const char* kind) {
  if (!c) {
    fault("no control " + std::to_string(id) + " in '" + caption + "'");
    return false;
  }
  if (c->kind != kind) {
    fault("control " + std::to_string(id) + " in '" + caption + "' is not a " + kind);
    return false;
  }
  if (!(c->style & kVisible) || (c->style & kDisabled)) {
    fault("control " + std::to_string(id) + " in '" + caption + "' cannot be reached by the user");
    return false;
  }
  return true;
}

// Takes the next action for window w; false when there is none for it.
bool next_action(WinLite_Window* w) {
  if (g_script.empty()) {
    fault("the script ended while '" + w->text + "' waited for the user");
    return false;
  }
  Action a = std::move(g_script.front());
  g_script.pop_front();
  if (a.caption != w->text) {
    fault("an action for '" + a.caption + "' reached '" + w->text + "'");
    return false;
  }
  WinLite_Window* c = control(w, a.id);
  switch (a.kind) {
  case Action::Click:
    if (!usable(c, a.caption, a.id, "button"))
      return false;
    if ((c->style & 0xF) == 0x3)
      c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    deliver(w, WM_COMMAND, MAKEWPARAM(a.id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return true;
  case Action::Type:
    if (!usable(c, a.caption, a.id, "edit"))
      return false;
    if (c->style & kReadOnly) {
      fault("control " + std::to_string(a.id) + " in '" + a.caption + "' is read-only");
      return false;
    }
    c->text = a.text;
    deliver(w, WM_COMMAND, MAKEWPARAM(a.id, EN_CHANGE), reinterpret_cast<LPARAM>(c));
    return true;
  case Action::Command:
    deliver(w, WM_COMMAND, MAKEWPARAM(a.id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    return true;
  case Action::OpenDirectory: {
    if (w->kind != "filedialog") {
      fault("'" + w->text + "' has no directory list");
      return false;
    }
    g_current_directory = a.text;
    g_current_directory_set = true;
    if (WinLite_Window* path = control(w, kPathEdit))
      path->text = a.text;
    deliver(w, message_number(kSelectionMessage), kDirectoryList, MAKELPARAM(0, CD_LBSELCHANGE));
    return true;
  }
  case Action::Inspect:
    a.fn(w);
    return true;
  case Action::Answer:
    fault("'" + w->text + "' is not a message box");
    return false;
  }
  return false;
}

// Runs window w until it ends, its owner disabled meanwhile; fail_code
// when the script cannot go on.
INT_PTR run_modal(WinLite_Window* w, INT_PTR fail_code) {
  WinLite_Window* owner = w->parent;
  if (owner)
    owner->enabled = false;
  while (!w->ended) {
    if (!next_action(w))
      end_window(w, fail_code);
  }
  if (owner && live(owner))
    owner->enabled = true;
  INT_PTR code = w->end_code;
  destroy(w);
  return code;
}

void push(Action a) { g_script.push_back(std::move(a)); }

std::string process_directory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

} // namespace

void reset() {
  g_windows.clear();
  g_script.clear();
  g_faults.clear();
  g_message_boxes.clear();
  g_help_requests.clear();
  g_messages.clear();
  g_file_dialog = FileDialogRecord{};
  g_file_dialogs = 0;
  g_focus = nullptr;
  set_current_directory(process_directory());
}

HWND create_host_window(int x, int y, int cx, int cy) {
  WinLite_Window* w = make_window("host", nullptr);
  w->text = "host";
  w->rect = {x, y, x + cx, y + cy};
  return w;
}

void click(const std::string& caption, int id) { push({Action::Click, caption, id, {}, {}}); }
void type(const std::string& caption, int id, const std::string& text) {
  push({Action::Type, caption, id, text, {}});
}
void send_command(const std::string& caption, int id) {
  push({Action::Command, caption, id, {}, {}});
}
void answer(const std::string& caption, int result) {
  push({Action::Answer, caption, result, {}, {}});
}
void open_directory(const std::string& caption, const std::string& path) {
  push({Action::OpenDirectory, caption, 0, path, {}});
}
void inspect(const std::string& caption, std::function<void(HWND)> fn) {
  push({Action::Inspect, caption, 0, {}, std::move(fn)});
}
size_t actions_left() { return g_script.size(); }
const std::vector<std::string>& faults() { return g_faults; }
const std::vector<MessageBoxRecord>& message_boxes() { return g_message_boxes; }
const std::vector<HelpRecord>& help_requests() { return g_help_requests; }
const FileDialogRecord& last_file_dialog() { return g_file_dialog; }
int file_dialogs_shown() { return g_file_dialogs; }

bool window_enabled(HWND window) {
  WinLite_Window* w = live(window);
  return w && w->enabled;
}

RECT window_rect(HWND window) {
  WinLite_Window* w = live(window);
  return w ? w->rect : RECT{};
}

void set_current_directory(const std::string& path) {
  g_current_directory = path;
  g_current_directory_set = true;
}

} // namespace winlite

using winlite::fault;
using winlite::live;

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR template_name, HWND owner, DLGPROC procedure,
                        LPARAM init_param) {
  const winlite::DialogTemplate* t =
      template_name ? winlite::find_dialog_template(template_name) : nullptr;
  if (!t || !procedure || (owner && !live(owner)))
    return -1;
  WinLite_Window* d = winlite::create_dialog(*t, live(owner), t->caption.c_str(), "dialog");
  d->procedure = procedure;
  WinLite_Window* first = d->children.empty() ? nullptr : d->children.front();
  procedure(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
  return winlite::run_modal(d, -1);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  WinLite_Window* d = live(dialog);
  if (!d || d->kind != "dialog") {
    fault("EndDialog: not a dialog");
    return FALSE;
  }
  winlite::end_window(d, result);
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  WinLite_Window* c = winlite::dialog_control(dialog, id, "CheckDlgButton");
  if (!c)
    return FALSE;
  winlite::ControlTemplate t;
  t.kind = c->kind;
  t.style = c->style;
  if (!winlite::is_check_box(t)) {
    fault("CheckDlgButton: control " + std::to_string(id) + " is not a check box");
    return FALSE;
  }
  c->check = check;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  WinLite_Window* c = winlite::dialog_control(dialog, id, "IsDlgButtonChecked");
  return c ? c->check : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  WinLite_Window* c = winlite::dialog_control(dialog, id, "SetDlgItemTextA");
  if (!c)
    return FALSE;
  c->text = text ? text : "";
  return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
  WinLite_Window* c = winlite::dialog_control(dialog, id, "GetDlgItemTextA");
  if (size <= 0 || !text)
    return 0;
  text[0] = '\0';
  if (!c)
    return 0;
  size_t n = std::min(c->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, c->text.data(), n);
  text[n] = '\0';
  return static_cast<UINT>(n);
}

HWND GetDlgItem(HWND dialog, int id) {
  WinLite_Window* d = live(dialog);
  return d ? winlite::control(d, id) : nullptr;
}

HWND SetFocus(HWND window) {
  HWND before = winlite::g_focus;
  if (live(window))
    winlite::g_focus = window;
  return before;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  winlite::g_message_boxes.push_back({caption ? caption : "", text ? text : "", type});
  if (owner && !live(owner)) {
    fault("MessageBoxA: the owner is not a window");
    return 0;
  }
  std::string title = caption ? caption : "Error";
  if (winlite::g_script.empty()) {
    fault("the script ended while '" + title + "' waited for the user");
    return 0;
  }
  winlite::Action a = std::move(winlite::g_script.front());
  winlite::g_script.pop_front();
  if (a.kind != winlite::Action::Answer || a.caption != title) {
    fault("an action for '" + a.caption + "' reached the message box '" + title + "'");
    return 0;
  }
  UINT buttons = type & 0xF;
  bool valid = buttons == MB_OK         ? a.id == IDOK
               : buttons == MB_OKCANCEL ? (a.id == IDOK || a.id == IDCANCEL)
                                        : a.id > 0;
  if (!valid) {
    fault("message box '" + title + "' has no button " + std::to_string(a.id));
    return 0;
  }
  return a.id;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name)
    return 0;
  return winlite::message_number(name);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  WinLite_Window* w = live(window);
  if (!w || !rect)
    return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  WinLite_Window* w = live(window);
  if (!w)
    return FALSE;
  int width = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : cx;
  int height = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : cy;
  int dx = x - w->rect.left, dy = y - w->rect.top;
  w->rect = {x, y, x + width, y + height};
  for (WinLite_Window* c : w->children)
    c->rect = {c->rect.left + dx, c->rect.top + dy, c->rect.right + dx, c->rect.bottom + dy};
  return TRUE;
}

int GetSystemMetrics(int index) {
  return index == SM_CXSCREEN   ? winlite::kScreenWidth
         : index == SM_CYSCREEN ? winlite::kScreenHeight
                                : 0;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  if (!winlite::g_current_directory_set)
    winlite::set_current_directory(winlite::process_directory());
  const std::string& cwd = winlite::g_current_directory;
  if (cwd.empty())
    return 0;
  if (!buffer || size < cwd.size() + 1)
    return static_cast<DWORD>(cwd.size() + 1);
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return static_cast<DWORD>(cwd.size());
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    fault("GetSaveFileNameA: no file buffer");
    return FALSE;
  }
  winlite::FileDialogRecord& r = winlite::g_file_dialog;
  r = winlite::FileDialogRecord{};
  r.struct_size = ofn->lStructSize;
  WinLite_Window* owner = live(ofn->hwndOwner);
  r.owner_is_dialog = owner && owner->kind == "dialog";
  r.instance = ofn->hInstance;
  // The filter ends with an empty piece.
  for (const char* p = ofn->lpstrFilter; p && *p; p += std::strlen(p) + 1)
    r.filter.push_back(p);
  r.filter_index = ofn->nFilterIndex;
  r.max_file = ofn->nMaxFile;
  r.max_file_title = ofn->nMaxFileTitle;
  r.initial_dir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  r.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  r.flags = ofn->Flags;
  r.has_hook = ofn->lpfnHook != nullptr;
  r.template_name = ofn->lpTemplateName ? ofn->lpTemplateName : "";
  ++winlite::g_file_dialogs;

  const winlite::DialogTemplate* t = nullptr;
  if (ofn->Flags & OFN_ENABLETEMPLATE)
    t = ofn->lpTemplateName ? winlite::find_dialog_template(ofn->lpTemplateName) : nullptr;
  if (!t) {
    fault("GetSaveFileNameA: winlite has only dialogs from templates");
    return FALSE;
  }
  const char* caption = ofn->lpstrTitle ? ofn->lpstrTitle : t->caption.c_str();
  WinLite_Window* d = winlite::create_dialog(*t, owner, caption, "filedialog");
  d->ofn = ofn;
  if (ofn->Flags & OFN_ENABLEHOOK)
    d->hook = ofn->lpfnHook;
  if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir)
    winlite::set_current_directory(ofn->lpstrInitialDir);
  if (WinLite_Window* path = winlite::control(d, winlite::kPathEdit))
    path->text = winlite::g_current_directory;
  if (WinLite_Window* name = winlite::control(d, winlite::kFileNameEdit))
    name->text = ofn->lpstrFile;
  if (d->hook)
    d->hook(d, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn));
  return static_cast<BOOL>(winlite::run_modal(d, FALSE));
}

BOOL WinHelpA(HWND window, LPCSTR help_file, UINT command, ULONG_PTR data) {
  bool key = command == HELP_KEY || command == HELP_PARTIALKEY;
  const char* topic = key ? reinterpret_cast<const char*>(data) : nullptr;
  winlite::g_help_requests.push_back({help_file ? help_file : "", command, topic ? topic : ""});
  if (window && !live(window)) {
    fault("WinHelpA: not a window");
    return FALSE;
  }
  return TRUE;
}
