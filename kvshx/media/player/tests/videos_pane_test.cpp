// The sound and video pane with its host and the media cache, on virtual
// time with the system's filters: showing the object the host selects
// through a private read-only copy, the states it shows, the attributes it
// records, and the selected part saved into the cache — the work file read
// back by ffprobe, the transfer file equal to it, the record's states and
// stored selection — and what a failed save leaves. The host is a fake
// folder view or import wizard, the cache a phone held in memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/tests/ConvertFixtures.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/engine/tests/WavDestFakes.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/registry/RegKey.h"
#include "platform/sound/Mixer.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSSurface.h"
#include <QImage>
#include "platform/text/Unicode.h"
#include "platform/clock/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/VirtualTime.h"

namespace {

using kvshx::CVideos;
using kvshxtest::FakeCachedPicture;
using kvshxtest::FakeViewHost;

constexpr std::int64_t kPaneSecond = 10'000'000;

struct ProbedClip {
  std::string codec, tag;
  int rate = 0, channels = 0, bits = 0;
  double seconds = 0;
};

ProbedClip FfprobeOf(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle({NUV_FFPROBE, "-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=codec_name,codec_tag,sample_rate,channels,bits_per_sample,duration", "-of",
                                       "default=noprint_wrappers=1", file.string()},
                                      scratch);
  ProbedClip probed;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") probed.codec = value;
    if (key == "codec_tag") probed.tag = value;
    if (key == "bits_per_sample") probed.bits = std::stoi(value);
    if (key == "sample_rate") probed.rate = std::stoi(value);
    if (key == "channels") probed.channels = std::stoi(value);
    if (key == "duration" && value != "N/A") probed.seconds = std::stod(value);
  }
  return probed;
}

class VideosPaneTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace();
    own_ = kvshx::CResourceModule::LoadOwn();
    app_ = kvshx::CAppDatas::GetInstance();
    app_->SetModuleInstance(own_.get());
    app_->SetLibraries(nullptr, &cache_);
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kvshx::kMultimediaSettingsKey);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.SetBinary(kvshx::kEnableDXCodecsValue, plat::RegBytes{1, 0, 0, 0}), plat::err::Success);
    std::filesystem::create_directories(Folder() / "temp");
    std::filesystem::create_directories(Sounds());
    cache_.tempFolder = Folder() / "temp";
    snapshot_ = std::make_unique<kvshx::CDSSysDevEnum>(nullptr);
    ASSERT_TRUE(snapshot_->valid());
    probe_ = std::make_unique<kvshx::CMediaProbe>(snapshot_.get(), nullptr);
    converter_ = std::make_unique<kvshx::CMediaConverter>(snapshot_.get(), nullptr);
    (void)plat::RegisterClass(plat::WindowClass{"VideosPaneTestView", &plat::DefWindowProc, false});
    host_.window = plat::CreateWindow("VideosPaneTestView");
    ASSERT_TRUE(host_.window);
  }
  void TearDown() override {
    pane_.reset();
    plat::SetMixerModel(nullptr);
    (void)plat::DestroyWindow(host_.window);
    converter_.reset();
    probe_.reset();
    snapshot_.reset();
    kvshx::CAppDatas::DeleteInstance();
    clock_.reset();
    DataRootFixture::TearDown();
  }

  [[nodiscard]] std::filesystem::path Folder() const { return dataRoot() / "cache"; }
  [[nodiscard]] std::filesystem::path Sounds() const { return Folder() / "Sounds"; }

  kvshx::MediaConvertContext Context(bool withConverter = true) {
    auto context = converttest::ConvertContext(probe_.get(), withConverter ? converter_.get() : nullptr, {{26, 0, 2, 0}, {26, 1, 1, 0}, {27, 0, 0, 0}});
    context.rangeEditing = true;
    return context;
  }
  CVideos& MakePane(int mode = CVideos::kModeSound, bool withConverter = true) {
    pane_ = std::make_unique<CVideos>(&host_, mode, Context(withConverter));
    pane_->SetQuestionSink([this](std::u16string_view text) {
      questions_.emplace_back(plat::WideToUtf8(text));
      return answerYes_;
    });
    pane_->SetMessageSink([this](std::u16string_view text, unsigned flags) {
      messages_.emplace_back(plat::WideToUtf8(text));
      flags_.push_back(flags);
    });
    return *pane_;
  }
  // A cached sound of the phone: its work file (a sox tone) and its record.
  std::filesystem::path AddSound(const std::u16string& id, const std::string& name, double seconds,
                                 FakeCachedPicture record = {}) {
    const std::filesystem::path work = Sounds() / ("W" + name);
    mediaobjecttest::MakeTone(work, 8000, 16, 1, seconds, dataRoot());
    std::filesystem::copy_file(work, Sounds() / ("T" + name));
    record.screenName = plat::Utf8ToWide(name);
    record.hasSoundProperties = true;
    cache_.objects[id] = record;
    return work;
  }
  static kvshx::CViewNotification Select(const std::filesystem::path& work, const std::u16string& id,
                                         const std::string& name, std::uint32_t code = CVideos::kNotifySelect,
                                         std::uint32_t flag = 0) {
    kvshx::CViewNotification n;
    const std::string stem = work.empty() ? std::string() : work.filename().string().substr(1);
    n.m_Texts = {plat::Utf8ToWide(work.string()),
                 work.empty() ? std::u16string() : plat::Utf8ToWide((work.parent_path() / ("T" + stem)).string()),
                 u"", id, u"My phone", plat::Utf8ToWide(name)};
    n.m_nCode = code;
    n.m_nValue3 = flag;
    return n;
  }
  void Notify(const kvshx::CViewNotification& n) { pane_->OnNotify(&host_, n); }

  std::optional<nuvtest::VirtualTimeScope> clock_;
  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  kvshxtest::FakePictureCache cache_;
  FakeViewHost host_;
  std::unique_ptr<kvshx::CDSSysDevEnum> snapshot_;
  std::unique_ptr<kvshx::CMediaProbe> probe_;
  std::unique_ptr<kvshx::CMediaConverter> converter_;
  std::unique_ptr<CVideos> pane_;
  std::vector<std::string> messages_;
  std::vector<unsigned> flags_;
  std::vector<std::string> questions_;
  bool answerYes_ = true;
};

TEST_F(VideosPaneTest, ThePaneIsTheHostsChildOfItsClassAndSize) {
  CVideos& pane = MakePane();
  ASSERT_TRUE(pane.m_hPane);
  EXPECT_EQ(plat::GetClassName(pane.m_hPane), "Video_NSClass");
  EXPECT_EQ(plat::GetDlgCtrlID(pane.m_hPane), CVideos::kPaneChildId);
  plat::WindowRect r;
  ASSERT_TRUE(plat::GetWindowRect(pane.m_hPane, r));
  EXPECT_EQ(r.width(), 574);
  EXPECT_EQ(r.height(), 180);
  EXPECT_EQ(pane.m_nPreviewWidth, 180);
  EXPECT_FALSE(pane.m_Splitter.m_bResizable);
}

