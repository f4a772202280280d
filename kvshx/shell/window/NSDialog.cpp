/*
 * Runs the framework's dialogs on Qt widgets while the objects behind them go on speaking in
 * window messages. DoModal and CreateModeless look up a template and build an NSDialogHost, which
 * makes a window handle beside the widgets, enters it in the handle map and binds the object with
 * WM_NS_INITDIALOG; from then on commands, paints, resizes, closes and list or tab changes are
 * sent to that handle. The NS functions go the other way, from handle to host to control. Key
 * presses pass one application-wide filter on their way to NSIsDialogMessage. WM_NCDESTROY takes
 * the host out of the map, after which the helpers no longer find the dialog.
 */
#include "kvshx/shell/window/NSDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSlider>
#include <QTabBar>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <utility>

#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/WindowFromHandle.h"

namespace kvshx {
namespace {

// The class name picks the window procedure: the filter classes end in NSWindowProc, the plain
// ones in NSModalDialogProc. The two child classes differ in that their creation messages are
// answered before the framework's procedure sees them.
constexpr char kNSFilterDialogClass[] = "NSDialog_NSClass";
constexpr char kNSPlainDialogClass[] = "NSModalDialog_NSClass";
// A dialog without controls standing in a window tree (a pane of a view).
constexpr char kNSFilterChildDialogClass[] = "NSChildDialog_NSClass";
constexpr char kNSPlainChildDialogClass[] = "NSModalChildDialog_NSClass";
constexpr plat::MessageId kNSDialogKeyDown = 0x0100;
// Key codes as they arrive in wParam of kNSDialogKeyDown; NSIsDialogMessage acts on these three
// and leaves other keys to the focused control.
constexpr plat::WParam kNSDialogVkTab = 0x09, kNSDialogVkReturn = 0x0D, kNSDialogVkEscape = 0x1B;
// The ids NSIsDialogMessage sends as WM_NS_COMMAND: OK for an Enter that finds no button to press,
// Cancel for Escape.
constexpr int kNSDialogIdOk = 1, kNSDialogIdCancel = 2;

class NSDialogHost;

// Open dialogs by handle (UI thread only).
std::unordered_map<NSWindowHandle, NSDialogHost*>& NSDialogHosts() {
  // The pointers do not own their hosts. OnInitDialog enters a host before its object hears of the
  // dialog; CloseHandle and NSDialogHandleGone take it out.
  static std::unordered_map<NSWindowHandle, NSDialogHost*> hosts;
  return hosts;
}
// Modeless dialogs own their host until their window goes.
std::unordered_map<NSWindowHandle, std::unique_ptr<NSDialogHost>>& NSModelessHosts() {
  // CreateModeless moves the host in once it is created and shown; NSDialogHandleGone moves it out
  // again when the handle's window is destroyed. Modal hosts do not stand here, since DoModal
  // keeps them on its stack.
  static std::unordered_map<NSWindowHandle, std::unique_ptr<NSDialogHost>> hosts;
  return hosts;
}

// Null for a handle without a widget dialog, which includes the child dialogs of
// CreateNSChildDialog: they are not entered in the map. Callers take null as "a window of the
// tree" or as "nothing to do".
NSDialogHost* NSHostOf(NSWindowHandle hDlg) {
  const auto found = NSDialogHosts().find(hDlg);
  return found != NSDialogHosts().end() ? found->second : nullptr;
}

// Declared ahead because the class procedures call it, while its body needs the complete
// NSDialogHost.
void NSDialogHandleGone(NSWindowHandle hDlg);

// The framework's procedure runs first, so the bound object handles WM_NCDESTROY while its handle
// still leads to the host; the host is dropped after that.
plat::LResult NSFilterDialogClassProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  const plat::LResult result = NSWindowProc(hWnd, message, wParam, lParam);
  if (message == plat::WM_NCDESTROY) NSDialogHandleGone(hWnd);
  return result;
}

// The same order as in NSFilterDialogClassProc, for dialogs made without the keyboard filter.
plat::LResult NSPlainDialogClassProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                     plat::LParam lParam) {
  const plat::LResult result = NSModalDialogProc(hWnd, message, wParam, lParam);
  if (message == plat::WM_NCDESTROY) NSDialogHandleGone(hWnd);
  return result;
}

// Registered again by each dialog (a second registration fails and changes
// nothing), so that the classes come back after the module's detach took
// them away (UnRegisterNSDialogClasses).
void RegisterNSDialogClasses() {
  (void)plat::RegisterClass(plat::WindowClass{kNSFilterDialogClass, &NSFilterDialogClassProc, false});
  (void)plat::RegisterClass(plat::WindowClass{kNSPlainDialogClass, &NSPlainDialogClassProc, false});
}

// A child dialog is made as a window of the tree and bound at WM_INITDIALOG
// as every dialog is: its creation carries no object.
plat::LResult NSChildDialogClassProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                     plat::LParam lParam, bool withFilter) {
  // A nonzero answer to WM_NCCREATE and zero to WM_CREATE both let the creation go on. The two are
  // kept from the framework's procedure because no object is bound to the handle yet.
  if (message == plat::WM_NCCREATE) return 1;
  if (message == plat::WM_CREATE) return 0;
  return withFilter ? NSWindowProc(hWnd, message, wParam, lParam) : NSModalDialogProc(hWnd, message, wParam, lParam);
}
// A class procedure has no room for the extra flag, so each class gets a lambda without captures
// that fixes it.
void RegisterNSChildDialogClasses() {
  (void)plat::RegisterClass(plat::WindowClass{
      kNSFilterChildDialogClass,
      [](NSWindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) { return NSChildDialogClassProc(h, m, w, l, true); },
      false});
  (void)plat::RegisterClass(plat::WindowClass{
      kNSPlainChildDialogClass,
      [](NSWindowHandle h, plat::MessageId m, plat::WParam w, plat::LParam l) { return NSChildDialogClassProc(h, m, w, l, false); },
      false});
}

void InstallNSDialogKeyboard();

QWidget* NSParentWidget(NSWindowHandle parent);

// The windowed layer's dialog of a framework object: the template's
// widgets, the handle the object is bound to, and what happens on screen
// turned into the handle's messages.
class NSDialogHost final : public plat::ui::Dialog {
 public:
  // The base gets no parent here; the parent widget is set in OnInitDialog, where the dialog's
  // window flags can be carried over. The object is held by reference and must outlive the host.
  NSDialogHost(const plat::ui::DialogTemplate& dialogTemplate, QWidget* parentWidget, CNSWindow& object,
               bool keyboardFilter)
      : Dialog(dialogTemplate, nullptr), object_(object), keyboardFilter_(keyboardFilter),
        parentWidget_(parentWidget) {}
  // Closes the handle while the host's own members still exist, because destroying the window
  // sends messages that come back to them.
  ~NSDialogHost() override { CloseHandle(); }

