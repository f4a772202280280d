// Contact photos: files PIL writes, checked against the byte and pixel
// limits before they are decoded; hostile files refused; the Base64 text
// read back byte for byte and compared with the base64 tool.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QLabel>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/text/Base64.h"
#include "phonemanager/ui/contacts/ContactPhotoDlg.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"
#include "phonemanager/ui/contacts/ContactPhoto.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"

namespace {

using namespace dravinsel;

constexpr const char* kPhotoFixtureScript = R"PY(
import sys, os, random, struct, zlib
from PIL import Image
d = sys.argv[1]
random.seed(7)
noise = Image.new('RGB', (120, 150))
noise.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(120 * 150)])
noise.save(d + '/big.jpg', quality=92, subsampling=0)
small = Image.new('RGB', (100, 80), (10, 200, 30))
small.save(d + '/face.png')
small.save(d + '/face.JPEG', quality=90)
small.save(d + '/face.gif')
small.save(d + '/face.bmp')
Image.new('RGB', (129, 20)).save(d + '/wide.png')
Image.new('RGB', (20, 161)).save(d + '/tall.gif')
open(d + '/face.wbmp', 'wb').write(bytes([0, 0, 16, 2, 0xff, 0x00, 0x0f, 0xf0]))
data = open(d + '/face.png', 'rb').read()
open(d + '/cut.png', 'wb').write(data[:len(data) // 2])
ihdr = struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)
open(d + '/huge.png', 'wb').write(data[:8] + struct.pack('>I', 13) + b'IHDR' + ihdr +
                                  struct.pack('>I', zlib.crc32(b'IHDR' + ihdr) & 0xffffffff) + data[33:])
bmp = bytearray(open(d + '/face.bmp', 'rb').read())
bmp[18:26] = struct.pack('<ii', 0x40000000, 0x40000000)
open(d + '/overflow.bmp', 'wb').write(bmp)
gif = open(d + '/face.gif', 'rb').read()
start = gif.index(b'\x2c')
open(d + '/endless.gif', 'wb').write(gif[:start + 10] + b'\x02' + (b'\xff' + b'\x55' * 255) * 40)
open(d + '/face.txt', 'wb').write(data)
print(os.path.getsize(d + '/big.jpg'))
)PY";

// The files are made once for the whole suite and shared; the tests only read them, so their order
// does not matter.
class ContactPhotoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir();
    // The exit code is checked before the output is parsed, because std::stoul throws on an error
    // message. It stops at the first character that is no digit, so the newline after the size
    // does no harm.
    const auto made = texttest::RunProcess({"/usr/bin/python3", "-c", kPhotoFixtureScript, dir_->path().string()}, "");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    bigJpegBytes_ = std::stoul(made.output);
  }
  // The folder is held by pointer so that it ends with the suite and not at program exit.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Usable only between SetUpTestSuite and TearDownTestSuite, while dir_ is set.
  static std::filesystem::path Photo(const char* name) { return dir_->path() / name; }
  static nuvtest::TempDir* dir_;
  static std::size_t bigJpegBytes_;
};

nuvtest::TempDir* ContactPhotoTest::dir_ = nullptr;
std::size_t ContactPhotoTest::bigJpegBytes_ = 0;

// Opened as binary so that no byte is translated. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<std::uint8_t> PhotoFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The two size checks test the fixture itself: if the JPEG came out at 30720 bytes or less, its
// refusal below would say nothing about the byte limit.
TEST_F(ContactPhotoTest, ChosenFilesMeetTheByteAndPixelLimits) {
  // The noise JPEG is within the pixel limits but past 30 KB.
  ASSERT_GT(bigJpegBytes_, 30720u);
  ASSERT_LT(bigJpegBytes_, 60000u);
  struct Case {
    const char* file;
    int type;  // -2: refused
  };
  // face.JPEG shows that the case of the extension is ignored. face.txt has the same bytes as the
  // accepted face.png, so only its name can cause the refusal. A missing file is refused the same
  // way as a bad one, by an empty optional.
  for (const Case c : {Case{"big.jpg", -2}, Case{"face.png", phototype::kPng}, Case{"face.JPEG", phototype::kJpeg},
                       Case{"face.gif", phototype::kGif}, Case{"face.bmp", phototype::kBmp},
                       Case{"face.wbmp", phototype::kWbmp}, Case{"wide.png", -2}, Case{"tall.gif", -2},
                       Case{"cut.png", -2}, Case{"huge.png", -2}, Case{"overflow.bmp", -2}, Case{"endless.gif", -2},
                       Case{"face.txt", -2}, Case{"missing.png", -2}}) {
    SCOPED_TRACE(c.file);
    const std::optional<ChosenPhoto> photo = LoadPhotoFile(Photo(c.file), 128, 160);
    if (c.type == -2) {
      EXPECT_FALSE(photo);
      continue;
    }
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->type, c.type);
    // The decoded text must equal the file itself, so the photo is carried as it was read and not
    // encoded again.
    EXPECT_EQ(Base64DecodeText(photo->base64), PhotoFileBytes(Photo(c.file)));
  }
  // The phone's own maximum decides: a 129-pixel-wide picture fits a phone of 129.
  EXPECT_TRUE(LoadPhotoFile(Photo("wide.png"), 129, 160));
}

