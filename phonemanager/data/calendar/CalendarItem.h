#pragma once
// One entry of the phone manager's calendar: an event (a vCalendar VEVENT) or
// a task (a VTODO). A plain value holder with the comparison, matching and
// merge rules the synchronisation relies on, and the one-line form of the
// export, profile and backup files ([VCALENDAR] section).
//
// Times are local wall-clock records (plat::SystemTime). Conversion to UTC
// happens only where a vCalendar text is written with a trailing Z
// (FormatCalendarTime, BuildAlarmValue when the phone is UTC-compatible, see
// CalendarPhoneSettings.h).
//
// Snooze: only hour, minute and second of the snooze interval mean anything.
// Its date part is whatever date the record got it with, so every comparison
// (IsDifferent, MergeFrom) looks at the time of day only; otherwise an item
// with an alarm would differ from its own copy read back from the phone at
// every synchronisation. Durations are written in the ISO 8601 form with the
// T designator ("PT9M" is nine minutes; "P9M" would be nine months), and
// ParseDuration also reads the older form without T that earlier files and
// phones hold, where every M is minutes.
//
// Failure modes: no operation reports errors. An export line of another
// kind than 0 or 1 leaves a default item, a category index outside the
// table reads as none; unreadable times become all-zero or the current time
// as each reader states; a bad escape in a text is kept literally (see
// phonemanager/data/text/ExportText.h).
// WriteExportEntry returns false when the INI file could not be opened or
// written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

class CIniFile;

// Groups of fields, the "ignore" argument of IsDifferent and the bits of the
// phone's UnsupportedCalendarFields profile value.
namespace CalendarFieldMask {
inline constexpr unsigned kAlarm = 0x0001;        // alarm on, repeat, value, time, snooze
inline constexpr unsigned kCategory = 0x0002;
inline constexpr unsigned kRepeatCount = 0x0004;
inline constexpr unsigned kDescription = 0x0008;
inline constexpr unsigned kTaskText = 0x0010;
inline constexpr unsigned kRecurrence = 0x0020;
inline constexpr unsigned kSummary = 0x0040;
inline constexpr unsigned kCreated = 0x0080;
inline constexpr unsigned kDue = 0x0100;
inline constexpr unsigned kEnd = 0x0200;
inline constexpr unsigned kStart = 0x0400;
inline constexpr unsigned kSnooze = 0x0800;
inline constexpr unsigned kLocation = 0x1000;
inline constexpr unsigned kStatus = 0x2000;
}  // namespace CalendarFieldMask

// Flags of the display texts, with the platform's numbers.
namespace CalendarDateFlags {
inline constexpr unsigned kShortDate = 0x1;
inline constexpr unsigned kLongDate = 0x2;
}  // namespace CalendarDateFlags
namespace CalendarTimeFlags {
inline constexpr unsigned kNoMinutesOrSeconds = 0x1;
inline constexpr unsigned kNoSeconds = 0x2;
inline constexpr unsigned kNoTimeMarker = 0x4;
inline constexpr unsigned kForce24Hour = 0x8;
inline constexpr unsigned kNoUserOverride = 0x80000000u;
}  // namespace CalendarTimeFlags

class CCalendarItem {
 public:
  static constexpr int kEvent = 0;
  static constexpr int kTask = 1;
  static constexpr int kNoCategory = -1;
  static constexpr int kCategoryCount = 17;
  static constexpr int kExportFieldCount = 19;
  static constexpr std::uint16_t kDefaultSnoozeMinutes = 9;

  // Reset only; the kind stays 0 for the caller to set (stubs of items
  // deleted on the phone are built this way).
  CCalendarItem();
  // An empty event (kEvent) or task (kTask); the alarm value is built.
  explicit CCalendarItem(int kind);
  // An event: Reset, kind 0, then SetEventFields.
  CCalendarItem(std::string_view phoneId, bool inPhone, int category, std::string_view description,
                std::string_view summary, std::string_view recurrenceRule, bool alarmOn, int alarmRepeatCount,
                const plat::SystemTime& alarmTime, const plat::SystemTime& snoozeInterval,
                const plat::SystemTime& created, const plat::SystemTime& start, const plat::SystemTime& end,
                std::string_view location, std::string_view status);
  // A task: Reset, kind 1, then SetTaskFields.
  CCalendarItem(std::string_view phoneId, bool inPhone, int category, std::string_view description,
                std::string_view summary, std::string_view taskText, bool alarmOn, int alarmRepeatCount, bool hasDue,
                const plat::SystemTime& alarmTime, const plat::SystemTime& snoozeInterval,
                const plat::SystemTime& created, const plat::SystemTime& due, std::string_view location,
                std::string_view status);
  // From the value of an export line (see FormatExportValue).
  [[nodiscard]] static CCalendarItem FromExportValue(std::string_view value);