TEST_F(VideosPaneTest, ShowingASoundUsesAReadOnlyPrivateCopyAndRecordsWhatTheOpenTold) {
  const auto work = AddSound(u"s1", "tone.wav", 3);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s1", "tone.wav"));
  ASSERT_FALSE(pane.TemporaryCopy().empty());
  EXPECT_NE(pane.TemporaryCopy(), work);
  EXPECT_EQ(pane.TemporaryCopy().parent_path(), Folder() / "temp");
  EXPECT_EQ(pane.TemporaryCopy().extension(), ".wav");
  struct stat st {};
  ASSERT_EQ(::stat(pane.TemporaryCopy().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);
  EXPECT_EQ(nuvtest::ReadWholeFile(pane.TemporaryCopy()), nuvtest::ReadWholeFile(work));
  EXPECT_TRUE(pane.IsOpened());
  EXPECT_EQ(pane.Core().Duration(), 3 * kPaneSecond);
  EXPECT_TRUE(pane.Controls().playEnabled);
  EXPECT_TRUE(pane.Controls().saveEnabled);
  EXPECT_EQ(pane.Controls().length, "00h 00mn 03s 000ms");
  const FakeCachedPicture& r = cache_.objects[u"s1"];
  EXPECT_EQ(r.media.audioSubType, kvshx::codec::kPcm);
  EXPECT_EQ(r.media.mediaType, 2u);
  EXPECT_EQ(r.media.isVideo, 0);
  EXPECT_EQ(r.selectionStart, 0);
  EXPECT_EQ(r.selectionEnd, 3 * kPaneSecond);
  EXPECT_EQ(r.trackLength, 3 * kPaneSecond);
  EXPECT_TRUE(r.rangeExtraInfos);
  EXPECT_GE(cache_.updateConfigCalls, 1);

  // The same object selected again does nothing; with the flag it is shown afresh.
  const auto copy = pane.TemporaryCopy();
  const int lookups = cache_.lookups;
  Notify(Select(work, u"s1", "tone.wav"));
  EXPECT_EQ(cache_.lookups, lookups);
  EXPECT_EQ(pane.TemporaryCopy(), copy);
  Notify(Select(work, u"s1", "tone.wav", CVideos::kNotifySelectAgain, 1));
  EXPECT_GT(cache_.lookups, lookups);
  EXPECT_FALSE(std::filesystem::exists(copy));

  // Closing empties the pane and removes the copy.
  const auto last = pane.TemporaryCopy();
  Notify(Select({}, u"", "", CVideos::kNotifyClose));
  EXPECT_FALSE(std::filesystem::exists(last));
  EXPECT_FALSE(pane.Controls().playEnabled);
  EXPECT_FALSE(pane.IsOpened());
  EXPECT_EQ(nuvtest::ReadWholeFile(work).size(), std::filesystem::file_size(Sounds() / "Ttone.wav"));
}

TEST_F(VideosPaneTest, AStoredSelectionWaitsForTheFirstPlayAndAMissingFileShowsAnEmptyPane) {
  FakeCachedPicture stored;
  stored.selectionStart = 1 * kPaneSecond;
  stored.selectionEnd = 2 * kPaneSecond;
  stored.trackLength = 3 * kPaneSecond;
  stored.media = {1, 2, 0, kvshx::codec::kPcm};
  const auto work = AddSound(u"s2", "kept.wav", 3, stored);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s2", "kept.wav"));
  EXPECT_FALSE(pane.IsOpened());
  EXPECT_TRUE(pane.Controls().playEnabled);
  EXPECT_EQ(pane.Core().SelectionStart(), 1 * kPaneSecond);
  EXPECT_EQ(pane.Core().SelectionEnd(), 2 * kPaneSecond);
  EXPECT_EQ(pane.Controls().length, "00h 00mn 01s 000ms");
  EXPECT_EQ(pane.Controls().startMarker, 333) << "the markers show the stored range";
  EXPECT_EQ(pane.Controls().endMarker, 666);

  // A double click opens it at once and plays.
  Notify(Select(work, u"s2", "kept.wav", CVideos::kNotifyOpen));
  EXPECT_TRUE(pane.IsOpened());
  EXPECT_EQ(pane.Core().PlayState(), kvshx::CPlayerCore::kPlaying);

  // An object whose file is gone: an empty pane, nothing to play or save.
  FakeCachedPicture gone;
  gone.cacheState = kvshx::kCacheStateToDelete;
  cache_.objects[u"s3"] = gone;
  Notify(Select(Sounds() / "Wgone.wav", u"s3", "gone.wav"));
  EXPECT_EQ(pane.Core().PlayState(), kvshx::CPlayerCore::kStopped);
  EXPECT_FALSE(pane.Controls().playEnabled);
  EXPECT_FALSE(pane.Controls().saveEnabled);
  EXPECT_EQ(pane.m_bSaveAsAllowed, 0);
  EXPECT_TRUE(pane.IsDeleted());
  EXPECT_TRUE(pane.Controls().restoreLook);
  EXPECT_TRUE(pane.Controls().deleteEnabled);
}

TEST_F(VideosPaneTest, ThirtySecondsOfAThreeMinuteSoundSavedIntoTheCache) {
  const auto work = AddSound(u"s4", "song.wav", 180);
  const ProbedClip before = FfprobeOf(work, dataRoot());
  CVideos& pane = MakePane();
  Notify(Select(work, u"s4", "song.wav"));
  ASSERT_TRUE(pane.IsOpened());
  pane.Core().SetStoredSelection(60 * kPaneSecond, 90 * kPaneSecond, pane.Core().Duration());
  pane.SetModifiedState(true, true, true);
  pane.OnCommand(CVideos::kCmdSave);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const ProbedClip after = FfprobeOf(work, dataRoot());
  EXPECT_NEAR(after.seconds, 30.0, 1.0 / 8000);
  EXPECT_EQ(after.codec, before.codec);
  EXPECT_EQ(after.rate, before.rate);
  EXPECT_EQ(after.channels, before.channels);
  EXPECT_EQ(nuvtest::ReadWholeFile(Sounds() / "Tsong.wav"), nuvtest::ReadWholeFile(work));
  const FakeCachedPicture& r = cache_.objects[u"s4"];
  EXPECT_NE(r.cacheState & kvshx::kCacheStateModified, 0u);
  EXPECT_EQ(r.fileSize, std::filesystem::file_size(work));
  // The saved sound, shown afresh, records its whole new file as its range.
  EXPECT_EQ(r.selectionStart, 0);
  EXPECT_EQ(r.selectionEnd, r.trackLength);
  EXPECT_NEAR(double(r.trackLength), 30.0 * kPaneSecond, 0.01 * kPaneSecond);
  EXPECT_FALSE(pane.IsModified());
  EXPECT_EQ(host_.cacheErrors, 0);
  // Nothing is left beside the files.
  for (const auto& e : std::filesystem::directory_iterator(Sounds()))
    EXPECT_TRUE(e.path().filename() == "Wsong.wav" || e.path().filename() == "Tsong.wav") << e.path();
}

TEST_F(VideosPaneTest, AnArchivedSoundSavedBecomesANewObjectToSend) {
  FakeCachedPicture archived;
  archived.syncState = kvshx::kSyncStateArchived;
  const auto work = AddSound(u"s5", "kept.wav", 4, archived);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s5", "kept.wav"));
  pane.Core().SetStoredSelection(1 * kPaneSecond, 3 * kPaneSecond, pane.Core().Duration());
  ASSERT_EQ(pane.Save_AudioVideo(false, false, true), 1);
  const FakeCachedPicture& r = cache_.objects[u"s5"];
  EXPECT_EQ(r.syncState, kvshx::kSyncStateToSync);
  EXPECT_EQ(r.cacheState, kvshx::kCacheStateNew);
  EXPECT_EQ(r.modifiedCalls, 0);
  EXPECT_EQ(host_.refreshCalls, 1);
  EXPECT_NEAR(FfprobeOf(work, dataRoot()).seconds, 2.0, 1.0 / 8000);
}

TEST_F(VideosPaneTest, AFailedSaveLeavesTheObjectItsFilesAndItsRecord) {
  struct Case {
    const char* what;
    bool converter;
    bool transferFolderMissing;
  };
  for (const Case& c : {Case{"no encoder", false, false}, Case{"transfer folder gone", true, true}}) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    flags_.clear();
    const auto work = AddSound(u"s6", "keep.wav", 3);
    const std::string workBytes = nuvtest::ReadWholeFile(work);
    CVideos& pane = MakePane(CVideos::kModeSound, c.converter);
    auto n = Select(work, u"s6", "keep.wav");
    if (c.transferFolderMissing) n.m_Texts[1] = plat::Utf8ToWide((Folder() / "nowhere" / "Tkeep.wav").string());
    Notify(n);
    pane.Core().SetStoredSelection(1 * kPaneSecond, 2 * kPaneSecond, pane.Core().Duration());
    EXPECT_EQ(pane.Save_AudioVideo(false, false, true), 0);
    EXPECT_EQ(nuvtest::ReadWholeFile(work), workBytes);
    EXPECT_EQ(nuvtest::ReadWholeFile(Sounds() / "Tkeep.wav"), workBytes);
    const FakeCachedPicture& r = cache_.objects[u"s6"];
    EXPECT_EQ(r.cacheState, 0u);
    EXPECT_EQ(r.modifiedCalls, 0);
    EXPECT_EQ(r.selectionEnd, 3 * kPaneSecond);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("keep.wav"), std::string::npos) << messages_[0];
    EXPECT_NE(flags_[0] & plat::ui::MB_ICONHAND, 0u);
    for (const auto& e : std::filesystem::directory_iterator(Sounds()))
      EXPECT_EQ(e.path().filename().string().front() == '.', false) << e.path();
    pane_.reset();
    std::filesystem::remove(work);
    std::filesystem::remove(Sounds() / "Tkeep.wav");
  }
}

