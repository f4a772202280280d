/*
 * Turns a contact into vCard text in two forms that share the tables and helpers at the top of the
 * namespace. The portable form builds a string with the free versit encoders. The phone form goes
 * through a CVersitObject, or its dialect subclass, which encodes the values and builds the TEL,
 * group, ringtone and picture lines. Text is converted to UTF-8 where needed, then escaped and
 * encoded, and only then joined to its property name, so the character set label and the bytes
 * must come from the same decision. Lines once received from a phone are checked before they are
 * repeated. The phone form may change the contact, because it resolves the caller group on the
 * way.
 */
#include "phonemanager/data/versit/ContactVCardWriter.h"

#include <cctype>
#include <initializer_list>
#include <memory>
#include <span>

#include "phonemanager/data/contacts/VersitText.h"
#include "phonemanager/data/text/ByteBuffer.h"
#include "phonemanager/data/versit/VersitEncoding.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

using F = ContactField;

// Ties the seven text fields of one address to the getter of its type, so that both writers can
// loop over the two addresses with the same code.
struct AddressFields {
  F poBox, extended, street, city, region, postalCode, country;
  // A pointer to a const member function, called as (c.*a.type)() on the contact being written.
  int (CContact::*type)() const;
};

// The order of the ADR value: PO box, extended address, street, city,
// region, postal code, country.
constexpr AddressFields kAddresses[] = {
    {F::POBox, F::ExtendedAddress, F::Street, F::City, F::Region, F::PostalCode, F::Country,
     &CContact::GetAddress1Type},
    {F::POBox2, F::ExtendedAddress2, F::Street2, F::City2, F::Region2, F::PostalCode2, F::Country2,
     &CContact::GetAddress2Type},
};

// The pointers lead into the contact's own texts, so they hold only while the contact lives and
// these fields stay unchanged. Their order is the order of the ADR value, and the writers rely on
// it when they join the parts.
std::array<const std::string*, 7> AddressParts(const CContact& c, const AddressFields& a) {
  return {&c.GetText(a.poBox),  &c.GetText(a.extended),   &c.GetText(a.street), &c.GetText(a.city),
          &c.GetText(a.region), &c.GetText(a.postalCode), &c.GetText(a.country)};
}

// Decides whether an address is written: one filled part is enough, and an address with seven
// empty parts gets no ADR line.
bool AnySet(const std::array<const std::string*, 7>& parts) {
  for (const std::string* part : parts) {
    if (!part->empty()) return true;
  }
  return false;
}

// The N value: last name, and ";" first name when there is one; the full
// name when both are empty. Fields are escaped before the value is folded
// as one.
std::string NameValue(const CContact& c, bool utf8) {
  // Conversion comes before escaping, so the backslashes are added to the bytes that are really
  // written.
  const auto field = [&](std::string_view text) {
    return EscapeVersitSemicolons(utf8 ? plat::AnsiToUtf8(text) : std::string(text));
  };
  std::string value;
  // Last name "Smith" and first name "Ann" give "Smith;Ann", and a first name alone gives ";Ann",
  // so it still lands in the second field. A full name "Smith;Ann" used as the fallback becomes
  // "Smith\;Ann" and stays a single field.
  if (c.GetLastName().empty() && c.GetFirstName().empty()) {
    value = field(c.GetFullName());
  } else {
    value = field(c.GetLastName());
    if (!c.GetFirstName().empty()) value += ";" + field(c.GetFirstName());
  }
  // Escaping is off here because the fields already had it; the ';' between last and first name
  // must stay bare to work as a separator.
  return EncodeVersitText(value, versitkind::kPlain, false);
}

// The portable form is ANSI text, labelled when one of the line's values
// needs it (PortableCharsetParameter).
std::string PortableCharset(std::span<const std::string* const> values) {
  for (const std::string* value : values) {
    // The first value that needs a label decides for the whole line, since the line has room for
    // one CHARSET parameter covering all its values.
    if (std::string label = PortableCharsetParameter(*value); !label.empty()) return label;
  }
  return {};
}
// Lets callers write a braced list of pointers. The list's storage lives until the call ends,
// which is long enough for the span made from it.
std::string PortableCharset(std::initializer_list<const std::string*> values) {
  return PortableCharset(std::span<const std::string* const>(values.begin(), values.size()));
}

