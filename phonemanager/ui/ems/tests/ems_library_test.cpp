// The picture, animation and melody libraries on real files: bitmaps that
// python3-pil wrote, ".anim" files with their image folder, ".imy" files,
// and the program's own predefined media.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSLibrary.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/ems/EmsBitmapFile.h"
#include "phonemanager/ui/ems/tests/EmsMediaTestSupport.h"
#include "platform/registry/RegKey.h"
#include "platform/sound/MidiRecorder.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using emstest::AnimText;
using emstest::BitmapSpec;
using emstest::WriteMediaText;

// Gives each test its own temporary tree with good and bad bitmaps. The pictures folder holds
// files for the picture list, and the animation folder has an image subfolder, where the frames
// named by ".anim" files are looked up.
class EmsLibraryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(pictures_);
    // Creating the nested image folder also creates animations_ above it, which outside.bmp needs.
    fs::create_directories(images_);
    // One script run writes the whole set, because each run costs a python3 process. Entries
    // without a mode are one-bit bitmaps; the "RGB" and "L" ones exist to be refused for their
    // colour depth.
    ASSERT_TRUE(emstest::WritePilBitmaps({
        {pictures_ / "small.bmp", 16, 16},
        {pictures_ / "large.bmp", 32, 32},
        {pictures_ / "wide.bmp", 24, 16},
        {pictures_ / "Upper.BMP", 8, 8},
        {pictures_ / "toomany.bmp", 40, 32},
        {pictures_ / "odd.bmp", 12, 12},
        {pictures_ / "colour.bmp", 16, 16, "RGB"},
        {pictures_ / "grey.bmp", 16, 16, "L"},
        {images_ / "e1.bmp", 8, 8},
        {images_ / "e2.bmp", 8, 8},
        {images_ / "s1.bmp", 16, 16},
        {images_ / "s2.bmp", 16, 16},
        {images_ / "w1.bmp", 24, 16},
        {animations_ / "outside.bmp", 8, 8},
    })) << "python3-pil";
    // The text begins with the bitmap signature "BM", so a reader that checked only the first two
    // bytes would accept it.
    WriteMediaText(pictures_ / "broken.bmp", "BM not really");
  }

  // Members are initialised in the order of declaration: dir_ must come first, and animations_
  // before images_, since each path is built from an earlier member.
  nuvtest::TempDir dir_;
  fs::path pictures_ = dir_ / "image";
  fs::path animations_ = dir_ / "animation";
  fs::path images_ = animations_ / "image";
};

// Kind 0 is 16 x 16, kind 1 is 32 x 32, and kind 2 stands for the other accepted sizes, here 24 x
// 16 and 8 x 8. The refused 40 x 32 bitmap has 1280 pixels against 1024 in the accepted 32 x 32
// one, and a row of the 12 x 12 one does not fill whole bytes.
TEST_F(EmsLibraryFilesTest, PictureRules) {
  struct PictureCase {
    const char* file;
    int kind;  // -1 refused
  };
  for (const PictureCase& c : std::vector<PictureCase>{{"small.bmp", 0}, {"large.bmp", 1}, {"wide.bmp", 2},
                                                        {"Upper.BMP", 2}, {"toomany.bmp", -1}, {"odd.bmp", -1},
                                                        {"colour.bmp", -1}, {"grey.bmp", -1}, {"broken.bmp", -1},
                                                        {"missing.bmp", -1}}) {
    // A fresh list for each case means the count below is 1 or 0 through this file alone, so a
    // refused file is also shown to leave no entry behind.
    CEMSPictureList list;
    CEMSPicture* picture = list.AddFromFile(pictures_ / c.file, "name");
    ASSERT_EQ(picture != nullptr, c.kind >= 0) << c.file;
    EXPECT_EQ(list.GetCount(), c.kind >= 0 ? 1 : 0) << c.file;
    if (picture != nullptr) EXPECT_EQ(picture->GetKind(), c.kind) << c.file;
  }
}

