/*
 * Carries a dialog from template to result on top of a QDialog subclass. Build creates the widget,
 * lets the template fill it, binds it to the Dialog object and clears the previous result; DoModal
 * and Create then run OnInitDialog on the finished controls. Keyboard and close-box ends come back
 * from the widget as commands, pass through OnCommand to OnOK or OnCancel, and reach EndDialog,
 * which records the result before it closes or hides the widget. A shared list of live dialogs
 * backs OpenDialogs, and the destructor takes the object out of it.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/Button.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "platform/ui/DataExchange.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/ResourceImages.h"

namespace plat::ui {
namespace {

// A function-local static is built on first use, so the list is ready however early a dialog is
// made. It holds plain pointers and owns nothing.
std::vector<Dialog*>& LiveDialogs() {
  static std::vector<Dialog*> dialogs;
  return dialogs;
}

// The QDialog of a Dialog: hands its keyboard and close-box ends, its
// painting and its showing to the Dialog object.
class DialogWidget : public QDialog {
 public:
  DialogWidget(Dialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

  // Calls the base version by name, because the override of done below would turn the end into
  // another IDCANCEL command.
  void Finish(int result) { QDialog::done(result); }

  // These three overrides only report a command and do not close the dialog themselves. An OnOK
  // whose validation fails, or an OnCancel that declines, therefore leaves the box open.
  void reject() override { owner_.CommandFromWidget(IDCANCEL); }
  void accept() override { owner_.CommandFromWidget(IDOK); }
  void done(int) override { owner_.CommandFromWidget(IDCANCEL); }

 protected:
  // A dialog shown inside another window (a property sheet's page) has no
  // default button of its own: Return goes on to the window it is in, whose
  // default button (Next, Finish, OK) it presses.
  void keyPressEvent(QKeyEvent* event) override {
    if (!isWindow() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      event->ignore();
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    DeviceContext dc(painter);
    if (!owner_.PaintBackground(dc)) {
      // Qt allows one active painter on a widget at a time, so this one must end before the
      // default painting may open its own.
      painter.end();
      QDialog::paintEvent(event);
    }
  }
  void showEvent(QShowEvent* event) override {
    owner_.ApplyStaticColors();
    QDialog::showEvent(event);
  }

 private:
  Dialog& owner_;
};

}  // namespace

Dialog::Dialog(DialogTemplate dialogTemplate, Window* parent)
    : template_(std::move(dialogTemplate)), parentWindow_(parent) {
  SetParentWindow(parent);
}

Dialog::~Dialog() {
  // Done here as well as in DestroyWindow, which returns early when the widget is already gone and
  // would leave a dangling pointer in the list.
  std::erase(LiveDialogs(), this);
  DestroyWindow();
}

QDialog* Dialog::dialogWidget() const { return static_cast<QDialog*>(widget()); }

std::string Dialog::DescribeForErrors() const { return "dialog " + std::to_string(template_.id); }

std::vector<Dialog*> Dialog::OpenDialogs() {
  std::vector<Dialog*> open;
  for (Dialog* dialog : LiveDialogs()) {
    // An entry can outlast its widget, so each one is checked before it is reported.
    if (dialog->IsWindow()) open.push_back(dialog);
  }
  return open;
}

// Makes the widget and everything that must be in place before OnInitDialog runs. Returns false
// while a window still exists, so a dialog has to be destroyed before it can be built again.
bool Dialog::Build(Window* parent) {
  EnsureQtApplication();
  if (IsWindow()) return false;
  // A null parent, which DoModal passes, keeps the one already stored; a given one replaces it for
  // later builds too.
  if (parent != nullptr) parentWindow_ = parent;
  SetParentWindow(parentWindow_);
  QWidget* parentWidget = parentWindow_ != nullptr ? parentWindow_->widget() : nullptr;
  auto* widget = new DialogWidget(*this, parentWidget);
  if (template_.build) template_.build(*widget);
  const QVariant id = widget->property(kTemplateIdProperty);
  // A template without the property is accepted; only a differing id is an error. With id 215
  // asked for and 216 found, the widget is deleted by hand, since nothing is attached to it yet,
  // and the exception names both numbers.
  if (id.isValid() && id.toUInt() != template_.id) {
    const std::string built = std::to_string(id.toUInt());
    delete widget;
    throw std::logic_error("dialog " + std::to_string(template_.id) + " was built from the template of dialog " + built);
  }
  // Pictures the template names by resource id, as a Win32 template does.
  for (QLabel* label : widget->findChildren<QLabel*>()) {
    bool ok = false;
    const int icon = label->property("iconResource").toInt(&ok);
    if (ok) label->setPixmap(QPixmap::fromImage(LoadIconResource(static_cast<std::uint32_t>(icon))));
    // toInt resets ok, so each property is judged by itself. A label that names both pictures ends
    // up with the bitmap.
    const int bitmap = label->property("bitmapResource").toInt(&ok);
    if (ok) label->setPixmap(QPixmap::fromImage(LoadBitmapResource(static_cast<std::uint32_t>(bitmap))));
  }
  for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) WrapButtonText(*button);
  SetWindowForWidget(widget, this);
  Attach(widget);
  SetOwnsWidget(true);
  // Cleared for each build, so that an object shown a second time does not return at once with the
  // result of its first run.
  result_ = 0;
  ended_ = false;
  // The search keeps a dialog from being listed twice when an earlier entry is still there.
  if (std::find(LiveDialogs().begin(), LiveDialogs().end(), this) == LiveDialogs().end()) LiveDialogs().push_back(this);
  ConnectControlNotifications();
  return true;
}

int Dialog::DoModal() {
  if (!Build(nullptr)) return -1;
  // Set before OnInitDialog, so that an EndDialog called from there already takes the modal path.
  modal_ = true;
  QDialog* widget = dialogWidget();
  widget->setWindowModality(Qt::ApplicationModal);
  try {
    OnInitDialog();
  } catch (...) {
    // The window is taken down before the exception travels on, which leaves the object ready for
    // another DoModal.
    modal_ = false;
    DestroyWindow();
    throw;
  }
  int result = result_;
  // The loop is skipped when OnInitDialog has ended the dialog or destroyed its window. After
  // EndDialog(7) in OnInitDialog, ended_ is true, exec never runs and 7 is returned.
  if (!ended_ && IsWindow()) result = dialogWidget()->exec();
  if (ended_) result = result_;
  modal_ = false;
  DestroyWindow();
  return result;
}

bool Dialog::Create(Window* parent) {
  if (!Build(parent)) return false;
  modal_ = false;
  try {
    OnInitDialog();
  } catch (...) {
    DestroyWindow();
    throw;
  }
  // OnInitDialog may have destroyed the window, so success is read from the window and not
  // assumed.
  return IsWindow();
}

bool Dialog::DestroyWindow() {
  if (!IsWindow()) return false;
  std::erase(LiveDialogs(), this);
  return Window::DestroyWindow();
}

// Result and flag are stored first because DoModal reads them once exec returns. A modeless dialog
// is only hidden: its window and controls live on until DestroyWindow.
void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  auto* widget = static_cast<DialogWidget*>(dialogWidget());
  if (widget == nullptr) return;
  if (modal_) {
    widget->Finish(result);
  } else {
    widget->hide();
  }
}

// Runs one exchange in the given direction through DoDataExchange; the answer is false without a
// window or when the exchange object reports a failure.
bool Dialog::UpdateData(bool saveAndValidate) {
  if (!IsWindow()) return false;
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.failed();
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // A failed validation returns before EndDialog, so the dialog stays open for the user to correct
  // the entry.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::OnEraseBackground(DeviceContext&) { return false; }

std::optional<StaticColors> Dialog::OnCtlColorStatic(int) { return std::nullopt; }

bool Dialog::OnCommand(unsigned id, unsigned code) {
  // The message map goes first, so a handler bound to IDOK or IDCANCEL replaces OnOK or OnCancel.
  if (OnCmdMsg(id, code)) return true;
  if (code != BN_CLICKED) return false;
  if (id == static_cast<unsigned>(IDOK)) {
    OnOK();
    return true;
  }
  if (id == static_cast<unsigned>(IDCANCEL)) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::Invalidate(bool erase) {
  // Label colours sit in palettes and not in the paint code, so they are asked for again before
  // the repaint.
  ApplyStaticColors();
  Window::Invalidate(erase);
}

void Dialog::ApplyStaticColors() {
  QWidget* root = widget();
  if (root == nullptr) return;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    bool ok = false;
    const int id = label->property(kControlIdProperty).toInt(&ok);
    // A label without a numeric id is asked about as IDC_STATIC, so one answer can cover all such
    // labels.
    const std::optional<StaticColors> colors = OnCtlColorStatic(ok ? id : IDC_STATIC);
    if (!colors) {
      // An empty palette drops colours set by an earlier answer and lets the label inherit again.
      label->setPalette(QPalette());
      label->setAutoFillBackground(false);
      continue;
    }
    QPalette palette = label->palette();
    if (colors->text) palette.setColor(QPalette::WindowText, ToQColor(*colors->text));
    label->setPalette(palette);
    label->setAutoFillBackground(!colors->transparent);
  }
}

}  // namespace plat::ui
