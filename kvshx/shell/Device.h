#pragma once
// CDevice: the extension's record of one phone known to the cache — its
// identity from the phone's device repository, its connection in kvcomml
// (taken as connected only when kvcomml lists a detected phone of the same
// serial number), and its model's capabilities from the model driver: the
// phone picture and screen area, the resolutions of kinds 1, 2 and 4, up to
// 50 sound formats and up to 50 media formats with their limits.
//
// The detection thread changes the connection while views read it: the
// reference and the state are each one atomic word.
//
// Phone error texts: the resource string of a phone's extended error number
// (22000 + n for the 3GPP numbers, 22000 for 999, 23000 + n − 1000 for the
// object protocol's), for the 62 numbers of the table only.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kvcomml/KvsExports.h"

namespace kvshx {

class IDeviceRepositoryLink;

struct CSoundFormat {
  std::int32_t codec = 0;
  std::int32_t rateIndex = 0;      // 0 8000, 1 11025, 2 16000, 3 22050, 4 44100 Hz
  std::int32_t sampleSizeIndex = 0;  // 0 4, 1 8, 2 16 bits
  std::int32_t channelIndex = 0;   // 0 mono, 1 stereo
};

struct CMediaFormat {
  std::int32_t formatCode = 0;
  std::array<std::int32_t, 10> videoCodecs{};
  std::int32_t videoCodecCount = 0;
  std::array<std::int32_t, 10> soundCodecs{};
  std::int32_t soundCodecCount = 0;
  std::array<char16_t, 128> extensions{};  // ".JPG;.JPEG"
  std::array<char16_t, 128> targetExtension{};
  std::int32_t carried1 = 0;
  std::int32_t category = 0;  // 1 pictures, 2 sounds, 8 videos
  std::int32_t isDefault = 0;
  std::int32_t maxFileSize = 0;
  std::int32_t maxWidth = 0;
  std::int32_t maxHeight = 0;
  std::int32_t carried2 = 0;
  std::array<std::int32_t, 10> frameWidths{};
  std::array<std::int32_t, 10> frameHeights{};
  std::int32_t frameSizeCount = 0;
  std::array<std::int32_t, 10> pairFirst{};
  std::array<std::int32_t, 10> pairSecond{};
  std::int32_t pairCount = 0;
  std::array<std::int32_t, 10> midiValues{};
  std::int32_t midiValueCount = 0;
  std::int32_t enabled = 0;
};

struct CResolution {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const CResolution&, const CResolution&) = default;
};

inline constexpr std::uint32_t kDeviceNotConnected = 0, kDeviceInUse = 1, kDeviceConnected = 2;
inline constexpr int kMaxDeviceFormats = 50;
inline constexpr int kDeviceResolutions = 17;

class CDevice {
 public:
  // Filled from the repository, kvcomml's detected phones and the model driver.
  explicit CDevice(const IDeviceRepositoryLink& repository);
  // An empty record (tests, and a phone whose repository cannot be read).
  CDevice();
  ~CDevice();
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  [[nodiscard]] std::u16string_view GetIMEI() const;
  [[nodiscard]] std::u16string_view GetScreenName() const;
  // The screen name into a caller's buffer of `bytes` bytes, zero-filled first and terminated.
  void GetScreenName(char16_t* buffer, std::size_t bytes) const;
  [[nodiscard]] std::u16string_view GetManufacturer() const;
  [[nodiscard]] std::u16string_view GetPhoneName() const;
  [[nodiscard]] std::u16string_view GetPictureFile() const;
  [[nodiscard]] CResolution GetWallpaperSize() const { return m_WallpaperSize; }
  [[nodiscard]] CResolution GetScreenSize() const { return CResolution{m_ScreenArea[0], m_ScreenArea[1]}; }
  [[nodiscard]] CResolution GetScreenOrigin() const { return CResolution{m_ScreenArea[2], m_ScreenArea[3]}; }
  // Kinds 1, 2 and 4; (0, 0) for others; the first entry for an index outside 0 to 16.
  [[nodiscard]] CResolution GetResolution(int kind) const;
  [[nodiscard]] std::int32_t GetResolutionCount() const { return m_nResolutionCount; }
  [[nodiscard]] std::int32_t GetSoundFormatCount() const { return m_nSoundFormatCount; }
  bool GetSoundFormat(int index, CSoundFormat& format) const;
  [[nodiscard]] std::int32_t GetFormatCount() const { return m_nFormatCount; }
  bool GetMediaFormat(int index, CMediaFormat& format) const;
  [[nodiscard]] std::int32_t GetDriverValue() const { return m_nDriverValue; }

  // Stores both; a changed state is posted to every view (WM_SV_UPDATE_MOBILES, 103).
  void SetConnection(std::uint32_t deviceRef, std::uint32_t state);
  [[nodiscard]] bool IsConnected() const { return (m_nState.load() & kDeviceConnected) != 0; }
  [[nodiscard]] bool IsInUse() const { return (m_nState.load() & kDeviceInUse) != 0; }
  [[nodiscard]] std::uint32_t GetDeviceRef() const { return IsConnected() ? m_nDeviceRef.load() : 0; }
  [[nodiscard]] std::uint32_t GetState() const { return m_nState.load(); }

  // The maker and model as the phone tells them (for a record that lacks
  // them), and the model driver looked up again with them.
  void CompleteIdentity(std::u16string_view manufacturer, std::u16string_view phoneName);

  // The capabilities of a model driver record (also used by the fill).
  void FillFromDriver(const KvsDrvInfoRecord& driver);

 private:
  void FillFromRepository(const IDeviceRepositoryLink& repository);
  void FindConnection();
  void FindDriver();

  std::array<char16_t, 260> m_szIMEI{};
  std::array<char16_t, 260> m_szScreenName{};
  std::array<char16_t, 260> m_szManufacturer{};
  std::array<char16_t, 260> m_szPhoneName{};
  CResolution m_WallpaperSize;
  std::array<std::int32_t, 4> m_ScreenArea{};  // width, height, left, top
  std::array<char16_t, 260> m_szPictureFile{};
  std::array<CResolution, kDeviceResolutions> m_Resolutions{};
  std::int32_t m_nResolutionCount = 0;
  std::int32_t m_nSoundFormatCount = 0;
  std::array<CSoundFormat, kMaxDeviceFormats> m_SoundFormats{};
  std::int32_t m_nDriverValue = 0;
  std::int32_t m_nFormatCount = 0;
  std::array<CMediaFormat, kMaxDeviceFormats> m_Formats{};
  std::atomic<std::uint32_t> m_nDeviceRef{0};
  std::atomic<std::uint32_t> m_nState{kDeviceNotConnected};
};

// The resource string id of a phone's extended error number; nothing outside the table.
[[nodiscard]] std::optional<std::uint32_t> PhoneErrorStringId(std::uint32_t extendedError);
// Its text from the current resource module; empty when none.
[[nodiscard]] std::u16string PhoneErrorText(std::uint32_t extendedError);

}  // namespace kvshx
