#include "platform/ui/Edit.h"

#include <QLineEdit>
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

constexpr char kDigitsWired[] = "nuvDigitsWired";

}  // namespace

bool Edit::AcceptsWidget(const QWidget& widget) const {
  return qobject_cast<const QLineEdit*>(&widget) != nullptr || qobject_cast<const QPlainTextEdit*>(&widget) != nullptr;
}

void Edit::SetSel(int start, int end, bool noScroll) {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    const int length = static_cast<int>(line->text().size());
    if (start < 0) return line->deselect();
    if (end < 0 || end > length) end = length;
    start = std::min(start, length);
    if (start == end) return line->setCursorPosition(start);
    line->setSelection(start, end - start);
    return;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    QTextCursor cursor = plain->textCursor();
    const int length = static_cast<int>(plain->toPlainText().size());
    if (end < 0 || end > length) end = length;
    cursor.setPosition(std::clamp(start, 0, length));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
    if (!noScroll) plain->ensureCursorVisible();
  }
}

void Edit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
    if (line->hasSelectedText()) {
      start = line->selectionStart();
      end = line->selectionEnd();
    } else {
      start = end = line->cursorPosition();
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) {
    start = plain->textCursor().selectionStart();
    end = plain->textCursor().selectionEnd();
  }
}

void Edit::ReplaceSel(std::string_view text) {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->insert(ToQString(text));
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->insertPlainText(ToQString(text).replace("\r\n", "\n"));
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
    bar->setValue(bar->value() + chars * plain->fontMetrics().averageCharWidth());
  }
  if (auto* bar = plain->verticalScrollBar(); bar != nullptr && lines != 0) bar->setValue(bar->value() + lines);
}

bool Edit::Undo() {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) {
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
  if (auto* line = qobject_cast<QLineEdit*>(widget())) line->setMaxLength(maxChars <= 0 ? 32767 : maxChars);
}

void Edit::SetReadOnly(bool readOnly) {
  if (auto* line = qobject_cast<QLineEdit*>(widget())) return line->setReadOnly(readOnly);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->setReadOnly(readOnly);
}

bool Edit::IsPassword() const {
  auto* line = qobject_cast<QLineEdit*>(widget());
  return line != nullptr && line->echoMode() != QLineEdit::Normal;
}

void Edit::SetDigitsOnly(bool digitsOnly) {
  auto* line = qobject_cast<QLineEdit*>(widget());
  if (line == nullptr) return;
  if (!digitsOnly) return line->setValidator(nullptr);
  line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
  if (!line->property(kDigitsWired).toBool()) {
    line->setProperty(kDigitsWired, true);
    QObject::connect(line, &QLineEdit::inputRejected, line, [] { MessageBeep(kSimpleBeep); });
  }
}

int Edit::GetLineCount() const {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) return plain->document()->blockCount();
  return widget() != nullptr ? 1 : 0;
}

void Edit::ScrollCaret() {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget())) plain->ensureCursorVisible();
}

}  // namespace plat::ui
