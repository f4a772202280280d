// The image writer and the picture file-type table: which encoder a name
// chooses, what each write leaves on disk as independent readers see it
// (PIL, pngcheck, tiffinfo, djpeg in child processes), the writes under a
// size limit, and the failures that must write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "kvshx/media/picture/ImageWriter.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Encoders.h"
#include "platform/text/Unicode.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"

namespace {

using kvshx::CImageWriter;
using plat::Bitmap;
using plat::ImageStatus;
using plat::PixelFormat;

// The writer takes UTF-16 paths, while the readers in child processes get the same path as a plain
// string.
std::u16string WriterPath(const std::filesystem::path& p) { return plat::Utf8ToWide(p.string()); }

// Noise over a gradient: many colours (more than a GIF holds) and a JPEG
// whose size falls clearly with its quality.
std::unique_ptr<Bitmap> WriterPicture(std::uint32_t w, std::uint32_t h, PixelFormat format = PixelFormat::Argb32) {
  // Both sides must be at least 2, because the gradients divide by w - 1 and h - 1.
  auto bitmap = Bitmap::Create(w, h, format);
  // The fixed seed makes two calls with the same size give the same pixels. The SaveAs test relies
  // on this when it draws a second copy to prove that its source was not changed.
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Six bits from the upper half of the seed, so the noise runs from 0 to 63. The
      // multiplication above may overflow: unsigned arithmetic just wraps.
      const std::uint32_t noise = (seed >> 16) & 0x3F;
      // The mask wraps instead of clamping: at the right edge 255 plus a noise of 63 is 318, which
      // becomes 62. These jumps add to the detail a JPEG has to store.
      const std::uint32_t r = (x * 255 / (w - 1) + noise) & 0xFF;
      const std::uint32_t g = (y * 255 / (h - 1) + noise / 2) & 0xFF;
      const std::uint32_t b = ((x + y) * 3 + noise) & 0xFF;
      // Alpha is 255 everywhere, so drawing the picture onto a 24-bit bitmap loses nothing.
      bitmap->SetPixelArgb(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  return bitmap;
}

// One line of the PIL script's output. The script prints its nine values in the order in which
// ReadWithPil extracts them, so a value added here has to be added in both places.
struct WriterPilView {
  std::string format, mode;
  // Zero stands for "not there": no dpi entry, no palette because the mode is not P, or more than
  // 65536 distinct colours, where getcolors gives None.
  int width = 0, height = 0, dpiX = 0, dpiY = 0, paletteColours = 0, distinctColours = 0;
  std::string compression;
};

// One PIL process reads all the files (its start is the slow part).
std::vector<WriterPilView> ReadWithPil(const std::vector<std::filesystem::path>& files) {
  // The resolutions are rounded because a PNG stores whole pixels per metre: 150 dpi becomes 5906,
  // which reads back as slightly more than 150. The '-' for a missing compression keeps nine words
  // on each line; without it the next file's values would shift by one.
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "for f in sys.argv[1:]:\n"
      "    im = Image.open(f)\n"
      "    dpi = im.info.get('dpi', (0, 0))\n"
      "    pal = len(im.getpalette()) // 3 if im.mode == 'P' else 0\n"
      "    cols = im.convert('RGB').getcolors(1 << 16) or []\n"
      "    print(im.format, im.mode, im.size[0], im.size[1], round(float(dpi[0])), round(float(dpi[1])), pal,"
      " len(cols), im.info.get('compression', '-'))\n";
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  for (const auto& f : files) argv.push_back(f.string());
  std::istringstream in(texttest::RunProcess(argv, "").output);
  std::vector<WriterPilView> views;
  // Counting the files and not the output lines gives one view per file, even when PIL stops at a
  // file it can't read. The views from there on stay empty or zero and fail the callers'
  // comparisons.
  for (std::size_t i = 0; i < files.size(); ++i) {
    WriterPilView v;
    in >> v.format >> v.mode >> v.width >> v.height >> v.dpiX >> v.dpiY >> v.paletteColours >> v.distinctColours >>
        v.compression;
    views.push_back(v);
  }
  return views;
}
// A shorthand for one file. front() has something to return because the list version yields a view
// for each path.
WriterPilView ReadWithPil(const std::filesystem::path& file) { return ReadWithPil(std::vector{file}).front(); }

// Which encoder a target's name chooses. Only a whole entry of an encoder's
// extension list counts: pieces of one (".TI", ".IF", ".JP") choose nothing.
struct EncoderChoiceCase {
  // An empty mime and a format code of 0 together mean that no encoder was chosen.
  const char16_t* name;
  const char16_t* mime;
  std::int32_t formatCode;
};

TEST(ImageWriter, TheExtensionChoosesTheEncoderByAWholeEntryOfItsList) {
  // Beside the plain names, the cases cover mixed case, a name with several dots where the last
  // one counts, a dot that belongs to a folder, and text after a known extension ("a.PNGX",
  // "a.JPG;").
  const EncoderChoiceCase cases[] = {
      {u"a.jpg", u"image/jpeg", 100},   {u"a.JPG", u"image/jpeg", 100},  {u"a.Jpeg", u"image/jpeg", 100},
      {u"a.jfif", u"image/jpeg", 100},  {u"a.bmp", u"image/bmp", 102},   {u"a.DIB", u"image/bmp", 102},
      {u"a.png", u"image/png", 103},    {u"a.gif", u"image/gif", 104},   {u"a.tif", u"image/tiff", 105},
      {u"a.TIFF", u"image/tiff", 105},  {u"a.b.c.png", u"image/png", 103}, {u"a.txt", u"", 0},
      {u"noextension", u"", 0},         {u"trailing.", u"", 0},          {u"a.TI", u"", 0},
      {u"a.IF", u"", 0},                {u"a.JP", u"", 0},               {u"a.PNGX", u"", 0},
      {u"folder.png/name", u"", 0},     {u"a.*.JPG", u"image/jpeg", 100}, {u"a.JPG;", u"", 0},
  };
  for (const EncoderChoiceCase& c : cases) {
    CImageWriter writer(c.name);
    // The list of encoders is expected to load for unknown names too, so a missing encoder below
    // comes from the name and not from a failed listing.
    EXPECT_TRUE(writer.EncodersListed()) << plat::WideToUtf8(c.name);
    EXPECT_EQ(plat::WideToUtf8(writer.MimeType()), plat::WideToUtf8(c.mime)) << plat::WideToUtf8(c.name);
    EXPECT_EQ(writer.GetFormatCode(), c.formatCode) << plat::WideToUtf8(c.name);
    // Compares two truth values: the class id must be null exactly when the format code is 0.
    EXPECT_EQ(writer.EncoderClsid() == plat::kGuidNull, c.formatCode == 0) << plat::WideToUtf8(c.name);
    // The defaults are the same whatever the name, even where no encoder was found.
    EXPECT_EQ(writer.JpegQuality(), 90);
    EXPECT_EQ(writer.TiffCompression(), plat::kTiffCompressionLzw);
  }
}

TEST(ImageWriter, TheTargetPathIsCutTo259Characters) {
  // With its extension the name has 404 characters. The cut at 259 leaves only x's, so ".png" is
  // gone and no encoder can be chosen, which is what the code 0 below shows.
  const std::u16string longPath(400, u'x');
  CImageWriter writer(longPath + u".png");
  EXPECT_EQ(writer.TargetPath().size(), 259u);
  EXPECT_EQ(writer.GetFormatCode(), 0);
}

// What each type written through SaveAs is, as PIL and the type's own tool
// read it.
struct SaveAsCase {
  const char* file;
  const char* pilFormatAndMode;
  bool resolution;  // the type stores dots per inch
};

TEST(ImageWriter, SaveAsWritesEachTypeAsItsReadersExpect) {
  const SaveAsCase cases[] = {
      {"out.jpg", "JPEG RGB", true}, {"out.JPEG", "JPEG RGB", true}, {"out.png", "PNG RGB", true},
      {"out.bmp", "BMP RGB", true},  {"out.tif", "TIFF RGB", true},  {"out.gif", "GIF P", false},
  };
  nuvtest::TempDir dir("imagewriter");
  auto source = WriterPicture(120, 80);
  std::vector<std::filesystem::path> files;
  for (const SaveAsCase& c : cases) {
    // The paths are kept in the order of the cases, because the second loop pairs cases, files and
    // views by index.
    files.push_back(dir / c.file);
    CImageWriter writer(WriterPath(files.back()));
    // Stops the test at once: with a file missing, PIL would fail there and the views after it
    // would say nothing about the writer.
    ASSERT_TRUE(writer.SaveAs(source.get(), 150.0f, 300.0f, 0)) << c.file;
  }
  const std::vector<WriterPilView> views = ReadWithPil(files);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const SaveAsCase& c = cases[i];
    const auto& file = files[i];
    const WriterPilView& v = views[i];
    // The GIF is the only case expected in mode P; the 32-bit source has to come out of the others
    // as RGB, without alpha.
    EXPECT_EQ(v.format + " " + v.mode, c.pilFormatAndMode) << c.file;
    EXPECT_EQ(v.width, 120) << c.file;
    EXPECT_EQ(v.height, 80) << c.file;
    if (c.resolution) {
      EXPECT_EQ(v.dpiX, 150) << c.file;
      EXPECT_EQ(v.dpiY, 300) << c.file;
    }
    const std::string ext = file.extension().string();
    if (ext == ".gif") {
      EXPECT_LE(v.paletteColours, 256);
      // The lower bound catches a picture reduced to a handful of colours, which would still
      // satisfy the palette limits.
      EXPECT_GT(v.distinctColours, 16);
      EXPECT_LE(v.distinctColours, 256);
    }
    if (ext == ".tif") {
      EXPECT_EQ(v.compression, "tiff_lzw");
    }
    if (ext == ".png") {
      const auto check = texttest::RunProcess({"pngcheck", "-v", file.string()}, "");
      EXPECT_EQ(check.exitCode, 0) << check.output;
      EXPECT_NE(check.output.find("RGB"), std::string::npos) << check.output;
      // The search for "RGB" alone would also succeed on "RGB+alpha", so the longer text has to be
      // ruled out separately.
      EXPECT_EQ(check.output.find("RGB+alpha"), std::string::npos) << check.output;
    }
    if (ext == ".tif") {
      const auto info = texttest::RunProcess({"tiffinfo", file.string()}, "");
      EXPECT_NE(info.output.find("Compression Scheme: LZW"), std::string::npos) << info.output;
    }
    // The extension keeps its case, so both spellings used in the table are named here.
    if (ext == ".jpg" || ext == ".JPEG") {
      const auto decoded = texttest::RunProcess({"djpeg", "-pnm", file.string()}, "");
      EXPECT_EQ(decoded.exitCode, 0);
      // rfind from position 0 can match only at the start, so this tests a prefix: a binary colour
      // PNM header with the right size, followed by the decoded pixels.
      EXPECT_EQ(decoded.output.rfind("P6\n120 80\n255\n", 0), 0u);
    }
  }
  // The caller's bitmap is left as it was.
  auto again = WriterPicture(120, 80);
  EXPECT_EQ(source->Format(), PixelFormat::Argb32);
  // A sample is enough: steps of 7 and 11 visit 12 rows and 11 columns, 132 pixels in all.
  for (std::uint32_t y = 0; y < 80; y += 7)
    for (std::uint32_t x = 0; x < 120; x += 11) ASSERT_EQ(source->PixelArgb(x, y), again->PixelArgb(x, y));
}

TEST(ImageWriter, APngThroughSaveAsHasNoAlphaAndTheOthersKeepTheirColours) {
  // Half-transparent red: drawn into the 24-bit bitmap for PNG it has no
  // alpha left to write; the pixels of an opaque source come out the same
  // in the lossless types.
  nuvtest::TempDir dir("imagewriter");
  auto source = Bitmap::Create(8, 8, PixelFormat::Argb32);
  // The left half is the half-transparent red, the right half an opaque colour whose exact value
  // can be checked.
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) source->SetPixelArgb(x, y, x < 4 ? 0x80FF0000u : 0xFF102030u);
  CImageWriter png(WriterPath(dir / "a.png"));
  ASSERT_TRUE(png.SaveAs(source.get(), 96, 96, 0));
  const auto out = texttest::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nprint(im.mode, 'A' in im.getbands(), *im.getpixel((6,6)))",
       (dir / "a.png").string()},
      "");
  // Pixel (6,6) lies in the opaque half, so 0x102030 has to come back unchanged as 16 32 48. The
  // mode and the missing A band show that no alpha was written.
  EXPECT_EQ(out.output, "RGB False 16 32 48\n");
}

