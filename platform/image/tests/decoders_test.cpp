// The decoders on pictures PIL writes (every type, pixels compared with
// PIL's own reading) and on hostile files: cut short, a header claiming a
// huge size, a GIF without end, BMP sizes that overflow.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/image/Decoders.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"

namespace {

using plat::DecodeStatus;
using plat::ImageFileType;

// Reads a whole fixture as raw bytes. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<std::uint8_t> ReadDecoderFixture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes every fixture into `dir`: the pictures through PIL, the hostile
// ones from PIL's output changed byte by byte.
constexpr const char* kDecoderFixtureScript = R"PY(
import sys, struct, zlib, io
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (21, 13))
for y in range(13):
    for x in range(21):
        im.putpixel((x, y), (x * 12, y * 19, (x * y) % 256))
im.save(d + '/rgb.png')
im.convert('RGBA').save(d + '/rgba.png')
im.convert('L').save(d + '/grey.png')
im.convert('P', palette=Image.ADAPTIVE, colors=16).save(d + '/palette.png')
im.save(d + '/rgb.bmp')
im.convert('P', palette=Image.ADAPTIVE, colors=16).save(d + '/p8.bmp')
im.convert('1').save(d + '/mono.bmp')
im.save(d + '/photo.jpg', quality=95)
im.convert('L').save(d + '/grey.jpg', quality=95)
im.convert('P', palette=Image.ADAPTIVE, colors=32).save(d + '/pic.gif')
# Hostile: the PNG cut in half.
data = open(d + '/rgb.png', 'rb').read()
open(d + '/cut.png', 'wb').write(data[:len(data) // 2])
# A PNG whose header claims 60000 x 60000, its CRC made right.
ihdr = struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)
chunk = struct.pack('>I', 13) + b'IHDR' + ihdr + struct.pack('>I', zlib.crc32(b'IHDR' + ihdr) & 0xffffffff)
open(d + '/huge.png', 'wb').write(data[:8] + chunk + data[33:])
# A JPEG whose frame header claims 60000 x 60000.
jpg = bytearray(open(d + '/photo.jpg', 'rb').read())
i = 2
while True:
    m, l = jpg[i + 1], struct.unpack('>H', jpg[i + 2:i + 4])[0]
    if 0xC0 <= m <= 0xC3:
        jpg[i + 5:i + 9] = struct.pack('>HH', 60000, 60000)
        break
    i += 2 + l
open(d + '/huge.jpg', 'wb').write(jpg)
open(d + '/cut.jpg', 'wb').write(open(d + '/photo.jpg', 'rb').read()[:300])
# A GIF that never ends: after the first frame's header its data blocks go
# on to the end of the file, with no block terminator and no trailer.
gif = open(d + '/pic.gif', 'rb').read()
start = gif.index(b'\x2c')
open(d + '/endless.gif', 'wb').write(gif[:start + 10] + b'\x05' + (b'\xff' + b'\xaa' * 255) * 60)
# A GIF whose frame is larger than the limits inside a small screen.
open(d + '/bigframe.gif', 'wb').write(gif[:start + 5] + struct.pack('<HH', 60000, 60000) + gif[start + 9:])
# BMPs whose sizes overflow 32-bit arithmetic.
bmp = bytearray(open(d + '/rgb.bmp', 'rb').read())
over = bytearray(bmp)
over[18:26] = struct.pack('<ii', 0x7fffffff, 0x7fffffff)
open(d + '/overflow.bmp', 'wb').write(over)
wrap = bytearray(bmp)
wrap[18:26] = struct.pack('<ii', 100, -0x7fffffff - 1)
open(d + '/wrap.bmp', 'wb').write(wrap)
lying = bytearray(bmp)
lying[18:22] = struct.pack('<i', 90)
lying[10:14] = struct.pack('<I', 0xfffffff0)
open(d + '/offset.bmp', 'wb').write(lying)
# Resolutions as the files state them (PIL writes JFIF in dots per inch, pHYs
# and BMP in pixels per metre); a JFIF density in centimetres; none at all.
im.save(d + '/dpi300x150.jpg', dpi=(300, 150))
im.save(d + '/dpi72.png', dpi=(72, 72))
im.save(d + '/dpi200.bmp', dpi=(200, 200))
cm = bytearray(open(d + '/dpi300x150.jpg', 'rb').read())
assert cm[6:11] == b'JFIF\0'
cm[13:18] = struct.pack('>BHH', 2, 100, 40)
open(d + '/dpcm.jpg', 'wb').write(cm)
aspect = bytearray(cm)
aspect[13:18] = struct.pack('>BHH', 0, 1, 1)
open(d + '/aspect.jpg', 'wb').write(aspect)
# WBMP of 10 x 3.
open(d + '/dots.wbmp', 'wb').write(bytes([0, 0, 10, 3, 0xaa, 0x80, 0x55, 0x40, 0xff, 0xc0]))
open(d + '/huge.wbmp', 'wb').write(bytes([0, 0, 0x83, 0xd4, 0x60, 0x83, 0xd4, 0x60]) + b'\0' * 100)
print('ok')
)PY";