  [[nodiscard]] NSWindowHandle Handle() const { return hDlg_; }
  // Non-null just while OnEraseBackground sends WM_NS_PAINT; NSBeginPaint hands it to the object.
  [[nodiscard]] plat::ui::DeviceContext* PaintSurface() const { return paintDc_; }
  // Set before the dialog is ended, so that CloseFilter does not ask the object again with
  // WM_NS_CLOSE when the ending brings a close event.
  void MarkEnded() { endedByObject_ = true; }
  // Gives the focus now and remembers the control, so CloseFilter can give it once more when the
  // dialog comes on screen.
  void FocusWhenShown(QWidget* item) {
    initialFocus_ = item;
    item->setFocus(Qt::OtherFocusReason);
  }
  [[nodiscard]] bool EndedByObject() const { return endedByObject_; }
  // For the moment the window is already gone: with an empty handle CloseHandle returns at once
  // and no further messages are sent.
  void ForgetHandle() { hDlg_ = {}; }

  // The handle goes before the widgets, so the object's handlers for the destroy messages can
  // still read the controls.
  bool DestroyWindow() override {
    CloseHandle();
    return Dialog::DestroyWindow();
  }

 protected:
  // The order matters: the classes must be registered before the window is created, and the handle
  // must be in the map and the lists wired before WM_NS_INITDIALOG, whose handler may already use
  // the helpers that look the dialog up by handle.
  bool OnInitDialog() override {
    RegisterNSDialogClasses();
    if (QWidget* dialog = widget(); dialog != nullptr) {
      // Passing the flags keeps the dialog a window of its own; setParent without them would turn
      // it into a plain child widget inside the parent.
      if (parentWidget_ != nullptr) dialog->setParent(parentWidget_, dialog->windowFlags());
      dialog->installEventFilter(&closeFilter_);
    }
    if (keyboardFilter_) InstallNSDialogKeyboard();
    hDlg_ = plat::CreateWindow(keyboardFilter_ ? kNSFilterDialogClass : kNSPlainDialogClass);
    // Without a handle there is nothing to bind the object to, so the dialog ends with -1. The
    // handle stays empty, which is how CreateModeless learns of the failure.
    if (!hDlg_) {
      EndDialog(-1);
      return false;
    }
    // From here on NSHostOf finds the dialog, so the object can fill its controls while it handles
    // WM_NS_INITDIALOG.
    NSDialogHosts()[hDlg_] = this;
    // As the signals are connected before the object fills the lists, a selection it makes in its
    // WM_NS_INITDIALOG handler already comes back as WM_NS_NOTIFY.
    WireListViews();
    (void)plat::SendMessage(hDlg_, WM_NS_INITDIALOG, 0, reinterpret_cast<plat::LParam>(&object_));
    return true;
  }

  // The control's id travels in wParam with the code and again alone in lParam, where Win32 would
  // put the control's window handle. The object's answer is dropped.
  bool OnCommand(unsigned id, unsigned code) override {
    if (hDlg_) (void)plat::SendMessage(hDlg_, WM_NS_COMMAND, plat::ui::MakeWParam(id, code), id);
    return true;
  }

  // Lets the object paint the background through its WM_NS_PAINT handler, then draws the tree
  // windows standing on the dialog. Without a handle it answers false and paints nothing.
  bool OnEraseBackground(plat::ui::DeviceContext& dc) override {
    if (!hDlg_) return false;
    // The surface is lent for the length of the message: SendMessage returns after the object has
    // painted, and the pointer is cleared before this call's device context can go.
    paintDc_ = &dc;
    (void)plat::SendMessage(hDlg_, WM_NS_PAINT, 0, 0);
    paintDc_ = nullptr;
    // The framework's own controls on the dialog (the banner's label) draw
    // over its background, each painted as a tree of its own at its place.
    for (NSWindowHandle child : plat::GetChildWindows(hDlg_)) {
      plat::WindowRect placed;
      // Child dialogs with a host of their own are painted by their widgets; hidden windows and
      // those without a placement have nothing to draw.
      if (NSHostOf(child) != nullptr || !plat::IsWindowVisible(child) || !plat::GetWindowPlacementRect(child, placed))
        continue;
      // Each child paints from its own 0,0, so a child placed at 10,5 needs the painter moved by
      // that much. Saving and restoring around it keeps one child's offset from adding to the next
      // one's.
      dc.painter().save();
      dc.painter().translate(placed.left, placed.top);
      NSPaintWindowTree(child, dc.painter());
      dc.painter().restore();
    }
    return true;
  }

  // The brush the object returns serves as a yes or no: 0 leaves the control with its default
  // colours, another value takes over the background mode set in the NSStaticDC. That structure
  // lives on the stack and is valid during the message alone.
  std::optional<plat::ui::StaticColors> OnCtlColorStatic(int controlId) override {
    if (!hDlg_) return std::nullopt;
    NSStaticDC dc;
    const plat::LResult brush = plat::SendMessage(hDlg_, WM_NS_CTLCOLORSTATIC, reinterpret_cast<plat::WParam>(&dc),
                                                  static_cast<plat::LParam>(controlId));
    if (brush == 0) return std::nullopt;
    plat::ui::StaticColors colors;
    colors.transparent = dc.bkMode == plat::ui::TRANSPARENT;
    return colors;
  }

