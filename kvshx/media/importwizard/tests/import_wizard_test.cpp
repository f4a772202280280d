// The import wizard on real files against a phone made from a model
// driver's record, with the real media engines: the rows and buttons of the
// classification, then the preparation pass with PIL and ffprobe reading
// what it wrote into the cache's temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kvshx/media/importwizard/tests/ImportWizardFixture.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using importtest::ImportWizardTest;
namespace it = kvshx::importtext;

// Binary mode keeps every byte as it is, which the byte-for-byte comparisons of copies need. A
// file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the folder's direct entries only, subfolders by name too. A set makes two listings
// comparable whatever order the file system returns them in.
std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A PNG whose header claims 30000 × 30000 pixels, with a few rows of data.
void WriteHugePngHeader(const std::filesystem::path& file) {
  // The chunk lengths and CRCs are correct, so the header reads as a proper one. A row is one
  // filter byte and 30000 grey bytes, so 30001 * 4 zeros are four rows of the 30000 announced.
  const std::string script =
      "import sys, struct, zlib\n"
      "def chunk(t, d):\n"
      "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
      "ihdr = struct.pack('>IIBBBBB', 30000, 30000, 8, 0, 0, 0, 0)\n"
      "idat = zlib.compress(b'\\0' * (30001 * 4))\n"
      "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) + "
      "chunk(b'IEND', b''))\n";
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string()}, file.parent_path());
  // ASSERT_EQ needs a function returning void and leaves only this helper on failure, so the
  // calling test goes on.
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

// The sources, the expected rows, the items and the wizard's rows all follow the order of the
// AddFile calls, so one index means the same file in each. The later checks on list_[5], list_[6]
// and list_[8] depend on that order.
TEST_F(ImportWizardTest, EachFileBecomesARowWithItsStateSizeAndRemark) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakePicture(src / "vacances.jpeg", 100, 80);
  MakePicture(src / "grand.jpg", 2000, 1900);
  MakePicture(src / "logo.bmp", 64, 64);
  // The name ends as a picture but the content is text. The expected remark is therefore "not
  // valid", whereas notes.txt, whose kind the phone does not take, gets "not supported".
  std::ofstream(src / "lettre.jpg") << "Ceci n'est pas une image.\n";
  // The temporary stream is closed at the end of the statement and leaves a file of zero bytes.
  std::ofstream(src / "vide.wav");
  MakeTone(src / "bip.wav", 11025, 8, 0.2);
  MakeTone(src / "studio.wav", 22050, 16, 0.2);
  std::ofstream(src / "notes.txt") << "texte";
  // These 3000 bytes are no real clip, yet the row is expected allowed and checked, with only the
  // remark that it cannot be edited.
  std::ofstream(src / "clip.3gp") << std::string(3000, 'x');
  std::ofstream(src / "Un titre bien trop long pour ce mobile.png") << "x";

  struct Row {
    // The name on disk, then the name the row shows: first letter in upper case, title cut to the
    // phone's limit, and ".jpeg" turned into ".jpg".
    const char* file;
    const char* shown;
    std::uint32_t state;
    std::uint32_t remark;  // 0: none
    bool checked;
  };
  const std::vector<Row> rows = {
      {"vacances.jpeg", "Vacances.jpg", it::kAllowed, 0, true},
      {"grand.jpg", "Grand.jpg", it::kAllowed, it::kTooWideAndHigh, true},
      {"logo.bmp", "Logo.bmp", it::kMustConvert, it::kNotSupported, true},  // why it must be converted
      {"lettre.jpg", "Lettre.jpg", it::kForbidden, it::kNotValid, false},
      {"vide.wav", "Vide.wav", it::kForbidden, it::kNotValid, false},
      {"bip.wav", "Bip.wav", it::kAllowed, 0, true},
      {"studio.wav", "Studio.wav", it::kMustConvert, it::kNotSupported, true},
      {"notes.txt", "Notes.txt", it::kForbidden, it::kNotSupported, false},
      {"clip.3gp", "Clip.3gp", it::kAllowed, it::kNotEditable, true},
      // A title longer than the phone's limit (12) is cut to exactly it.
      {"Un titre bien trop long pour ce mobile.png", "Un titre bie.png", it::kForbidden, it::kNotValid, false},
  };
  for (const Row& r : rows) AddFile(src / r.file);
  kvshx::CDropWizard& wizard = Classify();

  ASSERT_EQ(wizard.Rows().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].file);
    const kvshx::CImportRow& row = wizard.Rows()[i];
    EXPECT_EQ(plat::WideToUtf8(row.file), rows[i].shown);
    EXPECT_EQ(row.state, Text(rows[i].state));
    EXPECT_EQ(row.remark, rows[i].remark != 0 ? Text(rows[i].remark) : u"");
    EXPECT_EQ(row.checked, rows[i].checked);
    // The row's check mark and the item's accepted flag must agree, because the preparation works
    // on the items and not on the rows.
    EXPECT_EQ(list_[i]->m_bAccepted, rows[i].checked ? 1 : 0);
  }
  EXPECT_EQ(list_.back()->m_szTitle, u"Un titre bie");
  EXPECT_EQ(list_.back()->m_nMaxTitleLength, 12);
  // ".jpeg" becomes ".JPG" on both copies, the old names gone.
  const kvshx::CImportItem& jpeg = *list_[0];
  EXPECT_EQ(jpeg.m_szExtension, u".JPG");
  EXPECT_TRUE(std::filesystem::exists(InFolder(jpeg.m_szWorkName)));
  EXPECT_TRUE(std::filesystem::exists(InFolder(jpeg.m_szSourceName)));
  EXPECT_EQ(jpeg.m_szWorkName, u"W001-43591C2A.JPG");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "W001-43591C2A.JPEG"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "O001-43591C2A.JPEG"));
  // The phone's own PCM is kept with the file's media information; the other
  // sound gets the phone's best PCM (11025 Hz, 8 bits, mono) to convert to.
  EXPECT_EQ(list_[5]->m_bMustConvert, 0);
  EXPECT_EQ(list_[5]->m_EncoderSettings.audioCodec, 26u);
  EXPECT_EQ(list_[6]->m_bMustConvert, 1);
  EXPECT_GT(list_[6]->m_EncoderSettings.audioFormatSize, 0u);
  EXPECT_EQ(list_[6]->m_nAudioFormatId, 8);
  EXPECT_EQ(list_[8]->m_bNotEditable, 1);

  // Six rows are checked above: vacances, grand, logo, bip, studio and clip. Only the clip among
  // them cannot be edited.
  EXPECT_EQ(wizard.AcceptedCount(), 6);
  EXPECT_EQ(wizard.NotEditableCount(), 1);
  EXPECT_TRUE(wizard.IsInitialised());
  EXPECT_FALSE(wizard.IsAdvancedVisible());
  EXPECT_FALSE(wizard.IsAddAllEnabled());  // files must be converted first
  EXPECT_TRUE(wizard.IsModifyEnabled());
  // Refused files are told by their row's state and remark alone; classification opens no message
  // box for them.
  EXPECT_TRUE(ui_.messages.empty());
}