// Shares one folder of fixtures among the tests of the suite. The script runs once, so a test must
// only read the files, or the outcome of later tests would depend on the order they run in.
class DecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir();
    const auto made = texttest::RunProcess({"/usr/bin/python3", "-c", kDecoderFixtureScript, dir_->path().string()}, "");
    // The script prints ok as its last act, so an exception at any fixture leaves it out and shows
    // here.
    ASSERT_EQ(made.output, "ok\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path Fixture(const char* name) { return dir_->path() / name; }

  // PIL's RGB of each pixel, "r g b" a line.
  static std::string PilPixels(const std::filesystem::path& file) {
    // Rows go from top to bottom and pixels from left to right, as in DecodedPixels, because the
    // two texts are compared whole. Converting to RGB first resolves palettes and drops alpha.
    const char* script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "for y in range(im.size[1]):\n    for x in range(im.size[0]):\n        print(*im.getpixel((x, y)))\n";
    return texttest::RunProcess({"/usr/bin/python3", "-c", script, file.string()}, "").output;
  }

  static nuvtest::TempDir* dir_;
};

nuvtest::TempDir* DecoderTest::dir_ = nullptr;

// Writes the picture in the form PilPixels prints, so a plain string comparison covers each pixel.
// Alpha is left out: 0xFF0C1301, the fixture's pixel at (1, 1), becomes "12 19 1".
std::string DecodedPixels(const plat::Bitmap& bitmap) {
  std::ostringstream out;
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) {
      const std::uint32_t p = bitmap.PixelArgb(x, y);
      out << ((p >> 16) & 0xFF) << ' ' << ((p >> 8) & 0xFF) << ' ' << (p & 0xFF) << '\n';
    }
  }
  return out.str();
}

// The 21 x 13 fixtures fit well inside 128 and 160, and a claim of 60000 exceeds both. The last
// value lets WBMP through, which has no signature to know it by.
constexpr plat::DecodeLimits kPhotoDecodeLimits{30720, 128, 160, true};

TEST_F(DecoderTest, EveryTypeDecodesToThePixelsPilReads) {
  struct Case {
    const char* file;
    ImageFileType type;
  };
  // The width of 21 makes row padding matter: 24-bit BMP rows hold 63 bytes and are padded to 64,
  // and 21 one-bit pixels take 3 bytes padded to 4. A reader that forgot the padding would skew
  // the rows after the first.
  for (const Case c : {Case{"rgb.png", ImageFileType::Png}, Case{"rgba.png", ImageFileType::Png},
                       Case{"grey.png", ImageFileType::Png}, Case{"palette.png", ImageFileType::Png},
                       Case{"rgb.bmp", ImageFileType::Bmp}, Case{"p8.bmp", ImageFileType::Bmp},
                       Case{"mono.bmp", ImageFileType::Bmp}, Case{"photo.jpg", ImageFileType::Jpeg},
                       Case{"grey.jpg", ImageFileType::Jpeg}, Case{"pic.gif", ImageFileType::Gif}}) {
    SCOPED_TRACE(c.file);
    const auto bytes = ReadDecoderFixture(Fixture(c.file));
    const plat::DecodedImage image = plat::DecodeImage(bytes, kPhotoDecodeLimits);
    // ASSERT leaves the whole test, not just this round, so the files later in the list go untried
    // after a failure. It has to come before the bitmap is dereferenced.
    ASSERT_EQ(image.status, DecodeStatus::Ok);
    ASSERT_TRUE(image.bitmap);
    EXPECT_EQ(image.header.type, c.type);
    EXPECT_EQ(image.bitmap->Width(), 21u);
    EXPECT_EQ(image.bitmap->Height(), 13u);
    // libjpeg and PIL's libjpeg decode alike (same library, same settings).
    EXPECT_EQ(DecodedPixels(*image.bitmap), PilPixels(Fixture(c.file)));
  }
}

