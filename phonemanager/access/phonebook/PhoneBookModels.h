#pragma once
// The model phone-book classes: one class per phone family that replaces the
// single phone-book operations where that family's phones differ from
// GSMPhoneBook_Generic. A model's quirks are all here; callers never test
// the model.
//
//   GSMPhoneBook_ERICSSONT39 book(&channel);   // alone it builds its own channel
//   book.ReadAll(&OnEntry, &context, -1, -1);  // asks again where the phone ended its list early
//
// The families and what they change:
//   MARVO_M01, M02, M04, M06   numbers in the Unicode sets travel coded like
//                              names; M01/M04 filter numbers by the object-store
//                              version ("+" kept from 3.0 on); M04 has no limits
//                              for its phone memory; M06 no "+CPBS?"
//   MARVO_M03                  number length fixed at 20; one text character less in UCS2
//   Kaldrun (and K04)          Unicode text limit 7/16 of the text length
//   Ericsson T39, T300, P800,  the list may end early: asked again from the
//   GC7x, GC8x                 position behind the last entry (GC8x: two
//                              characters in front of every name dropped)
//   ALCATEL500                 read position by position
//   WavecomCDMA                "+CPBU?" limits; Unicode names as "80" + UCS2 digits
//   Zentax                     two characters in front of every name dropped
//   MOTOROLAV300               names come without quotes
//   MOTOROLAA835               lines checked for their end only; "+" kept in numbers
//   Mobicom                    always "SM", unquoted; no limits query
//   Samsung                    entries after the final OK are not delivered
//   SamsungE310                UTF-8 always; "+CPBR=?" limits; a fifth field on writes
//   SamsungD500                SIM and phone memory without asking; GSM writes;
//                              UTF-8 reads counted against the used entries
//   LG_F2400                   GSM always; bit 7 of names cleared
//   Capitel_PCMCIA             a storage table of its own, slow storage answers
//   the "limits" group         "+CPBS?" gives no counts: total from the limits
// and the classes that only bring their information class.
//
// Information classes (note for the model-family work): each phone-book
// class belongs with its model's information class (GSMInfo_<model>, see
// the composition of the model objects). Until those are joined, every class
// here derives from CGSMInfo_Generic through GSMPhoneBook_Generic; each class
// below then adds its model's information class as a further virtual base,
// and the MARVO M01/M04 classes take the object-store version from
// GSMInfo_MARVO_M01/M04::GetObjectStoreVersion instead of asking "+KPSV?"
// in PhoneBookFilteredNumbers::ObjectStoreVersion.
//
// Shared code sits in small helper bases (PhoneBook...) that are not classes
// of the family: they write no trace line, so a model object still traces
// exactly the classes of its hierarchy.
//
// Failure modes: those of GSMPhoneBook_Generic; a replacement keeps its
// result conventions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"

namespace dravinsel {

// --- helpers shared by several families (not classes of the family: they
// write no trace line and are never built alone) ------------------------------

// "+CPBS?" of these phones gives no counts: used -1, total from the limits.
class PhoneBookStorageByLimits : public virtual GSMPhoneBook_Generic {
 public:
  int GetStorage(int* used, int* total) override;

 protected:
  PhoneBookStorageByLimits(IPortChannel* transport, std::uint32_t limitsTimeoutMs);

 private:
  std::uint32_t limitsTimeoutMs_;
};

// Numbers that travel in the Unicode sets coded like names.
class PhoneBookNumbersInCharset : public virtual GSMPhoneBook_Generic {
 protected:
  explicit PhoneBookNumbersInCharset(IPortChannel* transport);
  std::string NumberForWriting(std::string_view number, const CGSMCharset& charset) override;
  std::optional<PhoneBookEntry> DecodeEntry(const phonebook::EntryFields& fields, const CGSMCharset& charset) override;
  // The number's dial characters before it is cut and coded.
  virtual std::string& FilterForWriting(std::string& number);
  // Numbers coded in this transfer's set.
  [[nodiscard]] virtual bool NumbersCoded(const CGSMCharset& charset);
};

// The MARVO numbers filtered by the object-store version.
class PhoneBookFilteredNumbers : public PhoneBookNumbersInCharset {
 public:
  // Digits, '*', '#', ',' and, from object-store version 3.0, '+'; in place.
  virtual std::string& FilterNumber(std::string& number);

