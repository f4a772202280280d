/*
 * Checks the bitmap class and the PNG loader against pictures whose every byte is known. The DIB
 * tests build a header, colour table and rows in memory, feed them in as a bare block, a stream, a
 * file or a resource, and then draw onto a canvas that only records what it was asked to do.
 * Damaged inputs are made by patching single bytes of one good block, so the builders' field
 * offsets matter to many tests. The PNG tests read files written by a Python script before each
 * test and compare the decoded samples, row padding included.
 */
#include "phonemanager/data/picture/Dib.h"
#include "phonemanager/data/picture/PngReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "phonemanager/data/tests/PythonOracle.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using PictureBytes = std::vector<std::uint8_t>;

// Low byte first, as bitmap headers store their numbers whatever the host's byte order.
void Put16(PictureBytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(PictureBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes a 40-byte bitmap header. Tests patch fields by offset: header size at 0, height at 8,
// bits per pixel at 14, compression at 16, colours used at 32. A negative height becomes its two's
// complement and marks rows stored top-down.
PictureBytes InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t used,
                 std::uint32_t imageSize = 0) {
  PictureBytes b;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);  // uncompressed
  Put32(b, imageSize);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, used);
  Put32(b, 0);
  return b;
}

// An 8-bit picture of 3 × 2 with four colours; row 0 (the top) holds
// indexes 0 1 2, row 1 holds 3 3 3. Stored bottom-up, rows of 4 bytes.
PictureBytes Palette8Block() {
  PictureBytes b = InfoHeader(3, 2, 8, 4);
  // Each entry is blue, green, red and an unused byte, so 0, 0, 255, 0 is red. The whole block is
  // 40 + 16 + 8 = 64 bytes.
  const std::uint8_t table[] = {0, 0, 255, 0,  /* red */ 0, 255, 0, 0, /* green */
                                255, 0, 0, 0,  /* blue */ 255, 0, 255, 0 /* magenta */};
  b.insert(b.end(), std::begin(table), std::end(table));
  // The bottom row (3 3 3) comes first, and each three-byte row is padded to four.
  const std::uint8_t rows[] = {3, 3, 3, 0, 0, 1, 2, 0};
  b.insert(b.end(), std::begin(rows), std::end(rows));
  return b;
}

// The same as a ".bmp" file, with `gap` bytes between colour table and rows.
PictureBytes BmpFile(const PictureBytes& block, std::uint32_t tableBytes, std::uint32_t gap) {
  // `block` must hold at least 40 + `tableBytes` bytes, since header and table are copied out by
  // iterator without a check.
  PictureBytes f;
  Put16(f, CDib::kBmpType);
  Put32(f, static_cast<std::uint32_t>(14 + block.size() + gap));
  Put32(f, 0);
  // The offset of the rows from the start of the file. With a 16-byte table and a gap of 2 it is
  // 14 + 40 + 16 + 2 = 72.
  Put32(f, 14 + 40 + tableBytes + gap);
  f.insert(f.end(), block.begin(), block.begin() + 40 + tableBytes);
  // 0xEE is no index used in the picture, so a reader that ignores the offset and takes the rows
  // straight after the table gets visibly wrong pixels.
  f.insert(f.end(), gap, 0xEE);
  f.insert(f.end(), block.begin() + 40 + tableBytes, block.end());
  return f;
}

std::istringstream Stream(const PictureBytes& b) { return std::istringstream(std::string(b.begin(), b.end())); }

struct DrawCall {
  DibRect dest;
  DibRect source;
  PictureBytes tableAtDraw;
};

