// The picture pane with its host and the media cache: opening the picture
// the host selects (through a private copy), the object's cache states and
// the view stored with a modified picture, the three files of a save read
// back by PIL with the record updated, the question before saving, what a
// failed write or a failed repository save leaves, and the import item's
// path. The host is a fake of either kind, the cache a phone held in
// memory; the phone's capabilities come from a model driver's record.
#include <gtest/gtest.h>

#include <QCursor>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/InterfaceArt.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/NSButton.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSSurface.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/WindowState.h"
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/UiTypes.h"
#include "testing/CachedOracle.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace {

using kvshx::CPictures;
using kvshxtest::FakeCachedPicture;
using kvshxtest::FakeViewHost;

// The JPEG entry of the phone's record takes its byte limit from here and the save test measures
// the written files against the same constant, so both sides move together when it changes.
constexpr std::uint32_t kJpegLimit = 30000;

// The extension may list several endings in one string, separated by semicolons, as ".JPG;.JPEG"
// does. All formats share the 1280 × 1024 bound, which is also the largest size SavePhoneDriver
// lists.
void SetSaveFormat(KvsFormatRecord& f, std::uint32_t id, const char* extension, std::uint32_t maxBytes,
                   std::uint32_t isDefault, std::uint32_t enabled) {
  // Clearing first is what ends the extension with a zero: the strncpy below copies at most one
  // byte less than the field holds, so the last byte keeps the zero written here and a longer text
  // is cut, not left open.
  std::memset(&f, 0, sizeof f);
  f.FormatId = id;
  f.Category = 1;
  std::strncpy(f.Extension, extension, sizeof f.Extension - 1);
  f.MaxBytes = maxBytes;
  f.MaxWidth = 1280;
  f.MaxHeight = 1024;
  f.IsDefault = isDefault;
  f.Convertible = enabled;
}

// A phone with a 240 × 320 screen, pictures up to 1280 × 1024, JPEG under
// 30 Ko (its default picture format), GIF and PNG; `resolutions` false
// gives a model that lists none.
std::unique_ptr<KvsDrvInfoRecord> SavePhoneDriver(bool resolutions = true) {
  auto d = std::make_unique<KvsDrvInfoRecord>();
  // The record is cleared as raw bytes, so whatever is not set below reads as zero. The size field
  // has to be written after this, or the clearing would wipe it.
  std::memset(d.get(), 0, sizeof(KvsDrvInfoRecord));
  d->cbSize = sizeof(KvsDrvInfoRecord);
  // The edges span 270 − 30 = 240 by 380 − 60 = 320, the same as the first size listed below. They
  // are set in both kinds of record, yet the limits test expects 960 × 1280 from the record
  // without sizes, so these edges alone do not decide what the canvas reports.
  d->ScreenLeft = 30;
  d->ScreenTop = 60;
  d->ScreenRight = 270;
  d->ScreenBottom = 380;
  // When this block is skipped SizeCount stays 0 from the clearing, which is how the record says
  // that the model lists no resolutions.
  if (resolutions) {
    d->SizeCount = 3;
    const std::uint32_t widths[] = {240, 1280, 640}, heights[] = {320, 1024, 480};
    for (int i = 0; i < 3; ++i) d->SizeWidths[i] = widths[i], d->SizeHeights[i] = heights[i];
    // Read as positions in the two arrays above, these pick 240 × 320, then 640 × 480 twice, then
    // 1280 × 1024. The limits test expects the first of them as the screen and the last as the
    // largest picture.
    d->SizeIndexes[0] = 0;
    d->SizeIndexes[1] = 2;
    d->SizeIndexes[2] = 2;
    d->SizeIndexes[3] = 1;
  }
  // The count has to match the entries filled below. The fifth argument marks the JPEG entry as
  // the default, and the last one leaves Convertible at 0 for PNG; a picture named .png can still
  // be saved under its own type, as the half-transparency test does.
  d->FormatCount = 3;
  SetSaveFormat(d->Formats[0], 100, ".JPG;.JPEG", kJpegLimit, 1, 1);
  SetSaveFormat(d->Formats[1], 104, ".GIF", 400000, 0, 1);
  SetSaveFormat(d->Formats[2], 103, ".PNG", 400000, 0, 0);
  return d;
}

// What PIL says of a picture file: "FORMAT mode width height dpiX colours"
// (dpi "-" when the file has none, colours only for palette pictures).
std::string PilOf(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
       "dpi = im.info.get('dpi')\n"
       "d = '-' if dpi is None else str(int(round(float(dpi[0]))))\n"
       "c = '' if im.mode != 'P' else ' ' + str(len(im.getcolors(256)))\n"
       "print(im.format, im.mode, im.size[0], im.size[1], d + c)",
       file.string()},
      scratch);
  // Python's print ends the line with a newline, which would make each exact comparison with the
  // expected text fail, so the line ends are cut here.
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A failed run comes back as text as well. It cannot equal an expected description, so the
  // comparison in the test fails and prints PIL's own reason beside it.
  return run.exitCode == 0 ? out : "error: " + run.err;
}

// A photo-like picture written by PIL: gradients with some noise, the same
// for the same size, quality and dpi, so it is drawn once a run and copied
// after (testing/CachedOracle.h; PIL's start-up and its pixel loop were most
// of this suite's time).
void MakePilPhoto(const std::filesystem::path& file, int width, int height, int quality, int dpi,
                  const std::filesystem::path& scratch) {
  // Reusing an earlier run is sound only because the script seeds its random numbers with a
  // constant: the bytes depend on width, height, quality and dpi alone. The remainder by 256 wraps
  // the brightest values: at x = 319 of 320, red is 254 plus noise up to 8, so 262 becomes 6.
  const auto run = nuvtest::RunOracleCached(
      {"/usr/bin/python3", "-c",
       "import sys, random\nfrom PIL import Image\n"
       "w, h, q, d = (int(v) for v in sys.argv[1:5])\nrandom.seed(5)\n"
       "im = Image.new('RGB', (w, h))\n"
       "im.putdata([((x * 255 // w + random.randint(0, 8)) % 256, (y * 255 // h) % 256, "
       "(x + y + random.randint(0, 8)) % 256) for y in range(h) for x in range(w)])\n"
       "im.save(sys.argv[5], quality=q, dpi=(d, d))",
       std::to_string(width), std::to_string(height), std::to_string(quality), std::to_string(dpi), file.string()},
      scratch);
  ASSERT_EQ(run.exitCode, 0) << run.err;
}

std::string FileBytes(const std::filesystem::path& file) { return nuvtest::ReadWholeFile(file); }

// Lays out a data root with a cache folder holding "temp" for the pane's private copies and
// "Pictures" for the cached files, and puts the fake cache and one known phone behind the
// application's singletons. Tests add a picture with AddPicture, make a pane with MakePane and
// drive it through the fake host with the notification built by Select. The singletons hold raw
// pointers to members of this object, so TearDown has to undo SetUp before those members go.
class PictureCacheSaveTest : public nuvtest::DataRootFixture {
 protected:
  // The base class runs first because Folder() is built on its data root. The device is filled
  // before the lookup that hands it out is installed.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)kvshxtest::EditorTestUi();
    own_ = kvshx::CResourceModule::LoadOwn();
    app_ = kvshx::CAppDatas::GetInstance();
    // The application object receives plain pointers here and on the next line. The fixture stays
    // the owner of the module and of the cache, and both have to outlive the singleton, which
    // TearDown deletes.
    app_->SetModuleInstance(own_.get());
    app_->SetLibraries(nullptr, &cache_);
    std::filesystem::create_directories(Folder() / "temp");
    std::filesystem::create_directories(Folder() / "Pictures");
    cache_.tempFolder = Folder() / "temp";
    driver_ = SavePhoneDriver();
    device_.FillFromDriver(*driver_);
    // The call gives back the lookup that was in place, kept for TearDown. The lambda captures
    // this fixture and returns the address of device_, so a test that fills device_ again changes
    // what the next pane is told about "My phone"; under another name the lookup answers null.
    previous_ = kvshx::SetDeviceLookup(
        [this](std::u16string_view name) -> const kvshx::CDevice* { return name == u"My phone" ? &device_ : nullptr; });
  }
  void TearDown() override {
    // The lookup goes back first because the installed one captures this fixture. The singleton is
    // deleted next, while the cache and the module it points to still exist, and the recorded
    // message boxes are cleared since the test UI is shared between tests.
    kvshx::SetDeviceLookup(previous_);
    kvshx::CAppDatas::DeleteInstance();
    kvshxtest::EditorTestUi().ClearRecords();
    DataRootFixture::TearDown();
  }

  [[nodiscard]] std::filesystem::path Folder() const { return dataRoot() / "cache"; }
  [[nodiscard]] std::filesystem::path Pictures() const { return Folder() / "Pictures"; }

  // A cached picture of the phone: its work file, and the record.
  std::filesystem::path AddPicture(const std::u16string& id, const std::string& name, int width, int height,
                                   FakeCachedPicture record = {}) {
    const std::filesystem::path work = Pictures() / ("W" + name);
    // Quality 30 keeps the pictures small, and the save test asserts that an 800 × 600 one starts
    // below the phone's JPEG limit. The 300 dpi differ from the 96 a save writes, so a file that
    // was not rewritten is told apart by its resolution.
    MakePilPhoto(work, width, height, 30, 300, dataRoot());
    record.screenName = plat::Utf8ToWide(name);
    // The whole record is replaced, counters included, so adding the same id again in a loop
    // starts the case from a fresh record and a fresh work file.
    cache_.objects[id] = record;
    return work;
  }
  // A cached picture in that cache state, its work file missing or held
  // by another program (flock) when asked; the holder's descriptor (-1 none).
  struct StatedPicture {
    std::filesystem::path work;
    int holder = -1;
    ~StatedPicture() {
      if (holder >= 0) ::close(holder);
    }
  };
  // Returns nothing so that it can use a fatal assertion; callers wrap it in
  // ASSERT_NO_FATAL_FAILURE, without which a failure here would let them carry on. A picture
  // cannot be both missing and held, as the open below would fail; no case asks for it.
  void AddPictureInState(StatedPicture& out, const std::u16string& id, const std::string& name, int width, int height,
                         std::uint32_t cacheState, bool withFile, bool held) {
    FakeCachedPicture record;
    record.cacheState = cacheState;
    out.work = AddPicture(id, name, width, height, record);
    // AddPicture has just written the file, so the missing state is made by taking it away again.
    // The record stays in the cache.
    if (!withFile) std::filesystem::remove(out.work);
    if (held) {
      // An flock lock belongs to the open file description, not to the process, so this second
      // opening conflicts with one the pane makes in the same process and stands in for another
      // program. O_CLOEXEC keeps the Python runs from inheriting the descriptor, which would hold
      // the lock beyond the close.
      out.holder = ::open(out.work.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(out.holder, LOCK_EX), 0);
    }
  }
  // The notification of the folder view selecting the picture.
  static kvshx::CViewNotification Select(const std::filesystem::path& work, const std::u16string& id,
                                         const std::string& name, std::uint32_t code = CPictures::kNotifySelect,
                                         std::uint32_t flag = 0) {
    kvshx::CViewNotification n;
    // Drops the first letter of the file name and keeps the extension: "Wphoto.jpg" gives
    // "photo.jpg". The extension is removed later, for the preview name alone. An empty file name
    // would make substr throw.
    const std::string stem = work.filename().string().substr(1);
    n.m_Texts = {plat::Utf8ToWide(work.string()), plat::Utf8ToWide("T" + stem),
                 plat::Utf8ToWide((work.parent_path() / ("M" + std::filesystem::path(stem).stem().string() + ".GIF")).string()),
                 id, u"My phone", plat::Utf8ToWide(name)};
    n.m_nCode = code;
    n.m_nValue3 = flag;
    return n;
  }
  // The pane keeps the host's address and the host keeps the pane as its listener. Tests with a
  // local host declare it before the pane, so the pane is destroyed first.
  std::unique_ptr<CPictures> MakePane(FakeViewHost& host) {
    auto pane = std::make_unique<CPictures>(&host, 0);
    // A fixed canvas of 560 × 300 makes the positions and sizes the tests check independent of the
    // pane's own layout. The test of the painted canvas skips this helper because the layout is
    // what it looks at.
    pane->SetEditWindowSize(560, 300);
    return pane;
  }

  // Owned here and lent to the application object as a plain pointer.
  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  kvshxtest::FakePictureCache cache_;
  std::unique_ptr<KvsDrvInfoRecord> driver_;
  kvshx::CDevice device_;
  // The lookup that was installed before SetUp, put back by TearDown.
  kvshx::DeviceLookup previous_;
};

