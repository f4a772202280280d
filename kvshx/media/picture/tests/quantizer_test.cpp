// The colour quantizer: its limits, the palette it builds (checked against
// means numpy computes from the pixels of each entry), the order in which it
// merges colours, the fixed cube of mode 0, and the GIFs PIL reads from it.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "kvshx/media/picture/ColorQuantizer.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/tests/RunProcess.h"
#include "testing/TempDir.h"

namespace {

using kvshx::QColorQuantizer;
using plat::Bitmap;
using plat::PixelFormat;

struct ColourRun {
  std::uint32_t argb;
  int pixels;
};

// A one-row picture of the runs, in order.
std::unique_ptr<Bitmap> RunsPicture(const std::vector<ColourRun>& runs, PixelFormat format = PixelFormat::Rgb24) {
  int width = 0;
  for (const ColourRun& r : runs) width += r.pixels;
  auto bitmap = Bitmap::Create(std::uint32_t(width), 1, format);
  int x = 0;
  for (const ColourRun& r : runs)
    for (int i = 0; i < r.pixels; ++i) bitmap->SetPixelArgb(std::uint32_t(x++), 0, r.argb);
  return bitmap;
}

std::uint32_t EntryOf(const Bitmap& quantized, std::uint32_t x, std::uint32_t y = 0) {
  return quantized.Palette().entries.at(quantized.Row(y)[x]);
}

TEST(ColorQuantizer, TheMaximumMustLieBetweenEightAnd256) {
  auto picture = RunsPicture({{0xFF102030, 4}});
  QColorQuantizer q;
  for (auto [maximum, accepted] : {std::pair{7u, false}, std::pair{8u, true}, std::pair{256u, true}, std::pair{257u, false}, std::pair{0u, false}})
    EXPECT_EQ(q.Quantize(picture.get(), QColorQuantizer::kModeOctree, maximum) != nullptr, accepted) << maximum;
  EXPECT_FALSE(q.Quantize(picture.get(), 2, 256));
  EXPECT_FALSE(q.Quantize(picture.get(), -1, 256));
  EXPECT_FALSE(q.Quantize(nullptr, QColorQuantizer::kModeOctree, 256));
}

TEST(ColorQuantizer, OneColourGivesOneOpaqueEntry) {
  auto picture = RunsPicture({{0xFF7F3F1F, 9}});
  auto out = QColorQuantizer().Quantize(picture.get(), QColorQuantizer::kModeOctree, 256);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Format(), PixelFormat::Indexed8);
  ASSERT_EQ(out->Palette().entries.size(), 1u);
  EXPECT_EQ(out->Palette().entries[0], 0xFF7F3F1Fu);
  EXPECT_EQ(out->Palette().flags, plat::kPaletteHasAlpha);
  for (std::uint32_t x = 0; x < 9; ++x) EXPECT_EQ(out->Row(0)[x], 0);
}

TEST(ColorQuantizer, LowestBitNeighboursShareTheirWeightedMean) {
  // Three pixels of (10, 20, 30) and one of (11, 21, 31): the lowest bit is
  // never looked at. Means 41/4, 81/4, 121/4, truncated.
  auto picture = RunsPicture({{0xFF0A141E, 3}, {0xFF0B151F, 1}, {0xFFF0F0F0, 2}});
  auto out = QColorQuantizer().Quantize(picture.get(), QColorQuantizer::kModeOctree, 8);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Palette().entries.size(), 2u);
  EXPECT_EQ(EntryOf(*out, 0), 0xFF0A141Eu);
  EXPECT_EQ(EntryOf(*out, 3), 0xFF0A141Eu);
  EXPECT_EQ(EntryOf(*out, 5), 0xFFF0F0F0u);
}

TEST(ColorQuantizer, FewerGroupsThanTheMaximumKeepOneEntryEach) {
  std::vector<ColourRun> runs;
  for (std::uint32_t i = 0; i < 100; ++i) runs.push_back({0xFF000000u | (i * 2 << 16) | ((255 - i * 2) << 8) | 0x40, 1 + int(i % 3)});
  auto picture = RunsPicture(runs);
  auto out = QColorQuantizer().Quantize(picture.get(), QColorQuantizer::kModeOctree, 256);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Palette().entries.size(), 100u);
  int x = 0;
  for (const ColourRun& r : runs) {
    EXPECT_EQ(EntryOf(*out, std::uint32_t(x)), r.argb);
    x += r.pixels;
  }
}

// Colours filed under different children of the root (top bits differ);
// each pair's two colours differ in bit 1 of red (siblings under one
// level-1 node) or in bit 2 (one level-2 node, two level-1 nodes).
constexpr std::uint32_t kPairLevel1A = 0xFF000000, kPairLevel1B = 0xFF020000;   // child 0
constexpr std::uint32_t kPairOtherA = 0xFF000080, kPairOtherB = 0xFF020080;     // child 1
constexpr std::uint32_t kPairLevel2A = 0xFF000080, kPairLevel2B = 0xFF040080;   // child 1, apart at bit 2
constexpr std::uint32_t kSingles[] = {0xFF008000, 0xFF008080, 0xFF800000, 0xFF800080, 0xFF808000, 0xFF808080};

