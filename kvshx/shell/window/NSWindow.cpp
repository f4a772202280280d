/*
 * Joins window handles to C++ objects through the window's user data and hands the messages of
 * bound windows to the object's WindowProc. RouteMessage does this for both procedures: a creation
 * message binds, WM_NCDESTROY unbinds, and messages in between find the object by its handle. For
 * the shared procedure it also notes the dialog that NSKeyboardFilter serves. Separately, a table
 * behind its own mutex records the cursor and background of the classes registered here. The last
 * functions compute window places and convert rectangles.
 */
#include "kvshx/shell/window/NSWindow.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/messages/Messages.h"

namespace kvshx {
namespace {

struct NSClassLook {
  std::uint32_t cursor = 0;
  std::uint32_t stockBrush = 0;
  // Holds the colour index plus one, so 0 can mean that there is no system colour.
  std::uint32_t systemColor = 0;
};

std::mutex& ClassLookLock() {
  static std::mutex lock;
  return lock;
}
// Touch the map only with ClassLookLock held, and only with keys made by ClassKey.
std::map<std::string, NSClassLook>& ClassLooks() {
  static std::map<std::string, NSClassLook> looks;
  return looks;
}

std::mutex& DialogHandlerLock() {
  static std::mutex lock;
  return lock;
}
DialogMessageHandler& CurrentDialogHandler() {
  static DialogMessageHandler handler;
  return handler;
}

CNSWindow* ObjectOf(NSWindowHandle hWnd) { return reinterpret_cast<CNSWindow*>(plat::GetWindowUserData(hWnd)); }

void Bind(NSWindowHandle hWnd, CNSWindow* object) {
  (void)plat::SetWindowUserData(hWnd, reinterpret_cast<plat::LParam>(object));
  // Set before the object sees its first message, so its WindowProc can use m_hWnd while the
  // creating call is still running.
  object->m_hWnd = hWnd;
}

// The last message of a window: the object no longer knows it.
plat::LResult Unbind(NSWindowHandle hWnd, CNSWindow* object, plat::WParam wParam, plat::LParam lParam) {
  // The object is read again after this call, so a WindowProc must not delete its object while
  // handling WM_NCDESTROY.
  const plat::LResult result = object->WindowProc(hWnd, plat::WM_NCDESTROY, wParam, lParam);
  (void)plat::SetWindowUserData(hWnd, 0);
  // The object may be bound to another window by now; that newer handle must stay.
  if (object->m_hWnd == hWnd) object->m_hWnd = {};
  return result;
}

// Steps common to both procedures; `withFilter` for the shared one.
plat::LResult RouteMessage(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam,
                           bool withFilter) {
  CNSWindow* object = ObjectOf(hWnd);
  switch (message) {
    case plat::WM_NCCREATE: {
      const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
      if (create == nullptr) return 0;
      object = reinterpret_cast<CNSWindow*>(create->createParam);
      if (object == nullptr) return 0;
      Bind(hWnd, object);
      return object->WindowProc(hWnd, message, wParam, lParam);
    }
    case WM_NS_INITDIALOG: {
      object = reinterpret_cast<CNSWindow*>(lParam);
      if (object == nullptr) return 0;
      Bind(hWnd, object);
      if (withFilter) {
        // There is one slot: a later dialog with the filter takes it over, and destroying the
        // earlier one then leaves it alone.
        CNSWindow::s_hCurrentDialog = hWnd;
        CNSWindow::s_bHookInstalled = true;
      }
      return object->WindowProc(hWnd, message, wParam, lParam);
    }
    case WM_NS_DESTROY: {
      if (object == nullptr) return 0;
      // The object handles the message first, while the filter is still in place; the user data
      // stays until WM_NCDESTROY.
      const plat::LResult result = object->WindowProc(hWnd, message, wParam, lParam);
      // Only the dialog the filter serves takes the filter with it.
      if (withFilter && CNSWindow::s_hCurrentDialog == hWnd) {
        CNSWindow::s_bHookInstalled = false;
        CNSWindow::s_hCurrentDialog = {};
      }
      return result;
    }
    case plat::WM_NCDESTROY:
      return object != nullptr ? Unbind(hWnd, object, wParam, lParam) : 0;
    default:
      return object != nullptr ? object->WindowProc(hWnd, message, wParam, lParam) : 0;
  }
}

// Class names compare without regard to ASCII case, as the window table's do.
std::string ClassKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return key;
}

}  // namespace

