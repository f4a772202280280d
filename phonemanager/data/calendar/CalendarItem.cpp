/*
 * Holds one calendar entry, an event or a task, and turns it into export lines and back, compares
 * it with other entries and merges them. Except when copying, a constructor starts from the
 * defaults of Reset, and the field setters then overwrite them. alarmValue is derived from the
 * alarm time, the snooze and the repeat count, so the setters rebuild it last; code that changes
 * one of these three fields directly must do the same. Overdue is likewise a stored result, worked
 * out when a task's fields are set and not kept current as time passes.
 */
#include "phonemanager/data/calendar/CalendarItem.h"

#include <array>
#include <optional>

#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/calendar/CalendarDuration.h"
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/calendar/CalendarTimeText.h"
#include "phonemanager/data/contacts/ContactStrings.h"
#include "phonemanager/data/contacts/ContactText.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/clock/Clock.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// The position in this table is the category number kept in export lines, and it is also added to
// the first text number for the display name. Reordering the names would change the meaning of
// saved files.
constexpr std::array<const char*, CCalendarItem::kCategoryCount> kCategoryNames = {
    "APPOINTMENT", "BUSINESS",      "EDUCATION", "HOLIDAYS", "MEETING",  "MISCELLANEOUS",
    "PERSONAL",    "PHONE CALL",    "SICK DAY",  "SPECIAL OCCASION",     "TRAVEL",
    "VACATION",    "BIRTHDAY",      "EVENT",     "SHOPPING LIST",        "IDEA",
    "GIFT"};
// Must stay the position of "HOLIDAYS" in the table above; ParseCategoryName returns it for the
// singular form.
constexpr int kHolidays = 3;

// Export-line field positions.
enum ExportField : std::size_t {
  // These positions must agree with the order in which FormatExportValue writes the fields. A
  // field put in the middle would shift all later ones in files already saved.
  kFKind = 0,
  kFPhoneId,
  kFInPhone,
  kFCategory,
  kFDescription,
  kFSummary,
  kFRule,
  kFTaskText,
  kFAlarmOn,
  kFRepeat,
  kFHasDue,
  kFAlarmTime,
  kFSnooze,
  kFCreated,
  kFStart,
  kFEnd,
  kFDue,
  kFLocation,
  kFStatus,
};

// An all-zero time stands for "no time"; the merge uses this to see whether the source has a
// value.
bool IsAllZero(const plat::SystemTime& t) { return t == plat::SystemTime{}; }

bool EqualNoCase(std::string_view a, std::string_view b) { return plat::AnsiEqualNoCase(a, b); }

// The date check of Matches: start and end of an event, the due date of a task.
bool SameDates(const CCalendarItem& a, const CCalendarItem& b) {
  if (a.kind == CCalendarItem::kEvent) {
    return CCalendarItem::CompareMinuteTime(a.start, b.start) == 0 &&
           CCalendarItem::CompareMinuteTime(a.end, b.end) == 0;
  }
  // Two tasks without a due date agree, whatever their due fields hold.
  if (a.hasDue != b.hasDue) return false;
  return !a.hasDue || CCalendarItem::CompareMinuteTime(a.due, b.due) == 0;
}

bool SameAlarm(const CCalendarItem& a, const CCalendarItem& b) {
  if (a.alarmOn != b.alarmOn) return false;
  // The times count only when both alarms are on; two alarms that are off are the same.
  return !a.alarmOn || CCalendarItem::CompareMinuteTime(a.alarmTime, b.alarmTime) == 0;
}

// Takes a text of the merge source; true when the value changed.
bool TakeText(std::string& mine, const std::string& theirs, bool takeEmpty, bool withoutCase) {
  if (!takeEmpty && theirs.empty()) return false;
  // Compared before the value is overwritten. Without case, "pt9m" replaces "PT9M" but is not
  // reported as a change.
  const bool differs = withoutCase ? !EqualNoCase(mine, theirs) : mine != theirs;
  mine = theirs;
  return differs;
}

