// The media information readers against FFmpeg: clips, songs and sounds
// made by ffmpeg (3GP with H.263 and AAC, MP4 with MPEG-4 visual, M4A, MP3
// with and without an ID3v2 tag, WAV with a LIST chunk before its format,
// A-law and IMA ADPCM, AMR copied from a hand-made stream) read by our
// readers, whose kind, codecs, rates, channels and sizes must agree with
// ffprobe's. Hand-made files cover what FFmpeg does not write (an H.263
// entry with its bit-rate box, iMelody, SMAF, MIDI) and bad input: cut
// entries, long lines, missing and empty files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "kvshx/media/engine/MediaInfoReaders.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "testing/CachedOracle.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// Widens each UTF-8 byte to one UTF-16 unit, which gives the right path only while every character
// takes a single byte.
std::u16string InfoPath(const std::filesystem::path& p) {
  const std::u8string u8 = p.u8string();
  return std::u16string(u8.begin(), u8.end());  // the test folders are ASCII
}

// Reads a little-endian 16-bit field of a format block: bytes B0 00 give 176. There is no range
// check, so a test must first assert a block size that covers the offset and the byte after it.
std::uint32_t InfoBlock16(const kvshx::CEncoderSettings& s, bool video, std::size_t at) {
  const auto b = video ? s.videoFormatBytes() : s.audioFormatBytes();
  return b[at] | (b[at + 1] << 8);
}
// Joins two 16-bit fields, low half first, and needs four bytes from the offset on. For 128000,
// which is 0x1F400, the halves are 0xF400 and 0x0001.
std::uint32_t InfoBlock32(const kvshx::CEncoderSettings& s, bool video, std::size_t at) {
  return InfoBlock16(s, video, at) | (InfoBlock16(s, video, at + 2) << 16);
}

std::vector<std::uint8_t> InfoFileBytes(const std::filesystem::path& p) {
  const std::string s = nuvtest::ReadWholeFile(p);
  return {s.begin(), s.end()};
}
void InfoWriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  nuvtest::WriteWholeFile(p, bytes.data(), bytes.size());
}

