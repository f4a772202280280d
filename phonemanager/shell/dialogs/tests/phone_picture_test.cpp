// The phone picture's choice through logo.inf: the section and key rules as
// a table over a real index file and real picture files, the built-in
// picture for what the file does not give or what does not load (tried
// again at the next selection), names that would leave the program's folder,
// and the picture drawn centred on the button face.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <fstream>

#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/shell/dialogs/PhonePicture.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/ProgramFolder.h"
#include "platform/files/Locations.h"
#include "platform/ui/SystemColors.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

constexpr char kLogoIndexText[] =
    "[Velmoran]\r\n"
    "6210=velmoran_6210.bmp\r\n"
    "Default=velmoran.bmp\r\n"
    "[TCL]\r\n"
    "OT 535=tcl_535.bmp\r\n"
    "[Jackson]\r\n"
    "Default=jackson.bmp\r\n"
    "[Kaldrun]\r\n"
    "RB3=missing.bmp\r\n"
    "Escape=../outside.bmp\r\n"
    "[Default]\r\n"
    "Default=generic.bmp\r\n";

class PhonePictureTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    folder = plat::LocationPath(plat::Location::Install);
    std::ofstream(folder / "logo.inf", std::ios::binary) << kLogoIndexText;
    for (const char* name : {"velmoran_6210.bmp", "velmoran.bmp", "tcl_535.bmp", "jackson.bmp", "generic.bmp"}) {
      WritePicture(folder / name, 20, 30);
    }
  }
  static void WritePicture(const fs::path& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(10, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "BMP"));
  }
  fs::path folder;
};

TEST_F(PhonePictureTest, ManufacturerAndModelChooseTheirFileThroughTheIndex) {
  struct Case {
    const char* manufacturer;
    const char* model;
    const char* file;  // empty: the built-in picture
  };
  const Case cases[] = {
      {"Velmoran", "6210", "velmoran_6210.bmp"},
      {"  Velmoran ", "6210   ", "velmoran_6210.bmp"},         // blanks trimmed
      {"Velmoran", "Velmoran 6210 GSM", "velmoran_6210.bmp"},  // a key inside the model's name
      {"Velmoran", "9999", "velmoran.bmp"},                    // the maker's default
      {"Velmoran", "", "velmoran.bmp"},
      {"Alcatel TCL Mobile", "OT 535", "tcl_535.bmp"},         // "TCL" inside a name
      {"TCL", "OT 999", "generic.bmp"},                        // no maker default: the general one
      {"The Jackson Company", "X1", "jackson.bmp"},
      {"Unknown maker", "Z", "generic.bmp"},
      {"", "", "generic.bmp"},
      {"Kaldrun", "RB3", ""},                                  // named but missing
      {"Kaldrun", "Escape", ""},                               // outside the program's folder
  };
  CPhonePicture picture;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manufacturer) + " / " + c.model);
    picture.Select(c.manufacturer, c.model);
    if (*c.file == '\0') {
      EXPECT_TRUE(picture.IsBuiltIn());
      EXPECT_TRUE(picture.LoadedPath().empty());
    } else {
      EXPECT_FALSE(picture.IsBuiltIn());
      EXPECT_EQ(picture.LoadedPath().filename(), c.file);
      EXPECT_EQ(picture.Picture().width(), 20);
    }
    EXPECT_TRUE(picture.HasPicture());
  }
}

TEST_F(PhonePictureTest, WithoutADefaultSectionOrIndexTheBuiltInPictureIsShown) {
  std::ofstream(folder / "logo.inf", std::ios::binary | std::ios::trunc) << "[Velmoran]\r\n6210=velmoran_6210.bmp\r\n";
  CPhonePicture picture;
  EXPECT_TRUE(picture.IsBuiltIn());  // the constructor's default choice
  picture.Select("Nobody", "Nothing");
  EXPECT_TRUE(picture.IsBuiltIn());
  EXPECT_TRUE(picture.HasPicture());
  fs::remove(folder / "logo.inf");
  picture.Select("Velmoran", "6210");
  EXPECT_TRUE(picture.IsBuiltIn());
  picture.Clear();
  EXPECT_FALSE(picture.HasPicture());
}

TEST_F(PhonePictureTest, TheIndexIsReadBesideTheProgramOrInTheCommonDataFolder) {
  EXPECT_EQ(ProgramFilesFolder(), folder);
  // The system cannot say where the program is: the common data folder
  // holds the index and its pictures then.
  const fs::path common = dataRoot() / "common-data";
  fs::create_directories(common);
  CAppProfile profile;
  (void)profile.WriteProfileString("Path", "CommonAppData", common.string());
  std::ofstream(common / "logo.inf", std::ios::binary) << "[Default]\r\nDefault=common.bmp\r\n";
  WritePicture(common / "common.bmp", 16, 18);
  ASSERT_EQ(ProgramFilesFolderOf(std::nullopt, profile), common);
  CPhonePicture picture(ProgramFilesFolderOf(std::nullopt, profile));
  picture.Select("Nobody", "Nothing");
  EXPECT_FALSE(picture.IsBuiltIn());
  EXPECT_EQ(picture.Picture().width(), 16);
  EXPECT_EQ(ProgramFilesFolderOf(folder, profile), folder) << "a known program's folder goes first";
}

TEST_F(PhonePictureTest, AMissingFileIsTriedAgainAtTheNextSelection) {
  CPhonePicture picture;
  picture.Select("Kaldrun", "RB3");
  EXPECT_TRUE(picture.IsBuiltIn());
  WritePicture(folder / "missing.bmp", 12, 14);
  picture.Select("Kaldrun", "RB3");
  EXPECT_FALSE(picture.IsBuiltIn());
  EXPECT_EQ(picture.Picture().width(), 12);
  // A file that is not a picture gives the built-in one.
  std::ofstream(folder / "missing.bmp", std::ios::binary | std::ios::trunc) << "not a picture";
  picture.Select("Velmoran", "6210");
  picture.Select("Kaldrun", "RB3");
  EXPECT_TRUE(picture.IsBuiltIn());
}

TEST_F(PhonePictureTest, ThePictureIsDrawnCentredOnTheButtonFace) {
  CPhonePicture picture;
  picture.Select("Velmoran", "6210");
  QImage canvas(60, 50, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    plat::ui::DeviceContext dc(painter);
    picture.Draw(dc, plat::ui::Rect{0, 0, 60, 50});
  }
  const plat::ui::Color face = plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE);
  const QColor faceColour(static_cast<int>(face & 0xFF), static_cast<int>((face >> 8) & 0xFF),
                          static_cast<int>((face >> 16) & 0xFF));
  EXPECT_EQ(canvas.pixelColor(2, 2), faceColour);
  EXPECT_EQ(canvas.pixelColor(30, 25), QColor(10, 120, 200));  // (60-20)/2 .. 40, (50-30)/2 .. 40
  EXPECT_EQ(canvas.pixelColor(19, 25), faceColour);
  EXPECT_EQ(canvas.pixelColor(20, 10), QColor(10, 120, 200));
  EXPECT_EQ(canvas.pixelColor(20, 9), faceColour);
}

}  // namespace
}  // namespace dravinsel
