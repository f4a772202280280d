#pragma once
// CEncoderSettings: what a media file holds (its media information) or what
// a conversion target is to be written with (encoder settings), in the
// thirteen values the explorer passes around: kind (0 none, 1 video,
// 2 sound), type id, extension (10 wide characters), audio and video codec
// codes, the sizes of the two format blocks and the blocks themselves.
//
// The record owns its blocks: copying gives the copy blocks of its own, and
// a block is present exactly when its size is not 0. Which layout a block
// has depends on its codec and on whether it is media information or
// encoder settings (MediaInfoReaders.h, EncoderSettingsLists.h).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace kvshx {

// Codec codes of the media information and of the encoder settings.
namespace codec {
inline constexpr std::uint32_t kMpeg4Visual = 16;
inline constexpr std::uint32_t kH263 = 18;
inline constexpr std::uint32_t kAac = 20;
inline constexpr std::uint32_t kAmrNarrowband = 22;
inline constexpr std::uint32_t kAmrWideband = 24;
inline constexpr std::uint32_t kPcm = 26;
inline constexpr std::uint32_t kPhoneAdpcm = 27;
inline constexpr std::uint32_t kALaw = 28;
inline constexpr std::uint32_t kMuLaw = 29;
inline constexpr std::uint32_t kImaAdpcm = 30;
inline constexpr std::uint32_t kGsm610 = 31;
inline constexpr std::uint32_t kMp3 = 32;
inline constexpr std::uint32_t kMidi = 33;
inline constexpr std::uint32_t kIMelody = 34;
inline constexpr std::uint32_t kSmaf = 35;
inline constexpr std::uint32_t kIMelodyWithoutFormat = 37;
}  // namespace codec

class CEncoderSettings {
 public:
  CEncoderSettings() = default;
  CEncoderSettings(const CEncoderSettings& other) { *this = other; }
  CEncoderSettings& operator=(const CEncoderSettings& other);
  CEncoderSettings(CEncoderSettings&&) noexcept = default;
  CEncoderSettings& operator=(CEncoderSettings&&) noexcept = default;
  ~CEncoderSettings() = default;

  // Kind, type id and extension of the manager that fills the record.
  void SetManager(std::uint32_t kind, std::int32_t type, std::u16string_view extension);
  // Replaces a block with a copy of `bytes` (empty: no block).
  void SetAudioFormat(std::span<const std::uint8_t> bytes);
  void SetVideoFormat(std::span<const std::uint8_t> bytes);
  // Back to all zero.
  void Clear() { *this = CEncoderSettings{}; }

  [[nodiscard]] std::span<const std::uint8_t> audioFormatBytes() const { return {audioFormat.get(), audioFormatSize}; }
  [[nodiscard]] std::span<const std::uint8_t> videoFormatBytes() const { return {videoFormat.get(), videoFormatSize}; }
  [[nodiscard]] std::u16string_view extensionText() const;

  std::uint32_t kind = 0;
  std::int32_t type = 0;
  char16_t extension[10] = {};
  std::uint32_t audioCodec = 0;
  std::uint32_t videoCodec = 0;
  std::uint32_t audioFormatSize = 0;
  std::uint32_t videoFormatSize = 0;
  std::unique_ptr<std::uint8_t[]> audioFormat;
  std::unique_ptr<std::uint8_t[]> videoFormat;
};

}  // namespace kvshx
