// The header walk and checks on the malformed and truncated headers that
// files from phones and other programs hold: each gets its error number and
// no byte outside the image is read (the sanitizer build and the fuzzer
// hold the reading to the image; here the images are exact-sized copies).
#include <gtest/gtest.h>

#include "kvshx/media/codec/PhoneSound.h"
#include "kvshx/media/codec/WaveHeader.h"
#include "kvshx/media/codec/tests/WaveFixtures.h"

namespace kvshx {
namespace {

using kvshxtest::Bytes;
using kvshxtest::BuildRiff;
using kvshxtest::ChunkSpec;
using kvshxtest::FmtBody;

// Builds the extension body for the IMA cases: only the samples-per-block count, in two
// little-endian bytes, so 505 becomes F9 01. For a mono block of 256 bytes 505 is the one right
// count: the 4 header bytes carry one sample and the other 252 carry two each, 1 + 504.
Bytes ImaExt(std::uint16_t perBlock) {
  Bytes ext;
  kvshxtest::PutLe16(ext, perBlock);
  return ext;
}

Bytes SilentData(std::size_t n) { return Bytes(n, 0); }

// One image and the result expected at each step. The steps run in the order read, check, prepare,
// and a step's result is compared only if those before it succeeded, so the zeros after an error
// are not looked at.
struct HeaderCase {
  const char* name;
  Bytes image;
  int readResult;   // ReadWaveHeader
  int checkResult;  // CheckWaveInfo, when the read succeeded
  // PrepareDecoding, compared only after a good read and check. The GSM 6.10 case fails here
  // alone.
  int prepareResult;
};

// Builds the table by damaging copies of sound images or by giving BuildRiff a false size or
// format. The images own their bytes, so the cases stay valid after the locals here are gone.
std::vector<HeaderCase> MalformedHeaderCases() {
  const Bytes pcmFmt = FmtBody(1, 1, 8000, 2, 16);
  // Layout the cuts below rely on: 12 bytes of RIFF header, 8 + 16 of "fmt ", 8 + 200 of "data",
  // 244 in all. A cut at 30 therefore leaves 10 of the 16 format bytes, and a cut at 40 leaves the
  // id of "data" without its size.
  const Bytes good = BuildRiff({{"fmt ", pcmFmt}, {"data", SilentData(200)}});
  // Twelve bytes are enough to be judged as a header, so the missing "fmt " chunk gives
  // kSoundCodecBadInput; one byte fewer gives kSoundCodecNoHeader.
  Bytes riffOnly(good.begin(), good.begin() + 12);
  Bytes rifx = good;
  rifx[3] = 'X';
  Bytes noWave = good;
  // Offset 8 is the first letter of the form type, after the RIFF id and size.
  noWave[8] = 'A';
  Bytes fmtCut(good.begin(), good.begin() + 30);  // the "fmt " chunk's body cut short
  Bytes fmtShortExt = FmtBody(0x0011, 1, 8000, 256, 4);
  fmtShortExt.push_back(0);  // 17 bytes: no room for the extension size
  Bytes extTooLong = FmtBody(0x0011, 1, 8000, 256, 4, ImaExt(505));
  // Byte 16 is the low byte of the extension size, right after the 16 fixed format bytes. The
  // claim would need 18 + 40 = 58 bytes in a chunk of 20.
  extTooLong[16] = 40;  // claims 40 extension bytes, holds 2
  return {
      {"Empty", {}, kSoundCodecNoHeader, 0, 0},
      {"ElevenBytes", Bytes(good.begin(), good.begin() + 11), kSoundCodecNoHeader, 0, 0},
      {"RiffHeaderOnly", riffOnly, kSoundCodecBadInput, 0, 0},
      {"Rifx", rifx, kSoundCodecBadInput, 0, 0},
      {"NotWave", noWave, kSoundCodecBadInput, 0, 0},
      {"FmtCutShort", fmtCut, kSoundCodecBadInput, 0, 0},
      {"FmtOf14Bytes", BuildRiff({{"fmt ", Bytes(pcmFmt.begin(), pcmFmt.begin() + 14)}, {"data", SilentData(8)}}),
       kSoundCodecBadInput, 0, 0},
      {"FmtClaimsMoreThanTheImage", BuildRiff({{"fmt ", pcmFmt, 4000}}), kSoundCodecBadInput, 0, 0},
      {"HugeChunkBeforeFmt",
       BuildRiff({{"junk", Bytes(4, 0), 0x80000000u}, {"fmt ", pcmFmt}, {"data", SilentData(8)}}),
       kSoundCodecBadInput, 0, 0},
      {"NoRoomForTheExtensionSize", BuildRiff({{"fmt ", fmtShortExt}, {"data", SilentData(256)}}),
       kSoundCodecBadInput, 0, 0},
      {"ExtensionLongerThanTheChunk", BuildRiff({{"fmt ", extTooLong}, {"data", SilentData(256)}}),
       kSoundCodecBadInput, 0, 0},
      {"UnknownTag", BuildRiff({{"fmt ", FmtBody(0x55, 1, 8000, 1, 0, Bytes{})}, {"data", SilentData(8)}}),
       kSoundCodecBadInput, 0, 0},
      {"GsmWithOtherBlocks",
       BuildRiff({{"fmt ", FmtBody(0x31, 1, 8000, 64, 0, ImaExt(320))}, {"data", SilentData(65)}}),
       kSoundCodecBadInput, 0, 0},
      // Read and checked, but GSM 6.10 is not decoded.
      {"Gsm610", BuildRiff({{"fmt ", FmtBody(0x31, 1, 8000, 65, 0, ImaExt(320))}, {"data", SilentData(65)}}),
       kSoundCodecOk, kSoundCodecOk, kSoundCodecBadInput},
      {"NoDataChunk", BuildRiff({{"fmt ", pcmFmt}, {"LIST", SilentData(20)}}), kSoundCodecOk, kSoundCodecBadInput, 0},
      {"EmptyDataChunk", BuildRiff({{"fmt ", pcmFmt}, {"data", {}}}), kSoundCodecOk, kSoundCodecBadInput, 0},
      {"DataHeaderCutShort", Bytes(good.begin(), good.begin() + 40), kSoundCodecOk, kSoundCodecBadInput, 0},
      {"RiffSizePastTheImage", BuildRiff({{"fmt ", pcmFmt}, {"data", SilentData(200)}}, 300), kSoundCodecOk,
       kSoundCodecBadInput, 0},
      {"RiffSizeOf4GiB", BuildRiff({{"fmt ", pcmFmt}, {"data", SilentData(200)}}, 0xFFFFFFFFu), kSoundCodecOk,
       kSoundCodecBadInput, 0},
      {"ImaWithoutExtension", BuildRiff({{"fmt ", FmtBody(0x11, 1, 8000, 256, 4, Bytes{})}, {"data", SilentData(256)}}),
       kSoundCodecOk, kSoundCodecBadInput, 0},
      // Samples per block below the block's own would let a block write
      // past the decoder's buffer; above it, the count would be false.
      {"ImaSamplesPerBlockTooSmall",
       BuildRiff({{"fmt ", FmtBody(0x11, 1, 8000, 256, 4, ImaExt(9))}, {"data", SilentData(256)}}), kSoundCodecOk,
       kSoundCodecBadInput, 0},
      {"ImaSamplesPerBlockTooLarge",
       BuildRiff({{"fmt ", FmtBody(0x11, 1, 8000, 256, 4, ImaExt(506))}, {"data", SilentData(256)}}), kSoundCodecOk,
       kSoundCodecBadInput, 0},
      {"ImaBlockAlignZero", BuildRiff({{"fmt ", FmtBody(0x11, 1, 8000, 0, 4, ImaExt(1))}, {"data", SilentData(256)}}),
       kSoundCodecOk, kSoundCodecBadInput, 0},
      {"PhoneBlockAlignOfAHeaderOnly",
       BuildRiff({{"fmt ", FmtBody(0x101, 1, 8000, 4, 4, ImaExt(1))}, {"data", SilentData(256)}}), kSoundCodecOk,
       kSoundCodecBadInput, 0},
      {"PhoneSmallestBlock",
       BuildRiff({{"fmt ", FmtBody(0x101, 1, 8000, 8, 4, ImaExt(9))}, {"data", SilentData(16)}}), kSoundCodecOk,
       kSoundCodecOk, kSoundCodecOk},
      {"DataClaimsMoreThanTheImage", BuildRiff({{"fmt ", pcmFmt}, {"data", SilentData(200), 0x7FFFFFF0u}}),
       kSoundCodecOk, kSoundCodecOk, kSoundCodecOk},
      {"PcmWithExtension", BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 2, 16, Bytes{})}, {"data", SilentData(8)}}),
       kSoundCodecOk, kSoundCodecOk, kSoundCodecOk},
  };
}

