/*
 * Turns vCard and iCalendar text, address book and calendar databases, and whole mail-client
 * folders into MailMessage items with MAPI properties. LoadMailStorage looks at what a path holds
 * and picks a loader. File loaders read bounded text and database loaders read rows, and both end
 * in the same two text parsers, except for old address book cards stored field by field. The
 * parsers split the text into content lines, find each BEGIN to END range and build one item from
 * it. Input that can't be used is left out rather than thrown, and a MailStoreReport, which may be
 * null, collects the counts and refusals.
 */
#include "platform/mapi/MailStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

#include "platform/clock/TimeZone.h"
#include "platform/files/UniqueFd.h"
#include "platform/mapi/MailContentLines.h"
#include "platform/text/Conversion.h"

namespace plat::mapi {

namespace {

// Items store narrow strings (PT_STRING8), while vCard, iCalendar and database texts are treated
// as UTF-8, so text passes through here just before it is set on an item.
std::string MailAnsi(std::string_view utf8) { return Utf8ToAnsi(utf8); }

// --- times ----------------------------------------------------------------------

std::optional<int> MailDigits(std::string_view text, std::size_t at, std::size_t count) {
  // A field that runs past the end gives no value rather than a shorter number. ParseMailTime
  // relies on this to tell a missing seconds field from a zero one.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A parsed time that isn't converted yet. The flag only records that a Z was seen; MailUtc acts on
// it and MailWallClock ignores it.
struct MailWallTime {
  SystemTime time{};
  bool utc = false;
};

// "YYYYMMDD", "YYYY-MM-DD", "YYYYMMDDTHHMMSS[Z]", "YYYY-MM-DDTHH:MM:SS[Z]".
std::optional<MailWallTime> ParseMailTime(std::string_view text) {
  // Both the dashed and the compact form shrink to one digit string, so fields can be read at
  // fixed places: "2024-03-05T14:30:00Z" becomes "20240305143000" with hasTime and utc set.
  std::string digits;
  bool utc = false;
  bool hasTime = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits.push_back(c);
    } else if (c == 'T' || c == 't') {
      hasTime = true;
    } else if (c == 'Z' || c == 'z') {
      utc = true;
    } else if (c != '-' && c != ':') {
      // Any other character ends the scan without an error; what was gathered up to there is still
      // judged below.
      break;
    }
  }
  const auto year = MailDigits(digits, 0, 4);
  const auto month = MailDigits(digits, 4, 2);
  const auto day = MailDigits(digits, 6, 2);
  if (!year || !month || !day) return std::nullopt;
  MailWallTime t;
  t.time.year = static_cast<std::uint16_t>(*year);
  t.time.month = static_cast<std::uint16_t>(*month);
  t.time.day = static_cast<std::uint16_t>(*day);
  // Without a T the time stays at midnight, and digits after the eighth are not looked at.
  if (hasTime) {
    const auto hour = MailDigits(digits, 8, 2);
    const auto minute = MailDigits(digits, 10, 2);
    const auto second = MailDigits(digits, 12, 2);
    if (!hour || !minute) return std::nullopt;
    t.time.hour = static_cast<std::uint16_t>(*hour);
    t.time.minute = static_cast<std::uint16_t>(*minute);
    // Seconds may be missing, so "20240305T1430" is read as 14:30:00. Hour and minute must both be
    // there once a T was seen.
    t.time.second = static_cast<std::uint16_t>(second.value_or(0));
  }
  t.utc = utc;
  // The conversion serves as the final check here: a date that ToFileTime refuses makes the whole
  // text count as no time.
  if (!ToFileTime(t.time)) return std::nullopt;
  return t;
}

// The time as UTC: "Z" as it stands, anything else as local time.
std::optional<FileTime> MailUtc(std::string_view text) {
  const auto t = ParseMailTime(text);
  if (!t) return std::nullopt;
  const auto file = ToFileTime(t->time);
  if (!file) return std::nullopt;
  if (t->utc) return file;
  // A bare date takes this way too: "19800512" is midnight local time, so the stored UTC value can
  // fall on the day before or after, depending on the zone.
  return LocalToUtc(*file);
}

// The wall-clock value as it is written (due dates).
std::optional<FileTime> MailWallClock(std::string_view text) {
  const auto t = ParseMailTime(text);
  if (!t) return std::nullopt;
  return ToFileTime(t->time);
}

// [+-]P[nW][nD][T[nH][nM][nS]] in 100-ns units.
std::optional<std::int64_t> ParseMailDuration(std::string_view text) {
  // Worked example: "-PT15M" gives sign -1, then T switches to the time part, 15 with unit M adds
  // 900 seconds, and the result is -9,000,000,000 units of 100 ns.
  std::size_t i = 0;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  if (i >= text.size() || (text[i] != 'P' && text[i] != 'p')) return std::nullopt;
  ++i;
  std::int64_t seconds = 0;
  bool inTime = false;
  bool any = false;
  while (i < text.size()) {
    if (text[i] == 'T' || text[i] == 't') {
      inTime = true;
      ++i;
      continue;
    }
    std::int64_t n = 0;
    std::size_t digits = 0;
    // At most nine digits make up a number. A tenth digit would then be read as the unit letter
    // below, which rejects the whole text.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9) {
      n = n * 10 + (text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || i >= text.size()) return std::nullopt;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    // The unit must fit its side of the T. M counts as minutes and only after the T, so "P1M", a
    // month without a fixed length, is refused rather than taken as one minute.
    if (unit == 'W' && !inTime) seconds += n * 7 * 86400;
    else if (unit == 'D' && !inTime) seconds += n * 86400;
    else if (unit == 'H' && inTime) seconds += n * 3600;
    else if (unit == 'M' && inTime) seconds += n * 60;
    else if (unit == 'S' && inTime) seconds += n;
    else return std::nullopt;
    any = true;
  }
  // "P" or "PT" without a number is refused instead of counting as zero, which would set an alarm
  // at the start itself.
  if (!any) return std::nullopt;
  return sign * seconds * static_cast<std::int64_t>(kFileTimeTicksPerSecond);
}

// --- contacts ----------------------------------------------------------------------

// Sets a string property once (the first value wins); false when taken.
bool SetMailStringOnce(MailMessage& item, PropTag tag, std::string_view utf8) {
  // An empty text also gives false and leaves the property free, so a later line that does have a
  // value can still fill it.
  if (utf8.empty() || item.GetString(tag)) return false;
  item.SetString(tag, MailAnsi(utf8));
  return true;
}

// Files a phone number under the first free property for its type. The order of the tests matters,
// since one line can carry several types: the special kinds are tried before plain HOME and WORK.
void SetMailNumber(MailMessage& item, const ContentLine& line) {
  const std::string number = DecodedText(line.value);
  if (number.empty()) return;
  // Tries the tags in order and stops at the first free one. With three WORK numbers, the first
  // goes to the business number, the second to the second business number and the third to the
  // other number; a fourth is dropped.
  auto first = [&](std::initializer_list<PropTag> tags) {
    for (PropTag tag : tags) {
      if (SetMailStringOnce(item, tag, number)) return;
    }
  };
  const bool work = line.Has("WORK");
  const bool home = line.Has("HOME");
  // Fax lines often carry WORK or HOME as well. Tested later, a "WORK, FAX" number would take the
  // place of the office telephone.
  if (line.Has("FAX")) {
    // A fax marked both HOME and WORK counts as a business fax.
    if (home && !work) return first({PR_HOME_FAX_NUMBER, PR_PRIMARY_FAX_NUMBER});
    return first({PR_BUSINESS_FAX_NUMBER, PR_PRIMARY_FAX_NUMBER, PR_HOME_FAX_NUMBER});
  }
  if (line.Has("PAGER")) return first({PR_PAGER_TELEPHONE_NUMBER, PR_RADIO_TELEPHONE_NUMBER});
  if (line.Has("CAR")) return first({PR_CAR_TELEPHONE_NUMBER, PR_MOBILE_TELEPHONE_NUMBER});
  if (line.Has("ISDN")) return first({PR_ISDN_NUMBER, PR_OTHER_TELEPHONE_NUMBER});
  if (line.Has("X-EVOLUTION-ASSISTANT")) return first({PR_ASSISTANT_TELEPHONE_NUMBER});
  if (line.Has("X-EVOLUTION-CALLBACK")) return first({PR_CALLBACK_TELEPHONE_NUMBER});
  if (line.Has("X-EVOLUTION-TELEX")) return first({PR_TELEX_NUMBER});
  if (line.Has("X-EVOLUTION-RADIO")) return first({PR_RADIO_TELEPHONE_NUMBER});
  if (line.Has("X-EVOLUTION-COMPANY")) return first({PR_BUSINESS2_TELEPHONE_NUMBER});
  // Tested before HOME and WORK, so a mobile number marked WORK stays a mobile number while one of
  // these three places is free.
  if (line.Has("CELL")) return first({PR_MOBILE_TELEPHONE_NUMBER, PR_RADIO_TELEPHONE_NUMBER, PR_OTHER_TELEPHONE_NUMBER});
  if (home) return first({PR_HOME_TELEPHONE_NUMBER, PR_HOME2_TELEPHONE_NUMBER, PR_OTHER_TELEPHONE_NUMBER});
  if (work) {
    return first({PR_BUSINESS_TELEPHONE_NUMBER, PR_BUSINESS2_TELEPHONE_NUMBER, PR_OTHER_TELEPHONE_NUMBER});
  }
  // Reached by numbers with none of the types above, such as one marked VOICE only.
  first({PR_PRIMARY_TELEPHONE_NUMBER, PR_OTHER_TELEPHONE_NUMBER});
}

// The five properties that make up one postal address, so that the same code can fill the business
// or the home block.
struct MailAddressTags {
  PropTag street, city, region, postalCode, country;
};
constexpr MailAddressTags kStoreBusinessAddress = {PR_BUSINESS_ADDRESS_STREET, PR_BUSINESS_ADDRESS_CITY,
                                                   PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE,
                                                   PR_BUSINESS_ADDRESS_POSTAL_CODE, PR_BUSINESS_ADDRESS_COUNTRY};
constexpr MailAddressTags kStoreHomeAddress = {PR_HOME_ADDRESS_STREET, PR_HOME_ADDRESS_CITY,
                                               PR_HOME_ADDRESS_STATE_OR_PROVINCE, PR_HOME_ADDRESS_POSTAL_CODE,
                                               PR_HOME_ADDRESS_COUNTRY};

// One filled part is enough for the block to count as taken.
bool HasMailAddress(const MailMessage& item, const MailAddressTags& tags) {
  for (PropTag tag : {tags.street, tags.city, tags.region, tags.postalCode, tags.country}) {
    if (item.GetString(tag)) return true;
  }
  return false;
}

void SetMailAddress(MailMessage& item, const ContentLine& line) {
  const bool work = line.Has("WORK");
  // An address without WORK goes to the home block, even when it has no type at all.
  const MailAddressTags* tags = work ? &kStoreBusinessAddress : &kStoreHomeAddress;
  // The block is tested as a whole. Testing part by part would let a second address fill the gaps
  // of the first, for example its postal code under the first one's city.
  if (HasMailAddress(item, *tags)) return;
  // ADR: post box; extended; street; locality; region; postal code; country.
  std::string street = ValueComponent(line.value, 2);
  const std::string extended = ValueComponent(line.value, 1);
  // The extended part goes on a line of its own below the street: "1 Main St" and "Suite 5" become
  // two lines. If the street is empty, the extended part stands alone without a leading line
  // break.
  if (!extended.empty()) street += (street.empty() ? "" : "\r\n") + extended;
  SetMailStringOnce(item, tags->street, street);
  SetMailStringOnce(item, tags->city, ValueComponent(line.value, 3));
  SetMailStringOnce(item, tags->region, ValueComponent(line.value, 4));
  SetMailStringOnce(item, tags->postalCode, ValueComponent(line.value, 5));
  SetMailStringOnce(item, tags->country, ValueComponent(line.value, 6));
}

// Builds one contact from the range [begin, end), which includes the card's own BEGIN and END
// lines. The card's properties are therefore at depth 1.
MailMessage ContactFromMailLines(const std::vector<ContentLine>& lines, std::size_t begin, std::size_t end) {
  MailMessage item;
  item.SetString(PR_MESSAGE_CLASS, "IPM.Contact");
  std::vector<std::string> emails;
  std::string preferredEmail;
  int depth = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const ContentLine& line = lines[i];
    if (line.name == "BEGIN") ++depth;
    if (line.name == "END") --depth;
    // Without this, the name or number of a nested card could fill the contact's properties first,
    // and the contact's own later values would be ignored.
    if (depth > 1) continue;  // an AGENT's card or another nested object
    if (line.name == "N") {
      SetMailStringOnce(item, PR_SURNAME, ValueComponent(line.value, 0));
      SetMailStringOnce(item, PR_GIVEN_NAME, ValueComponent(line.value, 1));
    } else if (line.name == "FN") {
      SetMailStringOnce(item, PR_DISPLAY_NAME, DecodedText(line.value));
    } else if (line.name == "ORG") {
      SetMailStringOnce(item, PR_COMPANY_NAME, ValueComponent(line.value, 0));
    } else if (line.name == "NOTE") {
      SetMailStringOnce(item, PR_COMMENT, DecodedText(line.value));
    } else if (line.name == "URL") {
      SetMailStringOnce(item, PR_BUSINESS_HOME_PAGE, DecodedText(line.value));
    } else if (line.name == "BDAY") {
      // The birthday is midnight local time converted to UTC; a date that can't be read leaves the
      // property unset.
      if (auto utc = MailUtc(DecodedText(line.value))) item.SetTime(PR_BIRTHDAY, *utc);
    } else if (line.name == "EMAIL") {
      const std::string address = DecodedText(line.value);
      if (address.empty()) continue;
      // Only the first preferred address is set apart; further ones marked PREF join the others in
      // file order.
      if (line.Has("PREF") && preferredEmail.empty()) {
        preferredEmail = address;
      } else {
        emails.push_back(address);
      }
    } else if (line.name == "TEL") {
      SetMailNumber(item, line);
    } else if (line.name == "ADR") {
      SetMailAddress(item, line);
    }
  }
  // The preferred address moves to the front and the first two are kept. From a, b (PREF) and c,
  // the item gets b as its first address and a as its second; c is dropped.
  if (!preferredEmail.empty()) emails.insert(emails.begin(), preferredEmail);
  if (!emails.empty()) item.SetNamed(PSETID_Address, kLidEmail1Address, PT_STRING8, MailAnsi(emails[0]));
  if (emails.size() > 1) item.SetNamed(PSETID_Address, kLidEmail2Address, PT_STRING8, MailAnsi(emails[1]));
  return item;
}