bool TakeTime(plat::SystemTime& mine, const plat::SystemTime& theirs, bool takeEmpty) {
  if (!takeEmpty && IsAllZero(theirs)) return false;
  // Full equality, not the minute comparison of CompareMinuteTime: a difference in seconds alone
  // is reported as a change.
  const bool differs = !(mine == theirs);
  mine = theirs;
  return differs;
}

}  // namespace

CCalendarItem::CCalendarItem() { Reset(); }

CCalendarItem::CCalendarItem(int kindOfItem) {
  Reset();
  kind = kindOfItem;
  // What the event or task setter does to the defaults.
  listState = 0;
  selected = false;
  if (kind == kTask) {
    // Reset put the current time here, but a new task has no due date, so the field is cleared.
    due = plat::SystemTime{};
    UpdateOverdue();
  }
  // Reset leaves the alarm text empty; this fills it from the default alarm time and snooze.
  BuildAlarmValue();
}

CCalendarItem::CCalendarItem(std::string_view phoneIdText, bool inPhoneFlag, int categoryIndex,
                             std::string_view descriptionText, std::string_view summaryText,
                             std::string_view rule, bool alarm, int repeatCount, const plat::SystemTime& alarmAt,
                             const plat::SystemTime& snooze, const plat::SystemTime& createdAt,
                             const plat::SystemTime& startAt, const plat::SystemTime& endAt,
                             std::string_view locationText, std::string_view statusText) {
  Reset();
  kind = kEvent;
  SetEventFields(phoneIdText, inPhoneFlag, categoryIndex, descriptionText, summaryText, rule, alarm, repeatCount,
                 alarmAt, snooze, createdAt, startAt, endAt, locationText, statusText);
}

// Takes as many arguments as the event constructor. The ninth, a bool here and a time there,
// decides which of the two is called.
CCalendarItem::CCalendarItem(std::string_view phoneIdText, bool inPhoneFlag, int categoryIndex,
                             std::string_view descriptionText, std::string_view summaryText,
                             std::string_view taskTextValue, bool alarm, int repeatCount, bool withDue,
                             const plat::SystemTime& alarmAt, const plat::SystemTime& snooze,
                             const plat::SystemTime& createdAt, const plat::SystemTime& dueAt,
                             std::string_view locationText, std::string_view statusText) {
  Reset();
  kind = kTask;
  SetTaskFields(phoneIdText, inPhoneFlag, categoryIndex, descriptionText, summaryText, taskTextValue, alarm,
                repeatCount, withDue, alarmAt, snooze, createdAt, dueAt, locationText, statusText);
}

// Reads back what FormatExportValue wrote. A kind that is neither event nor task gives an item
// with the defaults of Reset and none of the line's fields. For an event the due date in the line
// is passed over, for a task the start, the end and the recurrence rule; start and end then keep
// the time of reading.
CCalendarItem CCalendarItem::FromExportValue(std::string_view value) {
  CCalendarItem item;
  const auto text = [&](std::size_t n) { return GetFieldDecoded(value, n); };
  const auto number = [&](std::size_t n) { return GetIntField(value, n); };
  const auto time = [&](std::size_t n) { return ParseDateText(GetField(value, n)); };
  // A category the table does not have would be written as an empty
  // CATEGORIES value: a file's unknown index reads as none.
  const auto categoryOf = [&] {
    const int c = number(kFCategory);
    return c >= 0 && c < kCategoryCount ? c : kNoCategory;
  };
  // The kind decides which setter runs, and it is stored before the call because SetTaskFields
  // works out overdue from it.
  const int kindField = number(kFKind);
  if (kindField == kEvent) {
    item.kind = kEvent;
    item.SetEventFields(text(kFPhoneId), number(kFInPhone) != 0, categoryOf(), text(kFDescription),
                        text(kFSummary), text(kFRule), number(kFAlarmOn) != 0, number(kFRepeat), time(kFAlarmTime),
                        time(kFSnooze), time(kFCreated), time(kFStart), time(kFEnd), text(kFLocation),
                        text(kFStatus));
  } else if (kindField == kTask) {
    item.kind = kTask;
    item.SetTaskFields(text(kFPhoneId), number(kFInPhone) != 0, categoryOf(), text(kFDescription),
                       text(kFSummary), text(kFTaskText), number(kFAlarmOn) != 0, number(kFRepeat),
                       number(kFHasDue) != 0, time(kFAlarmTime), time(kFSnooze), time(kFCreated), time(kFDue),
                       text(kFLocation), text(kFStatus));
  }
  return item;
}

