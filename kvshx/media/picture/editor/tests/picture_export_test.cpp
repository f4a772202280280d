// "Enregistrer sous..." and "Exporter..." of the picture pane through the
// save dialogs (answered by the test as the user would): the filters,
// names and types proposed, the extension rules, the type change renaming
// the field, the choice between the whole picture and the frame's content
// and its reset; the files read back by PIL and pngcheck; a name made only
// of refused characters and a folder that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/image/Encoders.h"
#include "platform/text/Unicode.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/TemplateFileDialog.h"
#include <QComboBox>
#include <QWidget>
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace {

using kvshx::CPictures;

// Returns what PIL reads from the file as one line, such as "PNG RGB 320 240". When Python exits
// with an error the result starts with "error: " and carries its stderr, so a missing or
// undecodable file fails the string comparison and shows the reason.
std::string ExportPil(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  // The path travels as sys.argv[1] instead of being pasted into the script, so quotes or spaces
  // in it cannot change the Python code.
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c",
                                       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                       "print(im.format, im.mode, im.size[0], im.size[1])",
                                       file.string()},
                                      scratch);
  // print() ends its line with a newline, which would break the exact comparisons in the tests.
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return run.exitCode == 0 ? out : "error: " + run.err;
}

// Wires a pane to fakes: the application data points at the fake cache, and the device lookup
// knows one phone. Show() loads a picture through a host notification, and ExportAs() drives the
// export dialog.
class PictureExportTest : public nuvtest::DataRootFixture {
 protected:
  // The base class goes first because dataRoot() is used below. The object "OID1" and the device
  // name "My phone" must match the texts that Show() sends.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)kvshxtest::EditorTestUi();
    own_ = kvshx::CResourceModule::LoadOwn();
    app_ = kvshx::CAppDatas::GetInstance();
    app_->SetModuleInstance(own_.get());
    cache_.tempFolder = dataRoot() / "temp";
    std::filesystem::create_directories(cache_.tempFolder);
    app_->SetLibraries(nullptr, &cache_);
    cache_.objects[u"OID1"] = {};
    // FillFromDriver takes the record by reference, and the temporary lives only until the end of
    // this statement.
    device_.FillFromDriver(*PhoneRecord());
    // The lookup captures this fixture and hands out a pointer to its device_, so it must not stay
    // installed after the test. The earlier lookup is kept for TearDown to put back.
    previous_ = kvshx::SetDeviceLookup(
        [this](std::u16string_view name) -> const kvshx::CDevice* { return name == u"My phone" ? &device_ : nullptr; });
  }
  // The pane goes first, while the application data, the cache and the device lookup it was set up
  // with still exist. The dialog records are cleared because the UI driver is shared between
  // tests, and one of them counts the message boxes.
  void TearDown() override {
    pane_.reset();
    kvshx::SetDeviceLookup(previous_);
    kvshx::CAppDatas::DeleteInstance();
    kvshxtest::EditorTestUi().ClearRecords();
    DataRootFixture::TearDown();
  }
  // A phone with a 240 x 320 screen and a single convertible default format, JPEG up to 1280 x
  // 1024. The record is zeroed first, so the fields not set here read as 0.
  static std::unique_ptr<KvsDrvInfoRecord> PhoneRecord() {
    auto d = std::make_unique<KvsDrvInfoRecord>();
    std::memset(d.get(), 0, sizeof(KvsDrvInfoRecord));
    d->cbSize = sizeof(KvsDrvInfoRecord);
    d->ScreenRight = 240;
    d->ScreenBottom = 320;
    d->SizeCount = 1;
    d->SizeWidths[0] = 1280;
    d->SizeHeights[0] = 1024;
    d->FormatCount = 1;
    KvsFormatRecord& f = d->Formats[0];
    f.FormatId = 100;
    f.Category = 1;
    std::strcpy(f.Extension, ".JPG;.JPEG");
    f.MaxBytes = 1000000;
    f.MaxWidth = 1280;
    f.MaxHeight = 1024;
    f.IsDefault = 1;
    f.Convertible = 1;
    return d;
  }
  // The pane showing a 320 × 240 picture under the screen name.
  void Show(const std::u16string& screenName, kvshxtest::FakeViewHost& host) {
    const auto work = dataRoot() / "Wphoto.jpg";
    auto bitmap = plat::Bitmap::Create(320, 240, plat::PixelFormat::Rgb24);
    // Red follows x and green follows y. From x = 256 on, the shifted value reaches bit 24, which
    // the opaque alpha already sets, so alpha stays 0xFF and red starts again at 0: column 300 has
    // red 44.
    for (std::uint32_t y = 0; y < 240; ++y)
      for (std::uint32_t x = 0; x < 320; ++x) bitmap->SetPixelArgb(x, y, 0xFF000000u | (x << 16) | (y << 8) | 90);
    ASSERT_EQ(plat::SaveToFile(*bitmap, work, "image/jpeg", {90}), plat::ImageStatus::Ok);
    pane_ = std::make_unique<CPictures>(&host, 0);
    pane_->SetEditWindowSize(560, 300);
    kvshx::CViewNotification n;
    // The texts are told apart by position: the work file comes first, the object id fourth, the
    // device name fifth and the screen name last.
    n.m_Texts = {plat::Utf8ToWide(work.string()), u"Tphoto.jpg", u"", u"OID1", u"My phone", screenName};
    n.m_nCode = CPictures::kNotifySelect;
    host.Notify(n);
    ASSERT_TRUE(pane_->IsPictureShown());
  }

  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  kvshxtest::FakePictureCache cache_;
  kvshx::CDevice device_;
  kvshx::DeviceLookup previous_;
  // What the export dialog showed when it came up.
  struct ShownExport {
    // After ExportAs() returns, name holds two values, the field as proposed and as it stood just
    // before the button click, joined by " -> ".
    std::string title, name, type;
    bool wholeChecked = false, selectionChecked = false;
    // The sum of the pane's three permission flags, read while the dialog is up; -1 means it was
    // never read.
    int flagsDuringDialog = -1;
  };
  // Runs the export, the user picking the type at `typeRow` (-1: as shown),
  // the radio button `choice` (0: as shown) and OK with `name` (empty: the
  // name shown), or Cancel.
  bool ExportAs(int typeRow, int choice, const std::string& name, bool ok = true, ShownExport* shown = nullptr,
                const std::string& screenshot = {}) {
    nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
    bool result = false;
    // The first function blocks inside Export() until the dialog closes; the second acts as the
    // user while it is open. The outcome therefore leaves through the captured result, not through
    // the return value.
    ui.RunModal(
        [&] {
          result = pane_->Export();
          return 0;
        },
        [&] {
          plat::ui::Dialog& dialog = ui.Active();
          // Read before any input, so these are the dialog's own proposals.
          if (shown != nullptr) {
            shown->title = plat::ui::ToUtf8(dialog.widget()->windowTitle());
            shown->name = ui.Text(plat::ui::TemplateFileDialog::kFileNameEdit);
            shown->type = ui.Text(plat::ui::TemplateFileDialog::kTypeCombo);
            shown->wholeChecked = ui.IsChecked(CPictures::kExportWhole);
            shown->selectionChecked = ui.IsChecked(CPictures::kExportSelection);
            shown->flagsDuringDialog = pane_->m_bExportAllowed + pane_->m_bSaveAllowed + pane_->m_bSaveAsAllowed;
          }
          if (!screenshot.empty()) {
            std::filesystem::create_directories(ExportShot(screenshot).parent_path());
            EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*dialog.widget(), ExportShot(screenshot)));
          }
          // The type is picked before the name is typed, because a type change rewrites the name
          // field and would otherwise alter the typed name.
          if (typeRow >= 0) ui.SelectRow(plat::ui::TemplateFileDialog::kTypeCombo, typeRow);
          if (choice != 0) ui.ChooseRadio(choice);
          if (!name.empty()) ui.Retype(plat::ui::TemplateFileDialog::kFileNameEdit, name);
          if (shown != nullptr) shown->name += " -> " + ui.Text(plat::ui::TemplateFileDialog::kFileNameEdit);
          ui.Click(ok ? plat::ui::IDOK : plat::ui::IDCANCEL);
        });
    return result;
  }
  static std::filesystem::path ExportShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
    return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
    return std::filesystem::temp_directory_path() / (name + ".png");
