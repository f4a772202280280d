// PCM conversion through the audio compression wrapper and the file writer,
// held against ffprobe, "sox --i" and SoX's own resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/media/PhoneClipFilters.h"

#include <cstdlib>

#include "platform/media/tests/MediaTestFiles.h"
#include "platform/sound/WaveOut.h"
#include "testing/MediaProbe.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using namespace std::string_literals;

using mediatest::FirstPin;
using mediatest::NewGraph;
using mediatest::WidePath;

// One row of the parameter table. The first three numbers shape the tone that is generated, the
// next three are the format asked of the wrapper, and the codec follows from outBits: 8 bits are
// expected as pcm_u8, 16 bits as pcm_s16le.
struct ConversionCase {
  const char* name;
  std::uint32_t inRate;
  int inBits;
  int inChannels;
  std::uint32_t outRate;
  std::uint16_t outBits;
  std::uint16_t outChannels;
  const char* codec;  // ffprobe's name of the written samples
};

// Serves both the parameterised test and the plain TEST_F cases. The latter run without a
// parameter, so they must not call GetParam().
class AudioConversionTest : public nuvtest::VirtualTimeTest, public ::testing::WithParamInterface<ConversionCase> {
 protected:
  // A member, so each test gets its own directory and the fixed names in.wav and out.wav cannot
  // meet those of another test.
  nuvtest::TempDir dir_{"convert"};
};

// Source -> wrapper (set to the wanted format) [-> WAV destination] -> file
// writer, run to its end.
plat::HRESULT ConvertThroughWrapper(const std::filesystem::path& in, const std::filesystem::path& out,
                                    const plat::MediaType& format, bool throughWavDest = false) {
  auto graph = NewGraph();
  plat::ComPtr<plat::IBaseFilter> source, wrapper, writer, wavDest;
  plat::HRESULT hr = graph->AddSourceFilter(WidePath(in).c_str(), u"Source", source.Put());
  if (plat::Failed(hr)) return hr;
  if (plat::Failed(hr = plat::CreateInstance(plat::CLSID_ACMWrapper, wrapper))) return hr;
  if (plat::Failed(hr = plat::CreateInstance(plat::CLSID_FileWriter, writer))) return hr;
  graph->AddFilter(wrapper.Get(), u"ZRQ_ACMWrapper");
  graph->AddFilter(writer.Get(), u"ZRQ_FileWriter");
  plat::ComPtr<plat::IFileSinkFilter> sink;
  writer.As(sink);
  if (plat::Failed(hr = sink->SetFileName(WidePath(out).c_str(), nullptr))) return hr;
  plat::ComPtr<plat::IAMStreamConfig> config;
  FirstPin(wrapper.Get(), plat::PINDIR_OUTPUT).As(config);
  if (plat::Failed(hr = graph->Connect(FirstPin(source.Get(), plat::PINDIR_OUTPUT).Get(),
                                       FirstPin(wrapper.Get(), plat::PINDIR_INPUT).Get())))
    return hr;
  // The format is set before the wrapper's output pin is connected, so the connection made below
  // is negotiated with the wanted format instead of one the wrapper would offer by itself.
  if (plat::Failed(hr = config->SetFormat(&format))) return hr;
  // With the flag the chain is wrapper, WAV destination, writer; without it the wrapper feeds the
  // writer directly. The rest of the run is the same, so a difference between the two files comes
  // from the extra filter.
  if (throughWavDest) {
    if (plat::Failed(hr = plat::CreateInstance(plat::CLSID_ZRQ_ZRQWavDest, wavDest))) return hr;
    graph->AddFilter(wavDest.Get(), u"ZRQ_ZRQWavDest");
    if (plat::Failed(hr = graph->Connect(FirstPin(wrapper.Get(), plat::PINDIR_OUTPUT).Get(),
                                         FirstPin(wavDest.Get(), plat::PINDIR_INPUT).Get())))
      return hr;
    if (plat::Failed(hr = graph->Connect(FirstPin(wavDest.Get(), plat::PINDIR_OUTPUT).Get(),
                                         FirstPin(writer.Get(), plat::PINDIR_INPUT).Get())))
      return hr;
  } else if (plat::Failed(hr = graph->Connect(FirstPin(wrapper.Get(), plat::PINDIR_OUTPUT).Get(),
                                              FirstPin(writer.Get(), plat::PINDIR_INPUT).Get()))) {
    return hr;
  }
  plat::ComPtr<plat::IMediaControl> control;
  plat::ComPtr<plat::IMediaEventEx> events;
  graph.As(control);
  graph.As(events);
  if (plat::Failed(hr = control->Run())) return hr;
  std::int32_t code = 0;
  // -1 waits without a limit. The result says only whether the wait worked; how the run ended
  // arrives in code.
  hr = events->WaitForCompletion(-1, &code);
  // Stopping comes before the result of the wait is looked at, so the graph is stopped on the
  // failure path too.
  control->Stop();
  if (plat::Failed(hr)) return hr;
  // A run that ended with an error event still lets the wait succeed, so any code but EC_COMPLETE
  // is turned into E_FAIL here.
  return code == plat::EC_COMPLETE ? plat::S_OK : plat::E_FAIL;
}

