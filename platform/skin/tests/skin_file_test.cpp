// Loading skins from a folder and from a packed file, with pictures PIL
// wrote, and refusing every damaged, cut-short or escaping one with where
// it goes wrong.
#include "platform/skin/SkinFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/skin/tests/SkinTestFiles.h"
#include "testing/TempDir.h"

namespace {

using nuvtest::TempDir;

// cells.png: 4 cells of 10 x 10 (red, green, blue, grey); back.jpg 30 x 20;
// cells@2x.png twice cells.png; and the damaged ones.
constexpr const char* kSkinFilePictures = R"PY(
import sys, io
from PIL import Image
d = sys.argv[1]
im = Image.new('RGBA', (40, 10))
for i, c in enumerate([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (128, 128, 128, 128)]):
    im.paste(c, (i * 10, 0, i * 10 + 10, 10))
im.save(d + '/cells.png')
im.resize((80, 20), Image.NEAREST).save(d + '/cells@2x.png')
Image.new('RGB', (30, 20), (10, 200, 30)).save(d + '/back.jpg', quality=95)
Image.new('RGB', (30, 20)).save(d + '/wrong.gif')
Image.new('RGB', (41, 10)).save(d + '/odd.png')
Image.new('RGB', (10, 10)).save(d + '/small.png')
Image.new('RGB', (25, 25)).save(d + '/small@2x.png')
b = io.BytesIO(); Image.new('RGB', (64, 64), (1, 2, 3)).save(b, 'PNG')
open(d + '/cut.png', 'wb').write(b.getvalue()[:60])
open(d + '/text.png', 'wb').write(b'not a picture at all')
)PY";

constexpr const char* kSkinFileDescription =
    "NUVSKIN 1\n"
    "[Dialog]\n"
    "kind = dialog\n"
    "background = back.jpg\n"
    "[Dialog/1]\n"
    "kind = button\n"
    "rect = 0, 0, 10, 10\n"
    "image = cells.png\n";

// GoogleTest builds a new fixture for each test, so the pictures are written afresh every time and
// a test may truncate files or add links in dir_ without disturbing the next one. The script's
// scratch folder is kept apart from the skin's folder.
class SkinFileTest : public ::testing::Test {
 protected:
  // The script reads dir_ as its sys.argv[1] and saves the pictures there.
  void SetUp() override { skintest::RunSkinPython(kSkinFilePictures, {dir_.path().string()}, scratch_.path()); }
  // Calling it again with the same name replaces the description, which lets one test load several
  // skins from one folder in turn. The size is passed along, so an empty text gives an empty file
  // rather than none.
  void Describe(const std::string& text, const std::string& name = "skin.smf") {
    nuvtest::WriteWholeFile(dir_ / name, text.data(), text.size());
  }
  TempDir dir_{"skinfile"};
  TempDir scratch_{"skinfile-py"};
};