// A clip is taken as it is only when the phone's clip record lists every
// stream it holds (the codec of its pictures, within the record's sizes,
// and of its sound); a good clip the phone does not take is "not
// supported", never "not valid". Real clips made by ffmpeg, phones whose
// clip record lacks one codec or another.
TEST_F(ImportWizardTest, AClipIsTakenOnlyWhenThePhonePlaysEachOfItsStreams) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  // The sound is written by hand and later put in the clips with "-c:a copy", so ffmpeg needs no
  // AMR encoder. After the six-byte signature come 50 frames of one header byte and 31 payload
  // bytes, 1606 bytes in all. An AMR frame lasts 20 ms, so they fill the one second the clips
  // last.
  std::vector<std::uint8_t> amr = {'#', '!', 'A', 'M', 'R', '\n'};
  for (int i = 0; i < 50; ++i) {
    amr.push_back(0x3C);
    // The cast keeps the low eight bits: the last value, 49 * 31 + 30 = 1549, is stored as 13.
    for (int j = 0; j < 31; ++j) amr.push_back(std::uint8_t(i * 31 + j));
  }
  std::ofstream(src / "voice.amr", std::ios::binary).write(reinterpret_cast<const char*>(amr.data()), std::streamsize(amr.size()));
  const std::string d = src.string() + "/";
  // Pictures and tones come from ffmpeg's own generators, so no sample media is needed. Every
  // moving picture is 176 x 144, and voice.amr must already be on disk for the two clips that copy
  // it.
  for (const std::vector<std::string>& make : {
           std::vector<std::string>{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-f", "lavfi", "-i",
                                    "sine=frequency=500", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                    "aac", d + "camera.mp4"},
           std::vector<std::string>{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-t", "1", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", d + "silent.mp4"},
           std::vector<std::string>{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-i", d + "voice.amr", "-t", "1",
                                    "-c:v", "mpeg4", "-c:a", "copy", d + "mpeg4.3gp"},
           std::vector<std::string>{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-i", d + "voice.amr", "-t", "1",
                                    "-c:v", "h263", "-c:a", "copy", d + "h263.3gp"},
           std::vector<std::string>{"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:a", "aac", d + "song.m4a"},
       }) {
    // "-nostdin" keeps ffmpeg from waiting on the terminal, "-y" from asking before it overwrites,
    // and "-v error" leaves only real errors in run.err for the failure message.
    std::vector<std::string> argv = {NUV_FFMPEG, "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), make.begin(), make.end());
    const auto run = nuvtest::RunOracle(argv, dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // The phone's clip record: its picture codecs (MPEG-4 visual 16, H.263
  // 18), its sound codecs (AAC 20, AMR narrowband 22), QCIF at most.
  const auto phoneTaking = [](std::initializer_list<std::uint32_t> pictures, std::initializer_list<std::uint32_t> sounds) {
    auto d = importtest::PhoneRecord();
    KvsFormatRecord& clip = d->Formats[4];
    importtest::SetFormat(clip, 4, 8, ".3GP;.MP4;.M4A", 300000, 0, 0, 1);
    for (std::uint32_t c : pictures) clip.ImageCodecs[clip.ImageCodecCount++] = c;
    for (std::uint32_t c : sounds) clip.AudioCodecs[clip.AudioCodecCount++] = c;
    // The clips' 176 x 144 is the first size listed, so the size never decides a case here and
    // only the codecs do.
    clip.FrameWidths[0] = 176;
    clip.FrameHeights[0] = 144;
    clip.FrameWidths[1] = 128;
    clip.FrameHeights[1] = 96;
    clip.FrameSizeCount = 2;
    return d;
  };
  struct Case {
    // The arrays behind these lists live as long as the cases array, because they are braced
    // directly in its declaration. Cases copied into a container such as std::vector would be left
    // pointing at arrays that are gone.
    std::initializer_list<std::uint32_t> pictures, sounds;
    const char* file;
    bool taken;
  };
  // A clip needs all of its streams listed. song.m4a holds no pictures, so its sound alone counts:
  // taken when 20 is listed, refused when only 22 is.
  const Case cases[] = {
      {{16, 18}, {20, 22}, "camera.mp4", false},  // H.264: no phone here shows it
      {{16, 18}, {20, 22}, "silent.mp4", false},
      {{16, 18}, {20, 22}, "mpeg4.3gp", true},
      {{16, 18}, {20, 22}, "h263.3gp", true},
      {{16, 18}, {20, 22}, "song.m4a", true},
      {{18}, {20, 22}, "mpeg4.3gp", false},  // its sound taken, its pictures not
      {{16}, {20}, "mpeg4.3gp", false},      // its pictures taken, its sound not
      {{16}, {22}, "h263.3gp", false},
      {{18}, {22}, "h263.3gp", true},
      {{16, 18}, {22}, "song.m4a", false},
      {{}, {20}, "camera.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " on a phone taking " + std::to_string(c.pictures.size()) + " picture and " +
                 std::to_string(c.sounds.size()) + " sound codecs");
    // The phone has to be in place before Classify, which judges the file by it.
    UsePhone(*phoneTaking(c.pictures, c.sounds));
    // The list and the folder are emptied together, so the single row checked below is this case's
    // file and no copy of an earlier case remains.
    list_.clear();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    AddFile(src / c.file);
    const kvshx::CDropWizard& wizard = Classify();
    ASSERT_EQ(wizard.Rows().size(), 1u);
    const kvshx::CImportRow& row = wizard.Rows()[0];
    EXPECT_EQ(row.state, Text(c.taken ? it::kAllowed : it::kForbidden));
    // Even a clip that is taken carries a remark, since it cannot be edited. One that is refused
    // must say "not supported", because every clip here is well formed.
    EXPECT_EQ(row.remark, Text(c.taken ? it::kNotEditable : it::kNotSupported));
    EXPECT_EQ(row.checked, c.taken);
  }
}

TEST_F(ImportWizardTest, SizesAreShownInKilobytesAndNeverBelowOne) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  // Sizes are cut down to whole kilobytes and then raised to at least one: 2047 / 1024 gives 1,
  // 11263 / 1024 gives 10, and the empty file's 0 is shown as 1.
  const std::vector<std::pair<std::size_t, std::string>> sizes = {
      {0, "1 Ko"}, {1023, "1 Ko"}, {2047, "1 Ko"}, {2048, "2 Ko"}, {10 * 1024 + 1023, "10 Ko"}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Text files are refused by this phone, so the test also shows that a refused row still gets
    // its size.
    const auto file = src / ("f" + std::to_string(i) + ".txt");
    std::ofstream(file) << std::string(sizes[i].first, 'a');
    AddFile(file);
  }
  kvshx::CDropWizard& wizard = Classify();
  ASSERT_EQ(wizard.Rows().size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(plat::WideToUtf8(wizard.Rows()[i].size), sizes[i].second);
  // Nothing accepted: neither button.
  EXPECT_FALSE(wizard.IsAddAllEnabled());
  EXPECT_FALSE(wizard.IsModifyEnabled());
}

// "Add all" needs accepted files of which none must be converted; "Modify" needs at least one
// accepted file that can be edited. With a.jpg and b.bmp the bitmap must be converted, so only
// "Modify" is left.
TEST_F(ImportWizardTest, ButtonsFollowWhatTheAcceptedFilesNeed) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakePicture(src / "a.jpg", 50, 40);
  std::ofstream(src / "clip.3gp") << std::string(500, 'x');
  MakePicture(src / "b.bmp", 20, 20);
  struct Case {
    const char* what;
    std::vector<const char*> files;
    bool addAll;
    bool modify;
  };
  const std::vector<Case> cases = {
      {"only files taken as they are", {"clip.3gp"}, true, false},
      {"an editable file", {"a.jpg", "clip.3gp"}, true, true},
      {"a file to convert", {"a.jpg", "b.bmp"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_.clear();
    for (const char* f : c.files) AddFile(src / f);
    const kvshx::CDropWizard& wizard = Classify();
    EXPECT_EQ(wizard.IsAddAllEnabled(), c.addAll);
    EXPECT_EQ(wizard.IsModifyEnabled(), c.modify);
  }
}

TEST_F(ImportWizardTest, APhoneThatIsNotDetectedListsNothing) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakePicture(src / "a.jpg", 50, 40);
  AddFile(src / "a.jpg");
  // Reset after the file was added, so the item is in the list and only its phone is missing.
  phone_.reset();
  const kvshx::CDropWizard& wizard = Classify();
  EXPECT_TRUE(wizard.Rows().empty());
  EXPECT_FALSE(wizard.IsAddAllEnabled());
  EXPECT_FALSE(wizard.IsModifyEnabled());
  // The item stays in the list but is not accepted, so the preparation has nothing to do with it.
  EXPECT_EQ(list_[0]->m_bAccepted, 0);
}

TEST_F(ImportWizardTest, TheDirectXNoteComesOnceAndItsCheckBoxIsKept) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakeTone(src / "un.wav", 11025, 8, 0.1);
  MakeTone(src / "deux.wav", 22050, 16, 0.1);
  AddFile(src / "un.wav");
  AddFile(src / "deux.wav");
  app_->m_bDirectXUsable = 0;
  app_->m_bNoDirectXWarning = 0;
  // The answer given in the user's place: the note's check box is ticked when the note is shown.
  ui_.noteChecked = true;
  Classify();
  // Two sounds are listed but one note is counted: it belongs to the classification, not to each
  // sound.
  EXPECT_EQ(ui_.notes, 1);
  // The tick is kept in the application's data rather than in the wizard, which is how the next
  // classification knows of it.
  EXPECT_EQ(app_->m_bNoDirectXWarning, 1);
  // Switched off: never again.
  Classify();
  EXPECT_EQ(ui_.notes, 1);
  // With DirectX 8, none.
  app_->m_bNoDirectXWarning = 0;
  app_->m_bDirectXUsable = 1;
  Classify();
  EXPECT_EQ(ui_.notes, 1);
}

TEST_F(ImportWizardTest, OnlyTheFirstHundredFilesAreListedAndPrepared) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakePicture(src / "p.png", 8, 8);
  // The same source added 101 times gives 101 separate items, one more than the wizard lists.
  for (int i = 0; i < 101; ++i) AddFile(src / "p.png");
  kvshx::CDropWizard& wizard = Classify();
  EXPECT_EQ(wizard.Rows().size(), 100u);
  // The item past the hundredth stays in the list but is never accepted, and so never prepared.
  EXPECT_EQ(list_[100]->m_bAccepted, 0);
  Prepare();
  // The wait window's range is the number of files to prepare, and it moves one step for each of
  // them.
  EXPECT_EQ(ui_.waitRange, 100);
  EXPECT_EQ(ui_.waitSteps, 100);
  EXPECT_TRUE(ui_.waitClosed);
  // The wizard must close once, with code 1. Comparing the whole vector also catches a second
  // close.
  EXPECT_EQ(closeCodes_, std::vector<int>{1});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(list_[std::size_t(i)]->m_bPrepared, 1) << i;
  EXPECT_EQ(list_[100]->m_bPrepared, 0);
  // A second pass over prepared items changes nothing.
  const std::u16string key = list_[0]->m_szKey;
  // Preparing gives an item a new key, so an unchanged key shows that an item already prepared is
  // left at once.
  wizard.PrepareItem(0);
  EXPECT_EQ(list_[0]->m_szKey, key);
}