// No picture is opened here: the limits are checked right after construction, so the constructor
// has to ask the host for its phone and look the phone up. A record without sizes gives 960 × 1280
// for the screen and for the largest picture alike.
TEST_F(PictureCacheSaveTest, TheHostsPhoneSetsTheScreenAndTheLargestPictureAndAPhoneWithoutResolutionsTheDefault) {
  struct LimitsCase {
    const char* name;
    bool resolutions;
    int screenW, screenH, maxW, maxH;
  };
  const LimitsCase cases[] = {
      {"a listed phone", true, 240, 320, 1280, 1024},
      {"a phone without resolutions", false, 960, 1280, 960, 1280},
  };
  for (const LimitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is rebuilt and the device filled again before the pane exists, since the pane
    // reads the phone when it is made.
    driver_ = SavePhoneDriver(c.resolutions);
    device_.FillFromDriver(*driver_);
    FakeViewHost host;
    CPictures pane(&host, 0);
    EXPECT_EQ(pane.GetCanvas().get_ScreenResWidth(), c.screenW);
    EXPECT_EQ(pane.GetCanvas().get_ScreenResHeight(), c.screenH);
    EXPECT_EQ(pane.GetCanvas().get_MaxResWidth(), c.maxW);
    EXPECT_EQ(pane.GetCanvas().get_MaxResHeight(), c.maxH);
    EXPECT_EQ(host.Listener(), &pane) << "the pane listens to its host";
  }
  // The lookup returns null for this name, and the limit stays at 0 instead of taking the 960 ×
  // 1280 default that a known phone without sizes gets.
  FakeViewHost elsewhere;
  elsewhere.phoneName = u"Another phone";
  CPictures unknown(&elsewhere, 0);
  EXPECT_EQ(unknown.GetCanvas().get_MaxResWidth(), 0) << "an unknown phone leaves the limits unset";
}

// Follows one picture from the selection to the close. The pane reads a copy in the cache's temp
// folder, so the work file itself is neither changed nor removed by opening and closing.
TEST_F(PictureCacheSaveTest, OpeningReadsAPrivateCopyAndClosingRemovesIt) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  FakeViewHost host;
  auto pane = MakePane(host);
  // A pane can be made without a host. It is sent nothing here and stands beside the others for
  // the length of the test.
  auto second = std::make_unique<CPictures>(nullptr, 0);
  host.Notify(Select(work, u"OID1", "photo.jpg"));
  ASSERT_TRUE(pane->IsPictureShown());
  const std::filesystem::path copy = pane->GetTemporaryCopy();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy.parent_path(), Folder() / "temp");
  EXPECT_EQ(pane->GetReadPath(), copy);
  // Compared byte for byte, so the copy must be the file itself and not a picture decoded and
  // written again.
  EXPECT_EQ(FileBytes(copy), FileBytes(work));
  EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none)
      << "the copy is private";
  EXPECT_TRUE(pane->GetEnableStates().rotateLeft);
  EXPECT_TRUE(pane->GetEnableStates().save);
  EXPECT_EQ(pane->m_bExportAllowed, 1);

  // A second pane of another view within the same second gets its own copy.
  FakeViewHost other;
  auto third = MakePane(other);
  other.Notify(Select(work, u"OID1", "photo.jpg"));
  // Both panes opened the same work file into the same temp folder, so a name made from the
  // picture and the time alone would collide and the second pane would overwrite or remove the
  // first one's copy.
  EXPECT_NE(third->GetTemporaryCopy(), copy);
  EXPECT_TRUE(std::filesystem::exists(copy));

  // The close notification carries just its code and no texts; the pane has to know by itself
  // which copy to remove.
  kvshx::CViewNotification close;
  close.m_nCode = CPictures::kNotifyClose;
  host.Notify(close);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(pane->IsPictureShown());
  EXPECT_FALSE(pane->GetEnableStates().rotateLeft);
  EXPECT_TRUE(std::filesystem::exists(work)) << "the work file stays";
}

// Covers two ways a notification must leave the pane alone: the same object is selected again, or
// the sender is not the pane's host. An unchanged copy path and a modified mark still set show
// that nothing was loaded again.
TEST_F(PictureCacheSaveTest, TheSameObjectSelectedAgainIsNotReopenedAndOtherViewsAreNotHeard) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  FakeViewHost host, stranger;
  auto pane = MakePane(host);
  host.Notify(Select(work, u"OID1", "photo.jpg"));
  const auto copy = pane->GetTemporaryCopy();
  // The unsaved turn is what makes a reload visible: opening the picture again would either bring
  // up the question or lose the modified mark, and both are checked.
  pane->RotateRight();
  ASSERT_TRUE(pane->IsModified());

  for (std::uint32_t code : {CPictures::kNotifySelect, CPictures::kNotifySelectAgain}) {
    host.Notify(Select(work, u"OID1", "photo.jpg", code, 0));
    EXPECT_EQ(pane->GetTemporaryCopy(), copy) << code;
    EXPECT_TRUE(pane->IsModified()) << "no question, no reload: " << code;
  }
  // The other view's notifier is not the pane's host.
  stranger.SetListener(pane.get());
  stranger.Notify(Select(work, u"OID2", "other.jpg", CPictures::kNotifyOpen));
  kvshx::CViewNotification close;
  close.m_nCode = CPictures::kNotifyClose;
  stranger.Notify(close);
  EXPECT_TRUE(pane->IsPictureShown());
  EXPECT_EQ(pane->GetTemporaryCopy(), copy);
  EXPECT_TRUE(kvshxtest::EditorTestUi().MessageBoxes().empty());
  // Clears the modified mark so that no question about unsaved changes comes up when the pane is
  // destroyed.
  pane->SetModified(false, false);
}

// Rotates an 800 × 600 picture, fits the frame to the screen's shape and saves. The work file
// keeps the whole turned picture, the transferred file holds the frame's crop, and the preview is
// a GIF of the screen's size. The record must end up describing the transferred file and the view.
TEST_F(PictureCacheSaveTest, ASaveWritesTheThreeFilesForThePhoneAndUpdatesTheRecord) {
  struct SaveCase {
    const char* name;
    std::uint32_t syncState;
    std::uint32_t cacheAfter, syncAfter;
    int setModifiedCalls;
  };
  // A picture that was not archived is marked modified through one SetModified call on its record.
  // An archived one takes the other road: it becomes new in the cache and waits to be sent, with
  // no such call.
  const SaveCase cases[] = {
      {"a cached picture is marked modified", 0, kvshx::kCacheStateModified, 0, 1},
      {"an archived picture is new and to be sent", kvshx::kSyncStateArchived, kvshx::kCacheStateNew,
       kvshx::kSyncStateToSync, 0},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCachedPicture record;
    record.syncState = c.syncState;
    const auto work = AddPicture(u"OID1", "photo.jpg", 800, 600, record);
    // Checks the test's own input. A work file already above the limit would have to be squeezed,
    // and the size checks after the save would then test something else.
    ASSERT_LT(std::filesystem::file_size(work), kJpegLimit);
    FakeViewHost host;
    auto pane = MakePane(host);
    // The pending name is given before the picture is selected and reaches the record with the
    // save; the record held "photo.jpg" until then.
    pane->SetPendingScreenName(u"renamed.jpg");
    host.Notify(Select(work, u"OID1", "photo.jpg"));
    ASSERT_TRUE(pane->IsPictureShown());
    EXPECT_EQ(pane->IsArchived(), c.syncState != 0);
    pane->RotateRight();
    pane->ToggleAutoFit();  // the frame takes the screen's shape
    // Read from the pane instead of written as constants, because the frame's size follows from
    // the fit. The transferred file and the stored selection are then checked against the same two
    // numbers.
    const int frameW = int(pane->GetCanvas().GetFrame().GetWidth());
    const int frameH = int(pane->GetCanvas().GetFrame().GetHeight());
    ASSERT_GT(frameW, 0);

    EXPECT_EQ(pane->Save_Picture(true, false, true), 1);
    const auto transferred = Pictures() / "Tphoto.jpg";
    const auto preview = Pictures() / "Mphoto.GIF";
    // The editor works at the in-memory picture's 96 dpi, whatever the file said.
    EXPECT_EQ(PilOf(work, dataRoot()), "JPEG RGB 600 800 96");
    EXPECT_EQ(PilOf(transferred, dataRoot()), "JPEG RGB " + std::to_string(frameW) + " " + std::to_string(frameH) + " 96");
    const std::string shown = PilOf(preview, dataRoot());
    // The first 16 characters are "GIF P 240 320 - ", the format, mode, screen size and missing
    // dpi. What follows the last space is the number of colours, which may vary, so it is held to
    // an upper bound alone.
    EXPECT_EQ(shown.substr(0, 16), "GIF P 240 320 - ") << shown;
    EXPECT_LE(std::stoi(shown.substr(shown.rfind(' ') + 1)), 256) << shown;
    EXPECT_LE(std::filesystem::file_size(work), kJpegLimit);
    EXPECT_LE(std::filesystem::file_size(transferred), kJpegLimit);

    const FakeCachedPicture& after = cache_.objects[u"OID1"];
    // The state is a set of bits, so it is masked: the expected one must be there, whichever
    // others the record carries.
    EXPECT_EQ(after.cacheState & c.cacheAfter, c.cacheAfter);
    EXPECT_EQ(after.syncState, c.syncAfter);
    EXPECT_EQ(after.modifiedCalls, c.setModifiedCalls);
    // The record's size is that of the transferred file, not of the larger work file.
    EXPECT_EQ(after.fileSize, std::filesystem::file_size(transferred));
    EXPECT_EQ(after.screenName, u"renamed.jpg");
    EXPECT_TRUE(after.extraInfos);
    EXPECT_EQ(after.selectionWidth, std::uint32_t(frameW));
    EXPECT_EQ(after.selectionHeight, std::uint32_t(frameH));
    EXPECT_EQ(after.selectionX, 0);
    EXPECT_DOUBLE_EQ(after.zoom, pane->GetZoomValue());
    EXPECT_EQ(cache_.updateConfigCalls, 1);
    EXPECT_EQ(host.refreshCalls, 1);
    EXPECT_EQ(host.cacheErrors, 0);
    // The cache lives as long as the fixture while the host is new in each round, so this counter
    // has to be set back by hand for the next case to count from zero.
    cache_.updateConfigCalls = 0;
    pane->SetModified(false, false);
  }
}

