// Every encoder's file read back by independent readers: PIL for all five
// types (size, mode, resolution, pixels), pngcheck for PNG.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/image/Bitmap.h"
#include "platform/image/Encoders.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"

namespace {

using plat::Bitmap;
using plat::ImageStatus;
using plat::PixelFormat;

// A picture with every corner different and a gradient between, so a
// flipped, shifted or channel-swapped write shows.
std::unique_ptr<Bitmap> EncoderPicture(PixelFormat format) {
  // A width of 37 leaves rows that need padding: 111 bytes at 24 bits go to 112 in a BMP, and 37
  // index bytes to 40.
  auto bitmap = Bitmap::Create(37, 23, format);
  if (format == PixelFormat::Indexed8) {
    plat::ColorPalette palette;
    // No channel spills into its neighbour: the last entry, i = 39, has red 234, green 21 and blue
    // 117.
    for (std::uint32_t i = 0; i < 40; ++i) palette.entries.push_back(0xFF000000u | (i * 6 << 16) | (255 - i * 6) << 8 | (i * 3));
    bitmap->SetPalette(palette);
    // The four corners get the indices 0, 36, 22 and 58 % 40 = 18, so each has its own colour.
    for (std::uint32_t y = 0; y < 23; ++y)
      for (std::uint32_t x = 0; x < 37; ++x) bitmap->Row(y)[x] = std::uint8_t((x + y) % 40);
  } else {
    // The largest values, 36 * 7 = 252, 22 * 11 = 242 and 58 * 3 = 174, still fit a byte, so the
    // shifted channels stay apart.
    for (std::uint32_t y = 0; y < 23; ++y)
      for (std::uint32_t x = 0; x < 37; ++x)
        bitmap->SetPixelArgb(x, y, 0xFF000000u | (x * 7 << 16) | (y * 11 << 8) | ((x + y) * 3));
  }
  bitmap->SetResolution(150, 300);
  return bitmap;
}

// PIL's view: "mode w h dpix dpiy" then the pixels (RGB) of a few points.
std::string PilView(const std::filesystem::path& file) {
  // The mode is printed before the conversion to RGB, so a palette file still shows as P.
  // Resolutions are rounded because a file that stores whole pixels per metre cannot hold 150 dots
  // per inch exactly: 5906 per metre reads back as about 150.01.
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "dpi = im.info.get('dpi', (0, 0))\n"
      "print(im.format, im.mode, im.size[0], im.size[1], round(float(dpi[0])), round(float(dpi[1])))\n"
      "rgb = im.convert('RGB')\n"
      "for x, y in [(0,0),(36,0),(0,22),(36,22),(17,11)]:\n"
      "    print(*rgb.getpixel((x, y)))\n";
  return texttest::RunProcess({"/usr/bin/python3", "-c", script, file.string()}, "").output;
}

// One encoder run: what to write and what PIL must then report. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct EncoderCase {
  const char* name;
  const char* mime;
  PixelFormat format;
  const char* pilFormatAndMode;
  bool keepsResolution;
  int tolerance;  // per channel: 0 for lossless types
};

class EncoderTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderTest, PilReadsOurFileWithItsSizeResolutionAndPixels) {
  const EncoderCase& c = GetParam();
  auto bitmap = EncoderPicture(c.format);
  nuvtest::TempDir dir("encoders");
  const auto file = dir / "picture";
  // The file name has no extension, so the MIME type alone decides what is written, and PIL must
  // recognise the type from the content.
  ASSERT_EQ(plat::SaveToFile(*bitmap, file, c.mime, {90}), ImageStatus::Ok);
  std::istringstream view(PilView(file));
  std::string format, mode;
  int w = 0, h = 0, dpiX = 0, dpiY = 0;
  view >> format >> mode >> w >> h >> dpiX >> dpiY;
  EXPECT_EQ(format + " " + mode, c.pilFormatAndMode);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 23);
  if (c.keepsResolution) {
    EXPECT_EQ(dpiX, 150);
    EXPECT_EQ(dpiY, 300);
  }
  // Same points in the same order as in PilView's script, because the colours are read back purely
  // by position.
  const std::pair<std::uint32_t, std::uint32_t> points[] = {{0, 0}, {36, 0}, {0, 22}, {36, 22}, {17, 11}};
  for (const auto& [x, y] : points) {
    // If the output ends early these stay at -1, which no lossless pixel can equal.
    int r = -1, g = -1, b = -1;
    view >> r >> g >> b;
    std::uint32_t argb = bitmap->PixelArgb(x, y);
    if (c.format != PixelFormat::Indexed8 && std::string(c.mime) == "image/gif") {
      // A colour picture written as GIF lands on the colour cube.
      auto level = [](std::uint32_t v) { return (v + 1) / 43 * 51; };
      // Each channel drops to one of six levels, 0 to 255 in steps of 51. The point (17, 11) has
      // 119, 121 and 84: in whole numbers 120 / 43 = 2, 122 / 43 = 2 and 85 / 43 = 1, which gives
      // 102, 102 and 51.
      argb = 0xFF000000u | level(argb >> 16 & 0xFF) << 16 | level(argb >> 8 & 0xFF) << 8 | level(argb & 0xFF);
    }
    EXPECT_NEAR(r, int(argb >> 16 & 0xFF), c.tolerance) << x << "," << y;
    EXPECT_NEAR(g, int(argb >> 8 & 0xFF), c.tolerance) << x << "," << y;
    EXPECT_NEAR(b, int(argb & 0xFF), c.tolerance) << x << "," << y;
  }
  if (std::string(c.mime) == "image/png") {
    const auto check = texttest::RunProcess({"pngcheck", "-q", file.string()}, "");
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// PngArgb expects plain RGB because the test picture is opaque throughout;
// AlphaIsKeptWhereTheTypeHasIt gets RGBA from a picture that is not. A GIF has no place for a
// resolution, so its cases skip that check. JPEG is lossy and gets a tolerance of 12 per channel.
INSTANTIATE_TEST_SUITE_P(
    Types, EncoderTest,
    ::testing::Values(EncoderCase{"PngRgb", "image/png", PixelFormat::Rgb24, "PNG RGB", true, 0},
                      EncoderCase{"PngArgb", "image/png", PixelFormat::Argb32, "PNG RGB", true, 0},
                      EncoderCase{"PngIndexed", "image/png", PixelFormat::Indexed8, "PNG P", true, 0},
                      EncoderCase{"BmpRgb", "image/bmp", PixelFormat::Rgb24, "BMP RGB", true, 0},
                      EncoderCase{"BmpIndexed", "image/bmp", PixelFormat::Indexed8, "BMP P", true, 0},
                      EncoderCase{"TiffRgb", "image/tiff", PixelFormat::Rgb24, "TIFF RGB", true, 0},
                      EncoderCase{"TiffIndexed", "image/tiff", PixelFormat::Indexed8, "TIFF P", true, 0},
                      EncoderCase{"GifIndexed", "image/gif", PixelFormat::Indexed8, "GIF P", false, 0},
                      EncoderCase{"GifFromColour", "image/gif", PixelFormat::Rgb24, "GIF P", false, 0},
                      EncoderCase{"JpegRgb", "image/jpeg", PixelFormat::Rgb24, "JPEG RGB", true, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encoders, AlphaIsKeptWhereTheTypeHasIt) {
  auto bitmap = Bitmap::Create(4, 4, PixelFormat::Argb32);
  // Half-transparent red, alpha 0x80 = 128. The red must come back as 255: 128 would mean it had
  // been multiplied by alpha on the way.
  bitmap->SetPixelArgb(1, 1, 0x80FF0000);
  nuvtest::TempDir dir("encoders");
  for (const char* mime : {"image/png", "image/tiff"}) {
    ASSERT_EQ(plat::SaveToFile(*bitmap, dir / "alpha", mime), ImageStatus::Ok);
    const auto out = texttest::RunProcess(
        {"/usr/bin/python3", "-c", "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nprint(im.mode, *im.convert('RGBA').getpixel((1,1)))",
         (dir / "alpha").string()},
        "");
    EXPECT_EQ(out.output, "RGBA 255 0 0 128\n") << mime;
  }
}

TEST(Encoders, JpegQualityChangesTheSizeAndBadRequestsAreRefused) {
  auto bitmap = EncoderPicture(PixelFormat::Rgb24);
  std::vector<std::uint8_t> high, low;
  ASSERT_EQ(plat::EncodeImage(*bitmap, "image/jpeg", {95}, high), ImageStatus::Ok);
  ASSERT_EQ(plat::EncodeImage(*bitmap, "image/jpeg", {10}, low), ImageStatus::Ok);
  EXPECT_LT(low.size(), high.size());
  std::vector<std::uint8_t> out;
  EXPECT_EQ(plat::EncodeImage(*bitmap, "image/x-icon", {}, out), ImageStatus::UnknownImageFormat);
  EXPECT_EQ(plat::EncodeImage(*bitmap, "image/jpeg", {101}, out), ImageStatus::InvalidParameter);
  EXPECT_EQ(plat::EncodeImage(*bitmap, "image/jpeg", {-1}, out), ImageStatus::InvalidParameter);
  EXPECT_TRUE(plat::HasEncoder("image/gif"));
  EXPECT_FALSE(plat::HasEncoder("IMAGE/GIF "));
  EXPECT_EQ(plat::EncoderMimeTypes().size(), 5u);
}

TEST(Encoders, AFailedWriteLeavesTheOldFileWhole) {
  auto bitmap = EncoderPicture(PixelFormat::Rgb24);
  nuvtest::TempDir dir("encoders");
  EXPECT_NE(plat::SaveToFile(*bitmap, dir / "missing" / "x.png", "image/png"), ImageStatus::Ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the save starts.
    std::ofstream(dir / "old.png") << "old";
  }
  EXPECT_EQ(plat::SaveToFile(*bitmap, dir / "old.png", "image/x-unknown"), ImageStatus::UnknownImageFormat);
  std::ifstream in(dir / "old.png");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "old");
  ASSERT_EQ(plat::SaveToFile(*bitmap, dir / "old.png", "image/png"), ImageStatus::Ok);
  // More than the 3 bytes of the old text, so the picture has replaced it; the .part name must be
  // gone as well.
  EXPECT_GT(std::filesystem::file_size(dir / "old.png"), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir / "old.png.part"));
}

// The list as the imaging library gives it (its order and extension lists),
// the writes by class identifier, and the TIFF compression as tiffinfo reads it.
TEST(Encoders, TheEncoderListWritesByClassIdentifierAndTiffCompression) {
  const auto& list = plat::ImageEncoders();
  // Stops here on a wrong count, since the loop and the fixed indices below could read past the
  // end.
  ASSERT_EQ(list.size(), 5u);
  // The order matters to the rest of the test: list[1] and list[3] below stand for JPEG and TIFF.
  const char* const mimes[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list[i].mimeType, mimes[i]);
    EXPECT_EQ(plat::EncoderMimeType(list[i].clsid), mimes[i]);
  }
  EXPECT_EQ(list[1].filenameExtension, "*.JPG;*.JPEG;*.JPE;*.JFIF");
  EXPECT_EQ(list[3].filenameExtension, "*.TIF;*.TIFF");
  EXPECT_EQ(plat::EncoderMimeType(plat::kGuidNull), "");

  auto bitmap = EncoderPicture(PixelFormat::Rgb24);
  nuvtest::TempDir dir("encoders");
  EXPECT_EQ(plat::SaveToFile(*bitmap, dir / "none.tif", plat::kGuidNull), ImageStatus::UnknownImageFormat);
  // The failure is also kept on the bitmap itself, not only returned.
  EXPECT_EQ(bitmap->LastStatus(), ImageStatus::UnknownImageFormat);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.tif"));

  struct TiffCompressionCase {
    std::optional<int> compression;
    ImageStatus status;
    const char* scheme;  // as tiffinfo names it
  };
  const TiffCompressionCase cases[] = {{std::nullopt, ImageStatus::Ok, "LZW"},
                                       {plat::kTiffCompressionLzw, ImageStatus::Ok, "LZW"},
                                       {plat::kTiffCompressionNone, ImageStatus::Ok, "None"},
                                       {3, ImageStatus::InvalidParameter, nullptr},
                                       {0, ImageStatus::InvalidParameter, nullptr}};
  for (const TiffCompressionCase& c : cases) {
    const auto file = dir / "c.tif";
    // Without this a refused case would find the file of the case before it and fail the check
    // that nothing was written.
    std::filesystem::remove(file);
    plat::EncoderParameters parameters;
    parameters.compression = c.compression;
    EXPECT_EQ(plat::SaveToFile(*bitmap, file, list[3].clsid, parameters), c.status);
    // A null scheme marks a request that must be refused.
    if (!c.scheme) {
      EXPECT_FALSE(std::filesystem::exists(file));
      continue;
    }
    const auto info = texttest::RunProcess({"tiffinfo", file.string()}, "");
    EXPECT_NE(info.output.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info.output;
  }
}

}  // namespace
