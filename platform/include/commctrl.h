// Common controls initialisation.
#pragma once
#include <windows.h>

void WINAPI InitCommonControls(void);

// Track bar (a slider): its class, styles, messages and WM_HSCROLL codes.
#define TRACKBAR_CLASSW u"msctls_trackbar32"
// The plain name is the UTF-16 one, as all text here is char16_t.
#define TRACKBAR_CLASS TRACKBAR_CLASSW
#define TBS_HORZ 0x0000
#define TBS_AUTOTICKS 0x0001
#define TBS_NOTICKS 0x0010
// Numbers count up from WM_USER, so they mean these requests only when sent to a track bar.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_SETLINESIZE (WM_USER + 23)
// These arrive in the low word of WM_HSCROLL's wParam.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8