 protected:
  explicit PhoneBookFilteredNumbers(IPortChannel* transport);
  std::string& FilterForWriting(std::string& number) override { return FilterNumber(number); }
  // 1 with the version when "+KPSV?" answered (asked once), else 2.
  int ObjectStoreVersion(float* version);
  [[nodiscard]] bool VersionAtLeast3();

 private:
  bool versionAsked_ = false;
  float version_ = -1.0F;
};

// The Ericsson list that may end early: asked again behind its last entry.
class PhoneBookEricssonList : public PhoneBookStorageByLimits {
 public:
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;

 protected:
  PhoneBookEricssonList(IPortChannel* transport, std::size_t namePrefix);
  std::string RawNameBytes(std::string_view text) override;

 private:
  std::size_t namePrefix_;  // characters in front of every name of a list
  bool inList_ = false;
};

// Numbers written in the phone's dial form (NormaliseNumber).
class PhoneBookNormalisedNumbers : public virtual GSMPhoneBook_Generic {
 protected:
  explicit PhoneBookNormalisedNumbers(IPortChannel* transport);
  std::string NumberForWriting(std::string_view number, const CGSMCharset& charset) override;
};

// --- the family ----------------------------------------------------------------

#define NUV_PHONEBOOK_CLASS(Name, Base)      \
  class Name : public Base {                 \
   public:                                   \
    explicit Name(IPortChannel* transport);  \
  };

NUV_PHONEBOOK_CLASS(GSMPhoneBook_MARVO_M01, PhoneBookFilteredNumbers)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_MARVO_M02, PhoneBookNumbersInCharset)

class GSMPhoneBook_MARVO_M03 : public virtual GSMPhoneBook_Generic {
 public:
  explicit GSMPhoneBook_MARVO_M03(IPortChannel* transport);
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
};

class GSMPhoneBook_MARVO_M04 : public PhoneBookFilteredNumbers {
 public:
  explicit GSMPhoneBook_MARVO_M04(IPortChannel* transport);
  int GetStorage(int* used, int* total) override;
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;

 protected:
  [[nodiscard]] bool NumbersCoded(const CGSMCharset& charset) override;
};

class GSMPhoneBook_MARVO_M06 : public PhoneBookNumbersInCharset {
 public:
  explicit GSMPhoneBook_MARVO_M06(IPortChannel* transport);
  int GetStorage(int* used, int* total) override;
  int SelectStorage(int mask) override;
};

class GSMPhoneBook_Kaldrun : public virtual GSMPhoneBook_Generic {
 public:
  explicit GSMPhoneBook_Kaldrun(IPortChannel* transport);
  void GetTextAndNumberLength(int* textLength, int* numberLength) override;
};

class GSMPhoneBook_Kaldrun_K04 : public virtual GSMPhoneBook_Kaldrun {
 public:
  explicit GSMPhoneBook_Kaldrun_K04(IPortChannel* transport);
};

NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONT39, PhoneBookEricssonList)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONT300, PhoneBookEricssonList)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONP800, PhoneBookEricssonList)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONGC7x, PhoneBookEricssonList)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONGC8x, PhoneBookEricssonList)  // two characters before every name

NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONSH888, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONT610, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONZ1010, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_TRIUM, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_LEGEND, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_TOSHIBATS21i, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_SHARP, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_MORLAKL3, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Novatel, PhoneBookStorageByLimits)  // 10 s for the limits
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NovatelU630, PhoneBookStorageByLimits)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Voxson, PhoneBookStorageByLimits)

NUV_PHONEBOOK_CLASS(GSMPhoneBook_NOKIA6100, PhoneBookNormalisedNumbers)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NOKIA8210, PhoneBookNormalisedNumbers)

class GSMPhoneBook_ALCATEL500 : public virtual GSMPhoneBook_Generic {
 public:
  explicit GSMPhoneBook_ALCATEL500(IPortChannel* transport);
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
};

class GSMPhoneBook_WavecomCDMA : public virtual GSMPhoneBook_Generic {
 public:
  explicit GSMPhoneBook_WavecomCDMA(IPortChannel* transport);
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
  int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish) override;
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
  void GetTextAndNumberLength(int* textLength, int* numberLength) override;

 protected:
  std::optional<PhoneBookEntry> DecodeEntry(const phonebook::EntryFields& fields, const CGSMCharset& charset) override;
};