// The expected pattern is white where (x + 2 y) % 3 is 0: pixel (1, 1) gives 3 and is white, pixel
// (0, 1) gives 2 and is black. The pattern changes when mirrored or turned upside down, so wrong
// row order or bit order shows up as well as wrong colours.
TEST_F(EmsLibraryFilesTest, PixelsReadAsPilWroteThem) {
  CEMSPictureList list;
  const CEMSPicture* picture = list.AddFromFile(pictures_ / "wide.bmp", "wide");
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetWidth(), 24);
  ASSERT_EQ(picture->GetHeight(), 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) EXPECT_EQ(emstest::MonoPixel(picture->GetBitmap(), x, y), (x + 2 * y) % 3 == 0) << x << "," << y;
  }
  // The codec sees the same picture under its name.
  const auto info = list.Codec().FindByName("wide");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, 2);
  EXPECT_EQ(info->bitmap.bits, picture->GetBitmap().bits);
  // Names are matched with their case: the picture was added as "wide", so "Wide" finds nothing.
  EXPECT_FALSE(list.Codec().FindByName("Wide"));
}

TEST_F(EmsLibraryFilesTest, PictureFolderKeepsTheGoodOnes) {
  CEMSPictureList list;
  // Nine files lie in the folder; the five that PictureRules expects to be refused are skipped
  // without ending the load.
  EXPECT_EQ(list.LoadFolder(pictures_, ""), 4);
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetAt(i)->GetName());
  // "Upper" comes first because capitals sort before small letters by character value.
  EXPECT_EQ(names, (std::vector<std::string>{"Upper", "large", "small", "wide"}));
  EXPECT_EQ(list.FindByName("small")->GetPath(), pictures_ / "small.bmp");
  CEMSPictureList prefixed;
  // The second argument narrows the load by name: of the four good pictures only "small" begins
  // with "s".
  EXPECT_EQ(prefixed.LoadFolder(pictures_, "s"), 1);
  CEMSPictureList none;
  // A folder that does not exist loads nothing and is not an error.
  EXPECT_EQ(none.LoadFolder(dir_ / "nowhere", ""), 0);
}

