/*
 * Adapts one set of device-information operations to many phone and module families by overriding
 * virtual functions. An operation declared in a family's class runs there; one it does not declare
 * falls through to CGSMInfo_Generic. Public overrides are called from outside, while the protected
 * ones replace single steps of dialling and answering, several of them working on a CallLoop
 * passed by reference. Apart from the two object-store caches the classes declare no data, so
 * whatever else they share lives in the generic part. Most families are siblings, so a change to
 * one does not reach another that declares the same operations.
 */
#pragma once
// The model information classes: one class per phone family that replaces
// single operations of the device-information part CGSMInfo_Generic where
// that family's phones differ (identity texts, port rules of data cards,
// speeds and flow control, PIN state, readiness after the PIN, battery and
// signal, character sets, operators, clock). Everything a class does not
// replace is the generic behaviour. Callers never test the model: they call
// the part's operations and the model object dispatches.
//
//   class GSMSMS_Samsung : public virtual GSMSMS_Generic, public virtual GSMInfo_Samsung { ... };
//   GSMInfo_Samsung info(&channel);            // alone it builds its own channel
//   info.GetSignal(&level, &service);          // 2, nothing sent: the phone has no +CSQ
//
// Inheritance: every class derives virtually from CGSMInfo_Generic (and so
// shares the one AT channel of a model object); GSMInfo_MARVO_M05 refines
// GSMInfo_MARVO_M04. The most derived class builds the channel and the
// generic part; each constructor writes its trace line "Instantiation of GSM
// functions: <class>" (level D; L for GSMInfo_PANASONICGD67) after its bases.
//
// Waiting loops (the SIM after the PIN, the network after the radio) are
// bounded and pause on the platform clock: at most 51 tries 250 ms apart
// where the phone would otherwise be asked until it answers.
//
// Port rules: a data card is recognised by the COM port the system's device
// record names for it (HKLM, the "PORTNAME" value of the card's or adapter's
// "Device Parameters" key compared with "COM<n>" of the serial channel);
// they never apply on another transport.
//
// Codes: the PIN variants send only what CGSMInfo_Generic accepts as a code
// (4 to 8 digits), once, whatever their command form.
//
// Failure modes: those of CGSMInfo_Generic; a replacement that answers a
// constant never fails and sends nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/info/GSMInfoGeneric.h"

namespace dravinsel {

// The object-store version of a MARVO phone, asked once per object.
struct ObjectStoreVersionCache {
  // Keeps "not asked yet" apart from "asked and failed", since version holds -1 in both cases. The
  // flag records the sending and not the success, so a phone that failed once is not asked again
  // through the same object.
  int queried = 0;       // "+KPSV?" was sent
  // The sign alone decides the result of GetObjectStoreVersion: a cached 0.0 or 2.5 gives 1, and
  // -1 gives 2. The failure value must therefore stay below 0.0, or a failed query would pass for
  // a version.
  float version = -1.0F;  // its answer, -1 when it failed
};

// GetObjectStoreVersion is introduced here as a new virtual and not as an override, so a caller
// needs this type to reach it. GSMInfo_MARVO_M04 declares a function of the same signature, but
// the two share neither a declaration nor a cache.
class GSMInfo_MARVO_M01 : public virtual CGSMInfo_Generic {
 public:
  // The generic part is a virtual base, so C++ lets only the most derived constructor initialise
  // it and ignores the initialiser of this class inside a larger object. A class that derives from
  // this one must pass the transport to CGSMInfo_Generic itself. The explicit keyword keeps a bare
  // channel pointer from turning silently into a model object.
  explicit GSMInfo_MARVO_M01(IPortChannel* transport);
  // "+KPSV?" on the first call only; later calls answer from the cache
  // (1 when the version is 0.0 or more, else 2).
  virtual int GetObjectStoreVersion(float* version);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  std::string GetRevision() override;
  // Where a model polls for the SIM, the limit of 51 tries leaves 50 gaps of 250 ms, so the pauses
  // alone can take about 12.5 s, plus the time of each command. Callers must expect the call to
  // block that long and must handle a SIM that is still not ready.
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int GetSignal(int* level, int* service) override;
  int SupportsHandsFree() override;

