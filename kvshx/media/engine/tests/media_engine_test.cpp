// The media engine and probe: the catalogue and its searches, the type
// descriptors per mode, media information and decodability of real files,
// and playback forwarded to the open object on virtual time.
#include <gtest/gtest.h>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/registry/RegKey.h"
#include "platform/sound/WaveOut.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace {

using mediaobjecttest::MakeTone;
using mediaobjecttest::WidePath;

// Each test gets a fresh fixture: a virtual clock, a temporary folder holding a two-second mono
// tone, a trace capture and one device snapshot. The engines are built inside the tests from a
// pointer to that snapshot, so they are destroyed before it.
class MediaEngineTest : public nuvtest::DataRootFixture {
 protected:
  // The base fixture comes up first and the clock only after it. The wave-out history is cleared
  // so that nothing played by an earlier test carries over, and an invalid snapshot ends the
  // set-up before the tone is made.
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace();
    plat::ClearNullWaveOutHistory();
    ASSERT_TRUE(snapshot_.valid());
    tone_ = dir_ / "tone.wav";
    MakeTone(tone_, 22050, 16, 1, 2, dir_.path());
  }
  // Tear-down runs in the reverse order of SetUp: the virtual clock must end before the base
  // fixture is taken down.
  void TearDown() override {
    clock_.reset();
    DataRootFixture::TearDown();
  }
  // Writes a four-byte binary value whose first byte is the switch. Call it before building an
  // engine, since the managers read the value when they are made. A failed ASSERT here returns
  // from this helper only, so the calling test goes on with its failure recorded.
  static void SetCodecSwitch(std::uint8_t on) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kvshx::kMultimediaSettingsKey);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.SetBinary(kvshx::kEnableDXCodecsValue, plat::RegBytes{on, 0, 0, 0}), plat::err::Success);
  }
  // Encodes the whole tone file, header included, into the phone's format and writes the result
  // beside it. The buffer is filled by the encoder, and the returned size says how many of its
  // bytes belong in the file.
  std::filesystem::path PhoneCopy() {
    const std::string pcm = nuvtest::ReadWholeFile(tone_);
    kvshx::SoundBuffer phone;
    const std::size_t size =
        kvshx::EncodePhoneSound(reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size(), phone);
    const auto file = dir_ / "phone.wav";
    nuvtest::WriteWholeFile(file, phone.get(), size);
    return file;
  }

  // Optional, so that the clock's lifetime can be set by SetUp and TearDown instead of by the
  // fixture's construction.
  std::optional<nuvtest::VirtualTimeScope> clock_;
  // Must stay declared before the trace capture, whose initialiser uses this folder's path;
  // members are initialised in declaration order.
  nuvtest::TempDir dir_{"engine"};
  nuvtest::TraceCapture trace_{dir_.path()};
  kvshx::CDSSysDevEnum snapshot_{nullptr};
  std::filesystem::path tone_;
};

