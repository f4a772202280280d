// The generic and WAV media objects on the platform's media graph, in
// virtual time: playback with the system's rendering, the conversions they
// prepare (checked by ffprobe and SoX), the phone format's files through
// temporary PCM files, the window taken over for the end of a conversion,
// and what is refused without losing a stored file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/engine/GenericMediaObject.h"
#include "kvshx/media/engine/MediaInfoReaders.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/WavMediaObject.h"
#include "kvshx/media/engine/tests/ChosenFilters.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/files/TempNames.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/media/SystemFilters.h"
#include "platform/sound/WaveOut.h"
#include "testing/MediaProbe.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace {

using mediaobjecttest::MakeTone;
using mediaobjecttest::WidePath;

// The wave format the wrapper's output pin is set to.
plat::WaveFormatEx WrapperOutputFormat(plat::IBaseFilter* wrapper) {
  plat::WaveFormatEx wf{};
  plat::ComPtr<plat::IEnumPins> pins;
  // A null wrapper or a failed enumeration returns the zeroed format, so a caller comparing rate,
  // width or channels sees a failed expectation instead of a crash.
  if (wrapper == nullptr || plat::Failed(wrapper->EnumPins(pins.Put()))) return wf;
  plat::IPin* raw = nullptr;
  while (pins->Next(1, &raw, nullptr) == plat::S_OK) {
    // IEnumPins::Next returns a pin with a reference already counted for the caller. Adopting that
    // reference, and not adding another, lets each pass release its pin, also when it leaves
    // through a continue.
    const auto pin = plat::ComPtr<plat::IPin>::Adopt(raw);
    plat::PinDirection d{};
    pin->QueryDirection(&d);
    if (d != plat::PINDIR_OUTPUT) continue;
    plat::ComPtr<plat::IAMStreamConfig> config;
    if (plat::Failed(pin->QueryInterface(plat::IAMStreamConfig::kIid, reinterpret_cast<void**>(config.Put()))))
      continue;
    plat::MediaType* mt = nullptr;
    // GetFormat allocates the media type for the caller, so the wave format is copied out by value
    // before DeleteMediaType frees the block it lies in. The loop does not stop here: with several
    // output pins, the last one that has a wave format wins.
    if (plat::Succeeded(config->GetFormat(&mt)) && mt != nullptr) {
      if (const plat::WaveFormatEx* f = plat::WaveFormatOf(*mt)) wf = *f;
      plat::DeleteMediaType(mt);
    }
  }
  return wf;
}

// Gives each test a directory of its own with a two-second tone, a trace log and a snapshot of the
// system's filters, all in virtual time. Tests build their media objects on the snapshot and count
// lines in the trace to see which path the code took.
class MediaObjectTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    plat::ClearNullWaveOutHistory();
    ASSERT_TRUE(snapshot_.valid());
    tone_ = dir_ / "tone.wav";
    // The arguments are rate, bits, channels and seconds: 22050 Hz, 16 bits, mono, 2 s. The 2000
    // ms and 2.0 s expectations in the tests, and the ranges given in 100 ns units, depend on this
    // length.
    MakeTone(tone_, 22050, 16, 1, 2, dir_.path());
  }

  // A phone-format copy of the tone (the codec takes 22050 Hz mono).
  std::filesystem::path PhoneTone() {
    const std::string pcm = nuvtest::ReadWholeFile(tone_);
    kvshx::SoundBuffer phone;
    // The encoder takes the bytes of the complete WAV file, header included, and its output is
    // written to disk unchanged as a playable file. A size of 0 means it refused the input.
    const std::size_t size =
        kvshx::EncodePhoneSound(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size(), phone);
    // A fatal ASSERT cannot be used here or in RunToEnd, because gtest allows it only in functions
    // returning void. A failed encoding is recorded and the test goes on with an empty file.
    EXPECT_GT(size, 0u);
    const auto file = dir_ / "phone.wav";
    nuvtest::WriteWholeFile(file, phone.get(), size);
    return file;
  }

  // Runs the object's graph to its end.
  static std::int32_t RunToEnd(kvshx::CDSGraphHelper& graph) {
    EXPECT_EQ(graph.Run(), plat::S_OK);
    std::int32_t code = 0;
    // The timeout of -1 waits without limit, so a graph that never signals its end would hang the
    // test, not fail it. The event code is returned so that callers can tell a complete run from
    // an aborted one.
    EXPECT_EQ(graph.WaitForCompletion(-1, &code), plat::S_OK);
    return code;
  }

  // The order of these members matters: trace_ is built from dir_.path(), so dir_ has to come
  // first. Destruction runs the other way round, so the trace goes before the directory it was
  // given.
  nuvtest::TempDir dir_{"mediaobject"};
  nuvtest::TraceCapture trace_{dir_.path()};
  kvshx::CDSSysDevEnum snapshot_{nullptr};
  std::filesystem::path tone_;
};