 private:
  // The close box: WM_CLOSE to the object first; IDCANCEL only when that did not end the dialog.
  class CloseFilter : public QObject {
   public:
    explicit CloseFilter(NSDialogHost& host) : host_(host) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      // Width goes in the low 16 bits and height in the high 16: 640 by 480 gives 0x01E00280. The
      // event is not consumed, so Qt still lays the dialog out.
      if (event->type() == QEvent::Resize && host_.hDlg_) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        (void)plat::SendMessage(host_.hDlg_, WM_NS_SIZE, 0,
                                plat::LParam((std::uint32_t(size.width()) & 0xFFFF) |
                                             ((std::uint32_t(size.height()) & 0xFFFF) << 16)));
      }
      // Focus requested before the dialog was visible is given again here.
      if (event->type() == QEvent::Show && host_.initialFocus_) {
        // The focus the object gave at WM_INITDIALOG, once the dialog is on screen.
        host_.initialFocus_->setFocus(Qt::OtherFocusReason);
        // Cleared after the first showing, so hiding and showing the dialog later leaves the focus
        // where the user had it.
        host_.initialFocus_.clear();
      }
      // Events other than a close pass on untouched, and so does the close of a dialog already
      // ended, which the object must not be asked about a second time.
      if (event->type() != QEvent::Close || !host_.hDlg_ || host_.endedByObject_) return QObject::eventFilter(watched, event);
      (void)plat::SendMessage(host_.hDlg_, WM_NS_CLOSE, 0, 0);
      if (host_.endedByObject_ || !host_.hDlg_) {
        event->accept();
        return true;
      }
      return false;
    }

   private:
    NSDialogHost& host_;
  };

  // The template's list views tell the dialog of their rows as a list view
  // tells its parent: WM_NOTIFY with the list's id.
  void WireListViews() {
    QWidget* dialog = widget();
    if (dialog == nullptr) return;
    for (QTreeWidget* list : dialog->findChildren<QTreeWidget*>()) {
      // Read once and captured by value in the handlers below. A widget without the property reads
      // as id 0.
      const int id = list->property("ctrlId").toInt();
      list->installEventFilter(&listKeys_);
      // Using the dialog as context ends the connection together with its widgets. The notice
      // carries the current row, -1 when there is none, and leaves the changed flags at 0, which
      // tells it from a check box notice under the same code.
      QObject::connect(list, &QTreeWidget::itemSelectionChanged, dialog, [this, list, id] {
        Notify(id, NS_LVN_ITEMCHANGED, list->indexOfTopLevelItem(list->currentItem()));
      });
      QObject::connect(list, &QTreeWidget::itemDoubleClicked, dialog, [this, list, id](QTreeWidgetItem* item, int) {
        Notify(id, NS_NM_DBLCLK, list->indexOfTopLevelItem(item));
      });
      // A row's check box: the state it had is kept in the row, so the
      // notice carries both, as a list view's does.
      QObject::connect(list, &QTreeWidget::itemChanged, dialog, [this, list, id](QTreeWidgetItem* item, int column) {
        // The signal comes for a changed text or other data as well; check boxes stand in column 0
        // alone.
        if (column != 0 || (item->flags() & Qt::ItemIsUserCheckable) == 0) return;
        const bool checked = item->checkState(0) == Qt::Checked;
        const bool was = item->data(0, Qt::UserRole + 1).toBool();
        // Equal states mean that something other than the check box changed, for instance the
        // text.
        if (checked == was) return;
        // Stored before the notice, because this call raises itemChanged itself. When a row is
        // checked, the outer call sees true against a kept false and stores true; the nested call
        // finds both true and returns, so the object gets one notice.
        item->setData(0, Qt::UserRole + 1, checked);
        Notify(id, NS_LVN_ITEMCHANGED, list->indexOfTopLevelItem(item), NS_LVIF_STATE, NSCheckStateImage(checked),
               NSCheckStateImage(was));
      });
    }
    for (QTabBar* tabs : dialog->findChildren<QTabBar*>()) {
      const int id = tabs->property("ctrlId").toInt();
      QObject::connect(tabs, &QTabBar::currentChanged, dialog, [this, tabs, id](int index) {
        // The property is set by NSQuietTabs while code changes the tabs, so the user's choices
        // are what reaches the object.
        if (!tabs->property("nsQuiet").toBool()) Notify(id, NS_TCN_SELCHANGE, index);
      });
    }
  }
  // The structure lives on the stack and its address goes out as lParam, so a handler must copy
  // what it wants to keep. Without a handle the notice is dropped.
  void Notify(int id, int code, int row, unsigned changed = 0, unsigned newState = 0, unsigned oldState = 0) {
    if (!hDlg_) return;
    NSListNotify notify{id, code, row, changed, newState, oldState};
    (void)plat::SendMessage(hDlg_, WM_NS_NOTIFY, static_cast<plat::WParam>(id), reinterpret_cast<plat::LParam>(&notify));
  }
  // Turns Enter in a list, from the main keys or the keypad, into NS_NM_RETURN for the current
  // row. It sees the key when the application-wide filter lets it through, which NSControlWantsKey
  // arranges for item views.
  class ListKeys : public QObject {
   public:
    explicit ListKeys(NSDialogHost& host) : host_(host) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* list = qobject_cast<QTreeWidget*>(watched);
        if (list != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
          host_.Notify(list->property("ctrlId").toInt(), NS_NM_RETURN, list->indexOfTopLevelItem(list->currentItem()));
          return true;  // the list's Enter is not the dialog's default button
        }
      }
      return QObject::eventFilter(watched, event);
    }

   private:
    NSDialogHost& host_;
  };

  // Called by both DestroyWindow and the destructor; the first call to find the handle does the
  // work and a later one returns at once.
  void CloseHandle() {
    if (!hDlg_) return;
    // A copy is needed because NSDialogHandleGone empties hDlg_ during the destruction, and the
    // map entry is erased by this value afterwards.
    const NSWindowHandle hDlg = hDlg_;
    (void)plat::DestroyWindow(hDlg);  // WM_DESTROY, WM_NCDESTROY: the handle is forgotten there
    hDlg_ = {};
    NSDialogHosts().erase(hDlg);
  }

  // Not owned: whoever opens the dialog keeps the object alive until the window is gone.
  CNSWindow& object_;
  bool keyboardFilter_;
  QWidget* parentWidget_;
  // Empty until OnInitDialog has created the window, and again once it is destroyed. The senders
  // test it first, so nothing is sent outside that span.
  NSWindowHandle hDlg_;
  plat::ui::DeviceContext* paintDc_ = nullptr;
  bool endedByObject_ = false;
  // Becomes null by itself if the control is deleted before the dialog is shown.
  QPointer<QWidget> initialFocus_;
  // The two filters are members and go with the host; Qt takes a destroyed filter off the objects
  // it was installed on.
  CloseFilter closeFilter_{*this};
  ListKeys listKeys_{*this};
};

// The one place where a destroyed handle takes its dialog along, whether the destruction came from
// the object, the host or other code. Handles without a host, such as those already dealt with,
// are left alone.
void NSDialogHandleGone(NSWindowHandle hDlg) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host == nullptr) return;
  // Map entry and handle are dropped before the dialog is torn down, so the CloseHandle reached
  // from there has nothing left to destroy and the handling does not start over.
  NSDialogHosts().erase(hDlg);
  host->ForgetHandle();
  // A modeless dialog destroyed through its handle takes its widgets with it.
  const auto owned = NSModelessHosts().find(hDlg);
  if (owned != NSModelessHosts().end()) {
    // The host is taken out of the map before it is torn down, so code running during the teardown
    // finds no entry for the handle. It is deleted at the end of this block.
    std::unique_ptr<NSDialogHost> gone = std::move(owned->second);
    NSModelessHosts().erase(owned);
    gone->DestroyWindow();
  } else if (host->IsModal()) {
    // A modal dialog whose window is destroyed still has its loop running; ending it with -1 lets
    // DoModal return. The host itself belongs to DoModal's stack and is not deleted here.
    host->MarkEnded();
    host->EndDialog(-1);
  }
}

// Asks the dialogs first, then the program's windows. Null for a valid handle means a window that
// has no widget of its own, and CreateModeless uses that to tell a tree parent from the others.
QWidget* NSParentWidget(NSWindowHandle parent) {
  if (!parent) return nullptr;
  if (NSDialogHost* host = NSHostOf(parent); host != nullptr) return host->widget();
  if (plat::ui::Window* window = plat::ui::WindowFromUiHandle(parent); window != nullptr) return window->widget();
  return nullptr;
}

// Null when the handle has no dialog or the dialog has no such control. The helpers below pass it
// straight to qobject_cast, which gives null for null, so a missing control and one of the wrong
// kind are treated alike.
QWidget* NSItem(NSWindowHandle hDlg, int id) {
  NSDialogHost* host = NSHostOf(hDlg);
  return host != nullptr ? host->FindControl(id) : nullptr;
}

// Whether the focused control takes the key itself, as a control answering
// WM_GETDLGCODE with the key's code does: a list its Enter, a text editor its
// Tab and Enter.
bool NSControlWantsKey(const QWidget* focus, plat::WParam key) {
  // With nothing focused, the dialog handles the key.
  if (focus == nullptr) return false;
  if (qobject_cast<const QTextEdit*>(focus) != nullptr || qobject_cast<const QPlainTextEdit*>(focus) != nullptr)
    return key == kNSDialogVkTab || key == kNSDialogVkReturn;
  // The viewport of an item view has the focus in its view's name.
  for (const QWidget* at = focus; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
    // An item view keeps Enter and leaves Tab to the dialog. The walk stops at the window, so a
    // view that merely surrounds the dialog does not count.
    if (qobject_cast<const QAbstractItemView*>(at) != nullptr) return key == kNSDialogVkReturn;
  }
  return false;
}