TEST_F(MediaEngineTest, TheCatalogueHoldsTheNineteenManagersInItsSearchOrder) {
  const kvshx::CMediaProbe probe(&snapshot_, nullptr);
  EXPECT_EQ(probe.mode(), 0);
  struct Row {
    const char16_t* extension;
    std::int32_t type;
    std::uint32_t kind;
  };
  // The types run from 1 to 20 with 12 left out, which is why 12 serves as the unknown type in
  // these tests. The kind belongs to the manager and not to a file's content: m4a is listed as 1
  // although a sound-only M4A file reads as kind 2.
  const Row rows[] = {{u"3gp", 4, 1},  {u"3gpp", 20, 1}, {u"wav", 1, 2},  {u"mp3", 6, 2},  {u"avi", 5, 1},
                      {u"wmv", 7, 1},  {u"mpg", 8, 1},   {u"mpeg", 9, 1}, {u"mmf", 16, 2}, {u"emy", 17, 2},
                      {u"imy", 13, 2}, {u"midi", 10, 2}, {u"mid", 11, 2}, {u"aac", 3, 2},  {u"amr", 2, 2},
                      {u"awb", 15, 2}, {u"mp4", 19, 1},  {u"m4a", 18, 1}, {u"gif", 14, 1}};
  // Fatal on purpose, because the loop below indexes the managers by the row count.
  ASSERT_EQ(probe.managers().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(probe.managers()[i]->GetExtension(), rows[i].extension) << i;
    EXPECT_EQ(probe.managers()[i]->GetType(), rows[i].type) << i;
    EXPECT_EQ(probe.managers()[i]->GetKind(), rows[i].kind) << i;
  }
  EXPECT_EQ(probe.FindManagerByType(12), nullptr);

  struct Search {
    const char16_t* path;
    std::int32_t type;  // 0: none
  };
  // The match ignores case and compares only the end of the path, with no dot needed, so "xmp3"
  // finds the MP3 manager. "clip.3GPP" does not end in "3gp", and "tune.midi" does not end in
  // "mid", so the similar extensions stay apart.
  const Search searches[] = {
      {u"/music/Song.MP3", 6}, {u"/music/xmp3", 6},  {u"clip.3GPP", 20}, {u"clip.3gp", 4}, {u"tune.midi", 10},
      {u"tune.mid", 11},       {u"film.mpeg", 9},    {u"film.mpg", 8},   {u"notes.txt", 0}, {u"", 0},
  };
  for (const Search& s : searches) {
    const kvshx::CMediaTypeManager* found = probe.FindManager(s.path);
    EXPECT_EQ(found != nullptr ? found->GetType() : 0, s.type) << std::string(s.path, s.path + std::char_traits<char16_t>::length(s.path));
  }
}

TEST_F(MediaEngineTest, TypeDescriptorsCountDecodingOnTheProbeAndEncodingOnTheConverter) {
  const kvshx::CMediaProbe probe(&snapshot_, nullptr);
  const kvshx::CMediaConverter converter(&snapshot_, nullptr);
  EXPECT_EQ(converter.mode(), 1);
  struct Case {
    const kvshx::CMediaEngine* engine;
    std::int32_t type;
    bool check;
    std::uint32_t kind;
    std::u16string extension;
  };
  // With check off, a known type is described as it stands. With check on, the probe asks whether
  // the type can be decoded and the converter whether it can be encoded, so type 6 is described by
  // the first and refused by the second.
  const Case cases[] = {
      {&probe, 12, false, 0, u""},        // no such type
      {&probe, 4, false, 1, u"3gp"},      // described whatever the level
      {&probe, 4, true, 0, u""},          // 3GP decoding is off by default
      {&probe, 1, true, 2, u"wav"},       {&converter, 1, true, 2, u"wav"},
      {&probe, 6, true, 2, u"mp3"},       {&converter, 6, true, 0, u""},  // never written
      {&probe, 16, true, 0, u""},         // described only
  };
  for (const Case& c : cases) {
    kvshx::MediaTypeDescriptor d;
    // A value no manager uses, so that a refused type is seen to reset the descriptor and not
    // merely to leave it alone.
    d.kind = 99;
    c.engine->GetTypeDescriptor(d, c.type, c.check);
    EXPECT_EQ(d.kind, c.kind) << c.type << " " << c.check;
    EXPECT_EQ(d.type, c.kind == 0 ? 0 : c.type) << c.type;
    EXPECT_EQ(std::u16string(d.extension), c.extension) << c.type;
  }
  // The user's switch turns 3GP decoding on (the managers read it when made).
  SetCodecSwitch(1);
  const kvshx::CMediaProbe switched(&snapshot_, nullptr);
  kvshx::MediaTypeDescriptor d;
  switched.GetTypeDescriptor(d, 4, true);
  EXPECT_EQ(d.kind, 1u);
  EXPECT_EQ(std::u16string(d.extension), u"3gp");
}