TEST_F(VideosPaneTest, SaveAsCopiesOrTurnsThePhonesAdpcmIntoPcmWhenTheUserAgrees) {
  // A phone-ADPCM sound made by the converter itself.
  const auto pcm = dataRoot() / "source.wav";
  mediaobjecttest::MakeTone(pcm, 8000, 16, 1, 2, dataRoot());
  const auto work = Sounds() / "Wphone.wav";
  {
    kvshx::CMediaConvert convert(Context());
    ASSERT_EQ(convert.Convert(nullptr, false, mediaobjecttest::WidePath(pcm).c_str(),
                              mediaobjecttest::WidePath(work).c_str(), mediaobjecttest::WavSettings(27, 8000, 4, 1), -1,
                              -1, 0),
              1);
  }
  ASSERT_EQ(FfprobeOf(work, dataRoot()).tag, "0x0101");
  FakeCachedPicture record;
  record.hasSoundProperties = true;
  cache_.objects[u"s7"] = record;
  std::filesystem::copy_file(work, Sounds() / "Tphone.wav");
  CVideos& pane = MakePane();
  Notify(Select(work, u"s7", "phone.wav"));
  ASSERT_TRUE(pane.IsOpened());
  ASSERT_EQ(pane.Core().MediaInfo().audioCodec, kvshx::codec::kPhoneAdpcm);

  // "Oui": a PCM WAV at the phone's best PCM settings, read by ffprobe and sox.
  const auto converted = dataRoot() / "out" / "converted";
  std::filesystem::create_directories(converted.parent_path());
  ASSERT_TRUE(pane.SaveAsTo(converted));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_NE(questions_[0].find(".WAV"), std::string::npos) << questions_[0];
  const auto written = dataRoot() / "out" / "converted.wav";
  const ProbedClip probed = FfprobeOf(written, dataRoot());
  EXPECT_EQ(probed.codec, "pcm_u8");
  EXPECT_EQ(probed.rate, 11025);
  EXPECT_EQ(probed.channels, 1);
  EXPECT_NEAR(probed.seconds, 2.0, 0.01);
  const auto sox = nuvtest::RunOracle({NUV_SOX, "--i", "-r", written.string()}, dataRoot());
  EXPECT_EQ(sox.exitCode, 0) << sox.err;
  EXPECT_EQ(sox.out, "11025\n");

  // "Non": the file as it is.
  answerYes_ = false;
  const auto copied = dataRoot() / "out" / "copied.wav";
  ASSERT_TRUE(pane.SaveAsTo(copied));
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(nuvtest::ReadWholeFile(copied), nuvtest::ReadWholeFile(work));

  // A place that cannot be written is reported.
  EXPECT_FALSE(pane.SaveAsTo(dataRoot() / "missing" / "x.wav"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("x.wav"), std::string::npos);
}

TEST_F(VideosPaneTest, SaveAsOfAPcmSoundIsAByteCopyWithoutAQuestion) {
  const auto work = AddSound(u"s8", "plain.wav", 1);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s8", "plain.wav"));
  struct Case {
    const char* typed;
    const char* written;
  };
  // The name typed in the dialog and the file the user finds afterwards.
  const Case cases[] = {{"plain-copy.wav", "plain-copy.wav"}, {"sans", "sans.wav"}, {"point.", "point.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(pane.SaveAsTo(dataRoot() / c.typed));
    EXPECT_EQ(nuvtest::ReadWholeFile(dataRoot() / c.written), nuvtest::ReadWholeFile(work));
  }
  EXPECT_FALSE(std::filesystem::exists(dataRoot() / "point..wav"));
  EXPECT_TRUE(questions_.empty());
}

// The pane's position bar driven by the mouse as a user drives it. The
// bar's 1000 values run over its pictures' width less one and a half
// thumbs (the control is the bar and a thumb wide); markers are taken in
// the control's lower half, the start one at the left end, the end one
// half a marker past its stored place.
struct PaneBar {
  static constexpr int kThumb = 8, kMarker = 9;
  explicit PaneBar(plat::WindowHandle bar) : window(bar), box(kvshx::NSClientRect(bar)) {}
  [[nodiscard]] int X(int value) const {
    return int(std::lround(float(value) * float(box.width() - kThumb - kThumb / 2) / 1000.0f));
  }
  [[nodiscard]] int Lower() const { return box.height() - 3; }
  // Where the markers stand while they are at the bar's ends.
  [[nodiscard]] static int StartEndX() { return 2 + kMarker / 2; }
  [[nodiscard]] int EndEndX() const { return box.width() - kThumb + 2; }
  // The markers' own places there: the end marker's is its value times the
  // bar's pixels per value, truncated (one pixel short of the bar's end in
  // float), and it is drawn half a marker to the right of it.
  [[nodiscard]] static int StartRestX() { return 2; }
  [[nodiscard]] int EndRestX() const {
    const float scale = float(box.width() - kThumb - kThumb / 2) / float(kvshx::kPositionBarRange);
    return std::min(int(double(kvshx::kPositionBarRange) * double(scale)), box.width() - kThumb - kMarker / 2);
  }
  // A marker taken at `grabX` while it stands at `markerX`, let go where it
  // stands at `toX`: it keeps the distance at which it was taken.
  void DragMarker(int grabX, int markerX, int toX) const { Drag(window, grabX, toX + grabX - markerX, Lower()); }
  static void Send(plat::WindowHandle to, plat::MessageId message, int x, int y) {
    (void)plat::SendMessage(to, message, message == plat::WM_LBUTTONUP ? 0 : 1,
                            plat::LParam(plat::ui::MakeWParam(unsigned(x), unsigned(y))));
  }
  static void Drag(plat::WindowHandle to, int fromX, int toX, int y) {
    Send(to, plat::WM_LBUTTONDOWN, fromX, y);
    Send(to, plat::WM_MOUSEMOVE, (fromX + toX) / 2, y);
    Send(to, plat::WM_MOUSEMOVE, toX, y);
    Send(to, plat::WM_LBUTTONUP, toX, y);
  }
  void Drag(int fromX, int toX) const { Drag(window, fromX, toX, Lower()); }
  plat::WindowHandle window;
  plat::WindowRect box;
};

// A sound card of the usual kind: speakers with volume 0 to 65535 and mute.
struct PaneCard {
  std::shared_ptr<plat::MixerModel> model = std::make_shared<plat::MixerModel>();
  std::uint32_t volume = 0, mute = 0;
};
PaneCard MakePaneCard() {
  PaneCard c;
  const std::uint32_t d = c.model->AddDevice(u"Pane card");
  const std::uint32_t speakers = c.model->AddDestination(d, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, u"Volume Control",
                                                         2, plat::MIXERLINE_TARGETTYPE_WAVEOUT);
  c.volume = c.model->AddControl(d, speakers, plat::MIXERCONTROL_CONTROLTYPE_VOLUME, u"Volume", 0, 65535, 40000);
  c.mute = c.model->AddControl(d, speakers, plat::MIXERCONTROL_CONTROLTYPE_MUTE, u"Mute", 0, 1, 0, {}, true);
  return c;
}

TEST_F(VideosPaneTest, VolumeAndMuteFollowTheMixerBothWays) {
  PaneCard card = MakePaneCard();
  plat::SetMixerModel(card.model);
  CVideos& pane = MakePane();
  EXPECT_TRUE(pane.Controls().volumeEnabled);
  EXPECT_EQ(pane.Controls().volumeMin, 0);
  EXPECT_EQ(pane.Controls().volumeMax, 65535);
  EXPECT_EQ(pane.Controls().volume, 40000);
  // One step up is a hundredth of the range, posted as the slider's move.
  pane.OnCommand(CVideos::kCmdVolumeUp);
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return pane.Controls().volume == 40655; }, 50));
  EXPECT_EQ(card.model->Values(0, card.volume), (std::vector<std::int32_t>{40655, 40655}));
  // At the top it stays at the maximum.
  plat::SendMessage(pane.m_hPane, CVideos::kMsgVolumeMoved, 65500, 0);
  pane.OnCommand(CVideos::kCmdVolumeUp);
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return pane.Controls().volume == 65535; }, 50));
  // Mute from the pane, and another program's change shown in it.
  pane.OnMuteButton();
  EXPECT_EQ(card.model->Values(0, card.mute).front(), 1);
  card.model->ChangeFromOutside(0, card.mute, 0);
  card.model->ChangeFromOutside(0, card.volume, 1000);
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return !pane.Controls().muted && pane.Controls().volume == 1000; }, 50));
}