// Qt's focus chain covers the whole window, so controls outside the dialog have to be sorted out.
// A widget with a focus proxy is passed over because it would hand the focus on to another widget.
bool NSTakesTabFocus(const QWidget* widget, const QWidget* dialog) {
  return widget != dialog && dialog->isAncestorOf(widget) && widget->isVisibleTo(dialog) && widget->isEnabled() &&
         (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr;
}

// The next (or previous) control of the dialog's tab order after `from`.
QWidget* NSNextTabControl(QWidget* dialog, QWidget* from, bool forward) {
  // Without a focused control the search starts at the dialog itself.
  QWidget* start = from != nullptr ? from : dialog;
  QWidget* at = start;
  // The candidate is tested before the loop compares it with the start, so a dialog with a single
  // Tab control comes round to that same control. Null means a full round found none.
  do {
    at = forward ? at->nextInFocusChain() : at->previousInFocusChain();
    if (NSTakesTabFocus(at, dialog)) return at;
  } while (at != nullptr && at != start);
  return nullptr;
}

// The dialog's answer to Enter: the focused push button, else the
// template's default one; null when neither is there.
QPushButton* NSDefaultButton(QWidget* dialog, QWidget* focus) {
  if (auto* focused = qobject_cast<QPushButton*>(focus); focused != nullptr && dialog->isAncestorOf(focused))
    return focused;
  // A disabled default button is returned as well; NSIsDialogMessage then takes the Enter without
  // a click, and does not fall back to sending OK.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault() && button->isVisibleTo(dialog)) return button;
  }
  return nullptr;
}

// Hands the key presses of the dialog the filter serves to the filter
// first (the host's loop takes nothing from the extension otherwise): what
// the dialog takes goes no further.
class NSDialogKeyboard final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Runs for events all over the application, so anything but a key press, or a time without the
    // hook, leaves at once.
    if (event->type() != QEvent::KeyPress || !CNSWindow::s_bHookInstalled) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    NSDialogHost* host = NSHostOf(CNSWindow::s_hCurrentDialog);
    QWidget* dialog = host != nullptr ? host->widget() : nullptr;
    // Qt delivers a key press to the native window object too, which is no QWidget; passing that
    // over keeps one press from being handled twice. Keys for widgets outside the current dialog
    // pass as well.
    if (widget == nullptr || dialog == nullptr || (widget != dialog && !dialog->isAncestorOf(widget))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Combinations with Ctrl or Alt are left to Qt, so shortcuts keep working.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) return false;
    // Qt reports Shift+Tab as a key of its own. It becomes the Tab code with shift set:
    // NSIsDialogMessage then reads shift as true and moves to the previous control.
    const bool backTab = key->key() == Qt::Key_Backtab;
    const bool shift = backTab || (key->modifiers() & Qt::ShiftModifier) != 0;
    const std::uint32_t vk = backTab ? std::uint32_t(kNSDialogVkTab)
                                     : NSVirtualKeyOf(key->key(), (key->modifiers() & Qt::KeypadModifier) != 0);
    // Zero stands for a key without a virtual key code, which Qt handles as usual.
    if (vk == 0) return false;
    // Must come before the filter is called, since NSIsDialogMessage reads the shift state from
    // here to choose the direction of Tab.
    NSSetAsyncKeyState({false, shift});
    plat::Message message{CNSWindow::s_hCurrentDialog, kNSDialogKeyDown, vk, 0, 0};
    // True stops the Qt event, so the focused control does not see a key the dialog has taken.
    return NSKeyboardFilter(message);
  }
};

// Installs one filter for the whole application, however many dialogs ask for it.
void InstallNSDialogKeyboard() {
  static NSDialogKeyboard* keyboard = nullptr;
  // Before the application object exists nothing is installed and the pointer stays null, so the
  // next dialog tries again.
  if (keyboard != nullptr || qApp == nullptr) return;
  keyboard = new NSDialogKeyboard;
  // The application owns the filter and deletes it with itself.
  keyboard->setParent(qApp);
  qApp->installEventFilter(keyboard);
  // The dialog manager's handling, unless one is given already.
  DialogMessageHandler given = SetDialogMessageHandler(&NSIsDialogMessage);
  // Setting a handler hands back the one before it, so a handler that was already there is put
  // back and ours stays just where there was none.
  if (given) (void)SetDialogMessageHandler(std::move(given));
}

// The size of a template when it has no controls (an empty template).
std::optional<QSize> NSEmptyTemplateSize(const plat::ui::DialogTemplate& dialogTemplate) {
  // Builds the template into a throwaway dialog to see what it contains, so a template may be
  // built once more than dialogs are shown. The size is the one the build left on the dialog.
  QDialog probe;
  if (dialogTemplate.build) dialogTemplate.build(probe);
  // Direct children are enough: a deeper widget cannot exist without one.
  if (!probe.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) return std::nullopt;
  return probe.size();
}

// A dialog of a template without controls, as a child window of `parent`'s tree.
NSWindowHandle CreateNSChildDialog(CNSWindow& object, NSWindowHandle parent, std::uint32_t templateId, QSize size,
                                   bool keyboardFilter) {
  // The window created here gets no NSDialogHost, so helpers that need one do nothing for it,
  // while NSBeginPaint and NSGetClientRect turn to the window tree's own functions.
  RegisterNSChildDialogClasses();
  plat::CreateStruct create;
  create.parent = parent;
  // The template's id doubles as the child id within the parent.
  create.childId = templateId;
  create.width = size.width();
  create.height = size.height();
  create.style = plat::WS_CHILD | plat::WS_VISIBLE;
  create.className = keyboardFilter ? kNSFilterChildDialogClass : kNSPlainChildDialogClass;
  const NSWindowHandle hDlg = plat::CreateWindowEx(create);
  // A failed creation returns before the object is bound, so the caller's object sees no messages.
  if (!hDlg) return {};
  (void)plat::SendMessage(hDlg, WM_NS_INITDIALOG, 0, reinterpret_cast<plat::LParam>(&object));
  return hDlg;
}

}  // namespace

