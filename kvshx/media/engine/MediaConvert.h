#pragma once
// CMediaConvert: the catalogue from which the user (the audio and video
// parameters dialogs) or a stored preference picks how a sound or a video
// is converted for the phone — the output file type, the audio and video
// encoders the converter can produce for it and, for sound, the settings
// (rate, bits or bitrate, channels) the phone accepts — and Convert, the
// one conversion run that keeps the window alive while the graph works.
//
// The four lists are the dialog's combo boxes 1096 (output types), 1097
// (audio encoders), 1098 (audio settings) and 1099 (video encoders); any of
// them may be absent, and the catalogue then keeps what it would show.
//
// What the catalogue takes from its surroundings comes in one context
// (MediaConvertContext): the application's filter enumerator, probe and
// converter, whether range editing is available, the language texts, the
// phone's capability snapshot, the wait dialog and the message box. The
// application's own context is FromApplication(); tests hand in fakes.
//
// Convert stops a conversion that no longer advances: when the graph's
// position has not moved for kConvertStallMs of clock time, and when the
// user presses Cancel in the wait dialog; both give 0, and the target is
// then left as it was (the writers replace it only when whole).
//
// One catalogue per use, on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvshx/shell/EncoderSettings.h"

namespace plat::ui {
class ComboBox;
class Window;
}  // namespace plat::ui

namespace kvshx {

class CMediaConverter;
class CMediaProbe;
class IFilterSnapshot;

inline constexpr int kFormatListId = 1096;
inline constexpr int kAudioEncoderListId = 1097;
inline constexpr int kAttributesListId = 1098;
inline constexpr int kVideoEncoderListId = 1099;
inline constexpr int kWaitDialogTemplate = 577;
inline constexpr int kWaitDialogRangeEnd = 500;
inline constexpr std::uint32_t kWaitDialogStepMs = 200;
inline constexpr std::uint32_t kConvertStallMs = 10'000;
inline constexpr std::uint32_t kTextBadEncodingParameters = 9805, kTextSourceWithoutSound = 9806;
inline constexpr std::uint32_t kTextRateAndBits = 5112;
inline constexpr std::uint32_t kTextRateAndBitrate = 5111;
inline constexpr std::uint32_t kTextMono = 5113;
inline constexpr std::uint32_t kTextStereo = 5114;
inline constexpr std::uint32_t kTextAdpcmEncoder = 9704;

// One row of the codec table: kind (1 video, 2 sound), codec code, the
// number of its name text.
struct CodecInfo {
  std::uint32_t kind = 0;
  std::uint32_t codec = 0;
  std::uint32_t nameId = 0;
};
// 14.
[[nodiscard]] int GetCodecCount();
// The row at `index`; all zero outside 0 to 13.
[[nodiscard]] CodecInfo GetCodecInfo(int index);

// What the catalogue reads of a phone's capability snapshot.
class ISoundCapabilities {
 public:
  virtual ~ISoundCapabilities() = default;
  // Whether one of the phone's sound formats is the phone's ADPCM codec.
  [[nodiscard]] virtual bool HasAdpcmSoundFormat() const = 0;
  [[nodiscard]] virtual bool IsFormatSoundSupported(std::uint32_t encoderId, std::uint32_t codec,
                                                    std::uint32_t sampleRate, std::uint32_t bitrate,
                                                    std::uint16_t bitsPerSample, std::uint16_t channels) const = 0;
};

// The wait dialog as Convert drives it: a bar from 0 to 500 and a Cancel
// button.
class IConversionWaitDialog {
 public:
  virtual ~IConversionWaitDialog() = default;
  virtual void SetProgress(int position) = 0;
  [[nodiscard]] virtual int GetProgress() const = 0;
  // Whether the user pressed Cancel.
  [[nodiscard]] virtual bool IsCancelled() const = 0;
};

struct MediaConvertContext {
  const IFilterSnapshot* filterEnumerator = nullptr;
  CMediaProbe* probe = nullptr;
  CMediaConverter* converter = nullptr;
  // DirectX 8 or later: ranges of sounds and videos can be converted.
  bool rangeEditing = false;
  std::function<std::u16string(std::uint32_t id)> loadString;
  // The snapshot of the phone of that screen name; null when it cannot be made.
  std::function<std::unique_ptr<ISoundCapabilities>(std::u16string_view screenName)> makeCapabilities;
  // The wait dialog (template 577) on `parent`; null when it cannot be made.
  std::function<std::unique_ptr<IConversionWaitDialog>(plat::ui::Window* parent)> makeWaitDialog;
  // A box captioned "Dravinsel Multimedia", topmost, no icon.
  std::function<void(plat::ui::Window* parent, std::u16string_view text)> showMessage;

  // The application context's engines, texts and dialogs.
  static MediaConvertContext FromApplication();
};

class CMediaConvert {
 public:
  struct FilterEntry {
    std::int32_t formatType = 0;
    std::u16string displayText;
    std::u16string keyText;
  };
  struct FormatEntry {
    std::uint32_t sampleRate = 0;
    std::uint32_t bitrate = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint16_t channels = 0;
    std::uint32_t attributeIndex = 0;
  };