TEST_F(VideosPaneTest, WithoutAMixerTheVolumeIsDisabledAndTwoDisablesNeedOneEnable) {
  const auto work = AddSound(u"s9", "tone.wav", 2);
  CVideos& pane = MakePane();
  EXPECT_FALSE(pane.Controls().volumeEnabled);
  EXPECT_FALSE(pane.Controls().muteEnabled);
  Notify(Select(work, u"s9", "tone.wav"));
  const kvshx::PlayerControls before = pane.Controls();
  ASSERT_TRUE(before.playEnabled);
  plat::SendMessage(pane.m_hPane, CVideos::kMsgEnableAll, 0, 0);
  plat::SendMessage(pane.m_hPane, CVideos::kMsgEnableAll, 0, 0);
  EXPECT_TRUE(pane.AllDisabled());
  EXPECT_FALSE(pane.Controls().playEnabled);
  EXPECT_FALSE(pane.Controls().saveEnabled);
  EXPECT_FALSE(pane.Controls().barEnabled);
  plat::SendMessage(pane.m_hPane, CVideos::kMsgEnableAll, 1, 0);
  EXPECT_FALSE(pane.AllDisabled());
  EXPECT_EQ(pane.Controls().playEnabled, before.playEnabled);
  EXPECT_EQ(pane.Controls().saveEnabled, before.saveEnabled);
  EXPECT_EQ(pane.Controls().deleteEnabled, before.deleteEnabled);
  EXPECT_EQ(pane.Controls().barEnabled, before.barEnabled);

  // An object shown while the controls are locked (a synchronisation that
  // filled the folder) has its controls once they are unlocked.
  Notify(Select({}, u"", "", CVideos::kNotifyClose));
  plat::SendMessage(pane.m_hPane, CVideos::kMsgEnableAll, 0, 0);
  Notify(Select(work, u"s9", "tone.wav"));
  EXPECT_FALSE(pane.Controls().playEnabled) << "still locked";
  EXPECT_FALSE(pane.Controls().barEnabled);
  plat::SendMessage(pane.m_hPane, CVideos::kMsgEnableAll, 1, 0);
  EXPECT_TRUE(pane.Controls().playEnabled);
  EXPECT_TRUE(pane.Controls().saveEnabled);
  EXPECT_TRUE(pane.Controls().barEnabled);
  EXPECT_TRUE(pane.Controls().markersShown);
}

std::filesystem::path VideoPaneShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

class WizardHost : public FakeViewHost {
 public:
  WizardHost() : FakeViewHost(kImportWizard) {}
  int GetItemCount() override { return 3; }
  // An item seen the first time: nothing stored yet.
  std::int64_t GetSelectionStart() override { return 0; }
  std::int64_t GetSelectionEnd() override { return 0; }
  void SetSelection(std::int64_t start, std::int64_t end, std::int64_t length) override {
    recorded = {start, end, length};
  }
  std::array<std::int64_t, 3> recorded{-1, -1, -1};
};

