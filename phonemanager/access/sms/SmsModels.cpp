/*
 * Adapts the generic handling of SMS over AT commands to single phone and card models. Many
 * overrides fill in a ListingPlan, a SubmitPlan or PDU decoding rules and hand them to the "With"
 * methods of GSMSMS_Generic, which run the exchange; bodies shared by several models sit in
 * SmsModelBodies and take the model object as self. LG instead reads slot by slot, and the Wavecom
 * CDMA model works with text entries and text bodies. The main shared state is currentStorage_:
 * selecting or querying a storage changes it, and captured user data is filed under it, so a
 * storage has to be selected before its messages are read.
 */
#include "phonemanager/access/sms/SmsModels.h"

#include <string>
#include <utility>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ATDialNumber.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "platform/text/Format.h"

namespace dravinsel {

using Plan = GSMSMS_Generic::ListingPlan;
using SubmitPlan = GSMSMS_Generic::SubmitPlan;

namespace {

// An exclusive limit on the normalised number: 31 characters still pass, 32 are refused.
constexpr std::size_t kSmsModelsMaxServiceCentreDigits = 32;
// ReadStatusAsRead turns this status into 1, so that later comparisons meet one of the values 0 to
// 3.
constexpr int kReadStatusOfSomePhones = 25;
// The storages of a phone that knows its SIM memory only.
constexpr sms::StorageTable kSimOnlyNames = {"SM", "", "", "", "", "", "", "", "", ""};

// Fields not set here keep the defaults of ListingPlan; callers add their adjust function,
// timeouts and flags before they pass the plan on.
Plan ListPlan(std::vector<int> stats, bool capture) {
  Plan plan;
  plan.stats = std::move(stats);
  plan.captureUserData = capture;
  return plan;
}

// Every status of one listing, in the order these cards answer them.
std::vector<int> FourListings(int stat) {
  // Status 0, received unread, comes last on purpose: listing unread messages marks them as read,
  // so asking for it first could bring the same message back under status 1. A single status stays
  // a single listing, so 3 gives {3}.
  return stat == GSMSMS_Generic::kAllMessages ? std::vector<int>{1, 2, 3, 0} : std::vector<int>{stat};
}

// Serves as a plan's adjust function, where false rejects the record.
bool NotNegative(RawMessageRecord& r) { return r.status >= 0; }

void ReadStatusAsRead(RawMessageRecord& r) {
  if (r.status == kReadStatusOfSomePhones) r.status = 1;
}

// Folds every result but 0 into 1: a 2 becomes 1 and a 0 stays 0. Callers of the Motorola methods
// that use it therefore learn only whether a final result came, not which one.
int AnyFinalIsSuccess(int result) { return result != 0 ? 1 : 0; }

sms::ModelPduRules LocalStampRules() {
  sms::ModelPduRules rules;
  rules.localStamps = true;
  rules.yearWindow = true;
  rules.reports = sms::ReportSentence::Rebuilt;
  return rules;
}

}  // namespace

// The bodies that several unrelated model classes share.
struct SmsModelBodies {
  // The caller's status filter is not even a parameter here: the models that use this body get one
  // listing of everything. Status 2, stored unsent, is kept out twice, by adjust for the records
  // and by skipStoredUnsent for the captured user data.
  static int MarvoListAll(GSMSMS_Generic& self, std::vector<RawMessageRecord>& out, int* sim, int* phone) {
    Plan plan = ListPlan({GSMSMS_Generic::kAllMessages}, true);
    plan.skipStoredUnsent = true;
    plan.adjust = [](RawMessageRecord& r) { return r.status != 2; };
    return self.ListAllWith(std::move(plan), out, sim, phone);
  }

  // Returns 2 without sending anything if the normalised number is too long. The type is decided
  // from the number as it was given, not from the normalised copy, so whatever normalising changes
  // cannot alter it: 145 marks an international number, 129 one of unknown type.
  static int NormalisedServiceCentre(GSMSMS_Generic& self, std::string_view number) {
    std::string normalised(number);
    self.NormaliseNumber(normalised);
    if (normalised.size() >= kSmsModelsMaxServiceCentreDigits) return 2;
    return self.Execute(plat::Format("+CSCA=\"%s\",%u", normalised, self.IsInternational(number) != 0 ? 145u : 129u));
  }

  // The choice between 7-bit and Unicode is settled before the plan runs, and the caller's message
  // itself stays unchanged.
  static int SendUnicodeDecided(GSMSMS_Generic& self, const OutgoingMessage& message, const SubmitPlan& plan) {
    return self.SendWith(self.WithUnicodeDecided(message), plan);
  }

  // The decoder holds rules by reference, so the rules must live until ParseEntryWith returns.
  // With readIs25 the status is mapped after decoding, whatever the decoder returned, because the
  // parse is what fills it in.
  static int ParseWithRules(GSMSMS_Generic& self, std::string_view text, RawMessageRecord& record, int index,
                            const sms::ModelPduRules& rules, bool readIs25 = false) {
    const int decoded = self.ParseEntryWith(text, record, index, [&rules](std::string_view pdu, RawMessageRecord& r) {
      return sms::DecodeModelPdu(pdu, r, rules);
    });
    if (readIs25) ReadStatusAsRead(record);
    return decoded;
  }

  // Asks the phone for everything and selects afterwards, record by record. For kAllMessages each
  // record with a status of 0 or more passes; for any narrower stat only records with status 0 do.
  static int KaldrunEnumAll(GSMSMS_Generic& self, const MessageCallback& callback, int stat) {
    Plan plan = ListPlan({GSMSMS_Generic::kAllMessages}, false);
    plan.adjust = [stat](RawMessageRecord& r) { return stat == GSMSMS_Generic::kAllMessages ? r.status >= 0 : r.status == 0; };
    return self.EnumAllWith(std::move(plan), callback);
  }

  static int KaldrunEnum(GSMSMS_Generic& self, const MessageCallback& callback) {
    Plan plan = ListPlan({GSMSMS_Generic::kAllMessages}, true);
    plan.adjust = NotNegative;
    return self.EnumCurrentWith(std::move(plan), callback);
  }

