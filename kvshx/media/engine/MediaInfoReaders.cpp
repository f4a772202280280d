#include "kvshx/media/engine/MediaInfoReaders.h"
#include "kvshx/media/engine/BlockBytes.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "kvshx/media/codec/MappedFileReader.h"
#include "kvshx/media/codec/WaveHeader.h"

namespace kvshx {
namespace {

std::uint16_t InfoBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t InfoBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t InfoLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t InfoLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

struct CodecTag {
  const char* text;
  std::size_t length;
  bool video;
  std::uint32_t code;
};

// In the order they are tried at each position.
constexpr std::array<CodecTag, 9> kCodecTags{{
    {"mp4v", 4, true, codec::kMpeg4Visual},
    {"s263", 4, true, codec::kH263},
    {"samr", 4, false, codec::kAmrNarrowband},
    {"sawb", 4, false, codec::kAmrWideband},
    {"#!AMR\n", 6, false, codec::kAmrNarrowband},
    {"#!AMR-WB\n", 9, false, codec::kAmrWideband},
    {"#!AMR_MC1.0\n", 12, false, codec::kAmrNarrowband},
    {"#!AMR-WB_MC1.0\n", 15, false, codec::kAmrWideband},
    {"mp4a", 4, false, codec::kAac},
}};

// Bytes a tag can start with: the scan looks closer only at those.
constexpr std::array<bool, 256> kCodecTagStarts = [] {
  std::array<bool, 256> starts{};
  for (const CodecTag& tag : kCodecTags) starts[static_cast<unsigned char>(tag.text[0])] = true;
  return starts;
}();

// Whether any of the 8 bytes of `w` may start a tag ("m", "s" or "#"), so
// that the scan passes over the media data a word at a time.
bool WordMayHoldTagStart(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto hasByte = [w](std::uint8_t b) {
    const std::uint64_t x = w ^ (kOnes * b);
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  return hasByte('m') || hasByte('s') || hasByte('#');
}

bool FileExistsForInfo(std::u16string_view path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(std::u16string(path)), ec);
}

// The sample entry that starts 4 bytes before the first `tag` of the file
// (its size field), when `length` bytes of it lie in the file.
const std::uint8_t* SampleEntry(const CMappedFileReader& file, const char* tag, std::size_t length) {
  const std::uint8_t* const base = file.Base();
  const std::uint8_t* const end = base + file.Size();
  const auto* found = static_cast<const std::uint8_t*>(memmem(base, file.Size(), tag, 4));
  if (found == nullptr || found - base < 4) return nullptr;
  const std::uint8_t* entry = found - 4;
  return std::size_t(end - entry) >= length ? entry : nullptr;
}

// Whether a track's handler box says "vide": the file holds a video stream,
// whatever its codec (an H.264, H.265 or VP9 clip, as cameras and browsers
// write them, has no sample entry tag the scan knows). The handler type follows the box's version, flags and the
// 4 bytes before it (0 in MP4 files, the component type in QuickTime's).
bool HasVideoHandler(const CMappedFileReader& file) {
  const std::uint8_t* const end = file.Base() + file.Size();
  for (const std::uint8_t* at = file.Base(); end - at >= 16;) {
    const auto* tag = static_cast<const std::uint8_t*>(memmem(at, std::size_t(end - at), "hdlr", 4));
    if (tag == nullptr || end - tag < 16) return false;
    if (std::memcmp(tag + 12, "vide", 4) == 0) return true;
    at = tag + 1;
  }
  return false;
}

}  // namespace

bool FindMediaCodecs(std::u16string_view path, std::uint32_t managerKind, std::uint32_t& audioCodec,
                     std::uint32_t& videoCodec) {
  audioCodec = 0;
  videoCodec = 0;
  CMappedFileReader file(path);
  if (!file.IsOpen()) return false;
  file.ExpectSequentialRead();
  const std::uint8_t* base = file.Base();
  const std::size_t size = file.Size();
  for (std::size_t at = 0; at < size; ++at) {
    if (managerKind == 1 ? (audioCodec != 0 && videoCodec != 0) : (managerKind == 2 && audioCodec != 0)) break;
    while (size - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, base + at, 8);
      if (WordMayHoldTagStart(word)) break;
      at += 8;
    }
    if (at >= size) break;
    if (!kCodecTagStarts[base[at]]) continue;
    for (const CodecTag& tag : kCodecTags) {
      if (size - at < tag.length || std::memcmp(base + at, tag.text, tag.length) != 0) continue;
      std::uint32_t& known = tag.video ? videoCodec : audioCodec;
      if (known != 0) continue;
      known = tag.code;
      at += tag.length - 1;  // on to the byte after the tag
      break;
    }
  }
  return audioCodec != 0 || videoCodec != 0;
}

