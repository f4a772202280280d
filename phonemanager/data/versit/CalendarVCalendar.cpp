/*
 * Writes calendar items as vCalendar 1.0 text, reads such text back into items and stores text in
 * .vcs files. Both writers end in Write, where the variant decides how texts are encoded and
 * whether times must be UTC. Reading lets a versit object parse one object after another and turns
 * each calendar record into an item, filling in missing dates. Recurrence rules go through
 * BasicRecurrenceRule in both directions. File writing is a separate step that takes finished text
 * and reports the name it used.
 */
#include "phonemanager/data/versit/CalendarVCalendar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/contacts/VersitText.h"
#include "phonemanager/data/versit/VersitEncoding.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "phonemanager/data/versit/VersitRecurrence.h"
#include "platform/clock/Clock.h"
#include "platform/files/TempNames.h"
#include "platform/files/UniqueFd.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr NumberTypeMap kNoNumberTypes{-1, -1, -1, -1, -1, -1, -1};
// Bounds the search for a free file name, so that it ends even in a folder full of files with the
// same base name.
constexpr int kMaxSuffix = 1'000'000;

// The flag selects the phone dialect of the versit object. Writers leave the input empty and use
// the object only for its encoding; the reader passes the text to parse.
std::unique_ptr<CVersitObject> MakeObject(bool vObjectMarvo, std::string_view input = {}) {
  if (vObjectMarvo) return std::make_unique<CPhoneVersitObject>(kNoNumberTypes, input);
  return std::make_unique<CVersitObject>(input);
}

// A value written as it stands, kept on its one line.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // A line break inside the value would end the property, and the rest would be read as a
    // property of its own.
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

enum class Variant { Phone, Computer };

void AppendText(const CVersitObject& object, Variant variant, std::string_view name, std::string_view text,
                std::string& out) {
  // An empty text leaves out the whole property rather than writing one without a value.
  if (text.empty()) return;
  out += name;
  if (variant == Variant::Computer) {
    // Other readers take an unlabelled value for Latin-1: the page's text is
    // labelled where that would misread it.
    out += ";ENCODING=QUOTED-PRINTABLE" + PortableCharsetParameter(text) + ":" +
           object.EncodeInPlace(text, versitkind::kQuotedPrintable);
  } else if (CCalendarItem::NeedsUnicodeText(text)) {
    out += ";ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" +
           object.EncodeToBuffer(text, versitflags::kUtf8QuotedPrintable, true);
  } else {
    out += ";ENCODING=QUOTED-PRINTABLE:" + object.EncodeToBuffer(text, versitflags::kQuotedPrintable, true);
  }
  out += "\r\n";
}

std::string Write(const CCalendarItem& item, Variant variant, bool vObjectMarvo) {
  const std::unique_ptr<CVersitObject> object = MakeObject(vObjectMarvo);
  // The computer variant is in UTC whatever the settings say; only the phone variant follows the
  // setting for the connected use.
  const bool utc = variant == Variant::Computer || GetCalendarPhoneSettings().utcCompatible;
  const auto time = [&](const plat::SystemTime& t) { return CCalendarItem::FormatCalendarTime(t, utc); };
  const bool task = item.kind == CCalendarItem::kTask;
  const char* kind = task ? "VTODO" : "VEVENT";
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
  out += plat::Format("BEGIN:%s\r\n", kind);
  AppendText(*object, variant, "SUMMARY", item.summary, out);
  AppendText(*object, variant, "DESCRIPTION", item.description, out);
  AppendText(*object, variant, "LOCATION", item.location, out);
  if (!item.status.empty()) out += "STATUS:" + OneLine(item.status) + "\r\n";
  if (item.category != CCalendarItem::kNoCategory) {
    out += "CATEGORIES:" + object->EncodeInPlace(CCalendarItem::GetCategoryName(item.category), versitkind::kPlain) +
           "\r\n";
  }
  out += "DCREATED:" + time(item.created) + "\r\n";
  if (!task) {
    out += "DTSTART:" + time(item.start) + "\r\n";
    out += "DTEND:" + time(item.end) + "\r\n";
    // Only the basic rule belongs under VERSION:1.0; a rule kept in the other
    // grammar (read by an earlier version) is written in this one, or not at all.
    if (!item.recurrenceRule.empty()) {
      // The start goes along with the rule as its reference date. When no basic form exists the
      // event is still written, without an RRULE line.
      if (const std::optional<std::string> rule = BasicRecurrenceRule(item.recurrenceRule, item.start)) {
        out += "RRULE:" + OneLine(*rule) + "\r\n";
      }
    }
  } else if (item.hasDue) {
    // A task has no start or end line, and its due date is written only when one is set.
    out += "DUE:" + time(item.due) + "\r\n";
  }
  // BuildAlarmValue changes the object it is called on and the item is const, so the value is
  // built in a copy.
  CCalendarItem alarm(item);
  alarm.BuildAlarmValue();
  if (item.alarmOn) {
    // A repeat count of 0 is said: left out, a reader takes 1.
    out += "AALARM:" + alarm.alarmValue + (item.alarmRepeatCount == 0 ? ";0" : "") + "\r\n";
  }
  out += plat::Format("END:%s\r\nEND:VCALENDAR\r\n", kind);
  return out;
}