class GSMPhoneBook_Zentax : public virtual GSMPhoneBook_Generic {
 public:
  explicit GSMPhoneBook_Zentax(IPortChannel* transport);
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;

 protected:
  std::string RawNameBytes(std::string_view text) override;

 private:
  bool inList_ = false;
};

class GSMPhoneBook_MOTOROLAV300 : public PhoneBookStorageByLimits {
 public:
  explicit GSMPhoneBook_MOTOROLAV300(IPortChannel* transport);
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
  int IsCpbrAnswerComplete(std::string& buffer) override;

 protected:
  std::string EntryLineValue(std::string_view value) override;
  [[nodiscard]] bool NameMayBeNumber() const override { return true; }

 private:
  bool inList_ = false;
};

class GSMPhoneBook_MOTOROLAA835 : public PhoneBookStorageByLimits {
 public:
  explicit GSMPhoneBook_MOTOROLAA835(IPortChannel* transport);
  int IsCpbrAnswerComplete(std::string& buffer) override;
  // Dial characters and '+'.
  std::string& KeepDialChars(std::string& number) override;

 protected:
  [[nodiscard]] bool NameMayBeNumber() const override { return true; }
};

class GSMPhoneBook_Mobicom : public PhoneBookStorageByLimits {
 public:
  explicit GSMPhoneBook_Mobicom(IPortChannel* transport);
  int SelectStorage(int mask) override;
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
};

// Lines behind the final OK are never delivered: the generic reader stops at
// the final result line, so the generic read is this phone's.
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Samsung, virtual GSMPhoneBook_Generic)

class GSMPhoneBook_SamsungE310 : public virtual GSMPhoneBook_Generic {
 public:
  explicit GSMPhoneBook_SamsungE310(IPortChannel* transport);
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
  int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish) override;
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
};

class GSMPhoneBook_SamsungD500 : public virtual GSMPhoneBook_Generic {
 public:
  static constexpr std::uint32_t kReadTimeoutMs = 500;
  static constexpr std::uint32_t kAfterReadTimeoutMs = 3000;
  static constexpr std::uint32_t kRetryPauseMs = 1000;

  explicit GSMPhoneBook_SamsungD500(IPortChannel* transport);
  int GetStorages() override;
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
  int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish) override;
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
  int IsCpbrAnswerComplete(std::string& buffer) override;

 protected:
  std::string AdjustEncodedName(std::string encoded) override;
};

class GSMPhoneBook_LG_F2400 : public PhoneBookStorageByLimits {
 public:
  explicit GSMPhoneBook_LG_F2400(IPortChannel* transport);
  int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish) override;
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;

 protected:
  std::string AdjustEncodedName(std::string encoded) override;
  std::string RawNameBytes(std::string_view text) override;

 private:
  bool inList_ = false;
};

// Own copies of the standard storage table: the generic behaviour.
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Capitel, virtual GSMPhoneBook_Generic)

class GSMPhoneBook_Capitel_PCMCIA : public virtual GSMPhoneBook_Generic {
 public:
  static constexpr std::uint32_t kSlowAnswerMs = 5000;
  static constexpr std::array<std::string_view, 16> kStorages{"MT", "ME", "BD", "EN", "FD", "DC", "LD", "RC",
                                                               "LR", "AD", "SD", "MC", "LM", "AF", "ON", "UD"};

  explicit GSMPhoneBook_Capitel_PCMCIA(IPortChannel* transport);
  int GetStorage(int* used, int* total) override;
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;

 protected:
  [[nodiscard]] phonebook::StorageTable StorageNames() const override;
};

// Classes that only bring their model's information class.
NUV_PHONEBOOK_CLASS(GSMPhoneBook_KaldrunRB1, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_KaldrunRB2, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_KaldrunRB3, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_WaveCOM, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ZentaxMeldrixUMTS, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NovatelU530, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_FISIO825, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_DBTel, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_LPGPRS160C, virtual GSMPhoneBook_Generic)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NOKIA12EDGE, virtual GSMPhoneBook_Generic)

#undef NUV_PHONEBOOK_CLASS

}  // namespace dravinsel