// The photo text goes out as it stands and must therefore already be Base64. The second CR LF
// makes the empty line that ends a Base64 value in vCard 2.1.
void AppendPhoto(const CContact& c, std::string& out) {
  out += "PHOTO;ENCODING=BASE64;TYPE=";
  out += CContactVCardWriter::PhotoTypeWord(c.GetPhotoType());
  out += ":" + c.GetPhoto() + "\r\n\r\n";
}

// A value of the phone form: UTF-8 (and the CHARSET parameter) when the
// text needs it, then the object's plain encoding.
struct PhoneValue {
  bool utf8;
  std::string text;
};

// Flag and text are made together, so the CHARSET label written later cannot disagree with the
// bytes.
PhoneValue PlainPhoneValue(const CVersitObject& object, std::string_view text) {
  const bool utf8 = CContact::NeedsUnicodeOrHighBit(text);
  return {utf8, object.EncodeInPlace(utf8 ? plat::AnsiToUtf8(text) : std::string(text), versitkind::kPlain)};
}

// The caller decides on UTF-8, because the seven parts of an address share one label and must all
// be in the same character set.
std::string QpPhoneValue(const CVersitObject& object, std::string_view text, bool utf8) {
  return object.EncodeInPlace(utf8 ? plat::AnsiToUtf8(text) : std::string(text), versitkind::kQuotedPrintable);
}

// A parameter value coming from the phone's tables stays inside its line.
std::string ParameterText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A ':' would end the name part early and a line break would end the line, so "12:3" becomes
    // "123". A ';' passes, since the line builders also accept a text that already holds the
    // property name with its parameters.
    if (c != '\r' && c != '\n' && c != ':') out += c;
  }
  return out;
}

// The label has to stand before the colon, among the parameters; after it, it would be read as
// part of the value.
void AppendPlainLine(CByteBuffer& out, std::string_view name, const PhoneValue& value) {
  out.AppendText(name);
  if (value.utf8) out.AppendText(";CHARSET=UTF-8");
  out.AppendText(":");
  out.AppendText(value.text);
  out.AppendText("\r\n");
}

void AppendPhoneAddresses(const CContact& c, const CVersitObject& object, CByteBuffer& out) {
  for (const AddressFields& a : kAddresses) {
    const auto parts = AddressParts(c, a);
    if (!AnySet(parts)) continue;
    bool utf8 = false;
    // One part that needs UTF-8 switches the whole address to it.
    for (const std::string* part : parts) utf8 = utf8 || CContact::NeedsUnicodeOrHighBit(*part);
    std::string line = "ADR;";
    // The type word brings its own ';', so the encoding parameter follows directly.
    line += CContactVCardWriter::AddressTypeWord((c.*a.type)(), !c.GetCompany().empty());
    line += utf8 ? "ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" : "ENCODING=QUOTED-PRINTABLE:";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Empty parts keep their separator, because a reader tells the parts by position. Street
      // "Main St 1", city "Bonn" and postal code "53111" alone give ";;Main St 1;Bonn;;53111;".
      if (i > 0) line += ';';
      line += QpPhoneValue(object, *parts[i], utf8);
    }
    out.AppendText(line + "\r\n");
  }
}

void AppendPhoneNote(const CVersitObject& object, std::string_view note, int type, CByteBuffer& out) {
  if (note.empty()) return;
  const bool utf8 = CContact::NeedsUnicodeOrHighBit(note);
  // Type 1 marks a private note, which has its own property in the phone's dialect; any other type
  // goes out as an ordinary NOTE.
  out.AppendText(type == 1 ? "X-MARVO-PRIVATE-NOTE;ENCODING=QUOTED-PRINTABLE" : "NOTE;ENCODING=QUOTED-PRINTABLE");
  if (utf8) out.AppendText(";CHARSET=UTF-8");
  out.AppendText(":" + QpPhoneValue(object, note, utf8) + "\r\n");
}