  // Storage answers that start with the storage's name: used and total
  // are the second and third items.
  static int SelectNamedAnswer(GSMSMS_Generic& self, std::string_view name, int* used, int* total) {
    // Counts are written only when the answer holds them, and nothing is touched on failure, so a
    // caller that needs defined values must set them beforehand.
    std::string value;
    const int result =
        self.Query("+CPMS=\"" + atcommand::QuoteText(name) + "\"", &value, CATChannel::kResponseBufferSize);
    if (result != 1) return result;
    // The name is not translated into a mask here, so the storage counts as unknown from now on. A
    // caller that knows the mask has to set it after this call, as GSMSMS_EASTCOM does.
    self.currentStorage_ = -1;
    const std::vector<ResponseListItem> items = CATChannel::ParseList(value);
    if (items.size() > 2 && items[1].IsNumber() && items[2].IsNumber()) {
      // A storage with no room cannot hold messages, so its used count is reported as 0. The
      // answer "SM",3,20 gives used 3 and total 20, while "SM",5,0 gives 0 and 0.
      if (used) *used = items[2].number() == 0 ? 0 : items[1].number();
      if (total) *total = items[2].number();
    }
    return result;
  }

  // The return value is a result, not a storage mask: 1 if the name was read, 0 if the answer does
  // not start with a text, 2 if the query failed. The mask goes into currentStorage_, which keeps
  // its old value in the last two cases.
  static int SamsungCurrentStorage(GSMSMS_Generic& self, int* used, int* total) {
    if (used) *used = 0;
    if (total) *total = 0;
    std::string value;
    if (self.Query("+CPMS?", &value, CATChannel::kResponseBufferSize) != 1) return 2;
    const std::vector<ResponseListItem> items = CATChannel::ParseList(value);
    if (items.empty() || items[0].type != ResponseListItem::kText) return 0;
    self.currentStorage_ = sms::StorageMask(CATChannel::Unquote(items[0].text), sms::kStorageNamesNine);
    // An answer with a name but no usable counts is still a success; the counts then stay at the 0
    // set above.
    if (items.size() > 2 && items[1].IsNumber() && items[2].IsNumber()) {
      if (used) *used = items[1].number();
      if (total) *total = items[2].number();
    }
    return 1;
  }

  // The status goes to the phone as it is, with no adjust function behind it. As with the Kaldrun
  // and Novatel bodies, listing into a vector and enumerating the current storage capture user
  // data, while enumerating all storages does not.
  static Plan CountLimited(int stat, bool capture) {
    Plan plan = ListPlan({stat}, capture);
    plan.countLimited = true;
    return plan;
  }

  static int SamsungListAll(GSMSMS_Generic& self, std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
    return self.ListAllWith(CountLimited(stat, true), out, sim, phone);
  }
  static int SamsungEnumAll(GSMSMS_Generic& self, const MessageCallback& callback, int stat) {
    return self.EnumAllWith(CountLimited(stat, false), callback);
  }
  static int SamsungEnum(GSMSMS_Generic& self, const MessageCallback& callback, int stat) {
    return self.EnumCurrentWith(CountLimited(stat, true), callback);
  }
  // Only the verb and the index tell sending from storing: "+CMGS" comes with a null index,
  // "+CMGW" with the caller's.
  static int SamsungSubmit(GSMSMS_Generic& self, std::string_view verb, int* index, const OutgoingMessage& message) {
    return self.SubmitText(verb, index, message);
  }

