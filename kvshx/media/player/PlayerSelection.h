#pragma once
// The player panel's arithmetic of times, bar values and the selected range,
// and its choice of the selection hint, apart from its windows.
//
// Times are media times in 100-nanosecond units. The position bar works in
// thousandths of the duration: bar value b stands for (duration / 1000) × b
// (the division first), a time t for t × 1000 / duration. A selection end or
// start of -1 is not set.
#include <cstdint>
#include <string>

namespace kvshx {

inline constexpr std::int64_t kSelectionNotSet = -1;
inline constexpr int kPositionBarRange = 1000;

// "%02dh %02dmn %02ds %03dms"; milliseconds truncated.
[[nodiscard]] std::string FormatMediaTime(std::int64_t time);
// The time of a bar value; the bar value of a time (0 for a duration of 0).
[[nodiscard]] std::int64_t BarValueToTime(std::int64_t duration, int barValue);
[[nodiscard]] int TimeToBarValue(std::int64_t time, std::int64_t duration);

// The length text of a selection: its length when the end is after the
// start, else zero.
[[nodiscard]] std::string SelectionLengthText(std::int64_t selectionStart, std::int64_t selectionEnd);
// While a marker moves: the length to show, or nothing when the
// difference is not positive (the text then stays as it is).
[[nodiscard]] bool MovingLength(std::int64_t from, std::int64_t to, std::string& text);

// Where playback starts for a selection: the current position when it lies
// after the selection start, else the start.
[[nodiscard]] std::int64_t PlaybackStart(std::int64_t selectionStart, std::int64_t currentPosition);
// Whether the position timer's tick must end playback.
[[nodiscard]] bool PassedSelectionEnd(std::int64_t position, std::int64_t selectionEnd);

// The hint over the position bar and whether the markers are offered.
struct SelectionHint {
  bool markers = false;
  int mode = 0;  // the bar's mode: 1 while the markers stand for the selection
  std::uint32_t textId = 0;
};
inline constexpr std::uint32_t IDS_HINT_OLD_DIRECTX = 9016;
inline constexpr std::uint32_t IDS_HINT_NO_DECODER = 9804;
inline constexpr std::uint32_t IDS_HINT_NOT_EXTRACTABLE = 9925;
inline constexpr std::uint32_t IDS_HINT_SELECT_PART = 9924;
[[nodiscard]] SelectionHint ChooseSelectionHint(bool rangeEditing, bool noDecoder, bool extractable,
                                                bool ownerIsImportWizard);

// Whether a part of a file can be taken out, from its audio codec code: MP3
// (32) only in the import wizard; otherwise PCM (26) and the phone's ADPCM
// (27), as the phone's capability snapshot judges them, and every file when
// no snapshot of the phone can be made. (In the import wizard the hint
// offers the markers for any decodable file whatever this says.)
inline constexpr std::uint32_t kAudioCodecPcm = 26;
inline constexpr std::uint32_t kAudioCodecPhoneAdpcm = 27;
inline constexpr std::uint32_t kAudioCodecMp3 = 32;
[[nodiscard]] bool IsExtractable(std::uint32_t audioCodec, bool ownerIsImportWizard, bool phoneSnapshot);

// The selection an import wizard item gets when its file opens: the one the
// wizard stored, or the whole file for an item seen the first time (both
// stored values 0), which the wizard then records.
struct WizardSelection {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool recordInWizard = false;
  int startMarker = 0;
  int endMarker = 0;
};
[[nodiscard]] WizardSelection SelectionForWizardItem(std::int64_t storedStart, std::int64_t storedEnd,
                                                     std::int64_t duration);

}  // namespace kvshx
