/*
 * Gives a QWidget the behaviour of a Win32 window: styles, text and geometry are answered from the
 * widget, while messages, timers and commands go through a platform handle made the first time one
 * is needed. The handle's user data holds the Window's address, and that is how the window
 * procedure finds its way back to WindowProc. Signals of child controls are turned into
 * WM_COMMAND, WM_NOTIFY and scroll messages and handed straight to the same WindowProc. Commands
 * and menu updates try the window's own message map first and then follow commandRoute_. A
 * process-wide table maps live handles to windows and must lose its entry before a handle is
 * destroyed.
 */
#include "platform/ui/Window.h"
#include "platform/ui/WindowFromHandle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/core/Errors.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowGeometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

constexpr char kWindowClass[] = "NuvUiWindow";
// Dynamic property holding a Window's address as an integer, written by SetWindowForWidget and
// read by WindowFromWidget.
constexpr char kWindowProperty[] = "nuvWindow";
// Marks a control whose signals are already connected, so that ConnectControlNotifications can run
// again after controls were added.
constexpr char kConnectedProperty[] = "nuvNotifies";

// User data of 0 means that the handle has no Window behind it, either not yet or no longer, and
// the message then gets default handling. Both places that make a handle store the address right
// after creating it.
LResult UiWindowProc(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  auto* window = reinterpret_cast<Window*>(GetWindowUserData(hwnd));
  if (window == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
  return window->WindowProc(message, wParam, lParam);
}

// May be called before each handle is made, since call_once lets only the first call register the
// class.
void RegisterUiClass() {
  static std::once_flag once;
  std::call_once(once, [] { (void)RegisterClass(WindowClass{kWindowClass, UiWindowProc, false}); });
}

// The handles of this layer's windows, so that code without windows can ask
// a window's client size and style (platform/messages/WindowGeometry.h).
// Only the UI thread asks, as only it may touch the widgets.
struct UiHandleTable {
  // Guards both maps. It is not recursive, so code that runs under it must not come back into the
  // table.
  std::mutex mutex;
  std::map<std::uint64_t, Window*> windows;
  // Holds entries only for handles whose style was set; a window without one reads as style 0.
  std::map<std::uint64_t, std::uint32_t> styles;
};

UiHandleTable& UiHandles() {
  // Made on first use and never deleted, so a Window destroyed during static destruction can still
  // take its handle out.
  static UiHandleTable* table = new UiHandleTable;  // lives until the process ends
  return *table;
}

void RememberUiHandle(WindowHandle hwnd, Window* window) {
  UiHandleTable& t = UiHandles();
  std::lock_guard lock(t.mutex);
  t.windows[hwnd.value] = window;
}

void ForgetUiHandle(WindowHandle hwnd) {
  UiHandleTable& t = UiHandles();
  std::lock_guard lock(t.mutex);
  t.windows.erase(hwnd.value);
  // The style goes with the window, so a handle value used again would not start with the old
  // style.
  t.styles.erase(hwnd.value);
}

// Builds the three callbacks. Each reports false for a handle that is not in the table, and the
// two that read leave the caller's output as it was in that case.
WindowGeometryProvider UiGeometryProvider() {
  WindowGeometryProvider p;
  p.clientRect = [](WindowHandle hwnd, ClientRect& rect) {
    UiHandleTable& t = UiHandles();
    std::lock_guard lock(t.mutex);
    // The lock stays held through GetClientRect below, so that method must not look up, make or
    // forget a handle.
    const auto it = t.windows.find(hwnd.value);
    if (it == t.windows.end() || !it->second->IsWindow()) return false;
    const Rect client = it->second->GetClientRect();
    rect = ClientRect{client.left, client.top, client.right, client.bottom};
    return true;
  };
  p.getStyle = [](WindowHandle hwnd, std::uint32_t& style) {
    UiHandleTable& t = UiHandles();
    std::lock_guard lock(t.mutex);
    if (t.windows.count(hwnd.value) == 0) return false;
    const auto it = t.styles.find(hwnd.value);
    // A known window without a stored style still succeeds, with 0, so callers can tell it from an
    // unknown handle.
    style = it == t.styles.end() ? 0 : it->second;
    return true;
  };
  p.setStyle = [](WindowHandle hwnd, std::uint32_t style) {
    UiHandleTable& t = UiHandles();
    std::lock_guard lock(t.mutex);
    if (t.windows.count(hwnd.value) == 0) return false;
    t.styles[hwnd.value] = style;
    return true;
  };
  return p;
}

// Installed when the windowed layer is loaded.
const bool kUiGeometryInstalled = (SetWindowGeometryProvider(UiGeometryProvider()), true);

// Gives 0 both for a widget without the property and for a value that is not a number.
int ControlIdOf(const QWidget* widget) {
  bool ok = false;
  const int id = widget->property(kControlIdProperty).toInt(&ok);
  return ok ? id : 0;
}

// The command-update item of one menu entry.
class MenuCmdUI : public CmdUI {
 public:
  using CmdUI::CmdUI;
  // The base class is called first because it records that the handler decided the enabled state.
  // The menu is then addressed by position, as m_nIndex is an index and not a command id.
  void Enable(bool on) override {
    CmdUI::Enable(on);
    m_pMenu->EnableMenuItem(static_cast<unsigned>(m_nIndex), MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  }
  // A check value other than 0 shows the tick, so a third state of 2 looks the same as 1.
  void SetCheck(int check) override {
    CmdUI::SetCheck(check);
    m_pMenu->CheckMenuItem(static_cast<unsigned>(m_nIndex), MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
  }
  void SetText(std::string_view text) override {
    CmdUI::SetText(text);
    m_pMenu->SetItemText(m_nIndex, text);
  }
};

}  // namespace

// Without a menu behind the item only the fact that Enable was called is kept; the check and the
// text have nowhere to go. MenuCmdUI adds the real effect.
void CmdUI::Enable(bool) { enableChanged_ = true; }
void CmdUI::SetCheck(int) {}
void CmdUI::SetText(std::string_view) {}

Window::~Window() {
  if (hwnd_) {
    // The handle leaves the table and loses its user data before it is destroyed, so that a
    // message arriving meanwhile gets default handling in UiWindowProc and does not enter a Window
    // that is being torn down.
    ForgetUiHandle(hwnd_);
    SetWindowUserData(hwnd_, 0);
    plat::DestroyWindow(hwnd_);
  }
  // The item wrappers go while the controls below the widget still exist.
  items_.clear();
  if (ownsWidget_ && widget_) delete widget_.data();
}

// A widget of the wrong kind throws before widget_ is changed, so the earlier attachment stays in
// force. Attaching null only clears the pointer and does not call OnAttached.
void Window::Attach(QWidget* widget) {
  if (widget != nullptr && !AcceptsWidget(*widget)) {
    throw std::logic_error(DescribeForErrors() + ": control " + std::to_string(ControlIdOf(widget)) + " is a " +
                           widget->metaObject()->className() + ", which this control class cannot drive");
  }
  widget_ = widget;
  if (widget != nullptr) OnAttached();
}

// Hands the widget to the caller and gives up ownership with it, so the destructor will no longer
// delete it. A platform handle, if there is one, stays.
QWidget* Window::Detach() {
  QWidget* widget = widget_.data();
  widget_ = nullptr;
  ownsWidget_ = false;
  return widget;
}

bool Window::AcceptsWidget(const QWidget&) const { return true; }

// Unlike the destructor this leaves a Window that can be used again: handle and widget are both
// cleared. A second call finds no widget and returns false.
bool Window::DestroyWindow() {
  if (!widget_) return false;
  items_.clear();
  if (hwnd_) {
    ForgetUiHandle(hwnd_);
    SetWindowUserData(hwnd_, 0);
    plat::DestroyWindow(hwnd_);
    hwnd_ = WindowHandle{};
  }
  // Read before Detach, which resets the flag. Detaching first also means that code run by the
  // widget's deletion already sees this Window without a widget.
  const bool owns = ownsWidget_;
  QWidget* widget = Detach();
  if (owns) delete widget;
  return true;
}

int Window::GetDlgCtrlID() const { return widget_ ? ControlIdOf(widget_) : 0; }

void Window::SetDlgCtrlID(int id) {
  if (widget_) widget_->setProperty(kControlIdProperty, id);
}

// Picks the property that stands for the window text by the widget's class; whatever matches none
// of the cases gets a window title. GetWindowText tests the same classes in the same order, so the
// two must be changed together.
void Window::SetWindowText(std::string_view text) {
  if (!widget_) return;
  const QString q = ToQString(text);
  if (auto* button = qobject_cast<QAbstractButton*>(widget_)) return SetButtonText(*button, q);
  if (auto* group = qobject_cast<QGroupBox*>(widget_)) return group->setTitle(q);
  if (auto* line = qobject_cast<QLineEdit*>(widget_)) return line->setText(q);
  // Callers use CRLF and Qt's plain text uses LF: "a\r\nb" is stored as "a\nb", and GetWindowText
  // turns it back into "a\r\nb".
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget_)) return plain->setPlainText(QString(q).replace("\r\n", "\n"));
  if (auto* label = qobject_cast<QLabel*>(widget_)) return label->setText(q);
  widget_->setWindowTitle(q);
}