TEST(ImageWriter, UnderASizeLimitJpegFallsFrom90To70To50AndLeavesTheLastFile) {
  nuvtest::TempDir dir("imagewriter");
  auto picture = WriterPicture(200, 150);
  // Indexed by the quality itself, hence 101 places for 0 to 100. Only 90, 70 and 50 are filled.
  std::size_t sizeAt[101] = {};
  for (int q : {90, 70, 50}) {
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(plat::EncodeImage(*picture, "image/jpeg", {q}, bytes), ImageStatus::Ok);
    sizeAt[q] = bytes.size();
  }
  // The limits below are built from these sizes. If 90 were no larger than 70, a limit of
  // sizeAt[70] would already be met at the first try and the case would test nothing.
  ASSERT_GT(sizeAt[90], sizeAt[70]);
  ASSERT_GT(sizeAt[70], sizeAt[50]);

  struct SizeLimitCase {
    const char* name;
    std::uint32_t limit;
    bool fits;
    int lastQuality;
  };
  // The first two limits equal a file's size exactly, so they also fix that a file of just the
  // limit fits. The last is one byte below the smallest file, so all three qualities fail.
  const SizeLimitCase cases[] = {
      {"fits at 90", std::uint32_t(sizeAt[90]), true, 90},
      {"needs 70", std::uint32_t(sizeAt[70]), true, 70},
      {"needs 50", std::uint32_t(sizeAt[50] + 1), true, 50},
      {"too large at 50", std::uint32_t(sizeAt[50] - 1), false, 50},
  };
  for (const SizeLimitCase& c : cases) {
    const auto file = dir / "limited.jpg";
    // Without this the file of the previous case could satisfy the existence check.
    std::filesystem::remove(file);
    CImageWriter writer(WriterPath(file));
    EXPECT_EQ(writer.SaveWithSizeLimit(*picture, c.limit), c.fits) << c.name;
    EXPECT_EQ(writer.JpegQuality(), c.lastQuality) << c.name;
    ASSERT_TRUE(std::filesystem::exists(file)) << c.name;
    // Equal to the size of a direct encoding at that quality: each smaller try has to replace the
    // larger file completely, with no old bytes left at its end.
    EXPECT_EQ(std::filesystem::file_size(file), sizeAt[c.lastQuality]) << c.name;
    EXPECT_EQ(texttest::RunProcess({"djpeg", "-pnm", file.string()}, "").exitCode, 0) << c.name;
  }

  // Another type is written three times unchanged and stays too large.
  CImageWriter png(WriterPath(dir / "limited.png"));
  // 100 bytes are far too few for 200 × 150 noisy pixels. The result is false, yet the file stays
  // and has to be readable.
  EXPECT_FALSE(png.SaveWithSizeLimit(*picture, 100));
  EXPECT_TRUE(std::filesystem::exists(dir / "limited.png"));
  EXPECT_EQ(ReadWithPil(dir / "limited.png").format, "PNG");

  // SaveAs with a limit goes the same way.
  CImageWriter through(WriterPath(dir / "through.jpg"));
  // A tenth above the size at 70, because SaveAs draws its own bitmap and sets a resolution. Only
  // the limit is checked here, not an exact size.
  EXPECT_TRUE(through.SaveAs(picture.get(), 96, 96, std::uint32_t(sizeAt[70] + sizeAt[70] / 10)));
  EXPECT_LE(std::filesystem::file_size(dir / "through.jpg"), sizeAt[70] + sizeAt[70] / 10);
}