CCalendarItem::CCalendarItem(const CCalendarItem& other) { CopyFrom(other); }

CCalendarItem& CCalendarItem::operator=(const CCalendarItem& other) {
  // Assigning an item to itself must not clear its selected and merged marks, which CopyFrom does.
  if (this != &other) CopyFrom(other);
  return *this;
}

// Serves both copy operations, so a new field has to be added here or copies lose it. The selected
// and merged marks belong to the one item and start cleared in the copy. The alarm text is copied
// as it stands, not rebuilt under the current phone settings.
void CCalendarItem::CopyFrom(const CCalendarItem& other) {
  listState = other.listState;
  inPhone = other.inPhone;
  kind = other.kind;
  category = other.category;
  description = other.description;
  summary = other.summary;
  alarmOn = other.alarmOn;
  alarmValue = other.alarmValue;
  alarmRepeatCount = other.alarmRepeatCount;
  alarmTime = other.alarmTime;
  snoozeInterval = other.snoozeInterval;
  created = other.created;
  start = other.start;
  end = other.end;
  hasDue = other.hasDue;
  due = other.due;
  recurrenceRule = other.recurrenceRule;
  taskText = other.taskText;
  phoneId = other.phoneId;
  overdue = other.overdue;
  location = other.location;
  status = other.status;
  selected = false;
  merged = false;
}

// Leaves kind, listState and selected alone; the callers set these where they need them. The alarm
// text ends up empty until BuildAlarmValue runs.
void CCalendarItem::Reset() {
  category = kNoCategory;
  inPhone = true;
  alarmOn = true;
  alarmRepeatCount = 1;
  hasDue = false;
  merged = false;
  overdue = false;
  description.clear();
  summary.clear();
  alarmValue.clear();
  recurrenceRule.clear();
  taskText.clear();
  phoneId.clear();
  location.clear();
  status.clear();
  // One reading of the clock serves all five times, so a new item's start, end and alarm are
  // exactly equal.
  const plat::SystemTime now = plat::LocalNow();
  alarmTime = created = start = end = due = now;
  snoozeInterval = DefaultSnoozeInterval();
}

// Sets neither the kind nor the task fields: due date, has-due flag and task text keep their
// former values.
void CCalendarItem::SetEventFields(std::string_view phoneIdText, bool inPhoneFlag, int categoryIndex,
                                   std::string_view descriptionText, std::string_view summaryText,
                                   std::string_view rule, bool alarm, int repeatCount,
                                   const plat::SystemTime& alarmAt, const plat::SystemTime& snooze,
                                   const plat::SystemTime& createdAt, const plat::SystemTime& startAt,
                                   const plat::SystemTime& endAt, std::string_view locationText,
                                   std::string_view statusText) {
  SetCommonFields({phoneIdText, inPhoneFlag, categoryIndex, descriptionText, summaryText, alarm, repeatCount, alarmAt,
                   snooze, createdAt, locationText, statusText});
  recurrenceRule = rule;
  start = startAt;
  end = endAt;
  // Has to follow SetCommonFields, which sets the alarm time, snooze and repeat count it reads.
  BuildAlarmValue();
}

void CCalendarItem::SetTaskFields(std::string_view phoneIdText, bool inPhoneFlag, int categoryIndex,
                                  std::string_view descriptionText, std::string_view summaryText,
                                  std::string_view taskTextValue, bool alarm, int repeatCount, bool withDue,
                                  const plat::SystemTime& alarmAt, const plat::SystemTime& snooze,
                                  const plat::SystemTime& createdAt, const plat::SystemTime& dueAt,
                                  std::string_view locationText, std::string_view statusText) {
  SetCommonFields({phoneIdText, inPhoneFlag, categoryIndex, descriptionText, summaryText, alarm, repeatCount, alarmAt,
                   snooze, createdAt, locationText, statusText});
  taskText = taskTextValue;
  hasDue = withDue;
  // Without a due date the field is zeroed, so a date passed in by the caller reaches neither
  // export lines nor IsDifferent, which compares due whatever the flag says.
  due = withDue ? dueAt : plat::SystemTime{};
  // Needs kind, hasDue and due in place; on an item that is not a task the result is false.
  UpdateOverdue();
  BuildAlarmValue();
}