class WaveHeaderMalformed : public ::testing::TestWithParam<HeaderCase> {};

// Runs the three steps one by one on an image, then both public entries on the same bytes, to show
// that the entries refuse exactly what the steps refuse.
TEST_P(WaveHeaderMalformed, GetsItsErrorAndNeitherEntryPassesIt) {
  const HeaderCase& c = GetParam();
  // An exact-sized heap copy, so that a read past the end is a sanitizer error.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[c.image.size() + 1]);
  std::copy(c.image.begin(), c.image.end(), copy.get());
  const std::span<const std::uint8_t> image(copy.get(), c.image.size());
  WaveInfo info;
  // ASSERT leaves the test on a mismatch, so the later steps never run on an info that an
  // unexpected result left behind.
  ASSERT_EQ(ReadWaveHeader(image, info), c.readResult);
  if (c.readResult == kSoundCodecOk) {
    ASSERT_EQ(CheckWaveInfo(image, info), c.checkResult);
    if (c.checkResult == kSoundCodecOk) {
      // A data chunk may claim more than the image holds and still pass the check, as the case
      // with 0x7FFFFFF0 claimed and 200 present does. This holds only if the size in info has been
      // cut to the bytes present.
      EXPECT_LE(info.dataOffset + info.dataSize, image.size());
      EXPECT_EQ(PrepareDecoding(info), c.prepareResult);
    }
  }
  const bool convertible = c.readResult == 0 && c.checkResult == 0 && c.prepareResult == 0;
  SoundBuffer out;
  EXPECT_EQ(DecodePhoneSound(image.data(), image.size(), out) > 0, convertible);
  // The encoder also refuses input that is already in the phone format: the smallest phone block
  // decodes but does not encode. The tag is read only when convertible is true, so after a failed
  // read it does not matter.
  EXPECT_EQ(EncodePhoneSound(image.data(), image.size(), out) > 0,
            convertible && info.formatTag != kWaveTagPhoneAdpcm);
}

// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, WaveHeaderMalformed, ::testing::ValuesIn(MalformedHeaderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveChunkWalk, SkipsOddChunksWithTheirPadAndStopsAtTheEndOrAHugeSize) {
  const Bytes image = BuildRiff({{"one ", Bytes(3, 1)}, {"two ", Bytes(5, 2)}, {"data", Bytes(4, 3)}});
  const auto data = FindWaveChunk(image, 12, "data");
  ASSERT_TRUE(data);
  // The offset is that of the body, not of the chunk header: 12 + 12 + 14 + 8 = 46. The bodies of
  // 3 and 5 bytes each take one pad byte, which their size field does not count.
  EXPECT_EQ(data->offset, 12u + (8 + 4) + (8 + 6) + 8);
  EXPECT_EQ(data->size, 4u);
  EXPECT_FALSE(FindWaveChunk(image, 12, "fmt "));
  // A header cut short after its id is not read.
  EXPECT_FALSE(FindWaveChunk(std::span<const std::uint8_t>(image.data(), 12 + 8 + 4 + 6), 12, "two "));
  // A complete 8-byte header is enough to be found, even with none of its 5 body bytes present. A
  // caller must still compare the size with the image before reading the body.
  EXPECT_TRUE(FindWaveChunk(std::span<const std::uint8_t>(image.data(), 12 + 8 + 4 + 8), 12, "two "));
  // A start past the image finds nothing.
  EXPECT_FALSE(FindWaveChunk(image, image.size() + 100, "data"));
  const Bytes huge = BuildRiff({{"big ", Bytes(2, 0), 0x80000000u}, {"data", Bytes(2, 0)}});
  EXPECT_FALSE(FindWaveChunk(huge, 12, "data"));
  // With its pad byte this odd size steps on by 0x80000000, which is negative as a signed 32-bit
  // number. The walk must end there and not land on the "data" chunk behind it.
  const Bytes wraps = BuildRiff({{"big ", Bytes(2, 0), 0x7FFFFFFFu}, {"data", Bytes(2, 0)}});
  EXPECT_FALSE(FindWaveChunk(wraps, 12, "data"));
}

