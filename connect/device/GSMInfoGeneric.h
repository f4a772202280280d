#pragma once
// CGSMInfo_Generic: the GSM part of every device driver of the connection
// manager (GPRSGeneric.h). It reads the device's identity, sets the serial
// speed and flow control on both ends, handles the SIM codes, reads battery,
// signal, registration, operator and clock, chooses the character set and
// carries the 27.007 voice-call operations. Per-model GSM parts derive from
// it and replace single operations; the capability flags tell the connection
// controller how to treat the device.
//
//   CGSMInfo_Generic gsm(&serialChannel);      // alone: it builds the channel
//   int bars = -1, flag = 0;
//   if (gsm.GetSignal(&bars, &flag) == 1) ...  // 0..5
//
// Every operation talks through the one AT channel (a virtual base, shared
// with the driver's other parts) and answers a result code of the channel
// (0 nothing usable, 1 OK, 2 ERROR, (n << 16) + 2 "+CME ERROR: n"), an
// OK-flag (1 for OK, else 0) or the value named. The answers are read by
// the pure functions of GSMInfoAnswers.h.
//
// What the channel must not be asked to do twice goes out once: SIM codes
// and passwords, dials, answers, +CHLD. A code goes out only as 4 to 8 digits
// (a PUK as 8): a quote, a letter or a ninth digit sends nothing and gives
// 0, so no code can change the command it travels in. Names and numbers
// from outside (operator names, dial and forwarding numbers, facilities)
// that would break their command are refused the same way.
//
// SetClock with zone kZoneOfComputer sends the offset in force at the time
// it sets, summer time included, so the phone's zone agrees with its clock.
//
// Time-outs changed for a call are always put back, also on failure.
//
// Failure modes: no exception; a silent device gives 0, an empty text or the
// operation's default; the multi-line queries give (100 << 16) + 2 when the
// command could not be written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/GSMInfoAnswers.h"
#include "platform/clock/SystemTime.h"

namespace nuvgprs {

// The records of the operations, shared with the readers.
using OperatorRecord = gsminfo::OperatorRecord;
using CallRecord = gsminfo::CallRecord;
using ForwardingRecord = gsminfo::ForwardingRecord;
using PasswordFacilities = gsminfo::PasswordFacilities;

// SelectOperator's argument: a ListOperators record and a selection mode.
struct OperatorSelection {
  OperatorRecord record;
  std::int32_t mode = 0;
};

// The call-progress callback: (event, data, user) -> continue flag.
//   0 poll before every read (0 stops the wait)   4 end of the call or wait
//   1 about to dial, data the number (0 cancels)  5 "BUSY"
//   2 the device answered ERROR                   6 the wait loop is over
//   3 the call is set up (0 ends the wait)        7 an incoming call rings
using CallEventCallback = int (*)(int event, const char* data, void* user);

class CGSMInfo_Generic : public virtual CATPhoneChannel {
 public:
  static constexpr std::size_t kManufacturerSize = 128;
  static constexpr std::size_t kModelSize = 128;
  static constexpr std::size_t kRevisionSize = 64;
  static constexpr std::size_t kSerialSize = 64;
  static constexpr std::size_t kExtraIdentitySize = 128;
  static constexpr int kZoneOfComputer = 9999;
  static constexpr std::uint32_t kLongReadMs = 60000;     // +COPS
  static constexpr std::uint32_t kMultiLineReadMs = 10000;
  static constexpr std::uint32_t kDialReadMs = 5000;
  static constexpr std::uint32_t kAnswerReadMs = 3000;
  static constexpr std::uint32_t kCallPollReadMs = 500;
  static constexpr std::uint32_t kIncomingPollMs = 250;
  static constexpr int kNotWritten = (100 << 16) + 2;

  explicit CGSMInfo_Generic(IPortChannel* transport);
  ~CGSMInfo_Generic() override = default;

