#pragma once
// An edit control (CEdit): a single-line QLineEdit (password fields with
// their echo mode, a digits-only field) or a multi-line QPlainTextEdit,
// whose text reads and writes with CR LF line ends as in Win32.
//
// A digits-only field (SetDigitsOnly, or the template property
// "digitsOnly") refuses any other typed character with the warning beep.
// Selections and the caret are in characters: SetSel(n, n) puts the caret
// at n; SetSel(0, -1) selects all. A line end counts as one character in
// every index here (selections, CharFromPos, PosFromChar, line starts).
//
// ReplaceSel is one change of its own for Undo: it never merges with what
// was typed just before or after it, so one Undo takes exactly it away.
//
// Context menus. With ReportContextMenuInput on, the edit shows no menu of
// its own: a right-button press reaches its WindowProc (so its message
// map) as WM_RBUTTONDOWN with the client point in lParam, and the
// context-menu key (and Shift+F10) as WM_KEYDOWN with VK_APPS.
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

namespace plat::ui {

// The context-menu key's virtual key code, in WM_KEYDOWN's wParam.
inline constexpr WParam VK_APPS = 0x5D;

class Edit : public Window {
 public:
  Edit() = default;
  explicit Edit(QWidget* widget) { Attach(widget); }
  ~Edit() override;
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  void SetSel(int start, int end, bool noScroll = false);
  void GetSel(int& start, int& end) const;
  // Replaces the selection (inserts at the caret). With canUndo false the
  // edit forgets what it could undo, as EM_REPLACESEL without undo does.
  void ReplaceSel(std::string_view text, bool canUndo = true);
  // The number of characters of the text (a line end counts one).
  [[nodiscard]] int GetTextLength() const;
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
  // The line that holds character `index` (EM_LINEFROMCHAR), counted from
  // 0; -1 asks for the caret's line. An index past the end gives the last.
  [[nodiscard]] int LineFromChar(int index = -1) const;
  // The index of the first character of `line` (EM_LINEINDEX); -1 asks for
  // the caret's line. -1 when the edit has no such line.
  [[nodiscard]] int LineIndex(int line = -1) const;
  // The top-left client point of character `index` (EM_POSFROMCHAR).
  // {-1, -1} for an index at or past the end of the text, where there is
  // no character, as Win32 answers.
  [[nodiscard]] Point PosFromChar(int index) const;
  // Whether Undo would change something (EM_CANUNDO).
  [[nodiscard]] bool CanUndo() const;
  // The edit's own undo of its last change (EM_UNDO); false when none.
  bool Undo();
  // The clipboard commands of the edit (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR).
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  void ReportContextMenuInput(bool on = true);

 private:
  QPointer<QObject> contextFilter_;
};

}  // namespace plat::ui