TEST(ImageWriter, UnknownTypesAndUnwritableTargetsWriteNothing) {
  nuvtest::TempDir dir("imagewriter");
  auto picture = WriterPicture(16, 16);

  CImageWriter unknown(WriterPath(dir / "picture.txt"));
  EXPECT_EQ(unknown.GetFormatCode(), 0);
  EXPECT_EQ(unknown.SaveToFile(*picture), ImageStatus::UnknownImageFormat);
  // The status is also kept on the bitmap, so a caller holding only the picture can still learn
  // why the write failed.
  EXPECT_EQ(picture->LastStatus(), ImageStatus::UnknownImageFormat);
  EXPECT_FALSE(unknown.SaveAs(picture.get(), 96, 96, 0));
  // The limit is a gigabyte, so the failure can only come from the unknown type.
  EXPECT_FALSE(unknown.SaveWithSizeLimit(*picture, 1u << 30));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  CImageWriter none(WriterPath(dir / "picture.png"));
  // The name has a valid encoder here, which leaves the null bitmap as the only reason to fail.
  EXPECT_FALSE(none.SaveAs(nullptr, 96, 96, 0));
  EXPECT_FALSE(std::filesystem::exists(dir / "picture.png"));

  // A folder that is missing, and one that is a file: the status says why
  // and nothing is left beside the target.
  {
    // The inner scope closes the stream, so the file is on disk before it is used as a folder.
    std::ofstream(dir / "plain") << "x";
  }
  struct UnwritableCase {
    std::filesystem::path target;
    ImageStatus status;
  };
  // The two failures have different statuses: a folder that does not exist, and a path that runs
  // through an ordinary file.
  const UnwritableCase cases[] = {{dir / "missing" / "a.png", ImageStatus::FileNotFound},
                                  {dir / "plain" / "a.jpg", ImageStatus::Win32Error}};
  for (const UnwritableCase& c : cases) {
    CImageWriter writer(WriterPath(c.target));
    EXPECT_EQ(writer.SaveToFile(*picture), c.status) << c.target;
    EXPECT_FALSE(writer.SaveAs(picture.get(), 96, 96, 0)) << c.target;
  }
  // Lists everything in the folder, which would also show a temporary file or a "missing" folder
  // created on the way.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"plain"});

  // A folder the user may not write (only meaningful when not root).
  if (::geteuid() != 0) {
    std::filesystem::create_directory(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0500);
    CImageWriter writer(WriterPath(dir / "locked" / "a.bmp"));
    EXPECT_EQ(writer.SaveToFile(*picture), ImageStatus::AccessDenied);
    // Mode 0500 takes away only the right to write; the owner can still list the folder, which
    // this check needs.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "locked"));
    ::chmod((dir / "locked").c_str(), 0700);
  }
}