// The media files are made once for the whole suite in one shared folder. Tests add their own
// files under other names, so they must not overwrite the ones made here: a later test would read
// the changed file.
class MediaInfoTest : public ::testing::Test {
 protected:
  // The order of the steps matters. tagged.mp3 is built from mono.mp3, list.wav from plain.wav,
  // and the 3GP clips with AMR sound from hand.amr, so each source has to exist before it is used.
  static void SetUpTestSuite() {
    dir_ = new nuvtest::TempDir("mediainfo");
    // Takes the arguments by value because it puts the common options in front of them. The ASSERT
    // leaves only this lambda, so after a failed command the failure is recorded and the remaining
    // files are still attempted.
    const auto make = [](std::vector<std::string> args) {
      args.insert(args.begin(), {NUV_FFMPEG, "-nostdin", "-v", "error", "-y"});
      const auto run = nuvtest::RunOracleCached(args, dir_->path());
      ASSERT_EQ(run.exitCode, 0) << run.err;
    };
    const std::string d = dir_->path().string() + "/";
    // H.263 allows only a few fixed picture sizes. 176x144 here and 128x96 for h263amr.3gp are two
    // of them, so these sizes can't be changed freely.
    make({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000",
          "-t", "1", "-c:v", "h263", "-c:a", "aac", "-ar", "16000", "-ac", "1", d + "clip.3gp"});
    make({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=15", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1",
          "-c:v", "mpeg4", "-c:a", "aac", d + "clip.mp4"});
    make({"-f", "lavfi", "-i", "testsrc=size=128x96:rate=10", "-t", "1", "-c:v", "mpeg4", d + "silent.mp4"});
    make({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-c:a", "aac", d + "song.m4a"});
    // Without an ID3v2 tag and a Xing header the file begins at once with an ordinary audio frame.
    // That makes it fit to be appended to the hand-made tag further down.
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050", "-t", "1", "-ac", "1", "-c:a", "libmp3lame",
          "-b:a", "64k", "-id3v2_version", "0", "-write_xing", "0", d + "mono.mp3"});
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1", "-ac", "2", "-c:a", "libmp3lame",
          "-b:a", "128k", "-id3v2_version", "0", "-write_xing", "0", d + "stereo.mp3"});
    // A song as shops sell them: an ID3v2 tag holding its JPEG cover.
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=32000", "-f", "lavfi", "-i",
          "testsrc=size=64x64:rate=1", "-t", "1", "-frames:v", "1", "-map", "0:a", "-map", "1:v", "-ac", "2",
          "-c:a", "libmp3lame", "-b:a", "96k", "-c:v", "mjpeg", "-id3v2_version", "3", "-disposition:v",
          "attached_pic", d + "cover.mp3"});
    // The bitexact flag keeps ffmpeg's own software tag out of the file, so the LIST chunk
    // inserted later is the only one. Other tests patch and cut this file at fixed offsets and
    // rely on its format chunk coming first.
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050", "-t", "1", "-ac", "1", "-c:a", "pcm_s16le",
          "-bitexact", d + "plain.wav"});
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "1", "-c:a", "pcm_alaw", d + "alaw.wav"});
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "1", "-c:a", "adpcm_ima_wav",
          d + "ima.wav"});

    // An ID3v2.3 tag whose private frame holds what looks like a frame header.
    std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    // The frame declares 20 bytes of content: two for the owner string, eight for two false frame
    // headers and ten of filler. The false headers say MPEG-1 at 44100 Hz, whereas the real sound
    // is MPEG-2 at 22050 Hz, so a reader that searched inside the tag would report the wrong
    // version.
    const std::vector<std::uint8_t> frame = {'P', 'R', 'I', 'V', 0, 0, 0, 20, 0, 0, 'x', 0,
                                             0xFF, 0xFB, 0x90, 0x44, 0xFF, 0xFB, 0x90, 0x44, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    tag.insert(tag.end(), frame.begin(), frame.end());
    // An ID3v2 size leaves out the ten-byte tag header and stores seven bits in each byte. The
    // body here is 30 bytes, giving 30 in the last byte and 0 in the one before; two bytes are
    // enough up to 16383.
    const std::size_t body = tag.size() - 10;
    tag[9] = static_cast<std::uint8_t>(body & 0x7F);
    tag[8] = static_cast<std::uint8_t>((body >> 7) & 0x7F);
    std::vector<std::uint8_t> tagged = tag;
    const auto mono = InfoFileBytes(dir_->path() / "mono.mp3");
    tagged.insert(tagged.end(), mono.begin(), mono.end());
    InfoWriteBytes(dir_->path() / "tagged.mp3", tagged);

    // A LIST chunk before "fmt ", as some recorders write it.
    auto wav = InfoFileBytes(dir_->path() / "plain.wav");
    // The chunk declares 10 bytes: "INFO", "ISFT" and two zeros. With its own eight-byte header it
    // adds 18 bytes to the file.
    const std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 10, 0, 0, 0, 'I', 'N', 'F', 'O',
                                            'I', 'S', 'F', 'T', 0, 0};
    // Offset 12 is just past "RIFF", the size and "WAVE", so the new chunk pushes the format chunk
    // from 12 to 30.
    wav.insert(wav.begin() + 12, list.begin(), list.end());
    // The RIFF size leaves out the first eight bytes of the file and has to be rewritten after the
    // insertion. The copy stores it in the machine's byte order, which must be little-endian for a
    // correct file.
    const std::uint32_t riff = static_cast<std::uint32_t>(wav.size() - 8);
    std::memcpy(wav.data() + 4, &riff, 4);
    InfoWriteBytes(dir_->path() / "list.wav", wav);

    // AMR narrowband at 12.2 kbit/s: 50 frames of a header byte and 31 bytes.
    std::vector<std::uint8_t> amr = {'#', '!', 'A', 'M', 'R', '\n'};
    // Each frame lasts 20 ms, so 50 of them make one second, and the file is 6 + 50 * 32 = 1606
    // bytes long. The payload is a mere counting pattern; that is enough because the stream is
    // only ever copied into other files, never decoded.
    for (int i = 0; i < 50; ++i) {
      amr.push_back(0x3C);
      for (int j = 0; j < 31; ++j) amr.push_back(static_cast<std::uint8_t>(i * 31 + j));
    }
    InfoWriteBytes(dir_->path() / "hand.amr", amr);
    make({"-i", d + "hand.amr", "-c", "copy", d + "amr.3gp"});
    // Clips as cameras and browsers write them (H.264, AAC, the index at the
    // end), and phone clips with that AMR stream beside their pictures.
    make({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=500", "-t", "2",
          "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", d + "camera.mp4"});
    make({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          d + "silentcamera.mp4"});
    make({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-i", d + "hand.amr", "-t", "1", "-c:v", "mpeg4",
          "-c:a", "copy", d + "mpeg4amr.3gp"});
    make({"-f", "lavfi", "-i", "testsrc=size=128x96:rate=10", "-i", d + "hand.amr", "-t", "1", "-c:v", "h263",
          "-c:a", "copy", d + "h263amr.3gp"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::filesystem::path File(const std::string& name) { return dir_->path() / name; }
  // One field of ffprobe's first stream of that kind ("v:0", "a:0"); one
  // ffprobe run per file and stream.
  static std::string Probe(const std::string& name, const std::string& stream, const std::string& field) {
    // Static, so the answers outlive a single test. The key is the path and the stream, not the
    // content: a file rewritten under the same name would get the old answer, so files that tests
    // rewrite should not be probed.
    static std::map<std::string, std::map<std::string, std::string>> probed;
    auto& fields = probed[dir_->path().string() + "/" + name + "|" + stream];
    if (fields.empty()) {
      const auto run = nuvtest::RunOracle(
          {NUV_FFPROBE, "-v", "error", "-select_streams", stream, "-show_entries",
           "stream=codec_name,width,height,sample_rate,channels,bit_rate,bits_per_sample", "-of",
           "default=noprint_wrappers=1", File(name).string()},
          dir_->path());
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);) {
        // Each output line is "name=value", split at the first equals sign; lines without one are
        // ignored.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
    // A field ffprobe did not print comes back as an empty string. That is how a test can tell
    // that a file has no video stream.
    return fields[field];
  }
  // Fit only for fields known to be present: std::stoul throws on an empty or non-numeric answer.
  static std::uint32_t ProbeNumber(const std::string& name, const std::string& stream, const std::string& field) {
    return static_cast<std::uint32_t>(std::stoul(Probe(name, stream, field)));
  }

  // The test picks the manager itself, so a file can be read by one whose extension does not match
  // its name. The record starts fresh on each call.
  kvshx::CEncoderSettings Info(const kvshx::CMediaTypeManager& manager, const std::string& name) const {
    kvshx::CEncoderSettings info;
    manager.GetMediaInfo(info, InfoPath(File(name)));
    return info;
  }

  // A pointer, because the folder is made and removed by the suite's set-up and tear-down rather
  // than with static objects.
  static inline nuvtest::TempDir* dir_ = nullptr;
};

TEST_F(MediaInfoTest, PhoneClipsGiveTheirCodecsAndPictureSizesAsFfprobeReadsThem) {
  const kvshx::C3GPTypeManager gp(nullptr);
  const kvshx::CMP4TypeManager mp4(nullptr);
  {
    SCOPED_TRACE("H.263 and AAC in 3GP");
    ASSERT_EQ(Probe("clip.3gp", "v:0", "codec_name"), "h263");
    ASSERT_EQ(Probe("clip.3gp", "a:0", "codec_name"), "aac");
    const auto info = Info(gp, "clip.3gp");
    EXPECT_EQ(info.kind, 1u);
    EXPECT_EQ(info.type, 4);
    EXPECT_EQ(info.extensionText(), u"3gp");
    EXPECT_EQ(info.videoCodec, 18u);
    EXPECT_EQ(info.audioCodec, 20u);
    // The H.263 block is 16 bytes long, with the height at offset 4 and the width at 6. The
    // hand-made entry in a later test covers the fields around them.
    ASSERT_EQ(info.videoFormatSize, 16u);
    EXPECT_EQ(InfoBlock16(info, true, 4), ProbeNumber("clip.3gp", "v:0", "height"));
    EXPECT_EQ(InfoBlock16(info, true, 6), ProbeNumber("clip.3gp", "v:0", "width"));
    ASSERT_EQ(info.audioFormatSize, 16u);
    // An AAC track gets a block of full size whose bytes all stay zero, so a reader of the record
    // can take nothing but the codec from it.
    for (const std::uint8_t b : info.audioFormatBytes()) EXPECT_EQ(b, 0);
  }
  {
    SCOPED_TRACE("MPEG-4 visual and AAC in MP4");
    ASSERT_EQ(Probe("clip.mp4", "v:0", "codec_name"), "mpeg4");
    const auto info = Info(mp4, "clip.mp4");
    EXPECT_EQ(info.kind, 1u);
    EXPECT_EQ(info.type, 19);
    EXPECT_EQ(info.videoCodec, 16u);
    EXPECT_EQ(info.audioCodec, 20u);
    // The MPEG-4 visual block is only the height followed by the width, two bytes each. The height
    // comes first here too.
    ASSERT_EQ(info.videoFormatSize, 4u);
    EXPECT_EQ(InfoBlock16(info, true, 0), ProbeNumber("clip.mp4", "v:0", "height"));
    EXPECT_EQ(InfoBlock16(info, true, 2), ProbeNumber("clip.mp4", "v:0", "width"));
  }
  {
    SCOPED_TRACE("video only: the scan runs to the end looking for sound");
    const auto info = Info(mp4, "silent.mp4");
    EXPECT_EQ(info.kind, 1u);
    EXPECT_EQ(info.videoCodec, 16u);
    EXPECT_EQ(info.audioCodec, 0u);
    EXPECT_EQ(InfoBlock16(info, true, 2), 128u);
  }
  {
    SCOPED_TRACE("AAC alone in M4A");
    const kvshx::CM4ATypeManager m4a(nullptr);
    // The same kind of container as the clips, but with no picture track found the record says
    // kind 2, whatever kind the manager has in the catalogue.
    const auto info = Info(m4a, "song.m4a");
    EXPECT_EQ(info.kind, 2u);
    EXPECT_EQ(info.type, 18);
    EXPECT_EQ(info.audioCodec, 20u);
    EXPECT_EQ(info.videoCodec, 0u);
  }
}

// Every stream a clip holds is read: a clip whose video is H.264, as
// cameras and browsers write it (a codec the scan has no tag for), is a clip
// of an unknown picture codec, never a sound, and never nothing.
TEST_F(MediaInfoTest, ClipsOfEveryVideoCodecReadAsClipsWithTheirSoundAndSize) {
  // One reader takes the MP4, M4A and 3GP files alike, which shows that the answer comes from the
  // content. The type is not compared for that reason.
  const kvshx::C3GPTypeManager reader(nullptr);
  struct Case {
    const char* file;
    std::uint32_t kind, audioCodec, videoCodec;
    bool hasVideo;
  };
  // A videoCodec of 0 has two meanings that only the kind separates: with kind 1 there is a
  // picture track of an unknown codec, as in camera.mp4, and with kind 2 there is no picture
  // track, as in song.m4a.
  const Case cases[] = {
      {"camera.mp4", 1, 20, 0, true},   {"silentcamera.mp4", 1, 0, 0, true}, {"mpeg4amr.3gp", 1, 22, 16, true},
      {"h263amr.3gp", 1, 22, 18, true}, {"song.m4a", 2, 20, 0, false},       {"clip.mp4", 1, 20, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto info = Info(reader, c.file);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.audioCodec, c.audioCodec);
    EXPECT_EQ(info.videoCodec, c.videoCodec);
    EXPECT_EQ(Probe(c.file, "v:0", "codec_name").empty(), !c.hasVideo);
    // An unknown codec must leave no format block, since its layout could not be known.
    if (c.videoCodec == 0) EXPECT_EQ(info.videoFormatSize, 0u);
    if (c.videoCodec == 16) {
      ASSERT_EQ(info.videoFormatSize, 4u);
      EXPECT_EQ(InfoBlock16(info, true, 0), ProbeNumber(c.file, "v:0", "height"));
      EXPECT_EQ(InfoBlock16(info, true, 2), ProbeNumber(c.file, "v:0", "width"));
    }
  }
}

TEST_F(MediaInfoTest, AmrFromAHandMadeStreamAndItsCopyIn3gp) {
  const kvshx::CAMRTypeManager amr(nullptr);
  const auto raw = Info(amr, "hand.amr");
  EXPECT_EQ(raw.kind, 2u);
  EXPECT_EQ(raw.type, 2);
  EXPECT_EQ(raw.audioCodec, 22u);
  EXPECT_EQ(raw.audioFormatSize, 0u);  // no sample entry in a raw stream

  ASSERT_EQ(Probe("amr.3gp", "a:0", "codec_name"), "amr_nb");
  // The AMR manager is given a 3GP file here. The codec matches the raw stream's, but the
  // container has a sample entry, so a 20-byte block is filled with the sample rate at offset 0.
  const auto copied = Info(amr, "amr.3gp");
  EXPECT_EQ(copied.kind, 2u);
  EXPECT_EQ(copied.audioCodec, 22u);
  ASSERT_EQ(copied.audioFormatSize, 20u);
  EXPECT_EQ(InfoBlock16(copied, false, 0), ProbeNumber("amr.3gp", "a:0", "sample_rate"));
  EXPECT_EQ(InfoBlock16(copied, false, 6), 1u);  // frames per sample as FFmpeg writes it
}

TEST_F(MediaInfoTest, Mp3FramesAreReadAfterAnId3TagAsFfprobeReadsThem) {
  const kvshx::CMP3TypeManager mp3(nullptr);
  // Version 2 is MPEG-2, which the 22050 Hz files need, and version 1 is MPEG-1. The tagged file
  // must give the same values as mono.mp3, whose frames it holds after the tag.
  struct {
    const char* name;
    std::uint32_t version, layer, channelMode;
  } const cases[] = {{"mono.mp3", 2, 3, 1}, {"tagged.mp3", 2, 3, 1}, {"stereo.mp3", 1, 3, 3}, {"cover.mp3", 1, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = Info(mp3, c.name);
    EXPECT_EQ(info.kind, 2u);
    EXPECT_EQ(info.type, 6);
    EXPECT_EQ(info.audioCodec, 32u);
    ASSERT_EQ(info.audioFormatSize, 16u);
    EXPECT_EQ(InfoBlock16(info, false, 0), c.version);
    EXPECT_EQ(InfoBlock16(info, false, 2), c.layer);
    EXPECT_EQ(InfoBlock32(info, false, 4), ProbeNumber(c.name, "a:0", "sample_rate"));
    // The block stores the bit rate in thousands, ffprobe prints it in bits per second: 64 against
    // 64000.
    EXPECT_EQ(InfoBlock32(info, false, 8) * 1000, ProbeNumber(c.name, "a:0", "bit_rate"));
    // Mode 1 is the single channel, and every other mode means two channels.
    EXPECT_EQ(InfoBlock16(info, false, 12) == 1 ? 1u : 2u, ProbeNumber(c.name, "a:0", "channels"));
  }
  ASSERT_EQ(Probe("cover.mp3", "v:0", "codec_name"), "mjpeg");  // the cover is there

  // Outside a tag the first bit pattern of a frame sync is taken, whatever
  // follows it: reserved fields read as nothing, a bad bit rate as -1.
  struct Header {
    std::vector<std::uint8_t> bytes;
    std::uint32_t version, layer, rate, bitRate, mode;
  };
  // The stored mode is 4 minus the header's two mode bits: 0x44 has the bits 01 and gives 3, 0xC0
  // has 11 and gives 1. Bit rate index 15 gives -1 only where the layer is known, as in the third
  // row; the second row has the same index but no layer and gives 0. In the last row the reserved
  // version also turns the sample rate to 0.
  const Header headers[] = {
      {{0x00, 0x12, 0xFF, 0xFB, 0x90, 0x44}, 1, 3, 44100, 128, 3},  // junk first, then MPEG-1 layer 3
      {{0xFF, 0xE9, 0xFC, 0xC0}, 0, 0, 0, 0, 1},                   // reserved version, no layer, index 3
      {{0xFF, 0xF3, 0xF0, 0x80}, 2, 3, 22050, 0xFFFFFFFF, 2},      // bit rate index 15
      {{0xFF, 0xEB, 0x14, 0x00}, 0, 3, 0, 8, 4},                   // reserved version: MPEG-2's layer 3 table
  };
  for (const Header& h : headers) {
    // The same file is rewritten for each header. That is harmless because it is read only by our
    // reader and never goes through the cached ffprobe answers.
    InfoWriteBytes(File("hand.mp3"), h.bytes);
    const auto info = Info(mp3, "hand.mp3");
    // Names the row by its expected values, so version 2 with layer 3 shows as 2003.
    SCOPED_TRACE(h.version * 1000 + h.layer);
    EXPECT_EQ(info.audioCodec, 32u);
    ASSERT_EQ(info.audioFormatSize, 16u);
    EXPECT_EQ(InfoBlock16(info, false, 0), h.version);
    EXPECT_EQ(InfoBlock16(info, false, 2), h.layer);
    EXPECT_EQ(InfoBlock32(info, false, 4), h.rate);
    EXPECT_EQ(InfoBlock32(info, false, 8), h.bitRate);
    EXPECT_EQ(InfoBlock16(info, false, 12), h.mode);
  }
}

TEST_F(MediaInfoTest, WaveFormatsAreReadFromTheirFormatChunkWhereverItIs) {
  const kvshx::CWAVTypeManager wav(nullptr);
  struct {
    const char* name;
    std::uint32_t codec;
  } const cases[] = {{"plain.wav", 26}, {"list.wav", 26}, {"alaw.wav", 28}, {"ima.wav", 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = Info(wav, c.name);
    EXPECT_EQ(info.kind, 2u);
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.audioCodec, c.codec);
    // The 12-byte block has the sample rate at offset 0, the bits per sample at 4 and the channels
    // at 6.
    ASSERT_EQ(info.audioFormatSize, 12u);
    EXPECT_EQ(InfoBlock32(info, false, 0), ProbeNumber(c.name, "a:0", "sample_rate"));
    EXPECT_EQ(InfoBlock16(info, false, 6), ProbeNumber(c.name, "a:0", "channels"));
    EXPECT_EQ(InfoBlock16(info, false, 4), ProbeNumber(c.name, "a:0", "bits_per_sample"));
    // The codec can also be asked for by path alone, and both ways have to agree.
    EXPECT_EQ(kvshx::GetWaveCodec(InfoPath(File(c.name))), c.codec);
  }
  // The phone's own format, by its tag.
  auto phone = InfoFileBytes(File("plain.wav"));
  // The format tag lies at offset 20, after the 12-byte RIFF header and the 8-byte chunk header.
  // Only the tag becomes 0x0101 and the rest still describes PCM, so the codec can have come from
  // nowhere else.
  phone[20] = 0x01;
  phone[21] = 0x01;
  InfoWriteBytes(File("phone.wav"), phone);
  EXPECT_EQ(Info(wav, "phone.wav").audioCodec, 27u);
  EXPECT_EQ(kvshx::GetWaveCodec(InfoPath(File("phone.wav"))), 27u);
}

TEST_F(MediaInfoTest, AnH263EntryWithItsBitRateBoxGivesLevelProfileAndRates) {
  // size, "s263", the visual sample entry (176 x 144 at 32), "d263" with
  // level 10 and profile 0, then "bitr" with 64000 / 128000.
  std::vector<std::uint8_t> entry(117, 0);
  // Container fields are big-endian, unlike the little-endian blocks the readers fill. Both
  // helpers write into the entry at a fixed offset and do no range check.
  const auto be16 = [&](std::size_t at, std::uint32_t v) {
    entry[at] = static_cast<std::uint8_t>(v >> 8);
    entry[at + 1] = static_cast<std::uint8_t>(v);
  };
  const auto be32 = [&](std::size_t at, std::uint32_t v) {
    be16(at, v >> 16);
    be16(at + 2, v & 0xFFFF);
  };
  // The declared size of 101 ends with the "d263" box, which starts at 86 and is 15 bytes long.
  // The "bitr" box takes bytes 101 to 116, beyond that size, and its rates are still expected in
  // the record.
  be32(0, 101);
  std::memcpy(&entry[4], "s263", 4);
  be16(32, 176);
  be16(34, 144);
  be32(86, 15);
  std::memcpy(&entry[90], "d263", 4);
  entry[99] = 10;
  entry[100] = 0;
  be32(101, 16);
  std::memcpy(&entry[105], "bitr", 4);
  be32(109, 64000);
  be32(113, 128000);
  std::vector<std::uint8_t> file(40, 0);
  file.insert(file.end(), entry.begin(), entry.end());
  const std::vector<std::uint8_t> samr = {'s', 'a', 'm', 'r'};  // audio tag, entry cut off at the end
  // The file ends right after this tag. The audio codec must be reported all the same, with an
  // empty format block because there is no entry to read.
  file.insert(file.end(), samr.begin(), samr.end());
  InfoWriteBytes(File("hand263.3gp"), file);
  const kvshx::C3GPTypeManager gp(nullptr);
  const auto info = Info(gp, "hand263.3gp");
  EXPECT_EQ(info.kind, 1u);
  EXPECT_EQ(info.videoCodec, 18u);
  EXPECT_EQ(info.audioCodec, 22u);
  EXPECT_EQ(info.audioFormatSize, 0u);
  ASSERT_EQ(info.videoFormatSize, 16u);
  // The full layout of the block: level, profile, height and width in two bytes each, then the two
  // rates in four bytes each, 16 in all.
  EXPECT_EQ(InfoBlock16(info, true, 0), 10u);
  EXPECT_EQ(InfoBlock16(info, true, 2), 0u);
  EXPECT_EQ(InfoBlock16(info, true, 4), 144u);
  EXPECT_EQ(InfoBlock16(info, true, 6), 176u);
  EXPECT_EQ(InfoBlock32(info, true, 8), 64000u);
  EXPECT_EQ(InfoBlock32(info, true, 12), 128000u);

  // The same entry cut short: the codec is known, the video is not recorded.
  file.resize(40 + 100);
  InfoWriteBytes(File("cut263.3gp"), file);
  const auto cut = Info(gp, "cut263.3gp");
  EXPECT_EQ(cut.kind, 1u);
  EXPECT_EQ(cut.videoCodec, 0u);
  EXPECT_EQ(cut.videoFormatSize, 0u);
}

TEST_F(MediaInfoTest, TunesAndSynthesizerFilesAreDescribed) {
  const kvshx::CIMelodyTypeManager imy(nullptr);
  const kvshx::CEMYTypeManager emy(nullptr);
  const std::string tune = "BEGIN:IMELODY\r\nversion:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2d2e2\r\nEND:IMELODY\r\n";
  nuvtest::WriteWholeFile(File("tune.imy"), tune.data(), tune.size());
  // An .imy file read by the other tune manager: the type in the record is the manager's 17. The
  // lower-case "version" in the tune shows that keys are matched without regard to case.
  const auto info = Info(emy, "tune.imy");
  EXPECT_EQ(info.type, 17);
  EXPECT_EQ(info.audioCodec, 34u);
  // The block is 260 bytes: the two parts of the version, two bytes each, then 256 bytes for the
  // format text.
  ASSERT_EQ(info.audioFormatSize, 260u);
  EXPECT_EQ(InfoBlock16(info, false, 0), 1u);
  EXPECT_EQ(InfoBlock16(info, false, 2), 2u);
  // Lines are split at the line feed only, so the carriage return stays at the end of the text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.audioFormatBytes().data() + 4)), "CLASS1.0\r");

  const std::string bare = "BEGIN:IMELODY\nVERSION:1.0\nMELODY:c2\nEND:IMELODY\n";
  nuvtest::WriteWholeFile(File("bare.imy"), bare.data(), bare.size());
  const auto without = Info(imy, "bare.imy");
  // Without a FORMAT line the tune gets codec 37 instead of 34, and the block shrinks to the four
  // bytes of the version.
  EXPECT_EQ(without.audioCodec, 37u);
  EXPECT_EQ(without.audioFormatSize, 4u);

  std::string longLine = "VERSION:" + std::string(300, '7') + "\nFORMAT:" + std::string(300, 'F') + "\n";
  nuvtest::WriteWholeFile(File("long.imy"), longLine.data(), longLine.size());
  const auto longInfo = Info(imy, "long.imy");
  EXPECT_EQ(longInfo.audioCodec, 34u);
  // Of the 300 letters, 254 are kept, so the text and its terminating zero fit the 256 bytes
  // reserved for them.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(longInfo.audioFormatBytes().data() + 4)), 254u);

  const kvshx::CSMAFTypeManager mmf(nullptr);
  // The size field promises 40 bytes but the file stops at 18. The reader needs only the "MMMD"
  // header with "CNTI" right behind it at offset 8; the next file differs in that second tag and
  // is not recognised.
  const std::vector<std::uint8_t> smaf = {'M', 'M', 'M', 'D', 0, 0, 0, 40, 'C', 'N', 'T', 'I', 0, 0, 0, 5, 0, 0};
  InfoWriteBytes(File("ring.mmf"), smaf);
  const auto ring = Info(mmf, "ring.mmf");
  EXPECT_EQ(ring.audioCodec, 35u);
  EXPECT_EQ(ring.type, 16);
  EXPECT_EQ(ring.audioFormatSize, 0u);
  const std::vector<std::uint8_t> noCnti = {'M', 'M', 'M', 'D', 0, 0, 0, 40, 'O', 'P', 'D', 'A', 0, 0};
  InfoWriteBytes(File("bare.mmf"), noCnti);
  EXPECT_EQ(Info(mmf, "bare.mmf").kind, 0u);

  const kvshx::CMIDTypeManager mid(nullptr);
  // A header chunk with format 1, two tracks and 96 ticks per quarter note, followed by two tracks
  // that hold nothing but their end-of-track event. This is the least that mido accepts as a whole
  // file.
  const std::vector<std::uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
                                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0,
                                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
  InfoWriteBytes(File("two.mid"), midi);
  const auto oracle = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c", "import sys, mido\nprint(mido.MidiFile(sys.argv[1]).type)", File("two.mid").string()},
      dir_->path());
  ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
  const auto song = Info(mid, "two.mid");
  EXPECT_EQ(song.kind, 2u);
  EXPECT_EQ(song.type, 11);
  EXPECT_EQ(song.audioCodec, 33u);
  ASSERT_EQ(song.audioFormatSize, 2u);
  // The block is just the format number. Python's print ends its output with a line feed, so one
  // is added to ours before comparing.
  EXPECT_EQ(std::to_string(InfoBlock16(song, false, 0)) + "\n", oracle.out);
}

TEST_F(MediaInfoTest, MissingEmptyAndForeignFilesGiveAnAllZeroRecord) {
  nuvtest::WriteWholeFile(File("empty.bin"), "", 0);
  const std::string text = "just some text, no media in it\n";
  nuvtest::WriteWholeFile(File("text.bin"), text.data(), text.size());
  const kvshx::C3GPTypeManager gp(nullptr);
  const kvshx::CWAVTypeManager wav(nullptr);
  const kvshx::CMP3TypeManager mp3(nullptr);
  const kvshx::CMIDITypeManager midi(nullptr);
  const kvshx::CIMelodyTypeManager imy(nullptr);
  const kvshx::CSMAFTypeManager mmf(nullptr);
  // The base class is used directly here, with AVI's kind and type, to show that it too leaves the
  // record at zero for these files.
  const kvshx::CMediaTypeManager avi(nullptr, true, false, 1, 5, u"avi");
  // The AAC manager is left out because it breaks the rule checked in this loop; it is covered
  // separately below.
  const kvshx::CMediaTypeManager* managers[] = {&gp, &wav, &mp3, &midi, &imy, &mmf, &avi};
  for (const char* name : {"missing.bin", "empty.bin", "text.bin"}) {
    for (const kvshx::CMediaTypeManager* m : managers) {
      SCOPED_TRACE(testing::Message() << name << " by " << std::string(m->GetExtension().begin(), m->GetExtension().end()));
      const auto info = Info(*m, name);
      EXPECT_EQ(info.kind, 0u);
      EXPECT_EQ(info.audioCodec, 0u);
      EXPECT_EQ(info.videoCodec, 0u);
      EXPECT_EQ(info.audioFormatSize + info.videoFormatSize, 0u);
    }
  }
  // The AAC reader trusts the extension: any file that exists is AAC to it.
  const kvshx::CAACTypeManager aac(nullptr);
  EXPECT_EQ(Info(aac, "text.bin").audioCodec, 20u);
  EXPECT_EQ(Info(aac, "missing.bin").audioCodec, 0u);
  // The kind is 2 even for a missing file, so with this manager only the codec tells whether the
  // file was there.
  EXPECT_EQ(Info(aac, "missing.bin").kind, 2u);
  // A WAV cut inside its format chunk.
  auto wave = InfoFileBytes(File("plain.wav"));
  // The format data starts at offset 20 and is 16 bytes long, so a cut at 30 leaves 10 of them.
  // The whole record is then given up instead of being half filled.
  wave.resize(30);
  InfoWriteBytes(File("cut.wav"), wave);
  EXPECT_EQ(Info(wav, "cut.wav").kind, 0u);
  EXPECT_EQ(kvshx::GetWaveCodec(InfoPath(File("cut.wav"))), 0u);
}

TEST_F(MediaInfoTest, EveryCutOfAClipIsReadWithoutLeavingTheFile) {
  // Each prefix of a real 3GP is read; what is found may shrink, never more.
  const auto whole = InfoFileBytes(File("clip.3gp"));
  const kvshx::C3GPTypeManager gp(nullptr);
  // A step of 7 shares no factor with the 2- and 4-byte fields of the container, so over the run
  // the cuts fall at every position within such a field. The limit of 4096 keeps it to at most 585
  // files.
  for (std::size_t size = 1; size < std::min<std::size_t>(whole.size(), 4096); size += 7) {
    InfoWriteBytes(File("prefix.3gp"), std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    const auto info = Info(gp, "prefix.3gp");
    // A cut may lose a codec but must not turn it into another one.
    EXPECT_TRUE(info.videoCodec == 0 || info.videoCodec == 18u) << size;
    EXPECT_TRUE(info.audioCodec == 0 || info.audioCodec == 20u) << size;
    // The same rule as for the cut H.263 entry: a video codec is reported only together with its
    // complete block.
    if (info.videoCodec == 18u) EXPECT_EQ(info.videoFormatSize, 16u);
  }
}

}  // namespace
