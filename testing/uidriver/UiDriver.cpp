/*
 * Drives the program's Qt widgets from a test and deals with the windows that open on the way. An
 * application-wide event filter sees a top-level window as it is shown and passes it either to the
 * message-box answers or to the script RunModal queued last. In both cases the work is put off
 * with a zero timer, so that it runs inside the window's own event loop. Control calls look their
 * widget up in the active dialog afresh, and those that send input pump before they return, so
 * that its effects are in place. Answers must be queued before the window they are meant for
 * opens; leftovers fail the test in the destructor.
 */
#include "testing/uidriver/UiDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"

// The font configuration library keeps caches for the life of the process,
// which the leak checker of sanitizer builds reports at exit; the suite's
// own leaks are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace nuvtest {

using plat::ui::ToQString;
using plat::ui::ToUtf8;

// Sees every top-level window that is shown.
class UiDriver::ShowWatcher : public QObject {
 public:
  explicit ShowWatcher(UiDriver& driver) : driver_(driver) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(object);
      if (widget->isWindow()) driver_.OnWindowShown(*widget);
    }
    // The event is only observed: returning true would swallow it, and the widget would miss its
    // own show event.
    return false;
  }

 private:
  UiDriver& driver_;
};

// The platform variable must be set before the application object exists, since Qt reads it while
// starting up. The last argument 0 keeps a value the environment already has, so a run on a real
// display stays possible.
UiDriver::UiDriver() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  plat::ui::EnsureQtApplication();
  watcher_ = new ShowWatcher(*this);
  qApp->installEventFilter(watcher_);
  plat::ui::SetBeepHook([this](unsigned type) { beeps_.push_back(type); });
  plat::ui::SetFileDialogHook([this](const plat::ui::FileDialogRequest& request) {
    fileRequests_.push_back(request);
    std::optional<plat::ui::FileDialogAnswer> answer;
    // An empty queue and a queued nullopt both give back no answer, but only the second takes an
    // entry off the queue.
    if (fileAnswers_.empty()) return answer;
    if (fileAnswers_.front()) answer = plat::ui::FileDialogAnswer{*fileAnswers_.front(), 1};
    fileAnswers_.pop_front();
    return answer;
  });
}

// The filter and both hooks hold a pointer to this driver, so they are taken down before its
// members go. After that, unused entries are reported: they mean the program did not open a window
// the test counted on.
UiDriver::~UiDriver() {
  qApp->removeEventFilter(watcher_);
  delete watcher_;
  plat::ui::SetBeepHook({});
  plat::ui::SetFileDialogHook({});
  if (!fileAnswers_.empty()) ADD_FAILURE() << fileAnswers_.size() << " file-dialog answer(s) were never asked for";
  if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " message-box answer(s) were never asked for";
  if (!scripts_.empty()) ADD_FAILURE() << "a window the test waited for never appeared";
}

void UiDriver::ClearRecords() {
  boxes_.clear();
  beeps_.clear();
}

void UiDriver::Pump() { plat::ui::PumpWaitingMessages(); }

