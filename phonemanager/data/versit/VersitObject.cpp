#include "phonemanager/data/versit/VersitObject.h"

#include <algorithm>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/versit/VersitEncoding.h"
#include "platform/clock/Clock.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr int kEncodingNone = 1;
constexpr int kEncodingBase64 = 8;
constexpr int kEncodingQuotedPrintable = 16;
constexpr int kCharsetDefault = 1;
constexpr int kCharset8Bit = 2;
constexpr int kCharsetUtf8 = 32;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsObjectType(std::string_view type) { return type == "VCARD" || type == "VEVENT" || type == "VTODO"; }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The recognition order: DESCRIPTION and LOCATION come before N, whose
// name they end with.
struct KindTest {
  std::string_view name;
  int kind;
};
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
};

// Parameter words that make an EMAIL line something other than an
// Internet address.
constexpr std::string_view kOtherEmailTypes[] = {"AOL", "APPLELINK", "ATTMAIL", "CIS", "EWORLD", "IBMMAIL",
                                                 "MCIMAIL", "POWERSHARE", "PRODIGY", "TLX", "X400"};

}  // namespace

CVersitObject::CVersitObject(std::string_view input) : CVersitObject(input, false) {}

CVersitObject::CVersitObject(std::string_view input, bool escapeSemicolons)
    : input_(input), escape_(escapeSemicolons) {}

CVersitObject::~CVersitObject() = default;

void CVersitObject::Reset() {
  contact_.reset();
  done_ = false;
  failed_ = false;
  missingEnd_ = false;
  calendarMode_ = false;
  lastWasAgent_ = false;
  depth_ = 0;
  nestedBegin_ = std::string_view::npos;
  kind_ = versitprop::kUnknown;
  encoding_ = kEncodingNone;
  charset_ = kCharsetDefault;
  vCardVersion_ = "2.1";
  calendarVersion_ = "1.0";
  calendar_ = VersitCalendarRecord{};
  voiceMemo_ = false;
  objectType_.clear();
  error_.clear();
}

// --- reading ---------------------------------------------------------------

int CVersitObject::Parse() {
  Reset();
  if (AtEnd()) return versitobject::kNothing;
  for (;;) {
    const bool more = ReadProperty();
    if (kind_ == versitprop::kBegin && depth_ == 1) break;
    const bool wrapper = (kind_ == versitprop::kBegin || kind_ == versitprop::kEnd) &&
                         Upper(Trim(rawValue_)) == "VCALENDAR";
    if (!wrapper && !calendarMode_) return versitobject::kNothing;
    if (!more) return versitobject::kNothing;
  }
  if (!IsObjectType(objectType_)) return versitobject::kNothing;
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
    if (contact_->GetFullName().empty()) contact_->SetFullName();
    return versitobject::kContact;
  }
  if (missingEnd_ || voiceMemo_) return versitobject::kNothing;
  return versitobject::kCalendar;
}

bool CVersitObject::ReadProperty() {
  namePart_.clear();
  namePartUpper_.clear();
  rawValue_.clear();
  value_.clear();
  lineBytes_ = 0;
  overlong_ = false;
  kind_ = versitprop::kUnknown;
  encoding_ = kEncodingNone;
  charset_ = kCharsetDefault;
  propertyStart_ = pos_;
  ReadValue();
  while (pos_ < input_.size() && IsBreak(input_[pos_])) ++pos_;
  DispatchProperty();
  lastWasAgent_ = namePartUpper_.rfind("AGENT", 0) == 0 && Trim(rawValue_).empty();
  return kind_ == versitprop::kEnd || pos_ < input_.size();
}

