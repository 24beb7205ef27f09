// The subset of the Windows API that the system code calls, declared for the
// Linux build. Types keep their Windows widths; text is UTF-16 (char16_t).
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINUSERAPI
// The calling-convention markers above expand to nothing because Linux has one convention; they
// and CONST stay so that Windows-style declarations compile unchanged.
#define CONST const

// BOOL is a plain int, so a true result may be any nonzero value; test it for nonzero rather than
// comparing it with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
// LONG is int32_t rather than long, because long is 64 bits on 64-bit Linux; this keeps structures
// such as RECT and DCB at their Windows sizes.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int INT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// wchar_t is 32 bits on Linux, so wide text uses char16_t; u"" literals produce it and lengths
// count 16-bit units.
typedef char16_t WCHAR;
typedef char CHAR;
typedef char16_t* LPWSTR;
typedef const char16_t* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
// The _PTR types follow the pointer width, 64 bits on 64-bit Linux, so a pointer or handle cast
// into one and back is kept whole.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t DWORD_PTR;
// WPARAM is unsigned and LPARAM and LRESULT are signed, all pointer-wide, so a message can carry a
// pointer in either parameter.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD* LPDWORD;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef WORD ATOM;
// A COLORREF holds red in the low byte, then green, then blue, as RGB builds it.
typedef DWORD COLORREF;
typedef size_t SIZE_T;

typedef void* HANDLE;
// Each handle kind becomes a pointer to its own struct type, so passing an HMENU where an HWND is
// expected fails to compile; the struct's member only gives the type a body.
#define DECLARE_HANDLE(name)                                                                       \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HRSRC);
// These aliases make module and instance handles, and cursor and icon handles, interchangeable
// without casts.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// Any handle type converts implicitly to void*, so SelectObject and DeleteObject take brushes,
// pens, fonts and bitmaps alike; the value SelectObject returns needs a cast back.
typedef void* HGDIOBJ;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// INFINITE and MAXDWORD share one bit pattern; the u suffix keeps both unsigned so that they
// compare equal to a DWORD holding it.
#define MAXDWORD 0xffffffffu
#define INFINITE 0xffffffffu
// Minus one cast through LONG_PTR sets every bit of the pointer, which gives a value distinct from
// NULL; in the Windows API CreateFileW reports failure with this value rather than with NULL.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// The macro pastes the u prefix onto its argument, so it accepts only a string or character
// literal: TEXT("ab") becomes u"ab".
#define TEXT(s) u##s
#define __TEXT(s) u##s

// Casting through DWORD_PTR first lets these take pointers and handles too; LOWORD(0x12345678) is
// 0x5678 and HIWORD of it is 0x1234, and bits above 31 are dropped.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
// The first argument becomes the low word and the second the high: MAKELONG(0x5678, 0x1234) is
// 0x12345678. The result is a LONG, so a high word of 0x8000 or more makes it negative.
#define MAKELONG(a, b)                                                                             \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff)))     \
                                                      << 16))
// Going through DWORD keeps the value zero-extended: MAKEWPARAM(0, 0x8000) and MAKELPARAM(0,
// 0x8000) are both 0x80000000, not a sign-extended 64-bit value.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// RGB(0x12, 0x34, 0x56) is 0x00563412, and the three Get macros below recover 0x12, 0x34 and 0x56
// from it.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) (LOBYTE(c))
#define GetGValue(c) (LOBYTE(((WORD)(c)) >> 8))
#define GetBValue(c) (LOBYTE((c) >> 16))
// A resource-name argument can carry either a text pointer or a 16-bit ID; a value whose bits
// above the low 16 are all zero counts as an ID.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// The ID is cut to a WORD first, so MAKEINTRESOURCEW(0x10001) gives the same value as
// MAKEINTRESOURCEW(1).
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW

