// The file dialog with a child template, driven as a user would: the
// folder's list by type, a type picked (reported) or set by the program
// (not reported), typed folders and names, the name check and the
// overwrite question, and the child template's controls in the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ui/MessagePump.h"
#include "platform/ui/TemplateFileDialog.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace plat::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kChildCheck = 2001;
// Label and pattern pairs separated by bars, with a double bar at the end. Patterns within one
// type are separated by semicolons, so the first type covers both png and jpg.
constexpr char kTemplateDialogFilter[] = "Pictures (*.png;*.jpg)|*.png;*.jpg|Texts (*.txt)|*.txt||";

// The panel owns the check box, and the id property is what ties the box to kChildCheck for the
// driver and for the dialog's command handler. The template id 777 is later reported as the
// running dialog's id.
DialogTemplate CheckBoxChild() {
  return DialogTemplate{777, [](QDialog& panel) {
                          panel.resize(400, 40);
                          auto* box = new QCheckBox("Keep a copy", &panel);
                          box->setGeometry(10, 8, 200, 22);
                          box->setProperty(kControlIdProperty, kChildCheck);
                        }};
}

// A save dialog that counts calls to its overridable hooks, so that a test can tell a reported
// event from a silent one. The child's click is bound on the dialog's own message map, as the
// child panel has no class of its own.
class CountingFileDialog : public TemplateFileDialog {
 public:
  explicit CountingFileDialog(unsigned flags = OFN_OVERWRITEPROMPT)
      : TemplateFileDialog(false, "png", {}, flags, kTemplateDialogFilter, CheckBoxChild()) {
    messageMap().OnCommand(kChildCheck, [this] { ++childClicks; });
  }
  int typeChanges = 0;
  int nameChecks = 0;
  // How many names OnFileNameOK still turns down; 0 accepts the first one.
  int refuseNames = 0;
  int childClicks = 0;

 protected:
  void OnTypeChange() override { ++typeChanges; }
  // Returning true refuses the name and keeps the dialog open. With refuseNames at 1, the first
  // call compares 1 > 0 and refuses, the second compares 0 > 0 and accepts; the counter then goes
  // negative, which still accepts.
  bool OnFileNameOK() override {
    ++nameChecks;
    return refuseNames-- > 0;
  }
};

class TemplateFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)EnsureQtApplication();
    // data.bin matches neither type in the filter, so it must not turn up in any listing.
    for (const char* name : {"a.png", "b.jpg", "notes.txt", "data.bin"}) std::ofstream(dir / name) << "x";
    fs::create_directories(dir / "Holidays");
    std::ofstream(dir / "Holidays" / "sea.png") << "x";
  }
  // Reads the names in displayed order from the running dialog's list, so it can be used only
  // inside a RunModal script.
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    auto& list = static_cast<QListWidget&>(ui.Control(TemplateFileDialog::kFileList));
    for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
    return out;
  }

  nuvtest::TempDir dir;
  // Mutable so that the const Listed() can go through the driver.
  mutable nuvtest::UiDriver ui;
};

TEST_F(TemplateFileDialogTest, TheListShowsTheFoldersAndTheFilesOfTheTypeAUserPickIsReported) {
  CountingFileDialog dialog;
  dialog.SetFolder(dir.path());
  (void)ui.RunModal([&] { return dialog.DoModal(); },
                    [&] {
                      EXPECT_EQ(ui.Active().templateId(), 777u) << "the child template's id";
                      // The folder comes first although the filter does not match it, followed by
                      // the matching files; notes.txt and data.bin are left out.
                      EXPECT_EQ(Listed(), (std::vector<std::string>{"Holidays", "a.png", "b.jpg"}));
                      ui.SelectRow(TemplateFileDialog::kTypeCombo, 1);
                      EXPECT_EQ(dialog.typeChanges, 1);
                      // The combo counts from 0 and filterIndex from 1, so picking row 1 gives 2.
                      EXPECT_EQ(dialog.filterIndex(), 2);
                      EXPECT_EQ(Listed(), (std::vector<std::string>{"Holidays", "notes.txt"}));
                      // Going back to row 0 from code refreshes the listing, yet neither the hook
                      // nor filterIndex follows: the count stays at 1 and the index at 2.
                      dialog.SetTypeComboIndex(0);
                      EXPECT_EQ(dialog.typeChanges, 1) << "a type the program sets is not reported";
                      EXPECT_EQ(dialog.filterIndex(), 2) << "nor taken into the structure";
                      EXPECT_EQ(Listed(), (std::vector<std::string>{"Holidays", "a.png", "b.jpg"}));
                      ui.Click(kChildCheck);
                      EXPECT_EQ(dialog.childClicks, 1) << "the child template's controls report to the dialog";
                      ui.Click(IDCANCEL);
                    });
}