void CVersitObject::ReadValue() {
  while (pos_ < input_.size()) {
    const char c = input_[pos_];
    if (c == '=' && encoding_ == kEncodingQuotedPrintable && pos_ + 1 < input_.size() && IsBreak(input_[pos_ + 1])) {
      ++pos_;  // a soft line break
      (void)TakeLineBreak();
      continue;
    }
    if (IsBreak(c)) {
      const std::size_t breakStart = pos_;
      if (!TakeLineBreak()) return;
      if (encoding_ == kEncodingBase64 && !namePart_.empty()) {
        if (IsBreak(input_[pos_]) || NextLineIsProperty()) return;
        for (std::size_t i = breakStart; i < pos_; ++i) Append(input_[i]);
        lineBytes_ = 0;
        continue;
      }
      if (encoding_ == kEncodingQuotedPrintable) return;
      if (input_[pos_] != ' ' && input_[pos_] != '\t') return;
      ++pos_;  // a folded line: the break and its one blank were put in by the writer
      lineBytes_ = 0;
      continue;
    }
    ++pos_;
    if (c == ':' && namePart_.empty()) {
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
  return pos_ < input_.size();
}

bool CVersitObject::NextLineIsProperty() const {
  for (std::size_t i = pos_; i < input_.size() && !IsBreak(input_[i]); ++i) {
    if (input_[i] == ':') return true;
  }
  return false;
}

void CVersitObject::Append(char c) {
  if (overlong_) return;
  ++lineBytes_;
  if (lineBytes_ > kMaxLineBytes || namePart_.size() + rawValue_.size() >= kMaxPropertyBytes) {
    overlong_ = true;
    return;
  }
  rawValue_ += c;
}

bool CVersitObject::HasProperty(std::string_view name) const {
  for (std::size_t at = namePartUpper_.find(name); at != std::string::npos;
       at = namePartUpper_.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if (after < namePartUpper_.size() && (namePartUpper_[after] == ':' || namePartUpper_[after] == ';')) return true;
  }
  return false;
}

void CVersitObject::RecogniseProperty() {
  const std::string& part = namePartUpper_;
  if (part.find("8BIT") != std::string::npos) {
    charset_ = kCharset8Bit;
  } else if (part.find("UTF-8") != std::string::npos) {
    charset_ = kCharsetUtf8;
  } else {
    charset_ = kCharsetDefault;
  }
  if (part.find("BASE64") != std::string::npos) {
    encoding_ = kEncodingBase64;
  } else if (part.find("QUOTED-PRINTABLE") != std::string::npos) {
    encoding_ = kEncodingQuotedPrintable;
  } else {
    encoding_ = kEncodingNone;
  }
  kind_ = versitprop::kUnknown;
  for (const KindTest& test : kKindTests) {
    if (!HasProperty(test.name)) continue;
    if (test.kind == versitprop::kUrl && part.rfind("URL", 0) != 0) continue;
    if (test.kind == versitprop::kNote && part.find("X-MARVO-PRIVATE-NOTE") != std::string::npos) continue;
    kind_ = test.kind;
    return;
  }
}

// --- dispatching -------------------------------------------------------------

std::string CVersitObject::PropertyName() const {
  if (namePart_.empty()) return "a property";
  return std::string(Trim(std::string_view(namePart_).substr(0, namePart_.size() - 1)));
}

std::string CVersitObject::DecodeQuotedPrintable(std::string_view text) {
  bool broken = false;
  std::string decoded = DecodeVersitQuotedPrintable(text, &broken);
  if (broken) {
    SetError(plat::Format("%s: a quoted-printable escape of %s is broken; its \"=\" is kept as it stands",
                          ObjectName(), PropertyName()));
  }
  return decoded;
}

std::string CVersitObject::DecodeText(std::string_view raw) {
  if (encoding_ == kEncodingBase64) return {};
  std::string text(raw);
  if (encoding_ == kEncodingQuotedPrintable) text = DecodeQuotedPrintable(text);
  // The phone escapes ';' before it encodes, so the escape is undone last.
  text = Unescape(text);
  if (charset_ == kCharsetUtf8) text = Utf8ValueToAnsi(text);
  return text;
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

std::string CVersitObject::Unescape(std::string_view text) const {
  if (!escape_ || text.empty()) return std::string(text);
  return UnescapeVersitSemicolons(text);
}

std::string CVersitObject::DecodedField(std::size_t n) {
  const std::vector<std::string> fields = SplitVersitFields(rawValue_);
  if (n >= fields.size()) return {};
  // Fields of a compound value are decoded one by one (a ';' encoded
  // inside one never splits it), and "\;" stands for ';' there in either
  // dialect.
  std::string text = fields[n];
  if (encoding_ == kEncodingQuotedPrintable) text = DecodeQuotedPrintable(text);
  text = UnescapeVersitSemicolons(text);
  if (charset_ == kCharsetUtf8) text = Utf8ValueToAnsi(text);
  return text;
}

void CVersitObject::DispatchProperty() {
  if (overlong_) {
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
  if (kind_ == versitprop::kVersion && depth_ <= 1) {
    // VCALENDAR's own VERSION stands outside its events.
    (objectType_ == "VCARD" ? vCardVersion_ : calendarVersion_) = std::string(Trim(rawValue_));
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
  if (type == "VCALENDAR") {
    if (depth_ == 0) calendarMode_ = true;
    return;
  }
  if (depth_ == 0) {
    depth_ = 1;
    objectType_ = std::string(type);
    objectStart_ = propertyStart_;
    calendar_.task = type == "VTODO";
    return;
  }
  if (depth_ == 1 && IsObjectType(type) && !lastWasAgent_) {
    // Not an AGENT's vCard: the next object, so this one lacks its END.
    pos_ = propertyStart_;
    done_ = true;
    missingEnd_ = true;
    SetError(plat::Format("%s ends without END:%s", ObjectName(), objectType_));
    return;
  }
  if (depth_ >= kMaxNesting) {
    FailObject(plat::Format("%s: objects are nested more than %d deep", ObjectName(), kMaxNesting), nestedBegin_);
    return;
  }
  if (depth_ == 1) nestedBegin_ = propertyStart_;
  ++depth_;
}

void CVersitObject::OnEnd(std::string_view type) {
  if (type == "VCALENDAR" || depth_ <= 0) return;
  --depth_;
  if (depth_ == 1) nestedBegin_ = std::string_view::npos;
  if (depth_ == 0) done_ = true;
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
    case versitprop::kOrg: contact.SetText(ContactField::Company, value_); return;
    case versitprop::kNote:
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
  VersitCalendarRecord& r = calendar_;
  switch (kind_) {
    case versitprop::kCategories: r.category = value_; return;
    case versitprop::kDescription: r.description = value_; return;
    case versitprop::kSummary: r.summary = value_; return;
    case versitprop::kRecurrence: r.recurrenceRule = value_; return;
    case versitprop::kLocation: r.location = value_; return;
    case versitprop::kStatus: r.status = value_; return;
    case versitprop::kDue:
      r.hasDue = true;
      r.due = ParseVersitDateTime(Trim(value_));
      return;
    case versitprop::kStart: r.start = ParseVersitDateTime(Trim(value_)); return;
    case versitprop::kEndTime: r.end = ParseVersitDateTime(Trim(value_)); return;
    case versitprop::kCreated: r.created = ParseVersitDateTime(Trim(value_)); return;
    case versitprop::kAlarm: OnAlarm(); return;
    default: return;
  }
}

void CVersitObject::OnFullName() { contact_->SetFullName(value_); }

void CVersitObject::OnName() {
  contact_->SetText(ContactField::LastName, DecodedField(0));
  contact_->SetText(ContactField::FirstName, DecodedField(1));
}

void CVersitObject::OnTel() {
  const auto has = [&](std::string_view word) { return namePartUpper_.find(word) != std::string::npos; };
  int type = numtype::kMain;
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
  if (namePartUpper_.find("WORK") != std::string::npos) {
    type = 1;
  } else if (namePartUpper_.find("HOME") != std::string::npos) {
    type = 2;
  }
  const bool firstHasPart = !contact.GetText(ContactField::POBox).empty() ||
                            !contact.GetText(ContactField::ExtendedAddress).empty() ||
                            !contact.GetText(ContactField::Street).empty() ||
                            !contact.GetText(ContactField::City).empty() ||
                            !contact.GetText(ContactField::Region).empty() ||
                            !contact.GetText(ContactField::PostalCode).empty() ||
                            !contact.GetText(ContactField::Country).empty();
  const bool second = GetPhonebookLimits().addressMode == 2 && firstHasPart;
  static constexpr ContactField kFirst[] = {ContactField::POBox, ContactField::ExtendedAddress, ContactField::Street,
                                            ContactField::City,  ContactField::Region,          ContactField::PostalCode,
                                            ContactField::Country};
  static constexpr ContactField kSecond[] = {ContactField::POBox2,  ContactField::ExtendedAddress2,
                                             ContactField::Street2, ContactField::City2,
                                             ContactField::Region2, ContactField::PostalCode2,
                                             ContactField::Country2};
  const ContactField* fields = second ? kSecond : kFirst;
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
  bool internet = namePartUpper_.find("INTERNET") != std::string::npos;
  if (!internet) {
    internet = std::none_of(std::begin(kOtherEmailTypes), std::end(kOtherEmailTypes),
                            [&](std::string_view t) { return namePartUpper_.find(t) != std::string::npos; });
  }
  if (!internet) return;
  CContact& contact = *contact_;
  const bool preferred = namePartUpper_.find("PREF") != std::string::npos;
  if (GetPhonebookLimits().emailMode != 2) {
    if (contact.GetEmail().empty() || preferred) contact.SetText(ContactField::Email, value_);
    return;
  }
  if (contact.GetEmail().empty()) {
    contact.SetText(ContactField::Email, value_);
  } else if (contact.GetEmail2().empty() || preferred) {
    contact.SetText(ContactField::Email2, value_);
  }
}

void CVersitObject::OnPhoto() {
  const std::string& part = namePartUpper_;
  int type = -1;
  if (part.find("GIF") != std::string::npos) {
    type = 0;
  } else if (part.find("JPEG") != std::string::npos) {
    type = 1;
  } else if (part.find("WBMP") != std::string::npos) {
    type = 3;
  } else if (part.find("BMP") != std::string::npos) {
    type = 2;
  } else if (part.find("PNG") != std::string::npos) {
    type = 4;
  }
  contact_->SetPhoto(value_, type);
}

void CVersitObject::OnAlarm() {
  VersitCalendarRecord& r = calendar_;
  std::vector<std::string> fields;
  if (!Trim(value_).empty()) SplitString(fields, value_, ';');
  r.alarmOn = !fields.empty();
  if (!r.alarmOn) return;
  r.alarmTime = ParseVersitDateTime(Trim(fields[0]));
  if (fields.size() >= 2) {
    r.snoozeText = std::string(Trim(fields[1]));
    r.snoozeTime = ParseVersitDateTime(r.snoozeText);
  } else {
    r.snoozeText.clear();
    r.snoozeTime = plat::LocalNow();
    r.snoozeTime.hour = 0;
    r.snoozeTime.minute = 9;
    r.snoozeTime.second = 0;
    r.snoozeTime.milliseconds = 0;
  }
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
  if (error_.empty()) error_ = std::move(text);
}

void CVersitObject::FailObject(std::string why, std::size_t resumeAt) {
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
  CContactNumber copy(entry);
  return copy.BuildVCardTelLine();
}

std::string CVersitObject::BuildGroupLine(std::string_view /*groupId*/) const { return {}; }

std::string CVersitObject::BuildRingtoneLine(std::string_view /*ringtoneId*/, std::string_view /*list*/) const {
  return {};
}

std::string CVersitObject::BuildPictureLine(std::string_view /*line*/) const { return {}; }

}  // namespace dravinsel
