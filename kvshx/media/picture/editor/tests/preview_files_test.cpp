// The panes' file work: the picture as the phone shows it, read back by
// PIL, and the hand-over of a phone's object to the desktop's program,
// which names and files from a phone must never turn into a program run
// or a file written outside the folder (the opener is a recording stand-in).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kvshx/media/picture/editor/PreviewFiles.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// Phones held in memory, found by exact screen name, so the tests settle what MakePhonePicture
// learns about a phone without a real device list.
class PreviewPhoneList final : public kvshx::IPreviewPhones {
 public:
  // A second phone with the same screen name replaces the first. Reading the key here is sound
  // because std::move is only a cast: the fields move inside the assignment, after the subscript
  // has copied the name.
  void Add(kvshx::PreviewPhone phone) { phones_[phone.screenName] = std::move(phone); }
  [[nodiscard]] std::optional<kvshx::PreviewPhone> GetDeviceByScreenName(std::u16string_view name) const override {
    // The map has no transparent comparator, so the view must be copied into a string before the
    // lookup.
    const auto it = phones_.find(std::u16string(name));
    if (it == phones_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::u16string, kvshx::PreviewPhone> phones_;
};

// What PIL says of a picture: "format mode width height" and the colour of
// its top-left pixel.
std::string PilDescribe(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  // The pixel is converted to RGB first, so it prints as three numbers whatever mode the file has.
  // A small JPEG reads like "JPEG RGB 240 192 (200, 30, 40)", give or take the compression.
  const auto run = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
       "print(im.format, im.mode, im.size[0], im.size[1], im.convert('RGB').getpixel((0, 0)))",
       file.string()},
      scratch);
  // Python's print ends the line; the newline is cut so that callers compare and parse the text
  // alone.
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Writes a picture of one flat colour, in the format PIL takes from the file's extension. It
// returns void because ASSERT_EQ can only be used in a function that does.
void MakePilPicture(const std::filesystem::path& file, int width, int height, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c",
                                       "import sys\nfrom PIL import Image\n"
                                       "Image.new('RGB', (int(sys.argv[2]), int(sys.argv[3])), (200, 30, 40))"
                                       ".save(sys.argv[1])",
                                       file.string(), std::to_string(width), std::to_string(height)},
                                      scratch);
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

TEST(PreviewPictureSize, APictureIsReducedUntilBothSidesFitThePhonesBox) {
  struct FitCase {
    int width, height;
    std::pair<int, int> box, fitted;
  };
  // The smaller of the two side ratios scales both sides, and fractions are dropped. For 900 x
  // 1000 the height alone would give 288 x 320, still too wide, so 240/900 decides and 266.67
  // becomes 266. Pictures are never enlarged, and a side never falls to 0: 5000 x 1 would give
  // 0.048 but keeps 1.
  const FitCase cases[] = {
      {1000, 800, {240, 320}, {240, 192}},
      {900, 1000, {240, 320}, {240, 266}},  // the width limits it too
      {600, 1600, {240, 320}, {120, 320}},
      {200, 100, {240, 320}, {200, 100}},   // fits: kept
      {240, 320, {240, 320}, {240, 320}},
      {241, 100, {240, 320}, {240, 99}},
      {5000, 1, {240, 320}, {240, 1}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(kvshx::FitPhonePicture(c.width, c.height, c.box), c.fitted);
  }
  kvshx::PreviewPhone phone;
  // A phone that lists no resolutions gets the default box of 240 x 320.
  EXPECT_EQ(kvshx::PhonePictureBox(phone), std::make_pair(240, 320));
  // The screen's resolution (number 2), never the largest picture's (number 1).
  phone.resolutions = {{0, 0}, {1280, 960}};
  EXPECT_EQ(kvshx::PhonePictureBox(phone), std::make_pair(240, 320));
  // The third entry, index 2, is now present and replaces the default; the larger entry before it
  // still has no say.
  phone.resolutions = {{0, 0}, {1280, 960}, {176, 220}};
  EXPECT_EQ(kvshx::PhonePictureBox(phone), std::make_pair(176, 220));
  // An entry of 0 x 0 counts as not given, so the default box returns instead of one that nothing
  // could fit.
  phone.resolutions = {{0, 0}, {1280, 960}, {0, 0}};
  EXPECT_EQ(kvshx::PhonePictureBox(phone), std::make_pair(240, 320));
}

// Gives each test its own scratch folder and the same two phones, one with a full resolution list
// and one with none.
class PreviewFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Its largest picture 1280 x 960, its screen 240 x 320.
    phones_.Add({u"Marvo 300", {{0, 0}, {1280, 960}, {240, 320}}});
    phones_.Add({u"Marvo 100", {}});
  }
  nuvtest::TempDir dir_{"preview-files"};
  PreviewPhoneList phones_;
};