// An all-zero record is how a date that the parsed object did not give is recognised.
bool IsZero(const plat::SystemTime& t) { return t == plat::SystemTime{}; }

// The category of a CATEGORIES value: the first of its names (a list, as
// other programs write several) that is one of ours.
int RecordCategory(std::string_view value) {
  // Splits at commas and then at semicolons, so both list styles work, and trims blanks around
  // each name. In "Foo, Bar;Baz" the names are tried as Foo, Bar, Baz, and the first known one
  // wins.
  std::vector<std::string> names;
  SplitString(names, value, ',');
  for (const std::string& listed : names) {
    std::vector<std::string> parts;
    SplitString(parts, listed, ';');
    for (const std::string& part : parts) {
      std::string_view name(part);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      if (name.empty()) continue;
      const int category = CCalendarItem::ParseCategoryName(name);
      if (category != CCalendarItem::kNoCategory) return category;
    }
  }
  return CCalendarItem::kNoCategory;
}

// A single write may take only part of the text, so the loop continues from the count done so far.
// An interrupted call is repeated; a result of 0 counts as failure, as repeating it might never
// end. An empty text succeeds without a write.
bool WriteAll(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The folder of the temporary files: the temporary folder, or its subfolder
// when one is named (a plain name, never a path) and can be had.
std::filesystem::path VcsFolder(std::string_view subfolder) {
  const std::filesystem::path temp = plat::TempFolderPath();
  // The set of refused characters has an explicit length of 2 so that the NUL byte belongs to it;
  // a NUL would cut the name short when it is passed on as a C string.
  if (subfolder.empty() || subfolder == "." || subfolder == ".." ||
      subfolder.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return temp;
  }
  const std::filesystem::path folder = temp / std::string(subfolder);
  if (::mkdir(folder.c_str(), 0700) == 0) return folder;
  struct stat st {};
  // An existing entry is used only when it is a real directory owned by this user. lstat looks at
  // the entry itself, so a symbolic link to a directory does not pass. errno is tested first,
  // before lstat can change it.
  if (errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
    return folder;
  }
  return temp;
}

// A new file of the name, or the first free "<base>_<n>.vcs".
plat::UniqueFd CreateVcs(const std::filesystem::path& folder, const std::string& base,
                         std::filesystem::path& path) {
  // O_EXCL joins the existence test and the creation in one step, so no other process can take the
  // name between them. The file is readable and writable by its owner only.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int n = 0; n <= kMaxSuffix; ++n) {
    // For the base "Dinner" the names tried are "Dinner.vcs", "Dinner_1.vcs", "Dinner_2.vcs" and
    // so on. `path` is left at the last name tried.
    path = folder / (n == 0 ? base + ".vcs" : plat::Format("%s_%d.vcs", base, n));
    plat::UniqueFd fd(::open(path.c_str(), kFlags, 0600));
    // Only a name already in use is worth another attempt; an error such as a missing permission
    // would meet the next name too.
    if (fd || errno != EEXIST) return fd;
  }
  return plat::UniqueFd();
}

}  // namespace

std::string CCalendarItem::ToPhoneVCalendar(bool vObjectMarvo) const {
  return CCalendarVCalendar::ToPhoneVCalendar(*this, vObjectMarvo);
}

std::string CCalendarItem::ToVCalendar(bool vObjectMarvo) const { return CCalendarVCalendar::ToVCalendar(*this, vObjectMarvo); }

std::string CCalendarVCalendar::ToPhoneVCalendar(const CCalendarItem& item, bool vObjectMarvo) {
  return Write(item, Variant::Phone, vObjectMarvo);
}

std::string CCalendarVCalendar::ToVCalendar(const CCalendarItem& item, bool vObjectMarvo) {
  return Write(item, Variant::Computer, vObjectMarvo);
}

