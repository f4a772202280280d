// The built-in skin as the program carries it: its sections and a button
// for every function of the skinned main window, its pictures checked by
// pngcheck and djpeg, and the skinned window's look at 100 % and 200 %
// compared with reference screenshots through PIL.
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "platform/resources/ResourceTable.h"
#include "platform/skin/SkinFile.h"
#include "platform/skin/tests/SkinKitFixture.h"
#include "platform/ui/Button.h"

namespace skintest {
namespace {

// Takes the package from the resource directly, past the kit, so a test can hand the raw picture
// bytes to outside tools. It uses EXPECT because a function that returns a value can't use gtest's
// ASSERT macros; after a failure the caller gets whatever entries were read.
std::map<std::string, std::string> BuiltInSkinEntries() {
  const auto bytes = plat::LoadNamedResource("SKINFILE", "DEFAULT_SKINFILE");
  EXPECT_TRUE(bytes);
  std::map<std::string, std::string> entries;
  plat::SkinError error;
  // value_or makes a temporary string and SkinBytes only points into it. It lives until the end of
  // this full expression, so the span must not be kept for a later statement. With no resource the
  // reader gets an empty package.
  EXPECT_TRUE(plat::ReadSkinPackage(SkinBytes(bytes.value_or("")), "built-in", entries, error)) << error.Text();
  return entries;
}

class SkinBuiltInTest : public ::testing::Test {
 protected:
  // The load needs a started kit, so the order matters. gtest runs TearDown even when an ASSERT
  // here fails, so the kit is stopped in that case too.
  void SetUp() override {
    ASSERT_EQ(plat::SkinKitStart(nullptr), 1);
    ASSERT_EQ(plat::SkinLoadFromResource(nullptr, "DEFAULT_SKINFILE", "SKINFILE"), 1) << plat::SkinLastError();
  }
  void TearDown() override { plat::SkinKitStop(); }
  nuvtest::UiDriver ui_;
  nuvtest::TempDir dir_{"skinbuiltin"};
};

TEST_F(SkinBuiltInTest, SectionsAndAButtonForEveryFunction) {
  struct Section { const char* name; int kind; };
  for (const Section s : {Section{"WelcomeSkin2", plat::kSkinKindDialog}, Section{"MainFrame", plat::kSkinKindFrame},
                          Section{"Dialog", plat::kSkinKindDialog}, Section{"DialogCLose", plat::kSkinKindDialog}}) {
    EXPECT_EQ(plat::SkinObjectKind(plat::SkinFindObject(s.name)), s.kind) << s.name;
  }
  const plat::SkinObject welcome = plat::SkinFindObject("WelcomeSkin2");
  // A multimap, because one function may have several buttons that differ only in their parameter,
  // as 62 has one for each network type.
  std::multimap<int, std::string> parameters;  // function -> parameter
  for (const std::string& name : plat::SkinChildNames(welcome, plat::kSkinKindButton)) {
    // Child names are the control ids as text. atoi gives 0 for a name such as "Close", which then
    // fails the lower bound; the valid ids are 60100 to 60264.
    const int id = std::atoi(name.c_str());
    EXPECT_GE(id, 60100) << name;  // the window's range of skin buttons
    EXPECT_LT(id, 60265) << name;
    const plat::SkinObject button = plat::SkinFindObject("WelcomeSkin2/" + name);
    plat::ui::Rect rect;
    bool set = false;
    ASSERT_EQ(plat::SkinObjectRect(button, rect, set), 1);
    EXPECT_TRUE(set) << name;
    // 432 x 276 is the window's size at 100 %, so a button may touch the right or bottom edge but
    // not pass it.
    EXPECT_LE(rect.right, 432) << name;
    EXPECT_LE(rect.bottom, 276) << name;
    parameters.emplace(plat::SkinObjectIntProperty(button, "DV.FUNCTION"),
                       plat::SkinObjectTextProperty(button, "DV.PARAMETER"));
  }
  // One button for each listed function is enough. Repeats are fine, and a function outside this
  // list passes unnoticed.
  for (int function : {1, 2, 11, 12, 13, 14, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 34, 41, 42, 43, 51, 52, 61, 62, 63, 64}) {
    EXPECT_EQ(parameters.count(function) >= 1, true) << "no button of function " << function;
  }
  // Gathers a function's parameters as a set, so neither the order of the sections nor two buttons
  // with the same parameter matter. The comparisons below are exact: a missing or an additional
  // parameter fails.
  auto params = [&](int function) {
    std::set<std::string> out;
    for (auto [it, end] = parameters.equal_range(function); it != end; ++it) out.insert(it->second);
    return out;
  };
  EXPECT_EQ(params(62), (std::set<std::string>{"GPRS", "GSM", "CDMA", "WIFI", "EDGE", "UMTS"}));
  EXPECT_EQ(params(27), (std::set<std::string>{"1;LEFT;TEXT", "2;LEFT;TEXT", "3;LEFT;TEXT"}));
  EXPECT_EQ(params(41), std::set<std::string>{"4"});
  EXPECT_EQ(params(13), std::set<std::string>{"<MULTIMEDIA>"});
}

TEST_F(SkinBuiltInTest, PicturesPassPngcheckAndDjpegAtBothScales) {
  const auto entries = BuiltInSkinEntries();
  plat::SkinDescription description;
  plat::SkinError error;
  ASSERT_TRUE(plat::ParseSkinDescription(entries.at("skin.txt"), "skin.txt", description, error)) << error.Text();
  int png = 0, jpeg = 0;
  for (const plat::SkinPictureRef& ref : description.pictures) {
    for (const std::string& name : {ref.name, plat::SkinDoubleScaleName(ref.name)}) {
      ASSERT_EQ(entries.count(name), 1u) << name;
      const std::string& bytes = entries.at(name);
      const auto file = dir_ / name;
      nuvtest::WriteWholeFile(file, bytes.data(), bytes.size());
      // The length test comes first so that size() - 4 can't wrap around. Only the lower-case
      // ".jpg" ending counts as JPEG here; any other name goes to pngcheck.
      const bool isJpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
      const nuvtest::OracleRun run = isJpeg ? nuvtest::RunOracle({"/usr/bin/djpeg", "-pnm", "-outfile", (dir_ / "out.ppm").string(), file.string()}, dir_.path())
                                            : nuvtest::RunOracle({"/usr/bin/pngcheck", "-q", file.string()}, dir_.path());
      EXPECT_EQ(run.exitCode, 0) << name << ": " << run.out << run.err;
      (isJpeg ? jpeg : png)++;
      if (isJpeg) {
        // djpeg's picture has the size our decoder gives.
        const std::string ppm = nuvtest::ReadWholeFile(dir_ / "out.ppm");
        // A binary PPM starts with "P6" and then its width and height, so comparing the start of
        // the text checks the size. rfind with position 0 matches only at the beginning. 864 x 552
        // is 432 x 276 doubled.
        const bool doubled = name.find("@2x") != std::string::npos;
        EXPECT_EQ(ppm.rfind(doubled ? "P6\n864 552\n" : "P6\n432 276\n", 0), 0u) << name << ": " << ppm.substr(0, 16);
      }
    }
  }
  // These counts keep the loop from passing on a description with few or no pictures. Both scales
  // are counted, so two JPEGs are one picture, and more than 20 PNGs are at least eleven.
  EXPECT_GT(png, 20);
  EXPECT_EQ(jpeg, 2);
}

// The skinned main window as its code sets it up: a button for every child
// of "WelcomeSkin2" at its rectangle, in a state a user would see.
class WelcomeWindow {
 public:
  // The template adds no controls; the buttons come from the skin alone. The skin must be loaded
  // and the dialog created before it is skinned. Failures are only EXPECTs, since gtest's fatal
  // assertions can't be used in a constructor.
  WelcomeWindow() : dialog_(plat::ui::DialogTemplate{220, [](QDialog&) {}}) {
    EXPECT_TRUE(dialog_.Create());
    EXPECT_EQ(plat::SkinDialogWindow(&dialog_, "WelcomeSkin2"), 1);
    const plat::SkinObject welcome = plat::SkinFindObject("WelcomeSkin2");
    for (const std::string& name : plat::SkinChildNames(welcome, plat::kSkinKindButton)) {
      const plat::SkinObject object = plat::SkinFindObject("WelcomeSkin2/" + name);
      plat::ui::Rect r;
      bool set = false;
      EXPECT_EQ(plat::SkinObjectRect(object, r, set), 1);
      // The dialog's widget is the parent and owns the button, so nothing here deletes it.
      auto* button = new QPushButton(dialog_.widget());
      button->setGeometry(r.left, r.top, r.Width(), r.Height());
      button->setProperty(plat::ui::kControlIdProperty, std::atoi(name.c_str()));
      const int function = plat::SkinObjectIntProperty(object, "DV.FUNCTION");
      const std::string parameter = plat::SkinObjectTextProperty(object, "DV.PARAMETER");
      // Leaves one button visible where several share a place or role: of function 62 only "GPRS"
      // stays, and of 27 the rows starting with 1 and 2. An empty parameter is harmless, as
      // parameter[0] is then the terminating NUL.
      if (function == 2 || (function == 62 && parameter != "GPRS") || (function == 27 && parameter[0] == '3')) {
        button->hide();
      }
      if (function == 27) button->setText(parameter[0] == '1' ? "Internet" : "Office mail");
    }
    // Shown after the buttons exist, because Qt shows children together with their parent but not
    // those added to a visible one. Buttons hidden explicitly above stay hidden.
    dialog_.ShowWindow(plat::ui::SW_SHOW);
    Level(60180, 60);
    Level(60187, 80);
    Level(60188, 100);
    dialog_.Item<plat::ui::Button>(60143).EnableWindow(false);  // no help file
  }
  ~WelcomeWindow() { dialog_.DestroyWindow(); }
  void Level(int id, int percent) { plat::SkinSetLevel(&dialog_.Item<plat::ui::Button>(id), 0, percent); }
  QWidget& widget() { return *dialog_.widget(); }

