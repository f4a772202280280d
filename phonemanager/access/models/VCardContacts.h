#pragma once
// CVCardContacts: the contact memory of the phones with an object store, as
// the device object reaches it: reading, writing and deleting vCards (by
// phone-book position in an indexed store, by object identifier otherwise)
// and what a contact may hold there (field lengths and counts, the fields
// the phone does not keep, whether caller groups, ring tones and photos can
// be edited, the photo size, the phone's number types). This base answers
// as a memory that can do nothing; CVCardContactMemory is the phone
// family's memory. The vCard texts are the document's; this part carries
// them as bytes.
//
// Results of the reads and writes follow ATChannel.h.
//
// Threads: the caller's, over the shared channel of the object-store object.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/device/ContactFieldLimits.h"
#include "phonemanager/access/sms/ObjectStore.h"

namespace dravinsel {

class CVCardContacts : public virtual CATPhoneChannel, public virtual CObjectStore {
 public:
  // One vCard of an indexed read: its bytes and position. Nonzero to go on.
  using VCardCallback = std::function<int(const std::string& vcard, int index)>;

  CVCardContacts();
  ~CVCardContacts() override = default;

  // Positions first..last (negative: the memory's own limits) of an indexed store.
  virtual int ReadVCards(const VCardCallback& callback, int first, int last) {
    (void)callback, (void)first, (void)last;
    return 0;
  }
  // The contact objects (all, or the changes since the anchor unless full).
  virtual int ReadVCardObjects(const ObjectCallback& callback, bool full, int maximum) {
    (void)callback, (void)full, (void)maximum;
    return 0;
  }
  virtual int DeleteVCard(int index) {
    (void)index;
    return 0;
  }
  virtual int DeleteVCardObject(std::string_view identifier) {
    (void)identifier;
    return 0;
  }
  // `name`: the object's name in, its new identifier out (outputSize > 0).
  virtual int WriteVCardObject(std::string_view vcard, std::string& name, int outputSize) {
    (void)vcard, (void)name, (void)outputSize;
    return 0;
  }
  virtual int WriteVCard(std::string_view vcard, int index) {
    (void)vcard, (void)index;
    return 0;
  }
  virtual int HasVCardMemory() { return 0; }
  virtual const ContactFieldLimits* GetLimitsRecord() { return &limits_; }
  virtual int IsCGEditable() { return cgEditable_; }
  virtual int IsRTEditable() { return rtEditable_; }
  virtual int IsPhotoEditable() { return photoEditable_; }
  virtual int GetPhotoMaxWidth() { return photoMaxWidth_; }
  virtual int GetPhotoMaxHeight() { return photoMaxHeight_; }
  // The range and lengths of an indexed store (each output may be null).
  virtual int GetVCardLimits(int* first, int* last, int* textLength, int* numberLength) {
    (void)first, (void)last, (void)textLength, (void)numberLength;
    return 0;
  }
  virtual int GetVCardCount(int* used, int* total) {
    (void)used, (void)total;
    return 0;
  }
  virtual int GetNumberTypeCount() { return static_cast<int>(numberTypeNames_.size()); }
  // A copy of the name of number type `index`; empty out of range.
  virtual std::string GetNumberTypeName(int index);
  // The phone's number type of a document number type (0 main, 1 mobile,
  // 2 main fax, 3 assistant, 4 office switchboard, 5 home, 6 home fax); -1: none.
  virtual int MapNumberType(int documentType) {
    (void)documentType;
    return -1;
  }
  virtual int IsPSContactCompatible() { return 0; }

 protected:
  int lastIndex_ = -1;
  int firstIndex_ = -1;
  int textLength_ = 0;
  int numberLength_ = 0;
  ContactFieldLimits limits_;
  std::vector<std::string> numberTypeNames_;
  int rtEditable_ = 0;
  int cgEditable_ = 0;
  int photoEditable_ = 0;
  int photoMaxWidth_ = 128;
  int photoMaxHeight_ = 160;
};

}  // namespace dravinsel