void UiDriver::OnWindowShown(QWidget& window) {
  // Boxes are sorted out before the scripts are looked at, so a message box that comes up ahead of
  // the expected dialog does not use up that dialog's script.
  if (window.property(plat::ui::kMessageBoxStyleProperty).isValid()) return AnswerBox(window);
  if (scripts_.empty()) return;
  // Finds the dialog this window belongs to, to see whether its template is passed over. A window
  // that belongs to no open dialog, such as a popup menu, falls through the loop and gets the
  // script.
  for (plat::ui::Dialog* dialog : plat::ui::Dialog::OpenDialogs()) {
    if (dialog->widget() != &window) continue;
    if (std::find(passedOver_.begin(), passedOver_.end(), dialog->templateId()) != passedOver_.end()) return;
  }
  // The newest script goes first, which matches nested RunModal calls. It is removed before it
  // runs, because RunModal tells from the shrunken stack that its window appeared, and because the
  // script may push further ones.
  std::function<void()> script = std::move(scripts_.back());
  scripts_.pop_back();
  // A script normally closes its window, which may also delete it; the guarded pointer turns null
  // then.
  QPointer<QWidget> target(&window);
  // After the show has finished, inside the window's own event loop.
  QTimer::singleShot(0, qApp, [this, script = std::move(script), target] {
    // An exception must not travel through Qt's event loop, so a failed control lookup in a script
    // becomes a test failure here.
    try {
      script();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the script of a window threw: " << e.what();
    }
    // Lets a close that the script set off finish before the window is checked for being still
    // visible.
    Pump();
    if (target.isNull() || !target->isVisible()) return;
    ADD_FAILURE() << "the script left its window \"" << ToUtf8(target->windowTitle()) << "\" open";
    if (auto* popup = dynamic_cast<plat::ui::PopupMenuWidget*>(target.data())) return popup->Dismiss();
    // The qualified call goes past any override of done, so the dialog's own handling cannot keep
    // it open and RunModal's blocking call can return.
    if (auto* dialog = qobject_cast<QDialog*>(target.data())) return dialog->QDialog::done(-1);
    target->close();
  });
}

// The cast is unchecked and relies on the style property being set on a QMessageBox alone. The
// record is filled while the box is being shown; the click follows from the timer.
void UiDriver::AnswerBox(QWidget& widget) {
  auto& box = static_cast<QMessageBox&>(widget);
  MessageBoxRecord record;
  record.caption = ToUtf8(box.windowTitle());
  record.text = ToUtf8(box.text());
  record.style = box.property(plat::ui::kMessageBoxStyleProperty).toUInt();
  record.topmost = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  record.owned = box.parentWidget() != nullptr;
  for (QAbstractButton* button : box.buttons()) record.buttons.push_back(ToUtf8(button->text()));
  QAbstractButton* chosen = nullptr;
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected message box: \"" << record.text << "\"";
    chosen = box.escapeButton();
  } else {
    const int answer = answers_.front();
    answers_.pop_front();
    for (QAbstractButton* button : box.buttons()) {
      if (button->property(plat::ui::kMessageBoxResultProperty).toInt() == answer) chosen = button;
    }
    // A wrong answer is used up all the same, and the box is left through its escape button so
    // that the test goes on.
    if (chosen == nullptr) {
      ADD_FAILURE() << "message box \"" << record.text << "\" has no button for answer " << answer;
      chosen = box.escapeButton();
    }
  }
  record.answer = chosen != nullptr ? chosen->property(plat::ui::kMessageBoxResultProperty).toInt() : 0;
  boxes_.push_back(record);
  QPointer<QAbstractButton> button(chosen);
  QPointer<QMessageBox> boxPtr(&box);
  const std::size_t index = boxes_.size() - 1;
  QTimer::singleShot(0, qApp, [this, index, button, boxPtr] {
    // The position is read before the click, which closes the box. The index is checked because
    // ClearRecords may have emptied the list since the timer was set.
    if (boxPtr && index < boxes_.size()) boxes_[index].shownAt = boxPtr->frameGeometry();
    if (button) return button->click();
    // Without a button to click, the box is still closed, or its event loop would go on waiting.
    if (boxPtr) boxPtr->reject();
  });
}

// The stack's height shows whether the script was taken. Called with an empty stack, waiting is 1;
// a window that appears brings the size to 0, while 1 still there after open returns means none
// came, and the stale script is dropped so that a later window does not get it.
int UiDriver::RunModal(const std::function<int()>& open, const std::function<void()>& script) {
  scripts_.push_back(script);
  const std::size_t waiting = scripts_.size();
  const int result = open();
  if (scripts_.size() >= waiting) {
    scripts_.pop_back();
    ADD_FAILURE() << "RunModal: no window appeared";
  }
  return result;
}

