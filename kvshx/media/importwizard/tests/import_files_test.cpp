// Adding files from disk through the title bar: the open dialog's filter
// and folder, the copies in the real cache's temporary folder, the import
// items, the wizard opened; and the title bar itself, laid out, painted and
// with its tooltips, in a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/importwizard/ImportFiles.h"
#include "kvshx/media/importwizard/tests/ImportWizardFixture.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "kvshx/shell/view/TitlePanel.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MultipleFileDialog.h"
#include "platform/ui/QtConvert.h"
#include "testing/uidriver/UiDriver.h"

namespace {


struct Opened {
  std::size_t count;
  std::u16string phone;
};

// A wizard that notes what it was opened on and stays open.
class NotingWizard final : public kvshx::IImportWizard {
 public:
  explicit NotingWizard(std::vector<Opened>& opened) : opened_(opened) {}
  void SetImportList(kvshx::CImportList* list) override { list_ = list; }
  void SetPictures(plat::Bitmap*, plat::Bitmap*, plat::Bitmap*) override {}
  void SetPhoneName(std::u16string_view name) override { phone_ = name; }
  bool Show(plat::WindowHandle) override {
    opened_.push_back({list_ != nullptr ? list_->size() : 0, phone_});
    return true;
  }
  [[nodiscard]] plat::WindowHandle GetWindow() const override { return {}; }
  [[nodiscard]] std::u16string GetPhoneName() const override { return phone_; }

 private:
  std::vector<Opened>& opened_;
  kvshx::CImportList* list_ = nullptr;
  std::u16string phone_;
};

class ImportFilesTest : public kvshxtest::ShellHostFixture {
 protected:
  void SetUp() override {
    ShellHostFixture::SetUp();
    plat::ui::EnsureQtApplication();
    Install();
    app_ = Attach();
    ASSERT_TRUE(app_->InitCache());
    app_->SetImportTargetName(importtest::kPhone);
    app_->SetImportWizardMaker([this] { return std::make_unique<NotingWizard>(opened_); });
    plat::ui::SetMultipleFileDialogHook([this](const plat::ui::FileDialogRequest& request) {
      requests_.push_back(request);
      std::optional<std::vector<std::filesystem::path>> answer;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.erase(answers_.begin());
      }
      return answer;
    });
    pictures_ = dataRoot() / "user" / "Pictures";
    std::filesystem::create_directories(pictures_);
  }
  void TearDown() override {
    plat::ui::SetMultipleFileDialogHook({});
    kvshx::SetDeviceLookup({});
    ShellHostFixture::TearDown();
  }
  // The phone detected, the module's import flow in place (the title bar's handler kept aside).
  kvshx::CTitlePanel::AddFilesHandler UseTheRealWizard() {
    phone_.FillFromDriver(*importtest::PhoneRecord());
    kvshx::SetDeviceLookup([this](std::u16string_view name) -> const kvshx::CDevice* {
      return name == importtest::kPhone ? &phone_ : nullptr;
    });
    kvshx::InstallImportFlow();
    // The media engine the module installs at attach, started as the
    // folder view starts it when it opens; the wizard's sound checks read it.
    app_->SetMediaEngineFactory(kvshx::MakeMediaEngineFactory());
    app_->InitDirectX();
    return kvshx::CTitlePanel::SetAddFilesHandler({});
  }
  std::filesystem::path TempFolder() const { return CacheFolder() / "temp"; }
  std::filesystem::path Put(const std::filesystem::path& file, const std::string& bytes = "0123456789") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  kvshx::CAppDatas* app_ = nullptr;
  std::filesystem::path pictures_;
  std::vector<std::vector<std::filesystem::path>> answers_;
  std::vector<plat::ui::FileDialogRequest> requests_;
  std::vector<Opened> opened_;
  kvshx::CImportFiles files_;
  kvshx::CDevice phone_;
};

