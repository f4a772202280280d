// The new-phone dialog driven through its widgets: the phone's texts, the
// proposed name, names taken by a detected phone or by the cache, names that
// cannot name a phone, cancel and the close box; a screenshot.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/NewMobileDlg.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "platform/image/Bitmap.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace {

// Drives the new-phone dialog through its widgets, with both sources of taken names under the
// test's control. When OK is pressed the dialog checks the typed name against a lookup of detected
// phones and against the cache client below, which answers a name it holds with an object of this
// class and a free one with null; only that difference counts. SetUp hooks both into process-wide
// state and TearDown unhooks them, as they point into the fixture. A refused name brings a message
// box and leaves the dialog open.
class NamedPhoneRepository : public kvshx::IDeviceRepositoryLink {
 public:
  std::shared_ptr<kvshx::ICacheObjectLink> GetObjectByOID(std::u16string_view) override { return nullptr; }
};

// The cache client as far as the name check asks it: which phones the root holds.
class PhoneNamesCache : public kvshx::ICacheClient {
 public:
  std::vector<std::string> names;
  // The names looked up, in order, so a test can see that OK asked the cache and how often.
  std::vector<std::string> asked;
  bool KvcInit(KvsErrorRecord*) override { return true; }
  bool KvcCreateRoot(const char*, const char*, const char*, KvsErrorRecord*) override { return true; }
  bool KvcOpenCacheRoot(const char*, const char*, std::uint32_t* root, KvsErrorRecord*) override {
    *root = 1;
    return true;
  }
  std::shared_ptr<kvshx::IRootRepositoryLink> KvcGetCachePtr(std::uint32_t) override { return nullptr; }
  std::shared_ptr<kvshx::IDeviceRepositoryLink> KvcGetDevicePtr(std::uint32_t, const char* screenName) override {
    asked.emplace_back(screenName);
    for (const std::string& name : names) {
      if (name == screenName) return std::make_shared<NamedPhoneRepository>();
    }
    return nullptr;
  }
  bool KvcCloseCacheRoot(std::uint32_t, KvsErrorRecord*) override { return true; }
  void KvcDispose() override {}
};

std::filesystem::path NewMobileShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

class NewMobileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::EnsureQtApplication();
    own_ = kvshx::CResourceModule::LoadOwn();
    app_ = kvshx::CAppDatas::GetInstance();
    app_->SetModuleInstance(own_.get());
    app_->SetLibraries(nullptr, &cache_);
    cache_.names = {"Nokia 6230"};
    // Only the address of detected_ counts: a non-null answer means the name is taken, so the
    // device is never filled in.
    kvshx::SetDeviceLookup([this](std::u16string_view name) { return name == u"Le mien" ? &detected_ : nullptr; });
  }
  // The lookup captures this and the context was given plain pointers to own_ and cache_, so both
  // have to go before the members are destroyed.
  void TearDown() override {
    kvshx::SetDeviceLookup({});
    kvshx::CAppDatas::DeleteInstance();
  }
  // Leaves m_szName alone, so the name the box shows at the start comes from the model.
  void Fill(kvshx::CNewMobileDlg& dlg) {
    kvshx::CopyNSField(dlg.m_szManufacturer, u"Nokia");
    kvshx::CopyNSField(dlg.m_szModel, u"Nokia 6230");
    kvshx::CopyNSField(dlg.m_szImei, u"356938035643809");
  }

  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  PhoneNamesCache cache_;
  kvshx::CDevice detected_;
  nuvtest::UiDriver ui_;
};

TEST_F(NewMobileDialogTest, ShowsThePhoneAndProposesItsModel) {
  kvshx::CNewMobileDlg dlg;
  Fill(dlg);
  bool confirmed = false;
  ui_.RunModal([&] { return int(confirmed = dlg.DoModal({})); }, [&] {
    EXPECT_EQ(plat::ui::ToUtf8(ui_.Active().widget()->windowTitle()), "Ajouter un mobile");
    EXPECT_EQ(ui_.Text(1103), "Nokia");
    EXPECT_EQ(ui_.Text(1104), "Nokia 6230");
    EXPECT_EQ(ui_.Text(1105), "356938035643809");
    EXPECT_EQ(ui_.Text(1106), "Nokia 6230");
    EXPECT_NE(ui_.Text(1121).find("détecté dans Dravinsel Multimedia."), std::string::npos) << ui_.Text(1121);
    EXPECT_FALSE(ui_.IsVisible(1130));
    // The window's focus goes to the name box (the offscreen window may not be active yet).
    EXPECT_EQ(ui_.Active().widget()->focusWidget(), &ui_.Control(1106));
    std::filesystem::create_directories(NewMobileShot("x").parent_path());
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_.Active().widget(), NewMobileShot("kvshx_new_mobile_580")));
    // The model's name is the cache's already: refused, the dialog stays.
    ui_.AnswerNextMessageBox(plat::ui::IDOK);
    // The answer is arranged before the click, because the box is modal and the click does not
    // return until it is closed.
    ui_.Click(1);
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].text, "Le nom que vous avez donné à ce mobile existe déjà.");
    EXPECT_EQ(ui_.MessageBoxes()[0].caption, "Dravinsel Multimedia");
    EXPECT_TRUE(ui_.MessageBoxes()[0].topmost);
    EXPECT_NE(ui_.ActiveDialog(), nullptr);
    ui_.Retype(1106, "Mon 6230");
    ui_.Click(1);
  });
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(kvshx::NSFieldText(dlg.m_szName), u"Mon 6230");
  // One question for each OK and none on opening: the refused name first, then the accepted one.
  EXPECT_EQ(cache_.asked, (std::vector<std::string>{"Nokia 6230", "Mon 6230"}));
}