// The MP3 type gets the generic object, which leaves the choice of filters to the system's
// rendering. That is why it can play the WAV tone here although its type is 6, while every attempt
// to convert ends in an error.
TEST_F(MediaObjectTest, AGenericObjectPlaysWithTheSystemsRenderingButCannotConvert) {
  auto object = kvshx::CMP3TypeManager(&snapshot_).CreateMediaObject(kvshx::kDecoding, trace_.client());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetType(), 6);
  EXPECT_EQ(object->GetKind(), 2u);
  kvshx::CDSGraphHelper& graph = object->GraphHelper();
  ASSERT_EQ(graph.RenderFile(WidePath(tone_).c_str()), plat::S_OK);
  // The stopwatch reads virtual time, so the two-second tone can be required to take exactly 2000
  // ms without any tolerance for a slow machine.
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(RunToEnd(graph), plat::EC_COMPLETE);
  EXPECT_EQ(watch.ElapsedMs(), 2000u);

  // Whole file (both bounds -1) and ranges (any bound set) alike fail.
  struct Case {
    // Bounds are in 100 ns units and -1 leaves one unset. So 20'000'000 is 2 s, exactly where the
    // tone ends, and a range from 2 s to 5 s has nothing left to play.
    std::int64_t start, stop;
    plat::HRESULT expected;
    // E_FAIL alone does not show how far a call got. The trace line belongs to the whole-file
    // path, so it is expected once when both bounds are -1 and not at all when either is set.
    std::size_t wholeFileTraces;
  };
  const Case cases[] = {
      {-1, -1, plat::E_FAIL, 1},  // no file reader row
      // A range goes on the timeline, then the generic encoding side fails.
      {0, -1, plat::E_FAIL, 0},
      {20'000'000, 50'000'000, plat::VFW_E_START_TIME_AFTER_END, 0},  // the tone ends at 2 s
      {-1, 30'000'000, plat::E_FAIL, 0},
  };
  const auto target = dir_ / "out.mp3";
  for (const Case& c : cases) {
    // The trace keeps growing over the cases, so only the difference between the counts before and
    // after the call belongs to this case.
    const std::size_t before = trace_.Count("DirectShow : Building conversion graph from file");
    EXPECT_EQ(object->PrepareConversion(WidePath(tone_).c_str(), WidePath(target).c_str(), 0, 8, c.start, c.stop),
              c.expected)
        << c.start << ".." << c.stop;
    EXPECT_EQ(trace_.Count("DirectShow : Building conversion graph from file") - before, c.wholeFileTraces);
  }
  EXPECT_EQ(object->SetEncodingParameters(mediaobjecttest::WavSettings(26, 8000, 16, 1)), plat::E_FAIL);
  EXPECT_EQ(object->BuildEncodingGraph(nullptr, nullptr, 0, 8), plat::E_FAIL);
  // Checked once after all the refused calls: none of them may have created the output file.
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The capacity counts characters without the terminator. A path of 259 therefore fits a capacity
// of 259, while 260 into 259 or 5 into 4 is refused and not cut short.
TEST(MediaObjectSourcePaths, ASourcePathIsCopiedWholeOrNotAtAll) {
  kvshx::CZRQ_GenericManager object(nullptr, nullptr, true, false, 2, 6, u"mp3");
  struct Case {
    std::size_t length;
    std::size_t capacity;
    bool copied;
  };
  for (const Case c : {Case{259, 259, true}, Case{260, 259, false}, Case{0, 259, true}, Case{5, 4, false}}) {
    const std::u16string source(c.length, u'a');
    // The buffer has one character more than the stated capacity, for the terminator. Filling it
    // with 'x' makes even a partial copy visible in the refused cases.
    std::u16string buffer(c.capacity + 1, u'x');
    EXPECT_EQ(object.PrepareSourceFileForEncoding(source.c_str(), buffer.data(), c.capacity), c.copied) << c.length;
    if (c.copied) {
      // Building the string from c_str() stops at the terminator, so the remaining 'x' characters
      // do not count. For the empty path this proves that a terminator was written at the start.
      EXPECT_EQ(std::u16string(buffer.c_str()), source);
    } else {
      EXPECT_EQ(buffer, std::u16string(c.capacity + 1, u'x'));  // untouched
    }
  }
}