// Stands in for a drawing surface: it keeps each request in order and paints nothing, so tests can
// check rectangles and colours exactly.
class RecordingCanvas : public DibCanvas {
 public:
  int StretchDib(const DibRect& dest, const DibRect& source, const CDib& dib, std::uint32_t) override {
    const auto table = dib.colourTable();
    // The colour table is copied here because Draw changes it only for the duration of this call;
    // looking at it afterwards would show the restored colours.
    calls.push_back(DrawCall{dest, source, PictureBytes(table.begin(), table.end())});
    return source.height();
  }
  int FillRect(const DibRect& dest, std::uint32_t) override {
    fills.push_back(dest);
    return 1;
  }
  std::uint32_t ButtonFaceColor() const override { return 0x00C0C0C0; }
  std::vector<DrawCall> calls;
  std::vector<DibRect> fills;
};

TEST(Dib, ReadsABmpFileWhosePixelsStandAfterAGap) {
  const PictureBytes block = Palette8Block();
  for (const std::uint32_t gap : {0u, 2u, 100u}) {
    auto in = Stream(BmpFile(block, 16, gap));
    CDib dib;
    ASSERT_TRUE(dib.ReadBmp(in)) << gap;
    EXPECT_EQ(dib.width(), 3);
    EXPECT_EQ(dib.height(), 2);
    EXPECT_EQ(dib.colourCount(), 4u);
    EXPECT_EQ(dib.rowStride(), 4u);
    ASSERT_NE(dib.Row(0), nullptr);
    EXPECT_EQ(PictureBytes(dib.Row(0), dib.Row(0) + 3), (PictureBytes{0, 1, 2})) << "row 0 is the top row";
    EXPECT_EQ(PictureBytes(dib.Row(1), dib.Row(1) + 3), (PictureBytes{3, 3, 3}));
    // The picture has rows 0 and 1; asking for one past the last gives null.
    EXPECT_EQ(dib.Row(2), nullptr);
  }
}

TEST(Dib, RefusesBlocksThatDoNotHoldWhatTheirHeaderSays) {
  const PictureBytes good = Palette8Block();
  std::vector<std::pair<const char*, PictureBytes>> bad;
  // The byte removed is only padding of the last stored row, yet the block is still too short for
  // its two rows of four bytes.
  PictureBytes shortRows(good.begin(), good.end() - 1);
  bad.emplace_back("a row byte missing", shortRows);
  PictureBytes tooManyColours = good;
  tooManyColours[32] = 0x2C, tooManyColours[33] = 0x01;  // 300 colours for 8 bits
  bad.emplace_back("more colours than 8 bits hold", tooManyColours);
  PictureBytes hugeCount = good;
  // A count of 0xFFFFFFFF times four bytes per entry does not fit 32 bits; a wrapped product could
  // pass as a small table.
  hugeCount[32] = hugeCount[33] = hugeCount[34] = hugeCount[35] = 0xFF;
  bad.emplace_back("a colour count that overflows", hugeCount);
  PictureBytes hugeSize = InfoHeader(0x7FFFFFFF, 0x7FFFFFFF, 32, 0);
  bad.emplace_back("a size that overflows 32 bits", hugeSize);
  PictureBytes otherHeader = good;
  otherHeader[0] = 108;
  bad.emplace_back("another header size", otherHeader);
  PictureBytes compressed = good;
  compressed[16] = 1;
  bad.emplace_back("compressed rows", compressed);
  PictureBytes oddDepth = good;
  oddDepth[14] = 7;
  bad.emplace_back("7 bits per pixel", oddDepth);
  for (const auto& [what, block] : bad) {
    CDib dib;
    EXPECT_FALSE(dib.Attach(block)) << what;
    EXPECT_FALSE(dib.IsValid()) << what;
    // BmpFile copies 40 + 16 bytes for header and table. The block with the overflowing size is a
    // bare 40-byte header, so wrapping it would read past its end.
    if (block.size() < 56) continue;
    auto in = Stream(BmpFile(block, 16, 0));
    EXPECT_FALSE(dib.ReadBmp(in)) << what;
  }
  PictureBytes file = BmpFile(good, 16, 0);
  file[0] = 'X';
  auto notBm = Stream(file);
  CDib dib;
  EXPECT_FALSE(dib.ReadBmp(notBm));
  const PictureBytes whole = BmpFile(good, 16, 0);
  // The headers are intact and still state the full size, but the last three row bytes are not
  // there.
  const PictureBytes cut(whole.begin(), whole.end() - 3);
  auto shortFile = Stream(cut);
  EXPECT_FALSE(dib.ReadBmp(shortFile));
  EXPECT_FALSE(dib.IsValid());
}