TEST_F(DecoderTest, PilsPngsPassPngcheck) {
  for (const char* name : {"rgb.png", "rgba.png", "grey.png", "palette.png"}) {
    const auto check = texttest::RunProcess({"pngcheck", "-q", Fixture(name).string()}, "");
    EXPECT_EQ(check.exitCode, 0) << name << ": " << check.output;
  }
  // The forged header is a well-formed chunk: only its claim is hostile.
  const auto huge = texttest::RunProcess({"pngcheck", Fixture("huge.png").string()}, "");
  // Only the printed size is looked at, not the exit code: the pixel data behind the header still
  // belongs to the 21 x 13 picture.
  EXPECT_NE(huge.output.find("60000x60000"), std::string::npos) << huge.output;
}

TEST_F(DecoderTest, WbmpDecodesItsRowsOfBits) {
  const auto bytes = ReadDecoderFixture(Fixture("dots.wbmp"));
  const plat::DecodedImage image = plat::DecodeImage(bytes, kPhotoDecodeLimits);
  ASSERT_EQ(image.status, DecodeStatus::Ok);
  EXPECT_EQ(image.header.type, ImageFileType::Wbmp);
  ASSERT_EQ(image.bitmap->Width(), 10u);
  std::string row0;
  // The first row is 0xAA 0x80: 10101010, then the top two bits 10 of the second byte, whose other
  // six bits only pad the row. Masking off alpha makes opaque black count as 0 and white as 1.
  for (std::uint32_t x = 0; x < 10; ++x) row0 += (image.bitmap->PixelArgb(x, 0) & 0xFFFFFF) != 0 ? '1' : '0';
  EXPECT_EQ(row0, "1010101010");
  // Without the caller knowing the type, bytes with no signature are not a picture.
  plat::DecodeLimits noWbmp = kPhotoDecodeLimits;
  noWbmp.allowWbmp = false;
  EXPECT_EQ(plat::DecodeImage(bytes, noWbmp).status, DecodeStatus::UnknownFormat);
}

TEST_F(DecoderTest, HostileFilesAreRefusedWithoutABitmap) {
  struct Case {
    const char* file;
    DecodeStatus status;
  };
  // TooLarge answers a claimed picture size beyond the limits, Corrupt answers data that does not
  // bear out its headers. bigframe.gif shows the difference: its screen is still 21 x 13, within
  // the limits, and only the frame inside claims 60000. In huge.wbmp the bytes 0x83 0xD4 0x60
  // carry seven bits each: 3 x 16384 + 84 x 128 + 96 = 60000.
  for (const Case c : {Case{"cut.png", DecodeStatus::Corrupt}, Case{"huge.png", DecodeStatus::TooLarge},
                       Case{"huge.jpg", DecodeStatus::TooLarge}, Case{"cut.jpg", DecodeStatus::Corrupt},
                       Case{"endless.gif", DecodeStatus::Corrupt}, Case{"bigframe.gif", DecodeStatus::Corrupt},
                       Case{"overflow.bmp", DecodeStatus::TooLarge}, Case{"wrap.bmp", DecodeStatus::TooLarge},
                       Case{"offset.bmp", DecodeStatus::Corrupt}, Case{"huge.wbmp", DecodeStatus::TooLarge}}) {
    SCOPED_TRACE(c.file);
    const auto bytes = ReadDecoderFixture(Fixture(c.file));
    const plat::DecodedImage image = plat::DecodeImage(bytes, kPhotoDecodeLimits);
    // wrap.bmp is 100 wide, inside the limit, so its height alone must get it refused. That height
    // is -2147483648, whose positive counterpart does not fit a signed 32-bit integer.
    EXPECT_EQ(image.status, c.status);
    EXPECT_FALSE(image.bitmap);
  }
}