  // Selecting has to come first, because it yields the used count that ListStorage takes. If it
  // does not return 1, that result goes back at once and out stays as it was.
  static int NovatelList(GSMSMS_Generic& self, std::string_view storage, std::vector<RawMessageRecord>& out, int stat) {
    int used = 0;
    int total = 0;
    const int selected = self.SelectStorage(storage, &used, &total);
    if (selected != 1) return selected;
    Plan plan = ListPlan(FourListings(stat), false);
    // The plan names the SIM whatever storage name was passed in.
    plan.memory = sms::kSimStorage;
    // Records are appended and out is never cleared, so earlier contents stay in front. Returning
    // true lets the listing go on.
    return self.ListStorage(used, plan, [&out](RawMessageRecord& r) {
      out.push_back(r);
      return true;
    });
  }
  static int NovatelListAll(GSMSMS_Generic& self, std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
    return self.ListAllWith(ListPlan(FourListings(stat), true), out, sim, phone, true);
  }
  static int NovatelEnumAll(GSMSMS_Generic& self, const MessageCallback& callback, int stat) {
    return self.EnumAllWith(ListPlan(FourListings(stat), false), callback, true);
  }
  static int NovatelEnum(GSMSMS_Generic& self, const MessageCallback& callback, int stat) {
    return self.EnumCurrentWith(ListPlan(FourListings(stat), true), callback);
  }

};

using B = SmsModelBodies;

// --- construction ------------------------------------------------------------------------

#define NUV_SMS_MODEL_CTOR(Name, Info, Level)                                                         \
  Name::Name(IPortChannel* transport)                                                                 \
      : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMSMS_Generic(transport), Info(transport) { \
    TraceInstantiation(#Name, Level);                                                                 \
  }
// Each entry defines one constructor that passes the same transport to all bases. The shared bases
// are named every time because a virtual base is initialised by the most derived class. Info need
// not carry the model's name: GSMSMS_ERICSSONSH888 takes GSMInfo_EricssonT18, and
// GSMSMS_SamsungZ107 takes GSMInfo_Samsung. The traced name is the class name turned into a
// string, so renaming a class changes the trace.
NUV_SMS_MODEL_CTOR(GSMSMS_KALDRUN_K03, GSMInfo_Kaldrun, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_KALDRUNRB1, GSMInfo_KaldrunRB1, 'D')
NUV_SMS_MODEL_CTOR(CGSMSMS_KaldrunRB2, GSMInfo_KaldrunRB2, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_ZentaxMeldrixUMTS, GSMInfo_ZentaxMeldrixUMTS, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_Novatel, GSMInfo_Novatel, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_MOTOROLAA835, GSMInfo_MOTOROLAA835, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_TOSHIBATS21i, GSMInfo_TOSHIBATS21i, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_DBTel, GSMInfo_DBTel, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_LPGPRS160C, GSMInfo_LPGPRS160C, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_NOKIA12EDGE, CGSMInfo_NOKIA12EDGE, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_ERICSSONZ1010, GSMInfo_ERICSSONZ1010, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_TRIUM, GSMInfo_TRIUM, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_MARVO_M01, GSMInfo_MARVO_M01, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_MARVO_M04, GSMInfo_MARVO_M04, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_MARVO_M02, GSMInfo_MARVO_M02, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_MARVO_M06, GSMInfo_MARVO_M06, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_KALDRUN, GSMInfo_Kaldrun, 'D')
NUV_SMS_MODEL_CTOR(CGSMSMS_KaldrunRB3, GSMInfo_KaldrunRB3, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_ERICSSONSH888, GSMInfo_EricssonT18, 'D')
NUV_SMS_MODEL_CTOR(CGSMSMS_NOKIA7600, CGSMInfo_NOKIA7600, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_NOKIA8310, GSMInfo_NOKIA8310, 'D')
NUV_SMS_MODEL_CTOR(CGSMSMS_NOKIA6230i, GSMInfo_NOKIA6230i, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_NovatelU530, GSMInfo_NovatelU530, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_NovatelU630, GSMInfo_NovatelU630, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_MotorolaL, GSMInfo_MotorolaL, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_MOTOROLAV300, GSMInfo_MOTOROLAV300, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_PANASONICGD67, GSMInfo_PANASONICGD67, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_SHARP, GSMInfo_SHARP, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_Samsung, GSMInfo_Samsung, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_SamsungZ107, GSMInfo_Samsung, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_SamsungD500, GSMInfo_SamsungD500, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_Capitel, GSMInfo_Capitel, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_Capitel_PCMCIA, CGSMInfo_Capitel_PCMCIA, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_LG_F2400, GSMInfo_LG_F2400, 'D')
NUV_SMS_MODEL_CTOR(GSMSMS_MORLAKL3, CGSMInfo_MORLAKL3, 'L')
NUV_SMS_MODEL_CTOR(GSMSMS_WavecomCDMA, GSMInfo_WavecomCDMA, 'D')
#undef NUV_SMS_MODEL_CTOR

GSMSMS_EASTCOM::GSMSMS_EASTCOM(IPortChannel* transport)
    : CATPhoneChannel(transport), CGSMInfo_Generic(transport), GSMSMS_Generic(transport) {
  // Written out by hand because this model has no Info base for the macro to name.
  TraceInstantiation("GSMSMS_EASTCOM");
}

// Derives from another model class, which the macro does not cover: the bases of GSMSMS_Samsung
// have to be initialised here as well, with the same transport.
GSMSMS_SamsungE310::GSMSMS_SamsungE310(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMSMS_Generic(transport),
      GSMInfo_Samsung(transport),
      GSMSMS_Samsung(transport) {
  TraceInstantiation("GSMSMS_SamsungE310");
}

// Builds on GSMSMS_MORLAKL3 and so shares its listing and storage selection; GetSupportedStorages
// is where it differs, naming the SIM alone.
GSMSMS_MORLAKL1::GSMSMS_MORLAKL1(IPortChannel* transport)
    : CATPhoneChannel(transport),
      CGSMInfo_Generic(transport),
      GSMSMS_Generic(transport),
      CGSMInfo_MORLAKL3(transport),
      GSMSMS_MORLAKL3(transport) {
  TraceInstantiation("GSMSMS_MORLAKL1");
}

// --- MARVO --------------------------------------------------------------------------------------

int GSMSMS_MARVO_M01::ListAllMessages(std::vector<RawMessageRecord>& out, int, int* sim, int* phone) {
  return B::MarvoListAll(*this, out, sim, phone);
}
int GSMSMS_MARVO_M01::SetServiceCentre(std::string_view number) { return B::NormalisedServiceCentre(*this, number); }
int GSMSMS_MARVO_M04::ListAllMessages(std::vector<RawMessageRecord>& out, int, int* sim, int* phone) {
  return B::MarvoListAll(*this, out, sim, phone);
}
int GSMSMS_MARVO_M04::SetServiceCentre(std::string_view number) { return B::NormalisedServiceCentre(*this, number); }

int GSMSMS_MARVO_M02::SendMessage(const OutgoingMessage& message) { return B::SendUnicodeDecided(*this, message, {}); }
int GSMSMS_MARVO_M02::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  return B::ParseWithRules(*this, text, record, index, LocalStampRules());
}

int GSMSMS_MARVO_M06::SendMessage(const OutgoingMessage& message) { return B::SendUnicodeDecided(*this, message, {}); }
int GSMSMS_MARVO_M06::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  return B::ParseWithRules(*this, text, record, index, LocalStampRules());
}
// Repeats the generic selection until it returns 1 or the attempts run out, and returns the last
// result. There is no pause after the last attempt, so n attempts cost at most n - 1 pauses.
int GSMSMS_MARVO_M06::SelectStorage(std::string_view name, int* used, int* total) {
  int result = 0;
  for (int attempt = 1; attempt <= kSelectAttempts; ++attempt) {
    result = GSMSMS_Generic::SelectStorage(name, used, total);
    if (result == 1 || attempt == kSelectAttempts) break;
    plat::Sleep(kSelectPauseMs);
  }
  return result;
}

// --- Kaldrun ------------------------------------------------------------------------------------

int GSMSMS_KALDRUN::SendStoredMessage(int index, std::string_view number) {
  // Has to stay alive until the base call returns, since the longer timeout is meant for that
  // exchange.
  ChannelTimeoutScope slow(*this, kSlowTimeoutMs);
  return GSMSMS_Generic::SendStoredMessage(index, number);
}
int GSMSMS_KALDRUN::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  Plan plan = ListPlan({kAllMessages}, true);
  // Statuses above 3 lie outside the four message states, so the record takes the status asked
  // for: a 25 in a listing for status 1 becomes 1. Records with a status from 0 to 3 pass even if
  // it differs from stat, and negative ones are rejected.
  plan.adjust = [stat](RawMessageRecord& r) {
    if (r.status > 3) r.status = stat;
    return r.status >= 0;
  };
  return ListAllWith(std::move(plan), out, sim, phone);
}
int GSMSMS_KALDRUN::WriteMessage(int* index, const OutgoingMessage& message) {
  SubmitPlan plan;
  plan.timeoutMs = kSlowTimeoutMs;
  return WriteWith(index, message, plan);
}
int GSMSMS_KALDRUN::EnumAllMessages(const MessageCallback& callback, int stat) { return B::KaldrunEnumAll(*this, callback, stat); }
int GSMSMS_KALDRUN::EnumMessages(const MessageCallback& callback, int) { return B::KaldrunEnum(*this, callback); }
int GSMSMS_KALDRUN::DeleteMessage(int index) {
  // Must come before the cast, which would turn -1 into 4294967295 and send that as the index.
  if (index < 0) return 2;
  return ExecuteWithTimeout(plat::Format("+CMGD=%u", static_cast<unsigned>(index)), kDeleteTimeoutMs);
}
// Any final result ends the listing, wherever it stands in the response; GSMSMS_WavecomCDMA has a
// stricter test for its text bodies.
int GSMSMS_KALDRUN::IsListCompleteScanned(std::string_view response, ListingScan& scan) {
  return ScannedResult(response, scan) != 0 ? 1 : 0;
}

