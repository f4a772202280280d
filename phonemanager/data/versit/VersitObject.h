#pragma once
// CVersitObject: reads vCard 2.1 and 3.0 and vCalendar 1.0 and iCalendar 2.0
// objects from a text, one per Parse call, into a contact (CContact) or a
// calendar record (VersitCalendarRecord.h), and carries the value encoders
// every writer uses (through the object, so that the phone's dialect,
// CPhoneVersitObject, can change them).
//
// Reading is line-oriented and lenient about what it does not know. A
// property's name is the part of the line before the first ';' or ':',
// compared whole and without regard to case, after a group prefix
// ("item1.TEL"); the parameters after it are read as parameters: ENCODING
// (QUOTED-PRINTABLE, BASE64 or B), CHARSET (UTF-8, the ISO-8859 and Windows
// pages and others iconv knows), TYPE lists ("TYPE=cell,voice", or the bare
// words of 2.1: "TEL;CELL;VOICE"), TZID and VALUE; a quoted parameter value
// may hold ':' and ';'. Whatever is not known is ignored. A folded line (a
// line break followed by a blank) is unfolded by removing the line break and
// that one blank, as our writers fold anywhere in a value: what they write
// reads back byte for byte. A quoted-printable soft line break ("=" at the
// end of a line) continues the value; a Base64 value runs until an empty line
// or a line that holds a ':' (the next property, for writers that leave the
// empty line out).
//
// Grammars by VERSION: vCard 3.0 and 4.0 and iCalendar 2.0 escape with a
// backslash ("\n" a line break, "\,", "\;", "\\"), undone in every value
// and field, and their values without CHARSET are UTF-8 (taken as the ANSI
// page's bytes when they are not valid UTF-8); vCard 2.1 and vCalendar 1.0
// know only "\;". The VERSION of a VCALENDAR holds for each of its events
// and tasks, read one per Parse call.
//
// Calendars: a VTIMEZONE block of the VCALENDAR defines the zone its TZID
// names, and times given with that TZID are converted from it to local time
// (a TZID without its block names a zone of the system's zone files,
// platform/clock/NamedZone.h; one that neither defines leaves the time as it
// stands, local). A date alone (VALUE=DATE, "20241224") is that day at
// 00:00 local. An empty date is no date: an empty DUE gives no due date. The
// first VALARM block of an event or task gives its alarm: a TRIGGER relative
// to the start (or with RELATED=END to the end; a task without start: to its
// due date), or an absolute one; REPEAT and DURATION give the repeat count
// and the snooze. DURATION of an event without DTEND gives its end.
//
// Nesting: a BEGIN other than BEGIN:VCALENDAR opens a level, and properties
// of nested objects are ignored (an AGENT's vCard adds nothing to the outer
// contact). A BEGIN:VCARD, VEVENT or VTODO inside an object that is not an
// AGENT's value starts the next object: the current one ends there.
//
// Failure modes (GetError says which, naming the property; the text after a
// malformed object is still read by the next Parse call):
//  - an object without its END: a contact yields what was read (result 1,
//    as a text cut short still holds that much), a calendar object nothing
//    (0); the cursor stays at the next object's BEGIN when there is one;
//  - a quoted-printable escape that is not "=" and two hex digits: the "="
//    is kept as it stands and the object is still read;
//  - a line longer than kMaxLineBytes or a property longer than
//    kMaxPropertyBytes: the object yields nothing (0);
//  - objects nested more than kMaxNesting deep: the object yields nothing.
//  - a UTF-8 value (CHARSET=UTF-8) holding characters the ANSI page lacks:
//    '?' stands for them, the object is still read, and the error names the
//    property, so that the user is told.
// Reading costs time in proportion to the text however it is malformed: an
// object nested too deep is read again from its first inner object, at most
// kMaxNesting times, and error texts count lines as the reader goes.
// The object reads its own copy of the input text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/versit/VersitCalendarRecord.h"
#include "phonemanager/data/versit/VersitTimeZone.h"
#include "platform/clock/NamedZone.h"
#include "platform/text/CodePage.h"

namespace dravinsel {

// Property kinds of the recognition.
namespace versitprop {
inline constexpr int kUnknown = 0;
inline constexpr int kBegin = 1;
inline constexpr int kVersion = 2;
inline constexpr int kFullName = 3;
inline constexpr int kName = 4;
inline constexpr int kAddress = 5;
inline constexpr int kTel = 7;
inline constexpr int kEmail = 8;
inline constexpr int kUrl = 9;
inline constexpr int kOrg = 10;
inline constexpr int kNote = 11;
inline constexpr int kEnd = 12;
// 13 to 20: the phone's extension properties (PhoneVersitObject.h).
inline constexpr int kPhoto = 21;
inline constexpr int kCategories = 22;
inline constexpr int kDescription = 23;
inline constexpr int kDue = 24;
inline constexpr int kStart = 25;
inline constexpr int kEndTime = 26;
inline constexpr int kSummary = 27;
inline constexpr int kAlarm = 29;
inline constexpr int kRecurrence = 30;
inline constexpr int kCreated = 31;
inline constexpr int kBirthday = 32;
inline constexpr int kLocation = 33;
inline constexpr int kStatus = 34;
}  // namespace versitprop

// Results of Parse.
namespace versitobject {
inline constexpr int kNothing = 0;
inline constexpr int kContact = 1;
inline constexpr int kCalendar = 2;
}  // namespace versitobject

class CVersitObject {
 public:
  static constexpr std::size_t kMaxLineBytes = 1 << 20;
  static constexpr std::size_t kMaxPropertyBytes = 8 << 20;
  static constexpr int kMaxNesting = 16;