 private:
  plat::ui::Dialog dialog_;
};

// Exits with 0 when the pictures match. A pixel counts as different when one of its channels is
// off by more than 48, and up to 5 in 1000 may differ: 596 of the 119232 pixels at 432 x 276.
// Different sizes fail at once; otherwise the difference picture is saved before the verdict.
constexpr const char* kSkinCompareScript = R"PY(
import sys
from PIL import Image, ImageChops
shot, ref, diff = sys.argv[1], sys.argv[2], sys.argv[3]
a = Image.open(shot).convert('RGB'); b = Image.open(ref).convert('RGB')
if a.size != b.size:
    print('size %s, reference %s' % (a.size, b.size)); sys.exit(1)
d = ImageChops.difference(a, b)
d.save(diff)
px = d.load(); w, h = d.size
bad = sum(1 for y in range(h) for x in range(w) if max(px[x, y]) > 48)
print('%d of %d pixels differ' % (bad, w * h))
sys.exit(0 if bad * 1000 <= w * h * 5 else 1)
)PY";

TEST_F(SkinBuiltInTest, SkinnedWindowLooksAsItsReferenceAtBothScales) {
  WelcomeWindow window;
  ui_.Pump();
  EXPECT_EQ(window.widget().size(), QSize(432, 276));
  struct Scale { int ratio; const char* reference; };
  for (const Scale s : {Scale{1, "welcome-100.png"}, Scale{2, "welcome-200.png"}}) {
    // The image holds physical pixels while render works in logical ones: at ratio 2 it is 864 x
    // 552 pixels, and the device pixel ratio makes the 432 x 276 window fill it.
    QImage shot(window.widget().size() * s.ratio, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(s.ratio);
    // A new QImage is uninitialised, so without the fill any pixel the window leaves unpainted
    // would vary between runs.
    shot.fill(Qt::black);
    window.widget().render(&shot);
    const auto shotFile = dir_ / s.reference;
    ASSERT_TRUE(shot.save(QString::fromStdString(shotFile.string()), "PNG"));
    const std::filesystem::path reference = std::filesystem::path(NUV_SKIN_TEST_DATA) / s.reference;
    // With the variable set, the shot replaces the reference before the comparison, so such a run
    // compares the picture with its own copy and says nothing about the look.
    if (std::getenv("NUV_SKIN_WRITE_REFERENCES") != nullptr) std::filesystem::copy_file(shotFile, reference, std::filesystem::copy_options::overwrite_existing);
    // The verdict is the script's exit code, which RunSkinPython itself expects to be 0.
    const std::string out = RunSkinPython(kSkinCompareScript, {shotFile.string(), reference.string(), (dir_ / "diff.png").string()}, dir_.path());
    SCOPED_TRACE(out);
  }
}

}  // namespace
}  // namespace skintest