// The five modes passed in are ignored, as this model gets one fixed setting. Any result but 1 is
// reported as 0.
int CGSMSMS_KaldrunRB3::SetNewMessageIndication(int, int, int, int, int) {
  return Execute("+CNMI=0,0,0,2,1") == 1 ? 1 : 0;
}
// The second name is the memory for writing and sending. It stays the phone's own, whichever
// memory is selected for reading.
int CGSMSMS_KaldrunRB3::SelectStorage(std::string_view name, int* used, int* total) {
  return SelectWith("+CPMS=\"" + atcommand::QuoteText(name) + "\",\"ME\"", used, total);
}
int CGSMSMS_KaldrunRB3::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  const int decoded = GSMSMS_Generic::ParseListEntry(text, record, index);
  // Has to follow the parse, which fills in the status.
  ReadStatusAsRead(record);
  return decoded;
}

// --- Ericsson, Nokia ------------------------------------------------------------------------

int GSMSMS_ERICSSONSH888::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  sms::ModelPduRules rules;
  // Tells the decoder that the PDU starts without a service centre part. If one were expected, the
  // first byte would be taken for its length and all fields behind it would be read from the wrong
  // place.
  rules.serviceCentrePart = false;
  rules.localStamps = true;
  rules.convertText = false;
  rules.reports = sms::ReportSentence::DeliveredOnly;
  return B::ParseWithRules(*this, text, record, index, rules);
}
int GSMSMS_ERICSSONSH888::ParseUserData(std::string_view text, bool* hasHeader, int mask, bool countOnly,
                                        bool skipStoredUnsent) {
  return CaptureEntryUserData(text, hasHeader, mask, countOnly, skipStoredUnsent, false);
}

int CGSMSMS_NOKIA7600::WriteMessage(int* index, const OutgoingMessage& message) {
  // Set before anything can fail, so that a caller who gets 0 because the SIM could not be
  // selected does not find an old slot number.
  if (index) *index = -1;
  // The SIM as read and write memory: a write lands where it is recorded.
  if (SelectStoragesByMask(sms::kSimStorage, sms::kSimStorage) != 1) return 0;
  return GSMSMS_Generic::WriteMessage(index, message);
}

int GSMSMS_NOKIA8310::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  Plan plan = ListPlan({kAllMessages}, true);
  // With a stat of 0 all accepted records are given status 0, whatever the phone reported; with
  // any other stat the reported status stays. Negative ones are rejected in both cases.
  plan.adjust = [stat](RawMessageRecord& r) {
    if (r.status < 0) return false;
    if (stat == 0) r.status = 0;
    return true;
  };
  return ListAllWith(std::move(plan), out, sim, phone);
}
int GSMSMS_NOKIA8310::EnumAllMessages(const MessageCallback& callback, int stat) { return B::KaldrunEnumAll(*this, callback, stat); }
int GSMSMS_NOKIA8310::EnumMessages(const MessageCallback& callback, int) { return B::KaldrunEnum(*this, callback); }
int GSMSMS_NOKIA8310::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  sms::ModelPduRules rules;
  rules.reports = sms::ReportSentence::OnlyForMmsReports;
  return B::ParseWithRules(*this, text, record, index, rules);
}
int GSMSMS_NOKIA8310::DecodeStatusReport(std::string_view pdu, RawMessageRecord& record, bool clear) {
  const int decoded = GSMSMS_Generic::DecodeStatusReport(pdu, record, clear);
  // Text and length are cleared together, and only after the generic decoding, which may fill
  // them. The result of the decoding is passed on, so the report still counts with an empty text.
  record.text.clear();
  record.textLength = 0;
  return decoded;
}

int CGSMSMS_NOKIA6230i::SendMessage(const OutgoingMessage& message) {
  // The planned pauses add up to 5 seconds for a send that works, 2 after the prompt and 3 after
  // Ctrl-Z, and to 7 for one that fails.
  SubmitPlan plan;
  plan.pauseAfterPromptMs = 2000;
  plan.pauseAfterCtrlZMs = 3000;
  plan.pauseAfterFailureMs = 2000;
  return SendWith(message, plan);
}
int CGSMSMS_NOKIA6230i::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  Plan plan = ListPlan({stat}, true);
  plan.timeoutMs = 10000;
  plan.pauseAfterSimListMs = 4000;
  return ListAllWith(std::move(plan), out, sim, phone);
}
int CGSMSMS_NOKIA6230i::ParseListEntry(std::string_view text, RawMessageRecord& record, int index) {
  sms::ModelPduRules rules;
  rules.reports = sms::ReportSentence::LocalForMmsReports;
  // The closing true turns on the mapping of status 25 to 1.
  return B::ParseWithRules(*this, text, record, index, rules, true);
}

// --- Novatel, Motorola -----------------------------------------------------------------------

int GSMSMS_NovatelU530::ListMessages(std::string_view storage, std::vector<RawMessageRecord>& out, int stat) {
  return B::NovatelList(*this, storage, out, stat);
}
int GSMSMS_NovatelU530::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  return B::NovatelListAll(*this, out, stat, sim, phone);
}
int GSMSMS_NovatelU530::EnumAllMessages(const MessageCallback& callback, int stat) { return B::NovatelEnumAll(*this, callback, stat); }
int GSMSMS_NovatelU530::EnumMessages(const MessageCallback& callback, int stat) { return B::NovatelEnum(*this, callback, stat); }
int GSMSMS_NovatelU630::ListMessages(std::string_view storage, std::vector<RawMessageRecord>& out, int stat) {
  return B::NovatelList(*this, storage, out, stat);
}
int GSMSMS_NovatelU630::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  return B::NovatelListAll(*this, out, stat, sim, phone);
}
int GSMSMS_NovatelU630::EnumAllMessages(const MessageCallback& callback, int stat) { return B::NovatelEnumAll(*this, callback, stat); }
int GSMSMS_NovatelU630::EnumMessages(const MessageCallback& callback, int stat) { return B::NovatelEnum(*this, callback, stat); }

