#pragma once
// What the contact records need to know of the connected phone: whether it
// has a vCard contact memory, and the limits of its vCard contacts. The
// phone access layer's device object answers these (its capability values
// and capability record); until it exists here, the document hands the
// records an object of its own, and tests a fake.
//
// A missing device (null pointer where one is asked for) means: no vCard
// contact memory.
namespace dravinsel {

// The capability record of a phone with a vCard contact memory (the
// profile values of the same names; -1 where a maximum is not known).
struct VCardCapabilities {
  int firstNameMaxLen = -1;
  int lastNameMaxLen = -1;
  int emailAddressMaxLen = -1;
  int companyMaxLen = -1;
  int phoneMaxLen = -1;
  int commentMaxLen = -1;
  int simAllowedPerContactNb = -1;
  int telAllowedPerContactNb = -1;
  // Numbers one contact may keep in the vCard memory; below 1: none.
  int vCardAllowedPerContactNb = -1;
  int sameTypeContactAllowedNb = -1;
  int shareItemMemory = 1;
  unsigned unsupportedContactFields = 0;
  unsigned unsupportedContactFields2 = 0;
};

class IContactDevice {
 public:
  virtual ~IContactDevice() = default;
  // True when the phone has a vCard contact memory.
  [[nodiscard]] virtual bool IsVCardEnabled() const = 0;
  // Fills the record; false when the phone gave none (the record keeps its
  // defaults).
  virtual bool GetVCardCapabilities(VCardCapabilities& out) const = 0;
};

}  // namespace dravinsel