std::string Window::GetWindowText() const {
  if (!widget_) return {};
  if (auto* button = qobject_cast<QAbstractButton*>(widget_)) return ToUtf8(ButtonText(*button));
  if (auto* group = qobject_cast<QGroupBox*>(widget_)) return ToUtf8(group->title());
  if (auto* line = qobject_cast<QLineEdit*>(widget_)) return ToUtf8(line->text());
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget_)) return ToUtf8(plain->toPlainText().replace("\n", "\r\n"));
  if (auto* label = qobject_cast<QLabel*>(widget_)) return ToUtf8(label->text());
  return ToUtf8(widget_->windowTitle());
}

// Returns the previous state in the Win32 sense: true if the window was disabled before. Qt also
// counts a widget as disabled when its parent is.
bool Window::EnableWindow(bool enable) {
  if (!widget_) return false;
  const bool wasDisabled = !widget_->isEnabled();
  widget_->setEnabled(enable);
  return wasDisabled;
}

bool Window::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }

// Returns whether the window was visible before the call, not whether the command worked. SW_SHOW,
// SW_SHOWNORMAL and SW_SHOWNOACTIVATE all end in the plain show() of the default case.
bool Window::ShowWindow(int showCommand) {
  if (!widget_) return false;
  const bool wasVisible = widget_->isVisible();
  switch (showCommand) {
    case SW_HIDE: widget_->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget_->showMinimized(); break;
    case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
    case SW_RESTORE: widget_->showNormal(); break;
    default: widget_->show(); break;
  }
  return wasVisible;
}

