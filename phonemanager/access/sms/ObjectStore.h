#pragma once
// CObjectStore: the maker's object store of the phones that have one (the
// "+KPS" commands), as far as the short-message layer and the device object
// read names from it: the caller groups and the ring tones that the contact
// windows offer. The object-store commands implement it; until they come a
// phone has none (the device object holds no object store) and the
// operations below answer their base values.
//
// ObjectStoreEntry is one line of a "+KPSL" listing, values numbered from 1
// as the phone sends them. A value of the wrong type leaves its field empty
// or zero.
#include <cstdint>
#include <string>
#include <vector>

namespace dravinsel {

struct ObjectStoreEntry {
  std::string identifier;  // value 1 without its quotes, at most 20 characters
  std::int32_t value2 = 0;
  std::string value4;      // at most 10 characters
  std::int16_t value3 = 0;
  std::string value5;      // at most 4 characters
  std::string value6;      // at most 10: the key of a caller group or ring tone
  std::string value7;      // at most 30
  std::string value8;      // at most 128: the name, in the phone's character set
};

class CObjectStore {
 public:
  // Categories of the listing.
  static constexpr int kCategoryCallerGroups = 3;  // "CGS"
  static constexpr int kCategoryRingTones = 8;     // "RINGTONES"

  virtual ~CObjectStore() = default;

  // Lists the objects of a category into *entries (appended); extended:
  // values 3 to 8 too. The result code of the listing; 0 here.
  virtual int ListObjects(std::vector<ObjectStoreEntry>* entries, int category, bool extended) {
    (void)entries;
    (void)category;
    (void)extended;
    return 0;
  }
  // 1 when the store keeps vCard and vCalendar objects (its texts are then
  // in a Unicode character set); 0 here.
  virtual int HasVObjects() { return 0; }
};

}  // namespace dravinsel