TEST(Dib, ResourcesOfFortyBytesOrFewerAreRefused) {
  const PictureBytes block = Palette8Block();
  CDib dib;
  // Exactly 40 bytes is a header with nothing after it, hence refused just like 39.
  EXPECT_FALSE(dib.LoadResource(std::span(block.data(), 40)));
  EXPECT_FALSE(dib.LoadResource(std::span(block.data(), 39)));
  EXPECT_TRUE(dib.LoadResource(block));
  EXPECT_EQ(dib.width(), 3);
}

TEST(Dib, LoadsFilesAndTopDownRows) {
  nuvtest::TempDir dir;
  const PictureBytes file = BmpFile(Palette8Block(), 16, 6);
  // The stream is a temporary, destroyed at the end of this statement, so the file is closed and
  // complete before LoadFile opens it.
  std::ofstream(dir / "logo.bmp", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                          static_cast<std::streamsize>(file.size()));
  CDib dib;
  EXPECT_TRUE(dib.LoadFile(dir / "logo.bmp"));
  EXPECT_FALSE(dib.LoadFile(dir / "missing.bmp"));
  PictureBytes topDown = Palette8Block();
  // -2 is 0xFFFFFFFE, stored low byte first at offset 8. The reported height is still 2, but row 0
  // is now the first stored row.
  topDown[8] = 0xFE, topDown[9] = topDown[10] = topDown[11] = 0xFF;  // height -2
  ASSERT_TRUE(dib.Attach(topDown));
  EXPECT_EQ(dib.height(), 2);
  EXPECT_EQ(PictureBytes(dib.Row(0), dib.Row(0) + 3), (PictureBytes{3, 3, 3})) << "stored first, shown first";
}

TEST(Dib, TheTransparentColourIsReplacedForTheDrawOnly) {
  CDib dib;
  ASSERT_TRUE(dib.Attach(Palette8Block()));
  dib.FindTransparentIndex(0x00FF00FF);  // magenta
  EXPECT_EQ(dib.transparentIndex(), 3);
  RecordingCanvas canvas;
  dib.Draw(canvas, DibRect{0, 0, 3, 2}, DibRect{0, 0, 3, 2});
  ASSERT_EQ(canvas.calls.size(), 1u);
  // Entry 3 begins at byte 3 * 4 = 12; the fourth byte of the entry is not compared.
  EXPECT_EQ(PictureBytes(canvas.calls[0].tableAtDraw.begin() + 12, canvas.calls[0].tableAtDraw.begin() + 15),
            (PictureBytes{0xC0, 0xC0, 0xC0}))
      << "without a colour set: the button face";
  dib.SetTransparentColor(0x00112233);
  dib.Draw(canvas, DibRect{0, 0, 3, 2}, DibRect{0, 0, 3, 2});
  EXPECT_EQ(PictureBytes(canvas.calls[1].tableAtDraw.begin() + 12, canvas.calls[1].tableAtDraw.begin() + 15),
            (PictureBytes{0x11, 0x22, 0x33}))
      << "0x00BBGGRR stored as blue, green, red";
  EXPECT_EQ(PictureBytes(dib.colourTable().begin() + 12, dib.colourTable().begin() + 15), (PictureBytes{255, 0, 255}))
      << "restored after the draw";
  // A colour not in the table must clear the index found earlier, not leave it at 3.
  dib.FindTransparentIndex(0x00123456);
  EXPECT_EQ(dib.transparentIndex(), -1);
}