int GSMSMS_MotorolaL::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  Plan plan = ListPlan({stat}, true);
  plan.dropDropped = false;
  // On the SIM only records with status 0 pass, while records from any other memory pass with
  // every status: a SIM record with status 1 is rejected, a phone record with status 1 is kept.
  // This needs memory to be filled in before adjust sees the record.
  plan.adjust = [](RawMessageRecord& r) { return r.memory != sms::kSimStorage || r.status == 0; };
  return AnyFinalIsSuccess(ListAllWith(std::move(plan), out, sim, phone));
}
int GSMSMS_MotorolaL::ReadMessage(RawMessageRecord& record, int index) {
  return AnyFinalIsSuccess(GSMSMS_Generic::ReadMessage(record, index));
}
int GSMSMS_MotorolaL::EnumAllMessages(const MessageCallback& callback, int stat) {
  return AnyFinalIsSuccess(GSMSMS_Generic::EnumAllMessages(callback, stat));
}
int GSMSMS_MotorolaL::EnumMessages(const MessageCallback& callback, int stat) {
  return AnyFinalIsSuccess(GSMSMS_Generic::EnumMessages(callback, stat));
}

int GSMSMS_MOTOROLAV300::SendMessage(const OutgoingMessage& message) {
  SubmitPlan plan;
  // The text is sent right behind the command, without waiting for the phone's prompt.
  plan.waitForPrompt = false;
  return B::SendUnicodeDecided(*this, message, plan);
}
int GSMSMS_MOTOROLAV300::WriteMessage(int* index, const OutgoingMessage& message) {
  SubmitPlan plan;
  plan.waitForPrompt = false;
  return WriteWith(index, WithUnicodeDecided(message), plan);
}

// --- Panasonic, Eastcom, Sharp ----------------------------------------------------------------

int GSMSMS_PANASONICGD67::SendMessage(const OutgoingMessage& message) {
  // Always a 7-bit PDU: a text that would need Unicode goes in the default
  // alphabet's nearest characters.
  OutgoingMessage sevenBit = message;
  // Only the local copy is changed. A prepared message keeps its own flag, which belongs to the
  // form it already has.
  if (!message.prepared) sevenBit.unicode = false;
  const int result = SendWith(sevenBit, SubmitPlan{});
  nuvgprs::LogTrace(transport() ? transport()->GetLogger() : nullptr, 'T', 2, "+CMGS: %d", result);
  return result;
}

int GSMSMS_EASTCOM::SelectStorageByMask(int mask, int* used, int* total) {
  // Needed here because SelectNamedAnswer leaves the counts alone when it fails or the answer
  // holds none.
  if (used) *used = 0;
  if (total) *total = 0;
  const int result = B::SelectNamedAnswer(*this, sms::StorageName(mask, sms::kStorageNamesNine), used, total);
  // The memory just selected files the user data of its listing.
  if (result == 1) currentStorage_ = mask;
  return result;
}

int GSMSMS_SHARP::WriteMessage(int* index, const OutgoingMessage& message) {
  SubmitPlan plan;
  plan.pauseAfterCtrlZMs = kPauseAfterWriteMs;
  return WriteWith(index, WithUnicodeDecided(message), plan);
}

// --- Samsung ------------------------------------------------------------------------------------

int GSMSMS_Samsung::SendMessage(const OutgoingMessage& message) { return B::SamsungSubmit(*this, "+CMGS", nullptr, message); }
int GSMSMS_Samsung::WriteMessage(int* index, const OutgoingMessage& message) {
  return B::SamsungSubmit(*this, "+CMGW", index, message);
}
int GSMSMS_Samsung::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  return B::SamsungListAll(*this, out, stat, sim, phone);
}
int GSMSMS_Samsung::EnumAllMessages(const MessageCallback& callback, int stat) { return B::SamsungEnumAll(*this, callback, stat); }
int GSMSMS_Samsung::EnumMessages(const MessageCallback& callback, int stat) { return B::SamsungEnum(*this, callback, stat); }
int GSMSMS_Samsung::GetCurrentStorage(int* used, int* total) { return B::SamsungCurrentStorage(*this, used, total); }
int GSMSMS_Samsung::SelectStorage(std::string_view name, int* used, int* total) {
  return B::SelectNamedAnswer(*this, name, used, total);
}

// This class is built on GSMSMS_Generic and GSMInfo_Samsung, not on GSMSMS_Samsung, so the shared
// bodies are forwarded again here. A change to one of them reaches both classes.
int GSMSMS_SamsungZ107::SendMessage(const OutgoingMessage& message) { return B::SamsungSubmit(*this, "+CMGS", nullptr, message); }
int GSMSMS_SamsungZ107::WriteMessage(int* index, const OutgoingMessage& message) {
  return B::SamsungSubmit(*this, "+CMGW", index, message);
}
int GSMSMS_SamsungZ107::ListAllMessages(std::vector<RawMessageRecord>& out, int stat, int* sim, int* phone) {
  return B::SamsungListAll(*this, out, stat, sim, phone);
}
int GSMSMS_SamsungZ107::EnumAllMessages(const MessageCallback& callback, int stat) { return B::SamsungEnumAll(*this, callback, stat); }
int GSMSMS_SamsungZ107::EnumMessages(const MessageCallback& callback, int stat) { return B::SamsungEnum(*this, callback, stat); }
int GSMSMS_SamsungZ107::GetCurrentStorage(int* used, int* total) { return B::SamsungCurrentStorage(*this, used, total); }

int GSMSMS_SamsungD500::SendMessage(const OutgoingMessage& message) {
  // The planned pauses add up to 9 seconds for a send that works, 2 + 2 + 5, and to 11 for one
  // that fails. Callers have to allow for that.
  SubmitPlan plan;
  plan.pauseAfterPromptMs = 2000;
  plan.pauseAfterCtrlZMs = 2000;
  plan.pauseAfterFailureMs = 2000;
  plan.pauseBeforeReturnMs = 5000;
  return SendWith(message, plan);
}
// Sends nothing: out is left alone, both counts become -1 for unknown, and the result is 0.
// Messages of this model are read through EnumMessages.
int GSMSMS_SamsungD500::ListAllMessages(std::vector<RawMessageRecord>&, int, int* sim, int* phone) {
  if (sim) *sim = -1;
  if (phone) *phone = -1;
  return 0;
}
int GSMSMS_SamsungD500::EnumMessages(const MessageCallback& callback, int) { return EnumByStatus(callback); }
// Asks for the statuses 1, 2 and 3 but not for 0, and the stat given to EnumMessages has no
// influence.
int GSMSMS_SamsungD500::EnumByStatus(const MessageCallback& callback) {
  return EnumCurrentWith(ListPlan({1, 2, 3}, true), callback);
}
int GSMSMS_SamsungD500::GetSupportedFormats() {
  // -1 means not determined yet, and a value already present is kept. The 1 leaves out bit 2, the
  // text mode bit that GSMSMS_WavecomCDMA tests before it submits.
  if (supportedFormats_ == -1) supportedFormats_ = 1;
  return supportedFormats_;
}