TEST_F(TemplateFileDialogTest, FoldersOpenAndANameGetsTheDefaultExtensionOnceTheCheckAcceptsIt) {
  CountingFileDialog dialog;
  dialog.SetFolder(dir.path());
  dialog.refuseNames = 1;
  const int result = ui.RunModal([&] { return dialog.DoModal(); },
                                 [&] {
                                   // A typed name that is a folder is opened instead of being
                                   // returned as the result, and it does not count as a name
                                   // check: the total of 2 at the end comes from "summer" alone.
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "Holidays");
                                   ui.Click(IDOK);
                                   EXPECT_EQ(Listed(), std::vector<std::string>{"sea.png"}) << "the typed folder opened";
                                   EXPECT_EQ(ui.Text(TemplateFileDialog::kFileNameEdit), "");
                                   ui.Click(TemplateFileDialog::kUpButton);
                                   EXPECT_EQ(Listed().front(), "Holidays");
                                   auto& list = static_cast<QListWidget&>(ui.Control(TemplateFileDialog::kFileList));
                                   list.setCurrentRow(0);
                                   // The signal is emitted directly, so the row is made current
                                   // first, as a real double click would have done.
                                   emit list.itemDoubleClicked(list.item(0));
                                   EXPECT_EQ(Listed(), std::vector<std::string>{"sea.png"}) << "a double click opens it";
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "summer");
                                   ui.Click(IDOK);
                                   EXPECT_EQ(dialog.nameChecks, 1) << "refused: the dialog stays";
                                   // The same name again, now accepted because the single refusal
                                   // was used up by the click before.
                                   ui.Click(IDOK);
                                 });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.nameChecks, 2);
  // "summer" has no extension and receives the "png" given to the constructor. The folder is
  // canonicalised because the temporary directory's path may contain symbolic links; the file
  // itself need not exist.
  EXPECT_EQ(dialog.GetPathName(), fs::weakly_canonical(dir / "Holidays") / "summer.png");
}

TEST_F(TemplateFileDialogTest, AMissingFolderOrAnExistingFileIsAskedAbout) {
  CountingFileDialog dialog;
  dialog.SetFolder(dir.path());
  const int result = ui.RunModal([&] { return dialog.DoModal(); },
                                 [&] {
                                   // The answer is queued before the click, because the message
                                   // box is modal and the click does not return until it has been
                                   // answered.
                                   ui.AnswerNextMessageBox(IDOK);
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "nowhere/x.png");
                                   ui.Click(IDOK);
                                   ASSERT_EQ(ui.MessageBoxes().size(), 1u);
                                   EXPECT_NE(ui.MessageBoxes()[0].text.find("does not exist"), std::string::npos);
                                   // "a" first becomes "a.png", which SetUp created, so the
                                   // overwrite question appears. Answering No leaves the dialog
                                   // open for another name.
                                   ui.AnswerNextMessageBox(IDNO);
                                   ui.Retype(TemplateFileDialog::kFileNameEdit, "a");
                                   ui.Click(IDOK);
                                   ASSERT_EQ(ui.MessageBoxes().size(), 2u);
                                   EXPECT_NE(ui.MessageBoxes()[1].text.find("a.png already exists"), std::string::npos);
                                   // This file does not exist, so no third question follows and
                                   // the count of boxes stays at 2.
                                   ui.Retype(TemplateFileDialog::kFileNameEdit, "new.jpg");
                                   ui.Click(IDOK);
                                 });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetPathName().filename(), "new.jpg") << "a name with an extension keeps it";
  EXPECT_EQ(ui.MessageBoxes().size(), 2u);
}

// The standard part speaks the desktop's language (the locale), as the
// system's own file dialogs do, whatever the program's language: its
// labels, buttons, title and questions.
TEST_F(TemplateFileDialogTest, TheStandardPartFollowsTheDesktopsLanguage) {
  // One locale and dialog kind with the texts expected for it. Ampersands are part of the expected
  // labels, since they mark the shortcut letter.
  struct Case {
    const char* locale;
    bool open;
    const char* nameLabel;
    const char* ok;
    const char* cancel;
    const char* title;
    const char* missingFolder;
  };
  const Case cases[] = {
      {"C.UTF-8", false, "File &name:", "&Save", "Cancel", "Save As", "The folder does not exist."},
      {"C.UTF-8", true, "File &name:", "&Open", "Cancel", "Open", "The folder does not exist."},
      {"fr_FR.UTF-8", false, "&Nom du fichier :", "&Enregistrer", "Annuler", "Enregistrer sous",
       "Le dossier n'existe pas."},
      {"fr_FR.UTF-8", true, "&Nom du fichier :", "&Ouvrir", "Annuler", "Ouvrir", "Le dossier n'existe pas."},
  };
  const char* kept = std::getenv("LC_ALL");
  // Copied into a string because a later setenv may invalidate the pointer from getenv. The
  // pointer itself is used afterwards only to tell an unset variable from an empty one.
  const std::string before = kept != nullptr ? kept : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.open ? " open" : " save"));
    ::setenv("LC_ALL", c.locale, 1);
    // Constructed after LC_ALL has been changed, so the locale of the current case is in force
    // from the start.
    TemplateFileDialog dialog(c.open, "png", {}, 0, kTemplateDialogFilter, CheckBoxChild());
    dialog.SetFolder(dir.path());
    (void)ui.RunModal([&] { return dialog.DoModal(); },
                      [&] {
                        EXPECT_EQ(ui.Text(TemplateFileDialog::kFileNameLabel), c.nameLabel);
                        EXPECT_EQ(ui.Text(IDOK), c.ok);
                        EXPECT_EQ(ui.Text(IDCANCEL), c.cancel);
                        EXPECT_EQ(ui.Active().dialogWidget()->windowTitle().toStdString(), c.title);
                        // The driver's record of message boxes keeps growing across the cases, so
                        // the check is relative to the count before this click.
                        const std::size_t asked = ui.MessageBoxes().size();
                        ui.AnswerNextMessageBox(IDOK);
                        ui.Type(TemplateFileDialog::kFileNameEdit, "nowhere/x.png");
                        ui.Click(IDOK);
                        ASSERT_EQ(ui.MessageBoxes().size(), asked + 1);
                        EXPECT_NE(ui.MessageBoxes().back().text.find(c.missingFolder), std::string::npos)
                            << ui.MessageBoxes().back().text;
                        // The missing folder left the dialog open, so it has to be closed for
                        // RunModal to return.
                        ui.Click(IDCANCEL);
                      });
  }
  if (kept != nullptr) ::setenv("LC_ALL", before.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace plat::ui