TEST_F(MediaObjectTest, TheWavManagerMakesItsObjectOnlyWhenItsFiltersAreThere) {
  struct Case {
    std::vector<plat::CLSID> installed;
    bool object;
    bool wavObject;
  };
  const Case cases[] = {
      {{plat::CLSID_ACMWrapper, plat::CLSID_FileWriter, plat::CLSID_ZRQ_ZRQWavDest}, true, true},
      {{plat::CLSID_ACMWrapper, plat::CLSID_FileWriter}, false, false},  // encoding level 0
  };
  for (const Case& c : cases) {
    enginetest::ChosenFilters filters;
    for (const auto& clsid : c.installed) filters.Install(clsid);
    kvshx::CWAVTypeManager wav(&filters);
    // For encoding, the manager returns no object when its support level is 0, so callers have to
    // test the pointer. Without the destination filter, the second case gets null.
    const auto object = wav.CreateMediaObject(kvshx::kEncoding, nullptr);
    EXPECT_EQ(object != nullptr, c.object);
    // dynamic_cast of a null pointer gives null, so this line also holds for the case in which no
    // object was made.
    EXPECT_EQ(dynamic_cast<kvshx::CZRQ_WAVManager*>(object.get()) != nullptr, c.wavObject);
    // Decoding needs no filter: always the WAV object.
    EXPECT_NE(dynamic_cast<kvshx::CZRQ_WAVManager*>(wav.CreateMediaObject(kvshx::kDecoding, nullptr).get()), nullptr);
  }
}

// Goes there and back: direction 0 turns the PCM tone into a phone file, and direction 1 turns
// that file into PCM again. Each result is read by an outside tool, so an error made alike in both
// directions would still show.
TEST_F(MediaObjectTest, ConvertsWholeFilesBetweenPcmAndThePhoneFormat) {
  kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
  const auto phone = dir_ / "phone.wav";
  ASSERT_TRUE(wav.ConvertADPCMMarvoPCM(WidePath(tone_).c_str(), WidePath(phone).c_str(), 0));
  EXPECT_EQ(trace_.Count("Converting PCM file " + tone_.string() + " to ADPCM MARVO file " + phone.string()), 1u);
  const auto probed = nuvtest::ProbeAudioStream(phone, {"codec_tag", "sample_rate"}, dir_.path());
  EXPECT_EQ(probed["codec_tag"], "0x0101");
  EXPECT_EQ(probed["sample_rate"], "22050");
  // The same format has two numbers: 0x0101 is the tag stored in the file, and 27 is the codec
  // number that the encoder settings use for it.
  EXPECT_EQ(kvshx::GetWaveCodec(WidePath(phone)), 27u);

  const auto back = dir_ / "back.wav";
  ASSERT_TRUE(wav.ConvertADPCMMarvoPCM(WidePath(phone).c_str(), WidePath(back).c_str(), 1));
  const auto probedBack = nuvtest::ProbeAudioStream(back, {"codec_name", "duration"}, dir_.path());
  EXPECT_EQ(probedBack["codec_name"], "pcm_s16le");
  const auto sox = nuvtest::RunOracle({NUV_SOX, "--i", "-r", back.string()}, dir_.path());
  EXPECT_EQ(sox.out, "22050\n");
  // The 20 ms of tolerance leaves room for a decoded length that is not sample for sample that of
  // the original.
  EXPECT_NEAR(std::atof(probedBack["duration"].c_str()), 2.0, 0.02);
  // Nothing is left beside the targets.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().extension(), entry.path().extension() == ".part" ? ".none" : entry.path().extension())
        << entry.path();
}