TEST(EmsBitmapFile, HostileHeaders) {
  // A one-bit 8 x 2 bitmap, then the same header with sizes that lie.
  std::string good = "BM";
  // Appends the low n bytes of v, least significant first, as bitmap headers store their numbers:
  // 70 in four bytes becomes 46 00 00 00 in hexadecimal.
  auto le = [](std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // The file size is 70: 14 bytes of file header, 40 of info header, 8 of palette and 8 of pixels.
  // The pixels therefore start at 14 + 40 + 8 = 62.
  le(good, 70, 4); le(good, 0, 4); le(good, 62, 4);
  // The info header gives its own size of 40, then width 8, height 2, one plane and one bit per
  // pixel.
  le(good, 40, 4); le(good, 8, 4); le(good, 2, 4); le(good, 1, 2); le(good, 1, 2);
  le(good, 0, 4); le(good, 8, 4); le(good, 0, 4); le(good, 0, 4); le(good, 2, 4); le(good, 0, 4);
  le(good, 0x00FFFFFF, 4); le(good, 0, 4);  // white first: a set bit in the file is black
  // Each row is padded to four bytes and the bottom row is stored first. The bottom row F0 inverts
  // to 0F and the top row 0F to F0, so the result, read from the top, is F0, 0F.
  le(good, 0x000000F0, 4); le(good, 0x0000000F, 4);
  const auto read = ReadEmsBitmapFile(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->mono.bits, (std::vector<std::uint8_t>{0xF0, 0x0F}));  // bottom-up rows, inverted
  struct HostileCase {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int bytes;
  };
  // The offsets point into the headers built above: 10 is the start of the pixels, 14 the info
  // header size, 18 the width, 22 the height and 30 the compression. Height 3, for example, would
  // need 62 + 3 * 4 = 74 bytes, but the text has 70.
  for (const HostileCase& c : std::vector<HostileCase>{{"height past the data", 22, 3, 4},
                                                       {"huge width", 18, 0x7FFFFFFF, 4},
                                                       {"zero width", 18, 0, 4},
                                                       {"data offset past the end", 10, 5000, 4},
                                                       {"compressed", 30, 1, 4},
                                                       {"unknown header size", 14, 20, 4}}) {
    // Starting from the good text each time leaves exactly one wrong field, so a refusal can only
    // be due to that field.
    std::string bad = good;
    for (int i = 0; i < c.bytes; ++i) bad[c.at + static_cast<std::size_t>(i)] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
    EXPECT_FALSE(ReadEmsBitmapFile(bad)) << c.what;
  }
  // Tries each shorter length from 0 to 69, so a cut inside a header, the palette or the last
  // row's padding must be refused too.
  for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(ReadEmsBitmapFile(good.substr(0, cut))) << cut;
}

TEST_F(EmsLibraryFilesTest, AnimationFiles) {
  struct AnimFileCase {
    const char* what;
    std::string text;
    int kind;  // -1 refused
    int width = 0;
  };
  // Four equal frames of 8 x 8 give kind 0 and of 16 x 16 kind 1, while 24 x 16 is taken only
  // together with a predefined number and then gives kind 2. The file outside.bmp is a good 8 x 8
  // bitmap that does exist, so the two cases naming it can fail only because of where it lies.
  const std::vector<AnimFileCase> cases = {
      {"small", AnimText("", {"e1.bmp", "e2.bmp", "e1.bmp", "e2.bmp"}), 0, 8},
      {"large", AnimText("", {"s1.bmp", "s2.bmp", "s1.bmp", "s2.bmp"}), 1, 16},
      {"mixed frame sizes", AnimText("", {"e1.bmp", "e2.bmp", "s1.bmp", "e2.bmp"}), -1},
      {"24 x 16 frames", AnimText("", {"w1.bmp", "w1.bmp", "w1.bmp", "w1.bmp"}), -1},
      {"24 x 16 frames, predefined", AnimText("PREDEF_ID:7\r\n", {"w1.bmp", "w1.bmp", "w1.bmp", "w1.bmp"}), 2, 24},
      {"a frame that climbs out", AnimText("", {"e1.bmp", "../outside.bmp", "e1.bmp", "e2.bmp"}), -1},
      {"a frame by absolute path", AnimText("", {"e1.bmp", (animations_ / "outside.bmp").string(), "e1.bmp", "e2.bmp"}), -1},
      {"a frame in a subfolder", AnimText("", {"e1.bmp", "sub\\e2.bmp", "e1.bmp", "e2.bmp"}), -1},
      {"a missing frame file", AnimText("", {"e1.bmp", "e9.bmp", "e1.bmp", "e2.bmp"}), -1},
      {"predefined 16", AnimText("PREDEF_ID:16\r\n", {"e1.bmp", "e2.bmp", "e1.bmp", "e2.bmp"}), -1},
  };
  for (const AnimFileCase& c : cases) {
    // The same file is overwritten for each case, while the animation object is new, so no frames
    // carry over from the case before.
    WriteMediaText(animations_ / "case.anim", c.text);
    CEMSAnimation animation;
    ASSERT_EQ(animation.LoadFromFile(animations_ / "case.anim", "case"), c.kind >= 0) << c.what;
    if (c.kind < 0) continue;
    EXPECT_EQ(animation.GetKind(), c.kind) << c.what;
    EXPECT_EQ(animation.GetWidth(), c.width) << c.what;
    EXPECT_EQ(animation.GetName(), "case") << c.what;
    // Frames are numbered 0 to 3; index 4 answers null rather than reading past the end.
    EXPECT_NE(animation.GetFrame(3), nullptr) << c.what;
    EXPECT_EQ(animation.GetFrame(4), nullptr) << c.what;
  }
}

TEST(EmsLibraryResources, FifteenPredefinedAnimations) {
  CEMSAnimationList list;
  // The folder does not exist, so the fifteen entries come from the program's resources alone.
  ASSERT_EQ(list.LoadFolder("/nonexistent/animation", ""), 15);
  const std::vector<std::string> names = {"*Ironic", "*Glad", "*Sceptic", "*Sad", "*Wow", "*Crying", "*Winking",
                                          "*Laughing", "*Indifferent", "*In love kissing", "*Confused",
                                          "*Tongue hanging out", "*Angry", "*Wearing glasses", "*Devil"};
  for (int n = 0; n < 15; ++n) {
    const CEMSAnimation* a = list.GetAt(n);
    // For the predefined animations the place in the list equals the predefined number, so the
    // order of these names is part of what is checked.
    EXPECT_EQ(a->GetName(), names[static_cast<std::size_t>(n)]);
    EXPECT_EQ(a->GetKind(), CEMSAnimation::kPredefined);
    EXPECT_EQ(a->GetPredefinedNumber(), n);
    EXPECT_EQ(a->GetWidth(), 16);
    // An empty path marks an animation that came from a resource and not from a file.
    EXPECT_TRUE(a->GetPath().empty());
    EXPECT_EQ(list.FindByPredefinedNumber(n), a);
  }
  EXPECT_EQ(list.FindByPredefinedNumber(15), nullptr);
  const auto sad = list.Codec().FindByName("*Sad");
  ASSERT_TRUE(sad);
  EXPECT_EQ(sad->kind, 2);
  // "*Sad" is the fourth name, so counting from 0 its number is 3.
  EXPECT_EQ(sad->predefinedNumber, 3);
}

TEST_F(EmsLibraryFilesTest, AnimationFolderAfterTheResources) {
  // The files are written out of order on purpose: a_blink must still come before b_walk. Only
  // b_walk has a NAME line, which replaces its file title; c_bad mixes 8 x 8 and 16 x 16 frames
  // and is dropped, leaving 15 + 2 = 17.
  WriteMediaText(animations_ / "b_walk.anim", AnimText("NAME:Walk\r\n", {"s1.bmp", "s2.bmp", "s1.bmp", "s2.bmp"}));
  WriteMediaText(animations_ / "a_blink.anim", AnimText("", {"e1.bmp", "e2.bmp", "e1.bmp", "e2.bmp"}));
  WriteMediaText(animations_ / "c_bad.anim", AnimText("", {"e1.bmp", "s2.bmp", "e1.bmp", "e2.bmp"}));
  CEMSAnimationList list;
  ASSERT_EQ(list.LoadFolder(animations_, ""), 17);
  EXPECT_EQ(list.GetAt(15)->GetName(), "a_blink");
  EXPECT_EQ(list.GetAt(16)->GetName(), "Walk");
  EXPECT_EQ(list.FindByName("Walk")->GetKind(), CEMSAnimation::kLarge);
  const auto walk = list.Codec().FindByName("Walk");
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->frames[1].width, 16);
  // A 16 x 16 one-bit frame takes 2 bytes a row, 16 * 2 = 32 bytes.
  EXPECT_EQ(walk->frames[1].bits.size(), 32u);
}

