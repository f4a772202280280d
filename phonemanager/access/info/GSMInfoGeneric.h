#pragma once
// CGSMInfo_Generic: the device-information part of every phone model object.
// It turns the questions the phone manager asks about a connected phone (who
// made it, which speed, is the SIM locked, how strong is the signal, which
// operator and character set, what time is it) into 3GPP TS 27.007 and
// V.25ter commands on the shared AT channel, and reads the answers through
// the pure readers of InfoAnswers.h.
//
//   class GSMSMS_Generic : public virtual CATPhoneChannel, public virtual CGSMInfo_Generic { ... };
//   CGSMInfo_Generic info(&serialChannel);        // alone: builds its own channel
//   if (info.GetPinState() == info::kSimPin) info.EnterPin(code, "");
//
// Model information classes (GSMInfo_<model>) derive from it and replace
// single operations; the phone-book and short-message parts derive from it
// virtually, so one model object holds one channel and one information part.
// The most derived class builds the channel; this constructor only clears
// the caches and writes its trace line.
//
// Results are the channel's codes: 1 OK, 2 ERROR or not supported,
// (n << 16) + 2 for "+CME ERROR: n", 0 when no final result came. Outputs
// are preset (level -1, charge -1, empty texts, state 7) and stay so when
// the phone does not answer or answers something unreadable (then 0).
//
// SIM codes and passwords: only 4 to 8 digits go out (anything else would
// cost the SIM a try or end the command line; such calls give 0 and send
// nothing), each code-carrying line is written exactly once per call and
// never resent, and the trace shows asterisks in its place.
//
// Names and numbers from outside (an operator's name) are made harmless
// before they go between quotes (atcommand::QuoteText).
//
// The clock's zone: SetClock with zone 9999 sends the offset in force at the
// time sent (daylight saving included), so the phone's zone and its local
// time always agree.
//
// Calls (operations 62-82, 85, 87-90): dialling, answering and following a
// call, the call list, hold and join (+CHLD), call waiting, forwarding,
// CLIR/CLIP and the hang-up. No call state is kept here: the phone holds
// the calls and each operation asks it. Rules the callers rely on:
//   - a number reaches the port as dial characters only (ATCommandText.h
//     DialCommand / DialNumber): one holding ';', a quote or a control
//     byte, or leaving nothing to dial, is refused before anything is sent;
//   - D, A, +CHLD and +CKPD are written once and waited for, never resent:
//     a second D places a second call, a second +CHLD=2 undoes the swap;
//   - the dial and answer loops read the phone's lines whole, however the
//     bytes are cut across reads, and always close with event 6, the
//     hang-up of the class and event 4 once their command went out; a
//     refused number raises event 2 and nothing else;
//   - list answers ("+CLCC", "+CCWA", "+CCFC", "+CLIR?") are gathered whole
//     before they are read (up to 64 KB), so no line is lost between reads;
//   - the setting operations preset their output to -1; an error answer
//     leaves the result code (2, or (n << 16) + 2 with n in the output), an
//     information line its leading number in the output.
// The callback of the loops: (event, text, data); events in CallAnswers.h.
// While a loop runs the trace lines carry the elapsed-time stamp only.
//
// Threads: no lock; the device object and the poll thread serialise all use
// of a model object and its port.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/info/CallAnswers.h"
#include "phonemanager/access/info/InfoAnswers.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel {

class CGSMInfo_Generic : public virtual CATPhoneChannel {
 public:
  // Trace string "Instantiation of GSM functions: %s".
  static constexpr std::uint32_t kTraceInstantiation = 10034;
  // The zone that asks SetClock to take the computer's.
  static constexpr int kZoneOfComputer = 9999;
  // Result of the list readers when the command could not be written.
  static constexpr int kListNotWritten = (100 << 16) + 2;
  static constexpr std::uint32_t kOperatorListTimeoutMs = 60000;
  static constexpr std::uint32_t kFacilityTimeoutMs = 10000;

  explicit CGSMInfo_Generic(IPortChannel* transport);
  ~CGSMInfo_Generic() override = default;