TEST_F(ImportFilesTest, OneChosenFileBecomesItemOneAndItsFolderTheNextInitialFolder) {
  const std::filesystem::path beach = Put(pictures_ / "Beach.jpg");
  answers_.push_back({beach});
  EXPECT_EQ(files_.AddFiles({}, 1), 1);
  ASSERT_EQ(app_->GetImportList().size(), 1u);
  const kvshx::CImportItem& item = *app_->GetImportList()[0];
  EXPECT_EQ(item.m_szKey.substr(0, 4), u"001-");
  EXPECT_EQ(item.m_szTitle, u"Beach");
  EXPECT_EQ(item.m_szExtension, u".JPG");
  EXPECT_EQ(item.m_szSourceName, u"O" + item.m_szKey + u".JPG");
  EXPECT_EQ(item.m_szWorkName, u"W" + item.m_szKey + u".JPG");
  EXPECT_EQ(item.m_nFileSize, 10);
  EXPECT_EQ(item.m_nMaxTitleLength, 255);
  EXPECT_FLOAT_EQ(item.m_fZoom, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(TempFolder() / plat::WideToUtf8(item.m_szWorkName)));
  EXPECT_TRUE(std::filesystem::exists(TempFolder() / plat::WideToUtf8(item.m_szSourceName)));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].count, 1u);
  EXPECT_EQ(opened_[0].phone, importtest::kPhone);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].filterIndex, 1);

  // Nothing while the wizard is open; then the next dialog starts in that
  // folder, and the earlier copies are gone.
  answers_.push_back({Put(pictures_ / "other" / "Song.wav")});
  EXPECT_EQ(files_.AddFiles({}, 2), 0);
  EXPECT_EQ(requests_.size(), 1u);
  const std::string firstWork = plat::WideToUtf8(item.m_szWorkName);
  (void)app_->onCloseWizard({}, 2);
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(files_.AddFiles({}, 2), 1);
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[1].folder, pictures_);
  EXPECT_EQ(requests_[1].filterIndex, 2);
  EXPECT_FALSE(std::filesystem::exists(TempFolder() / firstWork));
  ASSERT_EQ(app_->GetImportList().size(), 1u);
  EXPECT_EQ(app_->GetImportList()[0]->m_szKey.substr(0, 4), u"001-");
  EXPECT_EQ(plat::WideToUtf8(app_->m_szLastImportFolder), (pictures_ / "other").string());
}

TEST_F(ImportFilesTest, TheAddedFilesOpenTheWizardWhoseEndTheContextHandles) {
  nuvtest::UiDriver ui;
  const auto previous = UseTheRealWizard();
  answers_.push_back({Put(pictures_ / "Notes.txt")});
  EXPECT_EQ(files_.AddFiles({}, 1), 1);
  plat::ui::PumpWaitingMessages();
  ASSERT_TRUE(app_->IsImportWizardOpen());
  kvshx::IImportWizard* wizard = app_->GetImportWizard();
  ASSERT_NE(wizard, nullptr);
  ASSERT_TRUE(wizard->GetWindow());
  EXPECT_EQ(ui.Active().templateId(), kvshx::IDD_DROP_WIZARD);
  EXPECT_EQ(ui.Text(kvshx::IDC_DW_ADD_ALL), "Ajouter tout");
  ui.Click(kvshx::IDC_DW_CANCEL);
  for (int round = 0; round < 50 && app_->IsImportWizardOpen(); ++round) plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(app_->IsImportWizardOpen());
  EXPECT_EQ(app_->GetImportWizard(), nullptr);
  (void)kvshx::CTitlePanel::SetAddFilesHandler(previous);
}