// A picture or ringtone line kept as the phone sent it goes back only as
// that one property: its name must be the one it was kept for, and past its
// first line only the continuation lines of a Base64 value may follow, so
// nothing a file or a paste put into it starts a property of its own.
bool IsKeptLineSafe(std::string_view line, std::string_view expectedName) {
  if (line.empty()) return false;
  std::size_t end = 0;
  while (end < line.size() && line[end] != '\r' && line[end] != '\n') ++end;
  const std::string_view first = line.substr(0, end);
  const std::size_t colon = first.find(':');
  // Without a colon in the first line there is no name part to check, so the text is refused.
  if (colon == std::string_view::npos) return false;
  std::string head = plat::AsciiUpper(first.substr(0, colon));
  // A group prefix such as "A." is dropped before the name is compared. Only a dot before the
  // first ';' counts, as a later one belongs to a parameter; without a ';' the search gives npos,
  // and any dot in the head qualifies.
  if (const std::size_t dot = head.find('.'); dot != std::string::npos && dot < head.find(';')) head.erase(0, dot + 1);
  const std::string name = head.substr(0, head.find(';'));
  if (name != expectedName) return false;
  for (const char c : line) {
    // The cast keeps bytes from 0x80 from comparing as negative numbers where char is signed,
    // which would refuse them as control characters.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') return false;
  }
  if (end == line.size()) return true;
  // The short form must be followed by ';' or end the name part, so that "ENCODING=B" does not
  // match the start of some longer word.
  const bool base64 = head.find("ENCODING=BASE64") != std::string::npos || head.find("ENCODING=B;") != std::string::npos ||
                      head.ends_with("ENCODING=B");
  if (!base64) return false;
  std::size_t at = end;
  // Each pass starts on a line break, steps over it and checks the line behind it. It then stops
  // on the next break or at the end, so the loop always moves forward.
  while (at < line.size()) {
    if (line[at] == '\r') ++at;
    if (at >= line.size() || line[at] != '\n') return false;  // a lone CR, or a line break that is not CR LF
    ++at;
    // A line break at the very end leaves an empty piece as well, so a kept text passes only
    // without its closing CR LF; AppendPhoneAttributes adds that itself.
    std::size_t next = at;
    while (next < line.size() && line[next] != '\r' && line[next] != '\n') ++next;
    const std::string_view piece = line.substr(at, next - at);
    if (piece.empty()) return false;  // an empty line ends the value: what follows would be a property
    for (const char c : piece) {
      // Neither ':' nor ';' is in this set, so a continuation line cannot have the shape of a
      // property with a value.
      const bool alphabet = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/' || c == '=' ||
                            c == ' ' || c == '\t';
      if (!alphabet) return false;
    }
    at = next;
  }
  return true;
}

// With duplicate ids the first entry wins. The result points into the caller's table, and is null
// when the id is unknown.
const RingtoneEntry* FindRingtone(std::span<const RingtoneEntry> table, std::string_view id) {
  for (const RingtoneEntry& entry : table) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void AppendPhoneAttributes(CContact& c, const CVersitObject& object, const PhoneVCardContext& context,
                           CByteBuffer& out) {
  if (!c.GetText(F::CallerGroup).empty()) {
    // Resolving may change the stored group, so the text is fetched again below instead of being
    // kept from the test above.
    c.ResolveCallerGroup(context.callerGroups);
    const std::string line = object.BuildGroupLine(ParameterText(c.GetText(F::CallerGroup)));
    // The builder returns only the name part, so the colon with an empty value is added here: id
    // "5" gives "X-MARVO-CG;X-MARVO-OLM-ID=5:" in the dialect. An empty result leaves the property
    // out.
    if (!line.empty()) out.AppendText(line + ":\r\n");
  }
  if (!c.GetText(F::WvId).empty()) {
    out.AppendText("X-WV-ID:" + object.EncodeInPlace(c.GetText(F::WvId), versitkind::kPlain) + "\r\n");
  }
  if (const std::string birthday = CContactVCardWriter::FormatBirthday(c.GetBirthday()); !birthday.empty()) {
    out.AppendText("BDAY:" + birthday + "\r\n");
  }
  if (!c.GetText(F::RingtoneReference).empty()) {
    // A reference takes precedence over the ringtone id even when it is refused here: the contact
    // then gets no ringtone line at all.
    if (IsKeptLineSafe(c.GetText(F::RingtoneReference), "X-MARVO-URI-RINGTONE")) {
      out.AppendText(c.GetText(F::RingtoneReference) + "\r\n");
    }
  } else if (const RingtoneEntry* tone = FindRingtone(context.ringtones, c.GetText(F::Ringtone));
             tone != nullptr && !c.GetText(F::Ringtone).empty()) {
    // Reached only for a non-empty id found in the phone's table. The name written is the table's,
    // not the one stored in the contact.
    const std::string line = object.BuildRingtoneLine(ParameterText(tone->id), ParameterText(tone->list));
    if (!line.empty()) {
      const std::string name = object.EncodeInPlace(plat::AnsiToUtf8(tone->name), versitkind::kPlain);
      // The name is converted without a test, so the label is unconditional too. It follows the id
      // after a ';', where CPhoneVersitObject::OlmId stops reading.
      out.AppendText(line + ";CHARSET=UTF-8:" + name + "\r\n");
    }
  }
  const bool reference = !c.GetText(F::PhotoReference).empty();
  // Only one of the two kept texts is written, the reference first, and the name it is checked
  // against changes with it.
  const std::string& pictureLine = reference ? c.GetText(F::PhotoReference) : c.GetText(F::PhonePicture);
  if (!pictureLine.empty() && IsKeptLineSafe(pictureLine, reference ? "X-MARVO-URI-IMG" : "X-MARVO-IMG")) {
    const std::string line = object.BuildPictureLine(pictureLine);
    if (!line.empty()) out.AppendText(line + "\r\n");
  }
}

}  // namespace