  // --- operations in slot order --------------------------------------------
  virtual int SetErrorFormat(bool numeric);                  // 0  "+CMEE=1" / "+CMEE=0"
  virtual std::string GetManufacturer();                     // 1  "+CGMI", cached
  virtual std::string GetModel();                            // 2  "+CGMM", cached
  virtual std::string GetRevision();                         // 3  "+CGMR", cached
  virtual std::string GetSerialNumber();                     // 4  "+CGSN", cached
  virtual std::string GetExtraVersion();                     // 5  empty
  virtual int IsSpeedSupported(std::uint32_t speed);         // 6  "+IPR=?" (1 when it fails)
  virtual int SupportsAutoBaud();                            // 7  IsSpeedSupported(0)
  virtual int NeedsRadioOnCheck();                           // 8  0
  virtual int IsDataCard();                                  // 9  0
  virtual int ModelFlagA();                                  // 10 0
  virtual int ClearsPinLockAfterEntry();                     // 11 0
  virtual int IsGprsAttached();                              // 12 "+CGATT?"
  virtual int IsListedModel();                               // 13 0
  virtual int PrepareAfterPin();                             // 14 0, nothing sent
  virtual int SupportsVoiceCalls();                          // 15 1
  virtual int SupportsIncomingCalls();                       // 16 0
  virtual int SupportsCallProgress();                        // 17 1
  virtual int SetSpeed(std::uint32_t* speed, bool renegotiate);  // 18 "+IPR=%lu" and the port
  virtual std::uint32_t GetMaxSpeed();                       // 19 "+IPR=?" (57600 when it fails)
  virtual int SetFlowControl(int mode);                      // 20 "&K0", "&K3", "&K4", "&K6"
  virtual std::uint32_t GetDefaultSpeed();                   // 21 19200
  virtual int GetPasswordFacilities(PasswordFacilities* out);  // 22 "+CPWD=?"
  virtual int GetPinState();                                 // 23 "+CPIN?" -> info::kSim*
  virtual int EnterPin(std::string_view code, std::string_view second);  // 24 +CPIN="%s"[,"%s"]
  virtual int EnterPuk(std::string_view puk, std::string_view newCode);  // 25 +CPIN="%s","%s"
  virtual int ChangePassword(std::string_view facility, std::string_view oldCode,
                             std::string_view newCode);      // 26 +CPWD="%s","%s","%s"
  virtual int TestPin();                                     // 27 "+CPIN=?" (a yes kept: the phone has the query)
  // The tries left for the code a SIM state asks ("+CPINR", 3GPP TS 27.007
  // 8.65), so that a refused code can say how many remain; -1 when the
  // phone does not tell (many phones answer ERROR) or the state has no code.
  virtual int GetPinAttemptsLeft(int simState);
  virtual int ModelValueA();                                 // 28 1
  virtual int IsPinAnswerComplete(std::string_view answer);  // 29
  virtual int UpdateFacilityBlock(void* block);              // 30 0, nothing sent
  virtual int GetFacilityLock(std::string_view facility);    // 31 +CLCK="%s",2 -> 0, 1 or 2
  virtual int SetFacilityLock(std::string_view facility, bool lock, std::string_view password,
                              int* outResult);               // 32 +CLCK="%s",%d,"%s"
  virtual int WaitSimReady();                                // 33 0, nothing sent
  virtual int WaitForNetwork();                              // 34 2, nothing sent
  virtual int SupportsFunctionality();                       // 35 "+CFUN=?"
  virtual int GetFunctionality();                            // 36 "+CFUN?" -> 1 or 0
  virtual int SetFunctionality(int level);                   // 37 "+CFUN=%d"
  virtual int GetBatteryMode(int* mode);                     // 38 "_OSBM?" (preset 4)
  virtual int GetBatteryLevel(int* level);                   // 39 "+CBC" (preset -1)
  virtual int GetSignal(int* level, int* service);           // 40 "+CSQ" (preset -1, 1)
  virtual int IsRoaming(std::uint8_t* roaming);              // 41 "+CREG?" (preset 0)
  virtual int GetBestCharSet(bool unicode);                  // 42 via ListCharSets, cached
  virtual int IsUnicodeCode(int code);                       // 43 codes 1 and 2
  virtual int IsUnicodeCapable();                            // 44
  virtual int NeedsUnicode(std::string_view ansiText);       // 45 CGSMCharset rule
  virtual int GetCharSetCode();                              // 46 cached, else GetCharSet
  virtual int GetCharSet(std::string* name, std::size_t size);  // 47 "+CSCS?"
  virtual int SetCharSetCode(int code);                      // 48
  virtual int SetCharSet(std::string_view name);             // 49 +CSCS="%s"
  virtual int ListCharSets(std::vector<std::string>* names, std::size_t size);  // 50 "+CSCS=?"
  virtual int CharSetCode(std::string_view name);            // 51
  virtual std::string CharSetName(int code);                 // 52
  virtual int GetIMSI(std::string* imsi, std::size_t size);  // 53 "+CIMI"
  // False for the models whose GetIMSI answers without asking the phone:
  // their identity has no subscriber.
  [[nodiscard]] virtual bool GivesSubscriberIdentity() const noexcept { return true; }
  virtual int ModelFlagB();                                  // 54 1
  // 55 "+COPS=?": *count holds the capacity on entry, the records filled on
  // return; `records` receives them.
  virtual int ListOperators(std::vector<OperatorEntry>* records, int* count);
  virtual int SelectOperator(const OperatorEntry& entry, int mode);  // 56
  // 57 "+COPS=" with the mode (not negative), ",format" (not negative) and
  // ,"name" (when given).
  virtual int SelectOperatorRaw(int mode, int format, const std::string* name);
  virtual int GetOperator(std::string* name, std::size_t size);     // 58 "+COPS?" and the table
  virtual int GetClock(plat::SystemTime* time, int* zone);          // 59 "+CCLK?" (1 or 0)
  virtual int SetClock(const plat::SystemTime* time, int zone);     // 60 +CCLK="..." (local time when null)
  virtual int SupportsHandsFree();                           // 61 0
  // --- calls -------------------------------------------------------------
  virtual int IsCallListAnswerComplete(std::string_view answer);       // 62 "+CLCC:"
  virtual int DialVoice(std::string_view number, bool voice);          // 63 D<number>; (data: D<number>)
  virtual int AnswerCall();                                            // 64 "ATA", 3000 ms
  virtual int WaitCallEvents(CallEventCallback callback, void* data);  // 65 no command
  virtual int ListCalls(std::vector<CallEntry>* calls, int* count);    // 66 "+CLCC"
  virtual void ReadIncomingCaller(std::vector<CallEntry>* calls, int* count);  // 67 nothing
  virtual int CallHold(std::string_view argument, int* value);         // 68 +CHLD=<argument>
  virtual int IsCallWaitingAnswerComplete(std::string_view answer);    // 69 "+CCWA:"
  virtual int GetCallWaiting(int presentation, int callClass, int* status);  // 70 +CCWA=<n>,2
  virtual int SetCallWaiting(int presentation, int mode, int* value);  // 71 +CCWA=<n>,<mode>
  virtual int IsForwardingAnswerComplete(std::string_view answer);     // 72 "+CCFC:"
  virtual int GetCallForwarding(int reason, int callClass, ForwardingEntry* entry);  // 73 +CCFC=<r>,2
  virtual int SetCallForwardingMode(int reason, int mode, int* value);  // 74 +CCFC=<r>,<mode>
  virtual int SetCallForwarding(ForwardingEntry entry, int* value);    // 75 +CCFC=<r>,3,...
  virtual int GetCLIR(int* setting, int* provisioning);               // 76 "+CLIR?"
  virtual int SetCLIR(int setting, int* value);                       // 77 +CLIR=<n>
  virtual int DialAndWait(CallEventCallback callback, void* data, std::string_view number, int flags);  // 78
  virtual int AnswerAndWait(CallEventCallback callback, void* data, int flags);  // 79
  // 80: "+CLCC" every 250 ms while the phone rings; the callback's answer
  // to the closing event 4.
  virtual int WaitWhileRinging(CallEventCallback callback, void* data);
  virtual int PrepareAudio();                                         // 81 1
  virtual int ReservedCallOperation(int argument);                    // 82 2
  virtual int SetVolume(int volume);                         // 83 "+CLVL=%d", percent -> 0-4
  virtual int SetMute(bool on);                              // 84 "+CMUT=%d"
  virtual std::string GetKeyPressCommand();                  // 85 empty ("AT" when run)
  virtual std::size_t CountEuroSigns(const char* bytes, std::size_t length);  // 86
  // 87: the caller's number of a pending "+CLIP:" line; 0 when none came.
  virtual int ReadCallerNumber(std::string* number);
  virtual int SetCallerIdPresentation(bool on);              // 88 +CLIP=1 / +CLIP=0
  virtual int SetRingIndicator(bool on);                     // 89 1
  virtual int HangUp(bool escape);                           // 90 "+++\rATH0\r" raw, or "H"
  // One write of a command and one read of its answer until the final
  // result, never resent (D, A, +CHLD, +CKPD); the result code.
  int ExecuteOnce(std::string_view command, bool addSyntax = true, std::string* answer = nullptr);
  virtual int SetVoiceMailIndication(bool on);               // 91 0
  virtual int GetVoiceMailIndication(int* state, int* count);  // 92 0, outputs 0
  virtual std::string GetTapiModemName();                    // 93 empty
  virtual std::string FormatGprsAuthCommand(std::string buffer, int type);  // 94 the buffer
  virtual int SetGprsAuth(int type);                         // 95 1
  virtual int GetEMSAbility();                               // 96 0
  virtual int TestVolume();                                  // 97 "+CLVL=?"
  virtual int TestMute();                                    // 98 "+CMUT=?"
  virtual std::uint32_t GetWriteDelay();                     // 99 0 (ms after writing a message)
  virtual void SetManufacturer(std::string_view text);       // 100 at most 127 characters
  virtual void SetModel(std::string_view text);              // 101 at most 127 characters
  // An identity answer this connection already got (the command as it is
  // sent, "+CGMR"): the identity read of exactly that command takes it
  // instead of asking the phone again. A model whose read asks another
  // command, or always asks, is not affected.
  void SetKnownAnswer(std::string_view command, std::string_view value);
  virtual int ParseHexByte(const char*& cursor);             // 102