// Makes a 1.5 second tone for the row, converts it and judges the result from outside: ffprobe and
// SoX read the header, the durations are compared, and 16-bit output is also compared sample by
// sample with SoX's conversion.
TEST_P(AudioConversionTest, WritesTheFormatSetOnTheWrapperAsTheOraclesRead) {
  const ConversionCase& c = GetParam();
  const auto in = dir_ / "in.wav";
  const auto out = dir_ / "out.wav";
  ASSERT_TRUE(mediatest::MakeToneWave(in, c.inRate, c.inBits, c.inChannels, 1.5, dir_.path()));
  plat::MediaTypeHolder format;
  plat::MediaType raw = plat::MakePcmMediaType(c.outRate, c.outBits, c.outChannels);
  // The holder takes over the format block, so raw is not freed here and an ASSERT that leaves the
  // test early does not leak it.
  format.Take(raw);
  ASSERT_EQ(ConvertThroughWrapper(in, out, format.get()), plat::S_OK);

  const auto probed = nuvtest::ProbeAudioStream(out, {"codec_name", "sample_rate", "channels", "duration"},
                                                dir_.path());
  EXPECT_EQ(probed["codec_name"], c.codec);
  EXPECT_EQ(probed["sample_rate"], std::to_string(c.outRate));
  EXPECT_EQ(probed["channels"], std::to_string(c.outChannels));
  const auto sox = nuvtest::SoxInfoFields(out, dir_.path());
  EXPECT_EQ(sox["Sample Rate"], std::to_string(c.outRate));
  EXPECT_EQ(sox["Channels"], std::to_string(c.outChannels));
  EXPECT_EQ(sox["Precision"], std::to_string(c.outBits) + "-bit");
  // The measure is the duration ffprobe reads from the input, not the nominal 1.5 seconds. The
  // tolerance of 0.001 s is 8 samples at 8000 Hz and about 22 at 22050 Hz.
  const double inDuration = std::atof(mediatest::ProbeStream(in, "duration", dir_.path()).c_str());
  const double outDuration = std::atof(probed["duration"].c_str());
  EXPECT_NEAR(outDuration, inDuration, 0.001);

  // The sample readers below take 16-bit data, so the 8-bit row ends with the header and duration
  // checks.
  if (c.outBits == 16) {
    // SoX's own conversion of the same file, without dither: the samples agree within one step.
    const auto reference = dir_ / "sox.wav";
    // SoX applies format options to the file named after them, so -r, -b and -c describe the
    // reference file and the input keeps the format of its own header.
    const auto run = nuvtest::RunOracle({NUV_SOX, "-D", in.string(), "-r", std::to_string(c.outRate), "-b", "16",
                                         "-c", std::to_string(c.outChannels), reference.string()},
                                        dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto ours = mediatest::ReadPcm16Samples(out);
    const auto theirs = mediatest::ReadPcm16Samples(reference);
    // Two empty lists would also agree, so there must be samples before the comparison says
    // anything.
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(mediatest::RmsDifference(ours, theirs), 1.0);
  }
}

// Converts one input twice, straight into the writer and through the WAV destination, and uses the
// first file as the measure for the second. 1.2 seconds at 8000 Hz, 16 bits and mono are about
// 19200 bytes of sound behind the header.
TEST_F(AudioConversionTest, TheWavDestinationWritesTheSoundAfterAPlain44ByteHeader) {
  const auto in = dir_ / "in.wav";
  ASSERT_TRUE(mediatest::MakeToneWave(in, 22050, 16, 2, 1.2, dir_.path()));
  plat::MediaTypeHolder format;
  plat::MediaType raw = plat::MakePcmMediaType(8000, 16, 1);
  format.Take(raw);
  const auto direct = dir_ / "direct.wav";
  const auto through = dir_ / "through.wav";
  ASSERT_EQ(ConvertThroughWrapper(in, direct, format.get()), plat::S_OK);
  ASSERT_EQ(ConvertThroughWrapper(in, through, format.get(), true), plat::S_OK);
  const std::string ours = nuvtest::ReadWholeFile(through);
  const std::string plain = nuvtest::ReadWholeFile(direct);
  // Guards the substr calls below, which throw when they start beyond the end of the string.
  ASSERT_GT(ours.size(), 44u);
  // The same 44-byte header as the writer's own, and the same sound (the
  // wrapper's dither differs from run to run by a step at most).
  ASSERT_EQ(ours.size(), plain.size());
  EXPECT_EQ(ours.substr(0, 44), plain.substr(0, 44));
  EXPECT_LE(mediatest::RmsDifference(mediatest::ReadPcm16Samples(through), mediatest::ReadPcm16Samples(direct)), 1.0);
  // The format chunk starts after the 12 bytes of RIFF header, and its length is 16 in
  // little-endian order. The s suffix keeps the three zero bytes, at which an ordinary C string
  // would end.
  EXPECT_EQ(ours.substr(12, 8), "fmt \x10\0\0\0"s);
  // 12 + 8 + 16 = 36, so the data chunk follows the format at once; its own name and length fill
  // the bytes up to 44.
  EXPECT_EQ(ours.substr(36, 4), "data");
  EXPECT_EQ(mediatest::SoxInfo(through, "Sample Rate", dir_.path()), "8000");
  EXPECT_EQ(mediatest::ProbeStream(through, "codec_name", dir_.path()), "pcm_s16le");
}

TEST_F(AudioConversionTest, TheWavDestinationTakesPcmOnly) {
  plat::ComPtr<plat::IBaseFilter> wavDest;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ZRQ_ZRQWavDest, wavDest), plat::S_OK);
  plat::MediaType alaw = plat::MakePcmMediaType(8000, 16, 1);
  // Only the tag is changed and the rest still describes valid PCM, so a refusal can rest on
  // nothing but the tag.
  reinterpret_cast<plat::WaveFormatEx*>(alaw.pbFormat)->wFormatTag = 6;
  // Compared with S_OK because a pin may refuse with S_FALSE, which is a success code that
  // Failed() would let through.
  EXPECT_NE(FirstPin(wavDest.Get(), plat::PINDIR_INPUT)->QueryAccept(&alaw), plat::S_OK);
  plat::FreeMediaType(alaw);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioConversionTest,
    ::testing::Values(ConversionCase{"down to the phone's rate", 44100, 16, 2, 8000, 16, 1, "pcm_s16le"},
                      ConversionCase{"up and to stereo", 11025, 16, 1, 22050, 16, 2, "pcm_s16le"},
                      ConversionCase{"same rate, mono", 22050, 16, 2, 22050, 16, 1, "pcm_s16le"},
                      ConversionCase{"to 8-bit", 22050, 16, 1, 11025, 8, 1, "pcm_u8"},
                      ConversionCase{"from 8-bit", 8000, 8, 1, 16000, 16, 1, "pcm_s16le"}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
      // gtest allows only letters, digits and underscores here and wants each name once, as in
      // 44100_8000_16bit_1ch. Input bits and channels are not part of it, so a new row that
      // differs only in those would clash.
      return std::to_string(info.param.inRate) + "_" + std::to_string(info.param.outRate) + "_" +
             std::to_string(info.param.outBits) + "bit_" + std::to_string(info.param.outChannels) + "ch";
    });