bool Window::IsWindowVisible() const { return widget_ && widget_->isVisible(); }

void Window::SetFocus() {
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const { return widget_ && widget_->hasFocus(); }

void Window::SetFont(const Font& font) {
  if (widget_) widget_->setFont(font.qfont());
}

Font Window::GetFont() const { return widget_ ? Font(widget_->font()) : DefaultGuiFont(); }

void Window::MoveWindow(int x, int y, int width, int height, bool repaint) {
  if (!widget_) return;
  widget_->setGeometry(x, y, width, height);
  if (repaint) widget_->update();
}

void Window::MoveWindow(const Rect& rect, bool repaint) { MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint); }

// Built from the widget's own origin and size, so the title bar and frame of a top-level window
// are not included.
Rect Window::GetWindowRect() const {
  if (!widget_) return {};
  const QPoint origin = widget_->mapToGlobal(QPoint(0, 0));
  return Rect{origin.x(), origin.y(), origin.x() + widget_->width(), origin.y() + widget_->height()};
}

Rect Window::GetClientRect() const { return widget_ ? Rect{0, 0, widget_->width(), widget_->height()} : Rect{}; }

// Only the top left corner is mapped and the size is carried over. With the widget at screen (100,
// 50), {110, 60, 130, 70} becomes {10, 10, 30, 20}.
Rect Window::ScreenToClient(const Rect& rect) const {
  if (!widget_) return rect;
  const QPoint origin = widget_->mapFromGlobal(QPoint(rect.left, rect.top));
  return Rect{origin.x(), origin.y(), origin.x() + rect.Width(), origin.y() + rect.Height()};
}