TEST_F(PreviewFilesTest, ThePhonePictureIsTheFittedPictureWrittenAsJpeg) {
  struct PhonePictureCase {
    const char* phone;
    int width, height;
    const char* target;
    std::string described;
  };
  // The target's extension picks the format, hence the PNG row. That row also has a picture
  // smaller than the box, which keeps its 100 x 50.
  const PhonePictureCase cases[] = {
      {"Marvo 300", 1000, 800, "preview.jpg", "JPEG RGB 240 192"},
      {"Marvo 300", 900, 1000, "preview.jpg", "JPEG RGB 240 266"},
      {"Marvo 100", 1000, 800, "preview.jpg", "JPEG RGB 240 192"},  // no resolutions: 240 x 320
      {"Marvo 300", 100, 50, "preview.png", "PNG RGB 100 50"},
  };
  for (const PhonePictureCase& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto source = dir_ / "source.png";
    MakePilPicture(source, c.width, c.height, dir_.path());
    const auto target = dir_ / c.target;
    // Widens the name char by char, which is right only because these names are plain ASCII.
    const std::u16string name(c.phone, c.phone + std::strlen(c.phone));
    ASSERT_EQ(kvshx::MakePhonePicture(phones_, name, source, target), 1);
    const std::string described = PilDescribe(target, dir_.path());
    // Only the front of the text is compared, since the pixel's colour follows it and JPEG does
    // not keep colours exactly.
    EXPECT_EQ(described.substr(0, c.described.size()), c.described) << described;
    // The picture's own colour, not the white canvas under it.
    int r = 0, g = 0, b = 0;
    // Parsing starts just after the expected text, at the colour, and all three numbers must be
    // found.
    ASSERT_EQ(std::sscanf(described.c_str() + c.described.size(), " (%d, %d, %d)", &r, &g, &b), 3) << described;
    // The margin of 8 allows for JPEG loss, yet white would miss it by far in green and blue (255
    // against 30 and 40).
    EXPECT_NEAR(r, 200, 8);
    EXPECT_NEAR(g, 30, 8);
    EXPECT_NEAR(b, 40, 8);
    // Rows share target names, so a leftover picture could let a later row pass without writing
    // anything.
    std::filesystem::remove(target);
  }
}

TEST_F(PreviewFilesTest, AnUnknownPhoneOrAnUnreadableSourceWritesNothing) {
  const auto source = dir_ / "source.png";
  MakePilPicture(source, 300, 200, dir_.path());
  const auto target = dir_ / "preview.jpg";
  // An older file stands at the target, so the last check shows that a failed call neither empties
  // nor removes it.
  nuvtest::WriteWholeFile(target, "old", 3);
  EXPECT_EQ(kvshx::MakePhonePicture(phones_, u"Unknown", source, target), 0);
  // The extension claims a picture but the content is text, so this call has to fail on reading
  // the file and not on its name.
  const auto text = dir_ / "notes.png";
  nuvtest::WriteWholeFile(text, "not a picture", 13);
  EXPECT_EQ(kvshx::MakePhonePicture(phones_, u"Marvo 300", text, target), 0);
  EXPECT_EQ(kvshx::MakePhonePicture(phones_, u"Marvo 300", dir_ / "missing.png", target), 0);
  // A folder that cannot be written.
  EXPECT_EQ(kvshx::MakePhonePicture(phones_, u"Marvo 300", source, dir_ / "no-such-folder" / "p.jpg"), 0);
  EXPECT_EQ(nuvtest::ReadWholeFile(target), "old");
}

