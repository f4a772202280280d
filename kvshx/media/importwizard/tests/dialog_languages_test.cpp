// Every dialog of the explorer (the shell's, the import wizard's, the
// picture editor's colour settings, the panels the picture and the player
// put below the save dialog to export) in each language bundle the
// installation brings: the same controls at the same places as the
// built-in French template, each caption of the template given by the
// bundle and shown, every caption on a control with an id (one without
// could not be given another language), and no caption for a control or
// template that does not exist (a template changed without its
// translation).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/picture/editor/ColorSettingsDlg.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/media/importwizard/tests/AllDialogTemplates.h"
#include "kvshx/media/importwizard/tests/ShippedBundle.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Window.h"
#include "testing/OracleProcess.h"

namespace {

// A control as the template places it.
struct Control {
  std::string kind;
  int id = 0;
  int parent = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Control&) const = default;
};

std::optional<int> ControlId(const QWidget& widget) {
  bool numbered = false;
  const int id = widget.property(plat::ui::kControlIdProperty).toInt(&numbered);
  return numbered ? std::optional<int>(id) : std::nullopt;
}

std::vector<Control> ControlsOf(const QDialog& dialog) {
  std::vector<Control> controls;
  for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
    const std::optional<int> id = ControlId(*widget);
    if (!id) continue;
    const QWidget* parent = widget->parentWidget();
    const std::optional<int> parentId = parent != nullptr && parent != &dialog ? ControlId(*parent) : std::nullopt;
    const QRect place = widget->geometry();
    controls.push_back({widget->metaObject()->className(), *id, parentId.value_or(0), place.x(), place.y(),
                        place.width(), place.height()});
  }
  return controls;
}

// The caption a control shows; nothing for a control without one.
std::optional<std::string> CaptionOf(const QWidget& widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text().toStdString();
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text().toStdString();
  if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) return group->title().toStdString();
  return std::nullopt;
}

// The captions shown on controls without an id.
std::vector<std::string> UnnumberedCaptionsOf(const QDialog& dialog) {
  std::vector<std::string> captions;
  for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
    const std::optional<std::string> caption = CaptionOf(*widget);
    if (!ControlId(*widget) && caption && !caption->empty()) captions.push_back(*caption);
  }
  return captions;
}

// The captioned controls of a dialog, by id.
std::map<int, std::string> CaptionsOf(const QDialog& dialog) {
  std::map<int, std::string> captions;
  for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
    const std::optional<int> id = ControlId(*widget);
    const std::optional<std::string> caption = CaptionOf(*widget);
    if (id && caption && !caption->empty()) captions[*id] = *caption;
  }
  return captions;
}

using languages_test::ShippedBundle;

class DialogLanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::EnsureQtApplication();
    templates_ = languages_test::AllDialogTemplates();
  }
  // The template as built in (no application context: the own texts).
  std::unique_ptr<QDialog> Own(std::uint32_t id) {
    auto dialog = std::make_unique<QDialog>();
    templates_.at(id).build(*dialog);
    return dialog;
  }
  std::map<std::uint32_t, plat::ui::DialogTemplate> templates_;
};

TEST_F(DialogLanguagesTest, EachBundlesDialogsAreTheOwnTemplatesWithEveryCaptionTranslated) {
  struct Language {
    const char* texts;
    bool translatesDialogs;  // the French bundle's dialogs are the templates' own
  };
  const Language languages[] = {{"french", false}, {"english", true}};
  // Every template the explorer opens is in the table.
  for (const std::uint32_t id : {524u, 525u, 544u, 577u, 578u, 579u, 580u, 581u, 582u, 584u, 585u, 586u, 587u, 588u,
                                 590u, 615u, 619u, 620u, 621u})
    EXPECT_EQ(templates_.count(id), 1u) << "template " << id;
  for (const Language& language : languages) {
    SCOPED_TRACE(language.texts);
    const std::unique_ptr<kvshx::CResourceModule> bundle = ShippedBundle(language.texts);
    ASSERT_NE(bundle, nullptr);
    for (const auto& [id, dialogTemplate] : templates_) {
      SCOPED_TRACE("template " + std::to_string(id));
      const std::unique_ptr<QDialog> own = Own(id);
      const std::unique_ptr<QDialog> translated = Own(id);
      EXPECT_EQ(UnnumberedCaptionsOf(*own), std::vector<std::string>()) << "captions no language can key";
      kvshx::ApplyDialogCaptions(*translated, id, *bundle);
      EXPECT_EQ(ControlsOf(*translated), ControlsOf(*own)) << "the same controls at the same places";
      const std::map<int, std::string> ownCaptions = CaptionsOf(*own);
      const std::map<int, std::string> shown = CaptionsOf(*translated);
      if (!language.translatesDialogs) {
        EXPECT_EQ(shown, ownCaptions);
        EXPECT_EQ(translated->windowTitle(), own->windowTitle());
        continue;
      }
      if (!own->windowTitle().isEmpty()) {
        const std::optional<std::string> title = bundle->LoadCaption(id, std::nullopt);
        ASSERT_TRUE(title.has_value()) << "no title for \"" << own->windowTitle().toStdString() << "\"";
        EXPECT_EQ(translated->windowTitle().toStdString(), *title);
      }
      for (const auto& [control, text] : ownCaptions) {
        const std::optional<std::string> caption = bundle->LoadCaption(id, control);
        ASSERT_TRUE(caption.has_value()) << "control " << control << " keeps \"" << text << "\"";
        EXPECT_EQ(shown.count(control) ? shown.at(control) : "", *caption) << "control " << control << " shows it";
      }
      for (const int control : bundle->CaptionedControls(id))
        EXPECT_EQ(ownCaptions.count(control), 1u) << "a caption for control " << control << ", which has none";
    }
  }
  // A caption of a template that does not exist.
  const std::unique_ptr<kvshx::CResourceModule> english = ShippedBundle("english");
  ASSERT_NE(english, nullptr);
  for (std::uint32_t id = 1; id <= 65535; ++id) {
    if (templates_.count(id) != 0) continue;
    EXPECT_FALSE(english->HasTitle(id)) << "a title for template " << id;
    EXPECT_TRUE(english->CaptionedControls(id).empty()) << "captions for template " << id;
  }
}

}  // namespace