// --- calendars ----------------------------------------------------------------------

MailMessage CalendarItemFromMailLines(const std::vector<ContentLine>& lines, std::size_t begin, std::size_t end,
                                      bool task) {
  // Builds an appointment or a task from one VEVENT or VTODO range. Times are only gathered in the
  // loop and set after it, because properties may come in any order and the alarm may need a
  // start, end or due time that is read later.
  MailMessage item;
  item.SetString(PR_MESSAGE_CLASS, task ? "IPM.Task" : "IPM.Appointment");
  std::optional<FileTime> start;
  std::optional<FileTime> finish;
  std::optional<FileTime> due;
  std::optional<FileTime> created;
  std::optional<FileTime> stamp;
  // The first alarm: an absolute time, or a duration from the start (or end).
  std::optional<FileTime> alarmAt;
  // Kept apart from a zero offset: no value means no usable duration, while zero is an alarm
  // exactly at its base time.
  std::optional<std::int64_t> alarmOffset;
  bool alarmFromEnd = false;
  int depth = 0;
  bool inAlarm = false;
  bool alarmSeen = false;
  for (std::size_t i = begin; i < end; ++i) {
    const ContentLine& line = lines[i];
    if (line.name == "BEGIN") {
      ++depth;
      // Counts only a VALARM directly inside the component. The component's own BEGIN has already
      // raised the depth to 1, so such an alarm is at depth 2.
      inAlarm = depth == 2 && line.value.rfind("VALARM", 0) == 0;
      continue;
    }
    if (line.name == "END") {
      --depth;
      // The first alarm closes the search even if it had no usable trigger, so a second alarm is
      // not used in its place.
      if (inAlarm) alarmSeen = true;
      inAlarm = false;
      continue;
    }
    // An alarm has properties of its own, such as DESCRIPTION. They are kept away from the
    // branches below, where they could become the item's body.
    if (inAlarm) {
      if (line.name == "TRIGGER" && !alarmSeen && !alarmAt && !alarmOffset) {
        // VALUE=DATE-TIME marks a fixed moment; any other trigger is read as a duration.
        // RELATED=END makes it count from the end instead of the start.
        if (line.valueParam == "DATE-TIME") {
          alarmAt = MailUtc(line.value);
        } else {
          alarmOffset = ParseMailDuration(line.value);
          alarmFromEnd = line.related == "END";
        }
      }
      continue;
    }
    if (depth != 1) continue;
    if (line.name == "SUMMARY") {
      SetMailStringOnce(item, PR_NORMALIZED_SUBJECT, DecodedText(line.value));
    } else if (line.name == "DESCRIPTION") {
      SetMailStringOnce(item, PR_BODY, DecodedText(line.value));
    } else if (line.name == "LOCATION") {
      // An empty LOCATION doesn't replace an earlier one, but a later filled one does, unlike
      // SUMMARY and DESCRIPTION, where the first filled value wins.
      if (!line.value.empty()) {
        item.SetNamed(PSETID_Appointment, kLidLocation, PT_STRING8, MailAnsi(DecodedText(line.value)));
      }
    } else if (line.name == "DTSTART") {
      start = MailUtc(line.value);
    } else if (line.name == "DTEND") {
      finish = MailUtc(line.value);
    } else if (line.name == "DUE") {
      // The due date keeps its written digits, while start and end are turned into UTC.
      due = MailWallClock(line.value);
    } else if (line.name == "CREATED") {
      created = MailUtc(line.value);
    } else if (line.name == "DTSTAMP") {
      stamp = MailUtc(line.value);
    }
  }
  if (start) item.SetNamed(PSETID_Appointment, kLidAppointmentStart, PT_SYSTIME, *start);
  if (finish) item.SetNamed(PSETID_Appointment, kLidAppointmentEnd, PT_SYSTIME, *finish);
  // A DUE line in an event is read but doesn't set a task property.
  if (task && due) item.SetNamed(PSETID_Task, kLidTaskDueDate, PT_SYSTIME, *due);
  // CREATED is preferred, and DTSTAMP stands in only when there is no readable CREATED.
  if (created || stamp) item.SetTime(PR_CREATION_TIME, created ? *created : *stamp);
  std::optional<FileTime> signal = alarmAt;
  if (!signal && alarmOffset) {
    // A task often has no start or end, so the due time serves as the base for both. With a start
    // at 09:00 and an offset of -15 minutes, the signal is at 08:45. With no base at all there is
    // no reminder.
    const std::optional<FileTime> base = alarmFromEnd ? (finish ? finish : due) : (start ? start : due);
    if (base) signal = static_cast<FileTime>(static_cast<std::int64_t>(*base) + *alarmOffset);
  }
  // The flag is set in both cases, so a reader finds an explicit false on items without a
  // reminder.
  item.SetNamed(PSETID_Common, kLidReminderSet, PT_BOOLEAN, signal.has_value());
  if (signal) item.SetNamed(PSETID_Common, kLidReminderSignalTime, PT_SYSTIME, *signal);
  return item;
}

