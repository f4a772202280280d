#pragma once
// A window of the program (the framework's CWnd): a Qt widget seen through
// the calls the window code makes - numeric control ids, text, enable, show,
// move, geometry, timers, posted messages - and the message map that binds
// commands, control notifications and window messages to its handlers.
//
// A Window is attached to a widget it may or may not own (dialogs and
// popups own theirs; control wrappers only look at a widget of their
// dialog). The widget may go away under Qt; every call then does nothing
// and answers "no window" (IsWindow() false, empty texts, false results).
//
// Messages. GetSafeHwnd() gives the window a handle of the platform's
// message queues (platform/messages): worker threads PostMessage to it, and
// the message runs on the UI thread, through WindowProc, into the map.
// Timers (SetTimer) arrive the same way as WM_TIMER. Controls report to the
// window that holds them: a click, an edit change, a selection change come
// in as WM_COMMAND (id, code) or WM_NOTIFY, synchronously, as in Win32.
//
// Controls by id. Every widget of a template carries its numeric id in the
// dynamic property "ctrlId" (the dialog templates' ids). Control(id),
// GetDlgItem(id) and Item<T>(id) throw MissingControlError when the window
// has no such control, so that a template that lacks a control the code
// uses fails where it is first used in a test, never silently at a user's
// click; FindControl(id) is the quiet probe. Item<T> also refuses a widget
// of the wrong kind (an edit asked for where the template has a button).
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/messages/MessageTypes.h"
#include "platform/ui/Font.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {

class Menu;

class MissingControlError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The name of the dynamic property that holds a widget's control id.
inline constexpr char kControlIdProperty[] = "ctrlId";

class Window {
 public:
  Window() = default;
  explicit Window(QWidget* widget) { Attach(widget); }
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Looks at `widget` without owning it; a wrapper refuses a widget of a
  // kind it cannot drive (std::logic_error).
  void Attach(QWidget* widget);
  QWidget* Detach();
  [[nodiscard]] QWidget* widget() const { return widget_.data(); }
  // A minimised window shown again, raised and activated (what WM_SYSCOMMAND
  // SC_RESTORE does, also when another program posts it).
  void RestoreToFront();
  [[nodiscard]] bool IsWindow() const { return !widget_.isNull(); }
  // Whether this wrapper can drive the widget (control classes narrow it).
  [[nodiscard]] virtual bool AcceptsWidget(const QWidget& widget) const;
  // Destroys an owned widget (and the platform handle); a wrapper of a
  // widget it does not own just lets go.
  virtual bool DestroyWindow();

  // --- identity and state ---
  [[nodiscard]] int GetDlgCtrlID() const;
  void SetDlgCtrlID(int id);
  void SetWindowText(std::string_view text);
  [[nodiscard]] virtual std::string GetWindowText() const;
  // Returns whether the window was disabled before, as Win32 does.
  bool EnableWindow(bool enable = true);
  [[nodiscard]] bool IsWindowEnabled() const;
  // Returns whether it was visible before.
  bool ShowWindow(int showCommand);
  [[nodiscard]] bool IsWindowVisible() const;
  void SetFocus();
  [[nodiscard]] bool HasFocus() const;
  void SetFont(const Font& font);
  [[nodiscard]] Font GetFont() const;
  [[nodiscard]] Window* GetParent() const { return parent_; }
  void SetParentWindow(Window* parent) { parent_ = parent; }

  // --- geometry (top-level windows: screen coordinates; children: the parent's client) ---
  void MoveWindow(int x, int y, int width, int height, bool repaint = true);
  void MoveWindow(const Rect& rect, bool repaint = true);
  [[nodiscard]] Rect GetWindowRect() const;  // always in screen coordinates
  [[nodiscard]] Rect GetClientRect() const;  // origin 0, 0
  [[nodiscard]] Rect ScreenToClient(const Rect& rect) const;
  [[nodiscard]] Rect ClientToScreen(const Rect& rect) const;
  void CenterWindow(Window* alternateOwner = nullptr);
  virtual void Invalidate(bool erase = true);
  void UpdateWindow();