// The save dialog's table.
TEST(PictureFileTypes, FilterIndexesAndExtensionsFollowTheTable) {
  char16_t buffer[260];
  // The size is given in bytes, not characters: 520 for this buffer.
  ASSERT_TRUE(kvshx::GetPictureFilter(buffer, sizeof buffer));
  EXPECT_EQ(std::u16string(buffer), u"BMP|*.BMP|JPEG|*.JPG|GIF|*.GIF|TIFF|*.TIF|PNG|*.PNG|");
  EXPECT_FALSE(kvshx::GetPictureFilter(buffer, 0));
  char16_t small[5];
  // Ten bytes hold "BMP|" and its terminator. A cut text still counts as success; only a size of 0
  // is refused.
  ASSERT_TRUE(kvshx::GetPictureFilter(small, sizeof small));
  EXPECT_EQ(std::u16string(small), u"BMP|");

  struct FilterIndexCase {
    const char16_t* path;
    std::int32_t index;
  };
  // The indexes count from 1, and a path with an unknown extension, no extension or no text at all
  // falls back to 1.
  const FilterIndexCase indexes[] = {{u"/p/a.bmp", 1},  {u"/p/a.jpg", 2},   {u"/p/a.JPEG", 2}, {u"/p/a.gif", 3},
                                     {u"/p/a.tif", 4},  {u"/p/a.tiff", 4},  {u"/p/a.png", 5},  {u"/p/a.wav", 1},
                                     {u"/p/noext", 1},  {u"/p.png/noext", 1}, {u"", 1}};
  for (const FilterIndexCase& c : indexes)
    EXPECT_EQ(kvshx::GetPictureFilterIndex(c.path, std::char_traits<char16_t>::length(c.path)), c.index)
        << plat::WideToUtf8(c.path);

  struct ExtensionAtCase {
    std::int32_t position;
    bool written;
    const char16_t* extension;
  };
  // Positions count from 0 and reach only the five rows the filter shows, although the table goes
  // on with .JPEG and .TIFF.
  const ExtensionAtCase positions[] = {{0, true, u".BMP"}, {1, true, u".JPG"}, {2, true, u".GIF"}, {3, true, u".TIF"},
                                       {4, true, u".PNG"}, {5, false, u""},    {27, false, u""},   {28, false, u""},
                                       {-1, false, u""}};
  for (const ExtensionAtCase& c : positions) {
    // Overwrites the result of the previous case, so an extension left over from it can't pass for
    // a new one.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(kvshx::GetPictureExtensionAt(buffer, sizeof buffer, c.position), c.written) << c.position;
    if (c.written) {
      EXPECT_EQ(std::u16string(buffer), c.extension) << c.position;
    }
  }
  EXPECT_FALSE(kvshx::GetPictureExtensionAt(buffer, 0, 1));

  // The dialog's round trip: a .JPEG file is shown under JPEG and saved as .JPG.
  const char16_t* jpeg = u"/p/holiday.JPEG";
  // 15 is the length of the path. The answer is 2, and one less is the position of .JPG, since
  // indexes count from 1 and positions from 0.
  const std::int32_t index = kvshx::GetPictureFilterIndex(jpeg, 15);
  ASSERT_TRUE(kvshx::GetPictureExtensionAt(buffer, sizeof buffer, index - 1));
  EXPECT_EQ(std::u16string(buffer), u".JPG");
}