  std::string GetKeyPressCommand() override;
 protected:
  void PressCallKey(CallLoop& loop) override;
  // Unlike PressCallKey it receives no CallLoop, so it can act only on what the object itself
  // holds and cannot see from an argument how the dialling ended.
  void EndDialLoop() override;
 private:
  // One cache belongs to each model object, so a second object for the same phone sends the query
  // again. It is private, so derived classes read it through GetObjectStoreVersion and cannot
  // reset it.
  ObjectStoreVersionCache objectStore_;
};

// Declares everything GSMInfo_MARVO_M01 overrides, plus the default speed and the reading of dial
// text, but has no object-store query. Neither class derives from the other, so a change meant for
// both has to be made twice.
class GSMInfo_MARVO_M02 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_MARVO_M02(IPortChannel* transport);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  std::string GetRevision() override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int GetSignal(int* level, int* service) override;
  int SupportsHandsFree() override;
  std::string GetKeyPressCommand() override;
 protected:
  void PressCallKey(CallLoop& loop) override;
  // NO CARRIER is the standard modem result for a connection that was lost or never made, so here
  // it must end the dialling as a failure. The chunk is only a view of text owned by the caller;
  // anything needed after the return has to be copied.
  ChunkStep OnDialChunk(CallLoop& loop, std::string_view chunk) override;  // NO CARRIER: an error
  void EndDialLoop() override;
};

// Also the base of GSMInfo_MARVO_M05, so a change to an override here changes that model too,
// except for GetKeyPressCommand, which M05 replaces. Compared with GSMInfo_MARVO_M01 it adds
// IsListedModel and a default speed.
class GSMInfo_MARVO_M04 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_MARVO_M04(IPortChannel* transport);
  // "+KPSV?" on the first call only; later calls answer from the cache
  // (1 when the version is 0.0 or more, else 2).
  virtual int GetObjectStoreVersion(float* version);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  std::string GetRevision() override;
  int IsListedModel() override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int GetSignal(int* level, int* service) override;
  int SupportsHandsFree() override;

  std::string GetKeyPressCommand() override;
 protected:
  void PressCallKey(CallLoop& loop) override;
  void EndDialLoop() override;
 private:
  // A GSMInfo_MARVO_M05 object holds just this one cache, because GSMInfo_MARVO_M04 is a virtual
  // base there and is present once however many paths lead to it.
  ObjectStoreVersionCache objectStore_;
};

class GSMInfo_MARVO_M05 : public virtual GSMInfo_MARVO_M04 {
 public:
  // Both GSMInfo_MARVO_M04 and CGSMInfo_Generic are virtual bases, so the most derived constructor
  // initialises each of them. The generic part is built first, then M04, then this class, so the
  // trace shows the M04 line before the M05 line for a single object.
  explicit GSMInfo_MARVO_M05(IPortChannel* transport);
  // Virtual dispatch hands this text to inherited M04 code as well when it asks for the command,
  // so the longer press does not depend on which class the caller sees.
  std::string GetKeyPressCommand() override;  // with a 100 ms press
};

