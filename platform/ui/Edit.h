#pragma once
// An edit control (CEdit): a single-line QLineEdit (password fields with
// their echo mode, a digits-only field) or a multi-line QPlainTextEdit,
// whose text reads and writes with CR LF line ends as in Win32.
//
// A digits-only field (SetDigitsOnly, or the template property
// "digitsOnly") refuses any other typed character with the warning beep.
// Selections and the caret are in characters: SetSel(n, n) puts the caret
// at n; SetSel(0, -1) selects all.
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

namespace plat::ui {

class Edit : public Window {
 public:
  Edit() = default;
  explicit Edit(QWidget* widget) { Attach(widget); }
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  void SetSel(int start, int end, bool noScroll = false);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(std::string_view text);
  void LimitText(int maxChars);
  void SetReadOnly(bool readOnly = true);
  [[nodiscard]] bool IsPassword() const;
  void SetDigitsOnly(bool digitsOnly = true);
  [[nodiscard]] int GetLineCount() const;
  // Brings the caret into view (EM_SCROLLCARET).
  void ScrollCaret();
  // The character nearest to a point of the client area (EM_CHARFROMPOS),
  // as an index into the text (CR LF counting as one character).
  [[nodiscard]] int CharFromPos(Point point) const;
  // Scrolls by characters and lines (EM_LINESCROLL).
  void LineScroll(int chars, int lines);
  // The edit's own undo of its last change (EM_UNDO); false when none.
  bool Undo();
};

}  // namespace plat::ui
