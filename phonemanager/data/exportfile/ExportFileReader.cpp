/*
 * Turns a saved export into owned records in three stages: a scan of the raw bytes against the
 * size limits, the parsing into INI sections, and one conversion for each wanted part. The header
 * has to come first, because the contacts need its positions and the messages its mode. Records
 * lie under consecutive numbers from 0, and each conversion stops at the first gap. Everything is
 * gathered in a local content object that is moved to the caller at the very end, so the early
 * returns leave the caller's object alone. Lesser trouble becomes a notice and does not stop the
 * read.
 */
#include "phonemanager/data/exportfile/ExportFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/files/FileError.h"
#include "platform/files/UniqueFd.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace fs = std::filesystem;

namespace {

// The error text is optional: IsExportFile passes null because it needs only the yes or no.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Replaces number types that have no mapping by the main type. It must run after the section was
// read, since it works on the loaded entries.
void CorrectNumberTypes(CContact& contact, const ExportReadOptions& options) {
  // Without a mapping test, or when the main type itself is unmapped, there is nothing valid to
  // fall back on, and the types stay as read.
  if (!options.isNumberTypeMapped || !options.isNumberTypeMapped(numtype::kMain)) return;
  if (contact.HasOnlyPlaceholder()) return;
  for (int i = 0; i < contact.GetNumberCount(); ++i) {
    CContactNumber& entry = contact.GetNumber(i);
    if (!options.isNumberTypeMapped(entry.GetNumberType())) (void)entry.SetNumberType(numtype::kMain);
  }
}

// The sections are found through the file's own index (by name without
// regard to case, the first of a name winning), so that a file of thousands
// of contacts is neither searched from the start for each one nor indexed
// twice.
const CIniSection* FindSection(const CIniFile& file, const std::string& name) { return file.FindSection(name); }

// The value of a key of a section that may be missing ("" then).
std::string ValueOf(const CIniSection* section, const std::string& key) {
  // A key missing from an existing section gives "" too. The numbered loops below take either as
  // the end of their list.
  return section == nullptr ? std::string() : section->GetString(key, "");
}

void ReadContacts(const CIniFile& file, const ExportReadOptions& options, ExportFileContent& out) {
  // Worked out once for all contacts; out.header must be filled before this.
  const PhonebookSectionContext context = SectionContextFor(out.header.positions, options.current, options.device);
  const CIniSection* unnamed = FindSection(file, "NULL");
  // A section without NB, or with NB=0, leaves unnamedNumbers null, just as a missing section
  // does.
  if (unnamed != nullptr && unnamed->GetInt("NB", 0) != 0) {
    auto group = std::make_unique<CContact>();
    group->ReadPhonebookSection(*unnamed, context);
    CorrectNumberTypes(*group, options);
    out.unnamedNumbers = std::move(group);
  }
  // Every section the writer wrote is read back, whichever fields it has.
  for (int n = 0;; ++n) {
    // The first missing number ends the list: with sections 0, 1 and 3, only 0 and 1 are read.
    const CIniSection* section = FindSection(file, std::to_string(n));
    if (section == nullptr) break;
    auto contact = std::make_unique<CContact>();
    contact->ReadPhonebookSection(*section, context);
    CorrectNumberTypes(*contact, options);
    out.contacts.push_back(std::move(contact));
  }
}

// Cuts the directory off the name in field 6, for either kind of slash: "dir\sub/a.txt" gives
// "a.txt". A name without a slash stays whole, and one ending in a slash gives "".
std::string StoredSideName(const std::string& value) {
  std::string stored = GetField(value, 6);
  const std::size_t slash = stored.find_last_of("/\\");
  if (slash != std::string::npos) stored.erase(0, slash + 1);
  return stored;
}

void ReadMessages(const CIniFile& file, const fs::path& path, const ExportReadOptions& options,
                  ExportFileContent& out) {
  const CIniSection* sms = FindSection(file, "SMS");
  // Memories and pending actions are kept only if all four conditions hold; one that fails turns
  // every message of the file into a computer message.
  const bool keepMemories = !options.messagesIntoComputer && options.type != readtype::kRestoreReplace &&
                            options.ownFile && out.header.mode == exportmode::kProfile;
  bool heldBack = false;
  for (int n = 0;; ++n) {
    const std::string key = std::to_string(n);
    const std::string value = ValueOf(sms, key);
    if (value.empty()) break;
    const std::string side = GetField(value, 6);
    // Only the last part of the name is compared, so a different directory alone raises no notice.
    // A mismatch does not drop the message: it is still read below, from the path and number and
    // not from the stored name.
    if (!side.empty() && StoredSideName(value) != CMessageRecord::SideFileName(path, n)) {
      out.notices.push_back(plat::Format(
          "Message %d names the file \"%s\", which is not its own text file beside \"%s\"; that file was not read.",
          n, side, path.filename().string()));
    }
    auto message = std::make_unique<CMessageRecord>();
    message->ReadExportEntry(value, !keepMemories, path, n);
    const std::string action = ValueOf(sms, "Action_" + key);
    if (keepMemories) {
      // Actions are parsed only in this branch. In the other one a stored action is just noted, so
      // the message carries none over.
      if (!action.empty()) message->ParseAction(action);
    } else if (GetIntField(value, 0) != 0 || !action.empty()) {
      heldBack = true;
    }
    out.messages.push_back(std::move(message));
  }
  // One notice serves for however many messages were affected.
  if (heldBack) {
    out.notices.push_back(
        "Messages of this file that were kept in the phone's memories or waiting to be sent were imported into the "
        "computer; none of them will be sent or stored on the phone.");
  }
}

void ReadCalls(const CIniFile& file, ExportFileContent& out) {
  const CIniSection* dial = FindSection(file, "DIAL");
  int unreadable = 0;
  for (int n = 0;; ++n) {
    const std::string value = ValueOf(dial, std::to_string(n));
    if (value.empty()) break;
    std::optional<CCallJournalRecord> call = CCallJournalRecord::ParseValue(value, n);
    if (!call) {
      ++unreadable;
      continue;
    }
    out.calls.push_back(std::make_unique<CCallJournalRecord>(std::move(*call)));
  }
  if (unreadable > 0) {
    out.notices.push_back(plat::Format("%d line(s) of the call journal could not be read and were left out.",
                                       unreadable));
  }
}

void ReadCalendar(const CIniFile& file, const ExportParts& parts, ExportFileContent& out) {
  const CIniSection* calendar = FindSection(file, "VCALENDAR");
  for (int n = 0;; ++n) {
    const std::string value = ValueOf(calendar, std::to_string(n));
    if (value.empty()) break;
    auto item = std::make_unique<CCalendarItem>(CCalendarItem::FromExportValue(value));
    // Events and tasks share one numbering, so each entry must be parsed before its kind is known.
    // Any kind other than kEvent is treated as a task.
    const bool wanted = item->kind == CCalendarItem::kEvent ? parts.events : parts.tasks;
    if (wanted) out.calendar.push_back(std::move(item));
  }
}

}  // namespace

