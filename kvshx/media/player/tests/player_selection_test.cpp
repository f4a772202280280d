// The player panel's times, bar values and selection rules, as tables of
// the cases the panel meets: the time text (truncated milliseconds, hours),
// markers released and moving on a 60-second sound, the end marker left of
// the start, the hint for PCM, the phone's ADPCM and MP3 in the folder view
// and in the import wizard, and a wizard item seen for the first time.
#include <gtest/gtest.h>

#include "kvshx/media/player/PlayerSelection.h"

namespace {

constexpr std::int64_t kSecond = 10'000'000;  // media time units

TEST(PlayerSelection, TimesAreShownTruncatedToTheMillisecond) {
  struct TimeTextCase {
    std::int64_t time;
    const char* text;
  };
  const TimeTextCase cases[] = {
      {0, "00h 00mn 00s 000ms"},
      {3600 * kSecond, "01h 00mn 00s 000ms"},
      {12'345'678, "00h 00mn 01s 234ms"},
      {9'999, "00h 00mn 00s 000ms"},
      {59 * kSecond + 9'990'000, "00h 00mn 59s 999ms"},
      {(3600 + 61) * kSecond + 5'000'000, "01h 01mn 01s 500ms"},
      {100 * 3600 * kSecond, "100h 00mn 00s 000ms"},
  };
  for (const TimeTextCase& c : cases) EXPECT_EQ(kvshx::FormatMediaTime(c.time), c.text) << c.time;
}

TEST(PlayerSelection, BarValuesAndTimes) {
  const std::int64_t sixty = 60 * kSecond;
  EXPECT_EQ(kvshx::BarValueToTime(sixty, 250), 15 * kSecond);
  EXPECT_EQ(kvshx::BarValueToTime(sixty, 1000), sixty);
  // The division comes first: a duration that is no multiple of 1000 loses
  // its remainder at every value.
  EXPECT_EQ(kvshx::BarValueToTime(1999, 1000), 1000);
  EXPECT_EQ(kvshx::TimeToBarValue(15 * kSecond, sixty), 250);
  EXPECT_EQ(kvshx::TimeToBarValue(sixty, sixty), 1000);
  EXPECT_EQ(kvshx::TimeToBarValue(5, 0), 0) << "no duration: no division";
  // An hour-long video in media time times 1000 stays inside 64 bits.
  EXPECT_EQ(kvshx::TimeToBarValue(1800 * kSecond, 3600 * kSecond), 500);
}

TEST(PlayerSelection, MarkersOnASixtySecondSound) {
  const std::int64_t duration = 60 * kSecond;
  // The start marker released at 250 with the end at 1000.
  const std::int64_t start = kvshx::BarValueToTime(duration, 250);
  const std::int64_t end = kvshx::BarValueToTime(duration, 1000);
  EXPECT_EQ(start, 15 * kSecond);
  EXPECT_EQ(kvshx::SelectionLengthText(start, end), "00h 00mn 45s 000ms");

  // The end marker moving left of the start: nothing to show while moving,
  // zero once released.
  std::string text = "unchanged";
  const std::int64_t leftOfStart = kvshx::BarValueToTime(duration, 100);
  EXPECT_FALSE(kvshx::MovingLength(start, leftOfStart, text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(kvshx::SelectionLengthText(start, leftOfStart), "00h 00mn 00s 000ms");
  EXPECT_FALSE(kvshx::MovingLength(start, start, text));
  EXPECT_TRUE(kvshx::MovingLength(start, kvshx::BarValueToTime(duration, 500), text));
  EXPECT_EQ(text, "00h 00mn 15s 000ms");
  // Two unset ends are equal: no length.
  EXPECT_EQ(kvshx::SelectionLengthText(kvshx::kSelectionNotSet, kvshx::kSelectionNotSet), "00h 00mn 00s 000ms");
}

TEST(PlayerSelection, WherePlaybackStartsAndEnds) {
  struct PlaybackRangeCase {
    std::int64_t selectionStart, position, expectedStart;
  };
  const PlaybackRangeCase starts[] = {
      {1 * kSecond, 0, 1 * kSecond},                    // a stored selection of 1 s plays from 1 s
      {1 * kSecond, 1 * kSecond, 1 * kSecond},
      {1 * kSecond, 3 * kSecond / 2, 3 * kSecond / 2},  // paused inside: goes on from there
  };
  for (const PlaybackRangeCase& c : starts)
    EXPECT_EQ(kvshx::PlaybackStart(c.selectionStart, c.position), c.expectedStart) << c.position;
  EXPECT_FALSE(kvshx::PassedSelectionEnd(2 * kSecond, 2 * kSecond));
  EXPECT_TRUE(kvshx::PassedSelectionEnd(2 * kSecond + 1, 2 * kSecond));
  EXPECT_FALSE(kvshx::PassedSelectionEnd(100 * kSecond, kvshx::kSelectionNotSet)) << "an unset end never stops";
}

TEST(PlayerSelection, HintsForEachFormatAndHost) {
  struct HintCase {
    const char* name;
    bool rangeEditing;
    bool noDecoder;
    std::uint32_t audioCodec;
    bool wizard;
    bool snapshot;
    bool markers;
    std::uint32_t text;
  };
  const HintCase cases[] = {
      {"PCM in the folder view", true, false, kvshx::kAudioCodecPcm, false, true, true, 9924},
      {"ADPCM in the folder view", true, false, kvshx::kAudioCodecPhoneAdpcm, false, true, true, 9924},
      {"MP3 in the folder view", true, false, kvshx::kAudioCodecMp3, false, true, false, 9925},
      {"PCM in the wizard", true, false, kvshx::kAudioCodecPcm, true, true, true, 9924},
      {"ADPCM in the wizard", true, false, kvshx::kAudioCodecPhoneAdpcm, true, true, true, 9924},
      {"MP3 in the wizard", true, false, kvshx::kAudioCodecMp3, true, true, true, 9924},
      {"AAC video in the folder view", true, false, 40, false, true, false, 9925},
      {"AAC video in the wizard", true, false, 40, true, true, true, 9924},
      {"no phone snapshot", true, false, 40, false, false, true, 9924},
      {"no decoder", true, true, kvshx::kAudioCodecPcm, false, true, false, 9804},
      {"old DirectX before anything", false, true, kvshx::kAudioCodecPcm, true, true, false, 9016},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool extractable = kvshx::IsExtractable(c.audioCodec, c.wizard, c.snapshot);
    const kvshx::SelectionHint hint = kvshx::ChooseSelectionHint(c.rangeEditing, c.noDecoder, extractable, c.wizard);
    EXPECT_EQ(hint.markers, c.markers);
    EXPECT_EQ(hint.mode, c.markers ? 1 : 0);
    EXPECT_EQ(hint.textId, c.text);
  }
}

TEST(PlayerSelection, WizardItemsGetTheWholeFileTheFirstTime) {
  const std::int64_t duration = 60 * kSecond;
  const kvshx::WizardSelection first = kvshx::SelectionForWizardItem(0, 0, duration);
  EXPECT_EQ(first.start, 0);
  EXPECT_EQ(first.end, duration);
  EXPECT_TRUE(first.recordInWizard);
  EXPECT_EQ(first.endMarker, 1000);
  const kvshx::WizardSelection again = kvshx::SelectionForWizardItem(15 * kSecond, 45 * kSecond, duration);
  EXPECT_EQ(again.start, 15 * kSecond);
  EXPECT_EQ(again.end, 45 * kSecond);
  EXPECT_FALSE(again.recordInWizard);
  EXPECT_EQ(again.startMarker, 250);
  EXPECT_EQ(again.endMarker, 750);
}

}  // namespace