// The record carries a zoom, an offset and a frame that differ from what a fresh opening gives, so
// each value can be seen to come from the cache. The cancel button is on although nothing was
// changed in this session, since the stored picture itself is a modified one; the modified mark
// stays off.
TEST_F(PictureCacheSaveTest, AModifiedPictureReopensWithItsStoredView) {
  FakeCachedPicture record;
  record.cacheState = kvshx::kCacheStateModified;
  record.extraInfos = true;
  record.zoom = 0.5;
  record.offsetX = -12;
  record.offsetY = 7;
  record.selectionWidth = 120;
  record.selectionHeight = 90;
  const auto work = AddPicture(u"OID1", "photo.jpg", 400, 300, record);
  FakeViewHost host;
  auto pane = MakePane(host);
  host.Notify(Select(work, u"OID1", "photo.jpg"));
  EXPECT_FLOAT_EQ(pane->GetZoomValue(), 0.5f);
  EXPECT_FLOAT_EQ(pane->GetCanvas().GetPicture().GetZoom(), 0.5f);
  EXPECT_FLOAT_EQ(pane->GetCanvas().GetPicture().GetOffsetX(), -12.0f);
  EXPECT_FLOAT_EQ(pane->GetCanvas().GetPicture().GetOffsetY(), 7.0f);
  EXPECT_FLOAT_EQ(pane->GetCanvas().GetFrame().GetWidth(), 120.0f);
  EXPECT_FLOAT_EQ(pane->GetCanvas().GetFrame().GetHeight(), 90.0f);
  EXPECT_TRUE(pane->GetEnableStates().cancelAll);
  EXPECT_FALSE(pane->IsModified());
}

// Each row combines a cache state, the presence of the file and a foreign lock. A picture held
// elsewhere is shown but can be neither turned nor deleted; one marked for deletion is shown
// read-only with its button still on. A missing file can be removed when it was not downloaded,
// but not when it is already marked.
TEST_F(PictureCacheSaveTest, TheStatesOfAnObjectDecideWhatThePaneAllows) {
  struct StateCase {
    const char* name;
    std::uint32_t cacheState;
    bool withFile;
    bool held;  // another program holds the work file
    bool shown, deleted, notDownloaded, openElsewhere, rotate, remove;
  };
  const StateCase cases[] = {
      {"plain", 0, true, false, true, false, false, false, true, true},
      {"marked for deletion", kvshx::kCacheStateToDelete, true, false, true, true, false, false, false, true},
      {"held by another program", 0, true, true, true, false, false, true, false, false},
      {"not downloaded", kvshx::kCacheStateNotDownloaded, false, false, false, false, true, false, false, true},
      {"missing and marked for deletion", kvshx::kCacheStateToDelete, false, false, false, true, false, false, false,
       false},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop and before the pane, so the lock is given up at the end of each
    // round, after the pane is gone and before the next round writes the same work file.
    StatedPicture picture;
    ASSERT_NO_FATAL_FAILURE(AddPictureInState(picture, u"OID1", "photo.jpg", 320, 240, c.cacheState, c.withFile, c.held));
    const std::filesystem::path& work = picture.work;
    FakeViewHost host;
    auto pane = MakePane(host);
    host.Notify(Select(work, u"OID1", "photo.jpg"));
    EXPECT_EQ(pane->IsPictureShown(), c.shown);
    EXPECT_EQ(pane->IsDeleted(), c.deleted);
    // Read-only follows the deletion mark alone. A picture held by another program is not reported
    // as read-only, although it cannot be edited either.
    EXPECT_EQ(pane->IsReadOnly(), c.deleted);
    EXPECT_EQ(pane->IsNotDownloaded(), c.notDownloaded);
    EXPECT_EQ(pane->IsOpenElsewhere(), c.openElsewhere);
    EXPECT_EQ(pane->GetEnableStates().rotateLeft, c.rotate);
    EXPECT_EQ(pane->GetEnableStates().remove, c.remove);
    EXPECT_EQ(pane->GetDeleteLookChanges(), c.deleted ? 1 : 0);
  }
}

// The mark reaches the pane by two roads: a refresh notification, after which the pane reads the
// state from the cache, and the deleted and restored notifications, which carry what they mean
// themselves.
TEST_F(PictureCacheSaveTest, TheDeletionMarkFollowsTheViewsNotifications) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  FakeViewHost host;
  auto pane = MakePane(host);
  host.Notify(Select(work, u"OID1", "photo.jpg"));
  ASSERT_TRUE(pane->GetEnableStates().rotateLeft);
  // Marked in the cache, then told to refresh.
  cache_.objects[u"OID1"].cacheState = kvshx::kCacheStateToDelete;
  kvshx::CViewNotification refresh;
  // The notification holds a code and nothing else, so the pane has to look up the state of the
  // object it shows. The cache entry must therefore change before the notification is sent.
  refresh.m_nCode = CPictures::kNotifyCacheState;
  host.Notify(refresh);
  EXPECT_TRUE(pane->IsDeleted());
  EXPECT_FALSE(pane->GetEnableStates().rotateLeft);
  EXPECT_FALSE(pane->GetEnableStates().cancelAll);
  cache_.objects[u"OID1"].cacheState = 0;
  host.Notify(refresh);
  EXPECT_FALSE(pane->IsDeleted());
  EXPECT_TRUE(pane->GetEnableStates().rotateLeft);
  EXPECT_TRUE(pane->GetEnableStates().cancelAll) << "restoring offers to cancel the changes";
  // The view's selection marks: only for the delete button.
  kvshx::CViewNotification mark;
  mark.m_nCode = CPictures::kNotifyDeleted;
  // Another button's number: the pane must ignore the mark, as the code alone does not say that it
  // concerns deletion.
  mark.m_nValue2 = 2050;
  mark.m_nValue3 = 0;
  host.Notify(mark);
  EXPECT_FALSE(pane->IsDeleted());
  // The same notification with the delete button's number is taken. Here and with the restored
  // code below, the button is enabled or not as m_nValue3 says: 0 leaves it off, 1 turns it on.
  mark.m_nValue2 = CPictures::kDeleteButton;
  host.Notify(mark);
  EXPECT_TRUE(pane->IsDeleted());
  EXPECT_FALSE(pane->GetEnableStates().remove);
  mark.m_nCode = CPictures::kNotifyRestored;
  mark.m_nValue3 = 1;
  host.Notify(mark);
  EXPECT_FALSE(pane->IsDeleted());
  EXPECT_TRUE(pane->GetEnableStates().remove);
}

// Selecting another picture while the first has unsaved changes opens the question. The three
// answers run in one pane in a fixed order, because the last one switches the question off for the
// application object and a later case would find no dialog to answer.
TEST_F(PictureCacheSaveTest, MovingToAnotherPictureAsksFirstAndNonWritesNothing) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  const auto other = AddPicture(u"OID2", "other.jpg", 320, 240);
  const std::string before = FileBytes(work);
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  FakeViewHost host;
  auto pane = MakePane(host);

  struct AskCase {
    const char* name;
    int button;      // 1 "Oui", 2 "Non"
    bool tick;       // "Ne plus poser la question"
    bool written;
    int noQuestionAfter;
  };
  // The tick counts only together with "Oui": the first case ticks the box and answers "Non", and
  // the flag must still be 0 so that the next case is asked.
  const AskCase cases[] = {
      {"Non ticked writes nothing and asks again", 2, true, false, 0},
      {"Oui saves", 1, false, true, 0},
      {"Oui ticked stops the question", 1, true, true, 1},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.Notify(Select(work, u"OID1", "photo.jpg"));
    pane->RotateLeft();
    // Taken anew in each round, since an earlier "Oui" has already rewritten the work file. It is
    // read after the turn, which touches the picture in memory and not the file.
    const std::string shownBefore = FileBytes(work);
    const int updates = cache_.updateConfigCalls;
    std::string question, yes, no;
    // The first function selects the other picture and stays inside the call while the dialog is
    // open; the second runs meanwhile, reads the texts and clicks. The texts are copied out
    // because the dialog is gone once the call returns.
    ui.RunModal(
        [&] {
          host.Notify(Select(other, u"OID2", "other.jpg"));
          return 0;
        },
        [&] {
          question = ui.Text(kvshx::IDC_NS_MESSAGE);
          yes = ui.Text(1);
          no = ui.Text(2);
          // The box has to be ticked before the button is clicked, as the click ends the dialog.
          if (c.tick) ui.SetCheck(kvshx::IDC_NS_DONT_ASK, true);
          ui.Click(c.button);
        });
    // The question names the picture being left, not the one just selected, which would be
    // "other.jpg".
    EXPECT_EQ(question, "Attention, le fichier \"photo.jpg\" a été modifié !\nDésirez vous enregistrer les modifications ?");
    EXPECT_EQ(yes, "Oui");
    EXPECT_EQ(no, "Non");
    EXPECT_EQ(FileBytes(work) != shownBefore, c.written);
    EXPECT_EQ(cache_.updateConfigCalls - updates, c.written ? 1 : 0);
    EXPECT_EQ(app_->m_bNoSaveConfirmation, c.noQuestionAfter);
  }
  // "Oui" was answered twice, each time after a turn to the left, so the saved picture stands 180°
  // round and cannot have come back to its first bytes.
  EXPECT_NE(FileBytes(work), before);
  // No question any more: the next change is saved at once.
  host.Notify(Select(work, u"OID1", "photo.jpg"));
  pane->RotateLeft();
  const int updates = cache_.updateConfigCalls;
  // Called directly and not through RunModal: with the question switched off no dialog may open,
  // and the save is seen as one more configuration update.
  host.Notify(Select(other, u"OID2", "other.jpg"));
  EXPECT_EQ(cache_.updateConfigCalls, updates + 1);
}

