#pragma once
// The short-message classes of the phone models that answer the message
// commands their own way: fixed indication settings, pauses, longer
// time-outs, other storage names, split listings, their own PDU dialects or
// the text mode of 27.005. Each class replaces single operations of
// GSMSMS_Generic; everything else is the generic behaviour. The model
// objects (GSM_<model>) combine them with their information and phone-book
// classes.
//
// Each class derives virtually from GSMSMS_Generic and from the
// information class of its model (InfoModels.h), as the whole model family
// does, so its operations use the model's own information operations
// (character sets, Unicode test, write delay). Three exceptions keep their
// own bases: GSMSMS_EASTCOM derives from GSMSMS_Generic alone,
// GSMSMS_SamsungE310 from GSMSMS_Samsung, GSMSMS_MORLAKL1 from
// GSMSMS_MORLAKL3.
//
// Where a model's own behaviour would lose or duplicate messages, the class
// does the sound thing instead: GSMSMS_TRIUM enumerates each message once;
// GSMSMS_EASTCOM files captured user data under the memory it selected;
// GSMSMS_WavecomCDMA announces and writes the bytes it really sends (a
// Unicode text's UTF-16 bytes), with no Ctrl-Z or ESC left inside a body;
// GSMSMS_LG_F2400's enumeration answers 1 when it read everything;
// CGSMSMS_NOKIA7600 writes into the SIM with the write memory selected too;
// GSMSMS_PANASONICGD67 sends a text that would need Unicode in the default
// alphabet's nearest letters rather than as raw bytes.
//
// Every class writes its trace line when built (level 'L' for the classes
// whose trace is a listing line, 'D' for the others), after those of its
// bases.
#include "phonemanager/access/info/InfoModels.h"
#include "phonemanager/access/sms/GSMSMSGeneric.h"
#include "phonemanager/access/sms/SmsModelPdu.h"