TEST(EmsLibraryResources, TenBuiltInTunes) {
  CEMSMelodyList list;
  ASSERT_EQ(list.LoadFolder("/nonexistent/sons", ""), 10);
  struct TuneCase {
    const char* name;
    int number;
    int channel;
    int program;
    int beat;
  };
  // Unlike the animations, the tunes are not listed by number: "*Chimes low" is number 1 but
  // stands last. A lookup by number must therefore compare the stored numbers and cannot use the
  // number as an index. "*Drum" alone plays on channel 9, which counted from 0 is the General MIDI
  // percussion channel.
  const std::vector<TuneCase> tunes = {{"*Chimes high", 0, 0, 8, 120}, {"*Tada", 3, 0, 61, 120},
                                       {"*Chord high", 8, 0, 55, 120}, {"*Chord low", 9, 0, 55, 120},
                                       {"*Claps", 6, 0, 126, 120},     {"*Ding", 2, 0, 11, 120},
                                       {"*Drum", 5, 9, 5, 140},        {"*Fanfar", 7, 0, 16, 120},
                                       {"*Notify", 4, 0, 54, 120},     {"*Chimes low", 1, 0, 8, 120}};
  for (std::size_t i = 0; i < tunes.size(); ++i) {
    const CEMSMelody* m = list.GetAt(static_cast<int>(i));
    EXPECT_EQ(m->GetName(), tunes[i].name);
    EXPECT_TRUE(m->IsPredefined());
    EXPECT_EQ(m->GetPredefinedNumber(), tunes[i].number);
    EXPECT_EQ(m->Tune().channel, tunes[i].channel) << tunes[i].name;
    EXPECT_EQ(m->Tune().program, tunes[i].program) << tunes[i].name;
    EXPECT_EQ(m->Tune().beat, tunes[i].beat) << tunes[i].name;
    EXPECT_EQ(list.FindByPredefinedNumber(tunes[i].number), m);
    EXPECT_EQ(m->GetTextLength(), m->GetText().size());
  }
  const auto ding = list.Codec().FindByName("*Ding");
  ASSERT_TRUE(ding);
  EXPECT_EQ(ding->kind, 0);
  EXPECT_EQ(ding->predefinedNumber, 2);
}

