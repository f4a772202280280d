#pragma once
// The contact limits record: what a phone's contact memory keeps of a
// contact, as the device object answers it (GetContactFieldLimits) and as
// the object store reports it. 31 signed 32-bit numbers in this order; a
// length of 0 means "no limit known". The profile fills places 0 to 10, 15
// to 21 and 29 to 30 from its keys; places 11 to 14 and 22 to 28 have no key
// and are 0 there (the phone-memory contacts fill them from the phone's
// capability list). Bit meanings of the two unsupported-field sets belong to
// the document's contact model; a set bit is a field the phone does not keep.
#include <cstdint>

namespace dravinsel {

struct ContactFieldLimits {
  std::int32_t firstNameLength = 0;
  std::int32_t lastNameLength = 0;
  std::int32_t emailLength = 0;
  std::int32_t companyLength = 0;
  std::int32_t phoneLength = 0;
  std::int32_t commentLength = 0;
  std::int32_t simEntriesPerContact = 0;
  std::int32_t telEntriesPerContact = 0;
  std::int32_t vCardsPerContact = 0;
  std::int32_t sameTypeEntriesPerContact = 0;
  std::int32_t secondNoteLength = 0;
  std::int32_t privateNoteLength = 0;
  std::int32_t secondPrivateNoteLength = 0;
  std::int32_t secondEmailLength = 0;
  std::int32_t poBoxLength = 0;
  std::int32_t extendedAddressLength = 0;
  std::int32_t streetLength = 0;
  std::int32_t localityLength = 0;
  std::int32_t regionLength = 0;
  std::int32_t postalCodeLength = 0;
  std::int32_t countryLength = 0;
  // The seven components of a second address, in the order of the first.
  std::int32_t secondAddressLengths[7] = {0, 0, 0, 0, 0, 0, 0};
  std::int32_t shareItemMemory = 0;
  std::int32_t unsupportedContactFields = 0;
  std::int32_t unsupportedContactFields2 = 0;

  friend bool operator==(const ContactFieldLimits&, const ContactFieldLimits&) = default;
};

static_assert(sizeof(ContactFieldLimits) == 31 * sizeof(std::int32_t), "the record is 31 numbers, no padding");

}  // namespace dravinsel
