#pragma once
// The values that travel with a window message, and the message numbers the
// suite's programs use.
//
// The numbers are the ones the programs were written against: worker threads
// post WM_USER + 1000, the deployer sends WM_USER + 4 to the connection
// manager, the uninstaller posts WM_QUIT, media code uses WM_APP + 1. Keeping
// them lets those programs be ported without renumbering anything, and lets
// two programs of the suite agree on a number without sharing a header.
//
// The parameter types are 64 bits wide, so that a pointer fits in either
// parameter within one process. Between processes only numbers travel; the
// one message whose parameter points at data that is carried across is
// WM_COPYDATA (see CopyData).
#include <cstddef>
#include <cstdint>

#include "platform/core/Errors.h"
#include "platform/messages/WindowHandle.h"

namespace plat {

using MessageId = std::uint32_t;
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

static_assert(sizeof(void*) <= sizeof(LParam), "a pointer must fit in a message parameter");

// System message numbers (values below WM_USER belong to the platform).
inline constexpr MessageId WM_NULL = 0x0000;
inline constexpr MessageId WM_CREATE = 0x0001;
inline constexpr MessageId WM_DESTROY = 0x0002;
inline constexpr MessageId WM_MOVE = 0x0003;
inline constexpr MessageId WM_SIZE = 0x0005;
inline constexpr MessageId WM_ACTIVATE = 0x0006;
inline constexpr MessageId WM_SETFOCUS = 0x0007;
inline constexpr MessageId WM_KILLFOCUS = 0x0008;
inline constexpr MessageId WM_ENABLE = 0x000A;
inline constexpr MessageId WM_SETTEXT = 0x000C;
inline constexpr MessageId WM_GETTEXT = 0x000D;
inline constexpr MessageId WM_PAINT = 0x000F;
inline constexpr MessageId WM_CLOSE = 0x0010;
inline constexpr MessageId WM_QUERYENDSESSION = 0x0011;
inline constexpr MessageId WM_QUIT = 0x0012;
inline constexpr MessageId WM_ERASEBKGND = 0x0014;
inline constexpr MessageId WM_SHOWWINDOW = 0x0018;
inline constexpr MessageId WM_ENDSESSION = 0x0016;
inline constexpr MessageId WM_ACTIVATEAPP = 0x001C;
inline constexpr MessageId WM_COPYDATA = 0x004A;
inline constexpr MessageId WM_NOTIFY = 0x004E;
inline constexpr MessageId WM_NCDESTROY = 0x0082;
inline constexpr MessageId WM_KEYDOWN = 0x0100;
inline constexpr MessageId WM_KEYUP = 0x0101;
inline constexpr MessageId WM_CHAR = 0x0102;
inline constexpr MessageId WM_INITDIALOG = 0x0110;
inline constexpr MessageId WM_COMMAND = 0x0111;
inline constexpr MessageId WM_SYSCOMMAND = 0x0112;
// WM_SYSCOMMAND's request to restore a minimised window; posted to another
// program's window, it asks that program to bring its window back and to
// the front, as only the owner may.
inline constexpr WParam SC_RESTORE = 0xF120;
inline constexpr MessageId WM_TIMER = 0x0113;
inline constexpr MessageId WM_HSCROLL = 0x0114;
inline constexpr MessageId WM_VSCROLL = 0x0115;
// Asks a window to paint itself at once (sent where windows are uncovered).
inline constexpr MessageId WM_SYNCPAINT = 0x0088;
// Asks a dialog's parent for the brush of the dialog's background.
inline constexpr MessageId WM_CTLCOLORDLG = 0x0136;
inline constexpr MessageId WM_CTLCOLORSTATIC = 0x0138;
inline constexpr MessageId WM_MOUSEMOVE = 0x0200;
inline constexpr MessageId WM_LBUTTONDOWN = 0x0201;
inline constexpr MessageId WM_LBUTTONUP = 0x0202;
inline constexpr MessageId WM_LBUTTONDBLCLK = 0x0203;
inline constexpr MessageId WM_RBUTTONDOWN = 0x0204;
inline constexpr MessageId WM_RBUTTONUP = 0x0205;
inline constexpr MessageId WM_DEVICECHANGE = 0x0219;

// First number free for a program's own window messages.
inline constexpr MessageId WM_USER = 0x0400;
// First number free for application-wide messages.
inline constexpr MessageId WM_APP = 0x8000;
// RegisterWindowMessage hands out numbers from this range.
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;
inline constexpr MessageId kLastRegisteredMessage = 0xFFFF;

// Error numbers of the message calls that Errors.h does not name.
inline constexpr ErrorCode kErrorMessageSyncOnly = 1159;   // WM_COPYDATA can only be sent
inline constexpr ErrorCode kErrorClassHasWindows = 1412;   // unregistering a class still in use
inline constexpr ErrorCode kErrorInvalidThreadId = 1444;   // posting to a thread without a queue
inline constexpr ErrorCode kErrorNotEnoughQuota = 1816;    // the receiving queue is full

// Message retrieval filters and PeekMessage options.
inline constexpr unsigned PM_NOREMOVE = 0x0000;
inline constexpr unsigned PM_REMOVE = 0x0001;
inline constexpr unsigned PM_NOYIELD = 0x0002;

// One message as GetMessage and PeekMessage hand it out.
struct Message {
  WindowHandle hwnd;  // null for a message posted to the thread
  MessageId message = WM_NULL;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;  // the platform's 32-bit tick count when it was posted
};

// WM_COPYDATA: lParam points at one of these for the length of the call. A
// send to another process carries dwData and the bytes; the receiving window
// gets a CopyData of its own that points at its copy.
struct CopyData {
  std::uint64_t dwData = 0;
  std::uint32_t cbData = 0;
  const void* lpData = nullptr;
};

}  // namespace plat