// --- Capitel, Morlak ----------------------------------------------------------------------------

int GSMSMS_Capitel::SelectStorage(std::string_view name, int* used, int* total) {
  return B::SelectNamedAnswer(*this, name, used, total);
}
int GSMSMS_Capitel_PCMCIA::SelectStorage(std::string_view name, int* used, int* total) {
  // Any name that does not stand for the SIM is refused with 2 before a command goes out, and the
  // counts stay untouched.
  if (sms::StorageMask(name) != sms::kSimStorage) return 2;
  return GSMSMS_Generic::SelectStorage(name, used, total);
}

int GSMSMS_MORLAKL3::ListAllMessages(std::vector<RawMessageRecord>& out, int, int* sim, int* phone) {
  return B::MarvoListAll(*this, out, sim, phone);
}
int GSMSMS_MORLAKL3::SelectStorage(std::string_view name, int* used, int* total) {
  return B::SelectNamedAnswer(*this, name, used, total);
}
int GSMSMS_MORLAKL1::GetSupportedStorages() { return SupportedStoragesFrom(kSimOnlyNames); }

// --- LG: message by message --------------------------------------------------------------------

int GSMSMS_LG_F2400::ReadMessage(RawMessageRecord& record, int index) {
  // Index 0 in the fresh record is the sign that nothing was read; both loops over the slots rely
  // on it.
  record = RawMessageRecord{};
  const int start = PrepareListing();
  if (start != 1) return start;
  // The sign is tested first, so a negative index is never cast or sent.
  if (index < 0 || Send(plat::Format("+CMGR=%u", static_cast<unsigned>(index)), true) == 0) return 0;
  std::string answer;
  const int result = ReadAnswer(&answer, 4096, 16);
  const std::size_t at = atresponse::FindAfter(answer, "+CMGR:");
  // An empty slot can be answered with a plain OK. The result is then 1 although the record is
  // blank, which is why callers test record.index as well.
  if (at == atresponse::kNoMatch) return result;
  const std::string_view entry = std::string_view(answer).substr(at);
  // The user data is captured under the requested index; the storage selected decides the list.
  std::optional<sms::EntryHeader> header = sms::ParseEntryHeader(entry, false);
  bool hasHeader = false;
  if (header) {
    // The answer to a read by index does not repeat the index, so the requested one is put in
    // before the user data is captured.
    header->index = index;
    const sms::UserDataCapture capture = sms::CaptureUserData(*header);
    hasHeader = capture.hasHeader;
    if (capture.hasBlock) (void)AddUserDataEntry(capture.block, index, currentStorage_, capture.hasHeader);
  }
  if (ParseListEntry(entry, record, index) != 0) {
    record.hasHeader = record.hasHeader || hasHeader;
    // currentStorage_ may be -1 for unknown, which would become 65535 in the 16-bit field; 0 is
    // stored instead.
    record.memory = static_cast<std::uint16_t>(currentStorage_ > 0 ? currentStorage_ : 0);
  } else {
    // An entry that cannot be decoded is traced but does not change the result of the read.
    TraceBadPdu();
  }
  return result;
}

int GSMSMS_LG_F2400::ListAllMessages(std::vector<RawMessageRecord>& out, int, int* sim, int* phone) {
  if (sim) *sim = -1;
  if (phone) *phone = -1;
  ChannelTimeoutScope slow(*this, 9000);
  const int start = PrepareListing();
  if (start != 1) return start;
  // The second test is needed because -1, storages not known, has all bits set and would pass the
  // mask test. In either case the result is that of PrepareListing, with nothing listed and both
  // counts at -1.
  if ((supportedStorages_ & sms::kSimStorage) == 0 || supportedStorages_ < 0) return start;
  int used = 0;
  int total = 0;
  const int selected = SelectStorageByMask(sms::kSimStorage, &used, &total);
  if (selected != 1) return selected;
  // The memory just selected files the user data captured by each read.
  currentStorage_ = sms::kSimStorage;
  if (sim) *sim = used;
  int found = 0;
  // Slots are read from 1 upwards until as many messages are found as the phone says are used.
  // With 2 used out of 20 and messages in slots 3 and 7, the loop stops after 7 reads.
  for (int index = 1; index <= total && found < used; ++index) {
    RawMessageRecord record;
    // An empty or failed slot is skipped without being counted, so one bad slot does not end the
    // listing.
    if (ReadMessage(record, index) != 1 || record.index == 0) continue;
    record.memory = sms::kSimStorage;
    out.push_back(record);
    ++found;
  }
  return selected;
}

int GSMSMS_LG_F2400::EnumAllMessages(const MessageCallback&, int) { return 0; }

int GSMSMS_LG_F2400::EnumMessages(const MessageCallback& callback, int) {
  ChannelTimeoutScope slow(*this, 9000);
  if (PrepareListing() != 1) return 0;
  int used = 0;
  int total = 0;
  const int current = GetCurrentStorage(&used, &total);
  // Without a known storage there are no counts to rely on, so up to 1000 slots are tried; used
  // only has to be other than 0 for the loop to start.
  if (current == 0) {
    used = total = 1000;
  } else if (total <= 0) {
    return 0;  // no counts from the phone: nothing read is no empty memory
  }
  // Here used tells only whether to read at all. Unlike ListAllMessages, the loop does not stop
  // once that many are found: with 2 used out of 20 all 20 slots are read, unless the callback
  // returns 0.
  for (int index = 1; used != 0 && index <= total; ++index) {
    RawMessageRecord record;
    if (ReadMessage(record, index) != 1 || record.index == 0) continue;
    record.memory = sms::kSimStorage;
    if (callback(record) == 0) return kStoppedByCaller;
  }
  // Everything was read: a success, as the device object expects of a complete reading.
  return 1;
}

// --- Wavecom CDMA: text mode --------------------------------------------------------------------

int GSMSMS_WavecomCDMA::GetSupportedFormats() {
  // 2 is the text mode bit that SubmitTextBody asks for; -1 means not determined yet.
  if (supportedFormats_ == -1) supportedFormats_ = 2;
  return supportedFormats_;
}
int GSMSMS_WavecomCDMA::GetSupportedStorages() {
  if (supportedStorages_ == -1) supportedStorages_ = sms::kPhoneStorage;
  return supportedStorages_;
}
// Nothing is sent. Reporting success for any format lets the format step in SubmitTextBody pass.
int GSMSMS_WavecomCDMA::SetFormat(int) { return 1; }