// The objects of a text: [begin, end) line ranges of each top-level
// BEGIN:<kind> ... END:<kind> (one without its END reaches the text's end
// and is dropped).
template <class Make>
void EachMailObject(const std::vector<ContentLine>& lines, std::string_view kind, const Make& make) {
  // The depth count pairs BEGIN with its own END across nested objects.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].name != "BEGIN" || DecodedText(lines[i].value) != kind) continue;
    int depth = 0;
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (lines[j].name == "BEGIN") ++depth;
      if (lines[j].name == "END" && --depth == 0) {
        // The end is exclusive, so j + 1 keeps the END line in the range. Moving i to j then skips
        // the inside, and a nested object of the same kind is not reported a second time.
        make(i, j + 1);
        i = j;
        break;
      }
    }
  }
}

// A plain file of at most kMaxMailFile bytes, read-only; none otherwise.
std::optional<std::string> ReadMailFile(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // waiting on a pipe that has no writer. The type is then checked on the open descriptor, so it
  // is the opened file that is judged, even if the name changes meanwhile.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxMailFile) {
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal can interrupt a read without any fault in the file, so the read is tried again.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The size is checked again while reading, because the file may grow after fstat.
    if (text.size() > kMaxMailFile) return std::nullopt;
  }
  return text;
}

