#pragma once
// Driving the program's windows from a test, headless (QT_QPA_PLATFORM=
// offscreen, set here when the environment has no display setting), through
// the real widgets: keys typed into edits, mouse clicks on buttons and rows.
//
//   nuvtest::UiDriver ui;
//   ui.AnswerNextMessageBox(plat::ui::IDOK);
//   int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
//     ui.Type(1177, "12a");           // the dialog is up: type, click, read
//     ui.Click(plat::ui::IDOK);
//   });
//   EXPECT_EQ(ui.MessageBoxes().at(0).text, "Incorrect PIN code entered. Please reenter.");
//
// RunModal calls `open` (which shows a modal dialog or a popup menu and
// blocks in its event loop) and runs `script` as soon as that window is on
// screen; a script that leaves its window open fails the test, and the
// window is then closed so that the test never hangs. Scripts may open
// further windows with RunModal of their own.
//
// Message boxes are answered from the queue filled by AnswerNextMessageBox,
// in order, by clicking the button of that result; each box is recorded
// (caption, text, style, topmost, owner) whether it was expected or not. A
// box that finds the queue empty fails the test and is dismissed. Beeps
// (plat::ui::MessageBeep) are recorded too.
//
// The control calls work on the active dialog (the newest one shown) and
// fail the test (std::logic_error) for a control the dialog lacks. Actions
// on a disabled or hidden control do what the user's would: nothing.
#include <QMimeData>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/PopupMenuWidget.h"

namespace nuvtest {

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  unsigned style = 0;
  bool topmost = false;
  bool owned = false;
  int answer = 0;
  std::vector<std::string> buttons;  // their texts, in order
  QRect shownAt;  // the box's frame on the screen, as it was answered
};

class UiDriver {
 public:
  UiDriver();
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  // --- windows ---
  [[nodiscard]] plat::ui::Dialog* ActiveDialog() const;
  [[nodiscard]] plat::ui::Dialog& Active() const;  // throws when no dialog is up
  [[nodiscard]] plat::ui::PopupMenuWidget* ActivePopup() const { return plat::ui::PopupMenuWidget::Active(); }
  int RunModal(const std::function<int()>& open, const std::function<void()>& script);
  // Windows of this dialog template come and go by themselves (a progress
  // window over a step the program runs): they get no script.
  void PassOver(std::uint32_t templateId) { passedOver_.push_back(templateId); }
  // Handles what is waiting: Qt events and platform messages.
  void Pump();

  // --- controls of the active dialog ---
  [[nodiscard]] QWidget& Control(int id) const;
  // Types at the end of the field, key by key.
  void Type(int id, std::string_view text);
  // Empties the field (select all, delete) and types `text`.
  void Retype(int id, std::string_view text);
  void Click(int id);
  void SetCheck(int id, bool checked);
  void ChooseRadio(int id) { Click(id); }
  // A click on row `row` of a report list or list box (a combo box: choosing that entry).
  void SelectRow(int id, int row);
  // A press of an up-down control's arrow: +1 up, -1 down.
  void Spin(int id, int delta);
  // A date and time picker set as the user's pick would (its change is
  // reported); the picker shows what its format holds of the time.
  void SetDateTime(int id, const plat::SystemTime& time);
  // A key pressed in the active dialog (Escape, Return).
  void PressKey(int qtKey);

  [[nodiscard]] std::string Text(int id) const;
  [[nodiscard]] bool IsEnabled(int id) const;
  [[nodiscard]] bool IsVisible(int id) const;
  [[nodiscard]] bool IsChecked(int id) const;
  [[nodiscard]] int SelectedRow(int id) const;
  [[nodiscard]] bool HasFocus(int id) const;

  // --- message boxes and beeps ---
  void AnswerNextMessageBox(int result) { answers_.push_back(result); }
  [[nodiscard]] const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  [[nodiscard]] const std::vector<unsigned>& Beeps() const { return beeps_; }
  // File dialogs are answered from their own queue (nothing: Cancel); each
  // request is recorded. A dialog that finds the queue empty is cancelled.
  void AnswerNextFileDialog(std::optional<std::filesystem::path> path) { fileAnswers_.push_back(std::move(path)); }
  [[nodiscard]] const std::vector<plat::ui::FileDialogRequest>& FileDialogs() const { return fileRequests_; }
  void ClearRecords();

  // --- drag and drop ---
  // What a user's drag of `data` onto `target` does, as Qt's drag events
  // sent to the widget (or its viewport): enter at `path`'s first point,
  // a move to each further point, then a drop at the last one, or a leave
  // when `drop` is false. The modifiers are held throughout. The effect Qt
  // was answered last (Qt::IgnoreAction when the target refused).
  struct DragResult {
    bool enterAccepted = false;
    Qt::DropAction lastAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
  };
  DragResult Drag(QWidget& target, const QMimeData& data, const std::vector<QPoint>& path,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction, bool drop = true);

  // --- pictures ---
  // Saves what the window shows as a PNG; false when it cannot be written.
  static bool Screenshot(QWidget& window, const std::filesystem::path& png);

 private:
  class ShowWatcher;
  void OnWindowShown(QWidget& window);
  void AnswerBox(QWidget& box);

  std::deque<int> answers_;
  std::vector<MessageBoxRecord> boxes_;
  std::vector<unsigned> beeps_;
  std::deque<std::optional<std::filesystem::path>> fileAnswers_;
  std::vector<std::uint32_t> passedOver_;
  std::vector<plat::ui::FileDialogRequest> fileRequests_;
  std::vector<std::function<void()>> scripts_;
  ShowWatcher* watcher_;
};

}  // namespace nuvtest
