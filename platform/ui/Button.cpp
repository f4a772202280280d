/*
 * Wraps and reads back the text of Qt buttons, and maps their check state to BST_ values.
 * SetButtonText keeps both the given and the wrapped text as properties on the widget, so the text
 * functions need no Button object. ButtonText uses the pair to return the unwrapped text, and
 * WrapButtonText feeds that back once the size is known.
 */
#include "platform/ui/Button.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

namespace plat::ui {
namespace {

constexpr char kMultiLineProperty[] = "multiLine";
constexpr char kGivenTextProperty[] = "nuvGivenText";
constexpr char kShownTextProperty[] = "nuvShownText";

// The width the text has beside the button's mark.
int TextWidth(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.rect = button.rect();
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QRadioButton*>(&button) != nullptr) element = QStyle::SE_RadioButtonContents;
  if (qobject_cast<const QCheckBox*>(&button) != nullptr) element = QStyle::SE_CheckBoxContents;
  return button.style()->subElementRect(element, &option, &button).width();
}

// What a line shows: a single '&' marks the mnemonic and takes no room.
int ShownWidth(const QFontMetrics& metrics, const QString& line) {
  QString shown;
  for (qsizetype i = 0; i < line.size(); ++i) {
    // Skips the '&' and keeps what follows: "&Save" measures as "Save" and "A && B" as "A & B". An
    // '&' at the very end is kept.
    if (line[i] == '&' && i + 1 < line.size()) ++i;
    shown += line[i];
  }
  return metrics.horizontalAdvance(shown);
}

// Lines broken at blanks so that each fits `width`; a word longer than the
// width stands on a line of its own. Line breaks of the text stay.
QString WrapLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    QString line;
    // Two blanks in a row yield an empty word between them, which keeps both blanks within a line;
    // blanks at the start of a paragraph are lost.
    for (const QString& word : paragraph.split(' ')) {
      const QString longer = line.isEmpty() ? word : line + ' ' + word;
      // If "one two" fits and "one two three" does not, "one two" is stored and "three" starts the
      // next line. The test for an empty line keeps an overlong first word from leaving a blank
      // line above it.
      if (!line.isEmpty() && ShownWidth(metrics, longer) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    // Stores the line still being built; for an empty paragraph this is the empty line that keeps
    // the break.
    lines.push_back(line);
  }
  return lines.join('\n');
}

}  // namespace

void SetButtonText(QAbstractButton& button, const QString& text) {
  if (!button.property(kMultiLineProperty).toBool()) return button.setText(text);
  const int width = TextWidth(button);
  // With no width to fit yet, the text is shown unwrapped until WrapButtonText is called.
  const QString shown = width > 0 ? WrapLines(text, button.fontMetrics(), width) : text;
  button.setProperty(kGivenTextProperty, text);
  button.setProperty(kShownTextProperty, shown);
  button.setText(shown);
}

QString ButtonText(const QAbstractButton& button) {
  const QVariant shown = button.property(kShownTextProperty);
  // If the button's text was since set directly, it no longer equals the shown text, and the
  // stored given text is stale.
  if (shown.isValid() && shown.toString() == button.text()) return button.property(kGivenTextProperty).toString();
  return button.text();
}

void WrapButtonText(QAbstractButton& button) {
  // Starts from the unwrapped text, so wrapping again after a resize does not keep the old breaks.
  if (button.property(kMultiLineProperty).toBool()) SetButtonText(button, ButtonText(button));
}

bool Button::AcceptsWidget(const QWidget& widget) const {
  // A group box is accepted but is no QAbstractButton: GetCheck reports it unchecked, and SetCheck
  // and Click do nothing.
  return qobject_cast<const QAbstractButton*>(&widget) != nullptr || qobject_cast<const QGroupBox*>(&widget) != nullptr;
}

int Button::GetCheck() const {
  auto* button = qobject_cast<QAbstractButton*>(widget());
  if (button == nullptr) return BST_UNCHECKED;
  // Asked first, because isChecked() is also true for a partially checked box.
  if (auto* box = qobject_cast<QCheckBox*>(button); box != nullptr && box->checkState() == Qt::PartiallyChecked) {
    return BST_INDETERMINATE;
  }
  return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void Button::SetCheck(int state) {
  auto* button = qobject_cast<QAbstractButton*>(widget());
  if (button == nullptr) return;
  if (auto* box = qobject_cast<QCheckBox*>(button); box != nullptr && state == BST_INDETERMINATE) {
    box->setTristate(true);
    return box->setCheckState(Qt::PartiallyChecked);
  }
  // BST_INDETERMINATE on anything but a check box ends here and unchecks it.
  button->setChecked(state == BST_CHECKED);
}

void Button::Click() {
  if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
}

}  // namespace plat::ui
