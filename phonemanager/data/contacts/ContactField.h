#pragma once
// The text and number fields of a contact (CContact), by name, so that its
// field-wise operations (comparison, merge, file sections) can be written as tables.
namespace dravinsel {

enum class ContactField : int {
  Photo,              // the picture as Base64 text
  CallerGroup,        // the group's id on the phone (decimal text)
  CallerGroupName,    // the group's name as the phone reported it
  Ringtone,           // the ringtone's id on the phone
  RingtoneName,
  RingtoneReference,  // the phone's ringtone-reference property line, whole
  PhotoReference,     // the phone's picture-reference property line, whole
  PhonePicture,       // the phone's picture property line, whole
  Url,
  WvId,               // value of the vCard property X-WV-ID
  Email2,
  Comment2,
  Sid,                // kept with the contact and in the export file only
  FirstName,
  LastName,
  FullName,
  Company,
  Email,
  POBox,
  ExtendedAddress,
  Street,
  PostalCode,
  City,
  Region,
  Country,
  POBox2,
  ExtendedAddress2,
  Street2,
  PostalCode2,
  City2,
  Region2,
  Country2,
  Comment,
};

inline constexpr int kContactFieldCount = static_cast<int>(ContactField::Comment) + 1;

// The number fields of a contact.
enum class ContactIntField : int {
  StoredInVCard,  // 1 when kept in the phone's vCard contact memory
  VCardPosition,  // -1 none
  PhotoType,      // 0 GIF, 1 JPEG, 2 BMP, 3 WBMP, 4 PNG, -1 none
  CommentType,    // 0 public note, 1 private note
  Comment2Type,
  Address1Type,   // 0 automatic, 1 work, 2 home
  Address2Type,
};

}  // namespace dravinsel
