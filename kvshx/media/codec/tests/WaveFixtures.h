#pragma once
// Small WAVE images built by the tests themselves: chunks in any order and
// size (odd ones padded, or not, as a case needs), the usual PCM, G.711 and
// IMA ADPCM headers, and sample patterns (tone bursts followed by silence).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvshxtest {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
inline void PutLe32(Bytes& out, std::uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
inline void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

inline std::uint16_t Le16At(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}
inline std::uint32_t Le32At(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::uint32_t>(Le16At(p, at)) | (static_cast<std::uint32_t>(Le16At(p, at + 2)) << 16);
}

struct ChunkSpec {
  ChunkSpec(std::string chunkId, Bytes chunkBody, std::optional<std::uint32_t> stated = std::nullopt,
            bool padded = true)
      : id(std::move(chunkId)), body(std::move(chunkBody)), statedSize(stated), pad(padded) {}
  std::string id;
  Bytes body;
  std::optional<std::uint32_t> statedSize;  // a size other than the body's
  bool pad = true;                          // the pad byte after an odd body
};

// "RIFF" size "WAVE" and the chunks; the RIFF size is the real one unless
// given.
inline Bytes BuildRiff(const std::vector<ChunkSpec>& chunks, std::optional<std::uint32_t> riffSize = std::nullopt) {
  Bytes out;
  PutText(out, "RIFF");
  PutLe32(out, 0);
  PutText(out, "WAVE");
  for (const ChunkSpec& c : chunks) {
    PutText(out, c.id);
    PutLe32(out, c.statedSize.value_or(static_cast<std::uint32_t>(c.body.size())));
    out.insert(out.end(), c.body.begin(), c.body.end());
    if (c.pad && (c.body.size() & 1) != 0) out.push_back(0);
  }
  const std::uint32_t size = riffSize.value_or(static_cast<std::uint32_t>(out.size() - 8));
  std::memcpy(out.data() + 4, &size, 4);
  return out;
}

// A "fmt " body; `extension` (for tags other than 1) follows its size field.
inline Bytes FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign,
                     std::uint16_t bits, std::optional<Bytes> extension = std::nullopt) {
  Bytes f;
  PutLe16(f, tag);
  PutLe16(f, channels);
  PutLe32(f, rate);
  PutLe32(f, rate * blockAlign);
  PutLe16(f, blockAlign);
  PutLe16(f, bits);
  if (extension) {
    PutLe16(f, static_cast<std::uint32_t>(extension->size()));
    f.insert(f.end(), extension->begin(), extension->end());
  }
  return f;
}

inline Bytes SampleBytes(const std::vector<std::int16_t>& samples) {
  Bytes out;
  for (std::int16_t s : samples) PutLe16(out, static_cast<std::uint16_t>(s));
  return out;
}

inline Bytes Pcm16Wave(const std::vector<std::int16_t>& samples, std::uint32_t rate = 8000,
                       std::uint16_t channels = 1) {
  return BuildRiff({{"fmt ", FmtBody(1, channels, rate, static_cast<std::uint16_t>(2 * channels), 16)},
                    {"data", SampleBytes(samples)}});
}

// 8-bit data of tag 1 (unsigned PCM), 6 (A-law) or 7 (mu-law).
inline Bytes ByteWave(std::uint16_t tag, const Bytes& data, std::uint32_t rate = 8000) {
  std::optional<Bytes> ext;
  if (tag != 1) ext = Bytes{};
  return BuildRiff({{"fmt ", FmtBody(tag, 1, rate, 1, 8, ext)}, {"data", data}});
}

// A sine burst of `toneSamples` samples at the start of every period of
// `period` samples, silence for the rest of it.
inline std::vector<std::int16_t> ToneBursts(std::size_t count, std::size_t period, std::size_t toneSamples,
                                            double amplitude = 12000.0, double cyclesPerSample = 0.05) {
  std::vector<std::int16_t> out(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i % period;
    if (at == 0 || at >= toneSamples) continue;  // each period starts on a silent sample
    out[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(at))));
  }
  return out;
}

// A steady mixture of tones, for round trips and throughput.
inline std::vector<std::int16_t> MusicLike(std::size_t count, std::uint32_t rate) {
  std::vector<std::int16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = 9000 * std::sin(2 * std::numbers::pi * 440 * t) + 5000 * std::sin(2 * std::numbers::pi * 1230 * t) +
                     2000 * std::sin(2 * std::numbers::pi * 3100 * t + 0.3);
    out[i] = static_cast<std::int16_t>(std::lround(v));
  }
  return out;
}

inline std::vector<std::int16_t> SamplesOf(const std::uint8_t* pcm, std::size_t bytes) {
  std::vector<std::int16_t> out(bytes / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(Le16At(pcm, 2 * i));
  return out;
}

}  // namespace kvshxtest