// Loads the same description twice, once beside its pictures and once packed, then runs one set of
// checks over both results, so that the two ways of loading can't drift apart.
TEST_F(SkinFileTest, FolderAndPackedFormsGiveTheSamePictures) {
  Describe(kSkinFileDescription);
  plat::LoadedSkin fromFolder, fromPackage;
  plat::SkinError error;
  ASSERT_TRUE(plat::LoadSkinFromPath(dir_ / "skin.smf", fromFolder, error)) << error.Text();

  // Packed: only the description and the pictures it names need be there.
  const std::string packed = plat::WriteSkinPackage({{"skin.txt", kSkinFileDescription},
                                                     {"cells.png", nuvtest::ReadWholeFile(dir_ / "cells.png")},
                                                     {"cells@2x.png", nuvtest::ReadWholeFile(dir_ / "cells@2x.png")},
                                                     {"back.jpg", nuvtest::ReadWholeFile(dir_ / "back.jpg")}});
  // The writer answers an empty string when it refuses its entries, so this has to hold before the
  // bytes are written out as packed.sm2.
  ASSERT_FALSE(packed.empty());
  nuvtest::WriteWholeFile(dir_ / "packed.sm2", packed.data(), packed.size());
  ASSERT_TRUE(plat::LoadSkinFromPath(dir_ / "packed.sm2", fromPackage, error)) << error.Text();

  for (const plat::LoadedSkin* skin : {&fromFolder, &fromPackage}) {
    ASSERT_EQ(skin->pictures.size(), 2u);
    const plat::SkinPicture& cells = skin->pictures.at("cells.png");
    // ASSERT rather than EXPECT, because the lines below dereference both pointers.
    ASSERT_TRUE(cells.normal && cells.doubled);
    EXPECT_EQ(cells.normal->Width(), 40u);
    EXPECT_EQ(cells.doubled->Width(), 80u);
    // Pixels are 0xAARRGGBB. Cells are 10 wide, so x = 5 lies in cell 0, x = 25 in cell 2 and x =
    // 35 in cell 3.
    EXPECT_EQ(cells.normal->PixelArgb(5, 5), 0xFFFF0000u);    // red cell
    EXPECT_EQ(cells.normal->PixelArgb(25, 5), 0xFF0000FFu);   // blue cell
    // Shifting by 24 leaves the alpha byte alone; the colour of the half-transparent cell is not
    // compared.
    EXPECT_EQ(cells.normal->PixelArgb(35, 5) >> 24, 128u);    // half-transparent grey
    // The last pixel of the doubled strip comes from 79 / 2 = 39 and 19 / 2 = 9 in the normal one.
    // The script enlarged it with NEAREST, so the two must be equal, not just close.
    EXPECT_EQ(cells.doubled->PixelArgb(79, 19), cells.normal->PixelArgb(39, 9));
    const plat::SkinPicture& back = skin->pictures.at("back.jpg");
    ASSERT_TRUE(back.normal);
    EXPECT_FALSE(back.doubled);
    // JPEG is lossy, so the green written as 200 may come back as anything from 194 to 206. The
    // pixel is taken from the middle of the 30 x 20 picture.
    const std::uint32_t green = back.normal->PixelArgb(15, 10);
    EXPECT_NEAR(int((green >> 8) & 0xFF), 200, 6);
    EXPECT_EQ(skin->description.objects.size(), 2u);
  }
}

// Puts one unusable picture after another into an otherwise good skin and checks the reason, the
// line given and that nothing of the failed skin is left in the result.
TEST_F(SkinFileTest, PicturesThatCannotBeUsedNameTheirLine) {
  struct Case { const char* picture; const char* message; };
  // wrong.gif exists but falls on its name. cut.png keeps its first 60 bytes, enough for the 8
  // byte PNG signature but not for the picture. 41 leaves 1 over when divided by 4 cells.
  // small.png is 10 x 10 and would need a 20 x 20 twin, not 25 x 25; 10 is no multiple of 4
  // either, so the twin's size has to be the fault that is reported.
  const Case cases[] = {
      {"missing.png", "picture missing.png does not exist"},
      {"wrong.gif", "bad picture name"},
      {"cut.png", "picture cut.png cannot be decoded"},
      {"text.png", "picture text.png is not a PNG or JPEG picture"},
      {"odd.png", "41 pixels wide, not a multiple of its 4 cells"},
      {"small.png", "small@2x.png is not twice the size of small.png"},
  };
  for (const auto& c : cases) {
    Describe(std::string("NUVSKIN 1\n[Dialog]\nkind = dialog\n[Dialog/1]\nkind = button\nimage = ") + c.picture + "\n");
    plat::LoadedSkin skin;
    plat::SkinError error;
    EXPECT_FALSE(plat::LoadSkinFromPath(dir_ / "skin.smf", skin, error)) << c.picture;
    EXPECT_NE(error.Text().find(c.message), std::string::npos) << c.picture << " -> " << error.Text();
    if (std::string_view(c.message).find("bad picture") == std::string_view::npos) {
      EXPECT_EQ(error.line, 4) << c.picture << " -> " << error.Text();
    }
    EXPECT_TRUE(skin.description.objects.empty());
    EXPECT_TRUE(skin.pictures.empty());
  }
}