TEST_F(PreviewFilesTest, OnlyAPhonesMediaFileUnderACleanNameIsCopiedAndOpened) {
  const auto folder = dir_ / "temp";
  std::filesystem::create_directories(folder);
  const auto picture = dir_ / "from-phone.bin";
  nuvtest::WriteWholeFile(picture, "picture", 7);
  // The script line and the execute bits belong to the source file. Its row uses a harmless name,
  // tune.mp3, so the refusal must come from the file itself.
  const auto program = dir_ / "from-phone-exec.bin";
  nuvtest::WriteWholeFile(program, "#!/bin/sh\n", 10);
  ::chmod(program.c_str(), 0755);

  struct OpenCase {
    const char* name;
    std::u16string screenName;
    const std::filesystem::path* source;
    kvshx::CopyOpenResult result;
    const char* copiedAs;  // in the folder; null: nothing written
  };
  // Separators and leading dots are dropped from the name, not treated as a path: "../x.png" is
  // copied as "x.png" and "a/b\c.gif" as "abc.gif". What remains needs an extension of an accepted
  // kind, so ".." and "picture" are refused.
  const OpenCase cases[] = {
      {"a picture", u"Holiday.JPG", &picture, kvshx::CopyOpenResult::Opened, "Holiday.JPG"},
      {"a desktop entry", u"x.desktop", &picture, kvshx::CopyOpenResult::Refused, nullptr},
      {"a shell script", u"run.sh", &picture, kvshx::CopyOpenResult::Refused, nullptr},
      {"a name that climbs", u"../x.png", &picture, kvshx::CopyOpenResult::Opened, "x.png"},
      {"a name with folders", u"a/b\\c.gif", &picture, kvshx::CopyOpenResult::Opened, "abc.gif"},
      {"a hidden name", u".hidden.png", &picture, kvshx::CopyOpenResult::Opened, "hidden.png"},
      {"only dots", u"..", &picture, kvshx::CopyOpenResult::Refused, nullptr},
      {"no extension", u"picture", &picture, kvshx::CopyOpenResult::Refused, nullptr},
      {"an executable file", u"tune.mp3", &program, kvshx::CopyOpenResult::Refused, nullptr},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> opened;
    // The opener starts nothing; it notes each path it is given and reports success, so the result
    // depends on the checks and the copy.
    const auto result = kvshx::CopyAndOpen(c.screenName, *c.source, folder, [&opened](const std::string& path) {
      opened.push_back(path);
      return true;
    });
    EXPECT_EQ(result, c.result);
    std::vector<std::string> files;
    // Lists everything in the folder, so stray or temporary files beside the expected copy would
    // show as well.
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
    if (c.copiedAs == nullptr) {
      EXPECT_TRUE(opened.empty());
      EXPECT_TRUE(files.empty());
    } else {
      // Exactly one call is expected, with the full path of the copy and not that of the source.
      ASSERT_EQ(opened, (std::vector<std::string>{(folder / c.copiedAs).string()}));
      EXPECT_EQ(files, (std::vector<std::string>{c.copiedAs}));
      EXPECT_EQ(nuvtest::ReadWholeFile(folder / c.copiedAs), "picture");
      struct stat info {};
      ASSERT_EQ(::stat((folder / c.copiedAs).c_str(), &info), 0);
      // The mask leaves only the permission bits. The copy is for its owner to read and write,
      // with no execute bit for anyone.
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // The folder is emptied after each row, because the next row expects to find its own copy or
    // nothing.
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
    // Nothing beside the folder either.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));
  }
}

TEST_F(PreviewFilesTest, AnExistingCopyIsReplacedButALinkInItsPlaceIsNot) {
  const auto folder = dir_ / "temp";
  std::filesystem::create_directories(folder);
  const auto picture = dir_ / "from-phone.bin";
  nuvtest::WriteWholeFile(picture, "new", 3);
  // Stands for a copy left by an earlier open. It is made read-only below, so replacing it must
  // not depend on the old file being writable.
  nuvtest::WriteWholeFile(folder / "song.mp3", "old", 3);
  ::chmod((folder / "song.mp3").c_str(), 0444);
  const auto opener = [](const std::string&) { return true; };
  EXPECT_EQ(kvshx::CopyAndOpen(u"song.mp3", picture, folder, opener), kvshx::CopyOpenResult::Opened);
  EXPECT_EQ(nuvtest::ReadWholeFile(folder / "song.mp3"), "new");

  const auto outside = dir_ / "outside.wav";
  nuvtest::WriteWholeFile(outside, "keep", 4);
  // Writing through this link would change a file outside the folder. The call must be refused,
  // and the linked file must keep its content.
  std::filesystem::create_symlink(outside, folder / "tune.wav");
  EXPECT_EQ(kvshx::CopyAndOpen(u"tune.wav", picture, folder, opener), kvshx::CopyOpenResult::Refused);
  EXPECT_EQ(nuvtest::ReadWholeFile(outside), "keep");
  // An opener that fails is told.
  EXPECT_EQ(kvshx::CopyAndOpen(u"clip.3gp", picture, folder, [](const std::string&) { return false; }),
            kvshx::CopyOpenResult::OpenFailed);
}

TEST(PreviewSaveMenu, ItemsFollowTheObjectsTypeThePanesFlagsAndTheSelection) {
  struct MenuCase {
    const char* name;
    kvshx::PreviewMenuInput input;
    std::vector<bool> enabled;  // save, save as, export, rename[, store]
  };
  // The common starting point: all three permissions on, everything else at its default. Each row
  // then changes only what it is about.
  kvshx::PreviewMenuInput all;
  all.saveAllowed = all.saveAsAllowed = all.exportAllowed = true;
  // Copies the shared input before changing it, so no row affects another. The change parameter is
  // auto because each lambda has its own type.
  const auto with = [&all](std::u16string name, int mode, auto change) {
    kvshx::PreviewMenuInput in = all;
    in.objectScreenName = std::move(name);
    in.paneMode = mode;
    change(in);
    return in;
  };
  const auto nothing = [](kvshx::PreviewMenuInput&) {};
  const MenuCase cases[] = {
      {"a picture", with(u"photo.jpeg", 0, nothing), {true, true, true, true}},
      {"an MP3: save is grey, export is not", with(u"song.mp3", 1, nothing), {false, true, true, true}},
      {"an MP3 without DirectX 8", with(u"song.mp3", 1, [](auto& in) { in.rangeEditing = false; }),
       {false, true, false, true}},
      {"a 3GP clip", with(u"clip.3gp", 2, nothing), {false, true, false, true}},
      {"a name without extension", with(u"notes", 0, nothing), {true, true, true, true}},
      {"busy", with(u"photo.JPG", 0, [](auto& in) { in.busy = true; }), {false, false, false, false}},
      {"export not allowed", with(u"tune.wav", 1, [](auto& in) { in.exportAllowed = false; }),
       {true, true, false, true}},
      {"an object to store in the phone",
       with(u"photo.png", 0,
            [](auto& in) {
              // The fifth item, store, appears when the flag is set and both of these states are
              // 3. In the next row one of them is 2 and the menu stays at four items.
              in.storeFlag = true;
              in.itemState[2] = 3;
              in.itemState[5] = 3;
            }),
       {true, true, true, true, true}},
      {"stored objects that are not all new",
       with(u"photo.png", 0,
            [](auto& in) {
              in.storeFlag = true;
              in.itemState[2] = 2;
              in.itemState[5] = 3;
            }),
       {true, true, true, true}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto items = kvshx::PreviewSaveMenuItems(c.input);
    std::vector<bool> enabled;
    for (const auto& item : items) enabled.push_back(item.enabled);
    // Comparing whole vectors checks the number of items as well as the state of each, in order.
    EXPECT_EQ(enabled, c.enabled);
    // Stops here if the menu is too short, before the items are indexed below.
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0].command, 2049u);
    EXPECT_EQ(items[0].textId, 3302u);
    EXPECT_EQ(items[2].command, 2053u);
  }
  // The second argument alone separates these calls: 27 is accepted, 0 is not, and 32 is accepted
  // only by the variant that also admits MP3.
  EXPECT_TRUE(kvshx::IsStillImageOrWave(u"", 27));
  EXPECT_FALSE(kvshx::IsStillImageOrWave(u"", 32));
  EXPECT_TRUE(kvshx::IsStillImageOrWaveOrMp3(u"", 32));
  EXPECT_FALSE(kvshx::IsStillImageOrWave(u"", 0));
}

}  // namespace