TEST(Dib, APictureWithoutColourTableHasNoTransparentIndex) {
  PictureBytes block = InfoHeader(2, 1, 24, 0);
  // Two pixels of three bytes make 6, padded to a row of 8. With 24 bits the pixels hold their
  // colours directly, so even black, which every pixel here is, finds no index.
  block.resize(block.size() + 8, 0x00);
  CDib dib;
  ASSERT_TRUE(dib.Attach(block));
  EXPECT_EQ(dib.colourCount(), 0u);
  dib.FindTransparentIndex(0);
  EXPECT_EQ(dib.transparentIndex(), -1);
}

TEST(Dib, DrawScaledFitsTheBoxInWholePercentButNotBelowFive) {
  PictureBytes block = InfoHeader(200, 100, 24, 0);
  block.resize(block.size() + 600 * 100, 0);
  CDib dib;
  ASSERT_TRUE(dib.Attach(block));
  RecordingCanvas canvas;
  // The smaller ratio wins: 50 / 200 is 25 % and 50 / 100 is 50 %, so the picture becomes 50 by 25
  // with its corner at (10, 20).
  dib.DrawScaled(canvas, 10, 20, 50, 50);
  // 4 / 200 would be 2 %; raised to 5 % it gives 10 by 5, larger than the box it was asked to fit.
  dib.DrawScaled(canvas, 0, 0, 4, 4);
  dib.DrawScaled(canvas, 0, 0, 0, 0);
  // A zero side sets no limit, so the height alone decides: 300 / 100 is 300 %, which also shows
  // that pictures are enlarged.
  dib.DrawScaled(canvas, 0, 0, 0, 300);
  ASSERT_EQ(canvas.calls.size(), 4u);
  EXPECT_EQ(canvas.calls[0].dest, (DibRect{10, 20, 60, 45}));  // 25 %
  EXPECT_EQ(canvas.calls[1].dest, (DibRect{0, 0, 10, 5}));     // 5 %
  EXPECT_EQ(canvas.calls[2].dest, (DibRect{0, 0, 200, 100}));  // no limit: 100 %
  EXPECT_EQ(canvas.calls[3].dest, (DibRect{0, 0, 600, 300}));  // only a height given
  EXPECT_EQ(canvas.calls[0].source, (DibRect{0, 0, 200, 100}));
  const DibRect box{0, 0, 300, 300};
  // Centring keeps the picture's own size: (300 - 200) / 2 = 50 on the left and (300 - 100) / 2 =
  // 100 on top. Without a box it is drawn at the origin.
  dib.DrawCentered(canvas, &box);
  EXPECT_EQ(canvas.calls[4].dest, (DibRect{50, 100, 250, 200}));
  dib.DrawCentered(canvas);
  EXPECT_EQ(canvas.calls[5].dest, (DibRect{0, 0, 200, 100}));
}

TEST(Dib, WithoutAPictureDrawFillsTheDestination) {
  CDib dib;
  RecordingCanvas canvas;
  dib.Draw(canvas, DibRect{1, 2, 3, 4}, DibRect{}, rop::Whiteness);
  EXPECT_TRUE(canvas.calls.empty());
  ASSERT_EQ(canvas.fills.size(), 1u);
  EXPECT_EQ(canvas.fills[0], (DibRect{1, 2, 3, 4}));
}

// PNG files made by Python's zlib, independent of libpng.
constexpr const char* kPngMaker = R"(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
def png(path, width, height, depth, colour, rows, extra=b''):
    raw = b''.join(b'\x00' + r for r in rows)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 0))
            + extra + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
    open(path, 'wb').write(data)
    return data
d = sys.argv[1]
png(d + '/rgb1.png', 1, 2, 8, 2, [b'\x10\x20\x30', b'\x40\x50\x60'])
png(d + '/palette.png', 2, 1, 8, 3, [b'\x00\x01'],
    chunk(b'PLTE', b'\xff\x00\x00\x00\x00\xff') + chunk(b'tRNS', b'\x80'))