  // The cached current character-set code (-1: not read yet).
  [[nodiscard]] int currentCharSet() const noexcept { return currentCharSet_; }

  // Whether an identity text (operations 1-4) came back empty because the
  // phone did not answer its query, rather than because it answered an
  // empty text. The device object clears it, asks, and reads it, so that a
  // phone with an empty revision is told apart from one that failed.
  void ClearIdentityReadFailure() noexcept { identityReadFailed_ = false; }
  [[nodiscard]] bool IdentityReadFailed() const noexcept { return identityReadFailed_; }

 protected:
  // Widths of the caches (characters kept: one less).
  static constexpr std::size_t kManufacturerSize = 128;
  static constexpr std::size_t kModelSize = 128;
  static constexpr std::size_t kRevisionSize = 64;
  static constexpr std::size_t kSerialSize = 64;
  static constexpr std::size_t kExtraVersionSize = 128;

  // The value query of the conventions: QueryValue into a buffer of `size`
  // bytes; *value the answer without its information prefix.
  int Query(std::string_view command, std::string* value, std::size_t size = 64);
  // One write of a line (never resent) and one read of its answer until the
  // final result; the result code (0 when the write or the read failed).
  // The lines that carry SIM codes go this way.
  int SendOnce(std::string_view command, std::string* answer = nullptr);
  // Send, then reads appended to `*answer` (chunks of 260 bytes) until
  // `complete` says so, a final result is there, or a read brings nothing.
  // False when the command could not be written.
  bool ReadLoop(std::string_view command, std::string* answer, const std::function<bool(std::string_view)>& complete);
  // Reads appended to *answer until a final result is there, or
  // `silentReads` reads in a row brought nothing; the echo of a command
  // taken off. The result code (0 without a final result).
  int AwaitFinal(std::string* answer, int silentReads);
  // The value rule of the setting operations (see the top of this file);
  // `once`: the command is written once (ExecuteOnce) instead of queried.
  int SettingValue(std::string_view command, int* value, bool once = false);