TEST_F(ImportWizardTest, PicturesAreFittedWithTheirAspectAndPreviewedAtTheSecondSize) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakePicture(src / "large.jpg", 2000, 1900, ", dpi=(300, 300), quality=95");
  MakePicture(src / "wide.jpg", 3000, 1000, ", dpi=(300, 72)");
  MakePicture(src / "small.jpg", 640, 480, ", dpi=(72, 72)");
  MakePicture(src / "icon.bmp", 300, 200);
  for (const char* f : {"large.jpg", "wide.jpg", "small.jpg", "icon.bmp"}) AddFile(src / f);
  Classify();
  Prepare();
  EXPECT_TRUE(ui_.messages.empty());
  struct Expect {
    const char* work;
    const char* preview;
  };
  // W H dpiX dpiY mode colours format; previews at 96 dpi only when both of the source's exceed it.
  const std::vector<Expect> expected = {
      {"1010 960 300 300 RGB", "240 228 96 96 RGB"},
      {"1280 426 300 72 RGB", "240 79 300 72 RGB"},
      {"640 480 72 72 RGB", "240 180 72 72 RGB"},
      {"300 200 96 96 RGB", "240 160 96 96 RGB"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const kvshx::CImportItem& item = *list_[i];
    SCOPED_TRACE(plat::WideToUtf8(item.m_szTitle));
    EXPECT_EQ(item.m_bPrepared, 1);
    EXPECT_EQ(item.m_bEdited, 1);
    EXPECT_EQ(item.m_szExtension, u".JPG");
    // The name must be rebuilt from the item's current key and extension, since preparing can
    // change both; icon.bmp ends as .JPG.
    EXPECT_EQ(item.m_szWorkName, u"W" + item.m_szKey + u".JPG");
    EXPECT_EQ(item.m_nFileSize, std::int32_t(std::filesystem::file_size(FileOf(item, u'W'))));
    // Only the start of the line is compared; the colour count and the format after it are not
    // checked here.
    EXPECT_EQ(Pil(FileOf(item, u'W')).substr(0, std::string(expected[i].work).size()), expected[i].work);
    EXPECT_EQ(Pil(FileOf(item, u'M')).substr(0, std::string(expected[i].preview).size()), expected[i].preview);
    // After the preparation the transfer file and the source copy hold the same bytes as the work
    // file, so the item's first source copy has been replaced.
    EXPECT_EQ(ReadAll(FileOf(item, u'T')), ReadAll(FileOf(item, u'W')));
    EXPECT_EQ(ReadAll(FileOf(item, u'O')), ReadAll(FileOf(item, u'W')));
  }
  // A picture that fits and needs nothing arrives byte for byte.
  EXPECT_EQ(ReadAll(FileOf(*list_[2], u'T')), ReadAll(src / "small.jpg"));
  EXPECT_NE(ReadAll(FileOf(*list_[0], u'T')), ReadAll(src / "large.jpg"));
}