// As in Windows, right and bottom lie one past the last pixel, so the width is right - left and an
// empty rectangle has right equal to left.
typedef struct tagRECT {
    LONG left, top, right, bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT {
    LONG x, y;
} POINT, *LPPOINT;
typedef struct tagSIZE {
    LONG cx, cy;
} SIZE;

typedef struct _SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
// The two halves form one 64-bit count; rebuild it as ((ULONGLONG)dwHighDateTime << 32) |
// dwLowDateTime before doing arithmetic, since each half on its own wraps.
typedef struct _FILETIME {
    DWORD dwLowDateTime, dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
// The struct behind this pointer is declared but not defined here, so callers can only pass a
// pointer they already hold, in practice NULL.
typedef struct _OVERLAPPED* LPOVERLAPPED;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure returns nonzero for a message it handled and zero to leave the message to the
// dialog's default handling.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// The timer's ID arrives as the third argument.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

// ---------------------------------------------------------------- messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
// This is the wParam of WM_SIZE; the new client width and height come in the low and high words of
// lParam.
#define SIZE_RESTORED 0
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// GetMessageW returns zero when it retrieves this message, which ends a standard message loop.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCPAINT 0x0085
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
// From a track bar, this carries a TB_ code in the low word of wParam and the control's window in
// lParam.
#define WM_HSCROLL 0x0114
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// A class's private messages start at WM_USER, so one number can mean different requests to
// different classes: DM_GETDEFID below and the track bar's TBM_GETPOS are both WM_USER. Messages
// from WM_APP up are left for the program's own use.
#define WM_USER 0x0400
#define WM_APP 0x8000

// These are the low word of WM_ACTIVATE's wParam; any value other than WA_INACTIVE means the
// window became active.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// In WM_SYSCOMMAND the system uses the low four bits of wParam, so compare (wParam & 0xFFF0) with
// SC_CLOSE.
#define SC_CLOSE 0xF060

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    DWORD lPrivate; // layer bookkeeping (the input event behind a key message)
} MSG, *LPMSG;

// Size and position come in the order cy, cx, y, x, the reverse of CreateWindowExW's arguments, so
// read them by name. style is a LONG, so WS_POPUP makes it negative.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// WM_GETMINMAXINFO's lParam points to one of these; a handler narrows the limits by changing
// ptMinTrackSize or ptMaxTrackSize.
typedef struct tagMINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
} MINMAXINFO;

typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW;

// ------------------------------------------------------------ window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// WS_GROUP equals WS_MINIMIZEBOX and WS_TABSTOP equals WS_MAXIMIZEBOX; these bits mean group and
// tab stop on a control, and title-bar boxes on a top-level window.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
// INT_MIN as a position or size asks CreateWindowExW for a default in place of that value.
#define CW_USEDEFAULT ((int)0x80000000)

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CONTROL 0x0400L

// What a control wants of the keys a dialog would otherwise take (WM_GETDLGCODE).
#define WM_GETDLGCODE 0x0087
// DLGC_WANTALLKEYS and DLGC_WANTMESSAGE share the bit 0x0004; a WM_GETDLGCODE reply combines these
// bits with OR.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#define DM_GETDEFID (WM_USER + 0)
// In the Windows API, DM_GETDEFID answers with DC_HASDEFID in the high word and the default
// button's ID in the low word when the dialog has a default button.
#define DC_HASDEFID 0x534B

// Button types are numbers in the low four bits, not separate flags: BS_AUTOCHECKBOX (3) contains
// the bits of BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2), so compare (style & BS_TYPEMASK) with a
// type.
#define BS_PUSHBUTTON 0x0L
#define BS_DEFPUSHBUTTON 0x1L
#define BS_CHECKBOX 0x2L
#define BS_AUTOCHECKBOX 0x3L
#define BS_TYPEMASK 0xFL

#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

#define SS_LEFT 0x0L

// CBS_DROPDOWNLIST (3) contains the bit of CBS_DROPDOWN (2), so style & CBS_DROPDOWN is true for
// both; compare (style & 3) to tell them apart.
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L

// The negative indices select built-in slots of a window, and each GWL name shares its value with
// the matching GWLP name.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
// Use the GWLP indices with the Ptr functions, because GetWindowLongW returns a 32-bit LONG, which
// cannot hold a 64-bit procedure or data pointer.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_USERDATA (-21)
// In a dialog, this slot holds the result a dialog procedure wants returned for the message it
// handled.
#define DWLP_MSGRESULT 0

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define IDOK 1
#define IDCANCEL 2

// As in Windows, a class background may be given as (HBRUSH)(COLOR_WINDOW + 1); the one is added
// so that index 0 is not mistaken for a null brush.
#define COLOR_WINDOW 5
#define COLOR_BTNFACE 15

