// The file dialog with a child template, driven as a user would: the
// folder's list by type, a type picked (reported) or set by the program
// (not reported), typed folders and names, the name check and the
// overwrite question, and the child template's controls in the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <fstream>

#include "platform/ui/MessagePump.h"
#include "platform/ui/TemplateFileDialog.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace plat::ui {
namespace {

namespace fs = std::filesystem;

constexpr int kChildCheck = 2001;
constexpr char kTemplateDialogFilter[] = "Pictures (*.png;*.jpg)|*.png;*.jpg|Texts (*.txt)|*.txt||";

DialogTemplate CheckBoxChild() {
  return DialogTemplate{777, [](QDialog& panel) {
                          panel.resize(400, 40);
                          auto* box = new QCheckBox("Keep a copy", &panel);
                          box->setGeometry(10, 8, 200, 22);
                          box->setProperty(kControlIdProperty, kChildCheck);
                        }};
}

class CountingFileDialog : public TemplateFileDialog {
 public:
  explicit CountingFileDialog(unsigned flags = OFN_OVERWRITEPROMPT)
      : TemplateFileDialog(false, "png", {}, flags, kTemplateDialogFilter, CheckBoxChild()) {
    messageMap().OnCommand(kChildCheck, [this] { ++childClicks; });
  }
  int typeChanges = 0;
  int nameChecks = 0;
  int refuseNames = 0;
  int childClicks = 0;

 protected:
  void OnTypeChange() override { ++typeChanges; }
  bool OnFileNameOK() override {
    ++nameChecks;
    return refuseNames-- > 0;
  }
};

class TemplateFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)EnsureQtApplication();
    for (const char* name : {"a.png", "b.jpg", "notes.txt", "data.bin"}) std::ofstream(dir / name) << "x";
    fs::create_directories(dir / "Holidays");
    std::ofstream(dir / "Holidays" / "sea.png") << "x";
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    auto& list = static_cast<QListWidget&>(ui.Control(TemplateFileDialog::kFileList));
    for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->text().toStdString());
    return out;
  }

  nuvtest::TempDir dir;
  mutable nuvtest::UiDriver ui;
};

TEST_F(TemplateFileDialogTest, TheListShowsTheFoldersAndTheFilesOfTheTypeAUserPickIsReported) {
  CountingFileDialog dialog;
  dialog.SetFolder(dir.path());
  (void)ui.RunModal([&] { return dialog.DoModal(); },
                    [&] {
                      EXPECT_EQ(ui.Active().templateId(), 777u) << "the child template's id";
                      EXPECT_EQ(Listed(), (std::vector<std::string>{"Holidays", "a.png", "b.jpg"}));
                      ui.SelectRow(TemplateFileDialog::kTypeCombo, 1);
                      EXPECT_EQ(dialog.typeChanges, 1);
                      EXPECT_EQ(dialog.filterIndex(), 2);
                      EXPECT_EQ(Listed(), (std::vector<std::string>{"Holidays", "notes.txt"}));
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
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "Holidays");
                                   ui.Click(IDOK);
                                   EXPECT_EQ(Listed(), std::vector<std::string>{"sea.png"}) << "the typed folder opened";
                                   EXPECT_EQ(ui.Text(TemplateFileDialog::kFileNameEdit), "");
                                   ui.Click(TemplateFileDialog::kUpButton);
                                   EXPECT_EQ(Listed().front(), "Holidays");
                                   auto& list = static_cast<QListWidget&>(ui.Control(TemplateFileDialog::kFileList));
                                   list.setCurrentRow(0);
                                   emit list.itemDoubleClicked(list.item(0));
                                   EXPECT_EQ(Listed(), std::vector<std::string>{"sea.png"}) << "a double click opens it";
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "summer");
                                   ui.Click(IDOK);
                                   EXPECT_EQ(dialog.nameChecks, 1) << "refused: the dialog stays";
                                   ui.Click(IDOK);
                                 });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.nameChecks, 2);
  EXPECT_EQ(dialog.GetPathName(), fs::weakly_canonical(dir / "Holidays") / "summer.png");
}

TEST_F(TemplateFileDialogTest, AMissingFolderOrAnExistingFileIsAskedAbout) {
  CountingFileDialog dialog;
  dialog.SetFolder(dir.path());
  const int result = ui.RunModal([&] { return dialog.DoModal(); },
                                 [&] {
                                   ui.AnswerNextMessageBox(IDOK);
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "nowhere/x.png");
                                   ui.Click(IDOK);
                                   ASSERT_EQ(ui.MessageBoxes().size(), 1u);
                                   EXPECT_NE(ui.MessageBoxes()[0].text.find("does not exist"), std::string::npos);
                                   ui.AnswerNextMessageBox(IDNO);
                                   ui.Retype(TemplateFileDialog::kFileNameEdit, "a");
                                   ui.Click(IDOK);
                                   ASSERT_EQ(ui.MessageBoxes().size(), 2u);
                                   EXPECT_NE(ui.MessageBoxes()[1].text.find("a.png already exists"), std::string::npos);
                                   ui.Retype(TemplateFileDialog::kFileNameEdit, "new.jpg");
                                   ui.Click(IDOK);
                                 });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetPathName().filename(), "new.jpg") << "a name with an extension keeps it";
  EXPECT_EQ(ui.MessageBoxes().size(), 2u);
}

}  // namespace
}  // namespace plat::ui
