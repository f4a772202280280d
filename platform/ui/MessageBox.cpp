/*
 * Builds a QMessageBox from a Win32 style word, runs it modally and returns the Win32 id of the
 * button that ended it. The style is taken apart by masks: one field picks the buttons, one the
 * icon and the beep, one the default button. Each button carries its id as a dynamic property, and
 * the answer is read back from that property once the box has closed. AppMessageBox goes the same
 * way, with the current application's title and main window filled in.
 */
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Beep.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/Window.h"
#include "platform/text/UserLanguage.h"

namespace plat::ui {
namespace {

// What a title bar takes beside its caption: the window's icon, its
// buttons and their gaps.
constexpr int kTitleBarDecorations = 140;

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int result;
};

// The order counts: the style's default-button number is an index into this list, so
// MB_YESNOCANCEL with MB_DEFBUTTON2 means No. MB_OK and unknown types fall to the lone OK, so the
// list is never empty and MessageBox can take its first entry unchecked.
std::vector<ButtonSpec> ButtonsOf(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

// The buttons' texts in the language of the user's desktop (the locale), as
// the system's own message boxes speak it, whatever the program's language;
// English for a language without texts here.
QString ButtonText(int result) {
  const bool french = UserLanguageIsFrench();
  switch (result) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return french ? QStringLiteral("Annuler") : QStringLiteral("Cancel");
    case IDABORT: return french ? QStringLiteral("&Abandonner") : QStringLiteral("&Abort");
    case IDRETRY: return french ? QStringLiteral("&Recommencer") : QStringLiteral("&Retry");
    case IDIGNORE: return french ? QStringLiteral("&Ignorer") : QStringLiteral("&Ignore");
    case IDYES: return french ? QStringLiteral("&Oui") : QStringLiteral("&Yes");
    case IDNO: return french ? QStringLiteral("&Non") : QStringLiteral("&No");
    default: return {};
  }
}

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}


}  // namespace

int MessageBox(Window* owner, std::string_view text, std::string_view caption, unsigned style) {
  // Must come first, as Qt cannot construct a widget before its QApplication exists.
  EnsureQtApplication();
  QWidget* parent = owner != nullptr ? owner->widget() : nullptr;
  QMessageBox box(IconOf(style), ToQString(caption), ToQString(text), QMessageBox::NoButton, parent);
  box.setWindowModality(Qt::ApplicationModal);
  if ((style & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setProperty(kMessageBoxStyleProperty, style);
  // A local of this function, so the filter stays alive for the whole of exec() and sees the box
  // being shown.
  OwnerlessDialogPlacement placement(parent);
  box.installEventFilter(&placement);

  const std::vector<ButtonSpec> specs = ButtonsOf(style);
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const ButtonSpec& spec : specs) {
    QAbstractButton* button = box.addButton(spec.button);
    // Replaces the text Qt gave the standard button, which would follow Qt's own translations.
    button->setText(ButtonText(spec.result));
    button->setProperty(kMessageBoxResultProperty, spec.result);
    buttons.emplace_back(button, spec.result);
  }
  // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. An index past the last button, such as 3
  // in a box of two, falls back to the first.
  const std::size_t defaultIndex = ((style & MB_DEFMASK) >> 8) < buttons.size() ? ((style & MB_DEFMASK) >> 8) : 0;
  // The cast holds because addButton with a standard button makes a QPushButton.
  box.setDefaultButton(static_cast<QPushButton*>(buttons[defaultIndex].first));
  QAbstractButton* escape = nullptr;
  for (const auto& [button, result] : buttons) {
    if (result == IDCANCEL) escape = button;
  }
  if (escape == nullptr && buttons.size() == 1) escape = buttons.front().first;
  box.setEscapeButton(escape);

  // The box is wide enough for its whole caption beside the title bar's
  // own icon and buttons, as a short text would otherwise make it narrow
  // enough for the window manager to cut the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid != nullptr && !caption.empty()) {
    const QFont title = QApplication::font("QMdiSubWindowTitleBar");
    const int wanted = QFontMetrics(title).horizontalAdvance(ToQString(caption)) + kTitleBarDecorations;
    // The spacer lies inside the layout's margins, so they come off: a caption of 200 pixels wants
    // 340, and with margins of 11 on each side the spacer gets 318.
    const int room = wanted - grid->contentsMargins().left() - grid->contentsMargins().right();
    if (room > 0) {
      // A new last row of no height across all columns, so it widens the box without moving its
      // contents. The layout owns the spacer.
      grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                    grid->columnCount());
    }
  }

  if ((style & MB_ICONMASK) != 0) MessageBeep(style & MB_ICONMASK);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // No button was clicked, for instance when the box was closed from code: the answer is that of
  // the escape button, or IDCANCEL where none was set.
  if (clicked == nullptr) return escape != nullptr ? escape->property(kMessageBoxResultProperty).toInt() : IDCANCEL;
  return clicked->property(kMessageBoxResultProperty).toInt();
}

// Without a current application the box has an empty caption and no owner.
int AppMessageBox(std::string_view text, unsigned style) {
  Application* app = Application::Current();
  const std::string caption = app != nullptr ? app->Title() : std::string();
  return MessageBox(app != nullptr ? app->MainWindow() : nullptr, text, caption, style);
}

}  // namespace plat::ui