#define IDC_ARROW MAKEINTRESOURCEW(32512)

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// VK_MENU is the Alt key; GetKeyState and the key messages use these codes.
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_F4 0x73

// These are accelerator entry flags: with FVIRTKEY the key is a VK_ code, otherwise a character,
// and FSHIFT, FCONTROL and FALT add required modifiers.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// With PM_NOREMOVE, PeekMessageW leaves the message in the queue for a later GetMessageW.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// These are bits of GetMenuState's result; test a command item with GetMenuState(menu, id,
// MF_BYCOMMAND) & MF_GRAYED.
#define MF_GRAYED 0x0001L
#define MF_DISABLED 0x0002L
#define MF_POPUP 0x0010L
#define MF_END 0x0080L

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXFIXEDFRAME 7
#define SM_CYFIXEDFRAME 8
#define SM_CYMENU 15

// ------------------------------------------------------- button / edit / combo messages
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
// Notification codes such as BN_CLICKED arrive in the high word of WM_COMMAND's wParam, with the
// control ID in the low word and the control's window in lParam.
#define BN_CLICKED 0

#define EN_CHANGE 0x0300

#define CB_GETEDITSEL 0x0140
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETDROPPEDSTATE 0x0157
// CB_GETCURSEL answers CB_ERR when no item is selected; item indices start at 0.
#define CB_ERR (-1)
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define CBN_DROPDOWN 7

// EM_GETSEL reports the selection start in the low word and the end in the high word of its
// result.
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_SETREADONLY 0x00CF

// ------------------------------------------------------------------- GDI
#define TRANSPARENT 1
#define OPAQUE 2
#define SRCCOPY 0x00CC0020u
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// DT_TOP and DT_LEFT are zero, the defaults, so they cannot be tested with &; in the Windows API,
// DT_VCENTER and DT_BOTTOM take effect only with DT_SINGLELINE.
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
// These are indices for GetStockObject; the objects it returns are shared and are not passed to
// DeleteObject.
#define WHITE_BRUSH 0
#define BLACK_PEN 7
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// BeginPaint fills this in: rcPaint is the part of the client area that needs redrawing, and
// fErase is nonzero when the background still has to be erased.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// GetObjectW fills this in for a bitmap; bmWidthBytes is the length of one row in bytes.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