// True means the key is taken and must go no further, even when it had no effect; false leaves it
// to the focused control. A hidden or disabled dialog takes nothing.
bool NSIsDialogMessage(NSWindowHandle hDlg, const plat::Message& message) {
  NSDialogHost* host = NSHostOf(hDlg);
  QWidget* dialog = host != nullptr ? host->widget() : nullptr;
  if (dialog == nullptr || !dialog->isVisible() || !dialog->isEnabled() || message.message != kNSDialogKeyDown) return false;
  QWidget* focus = dialog->focusWidget();
  // A focus outside the dialog counts as none, so Tab starts from the dialog and Enter goes to the
  // default button.
  if (focus != nullptr && focus != dialog && !dialog->isAncestorOf(focus)) focus = nullptr;
  // Asked before the keys are looked at, so a text editor keeps its Tab and Enter and a list its
  // Enter.
  if (NSControlWantsKey(focus, message.wParam)) return false;
  switch (message.wParam) {
    case kNSDialogVkTab: {
      if (QWidget* next = NSNextTabControl(dialog, focus, !NSAsyncKeyState().shift); next != nullptr)
        next->setFocus(Qt::TabFocusReason);
      // Taken even when no control can receive the focus; otherwise Qt would move it by its own
      // rules.
      return true;
    }
    // Clicks the button Enter stands for; without such a button, OK is sent as if it had been
    // clicked, so a dialog without one still hears Enter.
    case kNSDialogVkReturn: {
      if (QPushButton* button = NSDefaultButton(dialog, focus)) {
        // A disabled button swallows the key without an effect.
        if (button->isEnabled()) button->click();
      } else {
        (void)plat::SendMessage(hDlg, WM_NS_COMMAND, plat::ui::MakeWParam(kNSDialogIdOk, plat::ui::BN_CLICKED), kNSDialogIdOk);
      }
      return true;
    }
    case kNSDialogVkEscape: {
      // A Cancel the dialog disabled is not pressed by its key either.
      if (QWidget* cancel = host->FindControl(kNSDialogIdCancel); cancel == nullptr || cancel->isEnabled())
        (void)plat::SendMessage(hDlg, WM_NS_COMMAND, plat::ui::MakeWParam(kNSDialogIdCancel, plat::ui::BN_CLICKED),
                                kNSDialogIdCancel);
      return true;
    }
    default: return false;
  }
}

// The host stands on the stack and lives as long as the modal loop, so its widgets and handle are
// gone when this returns. An unknown template gives -1, the same value as a dialog that could not
// be created.
std::intptr_t CNSWindow::DoModal(NSWindowHandle parent, std::uint16_t templateId) {
  const plat::ui::DialogTemplate* dialogTemplate = FindNSDialogTemplate(templateId);
  if (dialogTemplate == nullptr) return -1;
  NSDialogHost host(*dialogTemplate, NSParentWidget(parent), *this, false);
  return host.DoModal();
}

// Makes either a child window in the parent's tree or a dialog with widgets of its own. An empty
// handle means an unknown template or a failed creation.
NSWindowHandle CNSWindow::CreateModeless(NSWindowHandle parent, std::uint16_t templateId, bool keyboardFilter) {
  const plat::ui::DialogTemplate* dialogTemplate = FindNSDialogTemplate(templateId);
  if (dialogTemplate == nullptr) return {};
  // A parent standing in a window tree (no dialog's, no program window's
  // widget) holds a dialog without controls in its tree, where it is
  // painted and laid out as the tree's other windows.
  if (parent && plat::IsWindow(parent) && NSParentWidget(parent) == nullptr) {
    // A template with controls gives no size here and falls through to a widget dialog, which then
    // has no parent widget.
    if (const std::optional<QSize> size = NSEmptyTemplateSize(*dialogTemplate))
      return CreateNSChildDialog(*this, parent, templateId, *size, keyboardFilter);
  }
  auto host = std::make_unique<NSDialogHost>(*dialogTemplate, NSParentWidget(parent), *this, keyboardFilter);
  // On failure the unique_ptr deletes the host, and its destructor closes the handle if there was
  // one.
  if (!host->Create(nullptr) || !host->Handle()) return {};
  // Kept apart because the host pointer is moved away before the handle is returned.
  const NSWindowHandle hDlg = host->Handle();
  host->ShowWindow(plat::ui::SW_SHOW);
  // From now on the map owns the host; destroying the window through its handle is what deletes
  // it.
  NSModelessHosts()[hDlg] = std::move(host);
  return hDlg;
}

std::unique_ptr<CNSBrush> NSCreateSolidBrush(plat::ui::Color color) {
  auto brush = std::make_unique<CNSBrush>();
  brush->color = color;
  return brush;
}

// One shared brush that callers must not delete. NSFillRect returns at its hollow flag before the
// colour is read.
const CNSBrush* NSHollowBrush() {
  static const CNSBrush hollow{0, true};
  return &hollow;
}

// For a widget dialog the surface is there during WM_NS_PAINT and null at other times, so a caller
// has to test the result. Other handles are looked up in the window tree.
plat::ui::DeviceContext* NSBeginPaint(NSWindowHandle hWnd) {
  NSDialogHost* host = NSHostOf(hWnd);
  return host != nullptr ? host->PaintSurface() : NSTreePaintSurface(hWnd);
}

// The rectangle starts at 0,0, so right and bottom are the widget's width and height. A dialog
// without a widget gives an empty one.
plat::WindowRect NSGetClientRect(NSWindowHandle hWnd) {
  NSDialogHost* host = NSHostOf(hWnd);
  if (host == nullptr) return NSClientRect(hWnd);
  if (host->widget() == nullptr) return {};
  return plat::WindowRect{0, 0, host->widget()->width(), host->widget()->height()};
}

void NSFillRect(plat::ui::DeviceContext& dc, const plat::WindowRect& rect, const CNSBrush& brush) {
  if (brush.hollow) return;
  dc.FillSolidRect(plat::ui::Rect{rect.left, rect.top, rect.right, rect.bottom}, brush.color);
}

// Paints before it returns, which update() would leave to the event loop; progress shown during
// long work depends on that. Tree windows are not handled here.
void NSRedrawNow(NSWindowHandle hWnd) {
  NSDialogHost* host = NSHostOf(hWnd);
  if (host == nullptr || host->widget() == nullptr) return;
  host->Invalidate(true);
  host->widget()->repaint();
}

// The mark comes first, so the closing that follows is not taken for the user's close box. The
// result is narrowed to int; false means the handle has no dialog.
bool NSEndDialog(NSWindowHandle hDlg, plat::LResult result) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host == nullptr) return false;
  host->MarkEnded();
  host->EndDialog(static_cast<int>(result));
  return true;
}

// The length is passed along because a string view need not end in a null character.
void NSSetWindowText(NSWindowHandle hDlg, std::u16string_view text) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host != nullptr && host->widget() != nullptr) host->widget()->setWindowTitle(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

std::u16string NSGetWindowText(NSWindowHandle hDlg) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host == nullptr || host->widget() == nullptr) return {};
  return host->widget()->windowTitle().toStdU16String();
}

// Tries the kinds of control in turn. A widget that is neither edit, label nor button gets the
// text as its window title, which NSGetDlgItemText does not read.
void NSSetDlgItemText(NSWindowHandle hDlg, int id, std::u16string_view text) {
  const QString value = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  QWidget* item = NSItem(hDlg, id);
  if (auto* edit = qobject_cast<QLineEdit*>(item)) {
    edit->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(item)) {
    label->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(item)) {
    button->setText(value);
  } else if (item != nullptr) {
    item->setWindowTitle(value);
  }
}

std::u16string NSGetDlgItemText(NSWindowHandle hDlg, int id) {
  QWidget* item = NSItem(hDlg, id);
  if (auto* edit = qobject_cast<QLineEdit*>(item)) return edit->text().toStdU16String();
  if (auto* label = qobject_cast<QLabel*>(item)) return label->text().toStdU16String();
  if (auto* button = qobject_cast<QAbstractButton*>(item)) return button->text().toStdU16String();
  return {};
}

// Signals are blocked so a state set by code does not come back as a click. Any nonzero state
// counts as checked; buttons that cannot be checked are left alone.
void NSCheckDlgButton(NSWindowHandle hDlg, int id, int state) {
  if (auto* button = qobject_cast<QAbstractButton*>(NSItem(hDlg, id)); button != nullptr && button->isCheckable()) {
    const QSignalBlocker quiet(button);
    button->setChecked(state != 0);
  }
}

