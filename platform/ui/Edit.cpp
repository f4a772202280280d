/*
 * Presents a QLineEdit or a QPlainTextEdit through the calls of a Win32 edit control. The methods
 * that act on the text look at widget() afresh, cast it to one of the two types and take that
 * branch; with no fitting widget they do nothing or return a neutral value. Indices are Qt text
 * positions, in which a line end takes one place, so results of one method can be passed to
 * another. The context-menu filter belongs to the Qt widget but calls back into the Edit, so the
 * destructor has to switch it off.
 */
#include "platform/ui/Edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/ui/Beep.h"
#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

// This dynamic property sits on the QLineEdit, not on the Edit, so the mark stays with the widget
// whichever Edit is attached to it.
constexpr char kDigitsWired[] = "nuvDigitsWired";

// Right-button presses and the context-menu key of an edit, as the window
// messages its owner's map handles; Qt's own context menu is kept away.
class EditContextMenuFilter : public QObject {
 public:
  // The edit widget is the QObject parent, so the filter is deleted with it and edit_ cannot
  // dangle. window_ has no such tie and relies on ReportContextMenuInput(false).
  EditContextMenuFilter(Window& window, QWidget& edit) : QObject(&edit), window_(window), edit_(edit) {}

  // Returning true ends the event here and the watched widget never gets it; false lets it go on
  // as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ContextMenu:
        return true;
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        auto* from = qobject_cast<QWidget*>(watched);
        // A press on a multi-line edit arrives at its viewport, whose origin lies inside the
        // frame. Mapping to edit_ gives the same client coordinates for both kinds of edit.
        const QPoint at = from != nullptr ? from->mapTo(&edit_, mouse->position().toPoint()) : mouse->position().toPoint();
        // x goes in the low 16 bits and y in the high 16: the point (10, 20) becomes 0x0014000A.
        // The masks keep a negative coordinate from spilling into the other half.
        const auto lParam = static_cast<LParam>((static_cast<std::uint32_t>(at.y() & 0xFFFF) << 16) |
                                                static_cast<std::uint32_t>(at.x() & 0xFFFF));
        WParam keys = 0x0002;  // MK_RBUTTON
        if (mouse->modifiers() & Qt::ShiftModifier) keys |= 0x0004;
        if (mouse->modifiers() & Qt::ControlModifier) keys |= 0x0008;
        (void)window_.WindowProc(WM_RBUTTONDOWN, keys, lParam);
        return true;
      }
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Shift, so Ctrl+Shift+F10 still goes to the edit.
        const bool menuKey = key->key() == Qt::Key_Menu ||
                             (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
        if (!menuKey) return false;
        (void)window_.WindowProc(WM_KEYDOWN, VK_APPS, 1);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  Window& window_;
  QWidget& edit_;
};

// The cursor of an edit's text and the position index counts in.
QTextCursor CursorAt(QPlainTextEdit& plain, int index) {
  QTextCursor cursor(plain.document());
  // characterCount() includes the document's closing paragraph separator, so the last valid
  // position is one less: "abc" counts 4 and clamps to 3, an empty document counts 1 and clamps to
  // 0.
  cursor.setPosition(std::clamp(index, 0, static_cast<int>(plain.document()->characterCount()) - 1));
  return cursor;
}

}  // namespace

// The filter refers to this object. If the widget outlives the Edit, a filter left installed would
// call WindowProc on a destroyed window.
Edit::~Edit() { ReportContextMenuInput(false); }

// These are the two types the casts in the other methods know.
bool Edit::AcceptsWidget(const QWidget& widget) const {
  return qobject_cast<const QLineEdit*>(&widget) != nullptr || qobject_cast<const QPlainTextEdit*>(&widget) != nullptr;
}

void Edit::SetSel(int start, int end, bool noScroll) {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    const int length = static_cast<int>(line->text().size());
    if (start < 0) return line->deselect();
    // A negative end, or one past the text, means the end of the text. With five characters,
    // SetSel(0, -1) selects from 0 with length 5.
    if (end < 0 || end > length) end = length;
    start = std::min(start, length);
    // With nothing to select, moving the caret also drops the old selection.
    if (start == end) return line->setCursorPosition(start);
    // The length may be negative: start 4 and end 1 give -3, which selects backwards and leaves
    // the caret at 1.
    line->setSelection(start, end - start);
    return;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    QTextCursor cursor = plain->textCursor();
    const int length = static_cast<int>(plain->toPlainText().size());
    if (end < 0 || end > length) end = length;
    cursor.setPosition(std::clamp(start, 0, length));
    // The first setPosition placed the anchor. KeepAnchor moves only the caret, so the caret ends
    // at `end`, on either side of start.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
    if (!noScroll) plain->ensureCursorVisible();
  }
}