TEST(EmsLibraryMelodyFiles, SoundFolder) {
  nuvtest::TempDir dir;
  const std::string body = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:";
  WriteMediaText(dir / "tune.imy", body + "c2d2\r\nEND:IMELODY\r\n");  // no NAME: the file title
  WriteMediaText(dir / "named.IMY", "BEGIN:IMELODY\r\nNAME:Song\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:e2\r\nEND:IMELODY\r\n");
  WriteMediaText(dir / "nolineend.imy", body + "c2\r\nEND:IMELODY");
  WriteMediaText(dir / "noend.imy", body + "c2\r\n");
  // With an empty melody the text is 67 bytes long, so 65 filler notes make exactly 132 bytes and
  // 64 make 131. The two files stand on either side of the length limit.
  const std::string shortest = body + "\r\nEND:IMELODY\r\n";
  WriteMediaText(dir / "long.imy", body + std::string(132 - shortest.size(), 'r') + "\r\nEND:IMELODY\r\n");
  WriteMediaText(dir / "fits.imy", body + std::string(131 - shortest.size(), 'r') + "\r\nEND:IMELODY\r\n");
  WriteMediaText(dir / "predef.imy",
                 "BEGIN:IMELODY\r\nPREDEF_ID:9\r\nNAME:Mine\r\nMELODY:" + std::string(300, 'c') + "\r\nEND:IMELODY\r\n");
  // The predefined number after the END line does not lift the length limit, whereas predef.imy,
  // with its number inside the tune, is accepted although its melody alone has 300 characters.
  WriteMediaText(dir / "huge.imy", body + std::string(100000, 'c') + "\r\nEND:IMELODY\r\nPREDEF_ID:1\r\n");
  CEMSMelodyList list;
  // Ten built-in tunes and four files. Refused are noend, nolineend (its END line lacks the line
  // break), long and huge.
  ASSERT_EQ(list.LoadFolder(dir.path(), ""), 14);
  std::vector<std::string> names;
  for (int i = 10; i < list.GetCount(); ++i) names.push_back(list.GetAt(i)->GetName());
  // The order follows the file names fits, named, predef and tune, not the names shown, which is
  // why "Song" precedes "Mine".
  EXPECT_EQ(names, (std::vector<std::string>{"fits", "Song", "Mine", "tune"}));
  EXPECT_EQ(list.FindByName("fits")->GetTextLength(), 131u);
  // The built-in *Chord low (9) comes first; a user's predefined tune does not take its place.
  EXPECT_EQ(list.FindByPredefinedNumber(9)->GetName(), "*Chord low");
  const auto song = list.Codec().FindByName("Song");
  ASSERT_TRUE(song);
  EXPECT_NE(song->kind, 0);
  EXPECT_EQ(song->imelody, list.FindByName("Song")->GetText());
  // The text is kept as it stood in the file; the name taken from the file title is not written
  // into it.
  EXPECT_EQ(list.FindByName("tune")->GetText(), body + "c2d2\r\nEND:IMELODY\r\n");
}