TEST_F(DecoderTest, LimitsWideEnoughForTheClaimStillRefuseWhatTheBytesCannotHold) {
  // With pixel limits far above the claim, the bytes present decide: the
  // decoders never trust a size to read past the end.
  const plat::DecodeLimits wide{0, 100000, 100000, true};
  const std::size_t old = plat::BitmapAllocationLimit();
  // 60000 x 60000 is 3600000000 pixels against 64 << 20 = 67108864, so a decoder that believed
  // such a header could not get its bitmap.
  plat::SetBitmapAllocationLimit(64u << 20);
  for (const char* name : {"huge.png", "huge.jpg", "overflow.bmp", "offset.bmp", "huge.wbmp", "endless.gif"}) {
    SCOPED_TRACE(name);
    const plat::DecodedImage image = plat::DecodeImage(ReadDecoderFixture(Fixture(name)), wide);
    EXPECT_NE(image.status, DecodeStatus::Ok);
    EXPECT_FALSE(image.bitmap);
  }
  // Reached even after a failure because the loop uses EXPECT alone: an ASSERT would return early
  // and leave the changed limit in force for the tests that follow.
  plat::SetBitmapAllocationLimit(old);
}

TEST_F(DecoderTest, TheByteLimitComesFirst) {
  std::vector<std::uint8_t> bytes = ReadDecoderFixture(Fixture("rgb.png"));
  plat::DecodeLimits tight = kPhotoDecodeLimits;
  // The limit is inclusive: one byte short of the file's size is refused, the exact size passes.
  tight.maxBytes = bytes.size() - 1;
  EXPECT_EQ(plat::DecodeImage(bytes, tight).status, DecodeStatus::TooLarge);
  tight.maxBytes = bytes.size();
  EXPECT_EQ(plat::DecodeImage(bytes, tight).status, DecodeStatus::Ok);
  tight.maxWidth = 20;
  EXPECT_EQ(plat::DecodeImage(bytes, tight).status, DecodeStatus::TooLarge);
}

TEST(ImageHeaderTest, HeadersAreReadFromTheBytesPresentOnly) {
  EXPECT_FALSE(plat::ReadImageHeader({}));
  // Signature, chunk length and chunk type fill these 16 bytes, so the width that would follow is
  // absent.
  const std::uint8_t shortPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  EXPECT_FALSE(plat::ReadImageHeader(shortPng));
  // A JPEG whose segment length points past the end.
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0};
  EXPECT_FALSE(plat::ReadImageHeader(jpeg));
  // Ten bytes are enough for a GIF: the signature, then width and height with the low byte first,
  // so 3 0 is 3 and 2 0 is 2.
  const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0};
  const auto g = plat::ReadImageHeader(gif);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 3u);
  EXPECT_EQ(g->height, 2u);
  const std::uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(plat::ReadImageHeader(text, true));
}

TEST_F(DecoderTest, TheBitmapCarriesTheResolutionTheFileStates) {
  struct Case {
    const char* file;
    float dpiX, dpiY;
  };
  // Different values across and down make swapped axes show. dpcm.jpg states 100 and 40 dots per
  // centimetre, which times 2.54 gives 254 and 101.6. aspect.jpg has unit 0, which states only a
  // pixel shape, and GIF has no resolution field, so both are expected at 96.
  for (const Case c : {Case{"dpi300x150.jpg", 300, 150}, Case{"dpi72.png", 72, 72}, Case{"dpi200.bmp", 200, 200},
                       Case{"dpcm.jpg", 254, 101.6f}, Case{"aspect.jpg", 96, 96}, Case{"pic.gif", 96, 96}}) {
    SCOPED_TRACE(c.file);
    const auto bytes = ReadDecoderFixture(Fixture(c.file));
    const plat::DecodedImage image = plat::DecodeImage(bytes, kPhotoDecodeLimits);
    ASSERT_EQ(image.status, DecodeStatus::Ok);
    // PIL stores whole pixels per metre, so a resolution comes back within a tenth.
    EXPECT_NEAR(image.bitmap->HorizontalResolution(), c.dpiX, 0.1);
    // For example, 72 dots per inch is stored as 2835 per metre and reads back as about 72.009.
    EXPECT_NEAR(image.bitmap->VerticalResolution(), c.dpiY, 0.1);
  }
}

}  // namespace