  // --- the dial and answer loops -------------------------------------------
  struct CallLoop {
    CallLoop(CallEventCallback cb, void* d, int f) : callback(cb), data(d), flags(f) {}
    CallEventCallback callback = nullptr;
    void* data = nullptr;
    int flags = 0;
    std::string number;   // as dialled
    int result = 0;
    std::string pending;  // bytes read behind the last complete line
    bool keyPressed = false;  // the hands-free key press went out (once a call)
    int passLimit = 0;  // passes the loop may take (0: no limit)
    int passes = 0;
    int Raise(int event, const char* text = nullptr) const { return callback ? callback(event, text, data) : 0; }
    [[nodiscard]] bool HandsFree() const noexcept { return (flags & kCallHandsFree) != 0; }
  };
  enum class ChunkStep { Next, Stop };
  using ChunkHandler = std::function<ChunkStep(CallLoop&, std::string_view)>;
  // The next whole line the phone sent (framed by line ends, so that the
  // channel's result test works on it), after one read of up to 128 bytes
  // when none is complete yet; false when nothing complete came. Echoed
  // command lines are passed over.
  bool NextCallChunk(CallLoop& loop, std::string* chunk);
  // Elapsed-time trace stamps and a 500 ms read time-out; each pass asks
  // event 0 and hands the next line to `handler` (a pass without one to
  // `quiet`, when given); then event 6, the time-out and stamps back,
  // `close` and event 4. Returns loop.result.
  int RunCallLoop(CallLoop& loop, const ChunkHandler& handler, const std::function<void()>& close,
                  const ChunkHandler& quiet = {});
  // Steps of the chunk handlers: raise `event` and stop; the call is
  // connected (result 1, the hands-free key when `pressKey`, event 3);
  // "BUSY" ends with event 5, anything else goes on.
  ChunkStep EndWith(CallLoop& loop, int event);
  ChunkStep Connected(CallLoop& loop, bool pressKey);
  ChunkStep BusyOrNext(CallLoop& loop, std::string_view chunk);
  // The dial chunks of the modules that report the connected line (+COLP)
  // as the connection; `zentax` adds that family's ends (RING, CCWA).
  ChunkStep ColpDialChunk(CallLoop& loop, std::string_view chunk, bool zentax);
  // The key press after `pauseMs`, with a read time-out of `timeoutMs`
  // (0: the loop's) put back afterwards.
  void PressKeyAfterPause(std::uint32_t pauseMs, std::uint32_t timeoutMs);
  // Hooks of the model classes.
  virtual std::string DialLoopCommand(const std::string& number);    // "D<number>;"
  virtual int BeforeDialling();                                      // 1: go on (nothing sent)
  virtual ChunkStep OnDialChunk(CallLoop& loop, std::string_view chunk);
  virtual ChunkStep OnAnswerChunk(CallLoop& loop, std::string_view chunk);
  virtual void PressCallKey(CallLoop& loop);                         // the key-press command
  // PressCallKey when the loop is hands-free and has not pressed yet: the
  // late answer of a key press must not press again.
  void HandsFreeKey(CallLoop& loop);
  virtual int StartAnswer();                                         // 1: answered; else the result
  virtual void EndDialLoop();                                        // HangUp(false)
  virtual void EndAnswerLoop();                                      // HangUp(true)
  // The common list read: `command` written, the whole answer gathered,
  // each complete line of `marker` handed to `line`; the result code
  // (kListNotWritten when nothing could be written or nothing came).
  int ReadList(std::string_view command, std::string_view marker, const std::function<void(std::string_view)>& line,
               std::string* whole = nullptr);
  // ListCalls over `command` / `marker` with a reader of one line's value.
  int ListCallsWith(std::vector<CallEntry>* calls, int* count, std::string_view command, std::string_view marker,
                    std::optional<CallEntry> (*read)(std::string_view));
  // "+CLCC" of the phones that give the caller's number on a "+CLIP:" line
  // of the answer: every call takes that number.
  int ListCallsNumberedByClip(std::vector<CallEntry>* calls, int* count, std::optional<CallEntry> (*read)(std::string_view));