  // 1-6: error format and identity.
  virtual int SetErrorFormat(bool on);
  virtual const std::string& GetManufacturer();
  virtual const std::string& GetModel();
  virtual const std::string& GetRevision();
  virtual const std::string& GetSerialNumber();
  virtual const std::string& GetExtraIdentity();
  // 7-16: speed support and capability flags.
  virtual int IsSpeedSupported(std::uint32_t speed);
  virtual int IsAutoBaudSupported();
  virtual int NeedsRadioOn();
  virtual int GsmFlagA();
  virtual int UsesTapiLine();
  virtual int GsmFlagB();
  virtual int GsmFlagC();
  virtual int InitCallSupport();
  virtual int HasRingIndicator();
  virtual int GsmFlagD();
  // 17-20: speed and flow control.
  virtual int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort);
  virtual std::uint32_t GetMaxSpeed();
  virtual int SetFlowControl(int mode);
  virtual std::uint32_t GetDefaultSpeed();
  // 21-33: SIM codes.
  virtual int GetPasswordFacilities(PasswordFacilities* record);
  virtual int GetPinState();
  // An empty PUK means none: "+CPIN=\"pin\""; else "+CPIN=\"puk\",\"pin\"".
  virtual int EnterPin(std::string_view pin, std::string_view puk);
  // The attempts left for the code the PIN state asks (+CPINR); -1 when the
  // phone does not tell.
  int GetPinAttemptsLeft(int state);
  virtual int EnterPuk(std::string_view puk, std::string_view newPin);
  virtual int ChangePassword(std::string_view facility, std::string_view oldCode, std::string_view newCode);
  virtual int IsPinQuerySupported();
  virtual int GsmFlagE();
  virtual int IsPinAnswerComplete(std::string_view text);
  virtual int GsmFlagF(int value);
  virtual int GetFacilityLock(std::string_view facility);
  virtual int SetFacilityLock(std::string_view facility, bool lock, std::string_view password, int* error);
  virtual int CheckSimReady();
  virtual int GetStartupState();
  // 34-40: radio, battery, signal, registration.
  virtual int IsFunctionLevelSupported();
  virtual int IsRadioOn();
  virtual int SetFunctionLevel(int level);
  virtual int GetBatteryMode(int* mode);
  virtual int GetBattery(int* charge);
  virtual int GetSignal(int* bars, int* flag);
  virtual int IsRoaming(int* roaming);
  // 41-51: character sets.
  virtual int SelectCharSet(bool preferUnicode);
  virtual int IsUnicodeCharSet(int code);
  virtual int SupportsUnicode();
  virtual int NeedsUnicode(std::string_view text);
  virtual int GetCurrentCharSet();
  virtual int GetCharSet(std::string* name);
  virtual int SetCharSetCode(int code);
  virtual int SetCharSet(std::string_view name);
  // The names, each followed by a zero, the list by a second zero, as far as
  // they fit in size bytes.
  virtual int ListCharSets(char* out, std::uint32_t size);
  virtual int CharSetCode(std::string_view name);
  virtual std::string_view CharSetName(int code);
  // 52-57: IMSI and operators.
  virtual int GetIMSI(char* out, std::uint32_t size);
  virtual int SupportsIMSI();
  // At most *count records; *count gets the number filled.
  virtual int ListOperators(OperatorRecord* operators, int* count);
  virtual int SelectOperator(OperatorSelection selection);
  // A negative mode or format is left out; an absent name (nullptr) too.
  virtual int SetOperator(int mode, int format, const char* name);
  virtual int GetOperator(char* out, std::uint32_t size);
  // 58-60: clock.
  virtual int GetClock(plat::SystemTime* time, int* zone);
  virtual int SetClock(const plat::SystemTime* time, int zone);
  virtual int GsmFlagG();
  // 61-79: calls and call settings.
  virtual int IsCallListAnswerComplete(std::string_view text);
  virtual int DialVoice(std::string_view number);
  virtual int AnswerCall();
  virtual int WaitCallEvent(CallEventCallback callback, void* user);
  virtual int ListCalls(std::vector<CallRecord>* calls, int* count);
  virtual int ParseCallerIdLine(std::string_view text, std::string* out);
  virtual int HoldCall(std::string_view mode, int* error);
  virtual int IsCallWaitingAnswerComplete(std::string_view text);
  virtual int GetCallWaiting(int presentation, int classes, int* status);
  virtual int SetCallWaiting(int presentation, int mode, int* error);
  virtual int IsForwardingAnswerComplete(std::string_view text);
  virtual int GetForwarding(int reason, int classes, ForwardingRecord* record);
  virtual int EraseForwarding(int reason, int mode, int* error);
  virtual int SetForwarding(ForwardingRecord record, int* error);
  virtual int GetCLIR(int* setting, int* status);
  virtual int SetCLIR(int setting, int* error);
  virtual int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags);
  virtual int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags);
  virtual int WaitIncoming(CallEventCallback callback, void* user);
  // 80-98: audio and the rest.
  virtual int SetHandsFree();
  virtual int GsmFlagH(int value);
  virtual int SetVolume(int percent);
  virtual int SetMute(bool on);
  virtual std::string_view GetSendKeyCommand();
  virtual std::size_t CountEscapeBytes(const void* bytes, std::size_t length);
  virtual int GetCallerId(std::string* out);
  virtual int SetCLIP(bool on);
  virtual int SetRingIndicator(int value);
  virtual int HangUp(bool escapeFirst);
  virtual int SetVoiceMailIndication(int value);
  virtual int GetVoiceMail(int* first, int* second);
  virtual std::string_view GetTapiModemName();
  virtual std::string& FormatGprsAuth(std::string& buffer, int authType);
  virtual int IsAuthTypeSupported(int authType);
  virtual int GsmFlagJ();
  virtual int IsVolumeSupported();
  virtual int IsMuteSupported();
  virtual int GsmFlagK();
  // 99-101.
  virtual void SetManufacturer(std::string_view text);
  virtual void SetModel(std::string_view text);
  virtual int ParseHexByte(const char*& text);

  // Non-virtual.
  int IsFacilityAnswerComplete(std::string_view text);
  // The display name for a numeric code into out (unchanged when unknown).
  void LookupOperatorName(std::string_view code, std::string* out) const;
  [[nodiscard]] static std::string ExtractThirdField(std::string_view text) { return gsminfo::ExtractThirdField(text); }

  [[nodiscard]] int currentCharSet() const noexcept { return currentCharSet_; }

 protected:
  // One cached identity text: read once with the command, kept until set.
  const std::string& CachedIdentity(std::string& cache, std::string_view command, std::size_t size);
  // The shared loop of the multi-line queries: the command sent once, the
  // answer read whole (until a final result, a silent read or 64 KB), then
  // every line after `prefix` handed to `line`; the result of the answer, or
  // `start` when nothing could be written.
  template <class Line>
  int MultiLineQuery(std::string_view command, std::string_view prefix, Line line, int start, bool ownTimeout);
  // Reads until a final result (its code) or the bounds of a whole answer
  // (0): a multi-line answer split over many reads is kept whole.
  int ReadWholeAnswer(std::string& answer);
  // The single-line setters with an error number.
  int ErrorNumberSetter(std::string_view command, std::uint32_t timeoutMs, int* error);

 public:
  // How a family's supervised dial or answer differs from the generic one.
  struct CallLoopDialect {
    bool colpSetsUp = false;        // a "COLP" line counts as set-up (the generic answer)
    bool colpAnswers = false;       // a "COLP" line answers the call (result 1, event 3); a plain OK gives no event
    bool keyOnConnectOnly = false;  // the key command only for "CONNECT"
    bool keyWrapped = false;        // the key command with 1500 ms to answer, 500 ms after the set-up
    std::uint32_t keyPauseMs = 0;   // a pause before the key command
    bool noCarrierIsError = false;  // "NO CARRIER" reported as 2 (event 2)
    bool numberOnSetUp = false;     // event 3 of an OK line carries the dialled number
    bool ringEnds = false;          // "RING" gives event 7 and ends the supervision
    bool waitingEnds = false;       // "CCWA" gives event 8 and ends it
    std::string dialSuffix = ";";   // after the number of "D"
    // The closing hang-up: the text and whether it is executed (else only
    // written) and framed; the generic one is HangUp(true).
    std::string hangUp;
    bool hangUpExecuted = true;
    bool hangUpFramed = true;
  };
  // The number of a dial as it is sent: cut to 31 characters, normalised;
  // empty when nothing dialable is left.
  std::string DialNumber(std::string_view number);

 protected:
  // The wait loop of DialAndWait and WaitConnected.
  int CallWaitLoop(CallEventCallback callback, void* user, std::uint32_t flags, bool colpSetsUp);
  int CallWaitLoop(CallEventCallback callback, void* user, std::uint32_t flags, const CallLoopDialect& dialect,
                   const std::string& number);
  // The supervised dial in a family's dialect: "+COLP=1" first when
  // `colpFirst` (nothing more happens when it is refused).
  int DialAndWaitWith(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags,
                      const CallLoopDialect& dialect, bool colpFirst);
  // ListCalls with a family's own command and answer prefix.
  int ListCallsWith(std::string_view command, std::string_view prefix, std::vector<CallRecord>* calls, int* count);
  // ListOperators with the family's reading of the answer: the read
  // time-out of 60 s and one resend, "+COPS=?" sent once, the answer read
  // whole (in at most maxReads reads, 0: the bound of a whole answer) and
  // handed to `reader` (answer, capacity) -> records; 2 without a ':'.
  using OperatorReader = std::vector<OperatorRecord> (*)(std::string_view answer, std::size_t limit, const void* data);
  int ListOperatorsWith(OperatorRecord* operators, int* count, OperatorReader reader, const void* data, int maxReads);
  // SetSpeed with a pause between the device's OK to "+IPR=" and the port's
  // change (without the phone-follows-port flag only).
  int SetSpeedPausing(std::uint32_t* speed, bool phoneFollowsPort, std::uint32_t pauseMs);
  // The identity caches, for the parts that rewrite what the device says.
  std::string& manufacturerCache() noexcept { return manufacturer_; }
  std::string& modelCache() noexcept { return model_; }
  std::string& revisionCache() noexcept { return revision_; }
  std::string& serialNumberCache() noexcept { return serialNumber_; }
  std::string& extraIdentityCache() noexcept { return extraIdentity_; }

 private:
  std::string manufacturer_;
  std::string model_;
  std::string revision_;
  std::string serialNumber_;
  std::string extraIdentity_;
  int currentCharSet_ = -1;
  int unicodeChoice_ = -1;
  int plainChoice_ = -1;
};

}  // namespace nuvgprs