NSWindowHandle CNSWindow::s_hCurrentDialog;
bool CNSWindow::s_bHookInstalled = false;

CNSWindow::~CNSWindow() {
  // A derived destructor has destroyed the window already; if not, the
  // object must at least never be reached again through it.
  if (m_hWnd && plat::IsWindow(m_hWnd)) {
    // WindowProc is pure virtual at this point. With the user data at 0, the messages sent by
    // DestroyWindow find no object and get 0 instead of calling it.
    if (ObjectOf(m_hWnd) == this) (void)plat::SetWindowUserData(m_hWnd, 0);
    (void)plat::DestroyWindow(m_hWnd);
  }
}

NSWindowHandle CNSWindow::Create(std::string_view className, std::uint32_t childId, NSWindowHandle parent,
                                 std::uint32_t style) {
  // The window starts with no size at 0,0; the caller has to place it.
  return CreateAt(className, 0, 0, 0, 0, childId, parent, style);
}

NSWindowHandle CNSWindow::CreateAt(std::string_view className, std::int32_t x, std::int32_t y, std::int32_t width,
                                   std::int32_t height, std::uint32_t childId, NSWindowHandle parent,
                                   std::uint32_t style) {
  plat::CreateStruct create;
  create.createParam = reinterpret_cast<plat::LParam>(this);
  create.parent = parent;
  create.childId = childId;
  create.x = x;
  create.y = y;
  create.width = width;
  create.height = height;
  create.style = style;
  create.className = className;
  // Bind has already filled m_hWnd during a successful call. Assigning the result as well leaves
  // it null after a refusal that came later than the binding.
  m_hWnd = plat::CreateWindowEx(create);
  return m_hWnd;
}

void CNSWindow::Show() {
  if (m_hWnd) (void)plat::ShowWindow(m_hWnd, true);
}

void CNSWindow::Hide() {
  if (m_hWnd) (void)plat::ShowWindow(m_hWnd, false);
}

bool CNSWindow::DestroyWindowNow() { return m_hWnd ? plat::DestroyWindow(m_hWnd) : false; }

plat::LResult NSWindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  return RouteMessage(hWnd, message, wParam, lParam, true);
}

plat::LResult NSModalDialogProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                plat::LParam lParam) {
  return RouteMessage(hWnd, message, wParam, lParam, false);
}

// Gives back the previous handler so that a caller can restore it. An empty handler makes the
// filter take no message.
DialogMessageHandler SetDialogMessageHandler(DialogMessageHandler handler) {
  std::lock_guard<std::mutex> guard(DialogHandlerLock());
  return std::exchange(CurrentDialogHandler(), std::move(handler));
}

bool NSKeyboardFilter(plat::Message& message) {
  constexpr plat::MessageId kKeyFirst = 0x0100;
  constexpr plat::MessageId kKeyLast = 0x0108;
  if (!CNSWindow::s_bHookInstalled || !CNSWindow::s_hCurrentDialog) return false;
  // Both ends belong to the range: 0x0100 and 0x0108 pass, while WM_NS_INITDIALOG (0x0110) does
  // not.
  if (message.message < kKeyFirst || message.message > kKeyLast) return false;
  // The handler is copied under the lock and called outside it. It may therefore call
  // SetDialogMessageHandler itself without a deadlock, and the copy lives on if it is replaced
  // meanwhile.
  DialogMessageHandler handler;
  {
    std::lock_guard<std::mutex> guard(DialogHandlerLock());
    handler = CurrentDialogHandler();
  }
  if (!handler || !handler(CNSWindow::s_hCurrentDialog, message)) return false;
  message.message = 0;  // WM_NULL: the host's loop dispatches nothing
  message.wParam = 0;
  message.lParam = 0;
  return true;
}

int RegisterOwnWindowClass(std::string_view name, const plat::WindowProc& proc, std::uint32_t cursor,
                           std::uint32_t stockBrush, std::uint32_t systemColor) {
  // Held from the lookup to the insertion, so two threads cannot both find the name free and
  // register it.
  std::lock_guard<std::mutex> guard(ClassLookLock());
  if (ClassLooks().count(ClassKey(name)) != 0) return 1;
  plat::WindowClass windowClass;
  windowClass.name = std::string(name);
  windowClass.proc = proc;
  if (!plat::RegisterClass(windowClass)) return 0;
  // Recorded only after a successful registration, so the table lists no refused class. A stock
  // brush wins over a system colour: brush 4 stores 4 and 0, while brush 0 with colour 15 stores 0
  // and 16.
  ClassLooks()[ClassKey(name)] = NSClassLook{cursor, stockBrush, stockBrush != 0 ? 0 : systemColor + 1};
  return 1;
}