void CCalendarItem::SetCommonFields(const CommonFields& f) {
  phoneId = f.phoneId;
  inPhone = f.inPhone;
  category = f.category;
  description = f.description;
  summary = f.summary;
  alarmOn = f.alarmOn;
  alarmRepeatCount = f.repeatCount;
  alarmTime = f.alarmTime;
  snoozeInterval = f.snooze;
  created = f.created;
  location = f.location;
  status = f.status;
  listState = 0;
  selected = false;
  merged = false;
}

// Changes the alarm's details but not whether it is on; alarmOn stays as it was.
void CCalendarItem::SetAlarm(const plat::SystemTime& alarmAt, int repeatCount, const plat::SystemTime& snooze) {
  alarmTime = alarmAt;
  alarmRepeatCount = repeatCount;
  snoozeInterval = snooze;
  BuildAlarmValue();
}

// Joins alarm time, snooze and repeat count with semicolons. A snooze of ten minutes and a count
// of 2 give the time followed by ";PT10M;2". A count of 0 drops the last part, and a snooze of
// zero leaves an empty middle part, as in ";;2". The UTC setting is read at this moment, so a
// later change of it does not reach texts already built.
void CCalendarItem::BuildAlarmValue() {
  const std::string time = FormatCalendarTime(alarmTime, GetCalendarPhoneSettings().utcCompatible);
  // The snooze is a time of day only; its date part is never written.
  plat::SystemTime snooze{};
  snooze.hour = snoozeInterval.hour;
  snooze.minute = snoozeInterval.minute;
  snooze.second = snoozeInterval.second;
  const std::string snoozeText = FormatDuration(snooze);
  alarmValue = alarmRepeatCount != 0 ? plat::Format("%s;%s;%d", time, snoozeText, alarmRepeatCount)
                                     : plat::Format("%s;%s", time, snoozeText);
}

// Compares with the local clock at the time of the call, as due is a local time too. A date that
// cannot be converted counts as not overdue.
void CCalendarItem::UpdateOverdue() {
  overdue = false;
  if (kind != kTask || !hasDue) return;
  const auto dueAt = plat::ToFileTime(due);
  const auto now = plat::ToFileTime(plat::LocalNow());
  if (!dueAt || !now) return;
  // Adds a minute in file-time ticks, so a task is not overdue during the minute it is due: one
  // due at 10:00:00 becomes overdue just after 10:01:00.
  overdue = *dueAt + 60 * plat::kFileTimeTicksPerSecond < *now;
}