TEST_F(VideosPaneTest, ScreenshotsOfTheSoundPaneTheWizardPaneAndAVideoPaneWithoutPlayer) {
  plat::ui::EnsureQtApplication();
  PaneCard card = MakePaneCard();
  plat::SetMixerModel(card.model);
  const auto work = AddSound(u"s10", "melody.wav", 60);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s10", "melody.wav"));
  pane.Core().OnSelectionStartSet(250, true);
  std::filesystem::create_directories(VideoPaneShot("x").parent_path());
  const QImage sound = kvshx::NSRenderWindow(pane.m_hPane);
  ASSERT_EQ(sound.width(), CVideos::kPaneWidth);
  ASSERT_EQ(sound.height(), CVideos::kPaneHeight);
  EXPECT_TRUE(sound.save(QString::fromStdString(VideoPaneShot("player_pane_sound").string())));
  EXPECT_EQ(sound.pixel(2, 2) & 0xFFFFFF, 0x5E9FC1u) << "the title band";
  EXPECT_EQ(pane.Controls().length, "00h 00mn 45s 000ms");

  // The wizard's pane of a sound with its check box.
  pane_.reset();
  WizardHost wizard;
  wizard.window = host_.window;
  pane_ = std::make_unique<CVideos>(&wizard, CVideos::kModeSound, Context());
  pane_->OnNotify(&wizard, Select(work, u"w1", "melody.wav"));
  ASSERT_TRUE(pane_->Controls().checkBoxShown);
  ASSERT_TRUE(pane_->IsOpened());
  EXPECT_EQ(wizard.recorded, (std::array<std::int64_t, 3>{0, 60 * kPaneSecond, 60 * kPaneSecond}));
  EXPECT_EQ(pane_->Controls().length, "00h 01mn 00s 000ms");
  const QImage inWizard = kvshx::NSRenderWindow(pane_->m_hPane);
  EXPECT_TRUE(inWizard.save(QString::fromStdString(VideoPaneShot("player_pane_wizard").string())));
  pane_.reset();

  // A video for a phone that takes no video: no player, three buttons.
  CVideos& video = MakePane(CVideos::kModeVideo);
  EXPECT_FALSE(video.PlayerAvailable());
  EXPECT_EQ(video.m_nPreviewWidth, 180);
  const QImage noPlayer = kvshx::NSRenderWindow(video.m_hPane);
  EXPECT_TRUE(noPlayer.save(QString::fromStdString(VideoPaneShot("player_pane_without_player").string())));
  EXPECT_FALSE(video.GetControlWindow(CVideos::kPlayButton)) << "no play button";
  EXPECT_FALSE(video.GetControlWindow(CVideos::kPositionBar)) << "no position bar";
  EXPECT_TRUE(video.GetControlWindow(CVideos::kDeleteButton));
}

// The delete button asks the folder view to mark the object, and in its
// restore look (the object marked) to take the mark back.
TEST_F(VideosPaneTest, TheDeleteButtonDeletesAndItsRestoreLookRestores) {
  const auto work = AddSound(u"s1", "tone.wav", 2);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s1", "tone.wav"));
  const plat::WindowHandle button = pane.GetControlWindow(CVideos::kDeleteButton);
  ASSERT_TRUE(button) << "the pane has a delete button";
  struct MarkCase {
    std::uint32_t code;
    int restore;
    const char* tooltip;
  };
  for (const MarkCase& c : {MarkCase{CVideos::kNotifyDeleted, 1, "Annuler la suppression"},
                            MarkCase{CVideos::kNotifyRestored, 0, "Supprimer le fichier"},
                            MarkCase{CVideos::kNotifyDeleted, 1, "Annuler la suppression"}}) {
    SCOPED_TRACE(c.code);
    kvshx::CViewNotification mark;
    mark.m_nCode = c.code;
    mark.m_nValue2 = CVideos::kDeleteButton;
    mark.m_nValue3 = 1;  // enabled
    Notify(mark);
    EXPECT_EQ(pane.Controls().restoreLook, c.restore == 1);
    EXPECT_EQ(plat::WideToUtf8(pane.GetToolTipText(CVideos::kDeleteButton)), c.tooltip) << "the text follows the look";
    host_.deleteRequests.clear();
    (void)plat::SendMessage(button, plat::WM_LBUTTONDOWN, 1, plat::LParam(plat::ui::MakeWParam(4, 4)));
    (void)plat::SendMessage(button, plat::WM_LBUTTONUP, 0, plat::LParam(plat::ui::MakeWParam(4, 4)));
    EXPECT_EQ(host_.deleteRequests, (std::vector<int>{c.restore}));
  }
}

// Every control of the pane has its tooltip, with the texts of the
// interface's language; a language change rebuilds them (each control
// keeps one text).
TEST_F(VideosPaneTest, EachControlHasItsTooltipAndALanguageChangeRebuildsThem) {
  const auto work = AddSound(u"s1", "tone.wav", 2);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s1", "tone.wav"));
  struct TipCase {
    unsigned control;
    const char* text;
  };
  const TipCase cases[] = {{CVideos::kMuteButton, "Active ou désactive le Haut-Parleur"},
                           {CVideos::kPlayButton, "Démarre ou suspend la lecture du fichier"},
                           {CVideos::kStopButton, "Interrompt la lecture du fichier"},
                           {CVideos::kVolumeSlider, "Réglage du niveau sonore du Haut-Parleur"},
                           {CVideos::kPositionBar, "Barre de lecture"},
                           {CVideos::kSaveButton, "Enregistrer, exporter"},
                           {CVideos::kCancelButton, "Annuler toutes les modifications"},
                           {CVideos::kDeleteButton, "Supprimer le fichier"}};
  for (const bool afterLanguageChange : {false, true}) {
    if (afterLanguageChange) (void)plat::SendMessage(pane.m_hPane, CVideos::kMsgLanguageChanged, 0, 0);
    for (const TipCase& c : cases) {
      SCOPED_TRACE(c.control);
      ASSERT_TRUE(pane.GetControlWindow(c.control)) << "a window of its own";
      EXPECT_EQ(plat::WideToUtf8(pane.GetToolTipText(c.control)), c.text);
      EXPECT_EQ(plat::WideToUtf8(kvshx::NSToolTipTextAt(pane.GetControlWindow(c.control))), c.text)
          << "the text the screen shows on hover";
    }
  }
}