// Replaces voice dialling, hang-up and answering as whole operations, where GSMInfo_MARVO_M01, M02
// and M04 replace only steps of the dial loop. The default speed stays generic.
class GSMInfo_MARVO_M06 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_MARVO_M06(IPortChannel* transport);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  std::string GetRevision() override;
  int SupportsIncomingCalls() override;
  // The code goes out at most once because a wrong PIN uses up one of the SIM's few tries, and a
  // blind repeat could lock it. Texts such as 123, 12a4 or 123456789 are not sent at all, as they
  // are not 4 to 8 digits.
  int EnterPin(std::string_view code, std::string_view second) override;
  int WaitSimReady() override;
  int WaitForNetwork() override;
  int GetBatteryLevel(int* level) override;
  int GetSignal(int* level, int* service) override;
  int SupportsHandsFree() override;
  int SetVolume(int volume) override;
  std::string GetKeyPressCommand() override;
  int HangUp(bool escape) override;
  int DialVoice(std::string_view number, bool voice) override;
  // The limit of 40 passes ends the wait even when the phone never reports anything. Events can
  // reach the callback during those passes, so whatever data points to must stay valid until the
  // call returns.
  int AnswerAndWait(CallEventCallback callback, void* data, int flags) override;  // at most 40 passes
 protected:
  void PressCallKey(CallLoop& loop) override;
  // OK itself carries no number, so the number given with event 3 has to come from what the loop
  // or the object already holds and not from the chunk.
  ChunkStep OnDialChunk(CallLoop& loop, std::string_view chunk) override;  // OK: event 3 with the number
  void EndDialLoop() override;
  void EndAnswerLoop() override;
 private:
  // Not virtual, so a derived class cannot replace this step by itself; to read the answering text
  // differently it has to override AnswerAndWait.
  ChunkStep MarvoAnswerChunk(CallLoop& loop, std::string_view chunk);
};

// The RB1, RB2 and RB3 classes do not derive from this one. A change to speed, flow control or
// GPRS authentication here leaves them as they are.
class GSMInfo_Kaldrun : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Kaldrun(IPortChannel* transport);
  int SupportsAutoBaud() override;
  // The speed is passed by pointer, so the call is able to hand back another value than the one
  // requested. Callers should read it again afterwards.
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  // The buffer is passed by value, so the caller's string stays unchanged and only the returned
  // text counts. SetGprsAuth takes the same type number, so the two must agree on the types they
  // know.
  std::string FormatGprsAuthCommand(std::string buffer, int type) override;
  int SetGprsAuth(int type) override;
};

// Declares all that GSMInfo_Kaldrun replaces and adds identity texts, PIN state, battery, voice
// dialling and audio. GetRevision is not among them and stays generic.
class GSMInfo_KaldrunRB1 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_KaldrunRB1(IPortChannel* transport);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  int SupportsAutoBaud() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  std::string FormatGprsAuthCommand(std::string buffer, int type) override;
  int SetGprsAuth(int type) override;
  // The order matters: the setting goes out ahead of the dial command, and sent later it would
  // leave the call dialled under the previous setting.
  int DialVoice(std::string_view number, bool voice) override;  // "AT^SM20=%d" first
  // The audio mode is selected first and the output parameters follow, because they apply to the
  // mode in force at that moment. Swapped, they would go to the mode used before.
  int PrepareAudio() override;  // "AT^SNFS=4", "AT^SNFO=..."
};

// Matches GSMInfo_KaldrunRB1 override for override and adds SupportsIncomingCalls. The two are
// siblings, so common behaviour must be kept in step by hand.
class GSMInfo_KaldrunRB2 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_KaldrunRB2(IPortChannel* transport);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  int SupportsAutoBaud() override;
  int SupportsIncomingCalls() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  std::string FormatGprsAuthCommand(std::string buffer, int type) override;
  int SetGprsAuth(int type) override;
  int DialVoice(std::string_view number, bool voice) override;  // "AT^SM20=%d" first
  int PrepareAudio() override;  // "AT^SNFS=4", "AT^SNFO=..."
};

// Only the operator listing differs from the generic part; speeds, PIN handling and calls are
// untouched.
class CGSMInfo_KALDRUNQX3 : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_KALDRUNQX3(IPortChannel* transport);
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

