// The 3GP family's media object: its decoding graph from the phone maker's
// reader and decoders on ffmpeg-made clips, with streams whose decoder is
// missing or whose subtype the family's table does not list; its encoding
// graph and the AAC encoder's settings on stand-ins put in front of the
// writer, multiplexer and encoder, which record what they are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvshx/media/engine/ClipMediaObject.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterBase.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/sound/WaveOut.h"
#include "testing/CachedOracle.h"
#include "testing/MediaProbe.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace {

using mediaobjecttest::WidePath;

// Lists the filters by the names they have in the graph, in enumeration order. Next hands over a
// reference with each filter, which is released at the end of the round. Names are narrowed one
// UTF-16 unit at a time, which is exact for ASCII names only.
std::vector<std::string> ClipGraphFilterNames(plat::IGraphBuilder* graph) {
  std::vector<std::string> names;
  plat::ComPtr<plat::IEnumFilters> e;
  graph->EnumFilters(e.Put());
  plat::IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == plat::S_OK) {
    plat::FilterInfo info;
    f->QueryFilterInfo(&info);
    // QueryFilterInfo adds a reference to the graph it returns. Without this release the graph
    // would outlive its manager and keep its filters.
    if (info.pGraph != nullptr) info.pGraph->Release();
    const std::u16string name(info.achName);
    names.emplace_back(name.begin(), name.end());
    f->Release();
  }
  return names;
}

bool HasClipFilter(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Hides a filter class: creating it fails as for one that is not installed.
plat::ClassRegistration HideClipFilter(const plat::CLSID& clsid) {
  // The class stays hidden as long as the returned registration lives, so callers must keep it in
  // a variable for the span they want. Several can be held together to hide several classes.
  return plat::ClassRegistration(clsid, [](const plat::IID&, void** out) {
    *out = nullptr;
    return plat::REGDB_E_CLASSNOTREG;
  });
}

// A stand-in for the vendor's writer (a file sink) or multiplexer: no pins.
class StandInClipFilter final : public plat::RefCounted<plat::BaseFilter, plat::IFileSinkFilter> {
 public:
  explicit StandInClipFilter(const plat::CLSID& clsid) { SetClassId(clsid); }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IBaseFilter, plat::IMediaFilter, plat::IFileSinkFilter>(iid, out);
  }
  // Just remembers the name for GetCurFile. No file is created, so the encoding graph test can
  // check how the graph is built without any output on disk.
  plat::HRESULT SetFileName(const char16_t* file, const plat::MediaType*) override {
    file_ = file;
    return plat::S_OK;
  }
  plat::HRESULT GetCurFile(std::u16string* file) override {
    *file = file_;
    return plat::S_OK;
  }

 private:
  std::u16string file_;
};

// A stand-in for the vendor's AAC encoder: records its settings calls.
class StandInAacEncoder final : public plat::RefCounted<plat::BaseFilter, plat::IMpeg4AudEnc> {
 public:
  // The list belongs to the test and is held by reference, so it must outlive every encoder made
  // with it. The test reads it while the graph still owns the encoder.
  explicit StandInAacEncoder(std::vector<std::string>& calls) : calls_(calls) {
    SetClassId(plat::ParseGuid("{C440401B-2619-461B-A49E-3F712CD98600}"));
  }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IBaseFilter, plat::IMediaFilter, plat::IMpeg4AudEnc>(iid, out);
  }
  plat::HRESULT setBitrate(std::uint32_t v) override { return Record("setBitrate", v); }
  plat::HRESULT getBitrate(std::uint32_t*) override { return Record("getBitrate", 0); }
  plat::HRESULT setChannels(std::uint16_t v) override { return Record("setChannels", v); }
  plat::HRESULT getChannels(std::uint16_t*) override { return Record("getChannels", 0); }
  plat::HRESULT setSamplesPerSec(std::uint32_t v) override { return Record("setSamplesPerSec", v); }
  plat::HRESULT getSamplesPerSec(std::uint32_t*) override { return Record("getSamplesPerSec", 0); }
  plat::HRESULT setBlockAlign(std::uint32_t v) override { return Record("setBlockAlign", v); }
  // Records the value passed in and leaves it unchanged, so the caller goes on calculating with
  // its own number as if the encoder had accepted it.
  plat::HRESULT exchangeBlockUnit(std::uint32_t* v) override { return Record("exchangeBlockUnit", *v); }
  plat::HRESULT setBitsPerSample(std::uint16_t v) override { return Record("setBitsPerSample", v); }
  plat::HRESULT getBitsPerSample(std::uint16_t*) override { return Record("getBitsPerSample", 0); }
  plat::HRESULT setAvgBytesPerSec(std::uint32_t v) override { return Record("setAvgBytesPerSec", v); }

 private:
  // One "name value" string per call lets a test compare the order and the arguments in a single
  // check. The answer is S_OK each time, so the caller goes through its whole sequence.
  plat::HRESULT Record(const char* name, std::uint32_t value) {
    calls_.push_back(std::string(name) + " " + std::to_string(value));
    return plat::S_OK;
  }
  std::vector<std::string>& calls_;
};