// Separates two kinds of failure. When a file cannot be written, the save returns 0, the three old
// files and the record stay, and the edit can be saved again. When the repository fails, files and
// record have already changed and the save returns 1. In both cases the host is told of one cache
// error.
TEST_F(PictureCacheSaveTest, AFailedWriteLeavesTheOldFilesAndTheRecordAndTellsTheUser) {
  struct FailCase {
    const char* name;
    bool fullDisk;       // the second file's write runs out of room
    bool folderInTheWay; // a folder stands where the transferred file's temporary goes
    bool repositoryFails;
    bool filesKept, recordKept;
  };
  const FailCase cases[] = {
      {"a full disk", true, false, false, true, true},
      {"a folder in the way", false, true, false, true, true},
      {"the repository cannot be saved", false, false, true, false, false},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
    const auto transferred = Pictures() / "Tphoto.jpg";
    const auto preview = Pictures() / "Mphoto.GIF";
    // The transferred file and the preview start as short texts, 15 and 11 bytes, so a replacement
    // of either is seen by a plain comparison.
    nuvtest::WriteWholeFile(transferred, "old transferred", 15);
    nuvtest::WriteWholeFile(preview, "old preview", 11);
    const std::string workBefore = FileBytes(work);
    std::filesystem::path inTheWay = transferred;
    // The temporary's name is the final name with ".part" added, here "Tphoto.jpg.part". A folder
    // of that name keeps the file from being created, while the work file written before it has no
    // such obstacle.
    inTheWay += ".part";
    if (c.folderInTheWay) std::filesystem::create_directories(inTheWay);
    cache_.updateConfigOk = !c.repositoryFails;
    FakeViewHost host;
    auto pane = MakePane(host);
    if (c.fullDisk) {
      int writes = 0;
      // The first write goes to the disk as usual. The second leaves half of its bytes in the file
      // and reports failure, as a disk that fills up would, so the save has to take back a
      // finished temporary as well as a broken one. The lambda is mutable because the counter is
      // its own copy.
      pane->SetFileWriter([writes](const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) mutable {
        if (++writes == 1) return kvshx::CPictureFileSet::WriteToDisk(path, bytes);
        nuvtest::WriteWholeFile(path, bytes.data(), bytes.size() / 2);
        return false;
      });
    }
    host.Notify(Select(work, u"OID1", "photo.jpg"));
    pane->RotateRight();
    // The answer is kept and compared further down, after the files, so that a failing row reports
    // the state of the files first.
    const int result = pane->Save_Picture(true, false, true);
    EXPECT_EQ(host.cacheErrors, 1);
    EXPECT_EQ(FileBytes(work) == workBefore, c.filesKept);
    EXPECT_EQ(FileBytes(transferred) == "old transferred", c.filesKept);
    EXPECT_EQ(FileBytes(preview) == "old preview", c.filesKept);
    EXPECT_EQ(cache_.objects[u"OID1"].modifiedCalls == 0, c.recordKept);
    // A repository failure still answers 1, because by then the picture's files have been
    // replaced; the caller learns of the trouble through the host's error count.
    EXPECT_EQ(result, c.filesKept ? 0 : 1);
    if (c.filesKept) EXPECT_TRUE(pane->IsModified()) << "the edit is still there to save";
    // No temporary file may be left among the pictures. The folder put in the way ends in ".part"
    // too, so the check looks at regular files alone.
    for (const auto& entry : std::filesystem::directory_iterator(Pictures()))
      EXPECT_FALSE(entry.path().extension() == ".part" && entry.is_regular_file()) << entry.path();
    // The folder and the switch below belong to this case; left as they are they would make the
    // following rounds fail for the wrong reason.
    std::filesystem::remove_all(inTheWay);
    cache_.updateConfigOk = true;
    pane->SetModified(false, false);
  }
}

// An import item has no record in the cache, so the edit goes to a new set of files beside the
// source and the wizard is told their names. The source must keep its bytes whether the store
// succeeds or not, because a refused edit leaves the item with the files it had.
TEST_F(PictureCacheSaveTest, TheWizardStoresTheEditInNewFilesOfTheItemOrRefusesAPictureOverTheLimit) {
  struct StoreCase {
    const char* name;
    int maxFileSize;
    bool failWrite;  // the files cannot be written (a full disk)
    bool stored;
    std::string box;
  };
  const StoreCase cases[] = {
      {"within the limit", 400000, false, true, ""},
      {"over the limit", 600, false, false,
       "Attention !\nLe fichier est plus volumineux que la taille maximum supportée (0 Ko) pour ce type de fichier !"
       "\nL'importation a échouée."},
      {"the files cannot be written", 400000, true, false,
       "Attention !\nUne erreur est survenue lors de l'écriture dans le cache."},
  };
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui.ClearRecords();
    const std::filesystem::path items = dataRoot() / "items";
    // The folder is rebuilt in each round, so the files of a stored case do not show up in the
    // listing that a refused case checks.
    std::filesystem::remove_all(items);
    std::filesystem::create_directories(items);
    const auto source = items / "O000-1.JPG";
    MakePilPhoto(source, 320, 240, 80, 72, dataRoot());
    const std::string sourceBefore = FileBytes(source);
    FakeViewHost wizard(kvshx::CNSViewBase::kImportWizard);
    wizard.maxFileSize = c.maxFileSize;
    wizard.itemSourcePath = plat::Utf8ToWide(source.string());
    auto pane = MakePane(wizard);
    if (c.failWrite)
      pane->SetFileWriter([](const std::filesystem::path&, const std::vector<std::uint8_t>&) { return false; });
    // The id is empty since the item is not an object of the cache yet, and the open code is used
    // in place of a selection.
    kvshx::CViewNotification open = Select(source, u"", "photo.jpg", CPictures::kNotifyOpen);
    wizard.Notify(open);
    ASSERT_TRUE(pane->IsPictureShown());
    EXPECT_FALSE(pane->GetEnableStates().remove) << "no delete button in the wizard";
    EXPECT_EQ(pane->m_bSaveAllowed, 0);
    pane->RotateRight();
    // The answer has to be queued beforehand: the message box opens inside the store call, which
    // does not return until it is answered.
    if (!c.box.empty()) ui.AnswerNextMessageBox(plat::ui::IDOK);
    EXPECT_EQ(pane->StoreInImportItem(), c.stored ? 1 : 0);
    EXPECT_EQ(wizard.itemFiles.size(), c.stored ? 1u : 0u);
    EXPECT_EQ(wizard.notStoredCalls, c.stored ? 0 : 1);
    if (c.stored) {
      const auto& files = wizard.itemFiles[0];
      // The four new files share the part "001-5F00" and differ in their first letter. None of
      // them reuses "O000-1.JPG", which is how the source stays as it was.
      EXPECT_EQ(files.work, u"W001-5F00.JPG");
      EXPECT_EQ(files.source, u"O001-5F00.JPG");
      EXPECT_EQ(files.extension, u".JPG");
      EXPECT_FLOAT_EQ(files.zoom, 1.0f);
      // The size told to the wizard is that of the "T" file, as a save in the cache also records
      // the transferred file.
      EXPECT_EQ(files.size, std::int32_t(std::filesystem::file_size(items / "T001-5F00.JPG")));
      // The work file is the crop; the frame turned with the picture, so
      // the crop is the whole turned picture.
      EXPECT_EQ(PilOf(items / "W001-5F00.JPG", dataRoot()), "JPEG RGB 240 320 96");
      EXPECT_EQ(FileBytes(items / "O001-5F00.JPG"), FileBytes(items / "T001-5F00.JPG"));
      // In the wizard the "M" file is a JPEG with the picture's extension, while the cache's
      // preview is a GIF.
      EXPECT_EQ(PilOf(items / "M001-5F00.JPG", dataRoot()), "JPEG RGB 240 320 96");
      EXPECT_TRUE(ui.MessageBoxes().empty());
    } else {
      ASSERT_EQ(ui.MessageBoxes().size(), 1u);
      EXPECT_EQ(ui.MessageBoxes()[0].text, c.box);
      EXPECT_EQ(ui.MessageBoxes()[0].caption, "Dravinsel Multimedia");
      EXPECT_TRUE(ui.MessageBoxes()[0].topmost);
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(items)) left.push_back(entry.path().filename().string());
      // The item's source is the sole file left, so neither finished files nor temporaries of the
      // refused store remain. With a single name the order of the directory listing does not
      // matter.
      EXPECT_EQ(left, std::vector<std::string>{"O000-1.JPG"}) << "the item keeps its files, nothing else is left";
    }
    EXPECT_EQ(FileBytes(source), sourceBefore);
    pane->SetModified(false, false);
  }
}

// The wizard asks the pane to store before it moves on, and the pane answers by a message to the
// wizard's window. The answer has to come even when there is nothing to store, or the wizard would
// wait for it.
TEST_F(PictureCacheSaveTest, LeavingAModifiedPictureInTheWizardStoresItAndAnswersTheWizard) {
  const std::filesystem::path items = dataRoot() / "items";
  std::filesystem::create_directories(items);
  const auto source = items / "O000-1.JPG";
  MakePilPhoto(source, 320, 240, 80, 72, dataRoot());
  FakeViewHost wizard(kvshx::CNSViewBase::kImportWizard);
  wizard.maxFileSize = 400000;
  wizard.itemSourcePath = plat::Utf8ToWide(source.string());
  plat::EnsureMessageQueue();
  (void)plat::RegisterClass(plat::WindowClass{"PaneWizardProbe", [](plat::WindowHandle, plat::MessageId, plat::WParam,
                                                                    plat::LParam) -> plat::LResult { return 0; },
                                              false});
  // The fake gets a real window because the answers are read from that window's queue. The class's
  // procedure ignores everything, as the messages are taken out by PeekMessage and not handled.
  wizard.window = plat::CreateWindow("PaneWizardProbe");
  auto pane = MakePane(wizard);
  wizard.Notify(Select(source, u"", "photo.jpg", CPictures::kNotifyOpen));
  pane->RotateLeft();
  ASSERT_EQ(wizard.modifiedCalls, 1);
  // The value decides which message answers: 99 brings kMsgPaneLeft and 1 brings kMsgPaneAnswered,
  // each with the value in wParam. The first round stores the turned picture; the second finds no
  // new change, which is why one set of files is counted at the end.
  for (std::uint32_t value : {99u, 1u}) {
    kvshx::CViewNotification leave;
    leave.m_nCode = CPictures::kNotifyStoreBeforeMove;
    leave.m_nValue2 = value;
    wizard.Notify(leave);
    plat::Message message;
    ASSERT_TRUE(plat::PeekMessage(message, wizard.window, 0, 0, plat::PM_REMOVE));
    EXPECT_EQ(message.message, value == 99 ? CPictures::kMsgPaneLeft : CPictures::kMsgPaneAnswered);
    EXPECT_EQ(message.wParam, value);
  }
  EXPECT_EQ(wizard.itemFiles.size(), 1u) << "stored once; the second move had nothing new";
  plat::DestroyWindow(wizard.window);
}

}  // namespace

