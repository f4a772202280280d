// Every caption of every dialog of the explorer fits its control at the
// dialog's font, in each language the installation brings (the built-in
// French templates and the English bundle's captions over them): a label
// on one line is as wide as its text, a wrapping one as high as its lines,
// a check box or radio button holds its box and its text, a button its text.
// A caption cut on the screen ("... intégrés et infrarouges" without its
// end) is a control of the template too small for what it says.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvshx/media/importwizard/tests/AllDialogTemplates.h"
#include "kvshx/media/importwizard/tests/ShippedBundle.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Window.h"

namespace {

// What a caption needs beside its text: a push button's frame and padding.
constexpr int kButtonPadding = 8;
constexpr int kGroupTitlePadding = 16;

struct CutCaption {
  std::uint32_t dialog = 0;
  int control = 0;
  std::string text;
  int needed = 0, has = 0;
  bool height = false;
};

std::optional<int> FitControlId(const QWidget& widget) {
  bool numbered = false;
  const int id = widget.property(plat::ui::kControlIdProperty).toInt(&numbered);
  return numbered ? std::optional<int>(id) : std::nullopt;
}

// The captions of `dialog` that do not fit their controls.
std::vector<CutCaption> CutCaptionsOf(std::uint32_t templateId, QDialog& dialog) {
  std::vector<CutCaption> cut;
  dialog.ensurePolished();
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    widget->ensurePolished();
    const std::optional<int> id = FitControlId(*widget);
    const QRect place = widget->geometry();
    const QFontMetrics metrics(widget->font());
    const auto report = [&](const QString& text, int needed, int has, bool height) {
      if (needed > has) cut.push_back({templateId, id.value_or(0), text.toStdString(), needed, has, height});
    };
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
      if (label->wordWrap()) {
        report(label->text(), label->heightForWidth(place.width()), place.height(), true);
      } else {
        report(label->text(), label->sizeHint().width(), place.width(), false);
        report(label->text(), metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, label->text()).height(),
               place.height(), true);
      }
    } else if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
      auto* button = static_cast<QAbstractButton*>(widget);
      if (button->text().isEmpty()) continue;
      report(button->text(), button->sizeHint().width(), place.width(), false);
    } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
      if (push->text().isEmpty()) continue;
      QString shown = push->text();
      shown.remove(QLatin1Char('&'));
      report(push->text(), metrics.horizontalAdvance(shown) + 2 * kButtonPadding, place.width(), false);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      if (group->title().isEmpty()) continue;
      report(group->title(), metrics.horizontalAdvance(group->title()) + kGroupTitlePadding, place.width(), false);
    }
  }
  return cut;
}

class DialogTextFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::EnsureQtApplication();
    templates_ = languages_test::AllDialogTemplates();
  }
  std::map<std::uint32_t, plat::ui::DialogTemplate> templates_;
};

TEST_F(DialogTextFitTest, EveryCaptionFitsItsControlInEachLanguage) {
  ASSERT_GT(templates_.size(), 10u);
  for (const char* language : {"french", "english"}) {
    SCOPED_TRACE(language);
    const std::unique_ptr<kvshx::CResourceModule> bundle = languages_test::ShippedBundle(language);
    ASSERT_NE(bundle, nullptr);
    for (const auto& [id, dialogTemplate] : templates_) {
      QDialog dialog;
      dialogTemplate.build(dialog);
      kvshx::ApplyDialogCaptions(dialog, id, *bundle);
      for (const CutCaption& c : CutCaptionsOf(id, dialog))
        ADD_FAILURE() << "template " << c.dialog << ", control " << c.control << ": \"" << c.text << "\" needs "
                      << c.needed << " pixels " << (c.height ? "high" : "wide") << ", has " << c.has;
    }
  }
}

}  // namespace