int NSIsDlgButtonChecked(NSWindowHandle hDlg, int id) {
  auto* button = qobject_cast<QAbstractButton*>(NSItem(hDlg, id));
  return button != nullptr && button->isChecked() ? 1 : 0;
}

// Both ends belong to the range and ids without a button are skipped. With 10 to 12 and check 11,
// button 11 is set and 10 and 12 are cleared; a check outside the range clears them all.
void NSCheckRadioButton(NSWindowHandle hDlg, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    auto* button = qobject_cast<QAbstractButton*>(NSItem(hDlg, id));
    if (button == nullptr) continue;
    const QSignalBlocker quiet(button);
    const bool exclusive = button->autoExclusive();
    // Qt does not let the checked button of an exclusive group be unchecked directly, so
    // exclusivity is lifted for the change and then put back as it was.
    button->setAutoExclusive(false);
    button->setChecked(id == check);
    button->setAutoExclusive(exclusive);
  }
}

// Goes through the host and not straight to the widget, so it also works from WM_NS_INITDIALOG,
// before the dialog is visible.
void NSSetFocusItem(NSWindowHandle hDlg, int id) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (QWidget* item = NSItem(hDlg, id); item != nullptr && host != nullptr) host->FocusWhenShown(item);
}

void NSShowDlgItem(NSWindowHandle hDlg, int id, bool show) {
  if (QWidget* item = NSItem(hDlg, id); item != nullptr) item->setVisible(show);
}

// Does with Qt widgets what the Win32 control messages do, choosing first by the kind of control
// and then by the message. Missing controls and messages not handled here answer 0.
plat::LResult NSSendDlgItemMessage(NSWindowHandle hDlg, int id, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam) {
  QWidget* item = NSItem(hDlg, id);
  if (auto* bar = qobject_cast<QProgressBar*>(item)) {
    switch (message) {
      case PBM_SETRANGE: {
        // The answer is the old range, packed the way it is given: minimum in the low word,
        // maximum in the high one.
        const plat::LResult previous = plat::LResult(plat::ui::MakeWParam(unsigned(bar->minimum()), unsigned(bar->maximum())));
        const int low = static_cast<int>(plat::ui::LoWord(std::uint64_t(lParam)));
        // A high end below the low one is raised to it: 50 and 20 give the range 50 to 50.
        const int high = std::max(low, static_cast<int>(plat::ui::HiWord(std::uint64_t(lParam))));
        // A QProgressBar that has been reset holds a value one below its minimum, which counts as
        // the new low end. It is read before setRange, which resets a bar whose value falls
        // outside the new range.
        const int position = bar->value() < bar->minimum() ? low : bar->value();
        bar->setRange(low, high);
        // A position of 80 under a new range of 0 to 50 becomes 50.
        bar->setValue(std::clamp(position, low, high));  // the position keeps inside the new range
        return previous;
      }
      case PBM_SETPOS: {
        // A reset bar reports its minimum, not the value below it that Qt keeps.
        const int previous = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
        // The bar keeps its position inside the range, as the system's does.
        bar->setValue(std::clamp(static_cast<int>(wParam), bar->minimum(), bar->maximum()));
        return previous;
      }
      case PBM_GETPOS: return bar->value() < bar->minimum() ? bar->minimum() : bar->value();
      default: return 0;
    }
  }
  if (auto* slider = qobject_cast<QSlider*>(item)) {
    switch (message) {
      // The number travels in lParam; wParam, the redraw flag in Win32, is not looked at.
      case TBM_SETRANGEMIN: slider->setMinimum(static_cast<int>(lParam)); return 0;
      case TBM_SETRANGEMAX: slider->setMaximum(static_cast<int>(lParam)); return 0;
      case TBM_SETPOS: slider->setValue(static_cast<int>(lParam)); return 0;
      case TBM_GETPOS: return slider->value();
      default: return 0;
    }
  }
  if (auto* edit = qobject_cast<QLineEdit*>(item); edit != nullptr && message == EM_LIMITTEXT) {
    // Zero asks for the default limit, 32767 as in QLineEdit; handed on as it is, it would allow
    // no text at all.
    edit->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
    return 0;
  }
  if (auto* combo = qobject_cast<QComboBox*>(item)) {
    const int index = static_cast<int>(wParam);
    // Guards the messages that name an entry. Selecting with -1 is invalid on purpose: it clears
    // the selection and answers CB_ERR, as Win32 does.
    const bool valid = index >= 0 && index < combo->count();
    switch (message) {
      case CB_RESETCONTENT: combo->clear(); return 0;
      case CB_ADDSTRING: {
        // Expects text ending in a null character; a null pointer adds an empty entry.
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        // A system combo box gains no selection by an added entry.
        const bool none = combo->currentIndex() < 0;
        combo->addItem(text != nullptr ? QString::fromStdU16String(std::u16string(text)) : QString());
        // Qt makes the first entry of an empty box current by itself, which is undone here.
        if (none) combo->setCurrentIndex(-1);
        // Entries are appended, so the last index is the new one.
        return combo->count() - 1;
      }
      case CB_GETCOUNT: return combo->count();
      case CB_GETCURSEL: return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
      case CB_SETCURSEL:
        combo->setCurrentIndex(valid ? index : -1);
        return valid ? index : CB_ERR;
      case CB_SETITEMDATA:
        if (!valid) return CB_ERR;
        // Stored as a 64-bit number, so a pointer-sized value comes back whole. An entry without
        // data reads as 0.
        combo->setItemData(index, QVariant::fromValue(static_cast<qlonglong>(lParam)));
        return 0;
      case CB_GETITEMDATA: return valid ? static_cast<plat::LResult>(combo->itemData(index).toLongLong()) : CB_ERR;
      default: return 0;
    }
  }
  if (auto* label = qobject_cast<QLabel*>(item); label != nullptr && message == STM_SETICON) {
    // The icon is square and takes the label's smaller side, 40 for a label of 48 by 40, or 32
    // while the label has no size yet.
    const int size = label->width() > 0 && label->height() > 0 ? std::min(label->width(), label->height()) : 32;
    label->setPixmap(plat::ui::StandardIcon(static_cast<int>(lParam)).pixmap(size, size));
    // Keeps the number of the icon on the label, since the pixmap no longer tells which one it is.
    label->setProperty("nsIcon", static_cast<int>(lParam));
    return 0;
  }
  return 0;
}

void NSEnableDlgItem(NSWindowHandle hDlg, int id, bool enable) {
  if (QWidget* item = NSItem(hDlg, id); item != nullptr) item->setEnabled(enable);
}

// Qt counts a control as disabled when a widget around it is, so this can be false without a call
// to NSEnableDlgItem for the control itself.
bool NSIsDlgItemEnabled(NSWindowHandle hDlg, int id) {
  QWidget* item = NSItem(hDlg, id);
  return item != nullptr && item->isEnabled();
}

int NSCheckListAddItem(NSWindowHandle hDlg, int id, std::u16string_view text, bool checked) {
  auto* list = qobject_cast<QListWidget*>(NSItem(hDlg, id));
  if (list == nullptr) return -1;
  // Giving the list as parent appends the row, so its index is the count less one.
  auto* row = new QListWidgetItem(QString::fromStdU16String(std::u16string(text)), list);
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return list->count() - 1;
}