Rect Window::ClientToScreen(const Rect& rect) const {
  if (!widget_) return rect;
  const QPoint origin = widget_->mapToGlobal(QPoint(rect.left, rect.top));
  return Rect{origin.x(), origin.y(), origin.x() + rect.Width(), origin.y() + rect.Height()};
}

// Centres over the given owner, else over the parent widget; if that one is missing or hidden,
// over the free area of the primary screen.
void Window::CenterWindow(Window* alternateOwner) {
  if (!widget_) return;
  QRect area;
  QWidget* owner = alternateOwner != nullptr ? alternateOwner->widget() : widget_->parentWidget();
  if (owner != nullptr && owner->isVisible()) {
    area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  // QRect's centre counts the last pixel as inside: for an owner at (100, 100) of 400 x 300 it is
  // (299, 249), so a 200 x 100 widget goes to (199, 199).
  const QPoint topLeft(area.center().x() - widget_->width() / 2, area.center().y() - widget_->height() / 2);
  // The point is in screen coordinates, while move() on a child widget expects those of its
  // parent.
  widget_->move(widget_->isWindow() ? topLeft : widget_->parentWidget()->mapFromGlobal(topLeft));
}

// Only schedules a repaint, and Qt may merge several such requests; UpdateWindow paints before it
// returns.
void Window::Invalidate(bool) {
  if (widget_) widget_->update();
}

void Window::UpdateWindow() {
  if (widget_) widget_->repaint();
}

// The lock covers the lookup only. The pointer is not owned by the caller and must not be kept
// beyond the life of the window.
Window* WindowFromUiHandle(WindowHandle hwnd) {
  UiHandleTable& t = UiHandles();
  std::lock_guard lock(t.mutex);
  const auto it = t.windows.find(hwnd.value);
  return it == t.windows.end() ? nullptr : it->second;
}

// The handle's title follows the widget's, as other programs find a window
// by its class and its current title.
void Window::FollowTitle() {
  // The widget is also the context object, so the connection ends with it. The handle is captured
  // by value, which keeps the handler independent of this Window object.
  QObject::connect(widget_, &QWidget::windowTitleChanged, widget_,
                   [hwnd = hwnd_](const QString& title) { (void)plat::SetWindowText(hwnd, ToUtf8(title)); });
}

// Makes the handle on first demand, so a window that never posts, sends or times anything needs
// none. Without a widget and an earlier handle the result is null.
WindowHandle Window::GetSafeHwnd() {
  if (hwnd_ || !widget_) return hwnd_;
  RegisterUiClass();
  hwnd_ = plat::CreateWindow(kWindowClass, ToUtf8(widget_->windowTitle()));
  if (hwnd_) {
    SetWindowUserData(hwnd_, reinterpret_cast<LParam>(this));
    RememberUiHandle(hwnd_, this);
    FollowTitle();
  }
  return hwnd_;
}

// Has to come before the first use of GetSafeHwnd, PostMessage, SendMessage or SetTimer, since
// those would already have made a handle of the default class; a second handle is refused with
// InvalidParameter.
bool Window::CreateHandleOfClass(std::string_view className) {
  if (hwnd_ || !widget_) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  hwnd_ = plat::CreateWindow(className, ToUtf8(widget_->windowTitle()));
  if (!hwnd_) return false;
  SetWindowUserData(hwnd_, reinterpret_cast<LParam>(this));
  RememberUiHandle(hwnd_, this);
  FollowTitle();
  return true;
}

// Gives window classes other than the default one the same procedure. It relies on the user data
// that CreateHandleOfClass stores.
LResult Window::ClassWindowProc(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  return UiWindowProc(hwnd, message, wParam, lParam);
}

bool Window::PostMessage(MessageId message, WParam wParam, LParam lParam) {
  const WindowHandle hwnd = GetSafeHwnd();
  return hwnd && plat::PostMessage(hwnd, message, wParam, lParam);
}

LResult Window::SendMessage(MessageId message, WParam wParam, LParam lParam) {
  const WindowHandle hwnd = GetSafeHwnd();
  return hwnd ? plat::SendMessage(hwnd, message, wParam, lParam) : 0;
}

std::uintptr_t Window::SetTimer(std::uintptr_t id, std::uint32_t elapseMs) {
  const WindowHandle hwnd = GetSafeHwnd();
  return hwnd ? plat::SetTimer(hwnd, id, elapseMs) : 0;
}

// Does not make a handle: SetTimer needs one, so without a handle there is no timer to stop.
bool Window::KillTimer(std::uintptr_t id) { return hwnd_ && plat::KillTimer(hwnd_, id); }

// The message map comes first and its result is final, so an entry there for WM_COMMAND, WM_TIMER
// or WM_CLOSE replaces the handling below.
LResult Window::WindowProc(MessageId message, WParam wParam, LParam lParam) {
  LResult result = 0;
  if (map_.DispatchMessage(message, wParam, lParam, result)) return result;
  switch (message) {
    // Follows the convention that 0 means handled; 1 tells the sender that nobody on the route
    // took the command.
    case WM_COMMAND: return OnCommand(LoWord(wParam), HiWord(wParam)) ? 0 : 1;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NotifyHeader*>(lParam);
      // The return value is not needed here: result stays 0 unless a handler wrote to it.
      if (header != nullptr) OnNotify(*header, result);
      return result;
    }
    case WM_TIMER: OnTimer(static_cast<std::uintptr_t>(wParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command for itself, so they are masked off before
      // comparing: 0xF122 counts as 0xF120.
      if ((wParam & 0xFFF0) == SC_RESTORE) RestoreToFront();
      return 0;
    default: return 0;
  }
}

// Acts on the top-level window that contains the widget. A minimized window is shown first, since
// raising alone would not bring it back.
void Window::RestoreToFront() {
  QWidget* window = widget() != nullptr ? widget()->window() : nullptr;
  if (window == nullptr) return;
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

bool Window::OnCommand(unsigned id, unsigned code) { return OnCmdMsg(id, code); }

// The own map wins; only a command it does not take goes on to commandRoute_, which repeats the
// same steps. The chain of routes must end in null.
bool Window::OnCmdMsg(unsigned id, unsigned code) {
  if (map_.DispatchCommand(id, code)) return true;
  return commandRoute_ != nullptr && commandRoute_->OnCmdMsg(id, code);
}

bool Window::OnNotify(NotifyHeader& header, LResult& result) { return map_.DispatchNotify(header, result); }

void Window::OnClose() { DestroyWindow(); }

// Packs the id into the low word and the code into the high word: id 1001 with EN_CHANGE gives
// 0x030003E9. Only 16 bits of the id survive, so IDC_STATIC (-1) arrives as 65535.
void Window::ReportCommand(unsigned id, unsigned code) {
  // Straight through the window procedure: the handle is not needed for a
  // synchronous call on the UI thread.
  WindowProc(WM_COMMAND, MakeWParam(id, code), 0);
}

// Passes the header by address, which works because the call is synchronous: a header on the
// caller's stack outlives it, and a handler must not keep the pointer.
LResult Window::ReportNotify(NotifyHeader& header) {
  return WindowProc(WM_NOTIFY, static_cast<WParam>(header.idFrom), reinterpret_cast<LParam>(&header));
}

// Offers the item to each message map along the command route and stops at the first that has an
// update handler for it.
bool Window::UpdateOneItem(CmdUI& cmdUI) {
  for (Window* target = this; target != nullptr; target = target->commandRoute_) {
    if (target->map_.DispatchUpdate(cmdUI)) return true;
  }
  return false;
}

void Window::UpdateMenuItems(Menu& menu, bool autoDisable) {
  // The count is asked again on each pass because an update handler may add or remove items.
  for (int index = 0; index < menu.GetMenuItemCount(); ++index) {
    const unsigned state = menu.GetMenuState(static_cast<unsigned>(index), MF_BYPOSITION);
    if ((state & (MF_SEPARATOR | MF_POPUP)) != 0) continue;
    const unsigned id = menu.GetMenuItemID(index);
    // Taken before the handler runs. With 5 items, if the handler at index 2 removes its own item,
    // 4 are left, index drops to 1 and the loop raises it to 2, where the former item 3 now
    // stands. Items that a handler adds are stepped over in the same way.
    const int countBefore = menu.GetMenuItemCount();
    MenuCmdUI cmdUI(id, &menu, index);
    const bool updated = UpdateOneItem(cmdUI);
    // An item without an update handler is greyed when no map on the route has a command handler
    // for its id. One that has an update handler is left as that handler set it.
    if (!updated && autoDisable) {
      bool handled = false;
      for (Window* target = this; target != nullptr && !handled; target = target->commandRoute_) {
        handled = target->map_.HasCommand(id);
      }
      if (!handled) menu.EnableMenuItem(static_cast<unsigned>(index), MF_BYPOSITION | MF_GRAYED);
    }
    // An update that removed items: go on with the item that now follows.
    index -= countBefore - menu.GetMenuItemCount();
  }
}

namespace {

// Whether the object was given a control id. Asked of its own properties
// first: a property asked by name is looked for among the class's declared
// ones before, and most widgets below a window (viewports, scroll bars, the
// parts of combo boxes) have none of their own.
bool HasControlId(const QObject& object) {
  const QList<QByteArray> names = object.dynamicPropertyNames();
  return std::any_of(names.begin(), names.end(), [](const QByteArray& name) { return name == kControlIdProperty; });
}

// The first widget below `parent`, in the order findChildren lists them
// (each child before its own children), whose control id is `id`. The walk
// stops at the match and asks each widget's property once: a panel asks its
// controls by id at every change it shows.
QWidget* FindControlBelow(const QObject& parent, int id) {
  // Visits plain objects as well as widgets, since a control may sit below either. If an id occurs
  // twice, the first in this order wins.
  for (QObject* child : parent.children()) {
    if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && HasControlId(*widget)) {
      const QVariant value = widget->property(kControlIdProperty);
      if (value.isValid()) {
        bool ok = false;
        const int own = value.toInt(&ok);
        // A value that is not a number counts as id 0, the same reading as in ControlIdOf.
        if ((ok ? own : 0) == id) return widget;
      }
    }
    if (QWidget* found = FindControlBelow(*child, id)) return found;
  }
  return nullptr;
}

}  // namespace

QWidget* Window::FindControl(int id) const {
  return widget_ ? FindControlBelow(*widget_, id) : nullptr;
}

// For callers that cannot go on without the control: a missing one throws, where FindControl
// returns null.
QWidget& Window::Control(int id) const {
  QWidget* control = FindControl(id);
  if (control == nullptr) {
    throw MissingControlError(DescribeForErrors() + " has no control " + std::to_string(id));
  }
  return *control;
}

// Item yields a reference, so the pointer is never null and the two text methods below use it
// without a test.
Window* Window::GetDlgItem(int id) { return &Item<Window>(id); }

void Window::SetDlgItemText(int id, std::string_view text) { GetDlgItem(id)->SetWindowText(text); }

std::string Window::GetDlgItemText(int id) { return GetDlgItem(id)->GetWindowText(); }

void Window::CheckDlgButton(int id, int state) {
  auto* button = qobject_cast<QAbstractButton*>(&Control(id));
  if (button == nullptr) throw std::logic_error(DescribeForErrors() + ": control " + std::to_string(id) + " is no button");
  // Only a check box has a third state. For other buttons BST_INDETERMINATE differs from
  // BST_CHECKED, so they end up cleared.
  if (auto* box = qobject_cast<QCheckBox*>(button); box != nullptr && state == BST_INDETERMINATE) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return;
  }
  button->setChecked(state == BST_CHECKED);
}

int Window::IsDlgButtonChecked(int id) {
  auto* button = qobject_cast<QAbstractButton*>(&Control(id));
  if (button == nullptr) throw std::logic_error(DescribeForErrors() + ": control " + std::to_string(id) + " is no button");
  // Asked before isChecked(), which cannot tell a partly checked box from a checked one.
  if (auto* box = qobject_cast<QCheckBox*>(button); box != nullptr && box->checkState() == Qt::PartiallyChecked) {
    return BST_INDETERMINATE;
  }
  return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// Both ends of the range are included, and ids without a button are skipped. CheckRadioButton(10,
// 12, 11) sets 11 and clears 10 and 12; a check outside the range clears the whole range.
void Window::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    QWidget* control = FindControl(id);
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button == nullptr) continue;
    // Exclusive buttons refuse to be cleared one by one; set the group as a whole.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(id == check);
    button->setAutoExclusive(exclusive);
  }
}

