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
// Information classes: each phone-book class derives (virtually) from its
// model's information class as well, so that its operations call the
// model's information operations (the character sets, the MARVO
// object-store version); GSMPhoneBook_NOKIA8210 goes with GSMInfo_NOKIA8310,
// GSMPhoneBook_Kaldrun_K04 takes its information class from
// GSMPhoneBook_Kaldrun.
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

#include "phonemanager/access/info/InfoModels.h"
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
  // The object-store version as the model's information part knows it
  // (GetObjectStoreVersion: "+KPSV?" asked once per model object).
  virtual int ObjectStoreVersion(float* version) = 0;
  [[nodiscard]] bool VersionAtLeast3();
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

#define NUV_PHONEBOOK_CLASS(Name, Base, Info)              \
  class Name : public Base, public virtual Info {           \
   public:                                   \
    explicit Name(IPortChannel* transport);  \
  };

class GSMPhoneBook_MARVO_M01 : public PhoneBookFilteredNumbers, public virtual GSMInfo_MARVO_M01 {
 public:
  explicit GSMPhoneBook_MARVO_M01(IPortChannel* transport);

 protected:
  int ObjectStoreVersion(float* version) override { return GetObjectStoreVersion(version); }
};
NUV_PHONEBOOK_CLASS(GSMPhoneBook_MARVO_M02, PhoneBookNumbersInCharset, GSMInfo_MARVO_M02)

class GSMPhoneBook_MARVO_M03 : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_MARVO_M01 {
 public:
  explicit GSMPhoneBook_MARVO_M03(IPortChannel* transport);
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
};

class GSMPhoneBook_MARVO_M04 : public PhoneBookFilteredNumbers, public virtual GSMInfo_MARVO_M04 {
 public:
  explicit GSMPhoneBook_MARVO_M04(IPortChannel* transport);
  int GetStorage(int* used, int* total) override;
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;

 protected:
  [[nodiscard]] bool NumbersCoded(const CGSMCharset& charset) override;
  int ObjectStoreVersion(float* version) override { return GetObjectStoreVersion(version); }
};

class GSMPhoneBook_MARVO_M06 : public PhoneBookNumbersInCharset, public virtual GSMInfo_MARVO_M06 {
 public:
  explicit GSMPhoneBook_MARVO_M06(IPortChannel* transport);
  int GetStorage(int* used, int* total) override;
  int SelectStorage(int mask) override;
};

class GSMPhoneBook_Kaldrun : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_Kaldrun {
 public:
  explicit GSMPhoneBook_Kaldrun(IPortChannel* transport);
  void GetTextAndNumberLength(int* textLength, int* numberLength) override;
};

class GSMPhoneBook_Kaldrun_K04 : public virtual GSMPhoneBook_Kaldrun {
 public:
  explicit GSMPhoneBook_Kaldrun_K04(IPortChannel* transport);
};

NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONT39, PhoneBookEricssonList, GSMInfo_ERICSSONT39)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONT300, PhoneBookEricssonList, GSMInfo_ERICSSONT300)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONP800, PhoneBookEricssonList, GSMInfo_ERICSSONP800)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONGC7x, PhoneBookEricssonList, GSMInfo_ERICSSONGC7x)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONGC8x, PhoneBookEricssonList, GSMInfo_ERICSSONGC8x)  // two characters before every name

NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONSH888, PhoneBookStorageByLimits, GSMInfo_EricssonT18)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONT610, PhoneBookStorageByLimits, GSMInfo_ERICSSONT610)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ERICSSONZ1010, PhoneBookStorageByLimits, GSMInfo_ERICSSONZ1010)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_TRIUM, PhoneBookStorageByLimits, GSMInfo_TRIUM)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_LEGEND, PhoneBookStorageByLimits, GSMInfo_LEGEND)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_TOSHIBATS21i, PhoneBookStorageByLimits, GSMInfo_TOSHIBATS21i)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_SHARP, PhoneBookStorageByLimits, GSMInfo_SHARP)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_MORLAKL3, PhoneBookStorageByLimits, CGSMInfo_MORLAKL3)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Novatel, PhoneBookStorageByLimits, GSMInfo_Novatel)  // 10 s for the limits
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NovatelU630, PhoneBookStorageByLimits, GSMInfo_NovatelU630)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Voxson, PhoneBookStorageByLimits, GSMInfo_Voxson)

