#pragma once
// CNSWindow: the base of every window, dialog and control object of the
// extension's own interface, and the two shared procedures that route a
// window's messages to its object.
//
// An object exists before its window and is bound to it at WM_NCCREATE
// (windows made with Create or CreateAt; the creation record carries the
// object) or WM_INITDIALOG (dialogs; lParam is the object): the object's
// address goes into the window's user data and every later message reaches
// the object's WindowProc. A message before the binding gets 0 and calls
// nothing. At WM_NCDESTROY the framework clears the user data and m_hWnd,
// so a stale handle is never used again through the object.
//
// The keyboard filter ("hook") gives a modeless dialog Tab, arrow and Enter
// handling inside the host's loop: installed at the WM_INITDIALOG of a
// dialog made with the hook, removed when that same dialog is destroyed —
// never by the destruction of a control or another window of the shared
// procedure, so the dialog keeps its keyboard while its controls come and
// go. The filter hands keyboard messages to IsDialogMessage of the dialog.
//
// Derived destructors destroy their window first (DestroyWindowNow), while
// their own WindowProc is still in place. Everything runs on the thread
// that owns the windows.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"
#include "platform/messages/WindowProc.h"
#include "platform/messages/WindowState.h"

namespace kvshx {

using NSWindowHandle = plat::WindowHandle;

inline constexpr plat::MessageId WM_NS_INITDIALOG = 0x0110;
inline constexpr plat::MessageId WM_NS_DESTROY = 0x0002;

class CNSWindow {
 public:
  CNSWindow() = default;
  virtual ~CNSWindow();
  CNSWindow(const CNSWindow&) = delete;
  CNSWindow& operator=(const CNSWindow&) = delete;

  virtual plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam) = 0;

  // A window of a registered class, bound to this object; null when refused.
  NSWindowHandle Create(std::string_view className, std::uint32_t childId, NSWindowHandle parent,
                        std::uint32_t style);
  NSWindowHandle CreateAt(std::string_view className, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, std::uint32_t childId, NSWindowHandle parent, std::uint32_t style);
  void Show();
  void Hide();
  bool DestroyWindowNow();

  // A dialog of the extension's own templates (NSDialog.h), run modally
  // with NSModalDialogProc: EndDialog's result, or -1 when there is no
  // such template or the dialog could not be made.
  std::intptr_t DoModal(NSWindowHandle parent, std::uint16_t templateId);
  // The same, modeless and shown; with `keyboardFilter` through
  // NSWindowProc (the dialog gets the keyboard filter), else through
  // NSModalDialogProc. Null when it could not be made. The dialog lives
  // until its window is destroyed (DestroyWindowNow).
  NSWindowHandle CreateModeless(NSWindowHandle parent, std::uint16_t templateId, bool keyboardFilter);

  NSWindowHandle m_hWnd;

  // The filter's state, for the host and the tests.
  static NSWindowHandle s_hCurrentDialog;
  static bool s_bHookInstalled;
};

// The shared window procedure of the framework's classes and of modeless
// dialogs with the keyboard filter.
plat::LResult NSWindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam);
// The procedure of modal dialogs and of modeless dialogs without the filter.
plat::LResult NSModalDialogProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                plat::LParam lParam);

// The keyboard filter: true when the message was a keyboard message the
// current dialog handled (the caller then dispatches nothing). The
// windowed layer (NSDialog.h) calls it for each key press of the dialog it
// serves, before the dialog's controls see it.
bool NSKeyboardFilter(plat::Message& message);
// How the dialog handles a keyboard message (IsDialogMessage): the
// windowed layer gives NSIsDialogMessage at its first dialog with the
// filter, unless a handler is set already; until then no message is taken.
using DialogMessageHandler = std::function<bool(NSWindowHandle dialog, const plat::Message& message)>;
DialogMessageHandler SetDialogMessageHandler(DialogMessageHandler handler);

// 1 when registered or already registered (nothing changes then), 0 when refused.
int RegisterOwnWindowClass(std::string_view name, const plat::WindowProc& proc, std::uint32_t cursor,
                           std::uint32_t stockBrush, std::uint32_t systemColor);
int RegisterNSClass(std::string_view name, std::uint32_t cursor, std::uint32_t background, int isSystemColor);
// Nothing for a class the framework did not register; a class with live
// windows stays registered (and keeps its look) until they are gone.
void UnregisterNSClass(std::string_view name);
// The cursor and background a class was registered with (for the windowed
// layer that paints them); false for a class the framework did not register.
bool GetNSClassLook(std::string_view name, std::uint32_t& cursor, std::uint32_t& stockBrush,
                    std::uint32_t& systemColor);
// Changes a registered class's cursor (SetClassLong of the cursor).
void SetNSClassCursor(std::string_view name, std::uint32_t cursor);

// Moves a top-level window to the place of a mode (1 centred, 2 bottom
// left of the work area, 3 top left, 4 bottom right of the work area,
// 5 top right of the screen, any other top left); no move when already there.
void PlaceWindow(NSWindowHandle hWnd, int mode);
// The new top-left corner PlaceWindow computes for a window rectangle.
void PlacementCorner(const plat::WindowRect& window, int mode, std::int32_t& x, std::int32_t& y);
void ScreenRectToClient(NSWindowHandle hWnd, plat::WindowRect& rect);

}  // namespace kvshx
