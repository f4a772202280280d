/*
 * Stateless arithmetic behind the position bar, the time texts and the selected range. Bar values
 * become times and times become bar values by integer division, so fractions are dropped in both
 * directions. The remaining functions turn a selection or a codec into a decision the caller
 * applies.
 */
#include "kvshx/media/player/PlayerSelection.h"

#include <cstdio>

namespace kvshx {

std::string FormatMediaTime(std::int64_t time) {
  const std::int64_t ms = time / 10000;
  char text[64];
  std::snprintf(text, sizeof text, "%02dh %02dmn %02ds %03dms", int(ms / 3600000), int((ms / 60000) % 60),
                int((ms / 1000) % 60), int(ms % 1000));
  return text;
}

// With a duration of 12345678, bar value 1000 gives 12345 × 1000 = 12345000, a little before the
// real end, and TimeToBarValue turns that time back into 999.
std::int64_t BarValueToTime(std::int64_t duration, int barValue) { return (duration / kPositionBarRange) * barValue; }

int TimeToBarValue(std::int64_t time, std::int64_t duration) {
  if (duration == 0) return 0;
  return int(time * kPositionBarRange / duration);
}

std::string SelectionLengthText(std::int64_t selectionStart, std::int64_t selectionEnd) {
  return FormatMediaTime(selectionEnd > selectionStart ? selectionEnd - selectionStart : 0);
}

bool MovingLength(std::int64_t from, std::int64_t to, std::string& text) {
  if (to - from <= 0) return false;
  text = FormatMediaTime(to - from);
  return true;
}

std::int64_t PlaybackStart(std::int64_t selectionStart, std::int64_t currentPosition) {
  return selectionStart <= currentPosition ? currentPosition : selectionStart;
}

// The comparison is strict, so a position exactly on the end still plays; without the first test,
// -1 would count as passed at once.
bool PassedSelectionEnd(std::int64_t position, std::int64_t selectionEnd) {
  return selectionEnd != kSelectionNotSet && position > selectionEnd;
}

// The order decides the text: the first obstacle that holds is the one shown.
SelectionHint ChooseSelectionHint(bool rangeEditing, bool noDecoder, bool extractable, bool ownerIsImportWizard) {
  if (!rangeEditing) return {false, 0, IDS_HINT_OLD_DIRECTX};
  if (noDecoder) return {false, 0, IDS_HINT_NO_DECODER};
  if (!extractable && !ownerIsImportWizard) return {false, 0, IDS_HINT_NOT_EXTRACTABLE};
  return {true, 1, IDS_HINT_SELECT_PART};
}

bool IsExtractable(std::uint32_t audioCodec, bool ownerIsImportWizard, bool phoneSnapshot) {
  if (audioCodec == kAudioCodecMp3) return ownerIsImportWizard;
  if (!phoneSnapshot) return true;
  return audioCodec == kAudioCodecPcm || audioCodec == kAudioCodecPhoneAdpcm;
}

// An item stored as 0 to 0 gets markers 0 and 1000; with a duration of 0 both markers are 0.
WizardSelection SelectionForWizardItem(std::int64_t storedStart, std::int64_t storedEnd, std::int64_t duration) {
  WizardSelection out;
  if (storedStart == 0 && storedEnd == 0) {
    out.start = 0;
    out.end = duration;
    out.recordInWizard = true;
  } else {
    out.start = storedStart;
    out.end = storedEnd;
  }
  out.startMarker = TimeToBarValue(out.start, duration);
  out.endMarker = TimeToBarValue(out.end, duration);
  return out;
}

}  // namespace kvshx