TEST_F(ImportWizardTest, APhoneThatListsNoSizesGetsALandscapeWorkPictureAndASmallPreview) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakePicture(src / "large.jpg", 2000, 1900, ", dpi=(72, 72)");
  struct Case {
    const char* what;
    bool sizesListed;
    std::uint32_t formatWidth, formatHeight;  // the JPEG record's sides, 0 × 0: none given
    // The space at the end of each text makes the comparison cover the whole height, so a longer
    // number beginning with the same digits does not pass.
    const char* work;
    const char* preview;
  };
  // Whichever limits the record leaves out, the results are the same: the work picture is fitted
  // into 1280 x 960 and the preview is 240 wide. 1900 * 960 / 1900 is the deciding side, the
  // height.
  const Case cases[] = {
      {"no sizes, format sides", false, 1280, 960, "1010 960 ", "240 228 "},
      {"no sizes, no format sides", false, 0, 0, "1010 960 ", "240 228 "},
      {"sizes, no format sides", true, 0, 0, "1010 960 ", "240 228 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for each case, so a value cleared in one does not stay cleared in the next.
    auto record = importtest::PhoneRecord();
    if (!c.sizesListed) record->SizeCount = 0;
    record->Formats[0].MaxWidth = c.formatWidth;
    record->Formats[0].MaxHeight = c.formatHeight;
    StartOverWith(*record);
    AddFile(src / "large.jpg");
    Classify();
    Prepare();
    const kvshx::CImportItem& item = *list_[0];
    ASSERT_EQ(item.m_bPrepared, 1);
    EXPECT_EQ(Pil(FileOf(item, u'W')).substr(0, std::string(c.work).size()), c.work);
    EXPECT_EQ(Pil(FileOf(item, u'M')).substr(0, std::string(c.preview).size()), c.preview);
  }
}