namespace {

// Adds a window behind the host, so that a pane made on host_ is a child window with its own
// controls and answers messages. The pane is a member for the sake of order: TearDown destroys it
// before the window it stands in and before the base class deletes the application object.
class PicturePaneWindowTest : public PictureCacheSaveTest {
 protected:
  void SetUp() override {
    PictureCacheSaveTest::SetUp();
    plat::EnsureMessageQueue();
    (void)plat::RegisterClass(plat::WindowClass{"PaneViewProbe", [](plat::WindowHandle, plat::MessageId, plat::WParam,
                                                                     plat::LParam) -> plat::LResult { return 0; },
                                                false});
    // Each test registers the same class anew, so the result of the registration above is not
    // looked at; what counts is that the class exists when the window is made here.
    host_.window = plat::CreateWindow("PaneViewProbe");
  }
  void TearDown() override {
    pane_.reset();
    plat::DestroyWindow(host_.window);
    PictureCacheSaveTest::TearDown();
  }
  // The messages the view's window got, in order.
  std::vector<std::pair<plat::MessageId, plat::WParam>> Posted() {
    std::vector<std::pair<plat::MessageId, plat::WParam>> out;
    plat::Message message;
    while (plat::PeekMessage(message, host_.window, 0, 0, plat::PM_REMOVE)) out.push_back({message.message, message.wParam});
    return out;
  }
  FakeViewHost host_;
  std::unique_ptr<CPictures> pane_;
};

// Drives the pane by messages alone, as its host does. The steps build on each other: the zoom and
// the nudge leave changes for the save command, and the later counts are relative to the number of
// updates taken before it.
TEST_F(PicturePaneWindowTest, ThePaneAnswersItsHostsMessagesAndCommands) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  ASSERT_TRUE(pane_->m_hPane) << "the pane window is a child of the view";
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  const plat::WindowHandle pane = pane_->m_hPane;

  // The slider and the arrow keys.
  plat::SendMessage(pane, CPictures::kMsgSliderMoved, 6, 0);
  EXPECT_FLOAT_EQ(pane_->GetZoomValue(), 0.5f);
  const float x = pane_->GetCanvas().GetPicture().GetOffsetX();
  plat::SendMessage(pane, CPictures::kMsgNudgeHorizontal, 1, 0);
  // The test asks that the offset moves, not by how much, so the step of a nudge can change
  // without touching this line.
  EXPECT_NE(pane_->GetCanvas().GetPicture().GetOffsetX(), x);

  // The save command writes a modified picture without asking.
  const int updates = cache_.updateConfigCalls;
  plat::SendMessage(pane, plat::WM_COMMAND, CPictures::kCmdSave, 0);
  EXPECT_EQ(cache_.updateConfigCalls, updates + 1);
  EXPECT_FALSE(pane_->IsModified());
  // The first command cleared the modified mark, so the second one has no change to write and the
  // count of updates stays where it was.
  plat::SendMessage(pane, plat::WM_COMMAND, CPictures::kCmdSave, 0);
  EXPECT_EQ(cache_.updateConfigCalls, updates + 1) << "nothing to save";

  // Before the view changes (no question asked: wParam 0).
  plat::SendMessage(pane, plat::WM_COMMAND, CPictures::kRotateLeft, 0);
  ASSERT_TRUE(pane_->IsModified());
  plat::SendMessage(pane, CPictures::kMsgSaveBeforeChange, 0, 0);
  EXPECT_EQ(cache_.updateConfigCalls, updates + 2);
  EXPECT_FALSE(pane_->IsModified());

  // A request to close: the view is told to close the pane.
  plat::SendMessage(pane, CPictures::kMsgClose, 0, 0);
  plat::SendMessage(pane, plat::WM_COMMAND, CPictures::kCmdStore, 0);
  const auto posted = Posted();
  // Exactly two messages also means that the zoom, the saves and the rotation before them sent the
  // host's window nothing. Both arrive as commands, the close request under the number of the
  // close command.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], (std::pair<plat::MessageId, plat::WParam>{plat::WM_COMMAND, CPictures::kCmdClosePane}));
  EXPECT_EQ(posted[1], (std::pair<plat::MessageId, plat::WParam>{plat::WM_COMMAND, CPictures::kCmdStore}));

  const int builds = pane_->GetTooltipBuilds();
  plat::SendMessage(pane, CPictures::kMsgLanguageChanged, 0, 0);
  EXPECT_EQ(pane_->GetTooltipBuilds(), builds + 1) << "the tooltips are made again";
}

// The status texts say what the picture shown is: after one that can be
// edited, a picture that cannot (marked for deletion, held by another
// program, not downloaded) shows its own size when it is shown, and the
// first look of the other texts, never the first picture's sizes and zoom.
TEST_F(PicturePaneWindowTest, APictureThatCannotBeEditedShowsNoneOfTheLastPicturesStatus) {
  struct StatusCase {
    const char* name;
    std::uint32_t cacheState;
    bool withFile, held;
    const char* size;
  };
  const StatusCase cases[] = {
      {"marked for deletion", kvshx::kCacheStateToDelete, true, false, "200 x 100"},
      {"held by another program", 0, true, true, "200 x 100"},
      {"not downloaded", kvshx::kCacheStateNotDownloaded, false, false, "0 x 0"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = AddPicture(u"OID1", "photo.jpg", 320, 240);
    StatedPicture second;
    ASSERT_NO_FATAL_FAILURE(AddPictureInState(second, u"OID2", "other.jpg", 200, 100, c.cacheState, c.withFile, c.held));
    pane_ = MakePane(host_);
    host_.Notify(Select(first, u"OID1", "photo.jpg"));
    // Makes sure the first picture's size did reach the text; without this the later check could
    // pass on a text that was not filled at all.
    ASSERT_EQ(plat::WideToUtf8(pane_->GetControlText(1098)), "320 x 240");
    host_.Notify(Select(second.work, u"OID2", "other.jpg"));
    // The numbers are the controls for the picture's size, the selection's size, the mouse
    // position and the zoom, as their icons' tooltips say in the layout test below.
    for (const auto& [text, shown] : std::map<unsigned, std::string>{
             {1098u, c.size}, {1100u, "0 x 0"}, {1066u, "0 x 0"}, {1057u, "100 %"}}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(text)), shown);
    }
    // The pane goes before the next round makes another on the same host, and before the second
    // picture gives up its lock.
    pane_.reset();
  }
}

// A zoom by the slider, a pan by the arrow keys or by the mouse, each on a
// picture just opened: "Annuler toutes les modifications" can be clicked
// at once, as after a rotation.
TEST_F(PicturePaneWindowTest, AZoomOrAPanEnablesTheCancelAllButtonAtOnce) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  struct EditCase {
    const char* edit;
    std::function<void(CPictures&)> make;
  };
  // Sends to the edit window, not to the pane, with the position packed in lParam as mouse
  // messages carry it. The slider and the arrow keys go to the pane's own window instead.
  const auto mouse = [](CPictures& pane, plat::MessageId message, unsigned keys, int x, int y) {
    (void)plat::SendMessage(pane.GetEditWindow(), message, keys, plat::LParam(plat::ui::MakeWParam(unsigned(x), unsigned(y))));
  };
  const EditCase cases[] = {
      {"the zoom slider", [](CPictures& pane) { plat::SendMessage(pane.m_hPane, CPictures::kMsgSliderMoved, 6, 0); }},
      {"an arrow key", [](CPictures& pane) { plat::SendMessage(pane.m_hPane, CPictures::kMsgNudgeHorizontal, 1, 0); }},
      {"a drag of the picture",
       [&](CPictures& pane) {
         // A whole gesture: press at (40, 40), move with the button held to (60, 50), release
         // there. The release is sent without the button flag, as it is no longer down by then.
         mouse(pane, plat::WM_LBUTTONDOWN, CPictures::kLeftButton, 40, 40);
         mouse(pane, plat::WM_MOUSEMOVE, CPictures::kLeftButton, 60, 50);
         mouse(pane, plat::WM_LBUTTONUP, 0, 60, 50);
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.edit);
    pane_ = MakePane(host_);
    host_.Notify(Select(work, u"OID1", "photo.jpg"));
    const plat::WindowHandle cancel = pane_->GetControlWindow(CPictures::kCancelButton);
    ASSERT_TRUE(bool(cancel));
    ASSERT_FALSE(plat::IsWindowEnabled(cancel)) << "nothing to cancel yet";
    c.make(*pane_);
    EXPECT_TRUE(pane_->IsModified());
    EXPECT_TRUE(plat::IsWindowEnabled(cancel));
    pane_->SetModified(false, false);
    pane_.reset();
  }
}

// The lock is a switch and not a count: two locks need a single unlock. The states are stored with
// the first lock, because the second one finds every button off and storing those would leave the
// pane disabled after the unlock.
TEST_F(PicturePaneWindowTest, TwoLocksAndOneUnlockGiveBackTheStatesOfTheFirst) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  // A copy, taken while the pane is unlocked; the states read after the unlock are compared with
  // it field by field.
  const CPictures::EnableStates before = pane_->GetEnableStates();
  ASSERT_TRUE(before.rotateLeft && before.save && before.remove);
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 0, 0);
  EXPECT_TRUE(pane_->IsLocked());
  EXPECT_FALSE(pane_->GetEnableStates().rotateLeft);
  EXPECT_FALSE(pane_->GetEnableStates().save);
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 0, 0);  // a second lock keeps the first one's states
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 1, 0);
  EXPECT_FALSE(pane_->IsLocked());
  const CPictures::EnableStates after = pane_->GetEnableStates();
  EXPECT_EQ(after.rotateLeft, before.rotateLeft);
  EXPECT_EQ(after.save, before.save);
  EXPECT_EQ(after.remove, before.remove);
  EXPECT_EQ(after.autoFit, before.autoFit);
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 1, 0);  // a second unlock changes nothing
  EXPECT_EQ(pane_->GetEnableStates().rotateLeft, before.rotateLeft);
}

