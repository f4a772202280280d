/*
 * Reads the objects of a versit text one at a time: each call of Parse goes on from `pos_`, where
 * the last one stopped. ReadProperty collects one property; at its colon RecogniseProperty sets
 * the kind and encoding that decide how the rest of the value is read, and DispatchProperty hands
 * the result to the contact, the calendar record, an alarm or a time zone. Finish then completes
 * the object and names its sort. Reset clears what belongs to one object, while the calendar's
 * version, its zones and the reading position live on to the next call.
 */
#include "phonemanager/data/versit/VersitObject.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/versit/VersitEncoding.h"
#include "platform/clock/Clock.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"

namespace dravinsel {
namespace {

constexpr int kEncodingNone = 1;
constexpr int kEncodingBase64 = 8;
constexpr int kEncodingQuotedPrintable = 16;
constexpr int kCharsetDefault = 1;
constexpr int kCharset8Bit = 2;
constexpr int kCharsetUtf8 = 32;
// Dates of a zone beyond this number are dropped, which bounds the memory one text can claim.
constexpr std::size_t kMaxZoneDates = 1000;
// Once this many names are remembered, a further zone name counts as unknown.
constexpr std::size_t kMaxSystemZones = 16;

// Changes ASCII letters only and keeps the length. ReadParameters relies on that when it uses
// offsets of the upper-case name part in the original one.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The result points into the argument, so it must not outlive the text it came from.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsObjectType(std::string_view type) { return type == "VCARD" || type == "VEVENT" || type == "VTODO"; }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The property names and their kinds.
struct KindTest {
  std::string_view name;
  int kind;
};
// The whole name is compared, so the order of the entries does not matter. DURATION and the
// properties of alarms and time zones are missing here on purpose of the dispatch: they stay
// kUnknown and are picked by `propertyName_`.
constexpr KindTest kKindTests[] = {
    {"BEGIN", versitprop::kBegin},         {"VERSION", versitprop::kVersion},
    {"FN", versitprop::kFullName},         {"DESCRIPTION", versitprop::kDescription},
    {"LOCATION", versitprop::kLocation},   {"N", versitprop::kName},
    {"ADR", versitprop::kAddress},         {"TEL", versitprop::kTel},
    {"EMAIL", versitprop::kEmail},         {"URL", versitprop::kUrl},
    {"ORG", versitprop::kOrg},             {"NOTE", versitprop::kNote},
    {"CATEGORIES", versitprop::kCategories}, {"DUE", versitprop::kDue},
    {"DTSTART", versitprop::kStart},       {"DTEND", versitprop::kEndTime},
    {"SUMMARY", versitprop::kSummary},     {"AALARM", versitprop::kAlarm},
    {"RRULE", versitprop::kRecurrence},    {"DCREATED", versitprop::kCreated},
    {"BDAY", versitprop::kBirthday},       {"STATUS", versitprop::kStatus},
    {"PHOTO", versitprop::kPhoto},         {"END", versitprop::kEnd},
    {"CREATED", versitprop::kCreated},  // iCalendar's name of DCREATED
};

// Bare parameter words of 2.1 that are encodings, not types.
bool IsEncodingWord(std::string_view word) {
  // ReadParameters files such a word as an ENCODING, so that "PHOTO;BASE64:" is read like
  // "PHOTO;ENCODING=BASE64:".
  return word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "8BIT" || word == "7BIT" || word == "B";
}

// The code page a CHARSET parameter names; 0 for UTF-8, ASCII and pages not
// known (their bytes are taken as they stand).
plat::CodePageId CharsetCodePage(std::string_view name) {
  struct NamedPage {
    std::string_view name;
    plat::CodePageId page;
  };
  static constexpr NamedPage kPages[] = {
      {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},
      {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},
      {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"LATIN1", 28591},
      {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252}, {"WINDOWS-1253", 1253},
      {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255}, {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257},
      {"CP1250", 1250},       {"CP1251", 1251},       {"CP1252", 1252},       {"SHIFT_JIS", 932},
      {"SJIS", 932},          {"GB2312", 936},        {"GBK", 936},           {"BIG5", 950},
      {"KOI8-R", 20866},      {"EUC-KR", 949},
  };
  for (const NamedPage& p : kPages) {
    if (p.name == name) return p.page;
  }
  return 0;
}

std::string_view Unquote(std::string_view text) {
  // Blanks outside the quotes go, those inside stay. The length test keeps a single '"' from
  // counting as both the opening and the closing one.
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// Splits at `separator` outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
  // There is at least one part, even for an empty text, so a caller may use the first without
  // asking. After a quote that is never closed, the rest is one part.
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == separator && !quoted) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool IsZeroTime(const plat::SystemTime& t) { return t == plat::SystemTime{}; }

// A time moved by a number of seconds; the all-zero record when it cannot be.
plat::SystemTime ShiftTime(const plat::SystemTime& t, std::int64_t seconds) {
  // Going through the file time carries over days, months and years: 23:50 moved by 1200 seconds
  // is 00:10 of the next day.
  const auto ft = plat::ToFileTime(t);
  if (!ft) return {};
  const std::int64_t moved =
      static_cast<std::int64_t>(*ft) + seconds * static_cast<std::int64_t>(plat::kFileTimeTicksPerSecond);
  if (moved < 0) return {};
  return plat::ToSystemTime(static_cast<plat::FileTime>(moved)).value_or(plat::SystemTime{});
}

// A signed iCalendar duration ("-PT15M", "P1D") in seconds.
std::optional<std::int64_t> SignedDuration(std::string_view text) {
  // The sign is taken off here and put back on the result, so "-PT15M" gives -900.
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::optional<std::int64_t> seconds = CCalendarItem::ParseDuration(text);
  if (!seconds) return std::nullopt;
  return negative ? -*seconds : *seconds;
}

// Parameter words that make an EMAIL line something other than an
// Internet address.
constexpr std::string_view kOtherEmailTypes[] = {"AOL", "APPLELINK", "ATTMAIL", "CIS", "EWORLD", "IBMMAIL",
                                                 "MCIMAIL", "POWERSHARE", "PRODIGY", "TLX", "X400"};

}  // namespace

CVersitObject::CVersitObject(std::string_view input) : CVersitObject(input, false) {}

// `escapeSemicolons` governs the encoders and Unescape. DecodeText does not look at it, but goes
// by the version of the object.
CVersitObject::CVersitObject(std::string_view input, bool escapeSemicolons)
    : input_(input), escape_(escapeSemicolons) {}

CVersitObject::~CVersitObject() = default;

// `pos_`, `insideCalendar_`, the zones and the outer version are left alone on purpose: the second
// event of a VCALENDAR still needs them. Clearing them here would make Parse start over or lose
// the TZIDs.
void CVersitObject::Reset() {
  contact_.reset();
  done_ = false;
  failed_ = false;
  missingEnd_ = false;
  lastWasAgent_ = false;
  depth_ = 0;
  nestedBegin_ = std::string_view::npos;
  kind_ = versitprop::kUnknown;
  encoding_ = kEncodingNone;
  charset_ = kCharsetDefault;
  charsetPage_ = 0;
  vCardVersion_ = "2.1";
  // The events of one VCALENDAR share its VERSION.
  calendarVersion_ = insideCalendar_ ? outerCalendarVersion_ : "1.0";
  calendarMode_ = insideCalendar_;
  calendar_ = VersitCalendarRecord{};
  inAlarm_ = false;
  alarmTaken_ = false;
  triggerSeconds_.reset();
  triggerFromEnd_ = false;
  durationSeconds_.reset();
  voiceMemo_ = false;
  objectType_.clear();
  error_.clear();
}

// --- reading ---------------------------------------------------------------

int CVersitObject::Parse() {
  Reset();
  if (AtEnd()) return versitobject::kNothing;
  // Reads on until OnBegin has opened an object. Outside a calendar, only the VCALENDAR lines
  // themselves may stand before it; inside one, its header lines and time zones are passed or
  // taken in on the way.
  for (;;) {
    const bool more = ReadProperty();
    if (kind_ == versitprop::kBegin && depth_ == 1) break;
    const bool wrapper = (kind_ == versitprop::kBegin || kind_ == versitprop::kEnd) &&
                         Upper(Trim(rawValue_)) == "VCALENDAR";
    if (!wrapper && !calendarMode_) return versitobject::kNothing;
    if (!more) return versitobject::kNothing;
  }
  // Outside a calendar OnBegin opens a block of whatever name, so the type is tested here.
  if (!IsObjectType(objectType_)) return versitobject::kNothing;
  // The contact must exist before the next property is read, since DispatchProperty tells a vCard
  // from a calendar object by `contact_` being set.
  if (objectType_ == "VCARD") contact_ = std::make_unique<CContact>();
  while (!done_ && !failed_ && !AtEnd()) (void)ReadProperty();
  return Finish();
}

int CVersitObject::Finish() {
  if (failed_) {
    contact_.reset();
    return versitobject::kNothing;
  }
  if (!done_) {
    // The text ended inside the object. An inner object that never closed
    // may well be the next object of the text: read it next.
    if (nestedBegin_ != std::string_view::npos) pos_ = nestedBegin_;
    SetError(plat::Format("%s ends without END:%s", ObjectName(), objectType_));
    missingEnd_ = true;
  }
  if (contact_ != nullptr) {
    // A card whose full name is still empty gets one from SetFullName without an argument.
    if (contact_->GetFullName().empty()) contact_->SetFullName();
    return versitobject::kContact;
  }
  // A contact without its END is still handed out, but a calendar item is not: a cut-off event
  // gives no record.
  if (missingEnd_ || voiceMemo_) return versitobject::kNothing;
  FinishCalendarRecord();
  return versitobject::kCalendar;
}

// What only the whole object tells: the end an event's DURATION gives, and
// the time of an alarm set relative to the start, the end or the due date.
void CVersitObject::FinishCalendarRecord() {
  VersitCalendarRecord& r = calendar_;
  r.version = calendarVersion_;
  // DTEND goes before DURATION: the duration counts only when no end was read and there is a start
  // to add it to. A start at 09:00 with "PT1H" ends at 10:00.
  if (durationSeconds_ && IsZeroTime(r.end) && !IsZeroTime(r.start)) r.end = ShiftTime(r.start, *durationSeconds_);
  // This has to follow the line above, because an alarm relative to the end may need the end just
  // worked out.
  if (triggerSeconds_) {
    // The base is the start, or with RELATED=END the due date of a task or the end of an event. A
    // task without that base falls back to its due date, and an alarm relative to a missing end
    // falls back to the start. A start at 10:00 and a trigger of -900 seconds give 09:45.
    plat::SystemTime base = triggerFromEnd_ ? (r.task ? r.due : r.end) : r.start;
    if (IsZeroTime(base) && r.task) base = r.due;
    if (IsZeroTime(base) && triggerFromEnd_) base = r.start;
    r.alarmTime = IsZeroTime(base) ? plat::SystemTime{} : ShiftTime(base, *triggerSeconds_);
  }
  // An alarm needs its time: without one there is no alarm.
  if (r.alarmOn && IsZeroTime(r.alarmTime)) {
    r.alarmOn = false;
    r.alarmRepeatCount = 0;
  }
}

// Reads one property and acts on it. The result is false when the text is used up, except after an
// END, which always reports true.
bool CVersitObject::ReadProperty() {
  // ReadValue takes an empty `namePart_` to mean that the colon has not come yet, so it must be
  // cleared before each property.
  namePart_.clear();
  namePartUpper_.clear();
  rawValue_.clear();
  value_.clear();
  lineBytes_ = 0;
  overlong_ = false;
  kind_ = versitprop::kUnknown;
  encoding_ = kEncodingNone;
  charset_ = kCharsetDefault;
  // OnBegin needs this place to go back to when the line turns out to be the start of the next
  // object.
  propertyStart_ = pos_;
  ReadValue();
  while (pos_ < input_.size() && IsBreak(input_[pos_])) ++pos_;
  DispatchProperty();
  // Set after the dispatch, so that OnBegin still sees the flag of the property before. An AGENT
  // with an empty value announces a nested vCard on the next line.
  lastWasAgent_ = propertyName_ == "AGENT" && Trim(rawValue_).empty();
  return kind_ == versitprop::kEnd || pos_ < input_.size();
}

void CVersitObject::ReadValue() {
  bool quoted = false;  // inside a quoted parameter value, where ':' ends nothing
  while (pos_ < input_.size()) {
    const char c = input_[pos_];
    // The encoding is already known here, because RecogniseProperty ran at the colon. The '=' and
    // the break both vanish, and the value goes on with the next line.
    if (c == '=' && encoding_ == kEncodingQuotedPrintable && pos_ + 1 < input_.size() && IsBreak(input_[pos_ + 1])) {
      ++pos_;  // a soft line break
      (void)TakeLineBreak();
      continue;
    }
    if (IsBreak(c)) {
      const std::size_t breakStart = pos_;
      if (!TakeLineBreak()) return;
      // Base64 runs over several lines without a leading blank. It ends at an empty line or at a
      // line that looks like a property; otherwise the break itself is added to the value and
      // reading goes on.
      if (encoding_ == kEncodingBase64 && !namePart_.empty()) {
        if (IsBreak(input_[pos_]) || NextLineIsProperty()) return;
        for (std::size_t i = breakStart; i < pos_; ++i) Append(input_[i]);
        lineBytes_ = 0;
        continue;
      }
      // Quoted-printable continues only through its soft breaks, so a plain break ends the value
      // even if the next line starts with a blank.
      if (encoding_ == kEncodingQuotedPrintable) return;
      // A next line without a leading blank or tab is a new property.
      if (input_[pos_] != ' ' && input_[pos_] != '\t') return;
      ++pos_;  // a folded line: the break and its one blank were put in by the writer
      lineBytes_ = 0;
      continue;
    }
    ++pos_;
    if (c == '"' && namePart_.empty()) quoted = !quoted;
    if (c == ':' && namePart_.empty() && !quoted) {
      // The colon is kept, so that `namePart_` is not empty even when nothing stood before it. The
      // first colon outside quotes ends the name; later ones belong to the value.
      namePart_ = rawValue_ + ':';
      namePartUpper_ = Upper(namePart_);
      rawValue_.clear();
      RecogniseProperty();
      continue;
    }
    Append(c);
  }
}

// Skips one line break (a run of CR with or without an LF, or a lone LF);
// false when the text ends there.
bool CVersitObject::TakeLineBreak() {
  if (input_[pos_] == '\n') {
    ++pos_;
  } else {
    while (pos_ < input_.size() && input_[pos_] == '\r') ++pos_;
    if (pos_ < input_.size() && input_[pos_] == '\n') ++pos_;
  }
  // Callers may look at `input_[pos_]` only when this is true.
  return pos_ < input_.size();
}

// Looks ahead without moving `pos_`. ':' is not in the Base64 alphabet, so a line that holds one
// cannot be more picture data.
bool CVersitObject::NextLineIsProperty() const {
  for (std::size_t i = pos_; i < input_.size() && !IsBreak(input_[i]); ++i) {
    if (input_[i] == ':') return true;
  }
  return false;
}

// After a limit is passed the bytes are dropped but reading goes on, so that `pos_` still ends up
// behind the property. DispatchProperty then fails the object. `lineBytes_` starts again at each
// folded line, whereas the second limit covers the name and value together.
void CVersitObject::Append(char c) {
  if (overlong_) return;
  ++lineBytes_;
  if (lineBytes_ > kMaxLineBytes || namePart_.size() + rawValue_.size() >= kMaxPropertyBytes) {
    overlong_ = true;
    return;
  }
  rawValue_ += c;
}

// The words are stored in upper case, so the word asked for must be upper case too.
bool CVersitObject::HasTypeWord(std::string_view word) const {
  return std::find(typeWords_.begin(), typeWords_.end(), word) != typeWords_.end();
}

// The first parameter of that name wins. Its value may be in the writer's own case, so callers
// that compare it use Upper.
std::optional<std::string> CVersitObject::Parameter(std::string_view name) const {
  for (const auto& [key, value] : parameters_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// vCard has this grammar from version 3, calendars from version 2; atoi stops at the dot, so "2.1"
// counts as 2. Properties that stand before VERSION are read under the version set so far. Outside
// an object the calendar's version decides, which covers the time zone blocks.
bool CVersitObject::BackslashGrammar() const {
  const std::string& version = objectType_ == "VCARD" ? vCardVersion_ : calendarVersion_;
  const int major = std::atoi(version.c_str());
  return objectType_ == "VCARD" ? major >= 3 : major >= 2;
}

// The name part: "[group.]NAME;param;param=value;param=\"quoted\":".
void CVersitObject::ReadParameters() {
  parameters_.clear();
  typeWords_.clear();
  std::string_view part(namePartUpper_);
  if (!part.empty() && part.back() == ':') part.remove_suffix(1);
  std::vector<std::string_view> items = SplitOutsideQuotes(part, ';');
  std::string_view name = Trim(items.front());
  // A group prefix goes: "ITEM1.TEL" becomes "TEL".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  propertyName_ = std::string(name);
  // Values are taken from the name part as written (a TZID keeps its case).
  std::string_view original(namePart_);
  // `offset` walks through the original name part in step with the upper-case items. In
  // "TEL;TYPE=cell:" the first item has 3 characters, so the second starts at 4, behind the ';'.
  std::size_t offset = items.front().size() + 1;
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string_view item = items[i];
    const std::string_view written = original.substr(std::min(offset, original.size()), item.size());
    offset += item.size() + 1;
    const std::size_t eq = item.find('=');
    // A bare word as in "TEL;CELL:" is given the parameter name that later versions would write
    // out, so that the code behind needs to know one form only.
    if (eq == std::string_view::npos) {
      const std::string word(Trim(item));
      if (word.empty()) continue;
      if (IsEncodingWord(word)) {
        parameters_.emplace_back("ENCODING", word);
      } else if (word == "UTF-8") {
        parameters_.emplace_back("CHARSET", word);
      } else {
        parameters_.emplace_back("TYPE", word);
        typeWords_.push_back(word);
      }
      continue;
    }
    const std::string key(Trim(item.substr(0, eq)));
    const std::string value(Unquote(written.substr(eq + 1)));
    parameters_.emplace_back(key, value);
    if (key == "TYPE") {
      // The upper-case item is used here, unlike for the stored value. Both TYPE=work,voice and
      // TYPE="work,voice" give the words WORK and VOICE.
      for (std::string_view type : SplitOutsideQuotes(Unquote(item.substr(eq + 1)), ',')) {
        if (!Trim(type).empty()) typeWords_.emplace_back(Unquote(type));
      }
    } else if (key == "PREF") {
      // "PREF=1" counts as the bare word PREF, whatever its number.
      typeWords_.emplace_back("PREF");
    }
  }
}

void CVersitObject::RecogniseProperty() {
  ReadParameters();
  charset_ = kCharsetDefault;
  charsetPage_ = 0;
  encoding_ = kEncodingNone;
  // A value with neither parameter keeps the defaults set above; an unknown CHARSET leaves page 0.
  for (const auto& [key, value] : parameters_) {
    const std::string upper = Upper(value);
    if (key == "ENCODING") {
      if (upper == "BASE64" || upper == "B") {
        encoding_ = kEncodingBase64;
      } else if (upper == "QUOTED-PRINTABLE") {
        encoding_ = kEncodingQuotedPrintable;
      } else if (upper == "8BIT") {
        charset_ = kCharset8Bit;
      }
    } else if (key == "CHARSET") {
      if (upper == "UTF-8" || upper == "UTF8") {
        charset_ = kCharsetUtf8;
      } else {
        charsetPage_ = CharsetCodePage(upper);
      }
    }
  }
  kind_ = versitprop::kUnknown;
  for (const KindTest& test : kKindTests) {
    if (propertyName_ != test.name) continue;
    kind_ = test.kind;
    return;
  }
}

// --- dispatching -------------------------------------------------------------

std::string CVersitObject::PropertyName() const {
  // Drops the colon but keeps the parameters, for use in error texts.
  if (namePart_.empty()) return "a property";
  return std::string(Trim(std::string_view(namePart_).substr(0, namePart_.size() - 1)));
}

std::string CVersitObject::DecodeQuotedPrintable(std::string_view text) {
  // A broken escape does not fail the object: the error is noted and the text is still returned.
  bool broken = false;
  std::string decoded = DecodeVersitQuotedPrintable(text, &broken);
  if (broken) {
    SetError(plat::Format("%s: a quoted-printable escape of %s is broken; its \"=\" is kept as it stands",
                          ObjectName(), PropertyName()));
  }
  return decoded;
}

std::string CVersitObject::DecodeText(std::string_view raw) {
  // Base64 is not decoded here, so a text property in that encoding reads as empty.
  // DispatchProperty takes the raw value of a photo instead.
  if (encoding_ == kEncodingBase64) return {};
  std::string text(raw);
  if (encoding_ == kEncodingQuotedPrintable) text = DecodeQuotedPrintable(text);
  // The phone escapes ';' before it encodes, so the escape is undone last.
  text = UnescapeForVersion(text);
  return DecodeCharset(text);
}

std::string CVersitObject::UnescapeForVersion(std::string_view text) const {
  if (BackslashGrammar()) return UnescapeVersitBackslashes(text);
  return UnescapeVersitSemicolons(text);
}

// Declared UTF-8 is converted first, and pure ASCII needs no work. After that a named page is
// converted if it differs from the ANSI page, and an undeclared text in a later version is tried
// as UTF-8. Whatever is left is returned byte for byte.
std::string CVersitObject::DecodeCharset(std::string_view text) {
  if (charset_ == kCharsetUtf8) return Utf8ValueToAnsi(text);
  const bool high = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (!high) return std::string(text);
  if (charsetPage_ != 0 && plat::ResolveCodePage(charsetPage_) != plat::AnsiCodePage()) {
    bool lost = false;
    plat::AnsiOptions options;
    options.usedDefault = &lost;
    std::string converted;
    try {
      converted = plat::WideToAnsi(plat::AnsiToWide(text, charsetPage_), plat::kCodePageAnsi, options);
    } catch (const std::invalid_argument&) {
      return std::string(text);  // a page this machine cannot convert
    }
    if (lost) {
      SetError(plat::Format("%s: %s holds characters the ANSI page cannot show; '?' stands for them", ObjectName(),
                            PropertyName()));
    }
    return converted;
  }
  // Later versions write UTF-8 without saying so; bytes that are not UTF-8
  // are the writer's own page, taken as they stand.
  if (charsetPage_ == 0 && charset_ == kCharsetDefault && BackslashGrammar() && plat::IsValidUtf8(text)) {
    return Utf8ValueToAnsi(text);
  }
  return std::string(text);
}

std::string CVersitObject::Utf8ValueToAnsi(std::string_view utf8) {
  bool lost = false;
  plat::AnsiOptions options;
  options.usedDefault = &lost;
  std::string text = plat::Utf8ToAnsi(utf8, plat::kCodePageAnsi, options);
  if (lost) {
    SetError(plat::Format("%s: %s holds characters the ANSI page cannot show; '?' stands for them", ObjectName(),
                          PropertyName()));
  }
  return text;
}

std::string CVersitObject::GetField(std::string_view value, std::size_t n) { return GetVersitField(value, n); }

// Does nothing unless the object was built with semicolon escapes on.
std::string CVersitObject::Unescape(std::string_view text) const {
  if (!escape_ || text.empty()) return std::string(text);
  return UnescapeVersitSemicolons(text);
}

// Splits the raw value and decodes afterwards. In "Doe=3BSmith;Ann" field 0 is therefore
// "Doe;Smith" and field 1 "Ann"; decoding first would have made three fields. A field that is not
// there gives an empty text.
std::string CVersitObject::DecodedField(std::size_t n) {
  const std::vector<std::string> fields = SplitVersitFields(rawValue_, BackslashGrammar());
  if (n >= fields.size()) return {};
  // Fields of a compound value are decoded one by one (a ';' encoded
  // inside one never splits it), and "\;" stands for ';' there in either
  // dialect.
  std::string text = fields[n];
  if (encoding_ == kEncodingQuotedPrintable) text = DecodeQuotedPrintable(text);
  text = UnescapeForVersion(text);
  return DecodeCharset(text);
}

// The order of the tests matters. BEGIN and END come early because they keep the depth right at
// any level, and the zone and alarm blocks take their own properties before these could reach the
// event around them.
void CVersitObject::DispatchProperty() {
  if (overlong_) {
    // Without a place to resume, reading goes on behind the long property.
    FailObject(plat::Format("%s: a line of %s is longer than %zu bytes", ObjectName(), PropertyName(),
                            kMaxLineBytes),
               std::string_view::npos);
    return;
  }
  if (kind_ == versitprop::kEnd) {
    OnEnd(Upper(Trim(rawValue_)));
    return;
  }
  if (kind_ == versitprop::kBegin) {
    OnBegin(Upper(Trim(rawValue_)));
    return;
  }
  if (zoneDepth_ > 0 && depth_ == 0) {
    OnZoneProperty();
    return;
  }
  if (kind_ == versitprop::kVersion && depth_ <= 1) {
    // VCALENDAR's own VERSION stands outside its events, and holds for each.
    const std::string version(Trim(rawValue_));
    if (objectType_ == "VCARD") {
      vCardVersion_ = version;
    } else {
      calendarVersion_ = version;
      // Reset hands this copy to each later event of the same calendar.
      if (depth_ == 0 && insideCalendar_) outerCalendarVersion_ = version;
    }
    return;
  }
  if (inAlarm_ && depth_ == 2) {
    OnAlarmComponentProperty();
    return;
  }
  // Only the DURATION of the event or task itself gets here; that of a VALARM was taken by the
  // branch above.
  if (kind_ == versitprop::kUnknown && contact_ == nullptr && AtObjectLevel() && propertyName_ == "DURATION") {
    durationSeconds_ = SignedDuration(DecodeText(rawValue_));
    return;
  }
  if (kind_ == versitprop::kUnknown || !AtObjectLevel()) return;
  if (kind_ == versitprop::kPhoto) {
    value_ = encoding_ == kEncodingBase64 ? rawValue_ : DecodeText(rawValue_);
  } else if (kind_ != versitprop::kName && kind_ != versitprop::kAddress) {
    value_ = DecodeText(rawValue_);
  }
  if (contact_ != nullptr) {
    DispatchContact();
  } else {
    DispatchCalendar();
  }
}

void CVersitObject::OnBegin(std::string_view type) {
  // The VCALENDAR wrapper is not counted in `depth_`, so an event inside it is at depth 1 just
  // like a vCard on its own.
  if (type == "VCALENDAR") {
    if (depth_ == 0) {
      // `calendarMode_` is set anew by each Reset, while `insideCalendar_` lasts over several
      // calls of Parse until END:VCALENDAR. Zones of an earlier calendar must not serve this one.
      calendarMode_ = true;
      insideCalendar_ = true;
      outerCalendarVersion_ = calendarVersion_ = "1.0";
      zones_.clear();
      zoneDepth_ = 0;
    }
    return;
  }
  if (depth_ == 0 && !IsObjectType(type) && (insideCalendar_ || zoneDepth_ > 0)) {
    // A block of the VCALENDAR that is no event or task: its time zones are
    // kept, the rest is passed over.
    ++zoneDepth_;
    // Depth 1 is the block itself, such as VTIMEZONE, and depth 2 one of its STANDARD or DAYLIGHT
    // parts. Each opens a fresh entry, and OnZoneProperty fills the last one.
    if (zoneDepth_ == 1) {
      readingZone_ = type == "VTIMEZONE";
      if (readingZone_) zones_.emplace_back();
    } else if (zoneDepth_ == 2 && readingZone_) {
      readingObservance_ = type == "STANDARD" || type == "DAYLIGHT";
      if (readingObservance_) zones_.back().observances.emplace_back();
    }
    return;
  }
  if (depth_ == 0) {
    zoneDepth_ = 0;  // a block left open before the object: it ends here
    depth_ = 1;
    objectType_ = std::string(type);
    objectStart_ = propertyStart_;
    calendar_.task = type == "VTODO";
    return;
  }
  if (depth_ == 1 && IsObjectType(type) && !lastWasAgent_) {
    // Not an AGENT's vCard: the next object, so this one lacks its END.
    pos_ = propertyStart_;
    // With `pos_` back at the BEGIN line, the next call of Parse reads that object from its start.
    done_ = true;
    missingEnd_ = true;
    SetError(plat::Format("%s ends without END:%s", ObjectName(), objectType_));
    return;
  }
  // Reading resumes at the outermost inner object, which may be a sound one that follows an object
  // without its END.
  if (depth_ >= kMaxNesting) {
    FailObject(plat::Format("%s: objects are nested more than %d deep", ObjectName(), kMaxNesting), nestedBegin_);
    return;
  }
  if (depth_ == 1) {
    // Finish goes back to this place if the inner object is never closed; OnEnd forgets it once it
    // is.
    nestedBegin_ = propertyStart_;
    // The first alarm of an event or task that has none yet.
    if (type == "VALARM" && objectType_ != "VCARD" && !alarmTaken_ && !calendar_.alarmOn) {
      inAlarm_ = true;
      triggerSeconds_.reset();
      calendar_.alarmRepeatCount = 1;
      calendar_.snoozeText.clear();
      calendar_.snoozeTime = CCalendarItem::DefaultSnoozeInterval();
    }
  }
  // Counted last, since the tests above ask for the depth outside the new block.
  ++depth_;
}

// Apart from VCALENDAR the name is not compared: an END closes the innermost open block.
void CVersitObject::OnEnd(std::string_view type) {
  if (type == "VCALENDAR") {
    if (depth_ == 0) {
      insideCalendar_ = false;
      zoneDepth_ = 0;
    }
    return;
  }
  if (depth_ == 0 && zoneDepth_ > 0) {
    if (zoneDepth_ == 2) readingObservance_ = false;
    if (zoneDepth_ == 1) readingZone_ = false;
    --zoneDepth_;
    return;
  }
  // An END with nothing open is ignored, so the depth cannot go below zero.
  if (depth_ <= 0) return;
  // Must be asked before the depth is lowered, as the alarm sits at depth 2.
  if (depth_ == 2 && inAlarm_) {
    inAlarm_ = false;
    alarmTaken_ = true;
    if (!calendar_.alarmOn) {
      // A VALARM without a trigger we can read gives no alarm.
      calendar_.alarmRepeatCount = 0;
      calendar_.snoozeTime = {};
    }
  }
  --depth_;
  if (depth_ == 1) nestedBegin_ = std::string_view::npos;
  if (depth_ == 0) done_ = true;
}

void CVersitObject::OnZoneProperty() {
  // Blocks other than VTIMEZONE are counted by OnBegin and OnEnd, but their properties are dropped
  // here.
  if (!readingZone_ || zones_.empty()) return;
  VersitTimeZone& zone = zones_.back();
  const std::string value(Trim(DecodeText(rawValue_)));
  if (zoneDepth_ == 1 && propertyName_ == "TZID") {
    zone.id = value;
    return;
  }
  if (zoneDepth_ != 2 || !readingObservance_ || zone.observances.empty()) return;
  VersitZoneObservance& o = zone.observances.back();
  if (propertyName_ == "DTSTART") {
    // Taken as the text gives it, without looking for a TZID, since the zone is only being
    // described here.
    o.start = ParseVersitDateTime(value);
  } else if (propertyName_ == "TZOFFSETTO") {
    if (const std::optional<int> offset = ParseVersitUtcOffset(value)) {
      o.offsetSeconds = *offset;
      // Tells an offset of zero that was read from one that was not given.
      o.offsetRead = true;
    }
  } else if (propertyName_ == "RRULE") {
    (void)ReadVersitZoneRule(value, o);
  } else if (propertyName_ == "RDATE") {
    std::vector<std::string> dates;
    SplitString(dates, value, ',');
    for (const std::string& date : dates) {
      // An RDATE may list several times. Those that cannot be read are left out one by one,
      // without losing the others.
      const plat::SystemTime t = ParseVersitDateTime(Trim(date));
      if (!IsZeroTime(t) && o.dates.size() < kMaxZoneDates) o.dates.push_back(t);
    }
  }
}

void CVersitObject::OnAlarmComponentProperty() {
  VersitCalendarRecord& r = calendar_;
  const std::string value(Trim(DecodeText(rawValue_)));
  if (propertyName_ == "TRIGGER") {
    const std::optional<std::string> type = Parameter("VALUE");
    // A trigger is a point in time when VALUE says so or when it starts with a digit; a duration
    // starts with 'P' or a sign.
    const bool absolute = (type && Upper(*type) == "DATE-TIME") ||
                          (!value.empty() && value.front() >= '0' && value.front() <= '9');
    if (absolute) {
      // Drops an earlier relative trigger, which FinishCalendarRecord would otherwise put in place
      // of this time.
      triggerSeconds_.reset();
      r.alarmTime = CalendarTime(value);
      if (IsZeroTime(r.alarmTime)) return;
    } else {
      // Only the distance is kept for now, because the start, end or due date may come later in
      // the text than the alarm.
      triggerSeconds_ = SignedDuration(value);
      if (!triggerSeconds_) return;
      const std::optional<std::string> related = Parameter("RELATED");
      triggerFromEnd_ = related && Upper(*related) == "END";
    }
    r.alarmOn = true;
  } else if (propertyName_ == "REPEAT") {
    r.alarmRepeatCount = std::atoi(value.c_str());
  } else if (propertyName_ == "DURATION") {
    r.snoozeText = value;
  }
}

// Looks only at the zones read so far, so a VTIMEZONE has to stand before the events that name it.
// Case is ignored, and the first match wins.
const VersitTimeZone* CVersitObject::FindZone(std::string_view id) const {
  const std::string wanted = Upper(Trim(id));
  for (const VersitTimeZone& zone : zones_) {
    if (Upper(zone.id) == wanted) return &zone;
  }
  return nullptr;
}

const plat::NamedZone* CVersitObject::SystemZone(const std::string& id) const {
  for (const auto& [name, zone] : systemZones_) {
    if (name == id) return zone ? &*zone : nullptr;
  }
  std::optional<plat::NamedZone> zone = plat::NamedZone::Load(id);
  if (systemZones_.size() >= kMaxSystemZones) return nullptr;  // a text naming ever more zones
  // A zone that could not be loaded is remembered as well, so a text that names it in every event
  // costs one attempt.
  systemZones_.emplace_back(id, std::move(zone));
  return systemZones_.back().second ? &*systemZones_.back().second : nullptr;
}

plat::SystemTime CVersitObject::CalendarTime(std::string_view text) const {
  text = Trim(text);
  const plat::SystemTime t = ParseVersitDateTime(text);
  // A date alone must not be moved between zones, or it could land on the day before or after.
  if (IsZeroTime(t) || text.size() < 15) return t;  // no date, or a date alone
  if (text.size() >= 16 && (text[15] == 'Z' || text[15] == 'z')) return t;
  // The TZID is that of the property being read, so this method works only while its parameters
  // are the current ones.
  const std::optional<std::string> tzid = Parameter("TZID");
  if (!tzid) return t;
  // The calendar's own VTIMEZONE block first; a writer that left it out
  // named a zone of the system's zone files.
  std::optional<plat::SystemTime> utc;
  if (const VersitTimeZone* zone = FindZone(*tzid)) {
    utc = VersitZoneTimeToUtc(*zone, t);
  } else if (const plat::NamedZone* named = SystemZone(*tzid)) {
    utc = named->WallToUtc(t);
  }
  plat::SystemTime local{};
  // If the zone is unknown or a conversion fails, the time is kept as written rather than lost.
  if (!utc || !UtcToLocal(nullptr, *utc, local)) return t;
  return local;
}

void CVersitObject::DispatchContact() {
  CContact& contact = *contact_;
  switch (kind_) {
    case versitprop::kFullName: OnFullName(); return;
    case versitprop::kName: OnName(); return;
    case versitprop::kAddress: OnAddress(); return;
    case versitprop::kTel: OnTel(); return;
    case versitprop::kEmail: OnEmail(); return;
    case versitprop::kUrl: contact.SetText(ContactField::Url, value_); return;
    case versitprop::kOrg: contact.SetText(ContactField::Company, OrganisationValue()); return;
    case versitprop::kNote:
      // The first NOTE that is not empty fills the comment, and each later one is set as the
      // second comment.
      if (contact.GetComment().empty()) {
        contact.SetText(ContactField::Comment, value_);
        contact.SetCommentType(0);
      } else {
        contact.SetText(ContactField::Comment2, value_);
        contact.SetComment2Type(0);
      }
      return;
    case versitprop::kPhoto: OnPhoto(); return;
    case versitprop::kBirthday: contact.SetBirthday(ParseDateText(Trim(value_))); return;
    default: return;
  }
}

void CVersitObject::DispatchCalendar() {
  // Times are converted at once rather than in FinishCalendarRecord, because CalendarTime needs
  // the TZID of this very property.
  VersitCalendarRecord& r = calendar_;
  switch (kind_) {
    case versitprop::kCategories: r.category = value_; return;
    case versitprop::kDescription: r.description = value_; return;
    case versitprop::kSummary: r.summary = value_; return;
    case versitprop::kRecurrence: r.recurrenceRule = std::string(Trim(value_)); return;
    case versitprop::kLocation: r.location = value_; return;
    case versitprop::kStatus: r.status = value_; return;
    case versitprop::kDue:
      // An empty or unreadable DUE is no due date.
      r.due = CalendarTime(value_);
      r.hasDue = !IsZeroTime(r.due);
      return;
    case versitprop::kStart: r.start = CalendarTime(value_); return;
    case versitprop::kEndTime: r.end = CalendarTime(value_); return;
    case versitprop::kCreated: r.created = CalendarTime(value_); return;
    case versitprop::kAlarm: OnAlarm(); return;
    default: return;
  }
}

// ORG of the backslash grammar is the name and its units ("Acme;Sales");
// the empty units other programs leave at its end ("Acme;") are no part of
// the name.
std::string CVersitObject::OrganisationValue() {
  if (!BackslashGrammar()) return value_;
  std::vector<std::string> fields;
  // "Acme;Sales;" has three fields; the empty last one goes and "Acme;Sales" is left. At least one
  // field stays, so a wholly empty ORG gives an empty name.
  const std::size_t count = SplitVersitFields(rawValue_, true).size();
  for (std::size_t i = 0; i < count; ++i) fields.push_back(DecodedField(i));
  while (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? ";" : "") + fields[i];
  return out;
}

void CVersitObject::OnFullName() { contact_->SetFullName(value_); }

// N puts the family name first: "Smith;Ann" sets the last name to Smith and the first name to Ann.
// Further fields are not used.
void CVersitObject::OnName() {
  contact_->SetText(ContactField::LastName, DecodedField(0));
  contact_->SetText(ContactField::FirstName, DecodedField(1));
}

void CVersitObject::OnTel() {
  const auto has = [&](std::string_view word) { return HasTypeWord(word); };
  int type = numtype::kMain;
  // These words beat all others, so a number marked both CELL and HOME is a mobile one. HOME with
  // FAX gives the home fax, and WORK has no type of its own here: it ends up as the main number.
  if (has("CELL") || has("MSG") || has("CAR") || has("PAGER")) {
    type = numtype::kMobile;
  } else {
    const bool faxLike = has("FAX") || has("BBS") || has("MODEM") || has("VIDEO");
    if (has("HOME")) {
      type = faxLike ? numtype::kHomeFax : numtype::kHome;
    } else {
      type = faxLike ? numtype::kMainFax : numtype::kMain;
    }
  }
  contact_->AddNumber(value_, value_, storage::kComputer, -1, type);
}

void CVersitObject::OnAddress() {
  CContact& contact = *contact_;
  int type = 0;
  // WORK goes before HOME when both are given; an address with neither has type 0.
  if (HasTypeWord("WORK")) {
    type = 1;
  } else if (HasTypeWord("HOME")) {
    type = 2;
  }
  const bool firstHasPart = !contact.GetText(ContactField::POBox).empty() ||
                            !contact.GetText(ContactField::ExtendedAddress).empty() ||
                            !contact.GetText(ContactField::Street).empty() ||
                            !contact.GetText(ContactField::City).empty() ||
                            !contact.GetText(ContactField::Region).empty() ||
                            !contact.GetText(ContactField::PostalCode).empty() ||
                            !contact.GetText(ContactField::Country).empty();
  // The second address is used only if the limits allow two and the first already holds something.
  // Otherwise a further ADR goes over the first.
  const bool second = GetPhonebookLimits().addressMode == 2 && firstHasPart;
  static constexpr ContactField kFirst[] = {ContactField::POBox, ContactField::ExtendedAddress, ContactField::Street,
                                            ContactField::City,  ContactField::Region,          ContactField::PostalCode,
                                            ContactField::Country};
  static constexpr ContactField kSecond[] = {ContactField::POBox2,  ContactField::ExtendedAddress2,
                                             ContactField::Street2, ContactField::City2,
                                             ContactField::Region2, ContactField::PostalCode2,
                                             ContactField::Country2};
  const ContactField* fields = second ? kSecond : kFirst;
  // Both tables follow the order of the seven ADR fields, so `i` is the field number as well. An
  // empty part is not set and leaves the contact's field alone.
  for (std::size_t i = 0; i < 7; ++i) {
    std::string part = DecodedField(i);
    if (!part.empty()) contact.SetText(fields[i], part);
  }
  if (second) {
    contact.SetAddress2Type(type);
  } else {
    contact.SetAddress1Type(type);
  }
}

void CVersitObject::OnEmail() {
  // An EMAIL without any type is an Internet address (the vCard default);
  // one typed as another mail system is not.
  bool internet = HasTypeWord("INTERNET");
  if (!internet) {
    internet = std::none_of(std::begin(kOtherEmailTypes), std::end(kOtherEmailTypes),
                            [&](std::string_view t) { return HasTypeWord(t); });
  }
  if (!internet) return;
  CContact& contact = *contact_;
  const bool preferred = HasTypeWord("PREF");
  // With room for one address the first is kept, unless a later one is marked PREF.
  if (GetPhonebookLimits().emailMode != 2) {
    if (contact.GetEmail().empty() || preferred) contact.SetText(ContactField::Email, value_);
    return;
  }
  // With room for two, the first stays where it is even if a later one is marked PREF; that one
  // replaces the second address instead. A third address without PREF is dropped.
  if (contact.GetEmail().empty()) {
    contact.SetText(ContactField::Email, value_);
  } else if (contact.GetEmail2().empty() || preferred) {
    contact.SetText(ContactField::Email2, value_);
  }
}

void CVersitObject::OnPhoto() {
  // A picture given by its address (VALUE=URI) is no picture we hold.
  if (const std::optional<std::string> valueType = Parameter("VALUE")) {
    const std::string upper = Upper(*valueType);
    if (upper == "URI" || upper == "URL") return;
  }
  // "TYPE=JPEG", or the media type of later versions ("TYPE=image/jpeg").
  const auto is = [&](std::string_view word) {
    return HasTypeWord(word) || HasTypeWord("IMAGE/" + std::string(word));
  };
  // -1 means that the line names no picture format known here; the picture is handed on all the
  // same.
  int type = -1;
  if (is("GIF")) {
    type = 0;
  } else if (is("JPEG") || is("JPG")) {
    type = 1;
  } else if (is("WBMP")) {
    type = 3;
  } else if (is("BMP")) {
    type = 2;
  } else if (is("PNG")) {
    type = 4;
  }
  // A Base64 picture goes to the contact still encoded, with the line breaks ReadValue kept in it.
  contact_->SetPhoto(value_, type);
}

void CVersitObject::OnAlarm() {
  VersitCalendarRecord& r = calendar_;
  std::vector<std::string> fields;
  // SplitString gives one empty piece for an empty text, so without this test an empty AALARM
  // would switch the alarm on.
  if (!Trim(value_).empty()) SplitString(fields, value_, ';');
  r.alarmOn = !fields.empty();
  if (!r.alarmOn) return;
  r.alarmTime = ParseVersitDateTime(Trim(fields[0]));
  // An empty snooze field ("AALARM:<time>;;0") is no snooze: the default.
  if (fields.size() >= 2 && !Trim(fields[1]).empty()) {
    r.snoozeText = std::string(Trim(fields[1]));
    // In "20240305T080000;PT9M;3" the alarm is at 08:00 and repeats 3 times. "PT9M" is no
    // date-time, so this gives the all-zero record and `snoozeText` holds the duration.
    r.snoozeTime = ParseVersitDateTime(r.snoozeText);
  } else {
    r.snoozeText.clear();
    // Today's date with the clock set to nine minutes past midnight; only the time of day is
    // changed, so the weekday stays right.
    r.snoozeTime = plat::LocalNow();
    r.snoozeTime.hour = 0;
    r.snoozeTime.minute = 9;
    r.snoozeTime.second = 0;
    r.snoozeTime.milliseconds = 0;
  }
  // A missing third field means 1; one that is there but not a number gives 0.
  r.alarmRepeatCount = fields.size() >= 3 ? std::atoi(std::string(Trim(fields[2])).c_str()) : 1;
}

// --- errors ----------------------------------------------------------------

std::string CVersitObject::ObjectName() const {
  return plat::Format("the %s object of line %zu", objectType_.empty() ? std::string("versit") : objectType_,
                      LineOf(objectStart_));
}

// Counts line breaks only between the place asked last time and this one:
// objects are named in reading order, so naming every object of a text costs
// one pass over it, however many objects are malformed.
std::size_t CVersitObject::LineOf(std::size_t offset) const {
  offset = std::min(offset, input_.size());
  const auto at = [&](std::size_t i) { return input_.begin() + static_cast<std::ptrdiff_t>(i); };
  if (offset >= lineMarkOffset_) {
    lineMarkLine_ += static_cast<std::size_t>(std::count(at(lineMarkOffset_), at(offset), '\n'));
  } else {
    lineMarkLine_ -= static_cast<std::size_t>(std::count(at(offset), at(lineMarkOffset_), '\n'));
  }
  lineMarkOffset_ = offset;
  return lineMarkLine_;
}

void CVersitObject::SetError(std::string text) {
  // The first error of an object is the one reported; Reset clears it for the next.
  if (error_.empty()) error_ = std::move(text);
}

void CVersitObject::FailObject(std::string why, std::size_t resumeAt) {
  // Ends the reading loop in Parse, and Finish then discards the contact. Without a resume place
  // `pos_` stays where reading had got to.
  failed_ = true;
  SetError(std::move(why));
  if (resumeAt != std::string_view::npos) pos_ = resumeAt;
}

// --- encoders and property lines -----------------------------------------------

std::string CVersitObject::EncodeInPlace(std::string_view text, int kind) const {
  return EncodeVersitText(text, kind, escape_);
}

std::string CVersitObject::EncodeToBuffer(std::string_view text, int flags, bool fromAnsi) const {
  return EncodeVersitBuffer(text, flags, fromAnsi, escape_);
}

std::string CVersitObject::BuildTelLine(const CContactNumber& entry) const {
  // Works on a copy, so the caller's entry stays as it is.
  CContactNumber copy(entry);
  return copy.BuildVCardTelLine();
}

// This dialect writes no group, ringtone or picture lines, so all three builders return an empty
// text; CPhoneVersitObject overrides them.
std::string CVersitObject::BuildGroupLine(std::string_view /*groupId*/) const { return {}; }

std::string CVersitObject::BuildRingtoneLine(std::string_view /*ringtoneId*/, std::string_view /*list*/) const {
  return {};
}

std::string CVersitObject::BuildPictureLine(std::string_view /*line*/) const { return {}; }

}  // namespace dravinsel