// A WBMP, which has no signature, is read by its name: under a record
// without picture sides it goes to the phone as it is.
TEST_F(ImportWizardTest, AWbmpGoesAsItIsOrAsThePhonesJpeg) {
  // WBMP sides are multi-byte integers of seven bits a byte; one bit a pixel, rows padded to bytes.
  const auto wbmp = [](int width, int height) {
    // The low seven bits go last and each byte before them carries the top bit. 200 is 1 * 128 +
    // 72, written 0x81 0x48; a side below 128 takes a single byte.
    const auto side = [](int v) {
      std::string bytes(1, char(v & 0x7F));
      for (v >>= 7; v > 0; v >>= 7) bytes.insert(bytes.begin(), char(0x80 | (v & 0x7F)));
      return bytes;
    };
    // The length is given because the two leading zero bytes would otherwise end the string at
    // once. 200 x 150 takes 25 bytes a row, 3750 in all, within the 8192 allowed; 1600 x 1200
    // takes 200 * 1200 = 240000, far over it.
    return std::string("\x00\x00", 2) + side(width) + side(height) + std::string(std::size_t((width + 7) / 8 * height), '\x55');
  };
  struct Case {
    const char* name;
    int width, height;
    bool asItIs;  // else too large for its format: made into the phone's JPEG
  };
  const Case cases[] = {
      {"200 x 150 within the phone's limit", 200, 150, true},
      {"1600 x 1200 of 234 KB over it", 1600, 1200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto src = dir_ / "src";
    std::filesystem::remove_all(src);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(folder_);
    std::ofstream(src / "mono.wbmp", std::ios::binary) << wbmp(c.width, c.height);
    auto record = importtest::PhoneRecord();
    // The count must include the added record at index 5.
    record->FormatCount = 6;
    importtest::SetFormat(record->Formats[5], 107, 1, ".WBMP", 8192, 0, 0, 0);
    record->Formats[5].Convertible = 0;  // as the phones' drivers give it: not made from another picture
    StartOverWith(*record);
    ui_.messages.clear();
    AddFile(src / "mono.wbmp");
    Classify();
    ASSERT_EQ(list_[0]->m_bAccepted, 1);
    Prepare();
    const kvshx::CImportItem& item = *list_[0];
    ASSERT_EQ(item.m_bPrepared, 1);
    EXPECT_TRUE(ui_.messages.empty());
    if (c.asItIs) {
      EXPECT_EQ(ReadAll(FileOf(item, u'W')), ReadAll(src / "mono.wbmp"));
    } else {
      EXPECT_EQ(item.m_szExtension, u".JPG");
      std::istringstream fields(Pil(FileOf(item, u'W')));
      int w = 0, h = 0;
      fields >> w >> h;
      // 1600 x 1200 has the same proportions as 1280 x 960, so it fills the limit exactly.
      EXPECT_EQ(w, 1280);
      EXPECT_EQ(h, 960);
      EXPECT_LE(std::filesystem::file_size(FileOf(item, u'W')), 200000u);
    }
  }
}

TEST_F(ImportWizardTest, APhoneWhosePicturesAreGifGetsPalettePreviews) {
  auto record = importtest::PhoneRecord();
  // The default mark moves from the first format to the third, which makes GIF the format that
  // pictures are converted to. Both lines are needed to leave a single default among these two.
  record->Formats[0].IsDefault = 0;
  record->Formats[2].IsDefault = 1;
  UsePhone(*record);
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  // The red and green ramps and the mixed blue give far more than 256 colours, so a palette has to
  // be worked out for the picture.
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.new('RGB', (600, 400))\npx = im.load()\n"
      "for y in range(400):\n    for x in range(600):\n        px[x, y] = (x * 255 // 599, y * 255 // 399, (x * y) % 256)\n"
      "im.save(sys.argv[1])\n";
  ASSERT_EQ(nuvtest::RunOracle({"/usr/bin/python3", "-c", script, (src / "couleurs.bmp").string()}, dir_.path()).exitCode,
            0);
  AddFile(src / "couleurs.bmp");
  Classify();
  Prepare();
  const kvshx::CImportItem& item = *list_[0];
  ASSERT_EQ(item.m_bPrepared, 1);
  EXPECT_EQ(item.m_szExtension, u".GIF");
  EXPECT_EQ(item.m_nFormatId, 104);
  for (char16_t letter : {u'W', u'M'}) {
    std::istringstream fields(Pil(FileOf(item, letter)));
    int w = 0, h = 0, dx = 0, dy = 0, colours = 0;
    std::string mode, format;
    // The fields are read in the order Pil prints them, so every one must be taken even though the
    // two resolutions are not checked.
    fields >> w >> h >> dx >> dy >> mode >> colours >> format;
    EXPECT_EQ(format, "GIF");
    EXPECT_EQ(mode, "P");
    // More than 16 colours shows that the palette was drawn from the picture and not cut to a
    // small fixed set.
    EXPECT_GT(colours, 16);
    EXPECT_LE(colours, 256);
    // 600 x 400 already fits and keeps its size; the preview is 240 wide and 400 * 240 / 600 = 160
    // high.
    EXPECT_EQ(w, letter == u'W' ? 600 : 240);
    EXPECT_EQ(h, letter == u'W' ? 400 : 160);
  }
}

TEST_F(ImportWizardTest, SoundsAreConvertedToTheChosenSettingsOrCopied) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakeTone(src / "studio.wav", 22050, 16, 1.0);
  MakeTone(src / "bip.wav", 11025, 8, 0.5);
  AddFile(src / "studio.wav");
  AddFile(src / "bip.wav");
  Classify();
  // A copy of the key, not a reference, because the preparation rewrites the item in place.
  const std::u16string oldKey = list_[0]->m_szKey;
  Prepare();
  EXPECT_TRUE(ui_.messages.empty());
  const kvshx::CImportItem& converted = *list_[0];
  ASSERT_EQ(converted.m_bPrepared, 1);
  EXPECT_NE(converted.m_szKey, oldKey);
  // 22050 Hz, 16 bits becomes the phone's best PCM: 11025 Hz, one channel, 8 bits, which WAV
  // stores unsigned.
  EXPECT_EQ(Probe(FileOf(converted, u'W')), "pcm_u8 11025 1 8");
  EXPECT_EQ(ReadAll(FileOf(converted, u'T')), ReadAll(FileOf(converted, u'W')));
  EXPECT_EQ(ReadAll(FileOf(converted, u'O')), ReadAll(FileOf(converted, u'W')));
  EXPECT_EQ(converted.m_nFileSize, std::int32_t(std::filesystem::file_size(FileOf(converted, u'W'))));
  const kvshx::CImportItem& copied = *list_[1];
  ASSERT_EQ(copied.m_bPrepared, 1);
  // This sound already suits the phone, so its bytes must arrive as they were and not be encoded
  // again.
  EXPECT_EQ(ReadAll(FileOf(copied, u'T')), ReadAll(src / "bip.wav"));
}