// The first title has 21 characters and gets 14 points, the second has 38 and drops to 9. The
// second phone is unknown to the lookup, and the title still comes out whole because it is taken
// from the host's name.
TEST_F(PicturePaneWindowTest, ALongTitleTakesTheSmallerFont) {
  struct TitleCase {
    std::u16string phone, folder;
    std::u16string title;
    float size;
  };
  const TitleCase cases[] = {
      {u"My phone", u"Mes Images", u"My phone - Mes Images", 14.0f},
      {u"My phone with a long name", u"Mes Images", u"My phone with a long name - Mes Images", 9.0f},
  };
  for (const TitleCase& c : cases) {
    // The names are set before the pane is made, as the title is read right after construction
    // with no notification in between.
    host_.phoneName = c.phone;
    app_->SetCurrentFolderName(c.folder);
    CPictures pane(&host_, 0);
    EXPECT_EQ(pane.GetTitleText(), c.title);
    EXPECT_FLOAT_EQ(pane.GetTitleFontSize(), c.size);
  }
}

}  // namespace

namespace {

// Sizes are compared first, which also keeps the reads of b inside its bounds while the loops run
// over a. Transparency counts as a difference, since whole ARGB values are compared.
bool SamePixels(const plat::Bitmap& a, const plat::Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::uint32_t y = 0; y < a.Height(); ++y)
    for (std::uint32_t x = 0; x < a.Width(); ++x)
      if (a.PixelArgb(x, y) != b.PixelArgb(x, y)) return false;
  return true;
}

// Gives the place for a screenshot and does not write it. The folder is created only when the
// build names one; otherwise the system's temporary folder is used.
std::filesystem::path PaneShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// Without the installation's files each button shows, in its four looks,
// the pictures of our own drawing under the names it would load.
TEST_F(PicturePaneWindowTest, WithoutTheInstallationsPicturesTheButtonsShowOurOwnDrawing) {
  pane_ = MakePane(host_);
  const std::pair<unsigned, const char16_t*> firsts[] = {
      {CPictures::kRotateLeft, u"rotlt"}, {CPictures::kRotateRight, u"rotrt"}, {CPictures::kColourButton, u"light"},
      {CPictures::kCmdSave, u"save_"},    {CPictures::kCancelButton, u"cancel"}, {CPictures::kDeleteButton, u"btsupp"},
      {CPictures::kAutoFitButton, u"selaut"}};
  for (const auto& [id, stem] : firsts) {
    SCOPED_TRACE(id);
    kvshx::CNSButton* button = pane_->GetButton(id);
    ASSERT_NE(button, nullptr);
    for (const plat::Bitmap* look : button->m_pImages) ASSERT_NE(look, nullptr);
    EXPECT_FALSE(SamePixels(*button->m_pImages[0], *button->m_pImages[2])) << "the disabled look differs";
    // The normal look is the one drawn under its file name.
    std::u16string normal;
    // Takes the first listed file whose name begins with the stem. This relies on the list naming
    // a button's normal look ahead of its other looks.
    for (std::u16string_view file : kvshx::InterfaceArtFiles())
      if (file.starts_with(stem) && normal.empty()) normal = std::u16string(file);
    ASSERT_FALSE(normal.empty());
    EXPECT_TRUE(SamePixels(*button->m_pImages[0], *kvshx::DrawInterfacePicture(normal))) << plat::WideToUtf8(normal);
  }
}

// The messages a pane answers as a window of the desktop would.
TEST_F(PicturePaneWindowTest, ThePaneRepaintsAtOnceAndGivesItsCheckBoxThePanesColour) {
  pane_ = MakePane(host_);
  const std::uint64_t before = kvshx::NSInvalidationCount();
  EXPECT_EQ(plat::SendMessage(pane_->m_hPane, plat::WM_SYNCPAINT, 0, 0), 0);
  EXPECT_GT(kvshx::NSInvalidationCount(), before) << "the whole pane is painted again";
  EXPECT_EQ(plat::SendMessage(pane_->m_hPane, plat::WM_CTLCOLORDLG, 0, 0), kvshx::NSBrushResult(kvshx::NSHollowBrush()));
  kvshx::NSStaticDC look;
  // The message carries the address of the drawing state in wParam and the control's number in
  // lParam, and the answer is the address of a brush.
  const auto* brush = reinterpret_cast<const kvshx::CNSBrush*>(plat::SendMessage(
      pane_->m_hPane, plat::WM_CTLCOLORSTATIC, reinterpret_cast<plat::WParam>(&look), CPictures::kWizardCheck));
  ASSERT_NE(brush, nullptr);
  // The same colour as 0x8AB9D2, which the painting test reads beside the canvas, so the check box
  // blends into the pane.
  EXPECT_EQ(brush->color, plat::ui::RGB(138, 185, 210));
  EXPECT_EQ(look.bkMode, plat::ui::TRANSPARENT);
  kvshx::NSStaticDC other;
  EXPECT_EQ(plat::SendMessage(pane_->m_hPane, plat::WM_CTLCOLORSTATIC, reinterpret_cast<plat::WParam>(&other), 1057), 0)
      << "other controls keep their own";
  EXPECT_EQ(other.bkMode, plat::ui::OPAQUE);
}

// Follows the visible buttons, not just the states behind them: enabled look, tooltip and picture
// after opening, under the lock, when marked for deletion, and in the wizard's smaller set.
TEST_F(PicturePaneWindowTest, TheButtonsFollowTheStatesTheLockAndTheHost) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  struct ButtonCase {
    unsigned id;
    bool enabled;
    const char* tooltip;
  };
  // Right after opening, the cancel button is the one that is off, since there is no change to
  // take back.
  const ButtonCase opened[] = {
      {CPictures::kRotateLeft, true, "Pivoter de 90° à gauche"},
      {CPictures::kRotateRight, true, "Pivoter de 90° à droite"},
      {CPictures::kColourButton, true, "Réglages des couleurs"},
      {CPictures::kCmdSave, true, "Enregistrer, exporter"},
      {CPictures::kCancelButton, false, "Annuler toutes les modifications"},
      {CPictures::kDeleteButton, true, "Supprimer le fichier"},
      {CPictures::kAutoFitButton, true, "Ajustement automatique de la sélection"},
  };
  for (const ButtonCase& c : opened) {
    SCOPED_TRACE(c.id);
    kvshx::CNSButton* button = pane_->GetButton(c.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->m_nState != kvshx::CNSButton::kDisabled, c.enabled);
    EXPECT_EQ(plat::WideToUtf8(kvshx::NSToolTipTextAt(button->m_hWnd)), c.tooltip);
  }
  // Locked: every button off; unlocked: as they were.
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 0, 0);
  for (const ButtonCase& c : opened) EXPECT_EQ(pane_->GetButton(c.id)->m_nState, kvshx::CNSButton::kDisabled) << c.id;
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 1, 0);
  EXPECT_NE(pane_->GetButton(CPictures::kRotateLeft)->m_nState, kvshx::CNSButton::kDisabled);

  // Marked for deletion by the view: the delete button becomes the restore button.
  kvshx::CViewNotification mark;
  mark.m_nCode = CPictures::kNotifyDeleted;
  mark.m_nValue2 = CPictures::kDeleteButton;
  // With 1 here the button stays usable while the picture is marked, so that it can serve for
  // taking the mark back; with 0 it would be off.
  mark.m_nValue3 = 1;
  host_.Notify(mark);
  EXPECT_EQ(plat::WideToUtf8(kvshx::NSToolTipTextAt(pane_->GetButton(CPictures::kDeleteButton)->m_hWnd)),
            "Annuler la suppression");
  // The restore look: the pictures of our own drawing for the restore button.
  const std::unique_ptr<plat::Bitmap> restore = kvshx::DrawInterfacePicture(u"btrestno.png");
  ASSERT_NE(restore, nullptr);
  const plat::Bitmap* shownLook = pane_->GetButton(CPictures::kDeleteButton)->m_pImages[0];
  ASSERT_NE(shownLook, nullptr);
  EXPECT_TRUE(SamePixels(*shownLook, *restore));
  const QImage restored = kvshx::NSRenderWindow(pane_->m_hPane);
  EXPECT_TRUE(restored.save(QString::fromStdString(PaneShot("picture_pane_restore").string())));

  // A click on the button in its restore look asks the view to take the
  // mark back; once the view says the mark is gone, a click asks to delete.
  kvshx::CNSButton* remove = pane_->GetButton(CPictures::kDeleteButton);
  EXPECT_EQ(remove->Click().Invoke(), 1);
  // Copies the mark and changes the code alone, so the button number and the enabling value stay
  // the ones the pane has just accepted.
  kvshx::CViewNotification unmark = mark;
  unmark.m_nCode = CPictures::kNotifyRestored;
  host_.Notify(unmark);
  EXPECT_EQ(plat::WideToUtf8(kvshx::NSToolTipTextAt(remove->m_hWnd)), "Supprimer le fichier");
  EXPECT_EQ(remove->Click().Invoke(), 1);
  // The host records what each click asked for: 1 from the restore look, to take the mark back,
  // then 0 from the normal look, to delete. The click itself does not change the look; the host's
  // notification does.
  EXPECT_EQ(host_.deleteRequests, (std::vector<int>{1, 0}));

  // The wizard's pane has no save, cancel or delete button.
  FakeViewHost wizard(kvshx::CNSViewBase::kImportWizard);
  wizard.window = host_.window;
  CPictures inWizard(&wizard, 0);
  EXPECT_EQ(inWizard.GetButton(CPictures::kCmdSave), nullptr);
  EXPECT_EQ(inWizard.GetButton(CPictures::kCancelButton), nullptr);
  EXPECT_EQ(inWizard.GetButton(CPictures::kDeleteButton), nullptr);
  EXPECT_NE(inWizard.GetButton(CPictures::kRotateLeft), nullptr);
  plat::SendMessage(inWizard.m_hPane, CPictures::kMsgLock, 0, 0);  // skips the buttons it lacks
  plat::SendMessage(inWizard.m_hPane, CPictures::kMsgLock, 1, 0);
}

}  // namespace

namespace {

// The save button opens its menu where the pointer is, as the desktop's
// popup menus open, not at the screen's corner.
TEST_F(PicturePaneWindowTest, TheSaveMenuOpensAtThePointer) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  kvshx::CNSButton* save = pane_->GetButton(CPictures::kCmdSave);
  ASSERT_NE(save, nullptr);
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  for (const QPoint pointer : {QPoint(300, 240), QPoint(520, 410)}) {
    QCursor::setPos(pointer);
    // Starts outside the screen's coordinates: if no popup appears, the value stays (-1, -1) and
    // the comparison below fails too. The inner function has to close the popup, because the click
    // does not return while the menu is open.
    QPoint shownAt(-1, -1);
    (void)ui.RunModal([&] { return save->Click().Invoke(); },
                      [&] {
                        plat::ui::PopupMenuWidget* popup = ui.ActivePopup();
                        ASSERT_NE(popup, nullptr);
                        shownAt = popup->pos();
                        popup->close();
                      });
    EXPECT_EQ(shownAt, pointer);
  }
}