// The name link.png is plain and has no path in it, so a check of the name alone would let it
// through; the refusal has to come from where the link leads.
TEST_F(SkinFileTest, PicturesStayInsideTheSkinsFolder) {
  TempDir outside("skinfile-outside");
  std::filesystem::copy_file(dir_ / "cells.png", outside / "secret.png");
  ASSERT_EQ(::symlink((outside / "secret.png").c_str(), (dir_ / "link.png").c_str()), 0);
  Describe("NUVSKIN 1\n[Dialog]\nkind = dialog\n[Dialog/1]\nkind = button\nimage = link.png\n");
  plat::LoadedSkin skin;
  plat::SkinError error;
  EXPECT_FALSE(plat::LoadSkinFromPath(dir_ / "skin.smf", skin, error));
  EXPECT_NE(error.Text().find("picture link.png is refused"), std::string::npos) << error.Text();

  // A link that stays inside is an ordinary picture.
  ASSERT_EQ(::symlink("cells.png", (dir_ / "inside.png").c_str()), 0);
  // The relative target is resolved from the folder that holds the link, so inside.png leads to
  // the cells.png next to it.
  Describe("NUVSKIN 1\n[Dialog]\nkind = dialog\n[Dialog/1]\nkind = button\nimage = inside.png\n");
  EXPECT_TRUE(plat::LoadSkinFromPath(dir_ / "skin.smf", skin, error)) << error.Text();
}

TEST_F(SkinFileTest, FilesThatAreNotThereOrTooLarge) {
  plat::LoadedSkin skin;
  plat::SkinError error;
  EXPECT_FALSE(plat::LoadSkinFromPath(dir_ / "none.sm2", skin, error));
  EXPECT_NE(error.Text().find("does not exist"), std::string::npos) << error.Text();
  // A folder does exist, so it needs an answer of its own, different from the one for a missing
  // file.
  EXPECT_FALSE(plat::LoadSkinFromPath(dir_.path(), skin, error));
  EXPECT_NE(error.Text().find("is not a file"), std::string::npos) << error.Text();
  std::filesystem::resize_file(dir_ / "cells.png", 0);
  {
    // The 8 bytes are the seven letters and 0x1A, without the literal's closing null.
    nuvtest::WriteWholeFile(dir_ / "huge.sm2", "NUVSKIN\x1A", 8);
    // Growing the file to 17 MiB puts it 1 MiB over the limit without having to build that much
    // data in memory.
    std::filesystem::resize_file(dir_ / "huge.sm2", 17 * 1024 * 1024);
  }
  EXPECT_FALSE(plat::LoadSkinFromPath(dir_ / "huge.sm2", skin, error));
  EXPECT_NE(error.Text().find("larger than 16 MiB"), std::string::npos) << error.Text();
  // An empty description exists and is a file, so it gets as far as the check of its first line.
  Describe("");
  EXPECT_FALSE(plat::LoadSkinFromPath(dir_ / "skin.smf", skin, error));
  EXPECT_NE(error.Text().find("no \"NUVSKIN 1\" line"), std::string::npos) << error.Text();
}

// Cuts the package at every length from 0 to one byte short of whole. Wherever the cut falls, in
// the signature, a name, a size or a picture, the load must fail.
TEST_F(SkinFileTest, EveryCutOfAPackedFileIsRefused) {
  const std::string packed = plat::WriteSkinPackage({{"skin.txt", kSkinFileDescription},
                                                     {"cells.png", nuvtest::ReadWholeFile(dir_ / "cells.png")},
                                                     {"back.jpg", nuvtest::ReadWholeFile(dir_ / "back.jpg")}});
  ASSERT_FALSE(packed.empty());
  plat::LoadedSkin skin;
  plat::SkinError error;
  // The whole package has to load first, or the refusals below would prove nothing. It also leaves
  // pictures in skin, so the first failing load must empty what an earlier success put there.
  ASSERT_TRUE(plat::LoadSkinFromBytes(skintest::SkinBytes(packed), "p.sm2", skin, error)) << error.Text();
  for (std::size_t n = 0; n < packed.size(); ++n) {
    EXPECT_FALSE(plat::LoadSkinFromBytes(skintest::SkinBytes(packed.substr(0, n)), "p.sm2", skin, error)) << n;
    EXPECT_TRUE(skin.pictures.empty()) << n;
  }
  // One byte too many is refused as well: the entries must account for the file to its very end.
  EXPECT_FALSE(plat::LoadSkinFromBytes(skintest::SkinBytes(packed + "x"), "p.sm2", skin, error));
  EXPECT_NE(error.message.find("1 bytes follow the last entry"), std::string::npos) << error.Text();
}

