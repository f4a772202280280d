#pragma once
// CContactVCardWriter: a contact (CContact) as a vCard 2.1 text, in the two
// forms the phone manager writes.
//
// GetVCard, the portable form (.vcf files, the clipboard): ANSI text; plain
// values with TAB, CR and LF made blanks and folded after 75 bytes; the
// addresses and a public note quoted-printable; every number (or the
// selected ones); a private note and the second note are not written. On
// a UTF-8 page a value holding a byte of 0x80 or above carries
// ";CHARSET=UTF-8", so that readers do not take it for Latin-1.
//
// WriteVCard, the form written into the phone's vCard contact memory: a
// value that holds a byte of 0x80 or above (or needs Unicode) goes as
// UTF-8 with ";CHARSET=UTF-8"; only the numbers kept in the vCard memory;
// through the phone's dialect (PhoneVersitObject.h) when the profile says
// the phone speaks it (VObjectMarvo), with its caller-group, ringtone and
// picture lines, else through the plain object. Nothing (nullopt) when the
// document has no device or the device has no vCard contact memory.
//
// In both forms the fields of N and ADR are written with ';' as "\;" (in
// ADR before the quoted-printable encoding), so that a name or an address
// part holding a ';' is not split on reading by us or by readers that decode
// a value before they split it; and
// a UTF-8 value is still made one line (its CR and LF become blanks): no
// text of a contact can add lines to the vCard.
//
// Failure modes: none besides the nullopt above; the writers cannot fail.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactDevice.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"

namespace dravinsel {

// One ringtone of the phone's ring-tone table.
struct RingtoneEntry {
  std::string id;
  std::string name;
  std::string list;  // the list text that goes into the X-MARVO-OLM-LIST parameter
};

// What the phone form needs of the document and the synchronisation manager.
struct PhoneVCardContext {
  const IContactDevice* device = nullptr;  // none: nothing is written
  bool vObjectMarvo = false;               // the phone speaks the maker's dialect
  NumberTypeMap numberTypes{-1, -1, -1, -1, -1, -1, -1};
  std::span<const CallerGroupEntry> callerGroups;
  std::span<const RingtoneEntry> ringtones;
};

class CContactVCardWriter {
 public:
  static constexpr std::size_t kPhoneFormReserve = 512 * 1024;

  // The portable form.
  [[nodiscard]] static std::string GetVCard(const CContact& contact, NumberSelection selection);
  // The phone form. Resolves the contact's caller group against the phone's
  // table first (CContact::ResolveCallerGroup), which may change it.
  [[nodiscard]] static std::optional<std::string> WriteVCard(CContact& contact, const PhoneVCardContext& context);

  // "%.4d%.2d%.2d" of a birthday; "" unless year, month and day are set.
  [[nodiscard]] static std::string FormatBirthday(const plat::SystemTime& birthday);
  // "WORK;" or "HOME;" for an address type (0: by whether the company is set).
  [[nodiscard]] static std::string_view AddressTypeWord(int type, bool hasCompany);
  // "GIF", "JPEG", "BMP", "WBMP", "PNG"; "" for any other type.
  [[nodiscard]] static std::string_view PhotoTypeWord(int type);
};

}  // namespace dravinsel