// Searches from the end of the list, so of several visible dialogs the last one listed wins and
// hidden ones are skipped.
plat::ui::Dialog* UiDriver::ActiveDialog() const {
  const std::vector<plat::ui::Dialog*> open = plat::ui::Dialog::OpenDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if ((*it)->IsWindowVisible()) return *it;
  }
  return nullptr;
}

plat::ui::Dialog& UiDriver::Active() const {
  plat::ui::Dialog* dialog = ActiveDialog();
  if (dialog == nullptr) throw std::logic_error("no dialog is on screen");
  return *dialog;
}

QWidget& UiDriver::Control(int id) const {
  plat::ui::Dialog& active = Active();
  // A property page lacks the sheet's buttons: they are found in the sheet.
  if (active.FindControl(id) == nullptr) {
    if (auto* sheet = dynamic_cast<plat::ui::Dialog*>(active.GetParent()); sheet != nullptr && sheet->FindControl(id))
      return *sheet->FindControl(id);
  }
  return active.Control(id);
}

void UiDriver::Type(int id, std::string_view text) {
  QWidget& control = Control(id);
  if (auto* line = qobject_cast<QLineEdit*>(&control)) line->end(false);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(&control)) plain->moveCursor(QTextCursor::End);
  // Keys beyond ASCII have no key code of their own: they come as text.
  for (const QChar c : ToQString(text)) {
    if (c == u'\n') {
      // A line break is the Enter key (a multi-line edit starts a new line).
      QTest::keyClick(&control, Qt::Key_Return);
    } else if (c.unicode() < 0x80) {
      QTest::keyClicks(&control, QString(c));
    } else {
      QTest::sendKeyEvent(QTest::Click, &control, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
  Pump();
}

void UiDriver::Retype(int id, std::string_view text) {
  QWidget& control = Control(id);
  QTest::keyClick(&control, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&control, Qt::Key_Delete);
  Type(id, text);
}

void UiDriver::Click(int id) {
  QWidget& control = Control(id);
  // A check box or radio button answers on its indicator and label only.
  const bool indicator = qobject_cast<QCheckBox*>(&control) != nullptr || qobject_cast<QRadioButton*>(&control) != nullptr;
  // The middle of a wide check box can lie beyond its label, where a click does nothing. A check
  // box 20 pixels high is clicked at (6, 10), on its indicator.
  const QPoint at = indicator ? QPoint(6, control.height() / 2) : control.rect().center();
  QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

void UiDriver::SetCheck(int id, bool checked) {
  // A click toggles a check box, so it is sent only when the state differs.
  if (IsChecked(id) != checked) Click(id);
}

void UiDriver::SetDateTime(int id, const plat::SystemTime& time) {
  auto* edit = qobject_cast<QDateTimeEdit*>(&Control(id));
  if (edit == nullptr) throw std::logic_error("control " + std::to_string(id) + " is no date and time picker");
  // The setter would change even a disabled picker, unlike a user, so that case is turned away
  // first.
  if (!edit->isEnabled() || !edit->isVisible()) return;
  edit->setDateTime(QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second)));
  Pump();
}

void UiDriver::SelectRow(int id, int row) {
  QWidget& control = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(&control)) {
    if (!combo->isEnabled() || !combo->isVisible() || row < 0 || row >= combo->count()) return;
    combo->setCurrentIndex(row);
    // Setting the index does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand, even when the row was already current.
    emit combo->activated(row);
    return Pump();
  }
  auto* view = qobject_cast<QAbstractItemView*>(&control);
  if (view == nullptr) throw std::logic_error("control " + std::to_string(id) + " has no rows");
  const QModelIndex index = view->model()->index(row, 0);
  if (!index.isValid()) throw std::logic_error("control " + std::to_string(id) + " has no row " + std::to_string(row));
  // The row's rectangle is in viewport coordinates and may lie outside the visible part until the
  // list has scrolled to it.
  view->scrollTo(index);
  const QRect rect = view->visualRect(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  Pump();
}

void UiDriver::Spin(int id, int delta) {
  auto* bar = qobject_cast<QScrollBar*>(&Control(id));
  if (bar == nullptr) throw std::logic_error("control " + std::to_string(id) + " is not an up-down control");
  if (!bar->isEnabled() || !bar->isVisible() || delta == 0) return;
  // Up lowers a scroll bar's value, hence the subtracting step for a positive delta. Only the sign
  // counts: 3 moves one step, as 1 does.
  bar->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  Pump();
}

void UiDriver::PressKey(int qtKey) {
  QWidget* target = Active().widget();
  // Keys go to the widget with the focus inside the dialog, or to the dialog itself when there is
  // none.
  if (QWidget* focus = target->focusWidget()) target = focus;
  QTest::keyClick(target, static_cast<Qt::Key>(qtKey));
  Pump();
}

std::string UiDriver::Text(int id) const {
  if (auto* combo = qobject_cast<QComboBox*>(&Control(id))) return combo->currentText().toStdString();
  plat::ui::Window control(&Control(id));
  return control.GetWindowText();
}

bool UiDriver::IsEnabled(int id) const { return Control(id).isEnabled(); }

bool UiDriver::IsVisible(int id) const { return Control(id).isVisible(); }

bool UiDriver::IsChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(&Control(id));
  if (button == nullptr) throw std::logic_error("control " + std::to_string(id) + " is no button");
  return button->isChecked();
}