  explicit CVersitObject(std::string_view input);
  virtual ~CVersitObject();
  CVersitObject(const CVersitObject&) = delete;
  CVersitObject& operator=(const CVersitObject&) = delete;

  // Reads the next object: 0 nothing usable, 1 a contact, 2 a calendar
  // record. Whatever the previous call left is dropped first.
  virtual int Parse();
  // True when no text is left to read.
  [[nodiscard]] bool AtEnd() const { return pos_ >= input_.size(); }
  // Why the last object was malformed, "" when it was not.
  [[nodiscard]] const std::string& GetError() const { return error_; }
  // The contact of the last Parse (nullptr when there is none or it was
  // taken).
  [[nodiscard]] std::unique_ptr<CContact> TakeContact() { return std::move(contact_); }
  [[nodiscard]] const CContact* GetContact() const { return contact_.get(); }
  // The calendar record of the last Parse that gave 2.
  [[nodiscard]] const VersitCalendarRecord& GetCalendarRecord() const { return calendar_; }
  [[nodiscard]] const std::string& GetVCardVersion() const { return vCardVersion_; }
  [[nodiscard]] const std::string& GetCalendarVersion() const { return calendarVersion_; }

  // Drops a held contact, clears the per-object state.
  void Reset();

  // Encoders, with the object's escape flag.
  [[nodiscard]] virtual std::string EncodeInPlace(std::string_view text, int kind) const;
  [[nodiscard]] virtual std::string EncodeToBuffer(std::string_view text, int flags, bool fromAnsi) const;
  [[nodiscard]] virtual int Hook() const { return 0; }
  [[nodiscard]] virtual std::string Encode(std::string_view text, int flags, bool fromAnsi) const {
    return EncodeToBuffer(text, flags, fromAnsi);
  }
  // Property lines of the contact writer. The plain object: the number's
  // TEL line by its type ("TEL;CELL;VOICE:..."), and no caller-group,
  // ringtone or picture line.
  [[nodiscard]] virtual std::string BuildTelLine(const CContactNumber& entry) const;
  [[nodiscard]] virtual std::string BuildGroupLine(std::string_view groupId) const;
  [[nodiscard]] virtual std::string BuildRingtoneLine(std::string_view ringtoneId, std::string_view list) const;
  [[nodiscard]] virtual std::string BuildPictureLine(std::string_view line) const;

  [[nodiscard]] bool EscapesSemicolons() const { return escape_; }
  // Field n (from 0) of a ';'-separated value; a ';' after '\' does not
  // separate. Empty when the value has fewer fields.
  [[nodiscard]] static std::string GetField(std::string_view value, std::size_t n);
  // In the dialect that escapes semicolons, every "\;" of the text becomes
  // ';'; otherwise the text as it is.
  [[nodiscard]] std::string Unescape(std::string_view text) const;

 protected:
  CVersitObject(std::string_view input, bool escapeSemicolons);

  virtual void DispatchProperty();
  virtual void RecogniseProperty();
  virtual void OnFullName();
  virtual void OnName();
  virtual void OnTel();

  // The current property, for the dispatchers.
  [[nodiscard]] const std::string& NamePart() const { return namePart_; }
  [[nodiscard]] const std::string& NamePartUpper() const { return namePartUpper_; }
  [[nodiscard]] const std::string& Value() const { return value_; }
  // The line as read: name part and the undecoded value.
  [[nodiscard]] std::string WholeLine() const { return namePart_ + rawValue_; }
  [[nodiscard]] int Kind() const { return kind_; }
  void SetKind(int kind) { kind_ = kind; }
  // Properties of the object itself (not of a nested one, not outside).
  [[nodiscard]] bool AtObjectLevel() const { return depth_ == 1; }
  [[nodiscard]] CContact* Contact() { return contact_.get(); }
  void SetVoiceMemo() { voiceMemo_ = true; }
  // A field of the decoded value of N or ADR (escaped semicolons undone).
  [[nodiscard]] std::string DecodedField(std::size_t n);
  // The value decoded as the base dispatcher decodes it.
  [[nodiscard]] std::string DecodeText(std::string_view raw);
  // A UTF-8 value in the ANSI page; a character the page lacks is '?' and
  // sets the error.
  [[nodiscard]] std::string Utf8ValueToAnsi(std::string_view utf8);
  // True when the property is `name` (upper case), its group left aside.
  [[nodiscard]] bool HasProperty(std::string_view name) const { return propertyName_ == name; }
  // The property's name in upper case, without its group.
  [[nodiscard]] const std::string& PropertyNameUpper() const { return propertyName_; }
  // True when `word` (upper case) is one of the property's types: a bare
  // parameter of 2.1 ("TEL;CELL"), an item of a TYPE list ("TYPE=cell,voice",
  // "TYPE=CELL;TYPE=VOICE"), or PREF given as a parameter of its own ("PREF=1").
  [[nodiscard]] bool HasTypeWord(std::string_view word) const;
  // The value of the parameter `name` (upper case), without its quotes.
  [[nodiscard]] std::optional<std::string> Parameter(std::string_view name) const;
  // The object is written in the backslash grammar (vCard 3.0 and later,
  // iCalendar 2.0).
  [[nodiscard]] bool BackslashGrammar() const;
  void SetError(std::string text);