// Returns the lowest checked id of the range, or 0 if none is checked.
int Window::GetCheckedRadioButton(int first, int last) {
  for (int id = first; id <= last; ++id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(id));
    if (button != nullptr && button->isChecked()) return id;
  }
  return 0;
}

void Window::ConnectControlNotifications() {
  if (!widget_) return;
  for (QWidget* child : widget_->findChildren<QWidget*>()) {
    if (!child->property(kControlIdProperty).isValid() || child->property(kConnectedProperty).toBool()) continue;
    // Without this mark a second call would connect the control again and each click would be
    // reported twice. The id is captured by value here, so changing it later does not change what
    // is reported.
    child->setProperty(kConnectedProperty, true);
    ConnectOne(child, static_cast<unsigned>(ControlIdOf(child)));
  }
}

void Window::ConnectOne(QWidget* widget, unsigned id) {
  auto notify = [this, id](int code) {
    // The handle is null because controls have none of their own; handlers tell the sender by its
    // id.
    NotifyHeader header{WindowHandle{}, id, code};
    ReportNotify(header);
  };
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // clicked, unlike toggled, is not sent by setChecked(), so CheckDlgButton and CheckRadioButton
    // cause no BN_CLICKED.
    QObject::connect(button, &QAbstractButton::clicked, button, [this, id] { ReportCommand(id, BN_CLICKED); });
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (line->property("digitsOnly").toBool()) Edit(line).SetDigitsOnly(true);
    // textChanged also comes when code sets a new text, so SetWindowText on this control leads to
    // EN_CHANGE. A handler that sets text itself must expect to be entered again.
    QObject::connect(line, &QLineEdit::textChanged, line, [this, id] { ReportCommand(id, EN_CHANGE); });
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [this, id] { ReportCommand(id, EN_CHANGE); });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // activated is sent for the user's choice only; selecting an entry from code reports nothing.
    QObject::connect(combo, &QComboBox::activated, combo, [this, id] { ReportCommand(id, CBN_SELCHANGE); });
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, id] { ReportCommand(id, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this, id] { ReportCommand(id, LBN_DBLCLK); });
  } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
    QObject::connect(tabs, &QTabBar::currentChanged, tabs, [notify] { notify(TCN_SELCHANGE); });
  } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [notify] { notify(TVN_SELCHANGED); });
  } else if (auto* date = qobject_cast<QDateTimeEdit*>(widget)) {
    QObject::connect(date, &QDateTimeEdit::dateTimeChanged, date, [notify] { notify(DTN_DATETIMECHANGE); });
  } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
    // WM_HSCROLL / WM_VSCROLL with SB_THUMBPOSITION (4) and the position;
    // lParam carries the control id, as there is no control handle.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this, id, slider](int value) {
      const MessageId message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
      // Position 50 gives 0x00320004. The high word holds 16 bits, so -5 arrives as 65531 and the
      // receiver has to read it as signed.
      WindowProc(message, MakeWParam(4, static_cast<unsigned>(value)), static_cast<LParam>(id));
    });
  }
  // Report lists connect themselves when their wrapper attaches (ReportList.h).
}

// Works without a widget too, as error texts may be built after the window was destroyed.
std::string Window::DescribeForErrors() const {
  if (!widget_) return "window (destroyed)";
  return std::string("window \"") + ToUtf8(widget_->objectName()) + "\"";
}

// Starts at the widget itself and climbs through its parents, so for a control inside a window the
// nearest marked ancestor decides. A property holding 0 also counts as marked: the search stops
// there and returns null.
Window* WindowFromWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant v = w->property(kWindowProperty);
    if (v.isValid()) return reinterpret_cast<Window*>(v.value<quintptr>());
  }
  return nullptr;
}

// Stores a bare address without ownership, so the entry must be replaced before the Window goes
// away while the widget lives on.
void SetWindowForWidget(QWidget* widget, Window* window) {
  widget->setProperty(kWindowProperty, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
}

}  // namespace plat::ui
