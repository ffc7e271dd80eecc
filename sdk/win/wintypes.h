#pragma once
// The few Windows types, constants and macros that the plug-ins use, defined for
// our platform layer. 16-bit texts are char16_t (wchar_t has 32 bits here).

#include <cstddef>
#include <cstdint>

#define WIN_STANDIN_API __attribute__((visibility("default")))

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using WORD = uint16_t;
using ULONG = uint32_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LPVOID = void*;

// Opaque handles. A module handle names one module loaded through LoadLibraryW;
// a window handle names a dialog, one of its controls or a host window.
struct win_module;
struct win_window;
using HINSTANCE = win_module*;
using HMODULE = win_module*;
using HWND = win_window*;

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
using FARPROC = void (*)();
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID argument);

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define LOWORD(value) (static_cast<WORD>(static_cast<uintptr_t>(value) & 0xFFFF))
#define HIWORD(value) (static_cast<WORD>((static_cast<uintptr_t>(value) >> 16) & 0xFFFF))
#define MAKEWPARAM(low, high) \
  (static_cast<WPARAM>((static_cast<uint32_t>(static_cast<WORD>(low))) | (static_cast<uint32_t>(static_cast<WORD>(high)) << 16)))

// Notices of the module entry.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Window messages the dialogs exchange.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr LRESULT LB_ERR = -1;

// Command notification codes (high word of a command's wparam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 0x0300;

constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message box styles.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

constexpr int GWLP_USERDATA = -21;

// A resource named by its number, as the dialog and string functions take it.
#define MAKEINTRESOURCEW(id) (reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(static_cast<WORD>(id))))