TEST(PictureFileTypes, NextPictureExtensionWalksTheSevenRows) {
  std::vector<std::u16string> seen;
  char16_t buffer[16];
  // Each call gets the slot the last one returned. The slots go 0, 4, 8 up to 28, and the call
  // with 28 gives -1 and ends the walk.
  for (std::int32_t slot = 0; slot != -1;) {
    const std::int32_t next = kvshx::NextPictureExtension(buffer, sizeof buffer, slot);
    if (next == -1) break;
    EXPECT_EQ(next, slot + 4);
    seen.emplace_back(buffer);
    slot = next;
    // Stops a walk that never returns -1; seven rows pass.
    ASSERT_LT(seen.size(), 8u);
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u".BMP", u".JPG", u".GIF", u".TIF", u".PNG", u".JPEG", u".TIFF"}));
  // Negative slots, the first slot past the end, one beyond it, and 2, which is not a multiple of
  // 4.
  for (std::int32_t bad : {-4, -1, 28, 32, 2})
    EXPECT_EQ(kvshx::NextPictureExtension(buffer, sizeof buffer, bad), -1) << bad;
  // Cut to the buffer, always terminated.
  char16_t three[3];
  // Slot 20 is the sixth row, .JPEG. Six bytes leave room for two characters and the terminator,
  // and the next slot is still returned.
  EXPECT_EQ(kvshx::NextPictureExtension(three, sizeof three, 20), 24);
  EXPECT_EQ(std::u16string(three), u".J");
}

}  // namespace
