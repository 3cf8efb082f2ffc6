// The window system the dialogs are written against: Win32 on Windows,
// winlite elsewhere, with the same names.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <commdlg.h>
#else
#include "winlite/winlite.h"
#endif

// Control ids of the three dialogs.
#include "plugin/frame/resources/resource.h"

INT_PTR CALLBACK OptionsDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
UINT_PTR CALLBACK OutputDirectoryDialogHookProc(HWND dialog, UINT message, WPARAM wparam,
                                                LPARAM lparam);

// Browse: the content-directory chooser; true when it ended with OK.
bool lw_choose_content_directory(HWND options_dialog);