TEST_F(MediaObjectTest, AFailedWholeFileConversionLeavesItsTargetAsItWas) {
  kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
  // A-law is a valid WAV file but neither PCM nor the phone format, so the refusal has to come
  // from looking at the codec and not from a failure to open the file.
  const auto alaw = dir_ / "alaw.wav";
  const auto run = nuvtest::RunOracle({NUV_SOX, tone_.string(), "-e", "a-law", alaw.string()}, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto target = dir_ / "kept.wav";
  // The target starts with known contents, so truncating it, deleting it or writing part of a
  // result over it would all show in the comparison after each case.
  nuvtest::WriteWholeFile(target, "kept", 4);
  struct Case {
    std::filesystem::path source;
    int direction;
  };
  const Case cases[] = {
      {alaw, 0},                  // not PCM
      {tone_, 1},                 // not the phone format
      {dir_ / "missing.wav", 0},  // nothing to read
      {dir_ / "missing.wav", 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(wav.ConvertADPCMMarvoPCM(WidePath(c.source).c_str(), WidePath(target).c_str(), c.direction))
        << c.source << " " << c.direction;
    EXPECT_EQ(nuvtest::ReadWholeFile(target), "kept");
  }
  // A target that is the source (under another spelling) is refused before anything is written.
  const std::string before = nuvtest::ReadWholeFile(tone_);
  // The extra "." gives a different string for the same file, so comparing the two path strings is
  // not enough to notice it. Converting in place would destroy the source while it is being read.
  const auto sameFile = dir_ / "." / "tone.wav";
  EXPECT_FALSE(wav.ConvertADPCMMarvoPCM(WidePath(tone_).c_str(), WidePath(sameFile).c_str(), 0));
  EXPECT_EQ(nuvtest::ReadWholeFile(tone_), before);
}

// A phone file is decoded to a temporary PCM file, and the graph plays that file. The object owns
// one such file at a time: the next RenderFile or the destructor deletes it, and this test follows
// the changeover through four renderings.
TEST_F(MediaObjectTest, PlayingAPhoneFileTwiceDeletesTheFirstTemporaryFile) {
  const auto phone = PhoneTone();
  std::filesystem::path first;
  {
    // The inner scope destroys the object before the last check, which needs the destructor to
    // have run.
    kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
    ASSERT_EQ(wav.RenderFile(WidePath(phone).c_str()), plat::S_OK);
    first = wav.tempFile();
    ASSERT_FALSE(first.empty());
    // rfind with position 0 can match only at the very start, so this tests for the prefix "ZRQ".
    EXPECT_EQ(first.filename().string().rfind("ZRQ", 0), 0u);
    // parent_path() drops the trailing separator while TempFolderPath() ends with one, so a slash
    // is added before comparing.
    EXPECT_EQ(first.parent_path().string() + "/", plat::TempFolderPath());
    // 0x10 marks a phone source. The PCM tone rendered further down gives 0x8, so the value
    // follows the file the caller named and not the temporary PCM file that is really played.
    EXPECT_EQ(wav.audioFormat(), 0x10u);
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(RunToEnd(wav), plat::EC_COMPLETE);
    EXPECT_NEAR(static_cast<double>(watch.ElapsedMs()), 2000.0, 20.0);
    ASSERT_EQ(wav.Stop(false), plat::S_OK);

    ASSERT_EQ(wav.RenderFile(WidePath(phone).c_str()), plat::S_OK);
    EXPECT_FALSE(std::filesystem::exists(first));
    ASSERT_TRUE(std::filesystem::exists(wav.tempFile()));
    // The second temporary file must have a new name, even though the first one is already gone
    // and the source is the same.
    EXPECT_NE(wav.tempFile(), first);
    // From here on, first follows whichever temporary file is current, so that the next step can
    // check its deletion after the object has let go of it.
    first = wav.tempFile();

    // A PCM file plays as it is, and its predecessor's temporary file goes.
    ASSERT_EQ(wav.RenderFile(WidePath(tone_).c_str()), plat::S_OK);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(wav.tempFile().empty());
    EXPECT_EQ(wav.audioFormat(), 0x8u);

    ASSERT_EQ(wav.RenderFile(WidePath(phone).c_str()), plat::S_OK);
    first = wav.tempFile();
  }
  EXPECT_FALSE(std::filesystem::exists(first));  // the destructor deletes the last one
  EXPECT_EQ(trace_.Count("Error Method"), 0u);
}

TEST_F(MediaObjectTest, APhoneFileThatCannotBeDecodedIsNotPlayed) {
  // A phone-format header whose data is missing.
  std::string phone = nuvtest::ReadWholeFile(PhoneTone());
  // The header survives the cut and still names the phone format, so the file is not simply taken
  // for PCM and played. The decoding has to fail, and both playback and preparing a source have to
  // report it.
  phone.resize(70);
  const auto cut = dir_ / "cut.wav";
  nuvtest::WriteWholeFile(cut, phone.data(), phone.size());
  kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
  EXPECT_EQ(wav.RenderFile(WidePath(cut).c_str()), plat::E_FAIL);
  char16_t buffer[260] = {};
  EXPECT_FALSE(wav.PrepareSourceFileForEncoding(WidePath(cut).c_str(), buffer, 259));
}

TEST_F(MediaObjectTest, ConvertsToPcmThroughTheWrapperAtTheChosenFormat) {
  const auto stereo = dir_ / "stereo.wav";
  MakeTone(stereo, 44100, 16, 2, 1, dir_.path());
  struct Case {
    const char* name;
    kvshx::CEncoderSettings settings;
    const char* rate;
    const char* channels;
  };
  // 0xFFFF for the channels and 0xFFFFFFFF for the rate mean "as in the source". With a 44100 Hz
  // stereo source, the second case keeps 2 channels at 8000 Hz, and the third keeps 44100 Hz in
  // mono.
  const Case cases[] = {
      {"mono11025", mediaobjecttest::WavSettings(26, 11025, 16, 1), "11025", "1"},
      {"channelsKept", mediaobjecttest::WavSettings(26, 8000, 16, 0xFFFF), "8000", "2"},
      {"rateKept", mediaobjecttest::WavSettings(26, 0xFFFFFFFF, 16, 1), "44100", "1"},
  };
  for (const Case& c : cases) {
    kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
    const auto target = dir_ / (std::string(c.name) + ".wav");
    // The order is fixed: the preparation builds the graph with the wrapper in it, the settings
    // then change the wrapper's output, and only then does the graph run. Settings given without a
    // graph are refused.
    ASSERT_EQ(wav.PrepareConversion(WidePath(stereo).c_str(), WidePath(target).c_str(), 0, 8, -1, -1), plat::S_OK)
        << c.name;
    ASSERT_NE(wav.converterFilter(), nullptr);
    // Target format 8 is plain PCM, which the graph writes itself. Target format 16, the phone's,
    // needs a further encoding after the graph ends and sets this flag.
    EXPECT_FALSE(wav.phoneFormatPending());
    ASSERT_EQ(wav.SetEncodingParameters(c.settings), plat::S_OK) << c.name;
    EXPECT_EQ(RunToEnd(wav), plat::EC_COMPLETE) << c.name;
    // The graph is stopped before the target is probed, so ffprobe does not read a file the graph
    // still has in use.
    ASSERT_EQ(wav.Stop(true), plat::S_OK);
    const auto probed = nuvtest::ProbeAudioStream(target, {"sample_rate", "channels", "duration"}, dir_.path());
    EXPECT_EQ(probed["sample_rate"], c.rate) << c.name;
    EXPECT_EQ(probed["channels"], c.channels) << c.name;
    EXPECT_NEAR(std::atof(probed["duration"].c_str()), 1.0, 0.001) << c.name;
  }
  // Only the first case asks for mono at 11025 Hz, so the line has to appear exactly once over the
  // three conversions.
  EXPECT_EQ(trace_.Count("L1 DirectShow : Setting ACM wrapper ZRQ_ACMWrapper encoding parameters (1 channels, "
                         "11025 Hz, 16 bits)"),
            1u);
}

TEST_F(MediaObjectTest, TheIntermediatePcmTakesTheWidthTheWrapperOffersAtThePhonesRates) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> offeredBits;  // mono at 8000, 11025 and 22050 Hz
    std::uint16_t expectedBits;
    plat::HRESULT expected;
  };
  const Case cases[] = {
      {"sixteen", {8, 16}, 16, plat::S_OK},
      {"eightOnly", {8}, 8, plat::S_OK},
      // Left at the settings' 4 bits, which the wrapper refuses: it keeps the source's format.
      {"none", {}, 16, plat::VFW_E_INVALIDMEDIATYPE},
  };
  for (const Case& c : cases) {
    enginetest::ChosenFilters filters{plat::CLSID_ACMWrapper, plat::CLSID_FileWriter, plat::CLSID_ZRQ_ZRQWavDest};
    // The wrapper offers just the listed widths, each at all three rates. With 8 and 16 bits on
    // offer, 16 is expected; with 8 alone, the intermediate file falls back to 8.
    for (std::uint16_t bits : c.offeredBits)
      for (std::uint32_t rate : {8000u, 11025u, 22050u}) filters.OfferWave(plat::CLSID_ACMWrapper, rate, bits, 1);
    // This matters for the rows without a 16-bit mono offer. If the stereo format were counted,
    // "eightOnly" would choose 16 bits and not 8, and "none" would no longer be refused.
    filters.OfferWave(plat::CLSID_ACMWrapper, 11025, 16, 2);  // stereo counts for no row
    kvshx::CZRQ_WAVManager wav(&filters, trace_.client());
    const auto target = dir_ / "phone-target.wav";
    ASSERT_EQ(wav.PrepareConversion(WidePath(tone_).c_str(), WidePath(target).c_str(), 0, 16, -1, -1), plat::S_OK);
    EXPECT_TRUE(wav.phoneFormatPending());
    // The 4 bits are the width of the phone format and not a PCM width the wrapper can deliver, so
    // the object has to put the width it found in their place.
    EXPECT_EQ(wav.SetEncodingParameters(mediaobjecttest::WavSettings(27, 11025, 4, 1)), c.expected) << c.name;
    const plat::WaveFormatEx wf = WrapperOutputFormat(wav.converterFilter());
    // After a refusal the wrapper still has the tone's own 22050 Hz and 16 bits, which shows that
    // a failed setting leaves the output format unchanged.
    EXPECT_EQ(wf.nSamplesPerSec, c.expected == plat::S_OK ? 11025u : 22050u) << c.name;
    EXPECT_EQ(wf.wBitsPerSample, c.expectedBits) << c.name;
    EXPECT_EQ(wf.nChannels, 1u) << c.name;
  }
}