  // The trace line every class of the family writes when it is built.
  void TraceInstantiation(std::string_view className, char level = 'D');
  // Identity read into a cache (when empty): query with 1024 bytes; a phone
  // that refuses the query (CDMA handsets refuse +CGMI and +CGMM) is asked
  // its ATI identity block once, and the labelled line is taken.
  std::string CachedIdentity(std::string& cache, std::string_view command, std::size_t width);
  [[nodiscard]] std::optional<std::string> InfoBlockIdentity(std::string_view command);
  void SetCurrentCharSet(int code) noexcept { currentCharSet_ = code; }

  std::string manufacturer_;
  std::string model_;
  std::string revision_;
  std::string serialNumber_;
  std::string extraVersion_;
  std::vector<std::pair<std::string, std::string>> knownAnswers_;  // command, answer
  int currentCharSet_ = -1;
  int bestUnicodeCharSet_ = -1;
  int bestPlainCharSet_ = -1;
  // Set by an identity read whose query got no OK (see IdentityReadFailed).
  bool identityReadFailed_ = false;
  // +CPIN=? was answered OK on this connection.
  bool pinQueryKnown_ = false;
  // The lines of the ATI answer, once asked (empty when it failed).
  std::optional<std::vector<std::string>> infoBlock_;

 private:
  // The port set to the speed and the phone answering there.
  bool MoveToSpeed(std::uint32_t speed);
};

}  // namespace dravinsel