  CMediaConvert();
  explicit CMediaConvert(MediaConvertContext context);
  ~CMediaConvert();
  CMediaConvert(const CMediaConvert&) = delete;
  CMediaConvert& operator=(const CMediaConvert&) = delete;

  // Takes the dialog's combo boxes 1096 to 1099 (those it has).
  void BindLists(plat::ui::Window& dialog);
  void SetLists(plat::ui::ComboBox* formats, plat::ui::ComboBox* audioEncoders, plat::ui::ComboBox* videoEncoders,
                plat::ui::ComboBox* attributes);

  // --- the catalogue ---
  void FillFormatList(std::uint32_t kind);
  void FillAudioEncoderList();
  void FillVideoEncoderList();
  void RefreshAudioAttributs();
  void AddAudioAttributs(std::u16string_view text, std::uint32_t attributeIndex);
  void UpdateSelectedSettings();
  bool FindEncoderIndex(std::uint32_t kind, std::uint32_t formatId, int& position);
  bool FindAudioEncoderFromID(std::uint32_t kind, std::uint32_t formatId, const CEncoderSettings& wanted,
                              int& position);
  void AddFormat(std::uint32_t sampleRate, std::uint32_t bitrate, std::uint32_t bitsPerSample, std::uint16_t channels,
                 std::uint32_t attributeIndex);
  [[nodiscard]] int FindFormat(std::uint32_t sampleRate, std::uint32_t bitrate, std::uint32_t bitsPerSample,
                               std::uint16_t channels) const;
  bool AddFilter(std::u16string_view text, std::int32_t formatType);
  [[nodiscard]] const FilterEntry& GetFilterAt(int position) const { return filters_.at(position); }
  bool Get_Encoder_Parameters(std::uint32_t kind, std::u16string_view keyText, std::uint32_t formatId,
                              std::uint32_t sampleRate, std::uint32_t bitrate, std::uint16_t bitsPerSample,
                              std::uint16_t channels);

  // --- one conversion ---
  // 1 on success, 0 on failure (the converter left prepared or stopped).
  int Convert(plat::ui::Window* parent, bool showWaitDialog, const char16_t* source, const char16_t* target,
              CEncoderSettings settings, std::int64_t selectionStart, std::int64_t selectionEnd,
              std::int64_t length);

  // --- the list accessors ---
  [[nodiscard]] int FindFormatText(std::u16string_view prefix) const;
  void SetFormat(int position);
  [[nodiscard]] int GetFormat() const;
  void AddAudioEncoder(std::u16string_view text, std::uintptr_t value);
  void SetAudioEncoder(int position);
  [[nodiscard]] int GetAudioEncoder() const;
  void AddVideoEncoder(std::u16string_view text, std::uintptr_t value);
  [[nodiscard]] int GetVideoEncoder() const;
  void SetAttribute(int position);
  [[nodiscard]] int GetAttribute() const;
  void ReadVideoFormatId();
  void SetWantedSettings(const CEncoderSettings& settings) { wantedSettings = settings; }
  void RemoveAllFilters() { filters_.clear(); }

  [[nodiscard]] const std::vector<FilterEntry>& filters() const { return filters_; }
  [[nodiscard]] const std::vector<CEncoderSettings>& attributes() const { return attributes_; }
  [[nodiscard]] const std::vector<FormatEntry>& formats() const { return formats_; }

  // The fields the dialogs and callers set and read.
  std::int32_t formatType = -1;
  std::uint32_t videoFormatId = 0;
  std::uint32_t audioFormatId = 0;
  std::uint32_t callerValues[2] = {};
  std::uint32_t wantedAudioFormatId = 0;
  std::int32_t selectedValid = 0;
  CEncoderSettings selectedSettings;
  CEncoderSettings wantedSettings;
  std::u16string targetName;
  std::int32_t storedSelection = -1;
  std::u16string deviceKey;
  std::u16string sourcePath;
  std::int32_t skip8kHz = 0;
  std::int32_t checkPhone = 0;

 private:
  [[nodiscard]] std::unique_ptr<ISoundCapabilities> MakeCapabilities() const;
  [[nodiscard]] std::u16string Text(std::uint32_t id) const;
  // Whether a row of the codec table goes into its kind's list for `type`;
  // the engine's encoding-format identifier when it does, else 0.
  [[nodiscard]] std::uint32_t ListedFormatId(const CodecInfo& row, std::int32_t type,
                                             const ISoundCapabilities& caps) const;
  [[nodiscard]] bool PassesPhone(const CEncoderSettings& setting, std::uint32_t formatId,
                                 const ISoundCapabilities& caps) const;
  [[nodiscard]] std::vector<CEncoderSettings> EngineSettings(std::int32_t type, std::uint32_t formatId) const;
  void ResetList(plat::ui::ComboBox* list);
  void AddListLine(plat::ui::ComboBox* list, std::u16string_view text, std::uintptr_t value);

  MediaConvertContext context_;
  plat::ui::ComboBox* formatList_ = nullptr;
  plat::ui::ComboBox* audioEncoderList_ = nullptr;
  plat::ui::ComboBox* videoEncoderList_ = nullptr;
  plat::ui::ComboBox* attributesList_ = nullptr;
  std::vector<FilterEntry> filters_;
  std::vector<CEncoderSettings> attributes_;
  std::vector<FormatEntry> formats_;
};

}  // namespace kvshx