TEST_F(ImportWizardTest, AConvertedSoundOneByteOverTheLimitIsDroppedWithTheLimitInKilobytes) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakeTone(src / "studio.wav", 22050, 16, 2.0);
  AddFile(src / "studio.wav");
  Classify();
  Prepare();
  ASSERT_EQ(list_[0]->m_bPrepared, 1);
  // The first pass only measures the converted file. The second phone's limit is then set one byte
  // below it, which tests the exact edge whatever the size of the header.
  const std::uint32_t convertedSize = std::uint32_t(list_[0]->m_nFileSize);

  auto record = importtest::PhoneRecord();
  record->Formats[3].MaxBytes = convertedSize - 1;
  StartOverWith(*record);
  AddFile(src / "studio.wav");
  Classify();
  // The sound is still accepted at this point; it is dropped during the preparation, once it has
  // been converted.
  ASSERT_EQ(list_[0]->m_bAccepted, 1);
  Prepare();
  EXPECT_EQ(list_[0]->m_bAccepted, 0);
  EXPECT_EQ(list_[0]->m_bPrepared, 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  std::u16string expected = Text(it::kTooLargeForPhone);
  // The limit is told in whole kilobytes, cut down. Two seconds at 11025 bytes a second are about
  // 22050 bytes, so the text says 21.
  expected.replace(expected.find(u"%ld"), 3, plat::Utf8ToWide(std::to_string((convertedSize - 1) / 1024)));
  EXPECT_EQ(ui_.messages[0].text, expected);
  EXPECT_EQ(ui_.messages[0].icon, plat::ui::MB_ICONEXCLAMATION);
  // Only the item's own two copies stay.
  EXPECT_EQ(NamesIn(folder_).size(), 2u);
}