// The clips are made once for the suite because encoding them is slow, and the tests only read
// them. Each test gets its own scratch directory, trace and filter snapshot.
class ClipMediaObjectTest : public nuvtest::VirtualTimeTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir("clipobject");
    // Takes the arguments by value because it puts the ffmpeg command and its common options in
    // front of them. A failing ASSERT_EQ leaves just this lambda: the failure is recorded and the
    // next clip is still made.
    const auto make = [](std::vector<std::string> args) {
      args.insert(args.begin(), {NUV_FFMPEG, "-nostdin", "-v", "error", "-y"});
      const auto run = nuvtest::RunOracleCached(args, dir_->path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
    };
    const std::string d = dir_->path().string() + "/";
    // Input 0 is the picture and input 1 the tone, which the -map options refer to. One second at
    // 15 frames a second gives the 15 frames that the conversion test counts.
    const std::vector<std::string> inputs{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=16000", "-t", "1"};
    const std::vector<std::string> codecs{"-c:v", "h263", "-c:a", "aac", "-ar", "16000", "-ac", "1"};
    std::vector<std::string> videoFirst = inputs;
    // The order of the -map options sets the order of the tracks in the file. The two clips differ
    // in this alone, and the missing decoder test depends on which stream comes last.
    videoFirst.insert(videoFirst.end(), {"-map", "0:v", "-map", "1:a"});
    videoFirst.insert(videoFirst.end(), codecs.begin(), codecs.end());
    videoFirst.push_back(d + "video-first.3gp");
    make(videoFirst);
    std::vector<std::string> audioFirst = inputs;
    audioFirst.insert(audioFirst.end(), {"-map", "1:a", "-map", "0:v"});
    audioFirst.insert(audioFirst.end(), codecs.begin(), codecs.end());
    audioFirst.push_back(d + "audio-first.3gp");
    make(audioFirst);
    // A camera's clip: MPEG-4 visual at CIF and stereo AAC at 44.1 kHz.
    std::vector<std::string> camera{"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "mpeg4", "-c:a", "aac",
                                    "-ac", "2", d + "camera.mp4"};
    make(camera);
    // A camera's or a browser's clip as most are now: H.264 at 320x240,
    // 25 frames a second, stereo AAC, half a minute (long enough that a
    // stream cut short or left out shows).
    make({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=44100", "-t", "30", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
          "-ac", "2", d + "camera-h264.mp4"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    VirtualTimeTest::SetUp();
    plat::ClearNullWaveOutHistory();
    ASSERT_TRUE(snapshot_.valid());
  }
  static std::filesystem::path Clip(const char* name) { return dir_->path() / name; }

  static inline nuvtest::TempDir* dir_ = nullptr;
  nuvtest::TempDir scratch_{"clipscratch"};
  // Declared after scratch_ because the trace is written into that directory: the directory must
  // exist first and be removed last.
  nuvtest::TraceCapture trace_{scratch_.path()};
  kvshx::CDSSysDevEnum snapshot_{nullptr};
};

TEST_F(ClipMediaObjectTest, DecodesEachStreamWithTheFamilysDecoderAndPlaysToTheEnd) {
  kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
  EXPECT_EQ(clip.GetType(), 4);
  EXPECT_EQ(clip.GetKind(), 1u);
  ASSERT_EQ(clip.RenderFile(WidePath(Clip("video-first.3gp")).c_str()), plat::S_OK);
  EXPECT_EQ(trace_.Count("DirectShow : Building 3GP decoding graph from file " + Clip("video-first.3gp").string()),
            1u);
  const auto names = ClipGraphFilterNames(clip.graph());
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_Mp4FileReaderFilter"));
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_H263VidDecFilter"));
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_Mp4AACAudDecFilter"));
  // The formats are bit masks: 0x4 is AAC and 0x200 is H.263. The encoding tests below pass the
  // same values to choose the encoders.
  EXPECT_EQ(clip.audioFormat(), 0x4u);
  EXPECT_EQ(clip.videoFormat(), 0x200u);
  ASSERT_EQ(clip.Run(), plat::S_OK);
  std::int32_t code = 0;
  // A limit of -1 waits until the graph reports an event. The return value only says that one
  // came; the code has to be compared as well to tell a normal end from an abort.
  ASSERT_EQ(clip.WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  // Failing steps are traced with this prefix, so a count of 0 shows that no step failed quietly
  // while the graph was built and played.
  EXPECT_EQ(trace_.Count("Error Method"), 0u);
}

TEST_F(ClipMediaObjectTest, SubtypesTheFamilyDoesNotListAreRenderedByTheGraph) {
  // The AMR family's table lists neither H.263 nor AAC.
  kvshx::CZRQ_3GPManager amr(kvshx::MakeClipFamilyManager(2, &snapshot_), trace_.client());
  // The AMR family's reader row names no filter: there is nothing to read with.
  EXPECT_EQ(amr.RenderFile(WidePath(Clip("video-first.3gp")).c_str()), plat::REGDB_E_CLASSNOTREG);

  // The AAC family's reader is the clip reader; its table lists only AAC.
  kvshx::CZRQ_3GPManager aac(kvshx::MakeClipFamilyManager(3, &snapshot_), trace_.client());
  // Rendering succeeds although the table has no row for H.263: an unlisted stream is no error,
  // unlike a listed one whose decoder is missing.
  ASSERT_EQ(aac.RenderFile(WidePath(Clip("video-first.3gp")).c_str()), plat::S_OK);
  EXPECT_EQ(aac.audioFormat(), 0x4u);
  EXPECT_EQ(aac.videoFormat(), 0u);  // the video went to the graph's own choice
  const auto names = ClipGraphFilterNames(aac.graph());
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_Mp4AACAudDecFilter"));
  EXPECT_FALSE(HasClipFilter(names, "ZRQ_H263VidDecFilter"));
}

TEST_F(ClipMediaObjectTest, AStreamWithoutItsDecoderFailsThePlaybackOnlyWhenItComesLast) {
  struct Case {
    const char* clip;
    std::vector<plat::CLSID> hidden;
    plat::HRESULT expected;
  };
  // The last stream's result decides. In audio-first.3gp without the AAC decoder the sound fails,
  // the video then renders, and the result is a success code naming the lost sound. In
  // video-first.3gp the sound comes last, so the same gap returns the error itself. Hiding
  // CLSID_ZRQ_Mp4VidDecFilter takes away the video decoder of these clips, though their video is
  // H.263.
  const Case cases[] = {
      {"audio-first.3gp", {plat::CLSID_ZRQ_Mp4AACAudDecFilter}, plat::VFW_S_AUDIO_NOT_RENDERED},
      {"video-first.3gp", {plat::CLSID_ZRQ_Mp4VidDecFilter}, plat::VFW_S_VIDEO_NOT_RENDERED},
      {"video-first.3gp", {plat::CLSID_ZRQ_Mp4AACAudDecFilter}, plat::REGDB_E_CLASSNOTREG},
      {"audio-first.3gp", {plat::CLSID_ZRQ_Mp4AACAudDecFilter, plat::CLSID_ZRQ_Mp4VidDecFilter},
       plat::REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the decoders hidden in one round are back for the next. Being
    // declared before the manager, the registrations also outlast its graph.
    std::vector<plat::ClassRegistration> hidden;
    for (const auto& clsid : c.hidden) hidden.push_back(HideClipFilter(clsid));
    kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
    EXPECT_EQ(clip.RenderFile(WidePath(Clip(c.clip)).c_str()), c.expected) << c.clip << " " << c.hidden.size();
  }
}

TEST_F(ClipMediaObjectTest, AFileTheReaderRefusesIsTracedAndReturned) {
  const auto text = scratch_.path() / "notes.3gp";
  nuvtest::WriteWholeFile(text, "not a clip", 10);
  kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
  // Any failure code will do, since the code is the reader's choice. The trace line checked next
  // pins down the step that failed, loading the file.
  EXPECT_TRUE(plat::Failed(clip.RenderFile(WidePath(text).c_str())));
  EXPECT_EQ(trace_.Count("Error Method CZRQ_3GPManager::BuildDecodingGraph / Function IFileSourceFilter::Load"), 1u);
}

TEST_F(ClipMediaObjectTest, TheEncodingGraphNeedsTheVendorsWriterMultiplexerAndEncoders) {
  const auto target = scratch_.path() / "out.3gp";
  {
    // Without the writer nothing else is added.
    const auto hidden = HideClipFilter(kvshx::CLSID_ZRQ_Mp4FileWriterFilter);
    kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
    EXPECT_EQ(clip.BuildEncodingGraph(nullptr, WidePath(target).c_str(), 0, 0x4), plat::REGDB_E_CLASSNOTREG);
    // No audio encoder although AAC was asked for: the writer is added before the encoders, and
    // its failure ends the build.
    EXPECT_EQ(clip.audioEncoder(), nullptr);
  }
  // Declared before the registrations because the encoder's factory captures it by reference, so
  // it is destroyed after them.
  std::vector<std::string> calls;
  const plat::ClassRegistration writer(kvshx::CLSID_ZRQ_Mp4FileWriterFilter, [](const plat::IID& iid, void** out) {
    // Adopt takes over the reference the new object starts with, and QueryInterface adds the
    // caller's. When f goes out of scope, the caller's reference alone keeps the filter alive.
    const auto f = plat::ComPtr<StandInClipFilter>::Adopt(new StandInClipFilter(kvshx::CLSID_ZRQ_Mp4FileWriterFilter));
    return f->QueryInterface(iid, out);
  });
  const plat::ClassRegistration mux(kvshx::CLSID_ZRQ_Mp4Mux, [](const plat::IID& iid, void** out) {
    const auto f = plat::ComPtr<StandInClipFilter>::Adopt(new StandInClipFilter(kvshx::CLSID_ZRQ_Mp4Mux));
    return f->QueryInterface(iid, out);
  });
  const plat::ClassRegistration encoder(kvshx::CLSID_ZRQ_Mp4AACAudEncFilter, [&calls](const plat::IID& iid, void** out) {
    const auto f = plat::ComPtr<StandInAacEncoder>::Adopt(new StandInAacEncoder(calls));
    return f->QueryInterface(iid, out);
  });

  {
    // The H.263 encoder is missing: its addition fails after the audio encoder's.
    const auto hidden = HideClipFilter(kvshx::CLSID_ZRQ_H263VidEncFilter);
    kvshx::CZRQ_3GPManager video(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
    EXPECT_EQ(video.BuildEncodingGraph(nullptr, WidePath(target).c_str(), 0x200, 0x4), plat::REGDB_E_CLASSNOTREG);
    // A failed build does not take back what it had already added, so a non-null encoder is no
    // proof that the graph is complete. The return value has to be checked.
    EXPECT_NE(video.audioEncoder(), nullptr);
  }
  kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
  // With a video format of 0 no video encoder is asked for, so the writer, the multiplexer and the
  // audio encoder are enough.
  ASSERT_EQ(clip.BuildEncodingGraph(nullptr, WidePath(target).c_str(), 0, 0x4), plat::S_OK);
  ASSERT_NE(clip.audioEncoder(), nullptr);
  EXPECT_EQ(clip.audioEncoderFormat(), 0x4u);
  const auto names = ClipGraphFilterNames(clip.graph());
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_Mp4FileWriterFilter"));
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_Mp4Mux"));
  EXPECT_TRUE(HasClipFilter(names, "ZRQ_Mp4AACAudEncFilter"));

  // AAC settings: 32000 bit/s, 16000 Hz, mono.
  kvshx::CEncoderSettings settings;
  settings.audioCodec = 20;
  // The fields are little-endian: 00 7D at offset 4 is 0x7D00 = 32000, 80 3E at offset 8 is 0x3E80
  // = 16000, and the 1 at offset 12 is the channel count.
  const std::uint8_t block[16] = {0, 0, 0, 0, 0x00, 0x7D, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0};
  settings.SetAudioFormat(block);
  ASSERT_EQ(clip.SetEncodingParameters(settings), plat::S_OK);
  // The whole list is compared, so an extra, missing or reordered call fails the test as a wrong
  // value does. The last number follows from earlier ones: 16000 samples a second times a block of
  // 6 is 96000.
  EXPECT_EQ(calls, (std::vector<std::string>{"setChannels 1", "setSamplesPerSec 16000", "setBitrate 32000",
                                             "setBitsPerSample 3", "exchangeBlockUnit 3", "setBlockAlign 6",
                                             "setAvgBytesPerSec 96000"}));

  // Another codec, no block, or a sample rate of 0: refused, nothing called.
  calls.clear();
  // Starts from the accepted settings and changes the codec alone, so the refusal cannot come from
  // the block. noRate below does the same with the rate.
  kvshx::CEncoderSettings amr = settings;
  amr.audioCodec = 22;
  EXPECT_EQ(clip.SetEncodingParameters(amr), plat::E_FAIL);
  kvshx::CEncoderSettings empty;
  empty.audioCodec = 20;
  EXPECT_EQ(clip.SetEncodingParameters(empty), plat::E_FAIL);
  kvshx::CEncoderSettings noRate = settings;
  const std::uint8_t zeroRate[16] = {0, 0, 0, 0, 0x00, 0x7D, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  noRate.SetAudioFormat(zeroRate);
  EXPECT_EQ(clip.SetEncodingParameters(noRate), plat::E_FAIL);
  // The settings are checked before the encoder is touched, so a refusal leaves it with its
  // earlier settings and not with half of the new ones.
  EXPECT_TRUE(calls.empty());
}

TEST_F(ClipMediaObjectTest, AWavBecomesAnAacClipThroughThePlatformsEncoderMultiplexerAndWriter) {
  const auto source = scratch_.path() / "tone.wav";
  mediaobjecttest::MakeTone(source, 22050, 16, 1, 2, scratch_.path());
  const auto target = scratch_.path() / "sound.3gp";
  kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
  // Range ends of -1 and -1 convert the whole source, as the 2 seconds checked at the end show.
  // The video format is 0 because a WAV has no pictures.
  ASSERT_EQ(clip.PrepareConversion(WidePath(source).c_str(), WidePath(target).c_str(), 0, 0x4, -1, -1), plat::S_OK);
  kvshx::CEncoderSettings settings;
  settings.audioCodec = 20;
  const std::uint8_t block[16] = {0, 0, 0, 0, 0x00, 0x7D, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0};  // 32000 bit/s, 16 kHz, mono
  settings.SetAudioFormat(block);
  // Has to come after PrepareConversion, which puts the encoder into the graph, and before Run, so
  // that the sound is encoded with these settings from its start.
  ASSERT_EQ(clip.SetEncodingParameters(settings), plat::S_OK);
  ASSERT_EQ(clip.Run(), plat::S_OK);
  std::int32_t code = 0;
  ASSERT_EQ(clip.WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  // The graph is stopped before the file is probed, so that the writer has finished with it.
  ASSERT_EQ(clip.Stop(true), plat::S_OK);
  const auto probed = nuvtest::ProbeAudioStream(target, {"codec_name", "sample_rate", "channels", "duration"},
                                                scratch_.path());
  EXPECT_EQ(probed["codec_name"], "aac");
  EXPECT_EQ(probed["sample_rate"], "16000");
  EXPECT_EQ(probed["channels"], "1");
  // AAC codes blocks of 1024 samples, 64 ms at 16 kHz, so the length is not exact: 2 seconds are
  // 31.25 blocks, and 32 whole ones last 2.048 s.
  EXPECT_NEAR(std::atof(probed["duration"].c_str()), 2.0, 0.1);
}

// A compressed clip converted for a phone is encoded, not copied: its
// streams are decoded (H.264 by the system's decoder, the others by the
// family's) and go through the H.263 and AMR encoders into the multiplexer
// (which would take the reader's own streams as they are). Both streams
// run the source's whole length; the pictures are at the largest H.263
// size within the source's (at most CIF) and at most 15 a second, what
// the phones' H.263 plays.
TEST_F(ClipMediaObjectTest, ACompressedClipIsEncodedToH263AndAmrNarrowband) {
  struct Case {
    const char* source;
    double seconds;
    const char* width;
    const char* height;
    int frames;
  };
  // Frames are the seconds times at most 15: camera.mp4 has 25 a second, so 2 seconds give 30 and
  // not 50, and 30 seconds of camera-h264.mp4 give 450. That clip's 320x240 is smaller than
  // 352x288, so its pictures drop to the next H.263 size, 176x144.
  for (const Case& c : {Case{"camera.mp4", 2, "352", "288", 30}, Case{"video-first.3gp", 1, "176", "144", 15},
                        Case{"camera-h264.mp4", 30, "176", "144", 450}}) {
    SCOPED_TRACE(c.source);
    const auto source = dir_->path() / c.source;
    const auto target = scratch_.path() / (std::string(c.source) + ".3gp");
    kvshx::CZRQ_3GPManager clip(kvshx::MakeClipFamilyManager(4, &snapshot_), trace_.client());
    ASSERT_EQ(clip.PrepareConversion(WidePath(source).c_str(), WidePath(target).c_str(), 0x200, 0x1, -1, -1),
              plat::S_OK);
    ASSERT_EQ(clip.Run(), plat::S_OK);
    std::int32_t code = 0;
    ASSERT_EQ(clip.WaitForCompletion(-1, &code), plat::S_OK);
    EXPECT_EQ(code, plat::EC_COMPLETE);
    ASSERT_EQ(clip.Stop(true), plat::S_OK);
    const auto video =
        nuvtest::ProbeStream(target, "v:0", {"codec_name", "width", "height", "duration", "nb_frames"}, scratch_.path());
    EXPECT_EQ(video["codec_name"], "h263");
    EXPECT_EQ(video["width"], c.width);
    EXPECT_EQ(video["height"], c.height);
    EXPECT_NEAR(std::atof(video["duration"].c_str()), c.seconds, 0.2) << video["duration"];
    // The count catches what the duration cannot: at an unreduced 25 frames a second the 30-second
    // clip would last as long but hold 750 frames.
    EXPECT_NEAR(std::atoi(video["nb_frames"].c_str()), c.frames, 2) << video["nb_frames"];
    const auto sound =
        nuvtest::ProbeStream(target, "a:0", {"codec_name", "sample_rate", "channels", "duration"}, scratch_.path());
    EXPECT_EQ(sound["codec_name"], "amr_nb");
    // AMR narrowband is 8000 Hz mono, while the sources have 44100 Hz stereo or 16000 Hz mono, so
    // these two checks also cover resampling and mixing down.
    EXPECT_EQ(sound["sample_rate"], "8000");
    EXPECT_EQ(sound["channels"], "1");
    EXPECT_NEAR(std::atof(sound["duration"].c_str()), c.seconds, 0.2) << sound["duration"];
  }
}

}  // namespace