// Unlike RB1 and RB2 it leaves SetSpeed and GetPinState generic, and it adds the data-card
// answers, a step after the PIN, call hold and call forwarding.
class GSMInfo_KaldrunRB3 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_KaldrunRB3(IPortChannel* transport);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  int SupportsAutoBaud() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  int PrepareAfterPin() override;
  int SupportsIncomingCalls() override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  std::string FormatGprsAuthCommand(std::string buffer, int type) override;
  int SetGprsAuth(int type) override;
  int DialVoice(std::string_view number, bool voice) override;  // "AT^SM20=%d" first
  int PrepareAudio() override;  // "AT^SNFS=4", "AT^SNFO=..."
  int CallHold(std::string_view argument, int* value) override;
  // Parameters of such a command are told apart by position alone. The standard +CCFC command has
  // the time eighth, behind the subaddress and its type, so the generic order cannot be reused for
  // this module. The entry is a copy, so the caller's record stays unchanged.
  int SetCallForwarding(ForwardingEntry entry, int* value) override;  // the time sixth
};

class GSMInfo_EricssonT18 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_EricssonT18(IPortChannel* transport);
  int WaitSimReady() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
 protected:
  void EndDialLoop() override;
};

class GSMInfo_ERICSSONT39 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONT39(IPortChannel* transport);
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
 protected:
  void EndDialLoop() override;
};

// Replaces the automatic speed detection answer and leaves the default speed generic, the reverse
// of GSMInfo_ERICSSONT39; the remaining overrides are the same in both.
class GSMInfo_ERICSSONT300 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONT300(IPortChannel* transport);
  int SupportsAutoBaud() override;
  int SetFlowControl(int mode) override;
  int WaitSimReady() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
 protected:
  void EndDialLoop() override;
};

// The speed answers here have to agree with one another: a default above the maximum would start
// the port at a speed the class itself rules out. The operator listing stays generic, unlike in
// the T39, T300 and T610 classes.
class GSMInfo_ERICSSONP800 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONP800(IPortChannel* transport);
  int SupportsAutoBaud() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
 protected:
  void EndDialLoop() override;
};

class GSMInfo_ERICSSONT610 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONT610(IPortChannel* transport);
  int WaitSimReady() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
  // Takes the same OperatorEntry type that ListOperators fills, so an entry from the list can be
  // passed straight back. Both are replaced here, so a change to how an entry is filled must suit
  // the two of them.
  int SelectOperator(const OperatorEntry& entry, int mode) override;
  std::uint32_t GetWriteDelay() override;
 protected:
  void EndDialLoop() override;
};

class GSMInfo_ERICSSONGC7x : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONGC7x(IPortChannel* transport);
  int NeedsRadioOnCheck() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  int SupportsVoiceCalls() override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  // Registration takes time once the radio is on, so this wait belongs after SetFunctionality has
  // switched it on. Where it polls, the bound makes it end without coverage too, and the caller
  // must handle that result.
  int WaitForNetwork() override;
  int SetFunctionality(int level) override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

// Has the same overrides as GSMInfo_ERICSSONGC7x except SupportsVoiceCalls and ListOperators,
// which stay generic here.
class GSMInfo_ERICSSONGC8x : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONGC8x(IPortChannel* transport);
  int NeedsRadioOnCheck() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int WaitForNetwork() override;
  int SetFunctionality(int level) override;
};

class GSMInfo_ERICSSONZ1010 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONZ1010(IPortChannel* transport);
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

class GSMInfo_NOKIA6100 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA6100(IPortChannel* transport);
  int TestPin() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

// Touches only the serial line, that is speeds and flow control; every operation that concerns the
// SIM, the network or calls is generic.
class CGSMInfo_NOKIA7600 : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_NOKIA7600(IPortChannel* transport);
  int SupportsAutoBaud() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
};