// Needs no virtual clock, since its test only questions pins and never runs a graph.
class AudioWrapperCapsTest : public ::testing::Test {};

TEST_F(AudioWrapperCapsTest, OutputListsPcmFormatsAsAudioCapabilities) {
  plat::ComPtr<plat::IBaseFilter> wrapper;
  ASSERT_EQ(plat::CreateInstance(plat::CLSID_ACMWrapper, wrapper), plat::S_OK);
  plat::ComPtr<plat::IAMStreamConfig> config;
  ASSERT_EQ(FirstPin(wrapper.Get(), plat::PINDIR_OUTPUT).As(config), plat::S_OK);
  std::int32_t count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), plat::S_OK);
  // The size callers must provide for the structure; the raw buffer further down is 52 bytes for
  // the same reason.
  EXPECT_EQ(size, 52);
  ASSERT_GT(count, 0);
  bool phoneFormat = false;
  for (std::int32_t i = 0; i < count; ++i) {
    plat::MediaType* mt = nullptr;
    plat::AudioStreamConfigCaps caps;
    ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<std::uint8_t*>(&caps)), plat::S_OK);
    ASSERT_TRUE(plat::IsPcmAudio(*mt));
    const plat::WaveFormatEx* wf = plat::WaveFormatOf(*mt);
    // Each entry describes exactly one format, so its limits must equal the values of the media
    // type returned with it.
    EXPECT_EQ(caps.MinimumSampleFrequency, wf->nSamplesPerSec);
    EXPECT_EQ(caps.MaximumBitsPerSample, wf->wBitsPerSample);
    EXPECT_EQ(caps.MaximumChannels, wf->nChannels);
    phoneFormat = phoneFormat || (wf->nSamplesPerSec == 8000 && wf->wBitsPerSample == 16 && wf->nChannels == 1);
    // Every successful call hands out a media type that the caller must delete, hence once per
    // turn of the loop.
    plat::DeleteMediaType(mt);
  }
  EXPECT_TRUE(phoneFormat);
  plat::MediaType* mt = nullptr;
  std::uint8_t caps[52];
  // Valid indexes run from 0 to count - 1. One past the end gives S_FALSE, not a failure code, so
  // a caller that lists until Failed() would not stop.
  EXPECT_EQ(config->GetStreamCaps(count, &mt, caps), plat::S_FALSE);
  plat::MediaType adpcm = plat::MakePcmMediaType(8000, 16, 1);
  reinterpret_cast<plat::WaveFormatEx*>(adpcm.pbFormat)->wFormatTag = 0x11;
  EXPECT_EQ(config->SetFormat(&adpcm), plat::VFW_E_INVALIDMEDIATYPE);
  plat::FreeMediaType(adpcm);
}

}  // namespace