// Answers 1 at the first difference and 0 when none is found. Texts are compared with case, unlike
// in Matches, and each bit set in ignore leaves out the tests that name it.
int CCalendarItem::IsDifferent(const CCalendarItem& other, unsigned ignore) const {
  using namespace CalendarFieldMask;
  // With several bits given, a test runs only if none of them is ignored. Ignoring the alarm
  // therefore drops the repeat count and snooze tests too.
  const auto keep = [ignore](unsigned bits) { return (ignore & bits) == 0; };
  const auto timeDiffers = [](const plat::SystemTime& a, const plat::SystemTime& b) {
    return CompareMinuteTime(a, b) != 0;
  };
  if (keep(kAlarm) && alarmOn != other.alarmOn) return 1;
  if (keep(kAlarm | kRepeatCount) && alarmOn && alarmRepeatCount != other.alarmRepeatCount) return 1;
  if (keep(kAlarm) && alarmOn && alarmValue != other.alarmValue) return 1;
  if (keep(kCategory) && category != other.category) return 1;
  // No mask bit covers the kind. Past this line both items are of one kind, so the later tests
  // look only at this item's kind.
  if (kind != other.kind) return 1;
  if (keep(kDescription) && description != other.description) return 1;
  if (keep(kTaskText) && taskText != other.taskText) return 1;
  if (kind == kEvent && keep(kRecurrence) && recurrenceRule != other.recurrenceRule) return 1;
  if (keep(kSummary) && summary != other.summary) return 1;
  if (keep(kLocation) && location != other.location) return 1;
  if (keep(kStatus) && status != other.status) return 1;
  if (keep(kAlarm) && alarmOn && timeDiffers(alarmTime, other.alarmTime)) return 1;
  if (keep(kCreated) && timeDiffers(created, other.created)) return 1;
  // Only for tasks: an event's due field may still hold the time of its creation and says nothing.
  if (kind == kTask && keep(kDue) && (timeDiffers(due, other.due) || hasDue != other.hasDue)) return 1;
  if (kind == kEvent && keep(kEnd) && timeDiffers(end, other.end)) return 1;
  if (kind == kEvent && keep(kStart) && timeDiffers(start, other.start)) return 1;
  if (keep(kAlarm | kSnooze) && alarmOn && CompareSnooze(snoozeInterval, other.snoozeInterval) != 0) return 1;
  return 0;
}

// Answers 0 for a match and 1 otherwise, like a comparison. The modes get looser from 1 to 4: mode
// 2 drops the description, mode 3 also the alarm, mode 4 also the category. Summary and dates
// count in each of them. Items of different kinds, and any other mode, never match.
int CCalendarItem::Matches(const CCalendarItem& other, int mode) const {
  if (kind != other.kind) return 1;
  const bool sameSummary = EqualNoCase(summary, other.summary);
  const bool sameCategory = category == other.category;
  bool match = false;
  switch (mode) {
    case 1:
      match = sameSummary && sameCategory && EqualNoCase(description, other.description) &&
              SameAlarm(*this, other) && SameDates(*this, other);
      break;
    case 2:
      match = sameSummary && sameCategory && SameAlarm(*this, other) && SameDates(*this, other);
      break;
    case 3:
      match = sameSummary && sameCategory && SameDates(*this, other);
      break;
    case 4:
      match = sameSummary && SameDates(*this, other);
      break;
    default:
      break;
  }
  return match ? 0 : 1;
}

// Takes over the source's values and tells whether anything changed. The flags, category and
// repeat count are taken in every case; takeEmpty only decides whether empty texts and zero times
// replace existing ones. Kind and phoneId stay as they are. The merged mark is set even when
// nothing differs.
bool CCalendarItem::MergeFrom(const CCalendarItem& source, bool takeEmpty) {
  merged = true;
  inPhone = source.inPhone;
  // The has-due flag is taken too, so its change must count as one.
  bool changed = alarmOn != source.alarmOn || category != source.category ||
                 alarmRepeatCount != source.alarmRepeatCount || hasDue != source.hasDue;
  hasDue = source.hasDue;
  alarmOn = source.alarmOn;
  category = source.category;
  alarmRepeatCount = source.alarmRepeatCount;

  // The |= form matters: a short-circuiting "or" would stop calling TakeText after the first
  // change and leave the remaining fields uncopied.
  changed |= TakeText(alarmValue, source.alarmValue, takeEmpty, true);
  changed |= TakeText(description, source.description, takeEmpty, false);
  changed |= TakeText(taskText, source.taskText, takeEmpty, false);
  changed |= TakeText(recurrenceRule, source.recurrenceRule, takeEmpty, true);
  changed |= TakeText(summary, source.summary, takeEmpty, false);
  changed |= TakeText(location, source.location, takeEmpty, false);
  changed |= TakeText(status, source.status, takeEmpty, false);

  changed |= TakeTime(alarmTime, source.alarmTime, takeEmpty);
  changed |= TakeTime(created, source.created, takeEmpty);
  changed |= TakeTime(due, source.due, takeEmpty);
  changed |= TakeTime(end, source.end, takeEmpty);
  changed |= TakeTime(start, source.start, takeEmpty);
  // Only the time of day of a snooze means anything.
  if (takeEmpty || !IsAllZero(source.snoozeInterval)) {
    // The test for emptiness looks at the whole value, the comparison only at the time of day. A
    // snooze read from "PT0S" carries today's date, so it is not empty and does replace the old
    // one.
    changed |= CompareSnooze(snoozeInterval, source.snoozeInterval) != 0;
    snoozeInterval = source.snoozeInterval;
  }
  return changed;
}