TEST_F(ImportWizardTest, BadFilesAreRefusedOrDroppedAndTheOthersGoOn) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  std::ofstream(src / "lettre.jpg") << "Ceci n'est pas une image.\n";
  std::ofstream(src / "vide.wav");
  WriteHugePngHeader(src / "immense.png");
  MakePicture(src / "bon.jpg", 64, 48);
  for (const char* f : {"lettre.jpg", "vide.wav", "immense.png", "bon.jpg"}) AddFile(src / f);
  // Taken before the wizard runs, to be compared once the preparation is over.
  const std::set<std::string> outsideBefore = NamesIn(outside_);
  const std::string keptBefore = ReadAll(outside_ / "keep.txt");
  kvshx::CDropWizard& wizard = Classify();
  EXPECT_EQ(wizard.Rows()[0].state, Text(it::kForbidden));
  EXPECT_EQ(wizard.Rows()[1].state, Text(it::kForbidden));
  // The huge picture is listed (its header is all that is read) with its remark.
  EXPECT_EQ(wizard.Rows()[2].remark, Text(it::kTooWideAndHigh));
  Prepare();
  // It cannot be held: dropped with its message, the next one prepared.
  EXPECT_EQ(list_[2]->m_bAccepted, 0);
  EXPECT_EQ(list_[2]->m_bPrepared, 0);
  ASSERT_EQ(ui_.messages.size(), 1u);
  // The message must name the work file, so that the user can tell which of the files was dropped.
  EXPECT_NE(ui_.messages[0].text.find(list_[2]->m_szWorkName), std::u16string::npos);
  EXPECT_EQ(list_[3]->m_bPrepared, 1);
  // A dropped file does not stop the pass: the wizard still closes once, with the same code as
  // when all goes well.
  EXPECT_EQ(closeCodes_, std::vector<int>{1});
  // Nothing outside the cache's temporary folder changed, and inside it only the wizard's names.
  EXPECT_EQ(NamesIn(outside_), outsideBefore);
  EXPECT_EQ(ReadAll(outside_ / "keep.txt"), keptBefore);
  for (const std::string& name : NamesIn(folder_)) {
    EXPECT_TRUE(name[0] == 'W' || name[0] == 'O' || name[0] == 'T' || name[0] == 'M') << name;
  }
}

TEST_F(ImportWizardTest, TheExtensionsOwnNoteAndBoxesAreShownAndAnswered) {
  nuvtest::UiDriver ui;
  auto record = importtest::PhoneRecord();
  // The box gives this limit in whole kilobytes: 5000 / 1024 is 4, the "(4 Ko)" looked for below.
  record->Formats[3].MaxBytes = 5000;  // less than a second at 11025 Hz
  UsePhone(*record);
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakeTone(src / "studio.wav", 22050, 16, 2.0);
  std::ofstream(src / "clip.3gp") << std::string(700, 'v');
  AddFile(src / "studio.wav");
  AddFile(src / "clip.3gp");
  app_->m_bDirectXUsable = 0;
  app_->m_bNoDirectXWarning = 0;
  kvshx::CDropWizard wizard;  // the extension's own boxes and dialogs
  wizard.SetImportList(&list_);
  wizard.SetPhoneName(importtest::kPhone);
  bool closed = false;
  wizard.SetCloseHandler([&closed](int code) { closed = code == 1; });
  std::string note;
  // Initialise does not return while the note is open, so the note is read, ticked and closed in
  // the second function, which runs while the first is waiting.
  ui.RunModal([&] { return wizard.Initialise(); },
              [&] {
                note = ui.Active().GetDlgItemText(1100);
                ui.SetCheck(1101, true);
                ui.Click(1);
              });
  EXPECT_NE(note.find("DirectX 8 minimum"), std::string::npos) << note;
  EXPECT_EQ(app_->m_bNoDirectXWarning, 1);

  // The answer is set beforehand, because the box opens in the middle of the preparation.
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  wizard.StartPreparation();
  // The preparation moves on only as messages are pumped. The bound turns a wizard that never
  // closes into a failed check instead of a test that hangs.
  for (int round = 0; round < 1000 && !closed; ++round) ui.Pump();
  ASSERT_TRUE(closed);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  const nuvtest::MessageBoxRecord& box = ui.MessageBoxes()[0];
  EXPECT_EQ(box.caption, "Dravinsel Multimedia");
  EXPECT_TRUE(box.topmost);
  // The mask keeps only the icon bits of the style, so the buttons chosen for the box do not
  // matter.
  EXPECT_EQ(box.style & 0xF0u, plat::ui::MB_ICONEXCLAMATION);
  EXPECT_NE(box.text.find("(4 Ko)"), std::string::npos) << box.text;
  EXPECT_EQ(list_[0]->m_bAccepted, 0);
  // The clip goes as it is: its transfer file is its work file.
  ASSERT_EQ(list_[1]->m_bPrepared, 1);
  EXPECT_EQ(ReadAll(FileOf(*list_[1], u'T')), std::string(700, 'v'));
}