 private:
  [[nodiscard]] bool ReadProperty();
  [[nodiscard]] int Finish();
  void ReadValue();
  [[nodiscard]] bool TakeLineBreak();
  [[nodiscard]] bool NextLineIsProperty() const;
  void Append(char c);
  void OnBegin(std::string_view type);
  void OnEnd(std::string_view value);
  void DispatchContact();
  void DispatchCalendar();
  void OnAddress();
  void OnEmail();
  void OnPhoto();
  void OnAlarm();
  void FailObject(std::string why, std::size_t resumeAt);
  [[nodiscard]] std::string ObjectName() const;
  // The 1-based number of the line that holds `offset`.
  [[nodiscard]] std::size_t LineOf(std::size_t offset) const;
  [[nodiscard]] std::string PropertyName() const;
  [[nodiscard]] std::string DecodeQuotedPrintable(std::string_view text);
  void ReadParameters();
  [[nodiscard]] std::string DecodeCharset(std::string_view text);
  [[nodiscard]] std::string UnescapeForVersion(std::string_view text) const;
  // A date-time value of the calendar: empty is no date; TZID applied.
  [[nodiscard]] plat::SystemTime CalendarTime(std::string_view text) const;
  [[nodiscard]] const VersitTimeZone* FindZone(std::string_view id) const;
  [[nodiscard]] const plat::NamedZone* SystemZone(const std::string& id) const;
  void OnZoneProperty();
  void OnAlarmComponentProperty();
  [[nodiscard]] std::string OrganisationValue();
  void FinishCalendarRecord();

  std::string input_;
  std::size_t pos_ = 0;
  std::size_t propertyStart_ = 0;
  std::size_t objectStart_ = 0;
  bool escape_ = false;
  // The line number of the place last named (see LineOf).
  mutable std::size_t lineMarkOffset_ = 0;
  mutable std::size_t lineMarkLine_ = 1;

  // The current property.
  std::string namePart_;
  std::string namePartUpper_;
  std::string rawValue_;
  std::string value_;
  std::size_t lineBytes_ = 0;
  bool overlong_ = false;
  int kind_ = versitprop::kUnknown;
  int encoding_ = 1;  // 1 none, 8 BASE64, 16 QUOTED-PRINTABLE
  int charset_ = 1;   // 1 default, 2 8BIT, 32 UTF-8
  plat::CodePageId charsetPage_ = 0;  // another CHARSET's page, 0 none
  std::string propertyName_;          // upper case, without group
  std::vector<std::pair<std::string, std::string>> parameters_;  // upper-case name, value
  std::vector<std::string> typeWords_;                             // upper case

  // The VCALENDAR around the objects, kept from one Parse call to the next.
  bool insideCalendar_ = false;
  std::string outerCalendarVersion_ = "1.0";
  std::vector<VersitTimeZone> zones_;
  // Zones of the system's zone files named by TZID without a block, as looked up.
  mutable std::vector<std::pair<std::string, std::optional<plat::NamedZone>>> systemZones_;
  int zoneDepth_ = 0;  // inside a block of the VCALENDAR that is no object (VTIMEZONE and others)
  bool readingZone_ = false;
  bool readingObservance_ = false;
  // The current object's first VALARM.
  bool inAlarm_ = false;
  bool alarmTaken_ = false;
  std::optional<std::int64_t> triggerSeconds_;  // a relative TRIGGER
  bool triggerFromEnd_ = false;
  std::optional<std::int64_t> durationSeconds_;  // the event's DURATION

  // The current object.
  std::string calendarVersion_ = "1.0";
  std::string vCardVersion_ = "2.1";
  bool done_ = false;
  bool failed_ = false;
  bool calendarMode_ = false;
  bool missingEnd_ = false;
  bool lastWasAgent_ = false;  // the property before was an AGENT whose value follows
  int depth_ = 0;
  std::size_t nestedBegin_ = std::string_view::npos;  // where the first nested BEGIN started
  bool voiceMemo_ = false;
  std::string objectType_;  // VCARD, VEVENT, VTODO
  std::string error_;
  std::unique_ptr<CContact> contact_;
  VersitCalendarRecord calendar_;
};

}  // namespace dravinsel