// Writes the fields of both kinds for every item, so that each keeps its position whatever the
// kind. Texts are encoded here, and FromExportValue decodes them.
std::string CCalendarItem::FormatExportValue() const {
  const auto esc = [](const std::string& s) { return EncodeQuotedPrintableLite(s); };
  std::string v;
  v += std::to_string(kind) + ';' + esc(phoneId) + ';' + std::to_string(inPhone ? 1 : 0) + ';' +
       std::to_string(category) + ';' + esc(description) + ';' + esc(summary) + ';' + esc(recurrenceRule) + ';' +
       esc(taskText) + ';' + std::to_string(alarmOn ? 1 : 0) + ';' + std::to_string(alarmRepeatCount) + ';' +
       std::to_string(hasDue ? 1 : 0);
  // This order is that of the positions from kFAlarmTime to kFDue.
  for (const plat::SystemTime* t : {&alarmTime, &snoozeInterval, &created, &start, &end, &due}) {
    v += ';' + FormatSystemTime14(*t);
  }
  v += ';' + esc(location) + ';' + esc(status);
  return v;
}

// With an ini given, writes into it and leaves closing to the caller; exportPath is then unused.
// With null, opens the file at exportPath for this one entry.
bool CCalendarItem::WriteExportEntry(int n, const std::filesystem::path& exportPath, CIniFile* ini) const {
  std::optional<CIniFile> own;
  if (ini == nullptr) {
    own.emplace(exportPath);
    if (!own->Open(true)) return false;
    ini = &*own;
  }
  bool ok = ini->WriteString("VCALENDAR", plat::Format("%d", n), FormatExportValue());
  // Close stands first so that it runs even after a failed write. Success needs both to succeed.
  if (own) ok = own->Close() && ok;
  return ok;
}

// Gives the key and value that WriteExportEntry would store, as a line of text. The section name
// is not written, so the caller has to supply it.
void CCalendarItem::AppendExportLine(int n, std::string& lines) const {
  lines += plat::Format("%d", n) + '=' + FormatExportValue() + "\r\n";
}

// Shortens a summary of several lines to the first one: "Call back\r\nbefore noon" shows as "Call
// back [...]".
std::string CCalendarItem::GetDisplaySummary() const {
  std::size_t brk = summary.find("\r\n");
  if (brk == std::string::npos) brk = summary.find('\n');
  if (brk == std::string::npos) return summary;
  // With the break at the very start the first line is empty, so the whole summary is kept before
  // the mark.
  std::string shown = brk >= 1 ? summary.substr(0, brk) : summary;
  return shown + " [...]";
}

std::string CCalendarItem::GetCategoryName(int index) {
  if (index < 0 || index >= kCategoryCount) return {};
  return kCategoryNames[static_cast<std::size_t>(index)];
}

std::string CCalendarItem::GetCategoryDisplayName(int index) {
  constexpr std::uint32_t kNoneText = 459;
  constexpr std::uint32_t kFirstCategoryText = 460;
  // Tested before the range check, because "no category" has a text of its own while other unknown
  // numbers give an empty one. Category 3 loads text 463.
  if (index == kNoCategory) return LoadContactString(kNoneText);
  if (index < 0 || index >= kCategoryCount) return {};
  return LoadContactString(kFirstCategoryText + static_cast<std::uint32_t>(index));
}

// Case does not matter: "Holidays" gives 3, and so does the singular "holiday". A name not in the
// table gives kNoCategory.
int CCalendarItem::ParseCategoryName(std::string_view text) {
  const std::string upper = plat::AnsiUpper(text);
  for (int i = 0; i < kCategoryCount; ++i) {
    if (upper == kCategoryNames[static_cast<std::size_t>(i)]) return i;
  }
  return upper == "HOLIDAY" ? kHolidays : kNoCategory;
}