int NSCheckListCount(NSWindowHandle hDlg, int id) {
  auto* list = qobject_cast<QListWidget*>(NSItem(hDlg, id));
  return list != nullptr ? list->count() : 0;
}

bool NSCheckListIsChecked(NSWindowHandle hDlg, int id, int row) {
  auto* list = qobject_cast<QListWidget*>(NSItem(hDlg, id));
  if (list == nullptr || row < 0 || row >= list->count()) return false;
  return list->item(row)->checkState() == Qt::Checked;
}

// Returns early when the flag already stands as asked, since changing it makes Qt hide the window.
void NSSetTopmost(NSWindowHandle hDlg, bool topmost) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host == nullptr || host->widget() == nullptr) return;
  QWidget* dialog = host->widget();
  if (dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topmost) return;
  // Must be read before the flag changes; a dialog that was visible is shown again, a hidden one
  // stays hidden.
  const bool visible = dialog->isVisible();
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
  if (visible) dialog->show();
}

bool NSIsTopmost(NSWindowHandle hDlg) {
  NSDialogHost* host = NSHostOf(hDlg);
  return host != nullptr && host->widget() != nullptr &&
         host->widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

plat::ui::Dialog* NSDialogOf(NSWindowHandle hDlg) { return NSHostOf(hDlg); }

void NSShowDialog(NSWindowHandle hDlg, bool show) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host == nullptr || host->widget() == nullptr) return;
  host->widget()->setVisible(show);
}

// The dialog vanishes at once, but its widgets live until the event loop is reached again, so a
// button's handler may call this for its own dialog.
void NSDestroyDialogSoon(NSWindowHandle hDlg) {
  NSDialogHost* host = NSHostOf(hDlg);
  if (host == nullptr) return;
  if (host->widget() != nullptr) host->widget()->hide();
  // The widgets go after the click or key that asked for it has been handled.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [hDlg] {
        // Looked up again because the dialog may have been destroyed before the queued call runs.
        if (NSHostOf(hDlg) != nullptr) (void)plat::DestroyWindow(hDlg);
      },
      Qt::QueuedConnection);
}

std::uintptr_t NSSetTimer(NSWindowHandle hDlg, std::uintptr_t id, std::uint32_t periodMs) {
  return plat::SetTimer(hDlg, id, periodMs);
}

bool NSKillTimer(NSWindowHandle hDlg, std::uintptr_t id) { return plat::KillTimer(hDlg, id); }

namespace {

QTreeWidget* NSListOf(NSWindowHandle hDlg, int id) { return qobject_cast<QTreeWidget*>(NSItem(hDlg, id)); }

QString NSQText(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// A list's label tips: a cell whose text is cut at its column shows the
// whole text as a tooltip under the pointer (the list views' info tips).
class CNSLabelTips final : public QObject {
 public:
  // The list owns its tips object, so the reference cannot outlive it.
  explicit CNSLabelTips(QTreeWidget& list) : QObject(&list), list_(list) {}

  // Installed on the viewport, whose coordinates indexAt expects. Every tooltip event is consumed,
  // so a cell that shows its text whole gets no tip and an earlier one is hidden.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = list_.indexAt(help->pos());
    const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
    if (text.isEmpty() || !IsCut(index, text)) {
      QToolTip::hideText();
      return true;
    }
    // With the cell's rectangle given, Qt hides the tip when the pointer leaves the cell.
    QToolTip::showText(help->globalPos(), text, list_.viewport(), list_.visualRect(index));
    return true;
  }

  // Whether the cell shows less than its text (the icon, the check box and
  // the cell's margins taken off its width).
  bool IsCut(const QModelIndex& index, const QString& text) const {
    // Two measures are compared with the cell's width: the delegate's size hint, which takes in
    // icon, check box and margins, and the bare text. A text 90 pixels wide in a cell of 80 is cut
    // by either.
    QStyleOptionViewItem option;
    option.initFrom(&list_);
    option.rect = list_.visualRect(index);
    const QSize needed = list_.itemDelegateForIndex(index)->sizeHint(option, index);
    return needed.width() > option.rect.width() ||
           QFontMetrics(list_.font()).horizontalAdvance(text) > option.rect.width();
  }

 private:
  QTreeWidget& list_;
};

// Called for every inserted row; the property makes sure that one filter is installed per list.
void NSEnsureLabelTips(QTreeWidget* list) {
  if (list == nullptr || list->property("nsLabelTips").toBool()) return;
  list->setProperty("nsLabelTips", true);
  list->viewport()->installEventFilter(new CNSLabelTips(*list));
}

}  // namespace

// Keeps the style bits on the widget, where NSListViewInsertItem reads the check box bit. The
// style therefore has to be set before the rows that should have boxes.
void NSListViewSetExtendedStyle(NSWindowHandle hDlg, int id, unsigned style) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr) return;
  list->setProperty("nsExtendedStyle", style);
  list->setAllColumnsShowFocus((style & NS_LVS_EX_FULLROWSELECT) != 0);
  list->setSelectionBehavior((style & NS_LVS_EX_FULLROWSELECT) != 0 ? QAbstractItemView::SelectRows
                                                                   : QAbstractItemView::SelectItems);
  list->setStyleSheet((style & NS_LVS_EX_GRIDLINES) != 0
                          ? QStringLiteral("QTreeView::item { border-right: 1px solid #c0c0c0; border-bottom: 1px solid #c0c0c0; }")
                          : QString());
}

unsigned NSListViewGetExtendedStyle(NSWindowHandle hDlg, int id) {
  QTreeWidget* list = NSListOf(hDlg, id);
  return list != nullptr ? list->property("nsExtendedStyle").toUInt() : 0;
}

void NSListViewInsertColumn(NSWindowHandle hDlg, int id, int column, std::u16string_view title, int width,
                            bool rightAligned) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr || column < 0) return;
  QTreeWidgetItem* header = list->headerItem();
  // Counted apart from columnCount(), because a QTreeWidget starts with one column before any has
  // been inserted.
  const int count = list->property("nsColumns").toInt();
  if (column > count) column = count;
  list->setColumnCount(count + 1);
  // Moves titles and alignments one place right, starting at the end so none is overwritten. With
  // A and B, an insert at 1 copies B to 2 and then writes the new title at 1. The cells of rows
  // already there are not moved.
  for (int c = count; c > column; --c) {
    header->setText(c, header->text(c - 1));
    header->setTextAlignment(c, header->textAlignment(c - 1));
  }
  header->setText(column, NSQText(title));
  header->setTextAlignment(column, (rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  list->setProperty("nsColumns", count + 1);
  // Columns keep the widths they are given, as a report list's do.
  list->header()->setStretchLastSection(false);
  list->header()->resizeSection(column, width);
}

int NSListViewInsertItem(NSWindowHandle hDlg, int id, int row, std::u16string_view text, std::u16string_view data) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr) return -1;
  // A row past the end appends: 99 in a list of three becomes 3, which is also the index returned.
  row = std::clamp(row, 0, list->topLevelItemCount());
  // Filled in before it joins the list, so these settings raise no itemChanged and the dialog gets
  // no notice of them. The alignment comes from the header, so the columns have to be there first.
  auto* item = new QTreeWidgetItem();
  item->setText(0, NSQText(text));
  item->setTextAlignment(0, list->headerItem()->textAlignment(0));
  item->setData(0, Qt::UserRole, NSQText(data));
  if ((list->property("nsExtendedStyle").toUInt() & NS_LVS_EX_CHECKBOXES) != 0) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // The last check state known to the itemChanged handler in WireListViews. It must agree with
    // the unchecked box, so that the first tick counts as a change.
    item->setData(0, Qt::UserRole + 1, false);
  }
  list->insertTopLevelItem(row, item);
  NSEnsureLabelTips(list);
  return row;
}

