#pragma once
// Media types: what a pin carries (major type, subtype, format block), and
// the audio format records the media graph passes around.
//
// MediaType has the shape of the component model's media-type record: the
// format block is a separate allocation owned by the record's holder and
// freed with FreeMediaType (CoTaskMem-style: these calls allocate and free
// it, nothing else should). CopyMediaType gives a deep copy; on a short
// memory it leaves the copy without a block and answers E_OUTOFMEMORY.
//
// WaveFormatEx and AudioStreamConfigCaps are laid out byte for byte as the
// stored and exchanged records are (18 and 52 bytes).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/sound/WaveFormat.h"

namespace plat {

struct IUnknown;

// Media time: 100-ns units.
using ReferenceTime = std::int64_t;
inline constexpr ReferenceTime kUnitsPerSecond = 10'000'000;
inline constexpr ReferenceTime kUnitsPerMs = 10'000;

inline constexpr GUID kMediaTypeAudio = ParseGuid("{73647561-0000-0010-8000-00AA00389B71}");
inline constexpr GUID kMediaTypeVideo = ParseGuid("{73646976-0000-0010-8000-00AA00389B71}");
inline constexpr GUID kMediaTypeStream = ParseGuid("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID kMediaSubtypePcm = ParseGuid("{00000001-0000-0010-8000-00AA00389B71}");
inline constexpr GUID kMediaSubtypeWave = ParseGuid("{E436EB8B-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID kMediaSubtypeRgb24 = ParseGuid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID kMediaSubtypeRgb32 = ParseGuid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID kFormatWaveFormatEx = ParseGuid("{05589F81-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID kFormatVideoInfo = ParseGuid("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID kFormatNone = ParseGuid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
inline constexpr GUID kTimeFormatMediaTime = ParseGuid("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");
inline constexpr GUID kTimeFormatSample = ParseGuid("{7B785572-8C82-11CF-BC0C-00AA00AC74F6}");



// What an audio output pin can be set to (IAMStreamConfig::GetStreamCaps).
struct AudioStreamConfigCaps {
  GUID guid{};
  std::uint32_t MinimumChannels = 0;
  std::uint32_t MaximumChannels = 0;
  std::uint32_t ChannelsGranularity = 0;
  std::uint32_t MinimumBitsPerSample = 0;
  std::uint32_t MaximumBitsPerSample = 0;
  std::uint32_t BitsPerSampleGranularity = 0;
  std::uint32_t MinimumSampleFrequency = 0;
  std::uint32_t MaximumSampleFrequency = 0;
  std::uint32_t SampleFrequencyGranularity = 0;
};
static_assert(sizeof(AudioStreamConfigCaps) == 52);

struct VideoRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The video format block (FORMAT_VideoInfo) with the bitmap header inline.
#pragma pack(push, 1)
struct VideoInfoHeader {
  VideoRect rcSource;
  VideoRect rcTarget;
  std::uint32_t dwBitRate = 0;
  std::uint32_t dwBitErrorRate = 0;
  ReferenceTime AvgTimePerFrame = 0;
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 32;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
#pragma pack(pop)

struct MediaType {
  GUID majortype{};
  GUID subtype{};
  std::int32_t bFixedSizeSamples = 0;
  std::int32_t bTemporalCompression = 0;
  std::uint32_t lSampleSize = 0;
  GUID formattype{};
  IUnknown* pUnk = nullptr;
  std::uint32_t cbFormat = 0;
  std::uint8_t* pbFormat = nullptr;
};

// Allocation of format blocks and of whole records handed to a caller.
[[nodiscard]] void* MediaAlloc(std::size_t bytes);
void MediaFree(void* p);

// Frees the format block (and the interface pointer's reference) of `mt`.
void FreeMediaType(MediaType& mt);
// FreeMediaType, then the record itself (one allocated with CreateMediaType).
void DeleteMediaType(MediaType* mt);
[[nodiscard]] HRESULT CopyMediaType(MediaType& target, const MediaType& source);
// A record allocated for a caller, holding a copy of `source`; null when short.
[[nodiscard]] MediaType* CreateMediaType(const MediaType& source);

// An uncompressed PCM type (little-endian, interleaved), 8, 16, 24 or 32 bits.
[[nodiscard]] MediaType MakePcmMediaType(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample,
                                         std::uint16_t channels);
[[nodiscard]] WaveFormatEx MakePcmFormat(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample,
                                         std::uint16_t channels);
// The wave format of an audio type, or null when it has none (or too short a block).
[[nodiscard]] const WaveFormatEx* WaveFormatOf(const MediaType& mt);
[[nodiscard]] bool IsPcmAudio(const MediaType& mt);
// An uncompressed RGB video type (24 or 32 bit, bottom-up rows as a DIB has
// them unless `height` is negative) with `frameTime` per frame.
[[nodiscard]] MediaType MakeRgbVideoMediaType(std::int32_t width, std::int32_t height, std::uint16_t bitsPerPixel,
                                              ReferenceTime frameTime);
// The video format of a video type, or null when it has none (or too short a block).
[[nodiscard]] const VideoInfoHeader* VideoInfoOf(const MediaType& mt);
// RGB24 or RGB32 with a format whose sizes are sane (at most 8192 x 8192).
[[nodiscard]] bool IsRgbVideo(const MediaType& mt);
// Same major type, subtype, format type and format block.
[[nodiscard]] bool MediaTypesEqual(const MediaType& a, const MediaType& b);
// For traces and graph files: "Audio PCM 22050 Hz 16 bit 1 ch" and the like.
[[nodiscard]] std::string DescribeMediaType(const MediaType& mt);

// Owns one MediaType and frees it.
class MediaTypeHolder {
 public:
  MediaTypeHolder() = default;
  explicit MediaTypeHolder(const MediaType& mt) { Assign(mt); }
  MediaTypeHolder(const MediaTypeHolder& other) { Assign(other.mt_); }
  MediaTypeHolder& operator=(const MediaTypeHolder& other) {
    if (this != &other) Assign(other.mt_);
    return *this;
  }
  ~MediaTypeHolder() { FreeMediaType(mt_); }
  HRESULT Assign(const MediaType& mt) {
    FreeMediaType(mt_);
    return CopyMediaType(mt_, mt);
  }
  // Takes over a record's block (the record is cleared).
  void Take(MediaType& mt) {
    FreeMediaType(mt_);
    mt_ = mt;
    mt = MediaType{};
  }
  void Clear() { FreeMediaType(mt_); }
  [[nodiscard]] const MediaType& get() const { return mt_; }
  [[nodiscard]] bool empty() const { return mt_.majortype == kGuidNull; }

 private:
  MediaType mt_{};
};

}  // namespace plat