// Reads the file through once in fixed memory, before the INI parser loads it. On false,
// *unreadable tells a failed open or read (true) from an exceeded limit (false); it must not be
// null, while error may be.
bool CExportFileReader::CheckBounds(const fs::path& path, std::string* error, bool* unreadable) {
  *unreadable = false;
  plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // errno is stored at once, before building the message can overwrite it.
    plat::SetLastError(plat::ErrorForPath(errno, path));
    *unreadable = true;
    SetError(error, plat::Format("The file \"%s\" cannot be opened: %s.", path.string(),
                                 plat::ErrorText(plat::LastError())));
    return false;
  }
  std::uint64_t total = 0;
  // Length so far of the line still open at the end of the last read, carried into the next one.
  std::size_t line = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A signal interrupted the read before any data came; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      plat::SetLastError(plat::ErrorForPath(errno, path));
      *unreadable = true;
      SetError(error, plat::Format("The file \"%s\" cannot be read: %s.", path.string(),
                                   plat::ErrorText(plat::LastError())));
      return false;
    }
    // A last line without a line end needs no extra check, as its length was tested after the read
    // that brought it. An empty file passes.
    if (n == 0) return true;
    total += static_cast<std::uint64_t>(n);
    // Counted while reading, so growth during the scan is noticed. A file of exactly the limit
    // passes.
    if (total > kMaxFileBytes) {
      SetError(error, plat::Format("The file \"%s\" was not read: it is larger than %u MB.", path.string(),
                                   static_cast<unsigned>(kMaxFileBytes >> 20)));
      return false;
    }
    // A line inside one read is shorter than the read and so within the
    // limit: only the line running into the read (up to its first line
    // end) and the one running out of it are counted, found with memchr.
    static_assert(sizeof buffer < kMaxLineBytes);
    const std::size_t got = static_cast<std::size_t>(n);
    const char* lf = static_cast<const char*>(std::memchr(buffer, '\n', got));
    // A carriage return counts only if it comes before the first line feed, so the search stops
    // there; the earlier of the two ends the line.
    const char* cr = static_cast<const char*>(std::memchr(buffer, '\r', lf != nullptr ? static_cast<std::size_t>(lf - buffer) : got));
    const char* first = cr != nullptr ? cr : lf;
    if (first == nullptr) {
      line += got;
    } else {
      // Completes the carried line: 100 bytes from before and a line end at offset 5 make 105. If
      // that is too long, the value is kept for the check below and not replaced by the tail.
      line += static_cast<std::size_t>(first - buffer);
      if (line <= kMaxLineBytes) {
        const char* lastLf = static_cast<const char*>(::memrchr(buffer, '\n', got));
        const char* from = lastLf != nullptr ? lastLf + 1 : buffer;
        // Looks only behind the last line feed, so the later of the two wins. In the 9 bytes
        // "ab\ncd\refg" the line feed is at 2 and the carriage return at 5, which leaves 9 - 6 = 3
        // open bytes. One of them exists here, so last is not null.
        const char* lastCr = static_cast<const char*>(::memrchr(from, '\r', got - static_cast<std::size_t>(from - buffer)));
        const char* last = lastCr != nullptr ? lastCr : lastLf;
        line = got - static_cast<std::size_t>(last + 1 - buffer);
      }
    }
    if (line > kMaxLineBytes) {
      SetError(error, plat::Format("The file \"%s\" was not read: it holds a line longer than %u MB.",
                                   path.string(), static_cast<unsigned>(kMaxLineBytes >> 20)));
      return false;
    }
  }
}