int GSMSMS_WavecomCDMA::SetNewMessageIndication(int, int, int, int, int) {
  return Execute("+CNMI=2,1,0,1,0") == 1 ? 1 : 0;
}

// Only the phone memory exists for this model: any other mask gives 2 with both counts at 0 and no
// command sent.
int GSMSMS_WavecomCDMA::SelectStorageByMask(int mask, int* used, int* total) {
  if (used) *used = 0;
  if (total) *total = 0;
  if (mask != sms::kPhoneStorage) return 2;
  return SelectStorage("MT", used, total);
}

// The answer is read as counts without storage names. The third number, if there is one, is added
// to used while total stays the second: 3,99,2 gives used 5 and total 99.
int GSMSMS_WavecomCDMA::SelectStorage(std::string_view name, int* used, int* total) {
  if (Send("+CPMS=\"" + atcommand::QuoteText(name) + "\"", true) == 0) return 0;
  std::string answer;
  const int result = ReadAnswer(&answer, 1024, 16);
  const std::size_t at = atresponse::FindAfter(answer, "CPMS:");
  if (result != 1 || at == atresponse::kNoMatch) return result;
  // The name is not mapped to a mask, so the storage counts as unknown after a successful
  // selection.
  currentStorage_ = -1;
  const std::vector<ResponseListItem> items = ParseList(std::string_view(answer).substr(at));
  if (items.size() > 1 && items[0].IsNumber() && items[1].IsNumber()) {
    int n = items[0].number();
    if (items.size() > 2 && items[2].IsNumber()) n += items[2].number();
    if (used) *used = n;
    if (total) *total = items[1].number();
  }
  return result;
}

// Here the answer starts with the storage's name, so the numbers stand one place further on than
// in SelectStorage: "MT",3,99,2 gives used 5 and total 99. The phone storage is returned even if
// the query fails, with both counts at 0.
int GSMSMS_WavecomCDMA::GetCurrentStorage(int* used, int* total) {
  if (used) *used = 0;
  if (total) *total = 0;
  std::string value;
  if (Query("+CPMS?", &value, kResponseBufferSize) == 1) {
    const std::vector<ResponseListItem> items = ParseList(value);
    if (items.size() > 2 && items[1].IsNumber() && items[2].IsNumber()) {
      int n = items[1].number();
      if (items.size() > 3 && items[3].IsNumber()) n += items[3].number();
      if (used) *used = n;
      if (total) *total = items[2].number();
    }
  }
  return sms::kPhoneStorage;
}

int GSMSMS_WavecomCDMA::IsListCompleteScanned(std::string_view response, ListingScan& scan) {
  if (ScannedResult(response, scan) == 0) return 0;
  // The final result must stand behind the data of the last entry: a body
  // may end in "OK" itself. The entries walked before are not walked again.
  constexpr std::string_view kPrefix = "+CMGL:";
  std::size_t& last = scan.walkedEntry;
  for (std::size_t at = atresponse::FindAfter(response, kPrefix, scan.walkFrom); at != atresponse::kNoMatch;) {
    // Kept in scan, so a later call that meets no new entry still knows where the last one began.
    last = at;
    const std::size_t size = sms::TextModeEntrySize(response.substr(at));
    if (size == std::string_view::npos) {
      // Steps back over the prefix because FindAfter returns the position behind it: an entry
      // whose data starts at 106 is searched again from 100.
      scan.walkFrom = at - kPrefix.size();  // still arriving: met again by the next walk
      return 0;
    }
    scan.walkFrom = at + size;
    at = atresponse::FindAfter(response, kPrefix, at + size);
  }
  // No entry at all means an empty listing, and the final result found at the start is enough.
  if (last == atresponse::kNoMatch) return 1;
  // The size is known here: the walk would have returned already if the last entry were
  // incomplete.
  const std::size_t end = last + sms::TextModeEntrySize(response.substr(last));
  return CheckResult(response.substr(end)) != 0 ? 1 : 0;
}

int GSMSMS_WavecomCDMA::ParseListEntry(std::string_view text, RawMessageRecord& record, int) {
  record = RawMessageRecord{};
  const std::optional<sms::TextModeEntry> entry = sms::ParseTextModeEntry(text);
  // The index field has 16 bits. 65536 would wrap to 0 and 65537 to 1, the number of another
  // message, so larger values are refused.
  if (!entry || entry->index < 0 || entry->index > 0xFFFF) return 0;
  record.index = static_cast<std::uint16_t>(entry->index);
  record.status = entry->status;
  record.number = entry->number.substr(0, RawMessageRecord::kMaxNumber);
  // With coding 4 the data is UCS-2 and is converted, and textLossy records whether characters
  // were lost. Other codings are taken byte for byte. Both ways stop at kMaxText, and textLength
  // below counts the resulting text, not the received data.
  record.text = entry->coding == 4
                    ? CGSMCharset(CGSMCharset::kModeUcs2)
                          .DecodeToAnsi(entry->data, RawMessageRecord::kMaxText, false, &record.textLossy)
                    : entry->data.substr(0, RawMessageRecord::kMaxText);
  record.coding = entry->coding == 4 ? EmsCoding::Ucs2 : EmsCoding::EightBit;
  record.textLength = static_cast<std::uint16_t>(record.text.size());
  return 1;
}

int GSMSMS_WavecomCDMA::ReadEntryTime(RawMessageRecord& record) {
  if (Send(plat::Format("+CMGR=%u", static_cast<unsigned>(record.index)), true) == 0) return 0;
  std::string answer;
  const int result = ReadAnswer(&answer, 4096, 16);
  const std::size_t at = atresponse::FindAfter(answer, "+CMGR:");
  if (at == atresponse::kNoMatch) return result;
  std::optional<plat::SystemTime> local = sms::ParseTextModeTime(std::string_view(answer).substr(at));
  if (!local) return result;
  // A year outside 1971 to 2036 is taken as wrong and replaced by the current one; month, day and
  // time of day stay as they were sent.
  if (local->year < 1971 || local->year > 2036) local->year = plat::LocalNow().year;
  const std::optional<plat::FileTime> ft = plat::ToFileTime(*local);
  // The phone gives local time while the record holds UTC. If either conversion yields nothing,
  // the record keeps the time it had.
  const std::optional<plat::FileTime> utc = ft ? plat::LocalToUtc(*ft) : std::nullopt;
  if (utc) record.time = *utc;
  return result;
}