#endif
  }
  kvshxtest::FakeViewHost host_;  // outlives the pane
  std::unique_ptr<CPictures> pane_;
};

TEST_F(PictureExportTest, SaveAsKeepsThePicturesTypeAndAddsItsExtensionToANameWithout) {
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  Show(u"photo.jpeg", host_);
  const auto out = dataRoot() / "out";
  std::filesystem::create_directories(out);

  // Unmodified: the shown file, byte for byte.
  ui.AnswerNextFileDialog(out / "same.jpeg");
  ASSERT_TRUE(pane_->SaveAs());
  ASSERT_FALSE(ui.FileDialogs().empty());
  // This record is read only before the second dialog below adds another one.
  const plat::ui::FileDialogRequest& asked = ui.FileDialogs().back();
  EXPECT_FALSE(asked.open);
  EXPECT_EQ(asked.filter, "JPEG (*.JPEG)|*.JPEG|");
  EXPECT_EQ(asked.fileName, "photo.jpeg");
  // Equal bytes show that the unmodified picture was copied and not encoded again.
  EXPECT_EQ(nuvtest::ReadWholeFile(out / "same.jpeg"), nuvtest::ReadWholeFile(pane_->GetReadPath()));
  EXPECT_EQ(app_->m_szLastExportFolder, plat::Utf8ToWide(out.string()));

  // Modified, "photo" typed: the frame's content as photo.JPEG.
  pane_->RotateRight();
  ui.AnswerNextFileDialog(out / "photo");
  ASSERT_TRUE(pane_->SaveAs());
  EXPECT_EQ(ui.FileDialogs().back().folder, out) << "the last export folder is where the next dialog starts";
  // The frame's sides are floats; they are cut to whole numbers to match the pixel counts PIL
  // prints.
  const int frameW = int(pane_->GetCanvas().GetFrame().GetWidth()), frameH = int(pane_->GetCanvas().GetFrame().GetHeight());
  EXPECT_EQ(ExportPil(out / "photo.JPEG", dataRoot()),
            "JPEG RGB " + std::to_string(frameW) + " " + std::to_string(frameH));
  pane_->SetModified(false, false);
}