// The mouse on the pane's position bar and volume, as the user uses them: a
// press on the bar seeks there, the markers are dragged to a range (the
// selection and its length follow) and set where they are let go, never
// past each other, a press and drag on the volume sets the mixer's master
// volume, and the keyboard's steps move it by a hundredth of its range.
TEST_F(VideosPaneTest, TheBarSeeksItsMarkersSetTheRangeAndTheVolumeFollowsThePointer) {
  const auto work = AddSound(u"s1", "tone.wav", 5);
  PaneCard card = MakePaneCard();
  plat::SetMixerModel(card.model);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s1", "tone.wav"));
  ASSERT_TRUE(pane.IsOpened());
  ASSERT_TRUE(pane.Controls().markersShown && pane.Controls().markersActive) << "the range can be edited";
  const plat::WindowHandle bar = pane.GetControlWindow(CVideos::kPositionBar);
  const plat::WindowHandle volume = pane.GetControlWindow(CVideos::kVolumeSlider);
  ASSERT_TRUE(bar);
  ASSERT_TRUE(volume);
  const PaneBar b(bar);
  const int thumb = PaneBar::kThumb, marker = PaneBar::kMarker;
  const auto barX = [&](int value) { return b.X(value); };
  const int lower = b.Lower(), upper = 2;
  const auto send = [&](plat::WindowHandle to, plat::MessageId message, int x, int y) { PaneBar::Send(to, message, x, y); };
  const auto drag = [&](plat::WindowHandle to, int fromX, int toX, int y) { PaneBar::Drag(to, fromX, toX, y); };

  // A press at three fifths of the 5-s sound: the thumb and the position are at 3 s.
  drag(bar, barX(600), barX(600), upper);
  EXPECT_EQ(pane.Controls().thumb, 600);
  EXPECT_EQ(pane.Controls().position, "00h 00mn 03s 000ms");

  // The start marker to a fifth, the end marker to two fifths: the range is 1 s to 2 s.
  b.DragMarker(PaneBar::StartEndX(), PaneBar::StartRestX(), barX(200));
  b.DragMarker(b.EndEndX(), b.EndRestX(), barX(400));
  EXPECT_EQ(pane.Controls().startMarker, 200);
  EXPECT_EQ(pane.Controls().endMarker, 400);
  EXPECT_NEAR(double(pane.Core().SelectionStart()), 1.0 * kPaneSecond, 0.02 * kPaneSecond);
  EXPECT_NEAR(double(pane.Core().SelectionEnd()), 2.0 * kPaneSecond, 0.02 * kPaneSecond);
  EXPECT_EQ(pane.Controls().length, "00h 00mn 01s 000ms");
  EXPECT_TRUE(pane.Controls().saveEnabled) << "a new range is a change to save";
  // A marker is never dragged past the other one.
  drag(bar, barX(200) + 2, barX(900), lower);
  EXPECT_LT(pane.Controls().startMarker, pane.Controls().endMarker);
  EXPECT_LT(pane.Core().SelectionStart(), pane.Core().SelectionEnd());
  drag(bar, barX(400) + marker / 2 + 2, 0, lower);
  EXPECT_LT(pane.Controls().startMarker, pane.Controls().endMarker);
  EXPECT_LT(pane.Core().SelectionStart(), pane.Core().SelectionEnd());

  // The volume, pressed at its low end and dragged to its high end.
  ASSERT_TRUE(pane.Controls().volumeEnabled);
  const plat::WindowRect volumeBox = kvshx::NSClientRect(volume);
  send(volume, plat::WM_LBUTTONDOWN, 0, 4);
  send(volume, plat::WM_MOUSEMOVE, (volumeBox.width() - thumb) / 2, 4);
  EXPECT_NEAR(pane.Controls().volume, 65535 / 2, 65535 / 90) << "half way along its groove";
  send(volume, plat::WM_MOUSEMOVE, volumeBox.width(), 4);
  send(volume, plat::WM_LBUTTONUP, volumeBox.width(), 4);
  EXPECT_EQ(pane.Controls().volume, 65535);
  EXPECT_EQ(card.model->Values(0, card.volume), (std::vector<std::int32_t>{65535, 65535})) << "the mixer's master";
  // The keys' steps (the list's "-" twice, "+" once).
  for (const unsigned command : {CVideos::kCmdVolumeDown, CVideos::kCmdVolumeDown, CVideos::kCmdVolumeUp})
    (void)plat::SendMessage(pane.m_hPane, plat::WM_COMMAND, command, 0);
  EXPECT_EQ(pane.Controls().volume, 65535 - 655);
  EXPECT_EQ(card.model->Values(0, card.volume), (std::vector<std::int32_t>{65535 - 655, 65535 - 655}));
}

// A video plays in its window inside the pane: the graph's video renderer
// shows its pictures in the host (control 1053), which the pane keeps
// hidden while no video is open.
TEST_F(VideosPaneTest, AVideoPlaysInItsWindowInsideThePane) {
  plat::ui::EnsureQtApplication();
  const auto work = Sounds() / "Wclip.avi";
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc=size=176x144:rate=10:duration=2", "-c:v", "mjpeg", "-q:v", "3",
                                        work.string()},
                                       dataRoot());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::filesystem::copy_file(work, Sounds() / "Tclip.avi");
  FakeCachedPicture record;
  record.screenName = u"clip.avi";
  record.hasVideoProperties = true;
  cache_.objects[u"v1"] = record;
  WizardHost wizard;
  wizard.window = host_.window;
  pane_ = std::make_unique<CVideos>(&wizard, CVideos::kModeVideo, Context());
  CVideos& pane = *pane_;
  ASSERT_TRUE(pane.PlayerAvailable());
  const plat::WindowHandle host = pane.VideoHostWindow();
  ASSERT_TRUE(bool(host));
  EXPECT_EQ(plat::GetClassName(host), "Video_Host");
  EXPECT_EQ(plat::GetParent(host), pane.m_hPane);
  EXPECT_EQ(plat::GetDlgCtrlID(host), int(CVideos::kVideoHostId));
  EXPECT_FALSE(plat::IsWindowVisible(host)) << "nothing open yet";

  pane.OnNotify(&wizard, Select(work, u"v1", "clip.avi"));
  ASSERT_TRUE(pane.IsOpened());
  EXPECT_TRUE(plat::IsWindowVisible(host));
  plat::WindowRect place;
  ASSERT_TRUE(plat::GetWindowRect(host, place));
  EXPECT_EQ(place.left, 10);
  EXPECT_EQ(place.top, 24);
  EXPECT_EQ(place.width(), CVideos::kPaneWidth - 20);
  pane.Core().TogglePlayPause();
  ASSERT_EQ(pane.Core().PlayState(), kvshx::CPlayerCore::kPlaying);
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return pane.VideoHost()->HasPicture(); }));
  plat::ui::PumpWaitingMessages();
  const QImage shown = kvshx::NSRenderWindow(pane.m_hPane);
  std::filesystem::create_directories(VideoPaneShot("x").parent_path());
  EXPECT_TRUE(shown.save(QString::fromStdString(VideoPaneShot("player_pane_video_playing").string())));
  // The picture stands in the host's middle, kept in proportion: colour
  // there, black at the host's sides.
  const QRgb middle = shown.pixel(place.left + place.width() / 2, place.top + place.height() / 2) & 0xFFFFFF;
  EXPECT_NE(middle, 0u) << "a picture of the video is shown";
  EXPECT_EQ(shown.pixel(place.left + 2, place.top + place.height() / 2) & 0xFFFFFF, 0u);

  // An unplayable file hides the host again.
  const auto broken = Sounds() / "Wbroken.avi";
  nuvtest::WriteWholeFile(broken, "not a video", 11);
  pane.OnNotify(&wizard, Select(broken, u"v2", "broken.avi"));
  EXPECT_FALSE(plat::IsWindowVisible(host));
  pane_.reset();  // before its host goes
}