// Answers 0 for the same minute and 1 otherwise, so it says nothing about which is earlier.
// 10:00:05 and 10:00:59 are the same; 10:00:59 and 10:01:00 differ.
int CCalendarItem::CompareMinuteTime(const plat::SystemTime& a, const plat::SystemTime& b) {
  const bool same = a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
                    a.minute == b.minute;
  return same ? 0 : 1;
}

// The date is left out because default snoozes carry the day they were made: ten minutes set
// yesterday equal ten minutes set today.
int CCalendarItem::CompareSnooze(const plat::SystemTime& a, const plat::SystemTime& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second ? 0 : 1;
}

// Uses the date parts too, so a time of day has to come with its date zeroed, as BuildAlarmValue
// does; otherwise the year, month and day would be written as part of the length.
std::string CCalendarItem::FormatDuration(const plat::SystemTime& t) {
  CalendarDuration d;
  d.years = t.year;
  d.months = t.month;
  d.days = t.day;
  d.hours = t.hour;
  d.minutes = t.minute;
  d.seconds = t.second;
  return FormatIsoDuration(d);
}

std::optional<std::int64_t> CCalendarItem::ParseDuration(std::string_view text) {
  return ParseDurationSeconds(text);
}

// Keeps today's date beside the snooze length, so the value is a complete date and is not taken
// for an empty one in a merge.
plat::SystemTime CCalendarItem::DefaultSnoozeInterval() {
  plat::SystemTime t = plat::LocalNow();
  t.hour = 0;
  t.minute = kDefaultSnoozeMinutes;
  t.second = 0;
  t.milliseconds = 0;
  return t;
}

std::optional<plat::SystemTime> CCalendarItem::SnoozeFromDuration(std::string_view text) {
  const auto seconds = ParseDuration(text);
  // The result holds a time of day only, so a full day does not fit: "P1D" is 86400 seconds and is
  // refused, as is a text that cannot be read.
  if (!seconds || *seconds >= 24 * 3600) return std::nullopt;
  plat::SystemTime t = DefaultSnoozeInterval();
  // "PT1H30M30S" is 5430 seconds: 5430 / 3600 gives 1 hour, 90 % 60 gives 30 minutes, and 30
  // seconds remain.
  t.hour = static_cast<std::uint16_t>(*seconds / 3600);
  t.minute = static_cast<std::uint16_t>(*seconds / 60 % 60);
  t.second = static_cast<std::uint16_t>(*seconds % 60);
  return t;
}

std::string CCalendarItem::FormatCalendarTime(const plat::SystemTime& t, bool utc) {
  return FormatVCalendarTime(t, utc);
}

plat::SystemTime CCalendarItem::ParseCalendarTime(std::string_view text) { return ParseVCalendarTime(text); }

// A text outside the GSM alphabet, or one whose bytes in the ANSI page do
// not read as Western text (UTF-8, 1250), goes to the phone as labelled UTF-8.
bool CCalendarItem::NeedsUnicodeText(std::string_view text) {
  return CGSMCharset::NeedsUnicode(text, false) || ansi::NeedsUtf8Label(text);
}

std::string CCalendarItem::FormatCalendarDate(const plat::SystemTime& t, bool todayCheck, unsigned dateFlags) {
  return FormatLocaleDate(t, todayCheck, dateFlags);
}

std::string CCalendarItem::FormatCalendarClock(const plat::SystemTime& t, unsigned timeFlags) {
  // The flag is added whatever the caller passes, so the clock format is the locale's own and not
  // one the user has customised.
  return FormatLocaleClock(t, timeFlags | CalendarTimeFlags::kNoUserOverride);
}

std::string CCalendarItem::FormatDateTimeText(const plat::SystemTime& t, bool todayCheck) {
  return FormatCalendarDate(t, todayCheck, CalendarDateFlags::kShortDate) + " " +
         FormatCalendarClock(t, CalendarTimeFlags::kNoSeconds);
}

}  // namespace dravinsel