std::string LowerMailExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Counts a refusal and keeps its text. Callers pass their report on unchecked, since a null one is
// accepted here.
void NoteMailRefusal(MailStoreReport* report, const std::string& what) {
  if (report == nullptr) return;
  ++report->filesRefused;
  report->errors.push_back(what);
}

// Each row of a query on a database of the mail client, as texts (NULL as
// empty). The file is opened read-only and refused unless it is a plain
// file (never a link's target elsewhere, a pipe or a device); a query the
// file does not answer ("not an address book") or a read that breaks off
// ("damaged") is noted and counts as no rows at all. False then.
bool EachMailRow(const std::filesystem::path& database, const char* sql, MailStoreReport* report,
                 const std::function<void(const std::vector<std::string>&)>& row) {
  const std::string name = database.filename().string();
  struct stat st {};
  if (::lstat(database.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    NoteMailRefusal(report, name + ": not a plain file");
    return false;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must be closed too;
    // closing a null handle does nothing.
    sqlite3_close(db);
    NoteMailRefusal(report, name + ": cannot be opened");
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  // Opening doesn't read the database yet. A file in another format, or one without the table or
  // columns asked for, shows up here.
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    NoteMailRefusal(report, name + ": not an address book");
    sqlite3_close(db);
    return false;
  }
  // Rows are held back until the query has finished, so the callback doesn't see half of a damaged
  // database.
  std::vector<std::vector<std::string>> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> values;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // SQLite's text pointer is valid only until the next step or finalize, so the text is copied
      // at once. It is null for an SQL NULL.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      values.emplace_back(text != nullptr ? text : "");
    }
    rows.push_back(std::move(values));
  }
  // The statement has to go before the connection, since sqlite3_close refuses to close while a
  // statement is still open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) {
    NoteMailRefusal(report, name + ": damaged");
    return false;
  }
  // Each successful query adds one, even without rows. A caller that runs two queries on one file
  // has to correct the count.
  if (report != nullptr) ++report->filesRead;
  for (const auto& values : rows) row(values);
  return true;
}

}  // namespace