TEST_F(MediaEngineTest, MediaInformationAndDecodabilityOfRealFiles) {
  const kvshx::CMediaProbe probe(&snapshot_, nullptr);
  const auto alaw = dir_ / "alaw.wav";
  const auto run = nuvtest::RunOracle({NUV_SOX, tone_.string(), "-e", "a-law", alaw.string()}, dir_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto phone = PhoneCopy();
  const auto clip = dir_ / "clip.3gp";
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=16000", "-t", "1", "-c:v", "h263", "-c:a",
                                        "aac", "-ar", "16000", "-ac", "1", clip.string()},
                                       dir_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const auto text = dir_ / "notes.txt";
  nuvtest::WriteWholeFile(text, "text", 4);

  struct Case {
    std::filesystem::path file;
    std::int32_t askedType;
    std::uint32_t kind, audioCodec;
    bool decodable;
  };
  // The asked type matters only to IsDecodable; GetMediaInfo gets nothing but the path. Type 0,
  // which no manager carries, still finds the tone decodable, while asking for type 6 refuses the
  // same file although its information reads the same.
  const Case cases[] = {
      {tone_, 1, 2, 26, true},  {tone_, 0, 2, 26, true},
      {phone, 1, 2, 27, true},  {alaw, 1, 2, 28, false},  // no manager lists A-law
      {tone_, 6, 2, 26, false},                           // the MP3 manager lists no codec
      {clip, 1, 1, 20, false},  // AAC is listed only by a manager that cannot write
      {text, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    kvshx::CEncoderSettings info;
    probe.GetMediaInfo(info, WidePath(c.file));
    EXPECT_EQ(info.kind, c.kind) << c.file;
    EXPECT_EQ(info.audioCodec, c.audioCodec) << c.file;
    EXPECT_EQ(probe.IsDecodable(WidePath(c.file), c.askedType), c.decodable) << c.file << " " << c.askedType;
  }
  kvshx::CEncoderSettings none;
  // Set beforehand to show that a path with an unknown extension and no file behind it clears the
  // record.
  none.kind = 7;
  probe.GetMediaInfo(none, u"/nowhere/file.xyz");
  EXPECT_EQ(none.kind, 0u);
  // Codec 26 is what the tone reads as above. For type 1 it gives format 0x8, the value passed to
  // NeedsEncoderSettings below, and the unknown type 12 gives 0 from both calls.
  EXPECT_EQ(probe.FindEncodingFormat(1, 26), 0x8u);
  EXPECT_EQ(probe.FindEncodingFormat(12, 26), 0u);
  EXPECT_EQ(probe.GetEncoderSettingsCount(1, 0x10), 3u);
  EXPECT_EQ(probe.NeedsEncoderSettings(1, 0x8), 1u);
  EXPECT_EQ(probe.NeedsEncoderSettings(12, 0x8), 0u);
}

TEST_F(MediaEngineTest, PlaybackGoesToTheOpenObjectAndAnUnknownFileKeepsIt) {
  kvshx::CMediaProbe probe(&snapshot_, trace_.client());
  // Nothing open: every operation answers its default.
  std::int64_t t = 0;
  EXPECT_EQ(probe.GetState(), 0);
  EXPECT_FALSE(probe.IsAudioOnly());
  EXPECT_FALSE(probe.IsSeekable());
  // The braced list is evaluated in full, left to right, before the first result is checked, so
  // all the calls are made even if one of them answers wrongly.
  for (plat::HRESULT hr : {probe.Run(), probe.Pause(), probe.Stop(true), probe.GetDuration(&t),
                           probe.GetCurrentPosition(&t), probe.SetCurrentPosition(0), probe.SetStartStopPosition(0, 1),
                           probe.ShowVideoWindow(true), probe.SetVideoWindow({}), probe.SetEventWindow({}),
                           probe.ProcessEvents(nullptr, 0)})
    EXPECT_EQ(hr, plat::E_FAIL);

  ASSERT_EQ(probe.OpenFile(WidePath(tone_).c_str()), plat::S_OK);
  // Kept to compare identity after the refused open and to wait on the graph. It must not be used
  // after the last OpenFile, which leaves no open object.
  kvshx::CMediaObject* playing = probe.openObject();
  ASSERT_NE(playing, nullptr);
  EXPECT_TRUE(probe.IsAudioOnly());
  EXPECT_TRUE(probe.IsSeekable());
  ASSERT_EQ(probe.GetDuration(&t), plat::S_OK);
  // Times are in units of 100 ns, so 1e7 make a second and the tone lasts about 20,000,000.
  EXPECT_NEAR(static_cast<double>(t) / 1e7, 2.0, 0.001);
  ASSERT_EQ(probe.Run(), plat::S_OK);
  // Half a second on the virtual clock. The position read after the stop can therefore be compared
  // exactly: 500 ms is 5,000,000 units.
  plat::Sleep(500);
  EXPECT_EQ(probe.GetState(), 2);

  // An unknown extension: E_FAIL, and the file goes on playing.
  EXPECT_EQ(probe.OpenFile(WidePath(dir_ / "notes.txt").c_str()), plat::E_FAIL);
  EXPECT_EQ(probe.openObject(), playing);
  EXPECT_EQ(probe.GetState(), 2);
  ASSERT_EQ(probe.Pause(), plat::S_OK);
  ASSERT_EQ(probe.Stop(true), plat::S_OK);  // positions are read and set on a stopped graph
  ASSERT_EQ(probe.GetCurrentPosition(&t), plat::S_OK);
  EXPECT_EQ(t, 5'000'000);
  // Seeks to 1.5 seconds, which leaves about half a second of the tone to play before completion.
  ASSERT_EQ(probe.SetCurrentPosition(15'000'000), plat::S_OK);
  ASSERT_EQ(probe.Run(), plat::S_OK);
  std::int32_t code = 0;
  // A timeout of -1 waits without limit, so this returns when the graph reports its end.
  ASSERT_EQ(playing->GraphHelper().WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  ASSERT_EQ(probe.Stop(false), plat::S_OK);

  // A known extension whose object cannot be made (3GP decoding off): the previous file is gone.
  EXPECT_EQ(probe.OpenFile(u"/clips/clip.3gp"), plat::E_FAIL);
  EXPECT_EQ(probe.openObject(), nullptr);
  EXPECT_EQ(probe.GetState(), 0);
  EXPECT_EQ(probe.Run(), plat::E_FAIL);
}

// The phone file carries the wav extension, so the WAV object opens it and has to convert it
// before playing. The trace client handed to the probe is what lets the last line count that
// conversion.
TEST_F(MediaEngineTest, APhoneFileIsPlayedThroughItsWavObject) {
  kvshx::CMediaProbe probe(&snapshot_, trace_.client());
  ASSERT_EQ(probe.OpenFile(WidePath(PhoneCopy()).c_str()), plat::S_OK);
  std::int64_t duration = 0;
  ASSERT_EQ(probe.GetDuration(&duration), plat::S_OK);
  // The tolerance is 20 ms here, against 1 ms for the plain tone.
  EXPECT_NEAR(static_cast<double>(duration) / 1e7, 2.0, 0.02);
  ASSERT_EQ(probe.Run(), plat::S_OK);
  std::int32_t code = 0;
  ASSERT_EQ(probe.openObject()->GraphHelper().WaitForCompletion(-1, &code), plat::S_OK);
  EXPECT_EQ(code, plat::EC_COMPLETE);
  // Exactly one conversion: asking for the duration and then playing must not convert the file
  // again.
  EXPECT_EQ(trace_.Count("Converting ADPCM MARVO file"), 1u);
}

}  // namespace