  // --- messages and timers ---
  [[nodiscard]] WindowHandle GetSafeHwnd();
  // Makes the window's handle of the program's class `className` instead of
  // the platform's own, so that other programs find it by that class
  // (FindWindow) and its title, which follows the widget's. The class must be registered with ClassWindowProc as its
  // procedure. False when the window has a handle already or the class
  // does not exist (LastError() tells).
  bool CreateHandleOfClass(std::string_view className);
  // The procedure for such a class: every message goes to the Window the
  // handle belongs to (DefWindowProc when it is gone).
  static LResult ClassWindowProc(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);
  bool PostMessage(MessageId message, WParam wParam = 0, LParam lParam = 0);
  LResult SendMessage(MessageId message, WParam wParam = 0, LParam lParam = 0);
  std::uintptr_t SetTimer(std::uintptr_t id, std::uint32_t elapseMs);
  bool KillTimer(std::uintptr_t id);

  [[nodiscard]] MessageMap& messageMap() { return map_; }
  // Every message of the window's handle, and the control notifications:
  // the map first, then the virtual handlers below.
  virtual LResult WindowProc(MessageId message, WParam wParam, LParam lParam);
  // WM_COMMAND: true when something handled it.
  virtual bool OnCommand(unsigned id, unsigned code);
  // The map, then the next target of the command route.
  bool OnCmdMsg(unsigned id, unsigned code);
  virtual bool OnNotify(NotifyHeader& header, LResult& result);
  // Commands this window's map does not handle go on to `next` (frame to
  // view to document, in the framework's order).
  void SetCommandRoute(Window* next) { commandRoute_ = next; }
  // The command-update pass before `menu` is shown: every item asks the
  // update handlers along the command route; with autoDisable, a command
  // item nobody handles or updates is greyed (the frames' rule), otherwise
  // it keeps its state.
  void UpdateMenuItems(Menu& menu, bool autoDisable = false);
  // One command's update along the command route, for a CmdUI of the
  // caller's (one without a menu tests the state before a command runs);
  // false when nobody updates it.
  bool UpdateOneItem(CmdUI& cmdUI);

  // --- controls by id ---
  [[nodiscard]] QWidget* FindControl(int id) const;
  [[nodiscard]] QWidget& Control(int id) const;
  Window* GetDlgItem(int id);
  template <class T>
  T& Item(int id);
  void SetDlgItemText(int id, std::string_view text);
  [[nodiscard]] std::string GetDlgItemText(int id);
  void CheckDlgButton(int id, int state);
  [[nodiscard]] int IsDlgButtonChecked(int id);
  // Checks `check` and clears the other radio buttons first..last.
  void CheckRadioButton(int first, int last, int check);
  // The checked one of first..last, 0 when none is.
  [[nodiscard]] int GetCheckedRadioButton(int first, int last);

  // Makes the widgets with ids report their notifications to this window.
  void ConnectControlNotifications();
  // A control reports WM_COMMAND (id, code) or WM_NOTIFY to this window,
  // through WindowProc, synchronously.
  void ReportCommand(unsigned id, unsigned code);
  LResult ReportNotify(NotifyHeader& header);

  // What the messages say about this window in errors ("dialog 215").
  [[nodiscard]] virtual std::string DescribeForErrors() const;

 protected:
  virtual void OnTimer(std::uintptr_t id) {}
  virtual void OnClose();
  // Called when Attach took a widget: wrappers set the widget up here.
  virtual void OnAttached() {}
  void SetOwnsWidget(bool owns) { ownsWidget_ = owns; }

 private:
  friend class WindowAccess;
  void ConnectOne(QWidget* widget, unsigned id);
  void FollowTitle();

  QPointer<QWidget> widget_;
  bool ownsWidget_ = false;
  Window* parent_ = nullptr;
  Window* commandRoute_ = nullptr;
  WindowHandle hwnd_;
  MessageMap map_;
  std::map<int, std::unique_ptr<Window>> items_;
};

// The Window that owns the top-level widget `widget` belongs to (a dialog,
// a frame), or null.
[[nodiscard]] Window* WindowFromWidget(const QWidget* widget);
// Remembers `window` as the object behind `widget`.
void SetWindowForWidget(QWidget* widget, Window* window);

template <class T>
T& Window::Item(int id) {
  auto it = items_.find(id);
  if (it != items_.end()) {
    if (auto* typed = dynamic_cast<T*>(it->second.get()); typed != nullptr && typed->widget() != nullptr) return *typed;
  }
  auto item = std::make_unique<T>();
  item->SetParentWindow(this);
  item->Attach(&Control(id));
  T& ref = *item;
  items_[id] = std::move(item);
  return ref;
}

}  // namespace plat::ui
