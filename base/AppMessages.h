// Internal messages. All carry wParam 0 and lParam 0 unless said otherwise;
// the main window (CBaseWnd) is the only receiver of those up to
// WMU_LINK_LOST, the Compare window of the WMU_COMPARE_ ones.
#pragma once

#include <windows.h>

// Open or close the link. Sent by the control panel's Start button; result 1
// when a link was opened or closed, 0 when nothing changed.
#define WMU_TOGGLE_LINK 2724
// Cold-start the receiver. Sent by the Cold Start button; result 1, or 0 when
// the command was not written (no link, a replay file, a failed write).
#define WMU_COLD_START 2725
// One received line. Sent by the reader thread; wParam is the NUL-terminated
// line (ending with its line feed), owned by the sender and valid only during
// the call; lParam is its length in characters, line feed included (a line
// may hold NUL characters received as bytes), or 0 to take the length up to
// the first NUL. Result: 1 handled, 0 turned away while another line was
// decoded.
#define WMU_SENTENCE 2726
// 2727 has no meaning and is default-processed.
// Receiver power save on/off. Posted by the Power Save check box.
#define WMU_POWER_SAVE_ON 2728
#define WMU_POWER_SAVE_OFF 2729
// WAAS/EGNOS on/off. Posted by the WAAS/EGNOS check box.
#define WMU_WAAS_ON 2730
#define WMU_WAAS_OFF 2731
// VTG output on/off. Posted by the VTG check box.
#define WMU_VTG_ON 2732
#define WMU_VTG_OFF 2733
// Ask the receiver for its version. Sent by Get Version; result not used.
#define WMU_GET_VERSION 2734
// Start/stop the record file. Posted by the Log File check box; result 0.
#define WMU_RECORD_START 2735
#define WMU_RECORD_STOP 2736
// Send the typed command. Sent by the Send button (0 means failure) and by the
// main window itself on TIMER_AUTO_SEND.
#define WMU_SEND_COMMAND 2737
// Start/stop periodic sending. Posted by the Auto check box; result 0.
#define WMU_AUTO_SEND_START 2738
#define WMU_AUTO_SEND_STOP 2739
// Factory-reset the receiver. Sent by the Factory Reset button; result as for
// WMU_COLD_START.
#define WMU_FACTORY_RESET 2740
// The link was lost: a read failed for good (the device was unplugged).
// Posted by the reader thread, which then waits for the link to be closed;
// wParam is the number the link was given when it opened (ReaderLink::dwId),
// lParam 0. The main window closes that link if it is still the open one, and
// the control panel shows "ComPort ERROR!!" with its controls in the
// link-closed state. Result: 1 closed, 0 the link had been closed already.
#define WMU_LINK_LOST 2741

// One line of the Compare window's own link (receiver B). Sent by that
// link's reader thread; wParam and lParam as for WMU_SENTENCE. Result 1.
#define WMU_COMPARE_LINE 2742
// The Compare window's link was lost. Posted by its reader thread, which then
// waits for the link to be closed; wParam is that link's number, lParam 0.
// The Compare window closes it if it is still its open link and says so in
// its status line. Result: 1 closed, 0 the link had been closed already.
#define WMU_COMPARE_LINK_LOST 2743