TEST_F(ImportFilesTest, AnAddedPictureOpensInTheWizardsPictureEditor) {
  nuvtest::UiDriver ui;
  const auto previous = UseTheRealWizard();
  QImage picture(480, 320, QImage::Format_RGB32);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 480; ++x) picture.setPixel(x, y, qRgb(40 + x / 3, 90 + y / 3, 200 - x / 4));
  ASSERT_TRUE(picture.save(QString::fromStdString((pictures_ / "Sunset.jpg").string())));
  answers_.push_back({pictures_ / "Sunset.jpg"});
  EXPECT_EQ(files_.AddFiles({}, 1), 1);
  plat::ui::PumpWaitingMessages();
  ASSERT_TRUE(app_->IsImportWizardOpen());
  ASSERT_TRUE(ui.IsEnabled(kvshx::IDC_DW_MODIFY))
      << plat::ui::ToUtf8(static_cast<QTreeWidget*>(&ui.Control(kvshx::IDC_DW_LIST))->topLevelItem(0)->text(1)) << " "
      << plat::ui::ToUtf8(static_cast<QTreeWidget*>(&ui.Control(kvshx::IDC_DW_LIST))->topLevelItem(0)->text(3)) << " "
      << plat::WideToUtf8(app_->GetImportList()[0]->m_szFolder + app_->GetImportList()[0]->m_szWorkName);
  ui.Click(kvshx::IDC_DW_MODIFY);
  QWidget& dialog = *ui.Active().widget();
  dialog.resize(760, 560);
  for (int i = 0; i < 6; ++i) plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(ui.IsVisible(kvshx::IDC_DW_LIST));
  EXPECT_TRUE(ui.IsVisible(kvshx::IDC_DW_ADVANCED));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(dialog, importtest::Shot("import_wizard_edit_picture")));
  ui.Click(kvshx::IDC_DW_CANCEL);
  for (int round = 0; round < 50 && app_->IsImportWizardOpen(); ++round) plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(app_->IsImportWizardOpen());
  (void)kvshx::CTitlePanel::SetAddFilesHandler(previous);
}

// "Ajouter tout" of the real wizard on a sound and on a video the phone
// takes as they are: each becomes an object of the phone whose source copy,
// work and transfer files are in the phone's folder, the work file the bytes
// that were added; no error box (a sound or a video has no preview).
TEST_F(ImportFilesTest, AddedSoundsAndVideosBecomeObjectsOfThePhoneWithTheirFiles) {
  nuvtest::UiDriver ui;
  const auto previous = UseTheRealWizard();
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(kvcache::CCacheManager::Instance()->GetActiveRoot()->AddDevice(
      "351000000000001", "MARVO", "V600", plat::WideToUtf8(importtest::kPhone), 0x0B, device));
  const std::filesystem::path sounds = dataRoot() / "user" / "Music";
  std::filesystem::create_directories(sounds);
  mediaobjecttest::MakeTone(sounds / "Bip.wav", 11025, 8, 1, 0.2, sounds);
  Put(sounds / "Clip.3gp", std::string(3000, 'v'));
  struct AddCase {
    const char* file;
    std::uint32_t kind;
    const char* extension;
    std::uint32_t category;
  };
  for (const AddCase c : {AddCase{"Bip.wav", 2, ".wav", 2}, AddCase{"Clip.3gp", 3, ".3gp", 8}}) {
    SCOPED_TRACE(c.file);
    answers_.push_back({sounds / c.file});
    ASSERT_EQ(files_.AddFiles({}, c.kind), 1);
    plat::ui::PumpWaitingMessages();
    ASSERT_TRUE(app_->IsImportWizardOpen());
    ASSERT_TRUE(ui.IsEnabled(kvshx::IDC_DW_ADD_ALL))
        << plat::ui::ToUtf8(static_cast<QTreeWidget*>(&ui.Control(kvshx::IDC_DW_LIST))->topLevelItem(0)->text(1)) << " "
        << plat::ui::ToUtf8(static_cast<QTreeWidget*>(&ui.Control(kvshx::IDC_DW_LIST))->topLevelItem(0)->text(3));
    ui.Click(kvshx::IDC_DW_ADD_ALL);
    for (int round = 0; round < 400 && app_->IsImportWizardOpen(); ++round) plat::ui::PumpWaitingMessages();
    ASSERT_FALSE(app_->IsImportWizardOpen());
    EXPECT_TRUE(ui.MessageBoxes().empty()) << ui.MessageBoxes().front().text;
    std::uint32_t count = 0;
    EXPECT_TRUE(device->GetObjectsCount(c.category, count));
    EXPECT_EQ(count, 1u);
    // The phone's folder: one file of each letter with the extension, for every object so far.
    std::map<char, std::vector<std::filesystem::path>> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CacheFolder()))
      if (entry.is_regular_file() && entry.path().extension() == c.extension &&
          entry.path().parent_path().filename() != "temp")
        found[entry.path().filename().string().front()].push_back(entry.path());
    for (const char letter : {'O', 'W', 'T'}) {
      SCOPED_TRACE(letter);
      ASSERT_EQ(found[letter].size(), 1u);
      EXPECT_EQ(nuvtest::ReadWholeFile(found[letter][0]), nuvtest::ReadWholeFile(sounds / c.file));
    }
    EXPECT_TRUE(found['M'].empty());
  }
  (void)kvshx::CTitlePanel::SetAddFilesHandler(previous);
}