// The converter's window, as far as the object sees it: its own procedure
// records the end notices it gets.
struct EndNoticeWindow {
  // The window procedure captures this, so the object must stay where it is until its destructor
  // has destroyed the window. The class name is fixed, so only one instance can be alive at a
  // time.
  EndNoticeWindow() {
    plat::WindowClass windowClass;
    windowClass.name = "MediaObjectTestWindow";
    windowClass.proc = [this](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam,
                              plat::LParam lParam) -> plat::LResult {
      // The message carries the graph's end code in wParam. It is recorded and then still passed
      // on to the default procedure, like every other message.
      if (message == kvshx::kConversionEndMessage) notices.push_back(static_cast<std::int32_t>(wParam));
      return plat::DefWindowProc(hwnd, message, wParam, lParam);
    };
    EXPECT_TRUE(plat::RegisterClass(windowClass));
    window = plat::CreateWindow("MediaObjectTestWindow");
    // Stands for data the owner keeps on its window. The media object replaces it while it has the
    // window, and the test checks that exactly this value comes back.
    plat::SetWindowUserData(window, 0x1234);
  }
  ~EndNoticeWindow() {
    // The window goes first, because a class cannot be unregistered while a window of it still
    // exists.
    plat::DestroyWindow(window);
    plat::UnregisterClass("MediaObjectTestWindow");
  }
  plat::WindowHandle window{};
  std::vector<std::int32_t> notices;
};