class GSMInfo_NOKIA8310 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA8310(IPortChannel* transport);
  std::string GetRevision() override;
  std::uint32_t GetDefaultSpeed() override;
  int GetIMSI(std::string* imsi, std::size_t size) override;
  // Lets callers learn without a command that no subscriber identity is to be expected from this
  // phone. It goes with the GetIMSI override above, and the two have to change together.
  [[nodiscard]] bool GivesSubscriberIdentity() const noexcept override { return false; }
};

// Declares the same identity pair as GSMInfo_NOKIA8310, GetIMSI with GivesSubscriberIdentity, but
// replaces TestPin and leaves the revision and default speed generic.
class GSMInfo_NOKIA7210 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA7210(IPortChannel* transport);
  int TestPin() override;
  int GetIMSI(std::string* imsi, std::size_t size) override;
  [[nodiscard]] bool GivesSubscriberIdentity() const noexcept override { return false; }
};

class GSMInfo_NOKIA6230i : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA6230i(IPortChannel* transport);
  // The "+++" escape brings a modem from data mode back to command mode, so it has to stand before
  // AT+CHUP. Without it, a phone in data mode would take the hang-up command for data.
  int HangUp(bool escape) override;  // "+++\rAT+CHUP\r" raw
};

class GSMInfo_ALCATEL500 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ALCATEL500(IPortChannel* transport);
  int GetPasswordFacilities(PasswordFacilities* out) override;
  int TestPin() override;
  int WaitSimReady() override;
  int SetClock(const plat::SystemTime* time, int zone) override;
};

class GSMInfo_WaveCom : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_WaveCom(IPortChannel* transport);
  std::string GetManufacturer() override;
  int SupportsAutoBaud() override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int TestPin() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
 protected:
  void EndDialLoop() override;
};

// Has every override of GSMInfo_WaveCom and adds IsDataCard and ModelFlagA. It does not derive
// from that class, so the shared operations are kept twice.
class GSMInfo_WavecomX50 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_WavecomX50(IPortChannel* transport);
  std::string GetManufacturer() override;
  int SupportsAutoBaud() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int TestPin() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
 protected:
  void EndDialLoop() override;
};

// Replaces identity, PIN, character sets, volume and call handling, and runs dialling and
// answering through private steps of its own. GetSignal, SetSpeed, SetFlowControl and
// ListOperators are not declared and so remain the generic ones.
class GSMInfo_WavecomCDMA : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_WavecomCDMA(IPortChannel* transport);
  // The firmware test of the revision: 0 for a "WISMOQ" revision whose
  // version number is followed by "G", else 1.
  virtual int CheckFirmware();
  std::string GetManufacturer() override;
  std::string GetModel() override;
  std::string GetRevision() override;
  std::string GetSerialNumber() override;
  int SupportsAutoBaud() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  int PrepareAfterPin() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPasswordFacilities(PasswordFacilities* out) override;
  int GetPinState() override;
  int EnterPin(std::string_view code, std::string_view second) override;
  int TestPin() override;
  int ModelValueA() override;
  int WaitSimReady() override;
  int WaitForNetwork() override;
  int GetBatteryLevel(int* level) override;
  int GetBestCharSet(bool unicode) override;
  int IsUnicodeCapable() override;
  // Works on the same kind of code number that GetBestCharSet returns and CharSetName turns into
  // text, so a code added to one of the three must be known to the others.
  int SetCharSetCode(int code) override;
  std::string CharSetName(int code) override;
  int GetOperator(std::string* name, std::size_t size) override;
  int SetVolume(int volume) override;
  int GetEMSAbility() override;
  // Replaced as a whole and not hook by hook, because progress is read in two ways: from text the
  // module sends, handled in CdmaDialChunk, and from the call list through PolledCallState. The
  // call blocks while it runs, so data must stay valid until it returns.
  int DialAndWait(CallEventCallback callback, void* data, std::string_view number, int flags) override;
  int AnswerAndWait(CallEventCallback callback, void* data, int flags) override;
  int ListCalls(std::vector<CallEntry>* calls, int* count) override;
  void ReadIncomingCaller(std::vector<CallEntry>* calls, int* count) override;
  int WaitWhileRinging(CallEventCallback callback, void* data) override;
  int PrepareAudio() override;  // volume 25, "+SPEAKER=1"
  int HangUp(bool escape) override;
 protected:
  void EndDialLoop() override;
  void EndAnswerLoop() override;
 private:
  // The state of the first call the module lists (its own numbers), 4 when none.
  int PolledCallState();
  ChunkStep CdmaDialChunk(CallLoop& loop, std::string_view chunk);
  // Receives no text, so progress has to be learnt in another way, for which PolledCallState is
  // there. An empty call list counts as state 4, so a vanished call shows up as 4 and not as an
  // error. These are the module's own numbers and must not be mixed with those of +CLCC, where 4
  // means an incoming call.
  ChunkStep CdmaDialQuiet(CallLoop& loop);
  ChunkStep CdmaAnswerChunk(CallLoop& loop, std::string_view chunk);
  // The counterpart of CdmaDialQuiet for answering; the module's own state numbers apply here too.
  ChunkStep CdmaAnswerQuiet(CallLoop& loop);
};