TEST_F(ImportFilesTest, FoldersTooLongPathsAndCancelAddNothingAndTheOthersGoOn) {
  const std::filesystem::path folder = pictures_ / "Holidays.jpg";
  std::filesystem::create_directories(folder);
  std::filesystem::path deep = pictures_;
  while (deep.string().size() < 250) deep /= "a-long-folder-name";
  const std::filesystem::path tooLong = Put(deep / "Picture.jpg");
  ASSERT_GE(tooLong.string().size(), 260u);
  // Cancel: nothing changes.
  EXPECT_EQ(files_.AddFiles({}, 1), 0);
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(app_->GetImportList().empty());
  // Only a folder: nothing is added and the wizard stays closed.
  answers_.push_back({folder});
  EXPECT_EQ(files_.AddFiles({}, 1), 0);
  EXPECT_TRUE(app_->GetImportList().empty());
  EXPECT_TRUE(opened_.empty());
  // A folder, a path too long for the extension's names, a file: the file.
  answers_.push_back({folder, tooLong, Put(pictures_ / "Sea.png")});
  EXPECT_EQ(files_.AddFiles({}, 8), 1);
  ASSERT_EQ(app_->GetImportList().size(), 1u);
  EXPECT_EQ(app_->GetImportList()[0]->m_szTitle, u"Sea");
  EXPECT_EQ(requests_.back().filterIndex, 3);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(tooLong));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The open dialog hands the names over in a buffer of 532,480 characters