class EmsStartTest : public nuvtest::DataRootFixture {};

TEST_F(EmsStartTest, InitLoadsTheFoldersOfThePathSettingsThenOpensMidi) {
  nuvtest::TempDir dir;
  fs::create_directories(dir / "Animation" / "image");
  fs::create_directories(dir / "Image");
  ASSERT_TRUE(emstest::WritePilBitmaps({{dir / "Image" / "pic.bmp", 16, 16},
                                        {dir / "Animation" / "image" / "f.bmp", 8, 8}}));
  WriteMediaText(dir / "Animation" / "walk.anim", AnimText("", {"f.bmp", "f.bmp", "f.bmp", "f.bmp"}));
  WriteMediaText(dir / "Sons" / "beep.imy", "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\nEND:IMELODY\r\n");
  // The three folder settings must be in place before InitEMSLibrary runs, because it takes the
  // folders from them.
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path");
  ASSERT_EQ(key.SetString("Image", (dir / "Image").string()), plat::err::Success);
  ASSERT_EQ(key.SetString("Animations", (dir / "Animation").string()), plat::err::Success);
  ASSERT_EQ(key.SetString("Sound", (dir / "Sons").string()), plat::err::Success);
  auto recorder = std::make_shared<plat::MidiRecorder>();
  // The recorder takes the place of the MIDI device while use is in scope, which covers both the
  // opening and the close at the end.
  plat::ScopedMidiOutProvider use(recorder);
  CEMSPictureList pictures;
  CEMSAnimationList animations;
  CEMSMelodyList melodies;
  const plat::MidiOutHandle handle = InitEMSLibrary(pictures, animations, melodies, nullptr);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(recorder->OpenCount(), 1);
  EXPECT_EQ(pictures.GetCount(), 1);
  // The counts are the built-in entries plus one file each: 15 + 1 animations and 10 + 1 tunes.
  // Pictures have no built-in entries.
  EXPECT_EQ(animations.GetCount(), 16);
  EXPECT_EQ(melodies.GetCount(), 11);
  EXPECT_NE(melodies.FindByName("beep"), nullptr);
  EXPECT_EQ(plat::MidiOutClose(handle), plat::kMidiOk);
}

TEST_F(EmsStartTest, MissingSettingsFallBackToTheWorkingFolder) {
  // No Path setting is written in this test, so the defaults apply; they are relative and depend
  // on the folder the test is started in.
  const EmsMediaFolders folders = ReadEmsMediaFolders();
  EXPECT_EQ(folders.pictures, fs::path("res/image"));
  EXPECT_EQ(folders.animations, fs::path("res/animation"));
  EXPECT_EQ(folders.sounds, fs::path("res/sons"));
  // No MIDI device: no handle, and the libraries still fill.
  auto recorder = std::make_shared<plat::MidiRecorder>();
  // OpenMidiOut shows no box for this result, so the test cannot stall on one.
  recorder->SetOpenResult(plat::kMidiNoDriver);
  plat::ScopedMidiOutProvider use(recorder);
  CEMSPictureList pictures;
  CEMSAnimationList animations;
  CEMSMelodyList melodies;
  EXPECT_EQ(InitEMSLibrary(pictures, animations, melodies, nullptr), nullptr);
  // Exactly the built-in counts are expected, which holds only while the working folder has no
  // usable media under res.
  EXPECT_EQ(animations.GetCount(), 15);
  EXPECT_EQ(melodies.GetCount(), 10);
}

}  // namespace
}  // namespace dravinsel