// start never exceeds end, so the result does not tell at which side the caret stands. Equal
// values mean a bare caret.
void Edit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    if (line->hasSelectedText()) {
      start = line->selectionStart();
      end = line->selectionEnd();
    } else {
      // QLineEdit reports -1 as selectionStart when nothing is selected, so the caret is asked for
      // instead.
      start = end = line->cursorPosition();
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    start = plain->textCursor().selectionStart();
    end = plain->textCursor().selectionEnd();
  }
}

void Edit::ReplaceSel(std::string_view text, bool canUndo) {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    line->insert(ToQString(text));
    return;
  }
  auto* plain = qobject_cast<QPlainTextEdit*>(widget());
  if (plain == nullptr) return;
  // One edit block: the document then never merges this insertion with
  // the typing around it, so one Undo removes it whole.
  QTextCursor cursor = plain->textCursor();
  cursor.beginEditBlock();
  // insertText first removes the selected text. CR LF is reduced to LF so that a line end is one
  // paragraph break and one index.
  cursor.insertText(ToQString(text).replace("\r\n", "\n"));
  cursor.endEditBlock();
  // textCursor() returned a copy, so the edit's own caret moves behind the new text only when the
  // copy is set back.
  plain->setTextCursor(cursor);
  // This must follow the insertion, so that the insertion is forgotten along with the earlier
  // changes.
  if (!canUndo) plain->document()->clearUndoRedoStacks();
  plain->ensureCursorVisible();
}

int Edit::GetTextLength() const {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return static_cast<int>(line->text().size());
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) return plain->document()->characterCount() - 1;
  return 0;
}

// Lines are text blocks, so a long line wrapped over several rows counts once. A single-line edit
// answers 0 for any index, and -1 means there is no widget.
int Edit::LineFromChar(int index) const {
  auto* plain = qobject_cast<QPlainTextEdit*>(widget());
  if (plain == nullptr) return widget() != nullptr ? 0 : -1;
  const QTextCursor cursor = index < 0 ? plain->textCursor() : CursorAt(*plain, index);
  return cursor.block().blockNumber();
}

int Edit::LineIndex(int line) const {
  auto* plain = qobject_cast<QPlainTextEdit*>(widget());
  if (plain == nullptr) return widget() != nullptr && line <= 0 ? 0 : -1;
  if (line < 0) return plain->textCursor().block().position();
  const QTextBlock block = plain->document()->findBlockByNumber(line);
  return block.isValid() ? block.position() : -1;
}

Point Edit::PosFromChar(int index) const {
  if (index < 0 || index >= GetTextLength()) return {-1, -1};
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    // QLineEdit tells where its cursor is drawn only for its own cursor.
    const int keep = line->cursorPosition();
    const bool hadSelection = line->hasSelectedText();
    const int selStart = line->selectionStart();
    const int selLength = static_cast<int>(line->selectedText().size());
    // Moving the caret drops the selection, which is why both were saved above and are put back
    // after the rectangle is read.
    line->setCursorPosition(index);
    const QRect rect = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (hadSelection) line->setSelection(selStart, selLength);
    else line->setCursorPosition(keep);
    return {rect.left(), rect.top()};
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    const QRect rect = plain->cursorRect(CursorAt(*plain, index));
    // cursorRect() is relative to the viewport; callers expect a point of the whole edit.
    // CharFromPos maps the other way.
    const QPoint at = plain->viewport()->mapTo(plain, rect.topLeft());
    return {at.x(), at.y()};
  }
  return {-1, -1};
}

bool Edit::CanUndo() const {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->isUndoAvailable();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) return plain->document()->isUndoAvailable();
  return false;
}

void Edit::Cut() {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->cut();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->cut();
}

// QLineEdit copies only in its Normal echo mode, so a password does not reach the clipboard.
void Edit::Copy() {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->copy();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->copy();
}

void Edit::Paste() {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->paste();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->paste();
}