png(d + '/grey16.png', 2, 1, 16, 0, [b'\x12\x34\xab\xcd'])
png(d + '/grey1.png', 9, 1, 1, 0, [b'\xaa\x80'])
good = png(d + '/bad_crc.png', 1, 1, 8, 2, [b'\x01\x02\x03'])
bad = bytearray(good); bad[-20] ^= 0xff
open(d + '/bad_crc.png', 'wb').write(bytes(bad))
open(d + '/cut.png', 'wb').write(good[:len(good) - 20])
open(d + '/huge.png', 'wb').write(png(d + '/tmp.png', 20000, 1, 8, 0, [b'\x00' * 20000]))
open(d + '/text.png', 'wb').write(b'not a picture at all')
)";

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    const std::string out = test::RunPython(dir_, kPngMaker, "'" + dir_.path().string() + "'", &status);
    // A fatal failure in SetUp keeps the test body from running, so a Python that fails is
    // reported here with its output and not as a decoding error.
    ASSERT_EQ(status, 0) << out;
  }
  nuvtest::TempDir dir_;
};

TEST_F(PngTest, ColourPicturesComeOutAsBlueGreenRed) {
  const auto rgb = LoadPngFile(dir_ / "rgb1.png");
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->width, 1);
  EXPECT_EQ(rgb->height, 2);
  EXPECT_EQ(rgb->bitsPerPixel, 24);
  EXPECT_EQ(rgb->stride, 4u) << "a one-pixel row of 3 bytes is padded to 4";
  // The file's 10 20 30 comes out as 30 20 10 and one padding byte. Rows keep the file's order,
  // unlike the bottom-up blocks above.
  EXPECT_EQ(rgb->bits, (PictureBytes{0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0})) << "top-down";
}

TEST_F(PngTest, PalettesAndTransparencyAreExpanded) {
  const auto pal = LoadPngFile(dir_ / "palette.png");
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->bitsPerPixel, 32);
  // Samples are blue, green, red, alpha. The tRNS chunk has one entry, so palette entry 0 (red)
  // gets alpha 0x80 and entry 1 (blue), which has none, is opaque.
  EXPECT_EQ(pal->bits, (PictureBytes{0x00, 0x00, 0xFF, 0x80, 0xFF, 0x00, 0x00, 0xFF}));
}

TEST_F(PngTest, GreyPicturesGiveEightBitSamples) {
  const auto grey16 = LoadPngFile(dir_ / "grey16.png");
  ASSERT_TRUE(grey16);
  EXPECT_EQ(grey16->bitsPerPixel, 8);
  // 0x1234 and 0xABCD keep their high bytes, and the two-byte row is padded to four.
  EXPECT_EQ(grey16->bits, (PictureBytes{0x12, 0xAB, 0, 0}));
  const auto grey1 = LoadPngFile(dir_ / "grey1.png");
  ASSERT_TRUE(grey1);
  EXPECT_EQ(grey1->width, 9);
  // One bit per pixel is widened to 0 or 0xFF. 0xAA gives the first eight pixels, and the top bit
  // of 0x80 gives the ninth.
  EXPECT_EQ(PictureBytes(grey1->bits.begin(), grey1->bits.begin() + 9),
            (PictureBytes{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}));
}

TEST_F(PngTest, BadFilesGiveNothing) {
  // The damage differs: one byte changed in the compressed data so its checksums no longer match,
  // the last 20 bytes cut off, a well-formed picture 20000 pixels wide, plain text, and a name
  // that was never written.
  for (const char* name : {"bad_crc.png", "cut.png", "huge.png", "text.png", "missing.png"}) {
    EXPECT_FALSE(LoadPngFile(dir_ / name)) << name;
  }
}

}  // namespace
}  // namespace dravinsel