ExportReadStatus CExportFileReader::Read(const fs::path& path, const ExportReadOptions& options,
                                         ExportFileContent& out, std::string* error) {
  bool unreadable = false;
  if (!CheckBounds(path, error, &unreadable)) {
    return unreadable ? ExportReadStatus::CannotOpen : ExportReadStatus::Refused;
  }
  CIniFile file(path);
  if (!file.Open(false)) {
    SetError(error, plat::Format("The file \"%s\" cannot be opened: %s.", path.string(),
                                 plat::ErrorText(plat::LastError())));
    return ExportReadStatus::CannotOpen;
  }
  ExportFileContent content;
  content.header = ReadExportHeader(file);
  // Tested before the damage notice and the conversions, so a foreign file is turned away without
  // either.
  if (content.header.version != 1) {
    SetError(error, plat::Format("The file \"%s\" is not an export file of this program.", path.string()));
    return ExportReadStatus::NotThisFormat;
  }
  if (file.IsDamaged()) {
    content.notices.push_back(
        plat::Format("The file \"%s\" is damaged; what could be read of it was taken.", path.string()));
  }
  ExportParts parts = PartsOfReadType(options.type);
  if (options.only) {
    // The caller's choice can only narrow the read type: contacts and calls by type, with contacts
    // and messages chosen, leaves contacts.
    parts.contacts = parts.contacts && options.only->contacts;
    parts.messages = parts.messages && options.only->messages;
    parts.calls = parts.calls && options.only->calls;
    parts.events = parts.events && options.only->events;
    parts.tasks = parts.tasks && options.only->tasks;
  }
  if (parts.contacts) ReadContacts(file, options, content);
  if (parts.messages) ReadMessages(file, path, options, content);
  if (parts.calls) ReadCalls(file, content);
  if (parts.events || parts.tasks) ReadCalendar(file, parts, content);
  out = std::move(content);
  return ExportReadStatus::Read;
}

// Applies the same limits and version test as Read but converts no records. A damaged file still
// counts if its header can be read; a file that cannot be opened and one over the limits both give
// false.
bool CExportFileReader::IsExportFile(const fs::path& path) {
  bool unreadable = false;
  if (!CheckBounds(path, nullptr, &unreadable)) return false;
  CIniFile file(path);
  return file.Open(false) && ReadExportHeader(file).version == 1;
}

}  // namespace dravinsel