TEST_F(NewMobileDialogTest, NamesRefusedAndAccepted) {
  struct NameCase {
    const char* typed;
    const char* box;  // null: accepted
  };
  const char* invalid = "Ce nom ne peut pas être donné à un mobile.\nIl ne doit pas être vide, ni contenir \\ / : * ? \" < > |, ni être le nom du produit.";
  const std::vector<NameCase> cases = {
      {"Le mien", "Le nom que vous avez donné à ce mobile existe déjà."},  // a detected phone's
      {"", invalid},
      {"..\\Windows", invalid},
      {"a/b", invalid},
      {"Photos: été", invalid},
      {"Dravinsel Multimedia", invalid},
      {"Téléphone de Zoé", nullptr},
      {"Un nom de mobile bien plus long que trente-deux caractères", nullptr},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // Without this the boxes of earlier cases would count too, and the check for exactly one would
    // fail from the second case on.
    ui_.ClearRecords();
    kvshx::CNewMobileDlg dlg;
    Fill(dlg);
    bool confirmed = false;
    ui_.RunModal([&] { return int(confirmed = dlg.DoModal({})); }, [&] {
      ui_.Retype(1106, c.typed);
      if (c.box != nullptr) ui_.AnswerNextMessageBox(plat::ui::IDOK);
      ui_.Click(1);
      if (c.box != nullptr) {
        ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
        EXPECT_EQ(ui_.MessageBoxes()[0].text, c.box);
        // The refused name left the dialog open, so Cancel has to end it; confirmed then becomes
        // false.
        ui_.Click(2);
      }
    });
    EXPECT_EQ(confirmed, c.box == nullptr);
    // A name is cut to 32 characters, not bytes. The UTF-8 length of the first 32 characters tells
    // where to cut the typed bytes: the long name is expected as "Un nom de mobile bien plus long
    // " with its final space, and "Téléphone de Zoé", 16 characters in 19 bytes, whole.
    if (c.box == nullptr) EXPECT_EQ(QString::fromStdU16String(std::u16string(kvshx::NSFieldText(dlg.m_szName))).toStdString(),
                                    std::string(c.typed).substr(0, QString(c.typed).left(32).toUtf8().size()));
  }
  // The close box ends it unconfirmed too.
  kvshx::CNewMobileDlg closed;
  Fill(closed);
  // Starts as true so that the false checked below can only come from DoModal.
  bool confirmed = true;
  ui_.RunModal([&] { return int(confirmed = closed.DoModal({})); }, [&] { ui_.Active().widget()->close(); });
  EXPECT_FALSE(confirmed);
}

TEST_F(NewMobileDialogTest, BannerPictureOrTheResourceFolderBitmap) {
  nuvtest::TempDir folder;
  QImage band(30, 50, QImage::Format_RGB32);
  band.fill(qRgb(0x20, 0x40, 0x80));
  ASSERT_TRUE(band.save(QString::fromStdString((folder.path() / "bandhaut.bmp").string()), "BMP"));
  // Appending an empty name gives the path a trailing separator, so a file name can be added to it
  // directly.
  app_->m_szAppPath = (folder.path() / "").u16string();
  struct BannerCase {
    const char* what;
    bool givenBanner;
    QRgb top;
  };
  auto given = plat::Bitmap::Create(10, 40, plat::PixelFormat::Argb32);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) given->SetPixelArgb(x, y, 0xFF806040u);
  const std::vector<BannerCase> cases = {{"the banner picture", true, qRgb(0x80, 0x60, 0x40)},
                                         {"the folder's bitmap", false, qRgb(0x20, 0x40, 0x80)}};
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.what);
    kvshx::CNewMobileDlg dlg;
    Fill(dlg);
    // The folder's bitmap is there in both cases, so the first one also shows that a given picture
    // comes before it.
    if (c.givenBanner) dlg.m_pBanner = given.get();
    ui_.RunModal([&] { return int(dlg.DoModal({})); }, [&] {
      const QImage shown = ui_.Active().widget()->grab().toImage();
      EXPECT_EQ(shown.pixel(shown.width() - 3, 5), c.top) << "across the whole top";
      // Five rows below the band: the given picture is 40 high, so row 45 is looked at, and the
      // folder's is 50 high, so row 55.
      EXPECT_EQ(shown.pixel(shown.width() - 3, c.givenBanner ? 45 : 55), qRgb(94, 159, 193)) << "the band's height";
      ui_.Click(2);
    });
    // The handle is set only when the dialog loaded the bitmap itself; a given picture stays the
    // caller's.
    EXPECT_EQ(dlg.m_hBannerBitmap != nullptr, !c.givenBanner);
  }
}

}  // namespace