int UiDriver::SelectedRow(int id) const {
  QWidget& control = Control(id);
  if (auto* combo = qobject_cast<QComboBox*>(&control)) return combo->currentIndex();
  auto* view = qobject_cast<QAbstractItemView*>(&control);
  if (view == nullptr || view->selectionModel() == nullptr) return -1;
  // Only rows selected across all their columns are listed here; with none, the result is -1.
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

bool UiDriver::HasFocus(int id) const { return Control(id).hasFocus(); }

UiDriver::DragResult UiDriver::Drag(QWidget& target, const QMimeData& data, const std::vector<QPoint>& path,
                                    Qt::KeyboardModifiers modifiers, Qt::DropActions allowed, bool drop) {
  DragResult result;
  if (path.empty()) return result;
  QWidget* receiver = &target;
  // A scroll area receives its drag events on the viewport, so the path's points are taken in the
  // viewport's coordinates.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(&target)) receiver = area->viewport();
  const Qt::MouseButtons buttons = Qt::LeftButton;
  QDragEnterEvent enter(path.front(), allowed, &data, buttons, modifiers);
  QApplication::sendEvent(receiver, &enter);
  result.enterAccepted = enter.isAccepted();
  result.lastAction = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
  // With three points the target gets an enter at the first, moves to the second and third, and a
  // drop at the third. Moves are sent even after a refused enter, and each overwrites lastAction.
  for (std::size_t i = 1; i < path.size(); ++i) {
    QDragMoveEvent move(path[i], allowed, &data, buttons, modifiers);
    QApplication::sendEvent(receiver, &move);
    result.lastAction = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
  }
  if (!drop) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(receiver, &leave);
    Pump();
    return result;
  }
  QDropEvent dropEvent(QPointF(path.back()), allowed, &data, buttons, modifiers);
  // Starts as refused, so that an accepted drop is the target's own doing.
  dropEvent.setAccepted(false);
  QApplication::sendEvent(receiver, &dropEvent);
  result.dropAccepted = dropEvent.isAccepted();
  result.dropAction = dropEvent.isAccepted() ? dropEvent.dropAction() : Qt::IgnoreAction;
  Pump();
  return result;
}

bool UiDriver::Screenshot(QWidget& window, const std::filesystem::path& png) {
  std::error_code ignored;
  // A failure here is ignored because the save below then fails too and gives false.
  std::filesystem::create_directories(png.parent_path(), ignored);
  return window.grab().save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace nuvtest