std::vector<MailMessage> MailItemsFromVCardText(std::string_view text) {
  const std::vector<ContentLine> lines = ReadContentLines(text);
  std::vector<MailMessage> items;
  EachMailObject(lines, "VCARD", [&](std::size_t b, std::size_t e) { items.push_back(ContactFromMailLines(lines, b, e)); });
  return items;
}

std::vector<MailMessage> MailItemsFromICalendarText(std::string_view text) {
  const std::vector<ContentLine> lines = ReadContentLines(text);
  std::vector<MailMessage> items;
  // Components inside the calendar object, in their order.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].name != "BEGIN") continue;
    const std::string kind = DecodedText(lines[i].value);
    if (kind != "VEVENT" && kind != "VTODO") continue;
    int depth = 0;
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (lines[j].name == "BEGIN") ++depth;
      if (lines[j].name == "END" && --depth == 0) {
        items.push_back(CalendarItemFromMailLines(lines, i, j + 1, kind == "VTODO"));
        // Goes on after the component's END, so that nothing inside it is taken as another item.
        i = j;
        break;
      }
    }
  }
  return items;
}

std::vector<MailMessage> LoadMailFolder(const std::filesystem::path& folder, MailStoreReport* report) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error-code forms are used, so a missing or unreadable folder gives an empty list instead
  // of an exception. Subfolders are not entered.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ext = LowerMailExtension(it->path());
    if (ext == ".vcf" || ext == ".ics" || ext == ".vcs") files.push_back(it->path());
  }
  // A directory lists its entries in no fixed order; sorting gives the items the same order on
  // each run.
  std::sort(files.begin(), files.end());
  std::vector<MailMessage> items;
  for (const std::filesystem::path& file : files) {
    const std::optional<std::string> text = ReadMailFile(file);
    if (!text) {
      NoteMailRefusal(report, file.filename().string() + ": not a readable plain file of at most 16 MiB");
      continue;
    }
    std::vector<MailMessage> found =
        LowerMailExtension(file) == ".vcf" ? MailItemsFromVCardText(*text) : MailItemsFromICalendarText(*text);
    // Here a readable file without items is noted as refused, whereas LoadMailFile returns nothing
    // for it without a note.
    if (found.empty()) {
      NoteMailRefusal(report, file.filename().string() + ": no card, event or task in it");
      continue;
    }
    if (report != nullptr) ++report->filesRead;
    for (MailMessage& item : found) items.push_back(std::move(item));
  }
  return items;
}

