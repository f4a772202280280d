#pragma once
// CDeviceCaps: a per-use snapshot of one phone's capabilities, copied from
// its detected-phone record, and the decisions made on it: whether a file
// goes to the phone unchanged, after conversion, or not at all (with the
// reason), which sound encoding suits the phone best, which formats are the
// defaults of each category. The static format-identifier and codec tables.
//
// Extensions are matched as whole tokens of a record's ";"-separated list,
// upper case with their dot (".JP" is not ".JPG", an empty extension
// matches nothing). Sounds and videos are judged through what the media
// engine of the application context tells of the file (SetMediaFileProbe);
// without its converter they are refused (status 1).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/Device.h"

namespace kvshx {

// Status of a support answer.
inline constexpr std::int32_t kFormatAccepted = 0, kFormatRefused = 1, kFormatConvert = 2, kFormatAcceptedAsIs = 3;
// Reason of a support answer.
inline constexpr std::int32_t kReasonNone = 0, kReasonTooLarge = 1, kReasonTooWide = 2, kReasonTooHigh = 3,
                              kReasonTooWideAndHigh = 4, kReasonCannotOpen = 5, kReasonNotSupported = 6,
                              kReasonMustConvert = 7;

struct CFormatAnswer {
  CMediaFormat format;
  std::int32_t status = kFormatRefused;
  std::int32_t reason = kReasonNone;
};

struct CCodecRow {
  std::int32_t kind = 0;  // 1 video, 2 sound
  std::int32_t code = 0;
  std::uint32_t stringId = 0;
};

// How the snapshot finds the detected-phone record of a screen name (the
// detection object's list); null answers when none is set.
using DeviceLookup = std::function<const CDevice*(std::u16string_view screenName)>;
DeviceLookup SetDeviceLookup(DeviceLookup lookup);
// The detected-phone record of a screen name through that lookup; null for
// an empty name or a phone that is not detected.
[[nodiscard]] const CDevice* FindDetectedDevice(std::u16string_view screenName);

// What the media engine tells of a sound or video file: whether its
// converter can decode it, and the file's media information (codecs and
// their data blocks; `hasInfo` false when the probe recognised nothing).
struct CMediaFileFacts {
  bool decodable = false;
  bool hasInfo = false;
  std::uint32_t audioCodec = 0;
  std::uint32_t videoCodec = 0;
  std::vector<std::uint8_t> audioData;
  std::vector<std::uint8_t> videoData;
  // The file holds a video stream (of a codec the reader may not know: 0).
  bool hasVideo = false;
};
// The media engine's answer for one file; false when there is no converter.
// The engine's side installs it when it makes the converter (the snapshot's
// library sits below the engine's); none set: no converter.
using MediaFileProbe = std::function<bool(std::u16string_view path, CMediaFileFacts& facts)>;
MediaFileProbe SetMediaFileProbe(MediaFileProbe probe);
// The installed probe's answer; false without one.
bool ProbeMediaFile(std::u16string_view path, CMediaFileFacts& facts);

// The picture limits of a phone that lists no resolutions: its screen and
// its largest picture alike, for the picture editor and the import.
inline constexpr CResolution kDefaultPictureLimits{960, 1280};

class CDeviceCaps {
 public:
  CDeviceCaps(const char16_t* screenName, std::size_t bytes);
  explicit CDeviceCaps(const CDevice* device);

  bool GetFormatByCode(std::int32_t category, CFormatAnswer& out) const;
  bool GetFormatByExtension(std::u16string_view extension, CFormatAnswer& out) const;
  bool IsFormatSupported(std::u16string_view path, CFormatAnswer& out) const;
  // The general sound check: kind 1 codecs 26–31 by their indexes, kind 6 codec 32 by rate.
  [[nodiscard]] bool IsSoundFormatSupported(int kind, std::int32_t codec, std::uint32_t rate, std::uint32_t bits,
                                            std::uint32_t channels) const;
  // The best format of encoder 8 (PCM) or 16 (ADPCM); the outputs stay as
  // they are when nothing matched.
  bool Get_Best_FormatSound(std::uint32_t encoder, std::uint32_t& rate, std::uint32_t& bits,
                            std::uint32_t& channels) const;
  [[nodiscard]] bool IsFormatSoundSupported(std::uint32_t encoder, std::uint32_t rate, std::uint32_t bits,
                                            std::uint32_t channels) const;
  [[nodiscard]] bool HasAdpcmSoundFormat() const;
  [[nodiscard]] bool IsFormatEnabled(std::int32_t code, std::u16string_view extension) const;
  // FALSE when a record lists the extension; else ".MIDI" → ".MID", ".JPEG" → ".JPG".
  bool GetTargetExtension(std::u16string_view extension, std::u16string& target) const;
  // From index on, the next record of the category: its extension list and its index + 1; −1 when none.
  int GetNextPictureFormat(int index, std::u16string& extensions) const;
  int GetNextSoundFormat(int index, std::u16string& extensions) const;
  int GetNextVideoFormat(int index, std::u16string& extensions) const;

  [[nodiscard]] std::int32_t FormatCount() const { return m_nFormatCount; }
  [[nodiscard]] std::int32_t SoundFormatCount() const { return m_nSoundFormatCount; }
  [[nodiscard]] CResolution Resolution(int kind) const;
  [[nodiscard]] std::int32_t DriverValue() const { return m_nDriverValue; }
  [[nodiscard]] bool HasDevice() const { return m_pDevice != nullptr; }

  static bool IsStillImageOrWave(std::u16string_view extension, std::int32_t codec);
  static bool IsStillImageOrWaveOrMp3(std::u16string_view extension, std::int32_t codec);
  // More than one frame in the picture file.
  static bool IsAnimatedPicture(std::u16string_view path);
  [[nodiscard]] static std::int32_t FormatIdentifier(int index);
  [[nodiscard]] static int FormatIdentifierCount() { return 16; }
  [[nodiscard]] static CCodecRow CodecRow(int index);
  [[nodiscard]] static int CodecRowCount() { return 14; }

 private:
  void CopyFrom(const CDevice& device);
  int NextFormat(std::int32_t category, int index, std::u16string& extensions) const;
  [[nodiscard]] const CMediaFormat* MatchExtension(std::u16string_view extension, bool animatedGif) const;
  void JudgePicture(std::u16string_view path, std::uint32_t fileSize, bool toConvert, CFormatAnswer& out) const;
  void JudgeSound(std::u16string_view path, std::uint32_t fileSize, CFormatAnswer& out) const;
  void JudgeVideo(std::u16string_view path, std::uint32_t fileSize, CFormatAnswer& out) const;

  std::array<char16_t, 260> m_szScreenName{};
  const CDevice* m_pDevice = nullptr;
  std::int32_t m_nDriverValue = 30;
  CResolution m_WallpaperSize;
  CResolution m_ScreenSize;
  CResolution m_ScreenOrigin;
  std::u16string m_szPictureFile;
  std::int32_t m_nResolutionCount = 0;
  std::array<CResolution, kDeviceResolutions> m_Resolutions{};
  std::int32_t m_nSoundFormatCount = 0;
  std::array<CSoundFormat, kMaxDeviceFormats> m_SoundFormats{};
  std::int32_t m_nFormatCount = 0;
  std::array<CMediaFormat, kMaxDeviceFormats> m_Formats{};
};

// Whether an ";"-separated extension list holds `extension` (upper case) as a whole token.
[[nodiscard]] bool ExtensionListHas(std::u16string_view list, std::u16string_view extension);

}  // namespace kvshx