namespace dravinsel {

// Bodies that several unrelated model classes share ("as <class>").
struct SmsModelBodies;

// --- model classes with no operation of their own ---------------------------------

#define NUV_SMS_PLAIN_MODEL(Name, Info)                                                     \
  class Name : public virtual GSMSMS_Generic, public virtual Info {                         \
   public:                                                                                  \
    explicit Name(IPortChannel* transport);                                                 \
  };
NUV_SMS_PLAIN_MODEL(GSMSMS_KALDRUN_K03, GSMInfo_Kaldrun)
NUV_SMS_PLAIN_MODEL(GSMSMS_KALDRUNRB1, GSMInfo_KaldrunRB1)
NUV_SMS_PLAIN_MODEL(CGSMSMS_KaldrunRB2, GSMInfo_KaldrunRB2)
NUV_SMS_PLAIN_MODEL(GSMSMS_ZentaxMeldrixUMTS, GSMInfo_ZentaxMeldrixUMTS)
NUV_SMS_PLAIN_MODEL(GSMSMS_Novatel, GSMInfo_Novatel)
NUV_SMS_PLAIN_MODEL(GSMSMS_MOTOROLAA835, GSMInfo_MOTOROLAA835)
NUV_SMS_PLAIN_MODEL(GSMSMS_TOSHIBATS21i, GSMInfo_TOSHIBATS21i)
NUV_SMS_PLAIN_MODEL(GSMSMS_DBTel, GSMInfo_DBTel)
NUV_SMS_PLAIN_MODEL(GSMSMS_LPGPRS160C, GSMInfo_LPGPRS160C)
NUV_SMS_PLAIN_MODEL(GSMSMS_NOKIA12EDGE, CGSMInfo_NOKIA12EDGE)
// Its listing was a copy of the generic one.
NUV_SMS_PLAIN_MODEL(GSMSMS_ERICSSONZ1010, GSMInfo_ERICSSONZ1010)
// Its enumeration of both memories repeated every message (stat + 1) times;
// the callers expect each message once, as the generic enumeration gives.
NUV_SMS_PLAIN_MODEL(GSMSMS_TRIUM, GSMInfo_TRIUM)
#undef NUV_SMS_PLAIN_MODEL

// --- the model classes ---------------------------------------------------------------------

// Lists with "+CMGL=4" and drops stored unsent messages; the service
// centre's number in the channel's phone form.
class GSMSMS_MARVO_M01 : public virtual GSMSMS_Generic, public virtual GSMInfo_MARVO_M01 {
 public:
  explicit GSMSMS_MARVO_M01(IPortChannel* transport);
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int SetServiceCentre(std::string_view number) override;
};

class GSMSMS_MARVO_M04 : public virtual GSMSMS_Generic, public virtual GSMInfo_MARVO_M04 {
 public:
  explicit GSMSMS_MARVO_M04(IPortChannel* transport);
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int SetServiceCentre(std::string_view number) override;
};

// Decides Unicode itself; its PDUs carry local time stamps (years 1971-2036).
class GSMSMS_MARVO_M02 : public virtual GSMSMS_Generic, public virtual GSMInfo_MARVO_M02 {
 public:
  explicit GSMSMS_MARVO_M02(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
};

// As M02, and a storage selection the phone refuses is tried again (5 s
// apart, 20 attempts in all).
class GSMSMS_MARVO_M06 : public virtual GSMSMS_Generic, public virtual GSMInfo_MARVO_M06 {
 public:
  static constexpr int kSelectAttempts = 20;
  static constexpr std::uint32_t kSelectPauseMs = 5000;
  explicit GSMSMS_MARVO_M06(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int SelectStorage(std::string_view name, int* used, int* total) override;
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
};

// Slow sends and writes (20 s), "+CMGL=4" always, a listing judged by its
// final result only, message references kept.
class GSMSMS_KALDRUN : public virtual GSMSMS_Generic, public virtual GSMInfo_Kaldrun {
 public:
  static constexpr std::uint32_t kSlowTimeoutMs = 20000;
  static constexpr std::uint32_t kDeleteTimeoutMs = 9000;
  explicit GSMSMS_KALDRUN(IPortChannel* transport);
  int SendStoredMessage(int index, std::string_view number) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int WriteMessage(int* index, const OutgoingMessage& message) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
  int DeleteMessage(int index) override;
  int IsListCompleteScanned(std::string_view response, ListingScan& scan) override;
  int UsesMessageReference() override { return 1; }
};

// A fixed indication, the phone memory as second storage, <stat> 25 for read.
class CGSMSMS_KaldrunRB3 : public virtual GSMSMS_Generic, public virtual GSMInfo_KaldrunRB3 {
 public:
  explicit CGSMSMS_KaldrunRB3(IPortChannel* transport);
  int SetNewMessageIndication(int mode, int mt, int bm, int ds, int bfr) override;
  int SelectStorage(std::string_view name, int* used, int* total) override;
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
  int UsesMessageReference() override { return 1; }
};

// Lists PDUs without their service-centre part, with local time stamps and
// default-alphabet codes as they are; reports only when delivered.
class GSMSMS_ERICSSONSH888 : public virtual GSMSMS_Generic, public virtual GSMInfo_EricssonT18 {
 public:
  explicit GSMSMS_ERICSSONSH888(IPortChannel* transport);
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
  // Its user data is found without a centre part, too.
  int ParseUserData(std::string_view text, bool* hasHeader, int mask, bool countOnly, bool skipStoredUnsent) override;
};

// Writes into the SIM memory.
class CGSMSMS_NOKIA7600 : public virtual GSMSMS_Generic, public virtual CGSMInfo_NOKIA7600 {
 public:
  explicit CGSMSMS_NOKIA7600(IPortChannel* transport);
  int WriteMessage(int* index, const OutgoingMessage& message) override;
};

class GSMSMS_NOKIA8310 : public virtual GSMSMS_Generic, public virtual GSMInfo_NOKIA8310 {
 public:
  explicit GSMSMS_NOKIA8310(IPortChannel* transport);
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
  int DecodeStatusReport(std::string_view pdu, RawMessageRecord& record, bool clear) override;
};

class CGSMSMS_NOKIA6230i : public virtual GSMSMS_Generic, public virtual GSMInfo_NOKIA6230i {
 public:
  explicit CGSMSMS_NOKIA6230i(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
  int UsesMessageReference() override { return 1; }
};

// All messages as four listings (unread, read, unsent, sent... in the
// phone's order 1, 2, 3, 0); the SIM memory only.
class GSMSMS_NovatelU530 : public virtual GSMSMS_Generic, public virtual GSMInfo_NovatelU530 {
 public:
  explicit GSMSMS_NovatelU530(IPortChannel* transport);
  int ListMessages(std::string_view storage, std::vector<RawMessageRecord>& out, int stat) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
};

class GSMSMS_NovatelU630 : public virtual GSMSMS_Generic, public virtual GSMInfo_NovatelU630 {
 public:
  explicit GSMSMS_NovatelU630(IPortChannel* transport);
  int ListMessages(std::string_view storage, std::vector<RawMessageRecord>& out, int stat) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
};

// Ends its listings with any final result.
class GSMSMS_MotorolaL : public virtual GSMSMS_Generic, public virtual GSMInfo_MotorolaL {
 public:
  explicit GSMSMS_MotorolaL(IPortChannel* transport);
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int ReadMessage(RawMessageRecord& record, int index) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
};

// Its phone memory is "MT"; the PDU goes out without waiting for the prompt.
class GSMSMS_MOTOROLAV300 : public virtual GSMSMS_Generic, public virtual GSMInfo_MOTOROLAV300 {
 public:
  explicit GSMSMS_MOTOROLAV300(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int WriteMessage(int* index, const OutgoingMessage& message) override;

 protected:
  [[nodiscard]] const sms::StorageTable& StorageNames() const override { return sms::kStorageNamesMt; }
};

class GSMSMS_PANASONICGD67 : public virtual GSMSMS_Generic, public virtual GSMInfo_PANASONICGD67 {
 public:
  explicit GSMSMS_PANASONICGD67(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
};

class GSMSMS_EASTCOM : public virtual GSMSMS_Generic {
 public:
  explicit GSMSMS_EASTCOM(IPortChannel* transport);
  int SelectStorageByMask(int mask, int* used, int* total) override;
};

class GSMSMS_SHARP : public virtual GSMSMS_Generic, public virtual GSMInfo_SHARP {
 public:
  static constexpr std::uint32_t kPauseAfterWriteMs = 2000;
  explicit GSMSMS_SHARP(IPortChannel* transport);
  int WriteMessage(int* index, const OutgoingMessage& message) override;
};

// Text-mode sending; listings that end after the storage's count of entries
// (the phone sends no final result); storage answers that start with the name.
class GSMSMS_Samsung : public virtual GSMSMS_Generic, public virtual GSMInfo_Samsung {
 public:
  explicit GSMSMS_Samsung(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int WriteMessage(int* index, const OutgoingMessage& message) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
  int GetCurrentStorage(int* used, int* total) override;  // 1, 0 or 2 (see the table of storages)
  int SelectStorage(std::string_view name, int* used, int* total) override;
};

class GSMSMS_SamsungE310 : public virtual GSMSMS_Samsung {
 public:
  explicit GSMSMS_SamsungE310(IPortChannel* transport);
};

// All of GSMSMS_Samsung but its storage selection.
class GSMSMS_SamsungZ107 : public virtual GSMSMS_Generic, public virtual GSMInfo_Samsung {
 public:
  explicit GSMSMS_SamsungZ107(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int WriteMessage(int* index, const OutgoingMessage& message) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
  int GetCurrentStorage(int* used, int* total) override;
};

class GSMSMS_SamsungD500 : public virtual GSMSMS_Generic, public virtual GSMInfo_SamsungD500 {
 public:
  explicit GSMSMS_SamsungD500(IPortChannel* transport);
  int SendMessage(const OutgoingMessage& message) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
  int GetSupportedFormats() override;
  // Its message list by status: the current storage listed for 1, 2 and 3.
  virtual int EnumByStatus(const MessageCallback& callback);
};

class GSMSMS_Capitel : public virtual GSMSMS_Generic, public virtual GSMInfo_Capitel {
 public:
  explicit GSMSMS_Capitel(IPortChannel* transport);
  int SelectStorage(std::string_view name, int* used, int* total) override;
};

// Only the SIM memory can be selected.
class GSMSMS_Capitel_PCMCIA : public virtual GSMSMS_Generic, public virtual CGSMInfo_Capitel_PCMCIA {
 public:
  explicit GSMSMS_Capitel_PCMCIA(IPortChannel* transport);
  int SelectStorage(std::string_view name, int* used, int* total) override;
};

// Read message by message with "+CMGR" instead of listing.
class GSMSMS_LG_F2400 : public virtual GSMSMS_Generic, public virtual GSMInfo_LG_F2400 {
 public:
  explicit GSMSMS_LG_F2400(IPortChannel* transport);
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int ReadMessage(RawMessageRecord& record, int index) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
};

class GSMSMS_MORLAKL3 : public virtual GSMSMS_Generic, public virtual CGSMInfo_MORLAKL3 {
 public:
  explicit GSMSMS_MORLAKL3(IPortChannel* transport);
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int SelectStorage(std::string_view name, int* used, int* total) override;
};

// Knows the SIM memory only.
class GSMSMS_MORLAKL1 : public virtual GSMSMS_MORLAKL3 {
 public:
  explicit GSMSMS_MORLAKL1(IPortChannel* transport);
  int GetSupportedStorages() override;
};

// A CDMA module in text mode: "+CMGL=\"ALL\"" on the phone memory, the
// time of each message from "+CMGR", its character set by "+WSCL", the
// message written after the command without a prompt, and a send that
// counts only when the network's report says so.
class GSMSMS_WavecomCDMA : public virtual GSMSMS_Generic, public virtual GSMInfo_WavecomCDMA {
 public:
  static constexpr long kReportDelivered = 32768;
  static constexpr std::uint32_t kReportTimeoutMs = 10000;
  explicit GSMSMS_WavecomCDMA(IPortChannel* transport);
  int SetNewMessageIndication(int mode, int mt, int bm, int ds, int bfr) override;
  int SendMessage(const OutgoingMessage& message) override;
  int ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* simCount, int* phoneCount) override;
  int WriteMessage(int* index, const OutgoingMessage& message) override;
  int EnumAllMessages(const MessageCallback& callback, int stat) override;
  int EnumMessages(const MessageCallback& callback, int stat) override;
  int GetSupportedFormats() override;
  int SetFormat(int formatPlusOne) override;
  int GetSupportedStorages() override;
  int GetCurrentStorage(int* used, int* total) override;
  int SelectStorage(std::string_view name, int* used, int* total) override;
  int SelectStorageByMask(int mask, int* used, int* total) override;
  int IsListCompleteScanned(std::string_view response, ListingScan& scan) override;
  // Its text-mode readers.
  int ParseListEntry(std::string_view text, RawMessageRecord& record, int index) override;
  virtual int ReadEntryTime(RawMessageRecord& record);

 private:
  int ListPhoneMemory(const RecordSink& sink, int* count);
  int SubmitTextBody(std::string_view verb, int* index, const OutgoingMessage& message);
};

}  // namespace dravinsel