std::unique_ptr<CCalendarItem> CCalendarVCalendar::ItemFromRecord(const VersitCalendarRecord& r,
                                                                  const CategoryFilter& accepts,
                                                                  std::vector<std::string>* notes) {
  const int kind = r.task ? CCalendarItem::kTask : CCalendarItem::kEvent;
  int category = RecordCategory(r.category);
  // An empty filter accepts every category. A refused one costs the item only its category, not
  // its place in the result.
  if (category != CCalendarItem::kNoCategory && accepts && !accepts(kind, category)) {
    category = CCalendarItem::kNoCategory;
  }
  // The record's snooze time counts only with an alarm; otherwise the default interval is the
  // starting value. A duration text that can be read replaces either.
  plat::SystemTime snooze = r.alarmOn ? r.snoozeTime : CCalendarItem::DefaultSnoozeInterval();
  if (!r.snoozeText.empty()) {
    // The duration form ("PT9M", also the older "P9M"); a date-time some
    // phones send stays as it was read.
    if (const std::optional<plat::SystemTime> duration = CCalendarItem::SnoozeFromDuration(r.snoozeText)) {
      snooze = *duration;
    }
  }
  // A date the object does not give is the item's default (now), never
  // the all-zero record, which would be written back as a date of zero.
  const plat::SystemTime now = plat::LocalNow();
  const plat::SystemTime created = IsZero(r.created) ? now : r.created;
  if (kind == CCalendarItem::kTask) {
    return std::make_unique<CCalendarItem>("", false, category, r.description, r.summary, "", r.alarmOn,
                                           r.alarmRepeatCount, r.hasDue, r.alarmTime, snooze, created, r.due,
                                           r.location, r.status);
  }
  // Each missing end of the event borrows from the other. With only an end of 15:00 the event
  // starts and ends at 15:00; with neither, both are the current time.
  const plat::SystemTime start = IsZero(r.start) ? (IsZero(r.end) ? now : r.end) : r.start;
  const plat::SystemTime end = IsZero(r.end) ? start : r.end;
  std::string rule;
  if (!r.recurrenceRule.empty()) {
    // The rule is reduced after the start has been settled, because it is read relative to that
    // start.
    if (std::optional<std::string> basic = BasicRecurrenceRule(r.recurrenceRule, start)) {
      rule = std::move(*basic);
    } else if (notes != nullptr) {
      // The loss of a rule is reported only to a caller that passed a list; the event itself is
      // kept either way.
      notes->push_back(plat::Format("the rule \"%s\" of \"%s\" cannot be kept: the event is read without it",
                                    OneLine(r.recurrenceRule), OneLine(r.summary)));
    }
  }
  return std::make_unique<CCalendarItem>("", false, category, r.description, r.summary, rule, r.alarmOn,
                                         r.alarmRepeatCount, r.alarmTime, snooze, created, start, end, r.location,
                                         r.status);
}

CCalendarVCalendar::ReadResult CCalendarVCalendar::ReadVCalendar(std::string_view text, bool phoneDialect,
                                                                 const CategoryFilter& accepts) {
  ReadResult result;
  const std::unique_ptr<CVersitObject> reader = MakeObject(phoneDialect, text);
  // Parse must be repeated until the input is used up, as one text may hold several objects. An
  // error is collected and does not stop the loop, so later objects are still read. Objects of
  // other kinds are passed over.
  while (!reader->AtEnd()) {
    const int kind = reader->Parse();
    if (!reader->GetError().empty()) result.errors.push_back(reader->GetError());
    if (kind == versitobject::kCalendar) {
      result.items.push_back(ItemFromRecord(reader->GetCalendarRecord(), accepts, &result.notes));
    }
  }
  return result;
}

std::string CCalendarVCalendar::VcsBaseName(std::string_view nameSource) {
  std::string base;
  for (char c : nameSource) {
    // The limit counts ANSI bytes; the name may become longer when the caller converts it to
    // UTF-8.
    if (base.size() >= kMaxBaseName) break;
    const auto b = static_cast<unsigned char>(c);
    // Other characters are dropped, not replaced: "a/b:c" becomes "abc". Bytes from 0x80 up are
    // kept for the letters of the ANSI code page.
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                      c == '-' || c == '.' || c == '_' || b >= 0x80;
    if (kept) base += c;
  }
  if (base.empty()) return "untitled";
  return base;
}

bool CCalendarVCalendar::WriteVcsFile(std::string_view text, std::string_view nameSource,
                                      std::filesystem::path& fileName, std::string_view subfolder) {
  plat::UniqueFd fd;
  // An empty `fileName` asks for a new file whose path is returned in it; a given one names the
  // file to overwrite.
  if (fileName.empty()) {
    // File names are UTF-8 here; the summary's bytes are ANSI.
    const std::string base = plat::AnsiToUtf8(VcsBaseName(nameSource));
    fd = CreateVcs(VcsFolder(subfolder), base, fileName);
  } else {
    // O_TRUNC discards the previous content at once, and O_NOFOLLOW makes the call fail if the
    // name is a symbolic link. The mode applies only when the file is created.
    fd = plat::UniqueFd(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  }
  if (!fd || !WriteAll(fd.get(), text)) {
    // A file that was opened but not fully written is removed, including one the caller named, so
    // no partial calendar remains. If opening failed, nothing is deleted. The cleared name tells
    // the caller that there is no file to use.
    if (fd) ::unlink(fileName.c_str());
    fileName.clear();
    return false;
  }
  return true;
}

}  // namespace dravinsel