// Order matters: the selection gives the used count for the listing, and the listing has to be
// over before ReadEntryTime can send its own commands. The sink therefore gets the records only at
// the end, each with its time already filled in.
int GSMSMS_WavecomCDMA::ListPhoneMemory(const RecordSink& sink, int* count) {
  (void)SetNewMessageIndication(0, 0, 0, 0, 0);
  int used = 0;
  int total = 0;
  const int selected = SelectStorageByMask(sms::kPhoneStorage, &used, &total);
  if (selected != 1) return selected;
  if (count) *count = used;
  Plan plan = ListPlan({kAllMessages}, false);
  plan.command = "+CMGL=\"ALL\"";
  plan.textEntries = true;
  plan.memory = sms::kPhoneStorage;
  std::vector<RawMessageRecord> records;
  // The count passed is one above used, so an empty memory still gives 1.
  const int result = ListStorage(used + 1, plan, [&records](RawMessageRecord& r) {
    records.push_back(r);
    return true;
  });
  // The times come from one read each, once the listing has ended.
  for (RawMessageRecord& record : records) {
    (void)ReadEntryTime(record);
    // A failed time read does not hold a record back. Records collected before a listing failed
    // are delivered too, and the failure is then reported by the return value.
    if (!sink(record)) return kStoppedByCaller;
  }
  return result;
}

int GSMSMS_WavecomCDMA::ListAllMessages(std::vector<RawMessageRecord>& out, int, int* sim, int* phone) {
  // This stays at -1, as this model reads the phone memory alone; phone gets the used count once
  // the memory is selected.
  if (sim) *sim = -1;
  if (phone) *phone = -1;
  ChannelTimeoutScope slow(*this, 9000);
  return ListPhoneMemory([&out](RawMessageRecord& r) {
    out.push_back(r);
    return true;
  }, phone);
}
int GSMSMS_WavecomCDMA::EnumAllMessages(const MessageCallback& callback, int) {
  ChannelTimeoutScope slow(*this, 9000);
  return ListPhoneMemory([&callback](RawMessageRecord& r) { return callback(r) != 0; }, nullptr);
}
int GSMSMS_WavecomCDMA::EnumMessages(const MessageCallback& callback, int stat) { return EnumAllMessages(callback, stat); }

// Sends or stores a message in text mode, depending on the verb. Storing ends with the slot
// number. Sending also waits for the network's delivery report, so 1 means delivered and not just
// accepted by the phone.
int GSMSMS_WavecomCDMA::SubmitTextBody(std::string_view verb, int* index, const OutgoingMessage& message) {
  if (index) *index = -1;
  // Reset before the first early return, so that a refusal is not mistaken for the outcome of an
  // earlier message.
  outcome_ = SubmitOutcome::NotSent;
  if ((GetSupportedFormats() & 2) == 0) return kCannotSubmit;
  const int format = SetFormat(2);
  if (format != 1) return format;
  int single = 0;
  // This limit cuts the 8-bit text only; a Unicode text is limited by the encoder call below.
  GetMaxLength(&single, nullptr, message.unicode);
  // The length announced is the bytes written: UTF-16 bytes for a Unicode text.
  const std::string body =
      message.unicode
          ? sms::NeutraliseUtf16Body(CGSMCharset(CGSMCharset::kModeUcs2).EncodeFromAnsi(message.text, 322, false))
          : sms::NeutraliseTextBody(message.text.substr(0, static_cast<std::size_t>(single)));
  // The coding has to be set before the text is submitted. 4 is the same value ParseListEntry
  // takes as UCS-2. If the phone refuses it, nothing has been sent yet.
  if (Execute(message.unicode ? "+WSCL=0,4" : "+WSCL=0,2") != 1) return kCannotSubmit;
  // The size is taken after the body has been neutralised, so the announced length and the written
  // bytes agree: ten UTF-16 units are announced as 20.
  const std::string command =
      plat::Format("%s=\"%s\",%u\r", std::string(verb), atdial::KeepDialChars(message.destination),
                   static_cast<unsigned>(body.size()));
  SubmitPlan plan;
  plan.waitForPrompt = false;
  std::string answer;
  int result = SubmitExchange(command, body, plan, &answer);
  if (verb == "+CMGW") {
    // The index is set only if the phone confirmed the write; otherwise it keeps the -1 from
    // above. A stored message gets no network report, so the method ends here.
    if (const std::optional<int> at = sms::ParseWriteIndex(answer); at && result == 1 && index) *index = *at;
    return result;
  }
  // The network's report may come right behind the OK, in the same answer.
  const std::size_t report = atresponse::FindAfter(answer, "+CDS");
  // With a report behind the OK, the answer no longer ends in a final result, and the exchange
  // yields 0 although the phone accepted the message.
  if (result == 0 && report != atresponse::kNoMatch) {
    // The position found lies behind "+CDS", so 4 is taken off to cut in front of it. Of the line
    // ends before the report one pair is left: "OK\r\n\r\n" becomes "OK\r\n", which CheckResult
    // can read as a final result.
    std::string_view before = std::string_view(answer).substr(0, report - 4);
    while (before.ends_with("\r\n\r\n")) before.remove_suffix(2);
    if (CheckResult(before) == 1) {
      // The OK was there, so the submit counts as done even if the report says the message was not
      // delivered.
      outcome_ = SubmitOutcome::Done;
      return sms::TextStatusReportStatus(std::string_view(answer).substr(report - 4)) == kReportDelivered ? 1 : 2;
    }
  }
  if (result != 1) return result;
  // The network's report tells whether the message went.
  ChannelTimeoutScope slow(*this, kReportTimeoutMs);
  std::string later;
  // Silence until the timeout gives 2, the same as a report of failed delivery. The phone had
  // already confirmed the submit by then, so 2 does not mean that the message was never sent.
  if (!ReadChunk(later)) return 2;
  return sms::TextStatusReportStatus(later) == kReportDelivered ? 1 : 2;
}

int GSMSMS_WavecomCDMA::SendMessage(const OutgoingMessage& message) { return SubmitTextBody("+CMGS", nullptr, message); }
int GSMSMS_WavecomCDMA::WriteMessage(int* index, const OutgoingMessage& message) {
  return SubmitTextBody("+CMGW", index, message);
}

}  // namespace dravinsel