bool Merged(const Bitmap& out, std::uint32_t xa, std::uint32_t xb) { return out.Row(0)[xa] == out.Row(0)[xb]; }

struct MergeCase {
  const char* name;
  std::vector<ColourRun> runs;  // first pair, second pair, then the singles
  bool firstPairMerged;
  bool secondPairMerged;
};

class QuantizerMergeOrderTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(QuantizerMergeOrderTest, TheDeepestNodeWithFewestPixelsMergesFirst) {
  const MergeCase& c = GetParam();
  auto picture = RunsPicture(c.runs);
  auto out = QColorQuantizer().Quantize(picture.get(), QColorQuantizer::kModeOctree, 8);
  ASSERT_TRUE(out);
  EXPECT_LE(out->Palette().entries.size(), 8u);
  const std::uint32_t a1 = 0, b1 = std::uint32_t(c.runs[0].pixels);
  const std::uint32_t a2 = b1 + std::uint32_t(c.runs[1].pixels), b2 = a2 + std::uint32_t(c.runs[2].pixels);
  EXPECT_EQ(Merged(*out, a1, b1), c.firstPairMerged);
  EXPECT_EQ(Merged(*out, a2, b2), c.secondPairMerged);
}

std::vector<ColourRun> PairsThenSingles(std::uint32_t a1, int n1, std::uint32_t b1, int m1, std::uint32_t a2, int n2, std::uint32_t b2, int m2) {
  std::vector<ColourRun> runs{{a1, n1}, {b1, m1}, {a2, n2}, {b2, m2}};
  // Five more colours make nine: one merge brings them to eight.
  for (std::size_t i = 0; i < 5; ++i) runs.push_back({kSingles[i], 10});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantizerMergeOrderTest,
    ::testing::Values(
        // Nine colours, eight entries: the level-1 pair with fewer pixels goes.
        MergeCase{"FewerPixelsMergeFirst", PairsThenSingles(kPairLevel1A, 1, kPairLevel1B, 1, kPairOtherA, 5, kPairOtherB, 5), true, false},
        MergeCase{"FewerPixelsMergeFirstSwapped", PairsThenSingles(kPairLevel1A, 5, kPairLevel1B, 5, kPairOtherA, 1, kPairOtherB, 1), false, true},
        // Equal counts: the node that reached its count first merges first.
        MergeCase{"OfEqualCountsTheEarliest", PairsThenSingles(kPairLevel1A, 2, kPairLevel1B, 2, kPairOtherA, 2, kPairOtherB, 2), true, false},
        // A pair apart at bit 2 hangs under two level-1 nodes: the level-1
        // pair merges first although it has more pixels.
        MergeCase{"TheDeepestNodeFirst", PairsThenSingles(kPairLevel1A, 6, kPairLevel1B, 6, kPairLevel2A, 1, kPairLevel2B, 1), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorQuantizer, APhotoLikePictureGetsTheMeansOfItsEntriesPixels) {
  // 160 × 120 smooth gradients with noise: far more than 256 groups.
  auto picture = Bitmap::Create(160, 120, PixelFormat::Rgb24);
  std::mt19937 random(7);
  for (std::uint32_t y = 0; y < 120; ++y)
    for (std::uint32_t x = 0; x < 160; ++x) {
      const std::uint32_t r = (x * 255 / 159 + random() % 24) & 0xFF, g = (y * 255 / 119 + random() % 24) & 0xFF,
                          b = ((x + y) * 255 / 278 + random() % 24) & 0xFF;
      picture->SetPixelArgb(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  auto out = QColorQuantizer().Quantize(picture.get(), QColorQuantizer::kModeOctree, 256);
  ASSERT_TRUE(out);
  ASSERT_LE(out->Palette().entries.size(), 256u);
  ASSERT_GT(out->Palette().entries.size(), 64u);
  nuvtest::TempDir dir("quantizer");
  ASSERT_EQ(plat::SaveToFile(*picture, dir / "source.png", "image/png"), plat::ImageStatus::Ok);
  ASSERT_EQ(plat::SaveToFile(*out, dir / "out.gif", "image/gif"), plat::ImageStatus::Ok);
  // numpy groups the source pixels by the index PIL reads from our GIF and
  // prints each used index's truncated mean; PIL also checks the mode and
  // that every pixel's colour is its palette entry's.
  const std::string script =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "src = np.asarray(Image.open(sys.argv[1]).convert('RGB')).reshape(-1, 3).astype(np.int64)\n"
      "gif = Image.open(sys.argv[2])\n"
      "idx = np.asarray(gif).reshape(-1)\n"
      "pal = np.asarray(gif.getpalette()[:3 * 256]).reshape(-1, 3)\n"
      "print(gif.mode, len(gif.getpalette()) // 3)\n"
      "rgb = np.asarray(gif.convert('RGB')).reshape(-1, 3)\n"
      "print(int((rgb == pal[idx]).all()))\n"
      "for i in np.unique(idx):\n"
      "    m = src[idx == i]\n"
      "    print(i, *(m.sum(axis=0) // len(m)))\n";
  const auto oracle = texttest::RunProcess({"/usr/bin/python3", "-c", script, (dir / "source.png").string(), (dir / "out.gif").string()}, "");
  ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
  std::istringstream lines(oracle.output);
  std::string mode;
  int paletteSize = 0, consistent = 0;
  lines >> mode >> paletteSize >> consistent;
  EXPECT_EQ(mode, "P");
  EXPECT_LE(paletteSize, 256);
  EXPECT_EQ(consistent, 1);
  int index, r, g, b, used = 0;
  while (lines >> index >> r >> g >> b) {
    const std::uint32_t entry = out->Palette().entries.at(std::size_t(index));
    EXPECT_EQ(entry, 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b)) << index;
    ++used;
  }
  // Every entry is some leaf's, so every entry is used.
  EXPECT_EQ(std::size_t(used), out->Palette().entries.size());
}

TEST(ColorQuantizer, OtherFormatsAreDrawnOnto24BitsFirstAndTheSourceIsKept) {
  auto argb = RunsPicture({{0xFF204060, 3}, {0xFFA0C0E0, 3}}, PixelFormat::Argb32);
  auto indexed = Bitmap::Create(2, 1, PixelFormat::Indexed8);
  indexed->Row(0)[0] = 40 + 5;  // blue of the cube
  indexed->Row(0)[1] = 15;      // white
  QColorQuantizer q;
  auto fromArgb = q.Quantize(argb.get(), QColorQuantizer::kModeOctree, 256);
  ASSERT_TRUE(fromArgb);
  EXPECT_EQ(EntryOf(*fromArgb, 0), 0xFF204060u);
  EXPECT_EQ(EntryOf(*fromArgb, 5), 0xFFA0C0E0u);
  auto fromIndexed = q.Quantize(indexed.get(), QColorQuantizer::kModeOctree, 256);
  ASSERT_TRUE(fromIndexed);
  EXPECT_EQ(EntryOf(*fromIndexed, 0), 0xFF0000FFu);
  EXPECT_EQ(EntryOf(*fromIndexed, 1), 0xFFFFFFFFu);
  EXPECT_EQ(argb->PixelArgb(0, 0), 0xFF204060u);
  EXPECT_FALSE(argb->IsLocked());
}

TEST(ColorQuantizer, HalftoneModeMapsOntoTheCube) {
  auto picture = RunsPicture({{0xFF292AFF, 1}, {0xFF000000, 1}, {0xFFFFFFFF, 1}, {0xFF2A5580, 1}});
  auto out = QColorQuantizer().Quantize(picture.get(), QColorQuantizer::kModeHalftone, 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Row(0)[0], 51);  // (41, 42, 255) → 40 + 0 + 6 + 5
  EXPECT_EQ(out->Row(0)[1], 40);
  EXPECT_EQ(out->Row(0)[2], 255);
  EXPECT_EQ(out->Row(0)[3], 40 + 36 * 1 + 6 * 2 + 3);
  // No palette of its own: the cube of a new indexed bitmap.
  EXPECT_EQ(out->Palette().entries.size(), 256u);
  EXPECT_EQ(EntryOf(*out, 0), 0xFF0033FFu);
}

TEST(ColorQuantizer, FailedLocksAllocationsAndTheAbortFlagGiveNull) {
  auto picture = RunsPicture({{0xFF102030, 4}, {0xFF405060, 4}});
  QColorQuantizer q;
  // The caller holds a lock on the source: the read lock fails.
  plat::BitmapData held;
  ASSERT_EQ(picture->LockBits(nullptr, plat::kImageLockRead, PixelFormat::Rgb24, held), plat::ImageStatus::Ok);
  EXPECT_FALSE(q.Quantize(picture.get(), QColorQuantizer::kModeOctree, 256));
  EXPECT_FALSE(q.Quantize(picture.get(), QColorQuantizer::kModeHalftone, 0));
  picture->UnlockBits(held);
  // No room for the destination, or for the working copy of a 32-bit source.
  auto argb = RunsPicture({{0xFF102030, 8}}, PixelFormat::Argb32);
  const std::size_t old = plat::BitmapAllocationLimit();
  plat::SetBitmapAllocationLimit(4);
  EXPECT_FALSE(q.Quantize(picture.get(), QColorQuantizer::kModeOctree, 256));
  EXPECT_FALSE(q.Quantize(argb.get(), QColorQuantizer::kModeOctree, 256));
  plat::SetBitmapAllocationLimit(old);
  q.SetAbort(true);
  EXPECT_FALSE(q.Quantize(picture.get(), QColorQuantizer::kModeOctree, 256));
  EXPECT_FALSE(q.Quantize(picture.get(), QColorQuantizer::kModeHalftone, 0));
  q.SetAbort(false);
  EXPECT_TRUE(q.Quantize(picture.get(), QColorQuantizer::kModeOctree, 256));
}

}  // namespace