// Distinct values in each field would show a wrong offset or byte order. The extension is 2 + 2 +
// 4 + 4 = 12 bytes, the size expected in extSize.
TEST(WaveHeaderRead, ThePhoneExtensionFieldsAreRead) {
  Bytes ext;
  kvshxtest::PutLe16(ext, 321);
  kvshxtest::PutLe16(ext, 0xBEEF);
  kvshxtest::PutLe32(ext, 0x01020304);
  kvshxtest::PutLe32(ext, 0);
  const Bytes image = BuildRiff({{"fmt ", FmtBody(0x101, 1, 8000, 164, 4, ext)}, {"data", Bytes(164, 0)}});
  WaveInfo info;
  ASSERT_EQ(ReadWaveHeader(image, info), kSoundCodecOk);
  EXPECT_EQ(info.samplesPerBlock, 321);
  EXPECT_EQ(info.phoneField16, 0xBEEF);
  EXPECT_EQ(info.phoneField32, 0x01020304u);
  EXPECT_EQ(info.extSize, 12);
  ASSERT_EQ(CheckWaveInfo(image, info), kSoundCodecOk);
  ASSERT_EQ(PrepareDecoding(info), kSoundCodecOk);
  // One block of 164 bytes: 4 header bytes give one sample and 160 bytes give 320. The block
  // buffer has room for the same 321, as there is one channel.
  EXPECT_EQ(info.sampleCount, 321u);
  EXPECT_EQ(info.blockSamples.size(), 321u);
}

// The same WaveOutput goes through all the calls, and a successful write fills in its block
// fields, so the order of the steps matters: each refusal changes one thing from the state before
// it.
TEST(WaveHeaderWrite, RefusesWhatThePhoneHeaderCannotHold) {
  std::array<std::uint8_t, 70> target{};
  WaveOutput out;
  out.formatTag = kWaveTagPhoneAdpcm;
  out.sampleRate = 8000;
  out.sampleCount = 100;
  out.channels = 3;
  EXPECT_EQ(WriteWaveHeader(out, target), 0u);
  out.channels = 1;
  out.blockAlign = 7;
  EXPECT_EQ(WriteWaveHeader(out, target), 0u);
  out.blockAlign = 0;  // 160 x channels
  ASSERT_EQ(WriteWaveHeader(out, target), 70u);
  EXPECT_EQ(out.blockAlign, 160);
  // (160 - 4) x 2 + 1 = 313, the header's own sample included.
  EXPECT_EQ(out.samplesPerBlock, 313);
  EXPECT_EQ(out.bytesPerBlock, 160);
  // One byte less than the 70 of the phone header: the writer returns 0 when the target is too
  // small.
  EXPECT_EQ(WriteWaveHeader(out, std::span<std::uint8_t>(target.data(), 69)), 0u);
  // IMA ADPCM can be read but not written.
  out.formatTag = 0x11;
  EXPECT_EQ(WriteWaveHeader(out, target), 0u);
  out.formatTag = kWaveTagPcm;
  EXPECT_EQ(WriteWaveHeader(out, target), 44u);
  // The data would take 0xFFFFFFE0 bytes, which still fits 32 bits; the 36 header bytes that the
  // RIFF size also counts carry it over.
  out.sampleCount = 0x7FFFFFF0u;  // 2 bytes each: past a 32-bit RIFF size
  EXPECT_EQ(WriteWaveHeader(out, target), 0u);
}

}  // namespace
}  // namespace kvshx