void Edit::Clear() {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    // Without a selection del() would remove the character after the caret. Neither del() nor
    // removeSelectedText() checks for read-only, so both branches here do.
    if (line->hasSelectedText() && !line->isReadOnly()) line->del();
    return;
  }
  auto* plain = qobject_cast<QPlainTextEdit*>(widget());
  if (plain == nullptr || plain->isReadOnly()) return;
  QTextCursor cursor = plain->textCursor();
  if (cursor.hasSelection()) cursor.removeSelectedText();
  plain->setTextCursor(cursor);
}

void Edit::ReportContextMenuInput(bool on) {
  QWidget* edit = widget();
  // A live filter is the "on" state, so asking for the state already in force does nothing and a
  // second filter is never installed.
  if (edit == nullptr || on == !contextFilter_.isNull()) return;
  QWidget* viewport = nullptr;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) viewport = plain->viewport();
  if (!on) {
    edit->removeEventFilter(contextFilter_);
    if (viewport != nullptr) viewport->removeEventFilter(contextFilter_);
    // Deleting the filter also clears the QPointer, which marks reporting as off.
    delete contextFilter_.data();
    return;
  }
  auto* filter = new EditContextMenuFilter(*this, *edit);
  contextFilter_ = filter;
  edit->installEventFilter(filter);
  // Mouse presses go to the viewport while keys go to the edit that has the focus, so a multi-line
  // edit needs the filter on both.
  if (viewport != nullptr) viewport->installEventFilter(filter);
}

int Edit::CharFromPos(Point point) const {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->cursorPositionAt(QPoint(point.x, point.y));
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    const QPoint inViewport = plain->viewport()->mapFrom(plain, QPoint(point.x, point.y));
    return plain->cursorForPosition(inViewport).position();
  }
  return 0;
}

void Edit::LineScroll(int chars, int lines) {
  auto* plain = qobject_cast<QPlainTextEdit*>(widget());
  if (plain == nullptr) return;
  if (auto* bar = plain->horizontalScrollBar(); bar != nullptr && chars != 0) {
    // The horizontal bar counts pixels, so characters are converted by the average width: 3
    // characters of 7 pixels add 21. The vertical bar already counts lines. setValue keeps both
    // within range.
    bar->setValue(bar->value() + chars * plain->fontMetrics().averageCharWidth());
  }
  if (auto* bar = plain->verticalScrollBar(); bar != nullptr && lines != 0) bar->setValue(bar->value() + lines);
}

bool Edit::Undo() {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    // Availability is tested first because undo() itself returns nothing.
    if (!line->isUndoAvailable()) return false;
    line->undo();
    return true;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    if (!plain->document()->isUndoAvailable()) return false;
    plain->undo();
    return true;
  }
  return false;
}

void Edit::LimitText(int maxChars) {
  // 32767 is QLineEdit's own default limit, so zero or less restores it. A limit shorter than the
  // present text cuts that text.
  if (auto* line = qobject_cast<QLineEdit*>(widget())) line->setMaxLength(maxChars <= 0 ? 32767 : maxChars);
}

void Edit::SetReadOnly(bool readOnly) {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->setReadOnly(readOnly);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->setReadOnly(readOnly);
}

bool Edit::IsPassword() const {
  auto* line = qobject_cast<QLineEdit*>(widget());
  // Every echo mode but Normal counts, including the one that shows nothing at all.
  return line != nullptr && line->echoMode() != QLineEdit::Normal;
}

void Edit::SetDigitsOnly(bool digitsOnly) {
  auto* line = qobject_cast<QLineEdit*>(widget());
  if (line == nullptr) return;
  if (!digitsOnly) return line->setValidator(nullptr);
  // The star lets the field be empty. The line edit is the validator's parent and frees it.
  line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
  // Connecting once per widget keeps a repeated call from adding a second beep for each refused
  // key.
  if (!line->property(kDigitsWired).toBool()) {
    line->setProperty(kDigitsWired, true);
    QObject::connect(line, &QLineEdit::inputRejected, line, [] { MessageBeep(kSimpleBeep); });
  }
}

int Edit::GetLineCount() const {
  // An empty document still has one block, so the count is at least 1.
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) return plain->document()->blockCount();
  return widget() != nullptr ? 1 : 0;
}

void Edit::ScrollCaret() {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->ensureCursorVisible();
}

}  // namespace plat::ui
