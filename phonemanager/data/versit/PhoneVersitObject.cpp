/*
 * Adds the phone's dialect to the plain versit object, for reading and for writing. While parsing,
 * the base class recognises and dispatches each property first; this class then names the X-
 * properties the base left unknown and stores them in the current contact. For writing, the Build
 * methods return single lines without a line break, which the caller adds. Telephone numbers go
 * both ways through one table of kinds and the number type map, so a type written with a given
 * word can be found again on reading.
 */
#include "phonemanager/data/versit/PhoneVersitObject.h"

#include <optional>



namespace dravinsel {
namespace {

// One telephone kind seen from both sides: the prefix is used for writing, the word for
// recognising it on reading, and the default type when the map assigns no number type to the code.
struct TelKind {
  int code;
  std::string_view prefix;
  std::string_view word;  // the name-part word that selects it
  int defaultType;
};

constexpr TelKind kTelKinds[] = {
    {CPhoneVersitObject::kTelPlain, "TEL:", "", numtype::kMain},
    {CPhoneVersitObject::kTelWork, "TEL;WORK:", "WORK", numtype::kSwitchboard},
    {CPhoneVersitObject::kTelHome, "TEL;HOME:", "HOME", numtype::kHome},
    {CPhoneVersitObject::kTelFax, "TEL;FAX:", "FAX", numtype::kMainFax},
    {CPhoneVersitObject::kTelCell, "TEL;CELL:", "CELL", numtype::kMobile},
};

// On reading the words are tested in this order; the first found decides.
constexpr int kReadOrder[] = {CPhoneVersitObject::kTelCell, CPhoneVersitObject::kTelFax,
                              CPhoneVersitObject::kTelHome, CPhoneVersitObject::kTelWork};

struct Extension {
  std::string_view name;
  int kind;
};

// Tested in this order, a later match replacing an earlier one.
constexpr Extension kExtensions[] = {
    {"X-MARVO-CG", versitprop::kCallerGroup},
    {"X-MARVO-IMG", versitprop::kPicture},
    {"X-MARVO-VMEMO", versitprop::kVoiceMemo},
    {"X-MARVO-PRIVATE-NOTE", versitprop::kPrivateNote},
    {"X-MARVO-RINGTONE", versitprop::kRingtone},
    {"X-WV-ID", versitprop::kWvId},
    {"X-MARVO-URI-RINGTONE", versitprop::kRingtoneReference},
    {"X-MARVO-URI-IMG", versitprop::kPictureReference},
};

// Returns null for a code outside the table; callers with a code from the map or a parameter must
// test for it.
const TelKind* KindOfCode(int code) {
  for (const TelKind& kind : kTelKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

}  // namespace

CPhoneVersitObject::CPhoneVersitObject(const NumberTypeMap& map, std::string_view input)
    : CVersitObject(input, true), map_(map) {}

int CPhoneVersitObject::Parse() {
  const int result = CVersitObject::Parse();
  // Done after the base has parsed, when the contact exists if the text held one; the parse result
  // is passed on unchanged.
  if (CContact* contact = Contact(); contact != nullptr) contact->SetStoredInVCardMemory(1);
  return result;
}

int CPhoneVersitObject::TypeForCode(int code) const {
  // Searches the map backwards: the index is the number type, the value its code. When several
  // types share a code, the lowest type is returned, so the higher ones come back as that one.
  for (std::size_t type = 0; type < map_.size(); ++type) {
    if (map_[type] == code) return static_cast<int>(type);
  }
  const TelKind* kind = KindOfCode(code);
  return kind != nullptr ? kind->defaultType : numtype::kMain;
}

std::string CPhoneVersitObject::BuildTelLine(const CContactNumber& entry) const {
  if (entry.GetNumber().empty()) return {};
  const int type = entry.GetNumberType();
  // A type outside the map is given -1 rather than used as an index.
  const int code = type >= 0 && type < static_cast<int>(map_.size()) ? map_[static_cast<std::size_t>(type)] : -1;
  const TelKind* kind = KindOfCode(code);
  // A number whose code has no entry is still written, as a plain "TEL:" line. This second lookup
  // cannot fail, because the table holds the plain kind.
  if (kind == nullptr) kind = KindOfCode(kTelPlain);
  return std::string(kind->prefix) + entry.GetNumber();
}

std::string CPhoneVersitObject::BuildGroupLine(std::string_view groupId) const {
  // An id that already starts with the property name is taken as the finished name part; otherwise
  // the prefix would appear twice.
  if (groupId.rfind("X-MARVO-CG", 0) == 0) return std::string(groupId);
  return "X-MARVO-CG;X-MARVO-OLM-ID=" + std::string(groupId);
}

std::string CPhoneVersitObject::BuildRingtoneLine(std::string_view ringtoneId, std::string_view list) const {
  if (ringtoneId.rfind("X-MARVO-RINGTONE", 0) == 0) return std::string(ringtoneId);
  // The id comes last, and the list is not used when the id already is a whole name part.
  return "X-MARVO-RINGTONE;X-MARVO-OLM-LIST=" + std::string(list) + ";X-MARVO-OLM-ID=" + std::string(ringtoneId);
}

std::string CPhoneVersitObject::BuildPictureLine(std::string_view line) const { return std::string(line); }

void CPhoneVersitObject::RecogniseProperty() {
  CVersitObject::RecogniseProperty();
  // The extensions are tried only for names the base did not know, so they cannot override a
  // standard property.
  if (Kind() != versitprop::kUnknown) return;
  for (const Extension& extension : kExtensions) {
    if (HasProperty(extension.name)) SetKind(extension.kind);
  }
}

void CPhoneVersitObject::DispatchProperty() {
  // Taken before the base handles the property; the picture and the two reference properties are
  // stored as this whole line, which the writer later repeats.
  wholeLine_ = WholeLine();
  CVersitObject::DispatchProperty();
  const int kind = Kind();
  // The range test works only while the kinds of all extensions lie between these two constants.
  // Properties inside a nested object are left alone.
  if (kind < versitprop::kCallerGroup || kind > versitprop::kPictureReference || !AtObjectLevel()) return;
  // Handled before the contact is fetched, as a voice memo needs none.
  if (kind == versitprop::kVoiceMemo) {
    SetVoiceMemo();
    return;
  }
  CContact* contact = Contact();
  // The handlers called below use Contact() without a test of their own and depend on this one.
  if (contact == nullptr) return;
  switch (kind) {
    case versitprop::kCallerGroup: OnCallerGroup(); return;
    case versitprop::kPicture: contact->SetText(ContactField::PhonePicture, wholeLine_); return;
    case versitprop::kPrivateNote: OnPrivateNote(); return;
    case versitprop::kRingtone: OnRingtone(); return;
    case versitprop::kWvId: contact->SetText(ContactField::WvId, Value()); return;
    case versitprop::kRingtoneReference: contact->SetText(ContactField::RingtoneReference, wholeLine_); return;
    case versitprop::kPictureReference: contact->SetText(ContactField::PhotoReference, wholeLine_); return;
    default: return;
  }
}

std::optional<std::string> CPhoneVersitObject::OlmId() const {
  static constexpr std::string_view kParameter = "X-MARVO-OLM-ID=";
  // The parameter is found in the upper-case copy but the id is read from the original, to keep
  // its case; both must have the same length for the index to fit.
  const std::string& part = NamePartUpper();
  const std::size_t at = part.find(kParameter);
  // No parameter gives nullopt, and the callers then leave the contact as it is; a parameter
  // without a value gives an empty id, which they store.
  if (at == std::string::npos) return std::nullopt;
  std::string id;
  for (std::size_t i = at + kParameter.size(); i < NamePart().size(); ++i) {
    const char c = NamePart()[i];
    // Accepts ASCII from '0' to '|' except ';' and ':', so digits and letters pass while a blank,
    // '-' or '.' ends the id. From "X-MARVO-OLM-ID=a7;CHARSET=UTF-8" it takes "a7".
    if (c < '0' || c > '|' || c == ';' || c == ':') break;
    id += c;
  }
  return id;
}

void CPhoneVersitObject::OnCallerGroup() {
  const std::optional<std::string> id = OlmId();
  if (!id) return;
  Contact()->SetText(ContactField::CallerGroup, *id);
  Contact()->SetText(ContactField::CallerGroupName, Value());
}

void CPhoneVersitObject::OnRingtone() {
  const std::optional<std::string> id = OlmId();
  if (!id) return;
  Contact()->SetText(ContactField::Ringtone, *id);
  Contact()->SetText(ContactField::RingtoneName, Value());
}

void CPhoneVersitObject::OnPrivateNote() {
  CContact& contact = *Contact();
  const std::string note = Value();
  // The first private note fills an empty comment; when a comment is already there, private or
  // not, the note goes to the second one.
  if (contact.GetComment().empty()) {
    contact.SetText(ContactField::Comment, note);
    contact.SetCommentType(1);
  } else {
    contact.SetText(ContactField::Comment2, note);
    contact.SetComment2Type(1);
  }
}

// FN is ignored on purpose of OnName, which builds the full name from the N fields, so the order
// of the two lines in a card makes no difference.
void CPhoneVersitObject::OnFullName() {}

void CPhoneVersitObject::OnName() {
  CContact& contact = *Contact();
  const std::string last = DecodedField(0);
  const std::string first = DecodedField(1);
  contact.SetText(ContactField::LastName, last);
  contact.SetText(ContactField::FirstName, first);
  // The blank is put in only between two filled parts: "Smith" and "Ann" give "Smith Ann", "Ann"
  // alone stays "Ann".
  contact.SetFullName(last.empty() || first.empty() ? last + first : last + " " + first);
}

void CPhoneVersitObject::OnTel() {
  int code = kTelPlain;
  for (int candidate : kReadOrder) {
    // The lookup is used without a null test, so every code in the reading order needs an entry in
    // the table. A line with both WORK and CELL becomes a cell number, as CELL is tested first;
    // with none of the words the plain code stays.
    if (HasTypeWord(KindOfCode(candidate)->word)) {
      code = candidate;
      break;
    }
  }
  Contact()->AddNumber(Value(), Value(), storage::kComputer, -1, TypeForCode(code));
}

}  // namespace dravinsel