// (the folder, each name and their terminators): a selection one character
// too large is refused with the system's text, rather than cut short or
// lost without a word; one that just fits goes on.
TEST_F(ImportFilesTest, ASelectionTooLargeForTheNameBufferIsToldAndAddsNothing) {
  nuvtest::UiDriver ui;
  constexpr std::size_t kBuffer = 532480;
  // Names of 100 characters in the pictures' folder, the last one as long
  // as the buffer leaves (the selection's count of characters is what the
  // dialog's buffer holds).
  const auto selection = [&](std::size_t characters) {
    std::vector<std::filesystem::path> names;
    std::size_t used = pictures_.string().size() + 1 + 1;
    for (int i = 0; used + 101 + 110 < characters; ++i) {
      std::string name = std::to_string(100000 + i) + std::string(90, 'x') + ".jpg";
      used += name.size() + 1;
      names.push_back(pictures_ / name);
    }
    names.push_back(pictures_ / (std::string(characters - used - 1 - 4, 'y') + ".jpg"));
    EXPECT_EQ(plat::ui::MultipleSelectionBufferChars(names), characters);
    return names;
  };
  struct Case {
    const char* name;
    std::size_t characters;
    bool told;
  };
  for (const Case& c : {Case{"fits", kBuffer, false}, Case{"one character more", kBuffer + 1, true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = ui.MessageBoxes().size();
    answers_.push_back(selection(c.characters));
    if (c.told) ui.AnswerNextMessageBox(plat::ui::IDOK);
    // The named files are not there: nothing is added either way.
    EXPECT_EQ(files_.AddFiles({}, 1), 0);
    EXPECT_TRUE(app_->GetImportList().empty());
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(ui.MessageBoxes().size(), boxes + (c.told ? 1 : 0));
    if (!c.told) continue;
    const nuvtest::MessageBoxRecord& box = ui.MessageBoxes().back();
    EXPECT_EQ(box.text, plat::ui::FileDialogErrorText(plat::ui::FNERR_BUFFERTOOSMALL));
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.caption, "Dravinsel Multimedia");
    EXPECT_EQ(box.style & plat::ui::MB_ICONMASK, plat::ui::MB_ICONERROR);
    EXPECT_TRUE(box.topmost);
  }
  // The other ends of the dialog (a cancel: no error) show nothing.
  for (const std::uint32_t code : {0u, 0x3002u}) kvshx::ShowOpenFileError({}, code);
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
}

TEST_F(ImportFilesTest, TheFilterListsWhatThePhoneTakesAndWhatThePcConverts) {
  // Not detected: the convertible pictures, and the two other groups empty.
  EXPECT_EQ(kvshx::CImportFiles::BuildFilter(u"Nobody"),
            "Images (*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.JPEG;*.TIFF)|*.BMP;*.JPG;*.GIF;*.TIF;*.PNG;*.JPEG;*.TIFF|"
            "Sons ()||Vidéos ()||");
  kvshx::CDevice phone;
  phone.FillFromDriver(*importtest::PhoneRecord());
  kvshx::SetDeviceLookup([&](std::u16string_view name) -> const kvshx::CDevice* {
    return name == importtest::kPhone ? &phone : nullptr;
  });
  EXPECT_EQ(kvshx::CImportFiles::BuildFilter(importtest::kPhone),
            "Images (*.JPG;*.PNG;*.GIF;*.BMP;*.TIF;*.JPEG;*.TIFF)|*.JPG;*.PNG;*.GIF;*.BMP;*.TIF;*.JPEG;*.TIFF|"
            "Sons (*.WAV)|*.WAV|Vidéos (*.3GP)|*.3GP|");
}

TEST_F(ImportFilesTest, AnExistingCopyIsOverwrittenOnlyWhenTheUserSaysYes) {
  nuvtest::UiDriver ui;
  const std::filesystem::path beach = Put(pictures_ / "Beach.jpg", "new");
  // The copy's name the next key gives, already there.
  files_.m_nKeyCounter = 0;
  char key[32];
  std::snprintf(key, sizeof key, "%03X-%X", 1u, unsigned(std::time(nullptr)));
  const std::filesystem::path taken = TempFolder() / ("O" + std::string(key) + ".JPG");
  Put(taken, "old");
  ui.AnswerNextMessageBox(plat::ui::IDNO);
  EXPECT_EQ(files_.AddOneFile(plat::Utf8ToWide(beach.string())), 0);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_NE(ui.MessageBoxes()[0].text.find("existe déjà"), std::string::npos);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, "Dravinsel Multimedia");
  EXPECT_TRUE(ui.MessageBoxes()[0].topmost);
  std::ifstream in(taken);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
}

TEST_F(ImportFilesTest, TheTitleBarLaysOutItsButtonsAroundTheCentreUnderTheBand) {
  const kvshx::TitlePanelLayout l = kvshx::LayOutTitlePanel(400, 60, 120, 80, 30, 90, 30, 40, 20);
  EXPECT_EQ(l.about, (plat::WindowRect{135, 17, 175, 37}));  // logo + 15; (60 - 20) / 2 - 3
  EXPECT_EQ(l.sync, (plat::WindowRect{115, 70, 195, 100}));
  EXPECT_EQ(l.addFiles, (plat::WindowRect{205, 70, 295, 100}));
  const kvshx::TitlePanelLayout noLogo = kvshx::LayOutTitlePanel(400, 60, 0, 80, 30, 90, 30, 40, 20);
  EXPECT_EQ(noLogo.about.left, 25);
}