std::string CContactVCardWriter::FormatBirthday(const plat::SystemTime& b) {
  // A partly known date counts as none, and callers leave BDAY out on the empty result. 9 March
  // 1975 gives "19750309".
  if (b.year == 0 || b.month == 0 || b.day == 0) return {};
  return plat::Format("%.4d%.2d%.2d", static_cast<int>(b.year), static_cast<int>(b.month), static_cast<int>(b.day));
}

// The closing ';' is part of the word, because both writers put the next parameter straight after
// it.
std::string_view CContactVCardWriter::AddressTypeWord(int type, bool hasCompany) {
  if (type == 1) return "WORK;";
  if (type != 0) return "HOME;";
  return hasCompany ? "WORK;" : "HOME;";
}

std::string_view CContactVCardWriter::PhotoTypeWord(int type) {
  static constexpr std::string_view kWords[] = {"GIF", "JPEG", "BMP", "WBMP", "PNG"};
  // The bound must match the number of words in the table; a type outside it yields an empty view
  // instead of reading past the end.
  return type >= 0 && type < 5 ? kWords[type] : std::string_view();
}

std::string CContactVCardWriter::GetVCard(const CContact& c, NumberSelection selection) {
  const auto plain = [](std::string_view text) { return EncodeVersitText(text, versitkind::kPlain, false); };
  const auto label = [](const std::string& text) { return PortableCharset({&text}); };
  std::string out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
  if (!c.GetFullName().empty()) out += "FN" + label(c.GetFullName()) + ":" + plain(c.GetFullName()) + "\r\n";
  // N is written for every contact, even with an empty value, unlike the lines around it that
  // depend on their field.
  out += "N" + PortableCharset({&c.GetLastName(), &c.GetFirstName(), &c.GetFullName()}) + ":" + NameValue(c, false) +
         "\r\n";
  if (!c.GetCompany().empty()) out += "ORG" + label(c.GetCompany()) + ":" + plain(c.GetCompany()) + "\r\n";
  if (!c.GetEmail().empty()) out += "EMAIL;INTERNET" + label(c.GetEmail()) + ":" + plain(c.GetEmail()) + "\r\n";
  if (!c.GetEmail2().empty()) out += "EMAIL;INTERNET" + label(c.GetEmail2()) + ":" + plain(c.GetEmail2()) + "\r\n";
  if (!c.GetUrl().empty()) out += "URL;WORK" + label(c.GetUrl()) + ":" + plain(c.GetUrl()) + "\r\n";
  if (const std::string birthday = FormatBirthday(c.GetBirthday()); !birthday.empty()) {
    out += "BDAY:" + birthday + "\r\n";
  }
  for (const AddressFields& a : kAddresses) {
    const auto parts = AddressParts(c, a);
    if (!AnySet(parts)) continue;
    out += "ADR;";
    out += AddressTypeWord((c.*a.type)(), !c.GetCompany().empty());
    out += "ENCODING=QUOTED-PRINTABLE";
    out += PortableCharset(std::span<const std::string* const>(parts)) + ":";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out += ';';
      // ';' inside a part is escaped before it is encoded: readers that
      // decode the whole value before they split it keep the part whole.
      out += EncodeVersitText(*parts[i], versitkind::kQuotedPrintable, true);
    }
    out += "\r\n";
  }
  if (!c.GetComment().empty() && c.GetCommentType() == 0) {
    out += "NOTE;ENCODING=QUOTED-PRINTABLE" + label(c.GetComment()) + ":" +
           EncodeVersitText(c.GetComment(), versitkind::kQuotedPrintable, false) + "\r\n";
  }
  if (!c.HasOnlyPlaceholder()) {
    for (int i = 0; i < c.GetNumberCount(); ++i) {
      if (selection == NumberSelection::SelectedOnly && !c.GetNumber(i).IsSelected()) continue;
      CContactNumber entry(c.GetNumber(i));  // the TEL line is cached in the entry
      // The reference points into the local copy, so the line has to be used before that copy goes
      // out of scope. Entries that yield no line are passed over.
      const std::string& line = entry.BuildVCardTelLine();
      if (!line.empty()) out += line + "\r\n";
    }
  }
  if (!c.GetPhoto().empty()) AppendPhoto(c, out);
  out += "END:VCARD\r\n";
  return out;
}