TEST_F(VideosPaneTest, ExportToEveryOfferedTypeIsReadByFfprobeWithTheChosenSettings) {
  const auto work = AddSound(u"s11", "tone.wav", 2);
  CVideos& pane = MakePane();
  Notify(Select(work, u"s11", "tone.wav"));
  ASSERT_TRUE(pane.IsOpened());
  converttest::ConvertLists lists;
  kvshx::CMediaConvert catalogue(Context());
  lists.BindTo(catalogue);
  std::u16string filter;
  const int own = pane.FillExportFilters(catalogue, filter);
  ASSERT_FALSE(catalogue.filters().empty());
  EXPECT_EQ(catalogue.GetFilterAt(own).keyText, u".WAV");
  EXPECT_NE(filter.find(u"WAV (*.WAV)|*.WAV|"), std::u16string::npos) << plat::WideToUtf8(filter);
  int exported = 0;
  for (std::size_t i = 0; i < catalogue.filters().size(); ++i) {
    const auto& entry = catalogue.GetFilterAt(int(i));
    SCOPED_TRACE(plat::WideToUtf8(entry.keyText));
    catalogue.formatType = entry.formatType;
    catalogue.storedSelection = int(i);
    catalogue.FillAudioEncoderList();
    for (int e = 0; e < lists.audioEncoders.GetCount(); ++e) {
      catalogue.SetAudioEncoder(e);
      catalogue.RefreshAudioAttributs();
      if (lists.attributes.GetCount() == 0) continue;
      catalogue.SetAttribute(lists.attributes.GetCount() - 1);
      catalogue.UpdateSelectedSettings();
      ASSERT_EQ(catalogue.selectedValid, 1);
      const kvshx::CEncoderSettings settings = catalogue.selectedSettings;
      const auto target = dataRoot() / ("export" + std::to_string(exported++) + plat::WideToUtf8(entry.keyText));
      ASSERT_TRUE(pane.ExportTo(target, settings)) << (messages_.empty() ? "" : messages_.back());
      const ProbedClip probed = FfprobeOf(target, dataRoot());
      EXPECT_EQ(std::uint32_t(probed.rate), converttest::BlockRate(settings));
      std::uint16_t channels = 0;
      std::memcpy(&channels, settings.audioFormat.get() + 6, 2);
      EXPECT_EQ(probed.channels, channels);
      EXPECT_NEAR(probed.seconds, 2.0, 0.1);
    }
  }
  EXPECT_GE(exported, 2);
  EXPECT_TRUE(messages_.empty());

  // Without an encoder the export fails and says so.
  CVideos& bare = MakePane(CVideos::kModeSound, false);
  Notify(Select(work, u"s11", "tone.wav"));
  EXPECT_FALSE(bare.ExportTo(dataRoot() / "none.wav", catalogue.selectedSettings));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(flags_[0] & plat::ui::MB_ICONHAND, 0u);
}

// What a save that cannot finish, a close answered "Non" and an export
// that comes out empty leave: the object, its files and its record as
// they were, and the user told.
struct KeptObject {
  std::string work, transfer;
  kvshxtest::FakeCachedPicture record;
};

TEST_F(VideosPaneTest, ASaveWhoseGraphNeverEndsIsStoppedAndLeavesTheObjectAsItWas) {
  const auto stuck = converttest::InstallWavDestFake(converttest::WavDestFake::Stuck);
  const auto work = AddSound(u"g1", "stuck.wav", 3);
  CVideos& pane = MakePane();
  Notify(Select(work, u"g1", "stuck.wav"));
  ASSERT_TRUE(pane.IsOpened());
  const KeptObject before{nuvtest::ReadWholeFile(work), nuvtest::ReadWholeFile(Sounds() / "Tstuck.wav"), cache_.objects[u"g1"]};
  pane.Core().SetStoredSelection(1 * kPaneSecond, 2 * kPaneSecond, pane.Core().Duration());
  const std::uint64_t start = plat::TickCount64();
  EXPECT_EQ(pane.Save_AudioVideo(false, false, true), 0);
  EXPECT_GE(plat::TickCount64() - start, std::uint64_t(kvshx::kConvertStallMs)) << "stopped by the watchdog";
  EXPECT_EQ(nuvtest::ReadWholeFile(work), before.work);
  EXPECT_EQ(nuvtest::ReadWholeFile(Sounds() / "Tstuck.wav"), before.transfer);
  const FakeCachedPicture& r = cache_.objects[u"g1"];
  EXPECT_EQ(r.cacheState, before.record.cacheState);
  EXPECT_EQ(r.modifiedCalls, 0);
  EXPECT_EQ(r.selectionEnd, before.record.selectionEnd);
  EXPECT_EQ(r.fileSize, before.record.fileSize);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("stuck.wav"), std::string::npos) << messages_[0];
  EXPECT_NE(flags_[0] & plat::ui::MB_ICONHAND, 0u);
  for (const auto& e : std::filesystem::directory_iterator(Sounds()))
    EXPECT_NE(e.path().filename().string().front(), '.') << "no half-written file left: " << e.path();
}

TEST_F(VideosPaneTest, NonOnCloseSavesNothingAndStillClosesThePane) {
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  const auto work = AddSound(u"n1", "close.wav", 4);
  CVideos& pane = MakePane();
  Notify(Select(work, u"n1", "close.wav"));
  ASSERT_TRUE(pane.IsOpened());
  pane.Core().SetStoredSelection(1 * kPaneSecond, 3 * kPaneSecond, pane.Core().Duration());
  pane.SetModifiedState(true, true, true);
  const KeptObject before{nuvtest::ReadWholeFile(work), nuvtest::ReadWholeFile(Sounds() / "Tclose.wav"), cache_.objects[u"n1"]};
  app_->m_bNoSaveConfirmation = 0;
  std::string question;
  ui.RunModal(
      [&] {
        (void)plat::SendMessage(pane.m_hPane, CVideos::kMsgClose, 0, 0);
        return 0;
      },
      [&] {
        question = ui.Text(kvshx::IDC_NS_MESSAGE);
        EXPECT_EQ(ui.Text(2), "Non");
        ui.Click(2);
      });
  EXPECT_NE(question.find("close.wav"), std::string::npos) << question;
  EXPECT_EQ(nuvtest::ReadWholeFile(work), before.work);
  EXPECT_EQ(nuvtest::ReadWholeFile(Sounds() / "Tclose.wav"), before.transfer);
  const FakeCachedPicture& r = cache_.objects[u"n1"];
  EXPECT_EQ(r.cacheState, before.record.cacheState);
  EXPECT_EQ(r.modifiedCalls, before.record.modifiedCalls);
  EXPECT_EQ(r.selectionStart, before.record.selectionStart);
  EXPECT_EQ(r.selectionEnd, before.record.selectionEnd);
  EXPECT_FALSE(pane.IsModified()) << "the change is given up";
  EXPECT_TRUE(messages_.empty());
  // The view is still told to close the pane.
  plat::Message posted;
  bool closeAsked = false;
  while (plat::PeekMessage(posted, host_.window, 0, 0, plat::PM_REMOVE))
    closeAsked = closeAsked || (posted.message == plat::WM_COMMAND && posted.wParam == CVideos::kCmdClosePane);
  EXPECT_TRUE(closeAsked);
}