// Interface pictures of the test's own in place of the installation's
// (the product's pictures are the installer's): a band, a logo and the
// buttons' four states, each button labelled.
void WriteTitleBarPictures(const std::filesystem::path& folder) {
  const auto save = [&](const char* name, int w, int h, QColor colour, const QString& text) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(150), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(h / 2);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    p.end();
    ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
  };
  QImage band(64, 44, QImage::Format_ARGB32);
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 64; ++x) band.setPixel(x, y, qRgb(0x1E, 0x4E + y, 0x78 + y));
  ASSERT_TRUE(band.save(QString::fromStdString((folder / "bandhaut.png").string())));
  save("teskor.png", 110, 30, QColor(0x1E, 0x4E, 0x78), "Dravinsel");
  const std::pair<const char*, QString> buttons[] = {{"btsync", "Synchroniser"}, {"btmul", "Ajouter"}, {"btabou", "?"}};
  const char* states[4][3] = {{"btsync.png", "btsyncdo.png", "btsyncdi.png"}, {"btmul.png", "btmuldow.png", "btmuldis.png"},
                              {"btabouno.png", "btaboudo.png", "btaboudi.png"}};
  const char* hovers[3] = {"btsyncov.png", "btmulove.png", "btabouov.png"};
  for (int b = 0; b < 3; ++b) {
    const int w = b == 2 ? 28 : 120, h = 28;
    save(states[b][0], w, h, QColor(0x2F, 0x7F, 0xB0), buttons[b].second);
    save(states[b][1], w, h, QColor(0x1F, 0x5F, 0x90), buttons[b].second);
    save(states[b][2], w, h, QColor(0x9A, 0xA8, 0xB0), buttons[b].second);
    save(hovers[b], w, h, QColor(0x3F, 0x9F, 0xD0), buttons[b].second);
  }
}

// A window of the test's own under the panel, as the view is.
plat::LResult HostProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
}