// The flag decides how background is read: 5 with flag 0 is stock brush 5, and 5 with flag 1 is
// system colour 5, stored as 6.
int RegisterNSClass(std::string_view name, std::uint32_t cursor, std::uint32_t background, int isSystemColor) {
  if (isSystemColor == 0) return RegisterOwnWindowClass(name, &NSWindowProc, cursor, background, 0);
  return RegisterOwnWindowClass(name, &NSWindowProc, cursor, 0, background);
}

void UnregisterNSClass(std::string_view name) {
  std::lock_guard<std::mutex> guard(ClassLookLock());
  const auto found = ClassLooks().find(ClassKey(name));
  if (found == ClassLooks().end()) return;
  // A class whose windows are still alive (the open view's splitter and
  // buttons during a language change) stays registered: it keeps its look,
  // a new registration finds it, and a later unregistration removes it.
  if (!plat::UnregisterClass(name)) return;
  // The iterator is still valid because the lock has been held since the lookup.
  ClassLooks().erase(found);
}

bool GetNSClassLook(std::string_view name, std::uint32_t& cursor, std::uint32_t& stockBrush,
                    std::uint32_t& systemColor) {
  std::lock_guard<std::mutex> guard(ClassLookLock());
  const auto found = ClassLooks().find(ClassKey(name));
  // The three outputs keep the caller's values when the class is unknown.
  if (found == ClassLooks().end()) return false;
  cursor = found->second.cursor;
  stockBrush = found->second.stockBrush;
  systemColor = found->second.systemColor;
  return true;
}

// Changes the table only; the new cursor shows when GetNSClassLook is next asked. An unknown name
// is ignored.
void SetNSClassCursor(std::string_view name, std::uint32_t cursor) {
  std::lock_guard<std::mutex> guard(ClassLookLock());
  const auto found = ClassLooks().find(ClassKey(name));
  if (found != ClassLooks().end()) found->second.cursor = cursor;
}

void PlacementCorner(const plat::WindowRect& window, int mode, std::int32_t& x, std::int32_t& y) {
  const plat::ScreenMetrics metrics = plat::GetScreenMetrics();
  const std::int32_t width = window.width();
  const std::int32_t height = window.height();
  const std::int32_t workWidth = metrics.workArea.right - metrics.workArea.left;
  const std::int32_t workHeight = metrics.workArea.bottom - metrics.workArea.top;
  switch (mode) {
    case 1:
      // Centred on the whole screen, not the work area. The halves round separately: width 301 on
      // a screen of 1366 gives 683 - 150 = 533. A window larger than the screen gets a negative
      // corner.
      x = metrics.screenWidth / 2 - width / 2;
      y = metrics.screenHeight / 2 - height / 2;
      break;
    case 2:
      x = 0;
      y = workHeight - height;
      break;
    case 4:
      x = workWidth - width;
      y = workHeight - height;
      break;
    case 5:
      x = metrics.screenWidth - width;
      y = 0;
      break;
    default:
      x = 0;
      y = 0;
      break;
  }
}

void PlaceWindow(NSWindowHandle hWnd, int mode) {
  plat::WindowRect rect;
  if (!plat::GetWindowRect(hWnd, rect)) return;
  std::int32_t x = 0;
  std::int32_t y = 0;
  PlacementCorner(rect, mode, x, y);
  // Spares a move that would only repaint the window.
  if (x == rect.left && y == rect.top) return;
  (void)plat::MoveWindow(hWnd, x, y, rect.width(), rect.height(), true);
}

// Converts the two corners in place, one after the other; a failed conversion is not reported.
void ScreenRectToClient(NSWindowHandle hWnd, plat::WindowRect& rect) {
  (void)plat::ScreenToClient(hWnd, rect.left, rect.top);
  (void)plat::ScreenToClient(hWnd, rect.right, rect.bottom);
}

}  // namespace kvshx