// Builds packages by hand, as the writer would refuse to make most of them. No pictures are
// needed, hence no fixture.
TEST(SkinPackage, HeadersThatLie) {
  // Version and count follow the signature as two bytes each, low byte first: 257 becomes 01 01
  // and 2 becomes 02 00.
  auto header = [](std::uint16_t version, std::uint16_t count) {
    std::string s(plat::kSkinPackageMagic);
    s += char(version & 0xFF); s += char(version >> 8); s += char(count & 0xFF); s += char(count >> 8);
    return s;
  };
  // An entry is a length byte, the name, four size bytes with the lowest first, then the data. The
  // size is given apart from the data, so that it can claim something else.
  auto entry = [](const std::string& name, std::uint32_t size, const std::string& bytes) {
    std::string s(1, char(name.size()));
    s += name;
    for (int i = 0; i < 4; ++i) s += char((size >> (8 * i)) & 0xFF);
    return s + bytes;
  };
  struct Case { std::string bytes; const char* message; };
  // 0xFFFFFFF0 is 4294967280, while "NUVSKIN 1\n" has 10 bytes; the reader must compare without
  // overflowing. The zero length byte is built with std::string(1, '\0'), since a literal would
  // end at it and be empty. In the last row five bytes remain: the length 8 and "skin", half of
  // the name.
  const Case cases[] = {
      {"NUVSKIN", "no NUVSKIN signature"},
      {"PK\3\4 a zip file", "no NUVSKIN signature"},
      {header(2, 1), "unsupported packed skin version 2"},
      {header(1, 0), "bad number of entries 0"},
      {header(1, 257), "bad number of entries 257"},
      {header(1, 1) + entry("skin.txt", 0xFFFFFFF0u, "NUVSKIN 1\n"), "entry 1 of 1 (skin.txt) needs 4294967280 bytes, 10 are left"},
      {header(1, 2) + entry("skin.txt", 10, "NUVSKIN 1\n"), "entry 2 of 2 is missing"},
      {header(1, 1) + entry("../skin.txt", 1, "x"), "entry 1 of 1 has a bad name"},
      {header(1, 1) + entry("a.png", 1, "x"), "no skin.txt entry"},
      {header(1, 2) + entry("skin.txt", 1, "x") + entry("skin.txt", 1, "y"), "skin.txt is given twice"},
      {header(1, 1) + std::string(1, '\0'), "bad name length"},
      {header(1, 1) + entry("skin.txt", 1, "").substr(0, 5), "cut short in its header"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> entries;
    plat::SkinError error;
    EXPECT_FALSE(plat::ReadSkinPackage(skintest::SkinBytes(c.bytes), "h.sm2", entries, error)) << c.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.message << " -> " << error.Text();
    EXPECT_TRUE(entries.empty());
  }
  // The writer keeps the reader's rules: no entries, a name given twice or a path leading out of
  // the package give an empty string instead of a file that couldn't be read back.
  EXPECT_TRUE(plat::WriteSkinPackage({}).empty());
  EXPECT_TRUE(plat::WriteSkinPackage({{"skin.txt", "a"}, {"skin.txt", "b"}}).empty());
  EXPECT_TRUE(plat::WriteSkinPackage({{"../x.png", "a"}}).empty());
}

}  // namespace