// --------------------------------------------------------- files and serial
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_SHARE_DELETE 0x00000004
// CREATE_SUSPENDED shares the value 4 with FILE_SHARE_DELETE; one goes to CreateThread and the
// other to CreateFileW.
#define CREATE_SUSPENDED 0x00000004
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// Only the 64-bit QuadPart is declared; SetFilePointerEx takes the union by value, and a negative
// distance with FILE_CURRENT or FILE_END moves backwards.
typedef union _LARGE_INTEGER {
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// These are codes for SetLastError and GetLastError, with ERROR_SUCCESS (0) meaning no error.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_FUNCTION 1
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_DATA 13
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_DEVICE_NOT_CONNECTED 1167
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_BAD_NETPATH 53
#define ERROR_FILE_EXISTS 80
#define ERROR_ALREADY_EXISTS 183
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_OPERATION_ABORTED 995
#define ERROR_PRIVILEGE_NOT_HELD 1314
#define ERROR_INVALID_TIMER_HANDLE 1402
#define ERROR_TLW_WITH_WSCHILD 1406
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_INVALID_INDEX 1413
#define ERROR_CONTROL_ID_NOT_FOUND 1421
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
// StopBits holds a code, not a count: ONESTOPBIT is 0, and ONE5STOPBITS, the value 1, means one
// and a half stop bits.
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
// These go into the two-bit fDtrControl and fRtsControl fields, so only values 0 to 3 fit.
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03
#define ONESTOPBIT 0
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
// The purge flags combine with OR; the ABORT ones stop transfers under way and the CLEAR ones
// empty the buffers.
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008
// Each CBR_ value is the rate itself, so BaudRate can also take a rate that has no name here.
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

// The bit fields from fBinary to fDummy2 add up to exactly 32 bits and pack into one DWORD. Read
// the state with GetCommState, change fields, then write it back with SetCommState, so that the
// fields left alone keep their values.
typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;

// Times are in milliseconds. A read's total limit is ReadTotalTimeoutMultiplier times the bytes
// asked for, plus ReadTotalTimeoutConstant: a multiplier of 10 and a constant of 100 give 600 ms
// for 50 bytes. In the Windows API, ReadIntervalTimeout of MAXDWORD with both totals zero makes a
// read return at once with whatever has arrived.
typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

// The seven flag bits and fReserved fill one DWORD; cbInQue counts received bytes not yet read,
// and cbOutQue counts bytes not yet sent.
typedef struct _COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

// ClearCommError stores these bits in *lpErrors, and the call also clears them.
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010

// ----------------------------------------------------------------- kernel
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);
// The millisecond count is a DWORD and wraps after about 49.7 days; an elapsed time computed as
// GetTickCount() - start in DWORD arithmetic stays right across the wrap.
DWORD WINAPI GetTickCount(void);
// The harness's setSleepDisabled makes this return at once, so code must not count on the
// requested time having passed.
void WINAPI Sleep(DWORD dwMilliseconds);
DWORD WINAPI GetCurrentThreadId(void);
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL WINAPI SetLocalTime(const SYSTEMTIME* lpSystemTime);
void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// A success that reads fewer bytes than asked for is not an error: on a file, zero bytes means end
// of file, and on a serial port the COMMTIMEOUTS limits end the read.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
BOOL WINAPI CloseHandle(HANDLE hObject);
// The harness's fileFlushes counts the calls on files that reached the disk.
BOOL WINAPI FlushFileBuffers(HANDLE hFile);
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                             PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// The returned handle is released with CloseHandle; closing it does not stop the thread.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
// Atomic 32-bit exchanges with a full barrier; each returns the previous value.
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
    // On failure the builtin writes the current value into Comperand, and on success Comperand
    // already equals it, so returning Comperand gives the previous value either way. With
    // *Destination 5, Comperand 5 and Exchange 7, the call stores 7 and returns 5; with
    // *Destination 6, it stores nothing and returns 6.
    __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return Comperand;
}

// Unlike the exchanges, increment and decrement return the new value: from 0, InterlockedIncrement
// returns 1 and InterlockedDecrement returns -1.
inline LONG InterlockedIncrement(LONG volatile* Addend) {
    return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* Addend) {
    return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}

// A lock for the threads of one process; the same thread may enter it again.
typedef struct _CRITICAL_SECTION {
    void* pLock; // the layer's own lock, made by InitializeCriticalSection
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
// A section must be initialised before the first Enter and deleted only after the last Leave;
// because the same thread may enter again, each Enter needs its own Leave.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Console programs: standard handles, whether a handle is a console, and
// Ctrl+C (handlers run on a thread of their own, the last added first).
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2
// As in the Windows API, a handler returns TRUE when it dealt with the event, which stops the
// handlers added before it from being called.
typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD CtrlType);
HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
BOOL WINAPI GetConsoleMode(HANDLE hConsoleHandle, LPDWORD lpMode);
BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add);

BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL WINAPI ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat);
BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags);

// Lengths count char16_t units, so a character outside the Basic Multilingual Plane counts as two.
int WINAPI lstrlenW(LPCWSTR lpString);
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// iMaxLength counts the terminator: with 4, copying u"hello" gives u"hel".
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
// The product is formed in 64 bits before dividing, so MulDiv(100000, 100000, 100000) gives 100000
// where int arithmetic would overflow.
int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
// Formats as the Windows function does: %d %i %u %x %X %s %c %%, flags '-' '0',
// width and precision (for %d, precision is a minimum digit count). Writes at
// most 1024 characters including the terminator.
int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);

// ------------------------------------------------------------------- USER
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx);
// In the Windows API, WM_NCCREATE and WM_CREATE reach the window procedure before this returns,
// with lpParam passed on as CREATESTRUCTW's lpCreateParams.
HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// This passes a message on to the procedure that SetWindowLongPtrW with GWLP_WNDPROC replaced.
LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam);