TEST_F(ImportFilesTest, TheTitleBarsButtonsTooltipsAndAddButtonAsShown) {
  // The framework's own classes, registered for real.
  const auto previousRegistrar = kvshx::SetControlClassRegistrar({});
  kvshx::RegisterControls();
  (void)plat::RegisterClass(plat::WindowClass{"ImportFilesHost_Class", &HostProc, false});
  WriteTitleBarPictures(PictureFolder());
  app_->LoadBitmapsInterface();
  const plat::WindowHandle host = plat::CreateWindow("ImportFilesHost_Class");
  ASSERT_TRUE(host);
  int asked = 0;
  const auto previous = kvshx::CTitlePanel::SetAddFilesHandler([&](kvshx::CTitlePanel& panel) {
    ++asked;
    EXPECT_EQ(panel.m_nFolderKind, 2u);
  });
  {
    kvshx::CTitlePanel panel;
    panel.m_bShowSync = 1;
    panel.m_bShowAddFiles = 1;
    panel.m_pBanner = app_->GetInterfaceImage(u"bandhaut.png");
    panel.m_pLogo = app_->GetInterfaceImage(u"teskor.png");
    panel.m_nFolderKind = 2;
    ASSERT_TRUE(panel.CreatePanel(host, 587));
    panel.MoveTo(0, 0, 480, 110);
    EXPECT_EQ(panel.ToolTip().ToolText(panel.SyncButton().m_hWnd),
              u"Synchronisation des données du mobile avec celles du PC");
    EXPECT_EQ(panel.ToolTip().ToolText(panel.AddFilesButton().m_hWnd),
              u"Ajout d'un objet multimédia (image,son ou vidéo) dans le mobile");
    EXPECT_EQ(panel.ToolTip().ToolText(panel.AboutButton().m_hWnd), u"A propos de Dravinsel Multimedia");
    EXPECT_FALSE(plat::IsWindowEnabled(panel.SyncButton().m_hWnd));
    EXPECT_TRUE(plat::IsWindowEnabled(panel.AddFilesButton().m_hWnd));
    EXPECT_EQ(panel.OnAddFilesClicked(nullptr), 1);
    EXPECT_EQ(asked, 1);

    // Each tooltip, about to show, stands on its own button's rectangle,
    // wherever the pointer came in over the button.
    {
      kvshx::CNSSurfaceWidget surface(panel.m_hWnd);
      surface.resize(480, 110);
      surface.show();
      plat::WindowRect root;
      ASSERT_TRUE(plat::GetWindowRect(panel.m_hWnd, root));
      for (kvshx::CNSButton* button : {&panel.SyncButton(), &panel.AddFilesButton(), &panel.AboutButton()}) {
        plat::WindowRect r, placed;
        ASSERT_TRUE(plat::GetWindowRect(button->m_hWnd, r));
        ASSERT_TRUE(kvshx::NSToolTipShowing(button->m_hWnd, placed));
        EXPECT_EQ(placed, r);
        QToolTip::hideText();
        const QPoint in(r.right - root.left - 2, r.bottom - root.top - 2);  // the button's far corner
        QHelpEvent help(QEvent::ToolTip, in, surface.mapToGlobal(in));
        QApplication::sendEvent(&surface, &help);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdU16String(), panel.ToolTip().ToolText(button->m_hWnd));
        QWidget* tip = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->inherits("QTipLabel")) tip = w;
        ASSERT_NE(tip, nullptr);
        // Qt puts a tip a few pixels right of and below the point it is given: the button's own corner.
        const QPoint corner = surface.mapToGlobal(QPoint(r.left - root.left, r.top - root.top));
        EXPECT_GE(tip->x(), corner.x());
        EXPECT_LE(tip->x(), corner.x() + 4);
        EXPECT_GE(tip->y(), corner.y());
        EXPECT_LE(tip->y(), corner.y() + 24);
        QToolTip::hideText();
      }
      // A window no tooltip holds is left alone.
      plat::WindowRect untouched;
      EXPECT_FALSE(kvshx::NSToolTipShowing(panel.m_hWnd, untouched));
    }

    // The panel as it stands, with each tooltip drawn under its button.
    QImage image = kvshx::NSRenderWindow(panel.m_hWnd);
    QImage shot(image.width(), image.height() + 3 * 26 + 10, QImage::Format_ARGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawImage(0, 0, image);
    int y = image.height() + 6;
    for (kvshx::CNSButton* button : {&panel.SyncButton(), &panel.AddFilesButton(), &panel.AboutButton()}) {
      plat::WindowRect r;
      ASSERT_TRUE(plat::GetWindowPlacementRect(button->m_hWnd, r));
      QToolTip::showText(QPoint(0, 0), QString::fromStdU16String(panel.ToolTip().ToolText(button->m_hWnd)));
      QApplication::processEvents();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->inherits("QTipLabel")) continue;
        const QImage tip = w->grab().toImage();
        painter.drawImage(std::clamp(r.left, 0, std::max(0, shot.width() - tip.width())), y, tip);
      }
      y += 26;
      QToolTip::hideText();
    }
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(importtest::Shot("title_bar_tooltips").string())));

    // As the view's column, with the phone's picture: the buttons one under
    // the other under it, none outside the panel.
    panel.m_pPaneImage = app_->GetInterfaceImage(u"teskor.png");
    panel.MoveTo(0, 0, 130, 300);
    EXPECT_EQ(panel.PaneImageTop(), int(panel.m_pBanner->Height()) + 5);
    plat::WindowRect sync, add, about;
    ASSERT_TRUE(plat::GetWindowPlacementRect(panel.SyncButton().m_hWnd, sync));
    ASSERT_TRUE(plat::GetWindowPlacementRect(panel.AddFilesButton().m_hWnd, add));
    ASSERT_TRUE(plat::GetWindowPlacementRect(panel.AboutButton().m_hWnd, about));
    EXPECT_LT(sync.bottom, add.top);
    EXPECT_LT(add.bottom, about.top);
    for (const plat::WindowRect& r : {sync, add, about}) {
      EXPECT_GE(r.left, 0);
      EXPECT_LE(r.right, 130);
    }
  }
  (void)kvshx::CTitlePanel::SetAddFilesHandler(previous);
  (void)plat::DestroyWindow(host);
  kvshx::UnRegisterControls();
  (void)kvshx::SetControlClassRegistrar(previousRegistrar);
}

}  // namespace