class GSMInfo_Zentax : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Zentax(IPortChannel* transport);
  std::string GetExtraVersion() override;
  int NeedsRadioOnCheck() override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int GetOperator(std::string* name, std::size_t size) override;
  int SupportsHandsFree() override;
  int SetVoiceMailIndication(bool on) override;
  int GetVoiceMailIndication(int* state, int* count) override;
  // Event 3 is reported before anything else, so the callback must be ready to run as soon as this
  // is called, before any answer from the phone.
  int AnswerAndWait(CallEventCallback callback, void* data, int flags) override;  // event 3 first
  int HangUp(bool escape) override;
  // Uses the family's own command in place of the standard +CLCC, so a change to the generic call
  // listing does not reach this one.
  int ListCalls(std::vector<CallEntry>* calls, int* count) override;  // "_OLCC"
  int SetRingIndicator(bool on) override;  // "_ONRI=%d"
 protected:
  int BeforeDialling() override;
  ChunkStep OnDialChunk(CallLoop& loop, std::string_view chunk) override;
  int StartAnswer() override;
  void EndDialLoop() override;
  void EndAnswerLoop() override;
};

// Independent of GSMInfo_Zentax in spite of the name: voice mail, hang-up, call listing and the
// call loop steps are generic here.
class GSMInfo_ZentaxMeldrixUMTS : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ZentaxMeldrixUMTS(IPortChannel* transport);
  int SupportsAutoBaud() override;
  int NeedsRadioOnCheck() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

class GSMInfo_Novatel : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Novatel(IPortChannel* transport);
  int SupportsAutoBaud() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int SupportsHandsFree() override;
 protected:
  // The result decides whether dialling goes on: a phone that refuses the command gets no dial
  // command. +COLP=1 switches on the report of the connected number, which arrives as text when
  // the other side answers and so can reach OnDialChunk.
  int BeforeDialling() override;  // "+COLP=1" must be taken
  ChunkStep OnDialChunk(CallLoop& loop, std::string_view chunk) override;
  int StartAnswer() override;
  void EndDialLoop() override;
  void EndAnswerLoop() override;
};

class GSMInfo_NovatelU530 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NovatelU530(IPortChannel* transport);
  std::string GetRevision() override;
  int SupportsAutoBaud() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int WaitSimReady() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

// Has all the overrides of GSMInfo_NovatelU530 and adds GetModel and NeedsRadioOnCheck.
class GSMInfo_NovatelU630 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NovatelU630(IPortChannel* transport);
  std::string GetModel() override;
  std::string GetRevision() override;
  int SupportsAutoBaud() override;
  int NeedsRadioOnCheck() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int WaitSimReady() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
};