std::optional<std::string> CContactVCardWriter::WriteVCard(CContact& c, const PhoneVCardContext& context) {
  if (context.device == nullptr || !context.device->IsVCardEnabled()) return std::nullopt;
  std::unique_ptr<CVersitObject> object;
  // The object gets an empty input because it is used only to encode values and build lines;
  // nothing is parsed here.
  if (context.vObjectMarvo) {
    object = std::make_unique<CPhoneVersitObject>(context.numberTypes, std::string_view());
  } else {
    object = std::make_unique<CVersitObject>(std::string_view());
  }
  CByteBuffer out(kPhoneFormReserve);
  out.AppendText("BEGIN:VCARD\r\nVERSION:2.1\r\n");
  if (!c.GetFullName().empty()) AppendPlainLine(out, "FN", PlainPhoneValue(*object, c.GetFullName()));
  // The full name counts only when NameValue will really use it, that is, when both other names
  // are empty.
  const bool nameUtf8 = CContact::NeedsUnicodeOrHighBit(c.GetLastName()) ||
                        CContact::NeedsUnicodeOrHighBit(c.GetFirstName()) ||
                        (c.GetLastName().empty() && c.GetFirstName().empty() &&
                         CContact::NeedsUnicodeOrHighBit(c.GetFullName()));
  // NameValue has already converted, escaped and encoded the text, so it goes in directly;
  // PlainPhoneValue would put it through conversion and encoding a second time.
  AppendPlainLine(out, "N", {nameUtf8, NameValue(c, nameUtf8)});
  if (!c.GetCompany().empty()) AppendPlainLine(out, "ORG", PlainPhoneValue(*object, c.GetCompany()));
  const auto plain = [&](std::string_view text) { return object->EncodeInPlace(text, versitkind::kPlain); };
  if (!c.GetEmail().empty()) out.AppendText("EMAIL;INTERNET:" + plain(c.GetEmail()) + "\r\n");
  if (!c.GetEmail2().empty()) out.AppendText("EMAIL;INTERNET:" + plain(c.GetEmail2()) + "\r\n");
  if (!c.GetUrl().empty()) out.AppendText("URL;CHARSET=US-ASCII:" + plain(c.GetUrl()) + "\r\n");
  AppendPhoneAddresses(c, *object, out);
  // The order matters when the card is read back: OnPrivateNote puts a private note into the first
  // comment while that is empty, and otherwise into the second.
  AppendPhoneNote(*object, c.GetComment(), c.GetCommentType(), out);
  AppendPhoneNote(*object, c.GetComment2(), c.GetComment2Type(), out);
  if (!c.HasOnlyPlaceholder()) {
    for (int i = 0; i < c.GetNumberCount(); ++i) {
      const CContactNumber& entry = c.GetNumber(i);
      // Numbers kept in any other memory are passed over, so the card holds just the entries of
      // the vCard memory.
      if (entry.GetStorage() != storage::kVCard) continue;
      const std::string line = object->BuildTelLine(entry);
      if (!line.empty()) out.AppendText(line + "\r\n");
    }
  }
  AppendPhoneAttributes(c, *object, context, out);
  if (!c.GetPhoto().empty()) {
    std::string photo;
    AppendPhoto(c, photo);
    out.AppendText(photo);
  } else if (c.GetText(F::PhotoReference).empty() && c.GetText(F::PhonePicture).empty()) {
    // The empty property is written only when the contact has no photo and neither kept picture
    // text. The test looks at the stored texts, so a kept line that was refused above still
    // prevents it.
    out.AppendText("PHOTO:\r\n");
  }
  out.AppendText("END:VCARD\r\n");
  return std::string(out.text());
}

std::string CContact::GetVCard(NumberSelection selection) const { return CContactVCardWriter::GetVCard(*this, selection); }

// Not const, unlike GetVCard, because writing may resolve the caller group in the contact itself.
std::optional<std::string> CContact::WriteVCard(const PhoneVCardContext& context) {
  return CContactVCardWriter::WriteVCard(*this, context);
}

}  // namespace dravinsel