void Read3gpMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  std::uint32_t audio = 0, video = 0;
  const bool found = FindMediaCodecs(path, manager.kind, audio, video);
  CMappedFileReader file(path);
  if (!file.IsOpen()) return;
  // A video stream of a codec the scan does not know still makes a clip:
  // read as sound only, it would be judged and sent as a sound; read as
  // nothing, a good camera clip would be told "not valid".
  const bool hasVideo = video != 0 || HasVideoHandler(file);
  if (!found && !hasVideo) return;
  info.SetManager(hasVideo ? 1 : 2, manager.type, manager.extension);
  if (audio == codec::kAac) {
    info.audioCodec = audio;
    const std::uint8_t zero[16] = {};
    info.SetAudioFormat(zero);
  } else if (audio == codec::kAmrNarrowband || audio == codec::kAmrWideband) {
    info.audioCodec = audio;
    if (const std::uint8_t* e = SampleEntry(file, audio == codec::kAmrNarrowband ? "samr" : "sawb", 53)) {
      std::uint8_t block[20] = {};
      PutBlock16(block, InfoBe16(e + 32));  // the integer part of the 16.16 sample rate
      PutBlock16(block + 2, InfoBe16(e + 49));
      PutBlock16(block + 4, e[51]);
      PutBlock16(block + 6, e[52]);
      info.SetAudioFormat(block);
    }
  }
  if (video == codec::kH263) {
    if (const std::uint8_t* e = SampleEntry(file, "s263", 117)) {
      std::uint8_t block[16] = {};
      PutBlock16(block, e[99]);
      PutBlock16(block + 2, e[100]);
      PutBlock16(block + 4, InfoBe16(e + 34));
      PutBlock16(block + 6, InfoBe16(e + 32));
      PutBlock32(block + 8, InfoBe32(e + 109));
      PutBlock32(block + 12, InfoBe32(e + 113));
      info.videoCodec = video;
      info.SetVideoFormat(block);
    }
  } else if (video == codec::kMpeg4Visual) {
    if (const std::uint8_t* e = SampleEntry(file, "mp4v", 86)) {
      std::uint8_t block[4] = {};
      PutBlock16(block, InfoBe16(e + 34));
      PutBlock16(block + 2, InfoBe16(e + 32));
      info.videoCodec = video;
      info.SetVideoFormat(block);
    }
  }
}

void ReadAacMediaInfo(std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  info.kind = 2;
  if (!FileExistsForInfo(path)) return;
  info.audioCodec = codec::kAac;
  const std::uint8_t zero[16] = {};
  info.SetAudioFormat(zero);
}

namespace {

std::uint32_t WaveTagCodec(std::uint16_t tag) {
  switch (tag) {
    case 0x0001: return codec::kPcm;
    case 0x0101: return codec::kPhoneAdpcm;
    case 0x0006: return codec::kALaw;
    case 0x0007: return codec::kMuLaw;
    case 0x0011: return codec::kImaAdpcm;
    case 0x0031: return codec::kGsm610;
    default: return 0;
  }
}

// The "fmt " chunk of a RIFF WAVE file, whole inside it, or null.
const std::uint8_t* WaveFormatChunk(const CMappedFileReader& file) {
  if (!file.IsOpen() || file.Size() < 36) return nullptr;
  const std::span<const std::uint8_t> image(file.Base(), file.Size());
  if (std::memcmp(image.data(), "RIFF", 4) != 0 || std::memcmp(image.data() + 8, "WAVE", 4) != 0) return nullptr;
  const auto fmt = FindWaveChunk(image, 12, "fmt ");
  if (!fmt || fmt->size < 16 || fmt->size > image.size() - fmt->offset) return nullptr;
  return image.data() + fmt->offset;
}

}  // namespace

void ReadWavMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  CMappedFileReader file(path);
  const std::uint8_t* f = WaveFormatChunk(file);
  if (f == nullptr) return;
  std::uint8_t block[12] = {};
  PutBlock32(block, InfoLe32(f + 4));       // samples per second
  PutBlock16(block + 4, InfoLe16(f + 14));  // bits per sample
  PutBlock16(block + 6, InfoLe16(f + 2));   // channels
  PutBlock16(block + 8, InfoLe16(f + 12));  // block alignment
  PutBlock16(block + 10, InfoLe32(f + 8));  // the low 16 bits of the average byte rate
  info.SetManager(manager.kind, manager.type, manager.extension);
  info.audioCodec = WaveTagCodec(InfoLe16(f));
  info.SetAudioFormat(block);
}

std::uint32_t GetWaveCodec(std::u16string_view path) {
  CMappedFileReader file(path);
  const std::uint8_t* f = WaveFormatChunk(file);
  return f != nullptr ? WaveTagCodec(InfoLe16(f)) : 0;
}

namespace {

constexpr int kMp3BitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},  // MPEG-1 layer 1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},     // MPEG-1 layer 2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},      // MPEG-1 layer 3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},     // MPEG-2/2.5 layer 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},          // MPEG-2/2.5 layers 2, 3
};
constexpr std::uint32_t kMp3Rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// The fields of a frame header, reserved values kept as they read.
struct Mp3Header {
  int version = 0;  // 1 MPEG-1, 2 MPEG-2, 0 MPEG-2.5 or reserved
  int layer = 0;    // 0 reserved
  std::uint32_t rate = 0;
  int bitRate = 0;
  int channelMode = 0;
};

Mp3Header DecodeMp3Header(std::uint32_t h) {
  Mp3Header out;
  const unsigned versionBits = (h >> 19) & 3, layerBits = (h >> 17) & 3;
  const unsigned rateIndex = (h >> 10) & 3, bitIndex = (h >> 12) & 15;
  out.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 0;
  out.layer = layerBits == 0 ? 0 : 4 - static_cast<int>(layerBits);
  if (out.layer != 0) {
    const int table = versionBits == 3 ? out.layer - 1 : (out.layer == 1 ? 3 : 4);
    out.bitRate = kMp3BitRates[table][bitIndex];
  }
  if (rateIndex != 3 && versionBits != 1) out.rate = kMp3Rates[versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2][rateIndex];
  const unsigned mode = (h >> 6) & 3;
  out.channelMode = mode == 0 ? 4 : mode == 1 ? 3 : mode == 2 ? 2 : 1;
  return out;
}

// Where the audio starts: after an ID3v2 tag ("ID3", version, flags, a
// syncsafe size, and a footer when its flag is set), else at 0. A tag's
// pictures hold the frame sync's bit pattern (a JPEG starts FF D8): read
// from there, a song with its cover would get a made-up rate.
std::size_t Mp3AudioStart(const std::uint8_t* base, std::size_t size) {
  if (size < 10 || std::memcmp(base, "ID3", 3) != 0) return 0;
  const std::uint8_t* s = base + 6;
  if (((s[0] | s[1] | s[2] | s[3]) & 0x80) != 0) return 0;
  const std::size_t tagSize = (std::size_t{s[0]} << 21) | (std::size_t{s[1]} << 14) | (std::size_t{s[2]} << 7) | s[3];
  const std::size_t end = 10 + tagSize + ((base[5] & 0x10) != 0 ? 10 : 0);
  return end <= size ? end : size;
}

}  // namespace