// Edits saved into the cache are the picture the user has: "Enregistrer
// sous..." then writes the saved work file, not the picture as it was opened.
TEST_F(PictureExportTest, SaveAsAfterTheEditsWereSavedIntoTheCacheWritesTheEditedPicture) {
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  Show(u"photo.jpeg", host_);
  const auto out = dataRoot() / "out";
  std::filesystem::create_directories(out);
  // Taken before the save, which writes over this same work file.
  const std::string opened = nuvtest::ReadWholeFile(dataRoot() / "Wphoto.jpg");
  pane_->RotateRight();
  // As the save menu's "Enregistrer" does.
  ASSERT_EQ(pane_->Save_Picture(true, false, true), 1);
  pane_->SetModified(false, true);
  const std::string saved = nuvtest::ReadWholeFile(dataRoot() / "Wphoto.jpg");
  // Without a difference here, the comparison with the saved bytes below could not tell the edited
  // picture from the opened one.
  ASSERT_NE(saved, opened);
  ASSERT_FALSE(pane_->IsModified());
  ui.AnswerNextFileDialog(out / "saved.jpeg");
  ASSERT_TRUE(pane_->SaveAs());
  EXPECT_EQ(nuvtest::ReadWholeFile(out / "saved.jpeg"), saved);
  EXPECT_EQ(ExportPil(out / "saved.jpeg", dataRoot()), "JPEG RGB 240 320") << "the 320 x 240 picture turned";
}

TEST_F(PictureExportTest, ExportProposesTheMainTypeAndWritesEachTypeOfTheTable) {
  Show(u"photo.jpeg", host_);
  const auto out = dataRoot() / "out";
  std::filesystem::create_directories(out);
  // Only bare names are typed below, so this folder decides where the files land.
  app_->m_szLastExportFolder = plat::Utf8ToWide(out.string());
  struct TypeCase {
    int row;
    const char* typed;
    const char* file;
    std::string pil;
  };
  // A name without an extension gets the type's own, and a typed variant is replaced: "out.jpeg"
  // becomes out.JPG and "out.tif" becomes out.TIF.
  const TypeCase cases[] = {
      {0, "out", "out.BMP", "BMP RGB 320 240"},   {1, "out.jpeg", "out.JPG", "JPEG RGB 320 240"},
      {2, "out", "out.GIF", "GIF P 320 240"},     {3, "out.tif", "out.TIF", "TIFF RGB 320 240"},
      {4, "out", "out.PNG", "PNG RGB 320 240"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.file);
    ShownExport shown;
    ASSERT_TRUE(ExportAs(c.row, 0, c.typed, true, &shown, c.row == 1 ? "picture_export_dialog" : ""));
    EXPECT_EQ(shown.title, "Exporter");
    // Each round must propose photo.JPG and JPEG again, whatever type the round before exported.
    EXPECT_EQ(shown.name.substr(0, shown.name.find(" -> ")), "photo.JPG");
    EXPECT_EQ(shown.type, "JPEG");
    EXPECT_TRUE(shown.wholeChecked);
    EXPECT_FALSE(shown.selectionChecked);
    EXPECT_EQ(shown.flagsDuringDialog, 0) << "nothing to save while the dialog is open";
    EXPECT_EQ(pane_->m_bExportAllowed, 1);
    EXPECT_EQ(ExportPil(out / c.file, dataRoot()), c.pil);
  }
  // A second opinion on the PNG, independent of PIL.
  const auto check = nuvtest::RunOracle({"/usr/bin/pngcheck", (out / "out.PNG").string()}, dataRoot());
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

  // Picking PNG while the field says photo.JPG renames it.
  ShownExport renamed;
  // The dialog is cancelled; the new name comes from the type change alone.
  EXPECT_FALSE(ExportAs(4, 0, {}, false, &renamed));
  EXPECT_EQ(renamed.name, "photo.JPG -> photo.PNG");
  const std::u16string filter = u"BMP|*.BMP|JPEG|*.JPG|GIF|*.GIF|TIFF|*.TIF|PNG|*.PNG|";
  // Types count from 1 here, while the rows picked in the dialog count from 0: type 1 is BMP, and
  // 6 lies past the five pairs of the filter.
  EXPECT_EQ(CPictures::ExportTypeChange(filter, 1, "photo"), "photo.BMP");
  EXPECT_EQ(CPictures::ExportTypeChange(filter, 3, ""), "") << "an empty field stays empty";
  EXPECT_EQ(CPictures::ExportTypeChange(filter, 6, "photo.JPG"), "") << "no such type";
}

