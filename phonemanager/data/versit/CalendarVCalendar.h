#pragma once
// CCalendarVCalendar: a calendar item (CCalendarItem) as one vCalendar 1.0
// object and back, and the temporary .vcs files handed to other programs
// when items are dragged out of a calendar list.
//
// Writing, in two variants:
//  - ToPhoneVCalendar, sent to the phone: times in UTC with a trailing Z
//    when the phone takes UTC (CalendarPhoneSettings.h), else local without
//    Z; SUMMARY, DESCRIPTION and LOCATION quoted-printable, as UTF-8 with
//    CHARSET=UTF-8 when the text needs Unicode;
//  - ToVCalendar, for .vcs files and the clipboard: times always in UTC,
//    the texts quoted-printable with soft line breaks.
// Both go through the phone's dialect (';' escaped) when the phone speaks it
// (VObjectMarvo), else through the plain versit object. The alarm value's
// time follows the phone's UTC setting in both (CCalendarItem::BuildAlarmValue).
// STATUS and RRULE are written as they stand, but always as one line (a
// line break inside becomes a blank): no text of an item adds properties.
// RRULE is always the basic rule of vCalendar 1.0 (VersitRecurrence.h): a
// rule the item still holds in iCalendar's grammar is turned into it, or
// left out when it cannot be.
//
// Reading: the versit parser's record (VersitCalendarRecord.h) becomes an
// event or a task; UTC times are converted to local time; a snooze given as
// a duration ("PT9M", or the older "P9M") becomes today's date with that
// time of day; a category the phone does not accept for the item's kind
// becomes -1 (of a list of categories, the first one we know counts); dates
// the object lacks take the item's defaults, never zero; an iCalendar rule
// becomes the basic rule or is dropped with a note; the phone id, the
// in-phone flag and the task text are left empty (callers set them).
//
// Temporary files (WriteVcsFile): in the user's private temporary folder
// (platform/files/TempNames.h), or its subfolder (for dragging "dvz_ole"),
// named after the summary ("<name>.vcs", then "<name>_1.vcs", ... without
// end), created exclusively, never through a link, readable only by the
// user. A name already given is rewritten in place.
//
// Failure modes: the writers cannot fail. ReadVCalendar reports each
// malformed object by its error text and reads on. WriteVcsFile returns
// false and clears the file name when the file cannot be made or written.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/data/versit/VersitCalendarRecord.h"

namespace dravinsel {

class CCalendarVCalendar {
 public:
  static constexpr std::size_t kMaxBaseName = 100;

  // Whether the phone accepts a category (index 0-16) for an item kind
  // (CCalendarItem::kEvent or kTask); none: every category is accepted.
  using CategoryFilter = std::function<bool(int kind, int category)>;

  struct ReadResult {
    std::vector<std::unique_ptr<CCalendarItem>> items;
    std::vector<std::string> errors;  // one per malformed object
    // What was read but cannot be kept (a recurrence rule the item cannot
    // hold), one line each, for the caller's trace.
    std::vector<std::string> notes;
  };

  [[nodiscard]] static std::string ToPhoneVCalendar(const CCalendarItem& item, bool vObjectMarvo);
  [[nodiscard]] static std::string ToVCalendar(const CCalendarItem& item, bool vObjectMarvo);

  // Dates the record lacks take the item's default (now; an event's end its
  // start); a recurrence rule of iCalendar becomes the basic rule, or is
  // dropped with a line in `notes` when the item cannot hold it.
  [[nodiscard]] static std::unique_ptr<CCalendarItem> ItemFromRecord(const VersitCalendarRecord& record,
                                                                     const CategoryFilter& accepts = {},
                                                                     std::vector<std::string>* notes = nullptr);
  // Every event and task of a text (objects one after the other), read
  // through the phone's dialect when asked. Contacts in the text are skipped.
  [[nodiscard]] static ReadResult ReadVCalendar(std::string_view text, bool phoneDialect,
                                                const CategoryFilter& accepts = {});

  // Writes the text (without terminator) as a .vcs file. With an empty file
  // name one is made from `nameSource` in the temporary folder (or its
  // `subfolder`, when that can be had). True when written.
  [[nodiscard]] static bool WriteVcsFile(std::string_view text, std::string_view nameSource,
                                         std::filesystem::path& fileName, std::string_view subfolder = {});
  // The base name of a .vcs file for a summary: 0-9, A-Z, a-z, blank, '-',
  // '.', '_' and bytes from 0x80 kept (at most 100), "untitled" for none.
  [[nodiscard]] static std::string VcsBaseName(std::string_view nameSource);
};

}  // namespace dravinsel