void ReadMp3MediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  CMappedFileReader file(path);
  if (!file.IsOpen() || file.Size() < 4) return;
  const std::uint8_t* base = file.Base();
  const std::size_t size = file.Size();
  for (std::size_t at = Mp3AudioStart(base, size); size - at >= 4; ++at) {
    const std::uint32_t word = InfoBe32(base + at);
    if ((word & 0xFFE00000u) != 0xFFE00000u) continue;
    const Mp3Header header = DecodeMp3Header(word);
    std::uint8_t block[16] = {};
    PutBlock16(block, static_cast<std::uint32_t>(header.version));
    PutBlock16(block + 2, static_cast<std::uint32_t>(header.layer));
    PutBlock32(block + 4, header.rate);
    PutBlock32(block + 8, static_cast<std::uint32_t>(header.bitRate));
    PutBlock16(block + 12, static_cast<std::uint32_t>(header.channelMode));
    info.SetManager(manager.kind, manager.type, manager.extension);
    info.audioCodec = codec::kMp3;
    info.SetAudioFormat(block);
    return;
  }
}

void ReadMidiMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  CMappedFileReader file(path);
  if (!file.IsOpen() || file.Size() < 14) return;
  const std::uint8_t* tag = file.Find("MThd", false);
  if (tag == nullptr || file.Size() - static_cast<std::size_t>(tag - file.Base()) < 14) return;
  std::uint8_t block[2] = {};
  PutBlock16(block, InfoBe16(tag + 8));
  info.SetManager(2, manager.type, manager.extension);
  info.audioCodec = codec::kMidi;
  info.SetAudioFormat(block);
}

namespace {

// The text after `tag` up to a line feed, the end of the file or 254 characters.
std::string IMelodyLine(const CMappedFileReader& file, const std::uint8_t* tag, std::size_t tagLength) {
  const std::uint8_t* end = file.Base() + file.Size();
  const std::uint8_t* p = tag + tagLength;
  std::string text;
  while (p < end && *p != 10 && text.size() < 254) text.push_back(static_cast<char>(*p++));
  return text;
}

std::uint32_t IMelodyNumber(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFF) return 0xFFFF;
  }
  return value;
}

}  // namespace

void ReadIMelodyMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  CMappedFileReader file(path);
  if (!file.IsOpen()) return;
  const std::uint8_t* version = file.Find("VERSION:", true);
  if (version == nullptr || file.Size() - static_cast<std::size_t>(version - file.Base()) < 8) return;
  const std::string versionText = IMelodyLine(file, version, 8);
  std::uint32_t major = 0, minor = 0;
  if (const std::size_t dot = versionText.rfind('.'); dot != std::string::npos) {
    major = IMelodyNumber(std::string_view(versionText).substr(0, dot));
    minor = IMelodyNumber(std::string_view(versionText).substr(dot + 1));
  } else if (versionText.size() > 1) {
    minor = IMelodyNumber(std::string_view(versionText).substr(1));
  }
  info.SetManager(manager.kind, manager.type, manager.extension);
  const std::uint8_t* format = file.Find("FORMAT:", false);
  if (format != nullptr && file.Size() - static_cast<std::size_t>(format - file.Base()) >= 7) {
    const std::string formatText = IMelodyLine(file, format, 7);
    std::uint8_t block[260] = {};
    PutBlock16(block, major);
    PutBlock16(block + 2, minor);
    std::memcpy(block + 4, formatText.data(), formatText.size());  // at most 254: still zero-terminated
    info.audioCodec = codec::kIMelody;
    info.SetAudioFormat(block);
  } else {
    std::uint8_t block[4] = {};
    PutBlock16(block, major);
    PutBlock16(block + 2, minor);
    info.audioCodec = codec::kIMelodyWithoutFormat;
    info.SetAudioFormat(block);
  }
}

void ReadSmafMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info) {
  info.Clear();
  CMappedFileReader file(path);
  if (!file.IsOpen()) return;
  const std::uint8_t* tag = file.Find("MMMD", false);
  if (tag == nullptr) return;
  const std::size_t after = static_cast<std::size_t>(tag - file.Base()) + 4;
  // The two bytes after the tag are zero and the second is not the file's last.
  if (file.Size() < after + 3 || tag[4] != 0 || tag[5] != 0) return;
  if (file.Find("CNTI", false) == nullptr) return;
  info.SetManager(manager.kind, manager.type, manager.extension);
  info.audioCodec = codec::kSmaf;
}

}  // namespace kvshx