void NSListViewSetItemText(NSWindowHandle hDlg, int id, int row, int column, std::u16string_view text) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount() || column < 0 ||
      column >= list->columnCount())
    return;
  QTreeWidgetItem* item = list->topLevelItem(row);
  item->setText(column, NSQText(text));
  // Qt aligns cell by cell, so the column's alignment is copied from the header with each text.
  item->setTextAlignment(column, list->headerItem()->textAlignment(column));
}

std::u16string NSListViewGetItemText(NSWindowHandle hDlg, int id, int row, int column) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) return {};
  return list->topLevelItem(row)->text(column).toStdU16String();
}

// Returns the hidden string stored with the row by NSListViewInsertItem, not anything shown in a
// column.
std::u16string NSListViewGetItemData(NSWindowHandle hDlg, int id, int row) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) return {};
  return list->topLevelItem(row)->data(0, Qt::UserRole).toString().toStdU16String();
}

void NSListViewDeleteAllItems(NSWindowHandle hDlg, int id) {
  if (QTreeWidget* list = NSListOf(hDlg, id)) list->clear();
}

int NSListViewGetItemCount(NSWindowHandle hDlg, int id) {
  QTreeWidget* list = NSListOf(hDlg, id);
  return list != nullptr ? list->topLevelItemCount() : 0;
}

int NSListViewGetSelectedCount(NSWindowHandle hDlg, int id) {
  QTreeWidget* list = NSListOf(hDlg, id);
  return list != nullptr ? static_cast<int>(list->selectedItems().size()) : 0;
}

// The topmost selected row when there are several, -1 when there is none.
int NSListViewGetSelectedItem(NSWindowHandle hDlg, int id) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr) return -1;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    if (list->topLevelItem(row)->isSelected()) return row;
  }
  return -1;
}

void NSListViewSetCheckState(NSWindowHandle hDlg, int id, int row, bool checked) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) return;
  QTreeWidgetItem* item = list->topLevelItem(row);
  // Setting a state on a row without a box would make Qt draw one.
  if ((item->flags() & Qt::ItemIsUserCheckable) == 0) return;
  // Raises itemChanged, so unlike the tab functions this does reach the object as a notice when
  // the state really changes.
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool NSListViewGetCheckState(NSWindowHandle hDlg, int id, int row) {
  QTreeWidget* list = NSListOf(hDlg, id);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) return false;
  return list->topLevelItem(row)->checkState(0) == Qt::Checked;
}

namespace {

QTabBar* NSTabsOf(NSWindowHandle hDlg, int id) { return qobject_cast<QTabBar*>(NSItem(hDlg, id)); }

// Changes made by code tell the dialog nothing, as TCM_* messages do not.
class NSQuietTabs {
 public:
  // Takes a non-null bar. Guards must not be nested: the inner one's end clears the flag while the
  // outer one still counts on it.
  explicit NSQuietTabs(QTabBar* tabs) : tabs_(tabs) { tabs_->setProperty("nsQuiet", true); }
  ~NSQuietTabs() { tabs_->setProperty("nsQuiet", false); }
  NSQuietTabs(const NSQuietTabs&) = delete;
  NSQuietTabs& operator=(const NSQuietTabs&) = delete;

 private:
  QTabBar* tabs_;
};

}  // namespace

// The first tab of an empty bar becomes current by itself, which would reach the object as a
// selection change without the guard. The index is clamped, so one past the end appends.
int NSTabInsertItem(NSWindowHandle hDlg, int id, int index, std::u16string_view text) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  if (tabs == nullptr) return -1;
  NSQuietTabs quiet(tabs);
  return tabs->insertTab(std::clamp(index, 0, tabs->count()), NSQText(text));
}

// Removing tabs moves the current one along, and the guard keeps those steps from the object.
void NSTabDeleteAllItems(NSWindowHandle hDlg, int id) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  if (tabs == nullptr) return;
  NSQuietTabs quiet(tabs);
  while (tabs->count() > 0) tabs->removeTab(tabs->count() - 1);
}

void NSTabSetItemText(NSWindowHandle hDlg, int id, int index, std::u16string_view text) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  if (tabs != nullptr && index >= 0 && index < tabs->count()) tabs->setTabText(index, NSQText(text));
}

std::u16string NSTabGetItemText(NSWindowHandle hDlg, int id, int index) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  if (tabs == nullptr || index < 0 || index >= tabs->count()) return {};
  return tabs->tabText(index).toStdU16String();
}

int NSTabGetItemCount(NSWindowHandle hDlg, int id) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  return tabs != nullptr ? tabs->count() : 0;
}

int NSTabGetCurSel(NSWindowHandle hDlg, int id) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  return tabs != nullptr ? tabs->currentIndex() : -1;
}

// An index outside the bar leaves the selection as it is.
void NSTabSetCurSel(NSWindowHandle hDlg, int id, int index) {
  QTabBar* tabs = NSTabsOf(hDlg, id);
  if (tabs == nullptr || index < 0 || index >= tabs->count()) return;
  NSQuietTabs quiet(tabs);
  tabs->setCurrentIndex(index);
}

// In the coordinates of the control's parent widget. Right and bottom lie one past the last pixel:
// x 10 and width 50 give 60, where QRect::right() would give 59.
plat::WindowRect NSGetDlgItemRect(NSWindowHandle hDlg, int id) {
  QWidget* item = NSItem(hDlg, id);
  if (item == nullptr) return {};
  const QRect g = item->geometry();
  return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void NSMoveDlgItem(NSWindowHandle hDlg, int id, const plat::WindowRect& rect) {
  if (QWidget* item = NSItem(hDlg, id)) item->setGeometry(rect.left, rect.top, rect.width(), rect.height());
}

// Sets the size without the window frame. The resize comes back to the object as WM_NS_SIZE
// through CloseFilter.
void NSSetDialogClientSize(NSWindowHandle hDlg, std::int32_t width, std::int32_t height) {
  NSDialogHost* host = NSHostOf(hDlg);
  QWidget* dialog = host != nullptr ? host->widget() : nullptr;
  if (dialog != nullptr) dialog->resize(width, height);
}

// The results are dropped because a class may not be registered at all: the child classes appear
// with the first child dialog.
void UnRegisterNSDialogClasses() {
  (void)plat::UnregisterClass(kNSFilterDialogClass);
  (void)plat::UnregisterClass(kNSPlainDialogClass);
  (void)plat::UnregisterClass(kNSFilterChildDialogClass);
  (void)plat::UnregisterClass(kNSPlainChildDialogClass);
}

}  // namespace kvshx