// The table has one row per property, so rows are first gathered by card and the contacts are
// built afterwards.
std::vector<MailMessage> LoadThunderbirdAddressBook(const std::filesystem::path& database, MailStoreReport* report) {
  std::vector<MailMessage> items;
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::string>> cards;
  const bool read = EachMailRow(database, "SELECT card, name, value FROM properties ORDER BY rowid", report,
                                [&](const std::vector<std::string>& row) {
                                  // The map sorts ids as text, with "10" before "2". This list
                                  // keeps the order in which the cards first appear.
                                  if (cards.find(row[0]) == cards.end()) order.push_back(row[0]);
                                  // If a card has the same property twice, the later row wins.
                                  cards[row[0]][row[1]] = row[2];
                                });
  if (!read) return items;
  for (const std::string& id : order) {
    const auto& p = cards[id];
    auto value = [&](const char* name) {
      const auto it = p.find(name);
      return it != p.end() ? it->second : std::string();
    };
    // A stored vCard replaces the single fields altogether: a card whose vCard text can't be read
    // gives no contact, and its other properties are not tried.
    if (const std::string card = value("_vCard"); !card.empty()) {
      std::vector<MailMessage> found = MailItemsFromVCardText(card);
      if (!found.empty()) items.push_back(std::move(found.front()));
      continue;
    }
    // The older form: one property per field.
    MailMessage item;
    item.SetString(PR_MESSAGE_CLASS, "IPM.Contact");
    const std::pair<const char*, PropTag> fields[] = {
        {"FirstName", PR_GIVEN_NAME},          {"LastName", PR_SURNAME},
        {"DisplayName", PR_DISPLAY_NAME},      {"Company", PR_COMPANY_NAME},
        {"Notes", PR_COMMENT},                 {"WebPage1", PR_BUSINESS_HOME_PAGE},
        {"WorkPhone", PR_BUSINESS_TELEPHONE_NUMBER}, {"HomePhone", PR_HOME_TELEPHONE_NUMBER},
        {"CellularNumber", PR_MOBILE_TELEPHONE_NUMBER}, {"PagerNumber", PR_PAGER_TELEPHONE_NUMBER},
        {"FaxNumber", PR_BUSINESS_FAX_NUMBER}, {"WorkAddress", PR_BUSINESS_ADDRESS_STREET},
        {"WorkCity", PR_BUSINESS_ADDRESS_CITY}, {"WorkState", PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE},
        {"WorkZipCode", PR_BUSINESS_ADDRESS_POSTAL_CODE}, {"WorkCountry", PR_BUSINESS_ADDRESS_COUNTRY},
        {"HomeAddress", PR_HOME_ADDRESS_STREET}, {"HomeCity", PR_HOME_ADDRESS_CITY},
        {"HomeState", PR_HOME_ADDRESS_STATE_OR_PROVINCE}, {"HomeZipCode", PR_HOME_ADDRESS_POSTAL_CODE},
        {"HomeCountry", PR_HOME_ADDRESS_COUNTRY},
    };
    for (const auto& [name, tag] : fields) SetMailStringOnce(item, tag, value(name));
    if (!value("PrimaryEmail").empty()) {
      item.SetNamed(PSETID_Address, kLidEmail1Address, PT_STRING8, MailAnsi(value("PrimaryEmail")));
    }
    if (!value("SecondEmail").empty()) {
      item.SetNamed(PSETID_Address, kLidEmail2Address, PT_STRING8, MailAnsi(value("SecondEmail")));
    }
    const std::string year = value("BirthYear");
    const std::string month = value("BirthMonth");
    const std::string day = value("BirthDay");
    // A birthday needs all three parts; a card with only a day and month gets none.
    if (!year.empty() && !month.empty() && !day.empty()) {
      // ParseMailTime reads fixed places, so month and day are padded: 1980, 5 and 7 become
      // "19800507". Unpadded, "198057" would be too short and be refused.
      const std::string date = year + (month.size() < 2 ? "0" : "") + month + (day.size() < 2 ? "0" : "") + day;
      if (auto utc = MailUtc(date)) item.SetTime(PR_BIRTHDAY, *utc);
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace plat::mapi

namespace plat::mapi {

namespace {

// Judges by content, so a database is recognised whatever its extension. A file shorter than the
// 16-byte header is not one.
bool IsSqliteFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char head[16] = {};
  // The header's closing zero byte belongs to it. The explicit length of 16 keeps it in the
  // comparison, which would otherwise stop after 15 characters.
  return ::read(fd.get(), head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
         std::string_view(head, sizeof head) == std::string_view("SQLite format 3\0", 16);
}

// lstat doesn't follow links, so a link to a folder is not a plain folder and is not entered.
// IsPlainFile treats links to files the same way.
bool IsPlainFolder(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPlainFile(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Append(std::vector<MailMessage>& to, std::vector<MailMessage> from) {
  for (MailMessage& item : from) to.push_back(std::move(item));
}

// The profile folder "profiles.ini" names: an install's default first,
// else the profile marked Default=1, else the first one. Paths are the
// file's own (relative to its folder unless IsRelative=0); one that climbs
// out of the folder is not followed.
std::optional<std::filesystem::path> ThunderbirdDefaultProfile(const std::filesystem::path& root) {
  const std::optional<std::string> text = ReadMailFile(root / "profiles.ini");
  if (!text) return std::nullopt;
  struct Section {
    std::string name;
    std::map<std::string, std::string> values;
  };
  std::vector<Section> sections;
  std::size_t at = 0;
  // The last line may lack its line break. The position then moves to one past the size, which
  // ends the loop.
  while (at <= text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos && !sections.empty()) {
      sections.back().values[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  auto value = [](const Section& s, const char* key) {
    const auto it = s.values.find(key);
    return it != s.values.end() ? it->second : std::string();
  };
  auto resolve = [&](const std::string& path, bool relative) -> std::optional<std::filesystem::path> {
    if (path.empty()) return std::nullopt;
    const std::filesystem::path p = relative ? root / path : std::filesystem::path(path);
    // The test is on the text, so a relative name that merely contains two dots in a row is
    // refused as well. A path marked IsRelative=0 is used as written.
    if (relative && path.find("..") != std::string::npos) return std::nullopt;
    return p;
  };
  for (const Section& s : sections) {
    // The first Install section with a default decides. If its path can't be resolved, the answer
    // is none, and the Profile sections are not tried.
    if (s.name.rfind("Install", 0) == 0 && !value(s, "Default").empty()) {
      const std::string path = value(s, "Default");
      // An install's default is relative when a profile says so for it.
      bool relative = true;
      for (const Section& p : sections) {
        if (value(p, "Path") == path) relative = value(p, "IsRelative") != "0";
      }
      return resolve(path, relative);
    }
  }
  const Section* chosen = nullptr;
  for (const Section& s : sections) {
    if (s.name.rfind("Profile", 0) != 0) continue;
    // The first profile is a provisional choice, replaced once by the first one with Default=1,
    // where the search ends.
    if (chosen == nullptr || value(s, "Default") == "1") chosen = &s;
    if (value(s, "Default") == "1") break;
  }
  if (chosen == nullptr) return std::nullopt;
  return resolve(value(*chosen, "Path"), value(*chosen, "IsRelative") != "0");
}

// A time of Thunderbird's calendar (microseconds since 1970, UTC) as an
// iCalendar time: UTC, or the wall clock for a floating time.
std::string ThunderbirdTime(const std::string& micros, const std::string& zone) {
  if (micros.empty()) return {};
  // Worked example: "1700000000000000" is 1,700,000,000 seconds and becomes "20231114T221320Z".
  const std::time_t seconds = static_cast<std::time_t>(std::strtoll(micros.c_str(), nullptr, 10) / 1000000);
  std::tm utc {};
  if (::gmtime_r(&seconds, &utc) == nullptr) return {};
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
  // The Z decides how MailUtc reads the time later: with it as UTC, without it as local time,
  // which is what a floating time means.
  return std::string(text) + (zone == "floating" ? "" : "Z");
}

// Escapes a database text for use as an iCalendar value. A raw line break would end the property,
// and the rest of a title or description would be read as lines of its own. Carriage returns are
// dropped, so a CR LF pair becomes a single escaped break.
std::string ICalendarEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == ';' || c == ',') out += '\\';
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Thunderbird's local calendar ("calendar-data/local.sqlite"): its events
// and tasks with their location, description and alarms, as iCalendar
// components read like any other (a recurrence's exceptions are left out).
std::vector<MailMessage> LoadThunderbirdCalendar(const std::filesystem::path& database, MailStoreReport* report) {
  // Three subqueries shared by both selects: location, description and all the alarm texts joined
  // by CR LF. They are tied to the item and calendar ids of the outer row and give NULL, later an
  // empty text, where there is nothing.
  constexpr const char* kExtra =
      "(SELECT value FROM cal_properties p WHERE p.item_id = i.id AND p.cal_id = i.cal_id "
      "AND p.recurrence_id IS NULL AND p.key = 'LOCATION'), "
      "(SELECT value FROM cal_properties p WHERE p.item_id = i.id AND p.cal_id = i.cal_id "
      "AND p.recurrence_id IS NULL AND p.key = 'DESCRIPTION'), "
      "(SELECT group_concat(icalString, char(13, 10)) FROM cal_alarms a WHERE a.item_id = i.id "
      "AND a.cal_id = i.cal_id AND a.recurrence_id IS NULL)";
  const std::string events = std::string("SELECT title, time_created, event_start, event_start_tz, event_end, "
                                         "event_end_tz, ") + kExtra +
                             " FROM cal_events i WHERE recurrence_id IS NULL ORDER BY rowid";
  // Has the same nine columns in the same order as the events query, with entry and due in place
  // of start and end, so one row handler serves both.
  const std::string todos = std::string("SELECT title, time_created, todo_entry, todo_entry_tz, todo_due, "
                                        "todo_due_tz, ") + kExtra +
                            " FROM cal_todos i WHERE recurrence_id IS NULL ORDER BY rowid";
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  // Makes the row handler for one kind. It holds the text by reference and is used only while
  // EachMailRow runs, so events and tasks are added to the same calendar.
  const auto component = [&](const char* kind, const char* endName) {
    return [&text, kind, endName](const std::vector<std::string>& row) {
      text += std::string("BEGIN:") + kind + "\r\n";
      if (!row[0].empty()) text += "SUMMARY:" + ICalendarEscaped(row[0]) + "\r\n";
      if (const std::string t = ThunderbirdTime(row[1], "UTC"); !t.empty()) text += "CREATED:" + t + "\r\n";
      if (const std::string t = ThunderbirdTime(row[2], row[3]); !t.empty()) text += "DTSTART:" + t + "\r\n";
      if (const std::string t = ThunderbirdTime(row[4], row[5]); !t.empty()) {
        text += std::string(endName) + ":" + t + "\r\n";
      }
      if (!row[6].empty()) text += "LOCATION:" + ICalendarEscaped(row[6]) + "\r\n";
      if (!row[7].empty()) text += "DESCRIPTION:" + ICalendarEscaped(row[7]) + "\r\n";
      // The alarms are Thunderbird's own iCalendar texts; only whole
      // VALARM blocks are taken.
      if (row[8].rfind("BEGIN:VALARM", 0) == 0) text += row[8] + "\r\n";
      text += std::string("END:") + kind + "\r\n";
    };
  };
  const bool read = EachMailRow(database, events.c_str(), report, component("VEVENT", "DTEND"));
  if (read && report != nullptr) --report->filesRead;  // one file, two tables
  // The tasks are read whatever became of the events, because that call comes first in the
  // condition. The result is empty only when both queries fail; a database with just one of the
  // two tables still gives its items.
  if (!EachMailRow(database, todos.c_str(), report, component("VTODO", "DUE")) && !read) return {};
  text += "END:VCALENDAR\r\n";
  return MailItemsFromICalendarText(text);
}

std::vector<MailMessage> LoadMailStorageAt(const std::filesystem::path& path, MailStoreReport* report, int depth);

std::vector<MailMessage> LoadMailFile(const std::filesystem::path& path, MailStoreReport* report) {
  // The content is tested before the extension, so a database with an unusual name is still read
  // as one.
  if (IsSqliteFile(path)) {
    sqlite3* db = nullptr;
    bool evolution = false;
    bool calendar = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      // Preparing a query fails when its table or column is missing, which is enough to tell the
      // layouts apart; no row is read. Finalizing the null statement of a failed prepare does
      // nothing.
      evolution = sqlite3_prepare_v2(db, "SELECT vcard FROM folder_id LIMIT 0", -1, &stmt, nullptr) == SQLITE_OK;
      sqlite3_finalize(stmt);
      stmt = nullptr;
      calendar = sqlite3_prepare_v2(db, "SELECT title FROM cal_events LIMIT 0", -1, &stmt, nullptr) == SQLITE_OK;
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (calendar) return LoadThunderbirdCalendar(path, report);
    // A database of neither known layout is also tried as a Thunderbird address book. If it isn't
    // one, the failed query there puts a note in the report.
    return evolution ? LoadEvolutionAddressBook(path, report) : LoadThunderbirdAddressBook(path, report);
  }
  const std::string ext = LowerMailExtension(path);
  // Other files are passed over without a note, even when the caller named the file itself.
  if (ext != ".vcf" && ext != ".ics" && ext != ".vcs") return {};
  const std::optional<std::string> text = ReadMailFile(path);
  if (!text) {
    NoteMailRefusal(report, path.filename().string() + ": not a readable plain file of at most 16 MiB");
    return {};
  }
  std::vector<MailMessage> found = ext == ".vcf" ? MailItemsFromVCardText(*text) : MailItemsFromICalendarText(*text);
  if (report != nullptr && !found.empty()) ++report->filesRead;
  return found;
}

std::vector<MailMessage> LoadMailStorageAt(const std::filesystem::path& path, MailStoreReport* report, int depth) {
  if (IsPlainFile(path)) return LoadMailFile(path, report);
  // The depth limit ends chains of profiles.ini files. A profile path of "." would otherwise lead
  // back to the same folder without end.
  if (!IsPlainFolder(path) || depth > kMaxMailDepth) return {};
  std::vector<MailMessage> items;
  if (IsPlainFile(path / "profiles.ini")) {
    // When no usable profile is named, the search goes on and treats this folder itself as the
    // place to look.
    if (const auto profile = ThunderbirdDefaultProfile(path); profile && IsPlainFolder(*profile)) {
      return LoadMailStorageAt(*profile, report, depth + 1);
    }
  }
  // A Thunderbird profile: its personal address book and the collected
  // addresses.
  bool profile = false;
  for (const char* book : {"abook.sqlite", "history.sqlite"}) {
    if (IsPlainFile(path / book)) {
      Append(items, LoadThunderbirdAddressBook(path / book, report));
      profile = true;
    }
  }
  if (const std::filesystem::path calendar = path / "calendar-data" / "local.sqlite"; IsPlainFile(calendar)) {
    Append(items, LoadThunderbirdCalendar(calendar, report));
    profile = true;
  }
  // Finding one of these databases settles the kind of folder, even if it gave no items, so loose
  // .vcf or .ics files beside them are not read.
  if (profile) return items;
  // Evolution's data folder: one folder per source under each kind.
  bool evolution = false;
  for (const char* kind : {"addressbook", "calendar", "tasks"}) {
    const std::filesystem::path folder = path / kind;
    if (!IsPlainFolder(folder)) continue;
    // Set as soon as one of the folders exists. An empty set of sources then gives no items rather
    // than a search for loose files in the parent folder.
    evolution = true;
    std::vector<std::filesystem::path> sources;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (IsPlainFolder(it->path())) sources.push_back(it->path());
    }
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& source : sources) {
      // All three names are tried in each source, whichever kind of folder it is in; the ones that
      // aren't there are skipped.
      for (const char* file : {"contacts.db", "calendar.ics", "tasks.ics"}) {
        if (IsPlainFile(source / file)) Append(items, LoadMailFile(source / file, report));
      }
    }
  }
  if (evolution) return items;
  return LoadMailFolder(path, report);
}

}  // namespace

std::vector<MailMessage> LoadEvolutionAddressBook(const std::filesystem::path& database, MailStoreReport* report) {
  std::vector<MailMessage> items;
  (void)EachMailRow(database, "SELECT vcard FROM folder_id ORDER BY rowid", report,
                    [&](const std::vector<std::string>& row) {
                      // Each row should hold one card, so only the first is kept, and a row
                      // without a complete card adds nothing.
                      std::vector<MailMessage> found = MailItemsFromVCardText(row[0]);
                      if (!found.empty()) items.push_back(std::move(found.front()));
                    });
  return items;
}

// The depth starts at 0 here and grows by one with each profile folder that is followed.
std::vector<MailMessage> LoadMailStorage(const std::filesystem::path& path, MailStoreReport* report) {
  return LoadMailStorageAt(path, report, 0);
}

}  // namespace plat::mapi