  virtual ~CCalendarItem() = default;
  // Copies every field except selected and merged, which become 0.
  CCalendarItem(const CCalendarItem& other);
  CCalendarItem& operator=(const CCalendarItem& other);
  void CopyFrom(const CCalendarItem& other);

  // The defaults: category -1, in phone, alarm on with repeat count 1, no
  // due date, texts empty, every time = now, snooze = today 00:09:00. List
  // state, selected and kind are left alone.
  void Reset();

  void SetPhoneId(std::string_view text) { phoneId = text; }
  void SetSummary(std::string_view text) { summary = text; }
  void SetDescription(std::string_view text) { description = text; }
  void SetRecurrenceRule(std::string_view text) { recurrenceRule = text; }
  void SetLocation(std::string_view text) { location = text; }
  [[nodiscard]] std::string GetSummary() const { return summary; }
  [[nodiscard]] std::string GetDescription() const { return description; }
  [[nodiscard]] std::string GetRecurrenceRule() const { return recurrenceRule; }
  [[nodiscard]] std::string GetLocation() const { return location; }

  // Take every value given, clear list state, selected and merged, then
  // BuildAlarmValue (tasks: a due time without has-due becomes all zero,
  // then UpdateOverdue). The kind is not changed.
  void SetEventFields(std::string_view phoneId, bool inPhone, int category, std::string_view description,
                      std::string_view summary, std::string_view recurrenceRule, bool alarmOn, int alarmRepeatCount,
                      const plat::SystemTime& alarmTime, const plat::SystemTime& snoozeInterval,
                      const plat::SystemTime& created, const plat::SystemTime& start, const plat::SystemTime& end,
                      std::string_view location, std::string_view status);
  void SetTaskFields(std::string_view phoneId, bool inPhone, int category, std::string_view description,
                     std::string_view summary, std::string_view taskText, bool alarmOn, int alarmRepeatCount,
                     bool hasDue, const plat::SystemTime& alarmTime, const plat::SystemTime& snoozeInterval,
                     const plat::SystemTime& created, const plat::SystemTime& due, std::string_view location,
                     std::string_view status);
  // Takes the three alarm values and rebuilds the alarm value; alarm on is
  // not changed.
  void SetAlarm(const plat::SystemTime& alarmTime, int repeatCount, const plat::SystemTime& snoozeInterval);
  // alarmValue = "<time>;<snooze>" or, with a repeat count, "<time>;<snooze>;<count>".
  void BuildAlarmValue();
  // A task with a due date is overdue once its due time plus one minute
  // lies before now; events and tasks without due date never are.
  void UpdateOverdue();

  // 0 when the two are the same item under the mask (CalendarFieldMask
  // bits to ignore), 1 otherwise.
  [[nodiscard]] int IsDifferent(const CCalendarItem& other, unsigned ignoreMask) const;
  // 0 when `other` is the same entry under matching mode 1-4, 1 otherwise
  // (and for every other mode).
  [[nodiscard]] int Matches(const CCalendarItem& other, int mode) const;
  // Copies the source's values in (texts and times only when the source has
  // one, or always with takeEmpty); true when anything changed.
  bool MergeFrom(const CCalendarItem& source, bool takeEmpty);

  // The 19 ';'-separated fields of the export line.
  [[nodiscard]] std::string FormatExportValue() const;
  // Writes key n of section "VCALENDAR": into `ini` when given, else into a
  // CIniFile opened for writing on `exportPath` and closed (saved) after.
  bool WriteExportEntry(int n, const std::filesystem::path& exportPath, CIniFile* ini) const;
  // Appends "<n>=<value>\r\n", the form the export writer puts into its
  // open file.
  void AppendExportLine(int n, std::string& lines) const;

  // The summary up to its first line break, with " [...]" when it has one.
  [[nodiscard]] std::string GetDisplaySummary() const;

  // The item's vCalendar (CCalendarVCalendar): the phone's variant and the
  // computer's (.vcs files, the clipboard); vObjectMarvo: the phone speaks
  // the maker's dialect.
  [[nodiscard]] std::string ToPhoneVCalendar(bool vObjectMarvo) const;
  [[nodiscard]] std::string ToVCalendar(bool vObjectMarvo) const;