TEST_F(ImportWizardTest, TheUsersOwnSoundSettingsComeBeforeThePhonesBest) {
  const auto src = dir_ / "src";
  std::filesystem::create_directories(src);
  MakeTone(src / "studio.wav", 22050, 16, 0.5);
  AddFile(src / "studio.wav");
  // These settings differ from the phone's best PCM in both rate and sample size, so the result
  // below can only come from them.
  app_->m_nAudioEncoderId = 8;
  app_->m_nAudioSamplesPerSec = 8000;
  app_->m_wAudioBitsPerSample = 16;
  app_->m_wAudioChannels = 1;
  Classify();
  Prepare();
  ASSERT_EQ(list_[0]->m_bPrepared, 1);
  EXPECT_EQ(Probe(FileOf(*list_[0], u'W')), "pcm_s16le 8000 1 16");
}

TEST_F(ImportWizardTest, NewKeysNeverNameFilesTheFolderAlreadyHolds) {
  // The drop target's copies of this second (and the next few) hold keys 001 and 002.
  const unsigned now = unsigned(std::time(nullptr));
  // A key ends with the time in hexadecimal. Covering seven seconds, from one before to five
  // after, makes the names meet the new key even if the clock ticks on before MakeNewKey runs.
  for (unsigned t = now - 1; t <= now + 5; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "W001-%X.JPG", t);
    std::ofstream(folder_ / name) << "drop";
    // The second number is held by an "M" file and not a "W" one, so a key counts as taken
    // whichever of these two letters uses it.
    std::snprintf(name, sizeof name, "M002-%X.JPG", t);
    std::ofstream(folder_ / name) << "drop";
  }
  kvshx::CDropWizard wizard;
  const std::u16string folder = plat::Utf8ToWide(folder_.string() + "/");
  const std::u16string key = wizard.MakeNewKey(folder, u".JPG");
  EXPECT_EQ(key.substr(0, 4), u"003-");
  // Another extension does not meet them.
  EXPECT_EQ(wizard.MakeNewKey(folder, u".WAV").substr(0, 4), u"004-");
}

TEST_F(ImportWizardTest, APhoneRecordWithoutATitleLimitKeepsThirtyCharactersOfEachName) {
  auto record = importtest::PhoneRecord();
  // With no limit in the record, 30 characters are kept. "Coucher de soleil sur la plage" is
  // exactly 30, so the cut falls just before the next space.
  record->ModelValue = 0;
  UsePhone(*record);
  const std::filesystem::path photo = dir_ / "Coucher de soleil sur la plage de Biarritz.jpg";
  MakePicture(photo, 64, 48);
  AddFile(photo);
  kvshx::CDropWizard& wizard = Classify();
  EXPECT_EQ(list_[0]->m_nMaxTitleLength, 30);
  EXPECT_EQ(list_[0]->m_szTitle, u"Coucher de soleil sur la plage");
  EXPECT_EQ(wizard.Rows().at(0).file, u"Coucher de soleil sur la plage.jpg");
}

// Fitting needs no phone, folder or wizard, so this test uses no fixture. Results are cut down,
// then raised to at least one pixel: 1 * 240 / 10000 would be 0 and becomes 1.
TEST(PictureFit, ReducesInProportionUntilBothSidesFit) {
  struct Case {
    kvshx::CResolution picture, limit, fitted;
  };
  const std::vector<Case> cases = {
      {{2000, 1900}, {1280, 960}, {1010, 960}},   // the height decides, not the longer side
      {{1900, 2000}, {960, 1280}, {960, 1010}},   // portrait: the width decides
      {{3000, 2000}, {240, 320}, {240, 160}},
      {{640, 480}, {640, 480}, {640, 480}},       // fits: kept
      {{100, 50}, {1280, 960}, {100, 50}},        // never enlarged
      {{10000, 1}, {240, 320}, {240, 1}},         // at least one pixel
      {{1, 10000}, {240, 320}, {1, 320}},
  };
  for (const Case& c : cases) {
    const kvshx::CResolution fitted = kvshx::FitPictureInto(c.picture, c.limit);
    EXPECT_EQ(fitted, c.fitted) << c.picture.width << "x" << c.picture.height;
    // The smallest result is one pixel, so a limit below one is counted as one.
    EXPECT_LE(fitted.width, std::max(c.limit.width, 1));
    EXPECT_LE(fitted.height, std::max(c.limit.height, 1));
  }
}

}  // namespace