// The edit window's hover cursors reach the screen: over a handle of the
// crop frame the resize arrow of that handle, over the picture the move
// cross, elsewhere the arrow, in the widget the pane stands in.
TEST_F(PicturePaneWindowTest, TheHoverCursorsReachTheSurfaceThePaneStandsIn) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  kvshx::CNSSurfaceWidget surface(pane_->m_hPane);
  const kvshx::NSWindowHandle edit = pane_->GetEditWindow();
  ASSERT_TRUE(bool(edit));
  const kvshx::CSelectionFrame& frame = pane_->GetCanvas().GetFrame();
  // Takes the centre of a handle's rectangle, so the hover lands inside it whatever its thickness
  // and wherever the frame was placed.
  const auto middle = [](const plat::ImageRectF& r) {
    return std::pair{int(r.x + r.width / 2), int(r.y + r.height / 2)};
  };
  const auto [leftX, leftY] = middle(frame.GetLeftStrip());
  struct CursorCase {
    const char* where;
    int x, y;
    std::uint32_t cursor;
  };
  const CursorCase cases[] = {
      {"the left handle", leftX, leftY, 32644},
      {"outside everything", 1, 1, 32512},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.where);
    (void)plat::SendMessage(edit, plat::WM_MOUSEMOVE, 0, plat::LParam(plat::ui::MakeWParam(unsigned(c.x), unsigned(c.y))));
    EXPECT_EQ(kvshx::NSWindowCursor(edit), c.cursor);
  }
}

TEST_F(PicturePaneWindowTest, ThePanePaintsItsCanvasAndABlackPreviewForAPictureHeldElsewhere) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  // Made without MakePane so that the pane keeps its own layout: the canvas is then 30 pixels
  // narrower than the pane, 15 on either side.
  pane_ = std::make_unique<CPictures>(&host_, 0);
  ASSERT_TRUE(pane_->GetEditWindow());
  plat::WindowRect edit;
  ASSERT_TRUE(plat::GetWindowRect(pane_->GetEditWindow(), edit));
  EXPECT_EQ(edit.width(), CPictures::kPaneWidth - 30) << "laid out over the pane";
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  const QImage shown = kvshx::NSRenderWindow(pane_->m_hPane);
  // Asks for the path of some picture just to get its folder, which must exist before the first
  // save.
  std::filesystem::create_directories(PaneShot("x").parent_path());
  EXPECT_TRUE(shown.save(QString::fromStdString(PaneShot("picture_pane_folder_view").string())));
  // The pane's background colour beside the canvas, the picture in the canvas.
  EXPECT_EQ(shown.pixel(5, 40) & 0xFFFFFF, 0x8AB9D2u);
  const QRgb middle = shown.pixel(15 + edit.width() / 2, 5 + edit.height() / 2);
  EXPECT_NE(middle & 0xFFFFFF, 0u) << "the picture is drawn";

  // Held by another program: shown, not editable, the phone-screen preview black.
  const int holder = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // The open code is needed because the same object is already shown, and a plain selection would
  // be ignored. The holder can be closed soon after: the pane decided when it opened the picture
  // and keeps that answer until the next opening.
  host_.Notify(Select(work, u"OID1", "photo.jpg", CPictures::kNotifyOpen));
  ASSERT_TRUE(pane_->IsOpenElsewhere());
  ::close(holder);
  EXPECT_FALSE(pane_->GetEnableStates().rotateLeft);
  ASSERT_NE(pane_->GetPreviewSurface(), nullptr);
  EXPECT_EQ(pane_->GetPreviewSurface()->PixelArgb(10, 10), 0xFF000000u);
  const QImage held = kvshx::NSRenderWindow(pane_->m_hPane);
  EXPECT_TRUE(held.save(QString::fromStdString(PaneShot("picture_pane_open_elsewhere").string())));
  EXPECT_TRUE(plat::IsWindowVisible(pane_->GetControlWindow(CPictures::kMessageText)));
  EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(CPictures::kMessageText)),
            "Attention !\r\nLe fichier est déjà ouvert dans une autre fenêtre de l'Explorateur.");
  // The lock is gone by now, so opening again clears the state and hides the message.
  host_.Notify(Select(work, u"OID1", "photo.jpg", CPictures::kNotifyOpen));
  EXPECT_FALSE(plat::IsWindowVisible(pane_->GetControlWindow(CPictures::kMessageText))) << "no longer held";
}

// The phone-screen preview the view puts in its side panel shows the crop
// as the phone's screen would, black while the picture is held elsewhere.
TEST_F(PicturePaneWindowTest, ThePhoneScreenPreviewShowsTheCropAndGoesBlackForAPictureHeldElsewhere) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  const plat::WindowHandle panel = plat::CreateWindow("PaneViewProbe");  // the side panel
  // The panel has to hold the whole preview: placed at (12, 40) with the screen's 240 × 320, it
  // reaches to 252 and 360, inside the panel's 300 × 400.
  ASSERT_TRUE(plat::MoveWindow(panel, 0, 0, 300, 400, false));
  (void)plat::ShowWindow(panel, true);
  pane_->CreatePanelPreview(panel, 12, 40);
  const plat::WindowHandle preview = pane_->GetPreviewWindow();
  ASSERT_TRUE(bool(preview));
  EXPECT_EQ(plat::GetClassName(preview), "Picture_Preview");
  plat::WindowRect place;
  ASSERT_TRUE(plat::GetWindowRect(preview, place));
  EXPECT_EQ(place.left, 12);
  EXPECT_EQ(place.top, 40);
  EXPECT_EQ(place.width(), 240) << "the phone's screen";
  EXPECT_EQ(place.height(), 320);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  const QImage shown = kvshx::NSRenderWindow(panel);
  // The middle of the preview, (132, 200) in the panel. It must be neither black nor the preview's
  // background colour, which together show that the crop itself was painted there.
  const QRgb middle = shown.pixel(place.left + 120, place.top + 160) & 0xFFFFFF;
  EXPECT_NE(middle, 0u) << "the crop is drawn";
  EXPECT_NE(middle, 0xADD8E6u) << "not only the preview's background";
  EXPECT_TRUE(shown.save(QString::fromStdString(PaneShot("picture_pane_phone_preview").string())));
  const int holder = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  host_.Notify(Select(work, u"OID1", "photo.jpg", CPictures::kNotifyOpen));
  ::close(holder);
  ASSERT_TRUE(pane_->IsOpenElsewhere());
  const QImage held = kvshx::NSRenderWindow(panel);
  EXPECT_EQ(held.pixel(place.left + 120, place.top + 160) & 0xFFFFFF, 0u);
  // The preview is a child of the panel but belongs to the pane, so it has to vanish here while
  // the panel still exists.
  pane_.reset();
  EXPECT_FALSE(plat::IsWindow(preview)) << "the preview goes with the pane";
  plat::DestroyWindow(panel);
}

