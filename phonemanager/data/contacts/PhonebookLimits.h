#pragma once
// The phone-book limits of the connected phone: one record for the whole
// program. The synchronisation manager fills it after reading the phone's
// memory information (and resets it when a profile opens); the migration
// wizard fills it from a profile; the contact records and the vCard reader
// read it.
//
// Every length and position is -1 (not set) until set; a limit that is not
// set (or not positive) switches its cut or check off. Readers get a copy,
// so a reading stays consistent while another part of the program updates
// the record. Thread-safe.
namespace dravinsel {

struct PhonebookLimits {
  static constexpr int kNotSet = -1;

  int simMaxName = kNotSet;     // characters of a name in the SIM phone book
  int phoneMaxName = kNotSet;   // characters of a name in the phone memory
  int simMaxNumber = kNotSet;   // digits of a number in the SIM phone book
  int phoneMaxNumber = kNotSet; // digits of a number in the phone memory
  int phoneFirst = kNotSet, phoneLast = kNotSet;  // position range of the phone memory
  int simFirst = kNotSet, simLast = kNotSet;      // position range of the SIM
  int vCardFirst = kNotSet, vCardLast = kNotSet;  // position range of the vCard contact memory
  int vCardMaxNumber = kNotSet; // digits of a number in the vCard contact memory
  int vCardMaxName = kNotSet;
  // 1 when the phone keeps names in UCS2, 0 when not, -1 when not known
  // yet (treated as "not UCS2").
  int phoneUsesUcs2 = kNotSet;
  // 1, or 2 when the phone's contacts may hold a second e-mail address.
  int emailMode = 1;
  // 1, or 2 when the phone's contacts may hold a second postal address.
  int addressMode = 1;

  [[nodiscard]] bool UsesUcs2() const { return phoneUsesUcs2 == 1; }
  // The maximum name / number length of a storage code (1 SIM, 2 phone;
  // for numbers also 9 vCard memory), -1 for other storages.
  [[nodiscard]] int MaxNameFor(int storage) const;
  [[nodiscard]] int MaxNumberFor(int storage) const;
};

// Bits of the vCard capability record that choose the modes above.
inline constexpr unsigned kCapabilityEmailFlag = 0x2000;   // in the first flag word
inline constexpr unsigned kCapabilityAddressFlag = 0x2;    // in the second flag word

[[nodiscard]] PhonebookLimits GetPhonebookLimits();
void SetPhonebookLimits(const PhonebookLimits& limits);
// Back to "nothing set" (a profile is being opened).
void ResetPhonebookLimits();
// The e-mail and address modes from the capability record's two flag words.
void SetPhonebookModesFromCapabilities(unsigned unsupportedFields, unsigned unsupportedFields2);

}  // namespace dravinsel