NUV_PHONEBOOK_CLASS(GSMPhoneBook_NOKIA6100, PhoneBookNormalisedNumbers, GSMInfo_NOKIA6100)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NOKIA8210, PhoneBookNormalisedNumbers, GSMInfo_NOKIA8310)

class GSMPhoneBook_ALCATEL500 : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_ALCATEL500 {
 public:
  explicit GSMPhoneBook_ALCATEL500(IPortChannel* transport);
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
};

class GSMPhoneBook_WavecomCDMA : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_WavecomCDMA {
 public:
  explicit GSMPhoneBook_WavecomCDMA(IPortChannel* transport);
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
  int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish) override;
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
  void GetTextAndNumberLength(int* textLength, int* numberLength) override;

 protected:
  std::optional<PhoneBookEntry> DecodeEntry(const phonebook::EntryFields& fields, const CGSMCharset& charset) override;
};

class GSMPhoneBook_Zentax : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_Zentax {
 public:
  explicit GSMPhoneBook_Zentax(IPortChannel* transport);
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;

 protected:
  std::string RawNameBytes(std::string_view text) override;

 private:
  bool inList_ = false;
};

class GSMPhoneBook_MOTOROLAV300 : public PhoneBookStorageByLimits, public virtual GSMInfo_MOTOROLAV300 {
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

class GSMPhoneBook_MOTOROLAA835 : public PhoneBookStorageByLimits, public virtual GSMInfo_MOTOROLAA835 {
 public:
  explicit GSMPhoneBook_MOTOROLAA835(IPortChannel* transport);
  int IsCpbrAnswerComplete(std::string& buffer) override;
  // Dial characters and '+'.
  std::string& KeepDialChars(std::string& number) override;

 protected:
  [[nodiscard]] bool NameMayBeNumber() const override { return true; }
};

class GSMPhoneBook_Mobicom : public PhoneBookStorageByLimits, public virtual GSMInfo_Mobicom {
 public:
  explicit GSMPhoneBook_Mobicom(IPortChannel* transport);
  int SelectStorage(int mask) override;
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
};

// Lines behind the final OK are never delivered: the generic reader stops at
// the final result line, so the generic read is this phone's.
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Samsung, virtual GSMPhoneBook_Generic, GSMInfo_Samsung)

class GSMPhoneBook_SamsungE310 : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_Samsung {
 public:
  explicit GSMPhoneBook_SamsungE310(IPortChannel* transport);
  int GetLimits(int* first, int* last, int* textLength, int* numberLength) override;
  int WriteEntry(std::string_view number, std::string_view text, int index, int textLength, int unicodeWish) override;
  int ReadAll(PhoneBookEntryCallback callback, void* context, int first, int last) override;
};

class GSMPhoneBook_SamsungD500 : public virtual GSMPhoneBook_Generic, public virtual GSMInfo_SamsungD500 {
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

class GSMPhoneBook_LG_F2400 : public PhoneBookStorageByLimits, public virtual GSMInfo_LG_F2400 {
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
NUV_PHONEBOOK_CLASS(GSMPhoneBook_Capitel, virtual GSMPhoneBook_Generic, GSMInfo_Capitel)

class GSMPhoneBook_Capitel_PCMCIA : public virtual GSMPhoneBook_Generic, public virtual CGSMInfo_Capitel_PCMCIA {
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
NUV_PHONEBOOK_CLASS(GSMPhoneBook_KaldrunRB1, virtual GSMPhoneBook_Generic, GSMInfo_KaldrunRB1)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_KaldrunRB2, virtual GSMPhoneBook_Generic, GSMInfo_KaldrunRB2)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_KaldrunRB3, virtual GSMPhoneBook_Generic, GSMInfo_KaldrunRB3)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_WaveCOM, virtual GSMPhoneBook_Generic, GSMInfo_WaveCom)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_ZentaxMeldrixUMTS, virtual GSMPhoneBook_Generic, GSMInfo_ZentaxMeldrixUMTS)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NovatelU530, virtual GSMPhoneBook_Generic, GSMInfo_NovatelU530)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_FISIO825, virtual GSMPhoneBook_Generic, GSMInfo_FISIO825)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_DBTel, virtual GSMPhoneBook_Generic, GSMInfo_DBTel)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_LPGPRS160C, virtual GSMPhoneBook_Generic, GSMInfo_LPGPRS160C)
NUV_PHONEBOOK_CLASS(GSMPhoneBook_NOKIA12EDGE, virtual GSMPhoneBook_Generic, CGSMInfo_NOKIA12EDGE)

#undef NUV_PHONEBOOK_CLASS

}  // namespace dravinsel