class GSMInfo_MotorolaL : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_MotorolaL(IPortChannel* transport);
  // Has to agree with GetMaxSpeed, GetDefaultSpeed and SetSpeed below; a default that this test
  // rejects would leave callers with no consistent speed to start from.
  int IsSpeedSupported(std::uint32_t speed) override;
  int SupportsVoiceCalls() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int TestPin() override;
  int SetClock(const plat::SystemTime* time, int zone) override;
 protected:
  // In the standard command set a closing ';' marks the dial string as a voice call. This family
  // gets the string without it, so 123 goes out with nothing behind the last digit and not as
  // 123;.
  std::string DialLoopCommand(const std::string& number) override;  // no ';'
  void EndDialLoop() override;
};

// Has all the overrides of GSMInfo_MotorolaL and adds ListOperators and GetEMSAbility, the same
// two that make up GSMInfo_MOTOROLAA835.
class GSMInfo_MOTOROLAV300 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_MOTOROLAV300(IPortChannel* transport);
  int IsSpeedSupported(std::uint32_t speed) override;
  int SupportsVoiceCalls() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int TestPin() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
  int SetClock(const plat::SystemTime* time, int zone) override;
  int GetEMSAbility() override;
 protected:
  std::string DialLoopCommand(const std::string& number) override;  // no ';'
  void EndDialLoop() override;
};

class GSMInfo_MOTOROLAA835 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_MOTOROLAA835(IPortChannel* transport);
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
  int GetEMSAbility() override;
};

class GSMInfo_TRIUM : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_TRIUM(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
};

// Declares nothing but its constructor, so every operation is generic. What sets it apart is its
// type and its trace line.
class GSMInfo_PANASONICGD67 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_PANASONICGD67(IPortChannel* transport);
};

class GSMInfo_FISIO825 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_FISIO825(IPortChannel* transport);
  std::string GetSerialNumber() override;
};

// Another family without replacements; only the type and the trace line tell its objects from
// generic ones.
class GSMInfo_LEGEND : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LEGEND(IPortChannel* transport);
};

class GSMInfo_Voxson : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Voxson(IPortChannel* transport);
  int SupportsAutoBaud() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  std::string GetTapiModemName() override;
};

// Replaces reading the clock but not setting it, while GSMInfo_Samsung replaces both.
class GSMInfo_TOSHIBATS21i : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_TOSHIBATS21i(IPortChannel* transport);
  int SupportsAutoBaud() override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  int WaitSimReady() override;
  int GetBatteryLevel(int* level) override;
  int GetClock(plat::SystemTime* time, int* zone) override;
  std::string GetTapiModemName() override;
};

class GSMInfo_SHARP : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_SHARP(IPortChannel* transport);
};

class GSMInfo_Mobicom : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Mobicom(IPortChannel* transport);
  int TestPin() override;
  int GetBestCharSet(bool unicode) override;
  int SetCharSetCode(int code) override;
};

class GSMInfo_Samsung : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Samsung(IPortChannel* transport);
  int IsGprsAttached() override;
  int SupportsCallProgress() override;
  int TestPin() override;
  // The result 2 comes back without a command, so callers must check it before they use the level
  // or the service.
  int GetSignal(int* level, int* service) override;
  int GetClock(plat::SystemTime* time, int* zone) override;
  int SetClock(const plat::SystemTime* time, int zone) override;
  int GetEMSAbility() override;
  int ListCalls(std::vector<CallEntry>* calls, int* count) override;  // 2, nothing sent
};

// Does not derive from GSMInfo_Samsung: the clock, the PIN test, the GPRS state and the call
// listing are generic here.
class GSMInfo_SamsungD500 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_SamsungD500(IPortChannel* transport);
  int SupportsCallProgress() override;
  int GetPasswordFacilities(PasswordFacilities* out) override;
  int GetSignal(int* level, int* service) override;
  std::uint32_t GetWriteDelay() override;
};

class GSMInfo_DBTel : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_DBTel(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override;
};