TEST_F(VideosPaneTest, AnExportThatComesOutEmptyIsReportedWithTheExclamationIcon) {
  const auto work = AddSound(u"e1", "tone.wav", 2);
  CVideos& pane = MakePane();
  Notify(Select(work, u"e1", "tone.wav"));
  ASSERT_TRUE(pane.IsOpened());
  const auto empty = converttest::InstallWavDestFake(converttest::WavDestFake::Empty);
  const auto target = dataRoot() / "empty.wav";
  EXPECT_FALSE(pane.ExportTo(target, mediaobjecttest::WavSettings(26, 11025, 16, 1)));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("empty.wav"), std::string::npos) << messages_[0];
  EXPECT_EQ(flags_[0] & 0xF0u, unsigned(plat::ui::MB_ICONEXCLAMATION)) << "an empty result, not a failed conversion";
}

TEST_F(VideosPaneTest, ANewObjectWhilePlayingStopsTheSoundWaitsAndOpensTheNewOne) {
  const auto first = AddSound(u"a1", "first.wav", 3);
  const auto second = AddSound(u"a2", "second.wav", 5);
  CVideos& pane = MakePane();
  Notify(Select(first, u"a1", "first.wav", CVideos::kNotifyOpen));
  ASSERT_EQ(pane.Core().PlayState(), kvshx::CPlayerCore::kPlaying);
  const std::uint64_t before = plat::TickCount64();
  Notify(Select(second, u"a2", "second.wav"));
  EXPECT_GE(plat::TickCount64() - before, std::uint64_t(CVideos::kReopenPauseMs));
  EXPECT_EQ(pane.Core().PlayState(), kvshx::CPlayerCore::kStopped);
  EXPECT_FALSE(pane.Core().TimerRunning());
  EXPECT_TRUE(pane.IsOpened());
  EXPECT_EQ(pane.Core().Duration(), 5 * kPaneSecond);
  EXPECT_EQ(nuvtest::ReadWholeFile(pane.TemporaryCopy()), nuvtest::ReadWholeFile(second));
}

// A range cut from one sound is never carried to the next: each open puts
// the markers back at the bar's ends, in the pane and on the bar itself, so
// that the next sound's first play starts at its beginning and a save
// keeps it whole (ffprobe reads it); the trimmed sound shown again shows
// its new whole length between the ends too.
TEST_F(VideosPaneTest, TheMarkersOfOneSoundAreNotCarriedToTheNext) {
  const auto first = AddSound(u"m1", "first.wav", 5);
  const auto second = AddSound(u"m2", "second.wav", 4);
  CVideos& pane = MakePane();
  Notify(Select(first, u"m1", "first.wav"));
  ASSERT_TRUE(pane.IsOpened());
  const PaneBar bar(pane.GetControlWindow(CVideos::kPositionBar));
  ASSERT_TRUE(bar.window);
  bar.DragMarker(PaneBar::StartEndX(), PaneBar::StartRestX(), bar.X(200));
  bar.DragMarker(bar.EndEndX(), bar.EndRestX(), bar.X(400));
  ASSERT_EQ(pane.Controls().startMarker, 200);
  ASSERT_EQ(pane.Controls().endMarker, 400);
  pane.OnCommand(CVideos::kCmdSave);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_NEAR(FfprobeOf(first, dataRoot()).seconds, 1.0, 0.02);

  const auto atTheEnds = [&](const char* when) {
    EXPECT_EQ(pane.Controls().startMarker, 0) << when;
    EXPECT_EQ(pane.Controls().endMarker, kvshx::kPositionBarRange) << when;
    EXPECT_EQ(pane.Core().SelectionStart(), 0) << when;
    EXPECT_EQ(pane.Core().SelectionEnd(), pane.Core().Duration()) << when;
    EXPECT_EQ(pane.Controls().length, kvshx::FormatMediaTime(pane.Core().Duration())) << when;
  };
  // The trimmed sound is shown afresh at once, and when shown again: its
  // second between the ends.
  EXPECT_EQ(nuvtest::ReadWholeFile(pane.TemporaryCopy()), nuvtest::ReadWholeFile(first)) << "plays what was kept";
  EXPECT_NEAR(double(pane.Core().Duration()), 1.0 * kPaneSecond, 0.02 * kPaneSecond);
  atTheEnds("the trimmed sound after its save");
  // (Shown again, it waits for its first play with the range it recorded.)
  Notify(Select(first, u"m1", "first.wav", CVideos::kNotifySelectAgain, 1));
  EXPECT_NEAR(double(pane.Core().Duration()), 1.0 * kPaneSecond, 0.02 * kPaneSecond);
  atTheEnds("the trimmed sound shown again");

  // The next sound: its markers at the ends, its first play from its start.
  Notify(Select(second, u"m2", "second.wav"));
  ASSERT_TRUE(pane.IsOpened());
  atTheEnds("the next sound");
  pane.Core().TogglePlayPause();
  EXPECT_EQ(pane.Core().SelectionStart(), 0) << "the first play starts at the beginning";
  pane.Core().OnStopButton();
  // The end marker pressed where it stands and let go: a confirmed range.
  bar.Drag(bar.EndEndX(), bar.EndEndX());
  ASSERT_TRUE(pane.IsModified()) << "the end marker stands at the bar's end";
  atTheEnds("the range confirmed");
  pane.OnCommand(CVideos::kCmdSave);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_NEAR(FfprobeOf(second, dataRoot()).seconds, 4.0, 1.0 / 8000) << "saved whole";
}

// Without range editing the pane offers no markers and says why when it is
// made (template 581), until the user ticks "do not tell me again": that
// choice is kept in the settings, and the next pane asks nothing.
TEST_F(VideosPaneTest, WithoutRangeEditingThePaneSaysWhyOnceAndOffersNoMarkers) {
  nuvtest::UiDriver& ui = kvshxtest::EditorTestUi();
  app_->m_bNoDirectXWarning = 0;
  auto context = Context();
  context.rangeEditing = false;
  std::string told;
  std::unique_ptr<CVideos> pane;
  ui.RunModal(
      [&] {
        pane = std::make_unique<CVideos>(&host_, CVideos::kModeSound, context);
        return 0;
      },
      [&] {
        told = ui.Text(kvshx::IDC_NS_MESSAGE);
        ui.SetCheck(kvshx::IDC_NS_DONT_ASK, true);
        ui.Click(plat::ui::IDOK);
      });
  EXPECT_NE(told.find("DirectX 8 minimum"), std::string::npos) << told;
  EXPECT_EQ(app_->m_bNoDirectXWarning, 1);
  ASSERT_TRUE(pane);
  EXPECT_FALSE(pane->Controls().markersShown);
  EXPECT_EQ(pane->Controls().barMode, 0);
  // Kept in the settings: read back, the next pane asks nothing.
  app_->m_bNoDirectXWarning = 0;
  app_->Read_Registry();
  EXPECT_EQ(app_->m_bNoDirectXWarning, 1);
  pane = std::make_unique<CVideos>(&host_, CVideos::kModeSound, context);
  const auto work = AddSound(u"d1", "tone.wav", 2);
  pane->OnNotify(&host_, Select(work, u"d1", "tone.wav"));
  EXPECT_FALSE(pane->Controls().markersShown) << "no range to cut";
  EXPECT_EQ(pane->Controls().hintText, kvshx::IDS_HINT_OLD_DIRECTX);
  pane.reset();
}

}  // namespace