// Where the controls stand in the folder view and what they say, and what
// the wizard's pane leaves out.
TEST_F(PicturePaneWindowTest, TheControlsStandInTheirRowsAndShowThePicturesState) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  // Records a failure with the control's number if the window is missing and still returns a
  // rectangle, so the remaining places are checked too.
  const auto rect = [&](unsigned id) {
    plat::WindowRect r;
    EXPECT_TRUE(plat::GetWindowRect(pane_->GetControlWindow(id), r)) << id;
    return r;
  };
  const plat::WindowRect banner = rect(1084), bar = rect(1082), line = rect(1131), edit = [&] {
    plat::WindowRect r;
    EXPECT_TRUE(plat::GetWindowRect(pane_->GetEditWindow(), r));
    return r;
  }();
  EXPECT_EQ(banner.top, 0);
  EXPECT_EQ(banner.width(), CPictures::kPaneWidth);
  EXPECT_EQ(bar.bottom, CPictures::kPaneHeight);
  EXPECT_EQ(line.height(), 2);
  EXPECT_EQ(line.bottom, bar.top) << "the line stands on the bottom bar";
  EXPECT_EQ(edit.left, 15);
  EXPECT_EQ(edit.top, banner.bottom + 5);
  EXPECT_LE(edit.bottom, line.top) << "the canvas clears the bar";
  struct Place {
    unsigned id;
    int x;
    bool upperRow;
  };
  const Place places[] = {{CPictures::kRotateLeft, 85, true},     {CPictures::kRotateRight, 109, true},
                          {CPictures::kColourButton, 133, true},  {CPictures::kCancelButton, 5, true},
                          {CPictures::kCmdSave, 5, false},        {CPictures::kDeleteButton, 29, false},
                          {CPictures::kAutoFitButton, 133, false}, {1104, 220, true},
                          {1099, 220, false},                     {1105, 320, true},
                          {1056, 320, false}};
  // The bar holds two rows. A control whose lower edge is at or above the bar's middle counts as
  // upper; the comparison works both ways, so a lower control that slid up fails as well.
  const int middle = bar.top + bar.height() / 2;
  for (const Place& p : places) {
    SCOPED_TRACE(p.id);
    const plat::WindowRect r = rect(p.id);
    EXPECT_EQ(r.left, p.x);
    EXPECT_EQ(r.bottom <= middle, p.upperRow);
    EXPECT_GE(r.top, bar.top);
  }
  // Each status text 18 pixels after its icon, saying what the picture is.
  struct Status {
    unsigned icon, text;
    const char* shown;
    const char* tooltip;
  };
  const Status statuses[] = {{1105, 1098, "320 x 240", "Taille de l'image"},
                             {1056, 1057, "100 %", "Niveau du zoom"},
                             {1104, 1066, "0 x 0", "Position de la souris"},
                             {1099, 1100, nullptr, "Taille de la sélection"}};
  for (const Status& st : statuses) {
    SCOPED_TRACE(st.text);
    EXPECT_EQ(rect(st.text).left, rect(st.icon).left + 18);
    if (st.shown != nullptr) EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(st.text)), st.shown);
    EXPECT_EQ(plat::WideToUtf8(kvshx::NSToolTipTextAt(pane_->GetControlWindow(st.icon))), st.tooltip);
  }
  EXPECT_EQ(plat::WideToUtf8(kvshx::NSToolTipTextAt(pane_->GetControlWindow(CPictures::kZoomSlider))),
            "Réglage du niveau de zoom");
  EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(1129)), "-");
  EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(1130)), "+");
  // Compared with the left edge plus one, so the minus sign may touch the slider but not cover it.
  EXPECT_LT(rect(1129).right, rect(CPictures::kZoomSlider).left + 1);
  EXPECT_GE(rect(1130).left, rect(CPictures::kZoomSlider).right);
  EXPECT_TRUE(plat::IsWindowEnabled(pane_->GetControlWindow(CPictures::kZoomSlider)));
  EXPECT_TRUE(plat::IsWindowVisible(pane_->GetControlWindow(1101)));
  EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(1101)), plat::WideToUtf8(pane_->GetTitleText()));
  // Zooming in moves the slider and the zoom text; the lock turns the slider off.
  plat::SendMessage(pane_->m_hPane, plat::WM_COMMAND, CPictures::kZoomIn, 0);
  (void)kvshx::NSRenderWindow(pane_->m_hPane);  // the canvas's paint refreshes the texts
  EXPECT_EQ(plat::WideToUtf8(pane_->GetControlText(1057)), "200 %");
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 0, 0);
  EXPECT_FALSE(plat::IsWindowEnabled(pane_->GetControlWindow(CPictures::kZoomSlider)));
  plat::SendMessage(pane_->m_hPane, CPictures::kMsgLock, 1, 0);
  EXPECT_TRUE(plat::IsWindowEnabled(pane_->GetControlWindow(CPictures::kZoomSlider)));
  const QImage shown = kvshx::NSRenderWindow(pane_->m_hPane);
  EXPECT_TRUE(shown.save(QString::fromStdString(PaneShot("picture_pane_controls").string())));
  pane_->SetModified(false, false);  // the zoom is no change to ask about when the pane goes

  // The wizard's pane: no title, no folder-view buttons, the rest in place.
  FakeViewHost wizard(kvshx::CNSViewBase::kImportWizard);
  wizard.window = host_.window;
  CPictures inWizard(&wizard, 0);
  EXPECT_FALSE(plat::IsWindowVisible(inWizard.GetControlWindow(1101)));
  EXPECT_FALSE(inWizard.GetControlWindow(CPictures::kCmdSave));
  EXPECT_TRUE(inWizard.GetControlWindow(CPictures::kZoomSlider));
  EXPECT_FALSE(inWizard.GetWizardCheckWindow()) << "one item: nothing to leave out";

  // With several items the check box follows the item and tells it back.
  wizard.itemCount = 3;
  wizard.itemExcluded = 1;
  // The check box is made with the pane, so the item count has to be set first and a new pane is
  // needed. Being the latest on this host, it is also the one that hears the notification below.
  CPictures several(&wizard, 0);
  ASSERT_TRUE(several.GetWizardCheckWindow());
  wizard.Notify(Select(work, u"", "photo.jpg", CPictures::kNotifyOpen));
  ASSERT_TRUE(several.IsPictureShown());
  EXPECT_TRUE(several.IsWizardCheckChecked()) << "the item is left out";
  plat::WindowRect check;
  ASSERT_TRUE(plat::GetWindowRect(several.GetWizardCheckWindow(), check));
  EXPECT_EQ(check.left, 5);
  plat::WindowRect wizardEdit;
  ASSERT_TRUE(plat::GetWindowRect(several.GetEditWindow(), wizardEdit));
  EXPECT_GE(check.top, wizardEdit.bottom) << "below the canvas";
  EXPECT_LE(check.bottom, line.top) << "above the bottom bar's line";
  const QImage wizardShot = kvshx::NSRenderWindow(several.m_hPane);
  EXPECT_TRUE(wizardShot.save(QString::fromStdString(PaneShot("picture_pane_wizard").string())));
  plat::SendMessage(several.GetWizardCheckWindow(), plat::WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(several.IsWizardCheckChecked());
  // The box means "leave out", so the host is told the reverse of its state: cleared, the item is
  // added (1); ticked again, it is not (0).
  EXPECT_EQ(wizard.itemAdded, 1) << "unchecked: the item is added";
  plat::SendMessage(several.GetWizardCheckWindow(), plat::WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(wizard.itemAdded, 0);
  several.SetModified(false, false);
}

// The parts of the surface widget the pane stands in that were painted
// since it was last emptied.
class CanvasPaintRecorder : public QObject {
 public:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QRegion painted;
};

// The canvas follows the mouse on the screen while it moves: after each
// step of a pan and of a drag of a frame's handle, the widget the pane
// stands in repaints the canvas (and what it shows there changed), so that
// what a save keeps is what the user last saw.
TEST_F(PicturePaneWindowTest, TheScreenFollowsEveryStepOfAPanAndOfAHandleDrag) {
  const auto work = AddPicture(u"OID1", "photo.jpg", 320, 240);
  pane_ = MakePane(host_);
  host_.Notify(Select(work, u"OID1", "photo.jpg"));
  ASSERT_TRUE(pane_->IsPictureShown());
  kvshx::CNSSurfaceWidget surface(pane_->m_hPane);
  surface.resize(CPictures::kPaneWidth, 400);
  surface.show();
  // Lets the first paint of the shown widget happen before the recorder is installed, so that it
  // is not taken for an answer to the mouse.
  QCoreApplication::processEvents();
  CanvasPaintRecorder recorder;
  surface.installEventFilter(&recorder);
  const kvshx::NSWindowHandle edit = pane_->GetEditWindow();
  plat::WindowRect editBox, paneBox;
  ASSERT_TRUE(plat::GetWindowRect(edit, editBox));
  ASSERT_TRUE(plat::GetWindowRect(pane_->m_hPane, paneBox));
  // The canvas's rectangle is turned into the pane's coordinates by taking off the pane's origin,
  // since the recorded regions are relative to the widget that shows the pane.
  const QPoint canvasMiddle(editBox.left - paneBox.left + editBox.width() / 2,
                            editBox.top - paneBox.top + editBox.height() / 2);
  const auto mouse = [&](plat::MessageId message, int x, int y) {
    (void)plat::SendMessage(edit, message, message == plat::WM_LBUTTONUP ? 0 : CPictures::kLeftButton,
                            plat::LParam(plat::ui::MakeWParam(unsigned(x), unsigned(y))));
  };
  const kvshx::CSelectionFrame& frame = pane_->GetCanvas().GetFrame();
  // Copied before the first drag, so the table below is built from the frame as it stands when the
  // picture opens.
  const plat::ImageRectF right = frame.GetRightStrip();
  struct DragCase {
    const char* what;
    int x, y;
  };
  const DragCase cases[] = {
      {"a pan", editBox.width() / 2, editBox.height() / 2},
      {"the right handle", int(right.x + right.width / 2), int(right.y + right.height / 2)},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    mouse(plat::WM_MOUSEMOVE, c.x, c.y);  // the hover picks what the press drags
    mouse(plat::WM_LBUTTONDOWN, c.x, c.y);
    QImage before = surface.grab().toImage();
    for (int step = 1; step <= 3; ++step) {
      // Emptied before each move. This also throws away the paint caused by grab() itself, which
      // renders the widget and would otherwise count for the next step.
      recorder.painted = QRegion();
      mouse(plat::WM_MOUSEMOVE, c.x - 12 * step, c.y - 4 * step);
      QCoreApplication::processEvents();
      EXPECT_TRUE(recorder.painted.contains(canvasMiddle)) << "step " << step << ": the canvas is repainted";
      const QImage after = surface.grab().toImage();
      EXPECT_NE(after, before) << "step " << step << ": the screen shows the move";
      // Each step is compared with the one before it, not with the start, so a canvas that stops
      // following after the first move is caught. Three steps of (−12, −4) end at (−36, −12),
      // where the button is released.
      before = after;
    }
    mouse(plat::WM_LBUTTONUP, c.x - 36, c.y - 12);
  }
  pane_->SetModified(false, false);
}

// What PIL reads at a point of a picture file: "r g b".
std::string PilPixelAt(const std::filesystem::path& file, int x, int y, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c",
                                       "import sys\nfrom PIL import Image\n"
                                       "p = Image.open(sys.argv[1]).convert('RGB').getpixel((int(sys.argv[2]), int(sys.argv[3])))\n"
                                       "print(*p)",
                                       file.string(), std::to_string(x), std::to_string(y)},
                                      scratch);
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return run.exitCode == 0 ? out : "error: " + run.err;
}

// A picture with half-transparent pixels looks as it does on white in the
// canvas and in every file a save writes (a type without transparency
// keeps no bare colour): PIL reads the blend in each.
TEST_F(PicturePaneWindowTest, AHalfTransparentPictureIsShownAndWrittenAsOnWhite) {
  struct GlassCase {
    const char* name;  // the cached file's name, whose type the save keeps
  };
  for (const GlassCase& c : {GlassCase{"glass.png"}, GlassCase{"glass.jpg"}, GlassCase{"glass.gif"}}) {
    SCOPED_TRACE(c.name);
    // The picture is made here and not by AddPicture, which writes an opaque photo. The record
    // below is therefore stored by hand as well.
    const auto work = Pictures() / (std::string("W") + c.name);
    // Half-transparent red on the left, opaque blue on the right, written by PIL as PNG whatever the name.
    const auto made = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (200, 150), (0, 0, 255, 255))\n"
         "im.paste((255, 0, 0, 128), (0, 0, 100, 150))\nim.save(sys.argv[1], 'PNG')",
         work.string()},
        dataRoot());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    FakeCachedPicture record;
    record.screenName = plat::Utf8ToWide(c.name);
    cache_.objects[u"OID9"] = record;
    pane_ = MakePane(host_);
    host_.Notify(Select(work, u"OID9", c.name));
    ASSERT_TRUE(pane_->IsPictureShown());
    const plat::Bitmap* held = pane_->GetCanvas().GetPicture().GetBitmap();
    ASSERT_NE(held, nullptr);
    // An alpha of 128 over white leaves 255 − 128 = 127, or 0x7F, in green and blue, while red
    // stays at 255. The alpha is full, so the blend is made when the picture is loaded and not
    // left to the painting.
    EXPECT_EQ(held->PixelArgb(20, 75), 0xFFFF7F7Fu) << "red over white, half and half";
    EXPECT_EQ(held->PixelArgb(180, 75), 0xFF0000FFu);
    const plat::Bitmap* crop = pane_->GetCanvas().GetFrame().GetCropBuffer();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->PixelArgb(20, 75), 0xFFFF7F7Fu) << "as the canvas shows it";
    pane_->NudgePicture(0, 0);
    const int saved = pane_->Save_Picture(true, false, true);
    // Cleared before the assertion: if that ends the test early, TearDown still destroys a pane
    // without open changes.
    pane_->SetModified(false, false);
    ASSERT_EQ(saved, 1);
    for (const auto& file : {work, Pictures() / (std::string("T") + c.name)}) {
      SCOPED_TRACE(file.filename().string());
      // The point (20, 75) lies in the left half, far from the border between the two colours at x
      // = 100, so compression along that edge does not reach it.
      const std::string blend = PilPixelAt(file, 20, 75, dataRoot());
      int r = 0, g = 0, b = 0;
      ASSERT_EQ(std::sscanf(blend.c_str(), "%d %d %d", &r, &g, &b), 3) << blend;
      // The tolerances leave room for JPEG loss and for the GIF's palette. Bare red without the
      // blend would read 0 in green and blue and stay far outside them.
      EXPECT_NEAR(r, 255, 6);
      EXPECT_NEAR(g, 127, 8);
      EXPECT_NEAR(b, 127, 8);
    }
    pane_->SetModified(false, false);
    pane_.reset();
  }
}

}  // namespace
