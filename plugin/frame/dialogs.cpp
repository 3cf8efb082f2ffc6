// The options dialog and the About box.  Every change the user makes goes
// straight into the options record; OK also writes imp_lw.ini.
#include "plugin/frame/dialogs.h"

#include "host/import_io.h"
#include "plugin/common/limits.h"
#include "plugin/common/options.h"
#include "plugin/convert/options_file.h"
#include "plugin/frame/dialogs_platform.h"
#include "plugin/frame/plugin_state.h"

#include <cstdio>

namespace {

struct Bound_Box {
  int id;
  int16_t* option;
};

// The check boxes and the options they flip, in the order they are set.
const Bound_Box kBoxes[] = {
    {IDC_KEYFRAME0_ONLY, &lw_import_keyframe0_only},
    {IDC_COMPUTE_NORMALS, &lw_compute_normals},
    {IDC_PRINT_STATISTICS, &lw_print_statistics_var},
    {IDC_PRINT_WARNINGS, &lw_print_warnings},
    {IDC_OUTPUT_DEBUG_INFO, &lw_output_debug_info},
    {IDC_EXPLODE_BY_SURFACE, &lw_explode_obj_by_surf_name},
    {IDC_UNIQUE_SURFACE_NAMES, &lw_make_surfnames_unique},
};

const char kExplodeWarning[] =
    "By disabling this option you may find that the texture maps may not appear correctly on the "
    "imported Lightwace model(s).\n\nThis problem will only occur if an object references two or "
    "more materials, each of which uses its own texture projection method.\n\nRe-enable this "
    "option to prevent this problem from occurring.";

HWND host_window() { return static_cast<HWND>(parent_hwnd); }

HINSTANCE plugin_module() { return static_cast<HINSTANCE>(hDLLinstance); }

void show_help(HWND dialog) {
  Import_IO_DisplayHelpTopic(dialog, plugin_directory, "imp_lw.hlp", "main");
}

void save_options() {
  // As at initialize, a plug-in directory too long for the kPathBytes path
  // writes no options file rather than one under a cut name.
  char path[kPathBytes];
  int n =
      std::snprintf(path, sizeof path, "%simp_lw.ini", plugin_directory ? plugin_directory : "");
  if (n >= 0 && static_cast<size_t>(n) < sizeof path)
    SaveImportConvertOptions_Lightwave(path);
}

void init_options_dialog(HWND dialog) {
  Import_IO_Center_Window(host_window(), dialog);
  if (lw_newtek_root_directory)
    SetDlgItemTextA(dialog, IDC_CONTENT_DIRECTORY, lw_newtek_root_directory);
  Import_IO_Float_To_Dialog(dialog, IDC_SMOOTHING_ANGLE, lw_smoothing_angle);
  for (const Bound_Box& box : kBoxes)
    CheckDlgButton(dialog, box.id, *box.option ? BST_CHECKED : BST_UNCHECKED);
}

// Flips the option of a check box; false for any other control.
bool flip_box(HWND dialog, int id) {
  for (const Bound_Box& box : kBoxes) {
    if (box.id != id)
      continue;
    *box.option = *box.option ? 0 : 1;
    CheckDlgButton(dialog, id, *box.option ? BST_CHECKED : BST_UNCHECKED);
    if (id == IDC_EXPLODE_BY_SURFACE && *box.option == 0)
      MessageBoxA(dialog, kExplodeWarning, "Warning", MB_OK);
    return true;
  }
  return false;
}

} // namespace

INT_PTR CALLBACK OptionsDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  if (message == WM_INITDIALOG) {
    init_options_dialog(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND)
    return FALSE;
  int id = LOWORD(wparam);
  if (flip_box(dialog, id))
    return TRUE;
  switch (id) {
  case IDOK:
    if (!Import_IO_Check_Smoothing_Angle(dialog, IDC_SMOOTHING_ANGLE, &lw_smoothing_angle))
      return TRUE;
    save_options();
    EndDialog(dialog, 1);
    return TRUE;
  case IDCANCEL:
    EndDialog(dialog, 0);
    return TRUE;
  case IDC_HELP_TOPIC:
    show_help(dialog);
    return TRUE;
  case IDC_ABOUT:
    // Owned by the options dialog, so that the options stay disabled while
    // it is open and the host window stays disabled after it closes.
    DialogBoxParamA(plugin_module(), "AboutBox", dialog, AboutDlgProc, 0);
    return TRUE;
  case IDC_BROWSE:
    if (lw_choose_content_directory(dialog) && lw_newtek_root_directory)
      SetDlgItemTextA(dialog, IDC_CONTENT_DIRECTORY, lw_newtek_root_directory);
    return TRUE;
  default:
    return FALSE;
  }
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  if (message == WM_INITDIALOG) {
    Import_IO_Center_Window(host_window(), dialog);
    return TRUE;
  }
  if (message != WM_COMMAND)
    return FALSE;
  switch (LOWORD(wparam)) {
  case IDOK:
    EndDialog(dialog, 1);
    return TRUE;
  case IDC_HELP_TOPIC:
    show_help(dialog);
    return TRUE;
  default:
    return FALSE;
  }
}

int32_t lw_show_options_dialog() {
  return static_cast<int32_t>(
      DialogBoxParamA(plugin_module(), "OptionsDialog", host_window(), OptionsDlgProc, 0));
}

void lw_show_about_dialog() {
  DialogBoxParamA(plugin_module(), "AboutBox", host_window(), AboutDlgProc, 0);
}