// Returns zero only for WM_QUIT; a null hWnd with both filters at 0 takes every message of the
// thread.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Unlike GetMessageW, this returns at once, and returns FALSE when nothing matches.
BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg);
// This makes WM_CHAR from WM_KEYDOWN; call it before DispatchMessageW so that the character is
// queued.
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
// Returns nonzero when the message matched an accelerator and was sent as a command; such a
// message is then neither translated nor dispatched.
int WINAPI TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
// PostMessageW queues the message and returns at once, while SendMessageW calls the window
// procedure and returns its result.
BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
BOOL WINAPI InSendMessage(void);

// Returns the number of characters copied, not counting the terminator; cchBufferMax does include
// the terminator.
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
HACCEL WINAPI LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
HMENU WINAPI LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel);

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);

// The dialog procedure receives dwInitParam as WM_INITDIALOG's lParam. CreateDialogParamW returns
// the window at once, whereas DialogBoxParamW runs its own message loop until EndDialog and
// returns the value given to EndDialog.
HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
int WINAPI GetDlgCtrlID(HWND hWnd);
// The keyboard of a dialog (or of any window holding controls): Tab and
// Shift+Tab move the focus through the controls with WS_TABSTOP, Esc is
// IDCANCEL, Enter the focused push button or the default one. Every other
// message for the dialog's windows is translated and dispatched. FALSE when
// the message is for no window of the dialog.
BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// The next (or previous) control with WS_TABSTOP, visible and enabled, after
// hCtl among the dialog's controls, wrapping around; the controls of a child
// window with WS_EX_CONTROLPARENT count as the dialog's own.
HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
HWND WINAPI GetParent(HWND hWnd);
// A child's position is relative to its parent's client area; a top-level window's position is
// relative to the screen.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI UpdateWindow(HWND hWnd);
BOOL WINAPI IsWindowVisible(HWND hWnd);
BOOL WINAPI SetForegroundWindow(HWND hWnd);
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
BOOL WINAPI IsWindowEnabled(HWND hWnd);
// The client rectangle's left and top are 0, so right and bottom are its width and height.
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
// nMaxCount includes the terminator, and the result is the count copied without it.
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int WINAPI GetWindowTextLengthW(HWND hWnd);
// Returns the window that had the focus before.
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus(void);
HWND WINAPI GetActiveWindow(void);
// The high bit is set while the key is down, so GetKeyState(VK_SHIFT) < 0 tests for Shift.
short WINAPI GetKeyState(int nVirtKey);
int WINAPI GetSystemMetrics(int nIndex);
HMENU WINAPI GetMenu(HWND hWnd);
UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
#define MF_BYCOMMAND 0x0000L

// With a window, WM_TIMER arrives with wParam equal to nIDEvent; KillTimer takes the same window
// and ID.
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// A null rectangle marks the whole client area; the redraw comes later through WM_PAINT.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
// BeginPaint and EndPaint are paired within WM_PAINT; GetDC and ReleaseDC are paired likewise
// outside it.
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);

// -------------------------------------------------------------------- GDI
HDC WINAPI CreateCompatibleDC(HDC hdc);
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
BOOL WINAPI DeleteDC(HDC hdc);
BOOL WINAPI DeleteObject(HGDIOBJ ho);
int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
HGDIOBJ WINAPI GetStockObject(int i);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// The brush fills up to, but not including, right and bottom.
int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
// Ellipse outlines the shape with the selected pen and fills it with the selected brush.
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Polyline joins cpt points with cpt - 1 segments.
BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
int WINAPI SetBkMode(HDC hdc, int mode);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
// A cchText of -1 means the text runs to its terminator.
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);

// -------------------------------------------------------------- registry
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
// The negative LONG is sign-extended when cast to ULONG_PTR, so on 64-bit Linux the key is
// 0xFFFFFFFF80000002.
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define KEY_READ 0x20019
#define REG_SZ 1
// Registry calls return ERROR_SUCCESS or an error code as their result rather than through
// GetLastError.
LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          PHKEY phkResult);
// Enumerate with dwIndex from 0 until ERROR_NO_MORE_ITEMS. *lpcchValueName counts characters and
// *lpcbData counts bytes; each is set to the buffer size before the call and read back as the
// length after it.
LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG WINAPI RegCloseKey(HKEY hKey);

// ---------------------------------------------------------- process entry
// The system defines wWinMain; the layer's main() calls it.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