TEST_F(PictureExportTest, TheFramesContentIsExportedOnceAndTheChoiceGoesBackToTheWholePicture) {
  Show(u"photo.jpg", host_);
  pane_->ToggleAutoFit();  // a frame of the screen's shape, smaller than the picture
  const int frameW = int(pane_->GetCanvas().GetFrame().GetWidth()), frameH = int(pane_->GetCanvas().GetFrame().GetHeight());
  // If the frame were as wide as the picture, the two exports could not be told apart by width.
  ASSERT_LT(frameW, 320);
  const auto out = dataRoot() / "out";
  std::filesystem::create_directories(out);
  app_->m_szLastExportFolder = plat::Utf8ToWide(out.string());
  ASSERT_TRUE(ExportAs(4, CPictures::kExportSelection, "crop"));
  EXPECT_EQ(ExportPil(out / "crop.PNG", dataRoot()), "PNG RGB " + std::to_string(frameW) + " " + std::to_string(frameH));
  ShownExport next;
  // Choice 0 leaves the radio buttons alone, so the export follows what the dialog itself
  // proposes.
  ASSERT_TRUE(ExportAs(4, 0, "whole", true, &next));
  EXPECT_TRUE(next.wholeChecked) << "the choice goes back to the whole picture";
  EXPECT_EQ(ExportPil(out / "whole.PNG", dataRoot()), "PNG RGB 320 240");
  pane_->SetModified(false, false);
}

TEST_F(PictureExportTest, RefusedCharactersAnUnwritableFolderAndTheWizard) {
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  Show(u"<>|:*?\"/\\;", host_);
  // A name made only of refused characters: only the first type's extension.
  ShownExport refused;
  // Nothing is picked or typed, hence the same name on both sides of the arrow.
  EXPECT_FALSE(ExportAs(-1, 0, {}, false, &refused));
  EXPECT_EQ(refused.name, ".BMP -> .BMP");
  EXPECT_EQ(refused.type, "BMP");

  // A folder that cannot be written (a file stands in its place): nothing
  // written, the failure shown.
  const auto blocker = dataRoot() / "blocker";
  std::filesystem::create_directories(dataRoot() / "folder");
  app_->m_szLastExportFolder = plat::Utf8ToWide((dataRoot() / "folder").string());
  // A regular file as the parent makes creating blocker/photo fail whatever rights the test runs
  // with, unlike a folder with its write permission removed.
  nuvtest::WriteWholeFile(blocker, "x", 1);
  // The answer is queued beforehand because the message box comes up inside SaveAs().
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  // Marked as modified without a real edit, so that SaveAs() has to write the frame's content
  // instead of copying the shown file.
  ASSERT_NO_FATAL_FAILURE(pane_->SetModified(true, false));
  ui.AnswerNextFileDialog(blocker / "photo");
  EXPECT_FALSE(pane_->SaveAs());
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_NE(ui.MessageBoxes()[0].text.find((blocker / "photo").string()), std::string::npos) << ui.MessageBoxes()[0].text;
  EXPECT_EQ(nuvtest::ReadWholeFile(blocker), "x");
  // The failed save must not leave a ".part" file anywhere under the data root.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  pane_->SetModified(false, false);

  // The import wizard has no export.
  kvshxtest::FakeViewHost wizard(kvshx::CNSViewBase::kImportWizard);
  // Declared after its host, so it is destroyed before it.
  CPictures inWizard(&wizard, 0);
  EXPECT_FALSE(inWizard.Export()) << "no dialog comes up (the test would wait for it)";
}

}  // namespace