class GSMInfo_Capitel : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Capitel(IPortChannel* transport);
  int SupportsAutoBaud() override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int GetSignal(int* level, int* service) override;
  int GetBestCharSet(bool unicode) override;
  int SetCharSet(std::string_view name) override;
  std::string GetTapiModemName() override;
};

// Derives from the generic part and not from GSMInfo_Capitel, so that class's character set
// handling does not apply to the card.
class CGSMInfo_Capitel_PCMCIA : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_Capitel_PCMCIA(IPortChannel* transport);
  int SupportsAutoBaud() override;
  int NeedsRadioOnCheck() override;
  int IsDataCard() override;
  std::uint32_t GetMaxSpeed() override;
  int SetFlowControl(int mode) override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  int WaitForNetwork() override;
  int GetBatteryLevel(int* level) override;
  int GetSignal(int* level, int* service) override;
  int GetIMSI(std::string* imsi, std::size_t size) override;
  int ModelFlagB() override;
  int ListOperators(std::vector<OperatorEntry>* records, int* count) override;
  std::string GetTapiModemName() override;
  // With the flag ignored, true and false have the same effect and no "+++" is sent first. Callers
  // that rely on the escape to leave data mode do not get it here.
  int HangUp(bool escape) override;  // "ATH\r" raw, the flag ignored
 protected:
  void EndDialLoop() override;
  void EndAnswerLoop() override;
};

class GSMInfo_LGU8150 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LGU8150(IPortChannel* transport);
  int TestPin() override;
};

class GSMInfo_LG_F2400 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LG_F2400(IPortChannel* transport);
  int GetPasswordFacilities(PasswordFacilities* out) override;
  int GetBestCharSet(bool unicode) override;
};

class GSMInfo_LPGPRS160C : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LPGPRS160C(IPortChannel* transport);
  int NeedsRadioOnCheck() override;
  std::uint32_t GetMaxSpeed() override;
  std::uint32_t GetDefaultSpeed() override;
  int GetPinState() override;
  int WaitSimReady() override;
  int WaitForNetwork() override;
  // Belongs with NeedsRadioOnCheck and WaitForNetwork above: the radio level set here decides
  // whether a wait for the network can succeed.
  int SetFunctionality(int level) override;
  int GetBatteryLevel(int* level) override;
};

class CGSMInfo_MORLAKL3 : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_MORLAKL3(IPortChannel* transport);
  int SupportsAutoBaud() override;
  int SetSpeed(std::uint32_t* speed, bool renegotiate) override;
  std::uint32_t GetDefaultSpeed() override;
  int WaitSimReady() override;
  // Sends the same text as CGSMInfo_Capitel_PCMCIA but is declared separately, so each class has
  // to be changed by itself.
  int HangUp(bool escape) override;  // "ATH\r" raw, the flag ignored
 protected:
  void EndDialLoop() override;
  void EndAnswerLoop() override;
};

class CGSMInfo_NOKIA12EDGE : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_NOKIA12EDGE(IPortChannel* transport);
  std::string GetManufacturer() override;
  std::string GetModel() override;
  int IsDataCard() override;
  int ModelFlagA() override;
  int PrepareAfterPin() override;
  int SupportsIncomingCalls() override;
  int WaitSimReady() override;
  // The order is needed: "Z" resets the settings, which may turn the echo on again, so "E0" has to
  // follow it, or echoed commands would mix with the answers. The PIN step stands before dialling
  // because a locked SIM cannot place an ordinary call.
  int DialVoice(std::string_view number, bool voice) override;  // "Z", "E0" and the PIN step first
  // "+CLIP:" reports the caller of an incoming call while it rings, so a number is known only if
  // that report was seen, and an outgoing call gets none from this source.
  int ListCalls(std::vector<CallEntry>* calls, int* count) override;  // numbers from "+CLIP:"
};

}  // namespace dravinsel