// The BMP suits this test: 80 rows of 100 x 3 bytes make 24,000 bytes of pixels, which at 57 bytes
// a line fill over 400 folded lines while staying below 30 KB.
TEST_F(ContactPhotoTest, TheBase64TextIsFoldedAt76AndAgreesWithTheBase64Tool) {
  const std::optional<ChosenPhoto> photo = LoadPhotoFile(Photo("face.bmp"), 128, 160);
  ASSERT_TRUE(photo);
  // Every line 76 characters but the last; each continuation starts with a blank.
  std::string unfolded;
  std::size_t at = 0;
  bool first = true;
  while (at <= photo->base64.size()) {
    const std::size_t end = photo->base64.find("\r\n", at);
    std::string line = photo->base64.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The blank belongs to the folding, not to the Base64 text. It is removed before the length is
    // measured, so a continuation line is 77 characters long as stored.
    if (!first) {
      ASSERT_EQ(line.front(), ' ');
      line.erase(0, 1);
    }
    if (end != std::string::npos) EXPECT_EQ(line.size(), 76u);
    // The last line gets a newline too, because the tool ends its output with one; without it the
    // comparison below would fail by one character.
    unfolded += line + "\n";
    first = false;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  const auto tool = texttest::RunProcess({"base64", "-w", "76", Photo("face.bmp").string()}, "");
  ASSERT_EQ(tool.exitCode, 0);
  EXPECT_EQ(unfolded, tool.output);
  // And the tool decodes our text back to the file.
  const std::vector<std::uint8_t> file = PhotoFileBytes(Photo("face.bmp"));
  const auto decoded = texttest::RunProcess({"base64", "-d", "-i"}, unfolded);
  EXPECT_EQ(decoded.output, std::string(file.begin(), file.end()));
}

TEST_F(ContactPhotoTest, ArrivedPhotosAreMeasuredBeforeTheyAreDecoded) {
  const std::string face = Base64EncodeFolded(PhotoFileBytes(Photo("face.png")));
  // "further" matters when the text is empty: false reads as no photo, true as one that cannot be
  // shown. With a readable picture it changes nothing.
  struct Case {
    std::string text;
    int type;
    bool further;
    PhotoState state;
  };
  // 40,000 bytes lie above the limit of 30,720. The text is valid Base64, so the expected state is
  // CannotDisplay and not Corrupt.
  const std::vector<std::uint8_t> big(40000, 0x41);
  const Case cases[] = {
      {"", -1, false, PhotoState::NoPhoto},
      {"", -1, true, PhotoState::CannotBeShown},
      {"QUJD", 4, false, PhotoState::CannotDisplay},                    // "ABC": Base64, not a picture
      {"QUJ", 4, false, PhotoState::Corrupt},                           // not Base64
      {"%%%%", 4, false, PhotoState::Corrupt},
      {Base64EncodeFolded(big), 1, false, PhotoState::CannotDisplay},   // past 30 KB: not decoded at all
      {Base64EncodeFolded(PhotoFileBytes(Photo("huge.png"))), 4, false, PhotoState::CannotDisplay},
      {Base64EncodeFolded(PhotoFileBytes(Photo("endless.gif"))), 0, false, PhotoState::CannotDisplay},
      {face, 4, true, PhotoState::Picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    const ShownPhoto shown = ReadContactPhoto(c.text, c.type, c.further);
    EXPECT_EQ(shown.state, c.state);
    // The bitmap is set in the Picture state and null in the others, so a caller has to look at
    // the state before using it.
    EXPECT_EQ(shown.bitmap != nullptr, c.state == PhotoState::Picture);
  }
  EXPECT_EQ(ReadContactPhoto(face, 4, false).bitmap->Width(), 100u);
  EXPECT_EQ(PhotoStateText(PhotoState::Corrupt), "Photo corrupt!");
  // The message still carries its product placeholder at this level; the dialog test checks that
  // the user sees it replaced.
  EXPECT_EQ(PhotoLimitMessage(128, 160),
            "%$PRODUIT_SYNCHRONISATION cannot load this photo.\nThis telephone accepts photos in GIF, JPEG and BMP "
            "formats.\nThe maximum size is 128 x 160 pixels and 30 Kb.");
}

// A build that defines NUV_SCREENSHOT_DIR collects the pictures there; otherwise they go to the
// system's temporary folder.
std::filesystem::path PhotoScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

TEST_F(ContactPhotoTest, ThePhotoDialogRefusesALargeJpegAndKeepsAPng) {
  nuvtest::UiDriver ui;
  CContact contact("Dupont", "Jean", "");
  contact.SetPhoto("QUJ", 4);  // what a damaged vCard may bring
  ContactPhoneFormat phone;
  CContactPhotoDlg dlg(contact, phone);
  // The answers are queued before the dialog runs, because a file dialog or message box opened by
  // a click is modal. They are used in order: the first click on 7700 takes big.jpg and the
  // message box, the second takes face.png.
  ui.AnswerNextFileDialog(Photo("big.jpg"));
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  ui.AnswerNextFileDialog(Photo("face.png"));
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1258), "Photo associated with contact Dupont Jean");
    EXPECT_EQ(ui.Text(7703), "Photo corrupt!");
    ui.Click(7700);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_NE(ui.MessageBoxes()[0].text.find(" cannot load this photo.\nThis telephone accepts photos in GIF, JPEG and "
                                             "BMP formats.\nThe maximum size is 128 x 160 pixels and 30 Kb."),
              std::string::npos);
    // No "%$" may be left: the placeholder has to be replaced before the message is shown.
    EXPECT_EQ(ui.MessageBoxes()[0].text.find("%$"), std::string::npos);
    // The refused file also ends the "Photo corrupt!" notice the dialog opened with; the frame now
    // counts as empty.
    EXPECT_EQ(ui.Text(7703), "No photo");
    ui.Click(7700);
    auto& frame = static_cast<QLabel&>(ui.Control(7703));
    EXPECT_FALSE(frame.pixmap().isNull());
    EXPECT_EQ(ui.Text(7703), "");
    // The border is black, the picture green inside it.
    const QImage shown = frame.pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    // The colour is the one face.png was filled with. PNG is lossless, so it can be compared
    // exactly.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(10, 200, 30));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(),
                                              PhotoScreenshot("contact_photo_dlg")));
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(result, plat::ui::IDOK);
  ASSERT_EQ(ui.FileDialogs().size(), 2u);
  EXPECT_EQ(ui.FileDialogs()[0].filter, kPhotoFileFilter);
  // The contact is read after the dialog closed with OK: type and text must both come from the
  // second file, with nothing left of the damaged "QUJ".
  EXPECT_EQ(contact.GetPhotoType(), phototype::kPng);
  EXPECT_EQ(Base64DecodeText(contact.GetPhoto()), PhotoFileBytes(Photo("face.png")));

  // Delete empties it; photos the phone cannot edit keep their buttons off.
  phone.photosEditable = false;
  CContactPhotoDlg readOnly(contact, phone);
  ui.RunModal([&] { return readOnly.DoModal(); }, [&] {
    EXPECT_FALSE(ui.IsEnabled(7700));
    EXPECT_FALSE(ui.IsEnabled(7701));
    // Cancel leaves the stored photo in place, which the deleting dialog below needs to start
    // from.
    ui.Click(plat::ui::IDCANCEL);
  });
  phone.photosEditable = true;
  CContactPhotoDlg deleting(contact, phone);
  ui.RunModal([&] { return deleting.DoModal(); }, [&] {
    ui.Click(7701);
    EXPECT_EQ(ui.Text(7703), "No photo");
    // Delete empties the frame at once, and the contact is checked after OK, when both the type
    // and the text must be cleared.
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(contact.GetPhotoType(), phototype::kNone);
  EXPECT_EQ(contact.GetPhoto(), "");
}

TEST(PhotoTypeTest, ExtensionsGiveTheTypeCodesAndTheFilterOffersEachOfThem) {
  struct Case {
    const char* file;
    int type;
  };
  // The last extension decides, whatever its case: "a.png.txt" counts as txt and gives -1, as does
  // a name without an extension.
  for (const Case c : {Case{"a.gif", 0}, Case{"a.JPG", 1}, Case{"a.jpeg", 1}, Case{"a.Bmp", 2}, Case{"a.wbmp", 3},
                       Case{"a.png", 4}, Case{"a.tif", -1}, Case{"a", -1}, Case{"a.png.txt", -1}}) {
    EXPECT_EQ(PhotoTypeFromExtension(c.file), c.type) << c.file;
  }
  const std::string filter = kPhotoFileFilter;
  // Cuts out the second field, the patterns between the first two bars. With "All|*.a;*.b|" the
  // bars are at 3 and 11, so 11 - 3 - 1 = 7 characters are taken from position 4: "*.a;*.b".
  const std::string all = filter.substr(filter.find('|') + 1, filter.find('|', filter.find('|') + 1) - filter.find('|') - 1);
  // The leading "*." keeps the entries apart: "*.bmp" is not found inside "*.wbmp", so each type
  // needs a pattern of its own.
  for (const char* ext : {"*.gif", "*.jpg", "*.jpeg", "*.bmp", "*.png", "*.wbmp"}) {
    EXPECT_NE(all.find(ext), std::string::npos) << ext;
  }
}

}  // namespace
