// winlite: the few Win32 window functions the plug-in's dialogs and the
// host's dialog helpers use, for systems without Win32.  A dialog runs as a
// modal dialog runs (initialisation, commands, list-box notifications, the
// end code); the user is a script a program sets up (winlite_control.h).
// Names, values and signatures follow the Win32 API so that the same dialog
// code builds against <windows.h> on Windows.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define WINLITE_API __attribute__((visibility("default")))

#define CALLBACK
#define WINAPI
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef struct WinLite_Window* HWND;
typedef struct WinLite_Module* HINSTANCE;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagRECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} RECT;

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((DWORD)(WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)(((DWORD)(WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))

// Messages and notifications.
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define BN_CLICKED 0
#define EN_CHANGE 0x0300
#define CD_LBSELCHANGE 0

// Dialog and message-box results.
#define IDOK 1
#define IDCANCEL 2

// Message-box types.
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ICONHAND 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONWARNING MB_ICONEXCLAMATION

// Check-box states.
#define BST_UNCHECKED 0
#define BST_CHECKED 1

// Window placement.
#define SWP_NOSIZE 0x0001
#define SWP_NOZORDER 0x0004
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// WinHelp commands.
#define HELP_KEY 0x0101
#define HELP_PARTIALKEY 0x0105

// The common file dialog.
#define OFN_HIDEREADONLY 0x00000004
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_LONGNAMES 0x00200000

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// Dialogs.
WINLITE_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND owner,
                                    DLGPROC procedure, LPARAM init_param);
WINLITE_API BOOL EndDialog(HWND dialog, INT_PTR result);
WINLITE_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WINLITE_API UINT IsDlgButtonChecked(HWND dialog, int id);
WINLITE_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
WINLITE_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
WINLITE_API HWND GetDlgItem(HWND dialog, int id);
WINLITE_API HWND SetFocus(HWND window);
WINLITE_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
WINLITE_API UINT RegisterWindowMessageA(LPCSTR name);

// Windows.
WINLITE_API BOOL GetWindowRect(HWND window, RECT* rect);
WINLITE_API BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy,
                              UINT flags);
WINLITE_API int GetSystemMetrics(int index);

// The process's current directory.
WINLITE_API DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// The common Save-As dialog.
WINLITE_API BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);

// Help.
WINLITE_API BOOL WinHelpA(HWND window, LPCSTR help_file, UINT command, ULONG_PTR data);