// The graph writes a temporary PCM file, and its end message reaches the object through the window
// it took over. The object then encodes the phone file, deletes the temporary one, gives the
// window back and sends the owner a single notice with the final result.
TEST_F(MediaObjectTest, AConversionToThePhoneFormatEndsOnTheWindowItTookOver) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::int32_t notice;
    bool written;
  };
  const Case cases[] = {
      {"11025", 11025, plat::EC_COMPLETE, true},
      {"8000", 8000, plat::EC_COMPLETE, true},
      // The phone's codec takes no 44100 Hz sound: the final encoding fails.
      {"refusedRate", 44100, plat::EC_ERRORABORT, false},
  };
  for (const Case& c : cases) {
    EndNoticeWindow owner;
    const auto target = dir_ / (std::string(c.name) + "-phone.wav");
    // Old contents in the target show whether it was replaced: they must be gone after a success
    // and intact after the refused rate.
    nuvtest::WriteWholeFile(target, "previous", 8);
    std::filesystem::path temp;
    {
      kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
      ASSERT_EQ(wav.PrepareConversion(WidePath(tone_).c_str(), WidePath(target).c_str(), 0, 16, -1, -1), plat::S_OK);
      // The name is taken now, because the file is deleted at the end of the conversion and the
      // test has to check that it is gone.
      temp = wav.tempFile();
      ASSERT_EQ(wav.SetEncodingParameters(mediaobjecttest::WavSettings(27, c.rate, 4, 1)), plat::S_OK);
      ASSERT_EQ(wav.SetEventWindow(owner.window), plat::S_OK);
      // While the object has the window, the user data holds the object's own address. The object
      // must therefore outlive the takeover, or the window would be left with a dangling pointer.
      EXPECT_EQ(plat::GetWindowUserData(owner.window), reinterpret_cast<plat::LParam>(&wav));
      ASSERT_EQ(wav.Run(), plat::S_OK);
      // The end arrives as a window message, so the final encoding happens only while messages are
      // pumped. Waiting for the graph alone would not bring it about.
      ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return !owner.notices.empty(); })) << c.name;
      // Comparing the whole list also catches a second notice. For 44100 Hz the graph itself
      // finishes, but the owner must get EC_ERRORABORT because the encoding after it failed.
      EXPECT_EQ(owner.notices, std::vector<std::int32_t>{c.notice}) << c.name;
      EXPECT_EQ(plat::GetWindowUserData(owner.window), 0x1234);  // given back
      EXPECT_FALSE(std::filesystem::exists(temp)) << c.name;
      EXPECT_TRUE(wav.phoneFormatPending());  // until the next preparation
    }
    if (c.written) {
      const auto probed = nuvtest::ProbeAudioStream(target, {"codec_tag", "sample_rate", "duration"}, dir_.path());
      EXPECT_EQ(probed["codec_tag"], "0x0101") << c.name;
      EXPECT_EQ(probed["sample_rate"], std::to_string(c.rate)) << c.name;
      EXPECT_NEAR(std::atof(probed["duration"].c_str()), 2.0, 0.05) << c.name;
    } else {
      EXPECT_EQ(nuvtest::ReadWholeFile(target), "previous") << c.name;
    }
  }
}

TEST_F(MediaObjectTest, SettingsOfAnotherCodecOrWithoutABlockAreRefused) {
  kvshx::CZRQ_WAVManager wav(&snapshot_, trace_.client());
  // 20 is neither 26 (PCM) nor 27 (the phone format), the two codecs this object writes.
  EXPECT_EQ(wav.SetEncodingParameters(mediaobjecttest::WavSettings(20, 11025, 16, 1)), plat::E_FAIL);
  kvshx::CEncoderSettings noBlock;
  // The codec is a valid one, so the missing settings block is what sets this call apart from an
  // accepted one.
  noBlock.audioCodec = 26;
  EXPECT_EQ(wav.SetEncodingParameters(noBlock), plat::E_FAIL);
  // No encoding graph yet: no wrapper to set.
  EXPECT_EQ(wav.SetEncodingParameters(mediaobjecttest::WavSettings(26, 11025, 16, 1)), plat::E_FAIL);
  // Another target format than PCM or the phone's is not prepared.
  EXPECT_EQ(wav.PrepareConversion(WidePath(tone_).c_str(), WidePath(dir_ / "x.wav").c_str(), 0, 4, -1, -1),
            plat::E_FAIL);
}

}  // namespace