  // --- class-wide operations ---
  // The vCalendar name of a category index; "" outside 0-16.
  [[nodiscard]] static std::string GetCategoryName(int index);
  // The text the lists and dialogs show for a category index: string
  // 460 + index for 0-16, "< None >" (459) for kNoCategory, "" otherwise.
  [[nodiscard]] static std::string GetCategoryDisplayName(int index);
  // The index of a vCalendar category name in any case ("HOLIDAY" too); -1.
  [[nodiscard]] static int ParseCategoryName(std::string_view text);
  // 0 when year, month, day, hour and minute are equal, else 1.
  [[nodiscard]] static int CompareMinuteTime(const plat::SystemTime& a, const plat::SystemTime& b);
  // 0 when hour, minute and second are equal (the meaningful part of a
  // snooze interval), else 1.
  [[nodiscard]] static int CompareSnooze(const plat::SystemTime& a, const plat::SystemTime& b);
  // "P[nY][nM][nD][T[nH][nM][nS]]" of the record's fields; "" when all six are 0.
  [[nodiscard]] static std::string FormatDuration(const plat::SystemTime& t);
  // A duration text in seconds: "P[nW][nD][T[nH][nM][nS]]", and the older
  // form without T ("P9M", "P1H30M": M is minutes there). nullopt for any
  // other text, for years or months (no fixed length), and past the range
  // of 32 bits.
  [[nodiscard]] static std::optional<std::int64_t> ParseDuration(std::string_view text);
  // A snooze interval from a duration text: today's local date with the
  // duration's hour, minute and second; nullopt when the text is no duration
  // or the duration is a day or longer.
  [[nodiscard]] static std::optional<plat::SystemTime> SnoozeFromDuration(std::string_view text);
  // The default snooze interval: today's local date at 00:09:00.
  [[nodiscard]] static plat::SystemTime DefaultSnoozeInterval();
  // "%.4d%.2d%.2dT%.2d%.2d%.2d", with utc converted from local and "Z" added.
  [[nodiscard]] static std::string FormatCalendarTime(const plat::SystemTime& t, bool utc);
  // 15 or 16 characters: date at 0-7, hour 9-10, minute 11-12, second 13-14
  // (a 16th character is not looked at); day of week and milliseconds from
  // now. Any other length, or a non-digit where a digit belongs: now.
  [[nodiscard]] static plat::SystemTime ParseCalendarTime(std::string_view text);
  // Whether a calendar text (ANSI) must go to the phone as Unicode.
  [[nodiscard]] static bool NeedsUnicodeText(std::string_view text);

  // Display texts of the lists and dialogs, in the user's locale (LC_TIME).
  // With todayCheck, a date equal to today's gives "Today".
  [[nodiscard]] static std::string FormatCalendarDate(const plat::SystemTime& t, bool todayCheck,
                                                      unsigned dateFlags = CalendarDateFlags::kShortDate);
  [[nodiscard]] static std::string FormatCalendarClock(const plat::SystemTime& t, unsigned timeFlags);
  // Short date, a blank, the time without seconds.
  [[nodiscard]] static std::string FormatDateTimeText(const plat::SystemTime& t, bool todayCheck);

  // --- fields, in the record's order ---
  int listState = 0;  // bit 0 focused, bit 1 selected, as the list last said
  bool selected = false;
  bool inPhone = true;
  int kind = kEvent;
  int category = kNoCategory;
  std::string description;  // may hold CR LF
  std::string summary;
  bool alarmOn = true;
  std::string alarmValue;  // the AALARM value, see BuildAlarmValue
  int alarmRepeatCount = 1;
  plat::SystemTime alarmTime{};
  plat::SystemTime snoozeInterval{};
  plat::SystemTime created{};
  plat::SystemTime start{};
  plat::SystemTime end{};
  bool hasDue = false;
  plat::SystemTime due{};
  std::string recurrenceRule;  // vCalendar 1.0 RRULE, events only; "" = not repeated
  std::string taskText;
  std::string phoneId;
  bool merged = false;
  bool overdue = false;
  std::string location;
  std::string status;  // STATUS, verbatim

 private:
  // The fields events and tasks share, as their setters take them.
  struct CommonFields {
    std::string_view phoneId;
    bool inPhone;
    int category;
    std::string_view description;
    std::string_view summary;
    bool alarmOn;
    int repeatCount;
    const plat::SystemTime& alarmTime;
    const plat::SystemTime& snooze;
    const plat::SystemTime& created;
    std::string_view location;
    std::string_view status;
  };
  void SetCommonFields(const CommonFields& fields);
};

}  // namespace dravinsel
