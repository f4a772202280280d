/*
 * Lets the same calling code serve many GSM devices: a call through CGSMInfo_Generic& reaches the
 * override of the part inside the driver, or the generic operation where the part has none.
 * Speeds, flags and modem names are mostly inline constants the caller reads to choose its next
 * step, while the speed, SIM and call operations act on the device. Operations a device cannot
 * perform clear their output through the gsmmodels helpers and return a result code, so callers
 * need no per-model tests. The virtual derivation leaves a single CGSMInfo_Generic in a driver,
 * however many parts it combines.
 */
#pragma once
// The GSM information parts of the per-model drivers (GPRSModels.h): one
// class per phone, card or module family, each deriving virtually from
// CGSMInfo_Generic and replacing the operations in which its devices
// differ. Most replacements are a constant the connection controller reads
// (fixed speeds, capability flags, the Windows modem to use, the key-press
// command) and send nothing to the device; a few change a command (a speed
// change that always reports success, a hang-up that ends with +CHUP, a
// character set kept without asking again).
//
//   GPRS_Nokia8310 driver(&serialChannel);
//   CGSMInfo_Generic& gsm = driver.Gsm();
//   gsm.GetDefaultSpeed();   // 0: the controller asks +IPR=? instead
//   gsm.GetIMSI(out, size);  // 2, nothing sent: the phone cannot read it
//
// Every part writes "Instantiating GSM functions : %s" with its own name
// (level D) when it is built. A part is used by the drivers GPRSModels.h
// names; GSMInfo_MARVO_M05 builds on GSMInfo_MARVO_M04 and takes over what
// that one replaces. Only the MARVO M01 and M04 parts hold data of their
// own (the object-store version, asked once).
//
// The parts that wait for their device (the SIM, the start-up, a module's
// restart, the IMSI) wait on the platform clock and each wait is bounded:
// a device that never becomes ready ends every loop at its bound. SIM codes
// go out once and only as digits, in the quoted form of 27.007 or, for the
// CDMA module, unquoted as it takes them.
//
// Rebranded phones are told by the first digits of their serial number and
// data cards by the COM port their driver declares in the registry
// (CardIdentities.h); a transport that is not a serial port never matches.
//
// Failure modes: those of CGSMInfo_Generic; a constant cannot fail. The
// "2 without a command" answers are the channel's ERROR code: the device
// cannot do what was asked, and the caller's buffer or count is left empty.
#include <cstdint>
#include <string_view>

#include "connect/device/GSMInfoGeneric.h"

namespace nuvgprs {
namespace gsmmodels {

// An answer the device cannot give: the caller's text is emptied.
inline int NoValue(char* out, std::uint32_t size, int result) {
  // Both the pointer and the size are checked, so a caller without a buffer still gets its code:
  // GetIMSI(nullptr, 0) on GSMInfo_NOKIA7210 writes nothing and returns 2. Clearing the first byte
  // is enough to make the text empty; the bytes after it keep their old content.
  if (out != nullptr && size != 0) out[0] = '\0';
  return result;
}
// A list the device cannot give: no record filled.
inline int NoRecords(int* count, int result) {
  // The count alone marks the list as empty. The record array is not passed in, so its old content
  // stays and must not be read: a caller that enters with a count of 12 and gets 2 back finds a
  // count of 0.
  if (count != nullptr) *count = 0;
  return result;
}
// A battery the device cannot read: 1 with the charge -1 (not available).
inline int NoBattery(int* charge) {
  // The answer is 1 and not 2, so a missing reading does not look like a failed command. A caller
  // therefore has to test the charge for -1 before it uses it as a level.
  if (charge != nullptr) *charge = -1;
  return 1;
}

// Whether GSMInfo_ERICSSONGC8x lists the operators in the "GSM" set and
// puts the previous set back afterwards (the default). A program that never
// lists operators (the diagnostic wizard) turns it off before it builds a
// driver, so the card's set is left alone.
void SetOperatorListSwitchesCharSet(bool on);
// Neither this function nor its setter takes a driver, so the setting holds for the whole program
// and not for one card.
[[nodiscard]] bool OperatorListSwitchesCharSet();

// The bounds of the waits of the parts, in the platform's clock: each loop
// ends at its bound on a device that never becomes ready.
inline constexpr std::uint32_t kProbePauseMs = 250;   // phone-book probes, PIN retries, start-up
// 50 pauses of 250 ms add up to 12.5 s; the time the device takes to answer each try comes on top.
inline constexpr int kProbeRetries = 50;
// 40 pauses of 250 ms add up to 10 s, again without the time of the readings themselves.
inline constexpr int kStartupReadings = 40;

}  // namespace gsmmodels

// Gives the same inline answers as GSMInfo_MARVO_M02 except for the default speed, which stays the
// generic one here and is 0 there.
class GSMInfo_MARVO_M01 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  // CGSMInfo_Generic is a virtual base, so the most derived class constructs it. When this part
  // sits inside a driver, the base initialiser of this constructor is skipped and the driver
  // itself has to hand the channel to CGSMInfo_Generic. The same holds for the other parts.
  explicit GSMInfo_MARVO_M01(IPortChannel* transport);
  int GsmFlagG() override { return 1; }
  // The view refers to a string literal, so it stays valid after the call and even after the
  // driver is gone. The inner quotes are part of the command text: +CKPD="S".
  std::string_view GetSendKeyCommand() override { return "+CKPD=\"S\""; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  const std::string& GetRevision() override;
  int GetBattery(int* charge) override;
  int GetSignal(int* bars, int* flag) override;
  int CheckSimReady() override;
  // The object-store version of the phone ("+KPSV?"), asked once: the
  // result of the query, later 1 for a version of 0 or more, 2 without one.
  int GetObjectStoreVersion(float* version);

 private:
  // Needed beside the version itself, because -1 can mean both "not asked yet" and "asked, none
  // found". The mark belongs to the object, so a phone swapped behind the same driver object is
  // not asked again.
  int versionRead_ = 0;
  // Starts below 0, the range that stands for no version. 0 is a valid version, so a test has to
  // compare with >= 0 and not merely check for a nonzero value.
  float objectStoreVersion_ = -1.0f;
};

class GSMInfo_MARVO_M02 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_MARVO_M02(IPortChannel* transport);
  // 0 is a signal and not a baud rate: a caller has to test for it before it passes the answer on
  // as a speed to set.
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int GsmFlagG() override { return 1; }
  std::string_view GetSendKeyCommand() override { return "+CKPD=\"S\""; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  const std::string& GetRevision() override;
  int GetBattery(int* charge) override;
  int GetSignal(int* bars, int* flag) override;
  int CheckSimReady() override;
};

// The call operations are replaced as a set, from dialling through waiting to hanging up. A change
// in how a call is started has to be checked against how WaitConnected recognises it and how
// HangUp ends it.
class GSMInfo_MARVO_M03 : public virtual CGSMInfo_Generic {
 public:
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  // A modem in a data connection passes what it receives to the far end, so a command reaches the
  // modem itself only after the escape. That is why the caller has to say whether one is needed.
  int HangUp(bool escapeFirst) override;
  int DialVoice(std::string_view number) override;
  explicit GSMInfo_MARVO_M03(IPortChannel* transport);
  int GsmFlagD() override { return 1; }
  int GsmFlagG() override { return 1; }
  std::string_view GetSendKeyCommand() override { return "+CKPD=\"S\""; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  const std::string& GetRevision() override;
  int GetBattery(int* charge) override;
  int GetSignal(int* bars, int* flag) override;
  int CheckSimReady() override;
  int GetStartupState() override;
  // A SIM blocks its PIN after three wrong tries, so no retry loop may send the code again;
  // waiting and repeating is only for finding out whether the SIM is ready.
  int EnterPin(std::string_view pin, std::string_view puk) override;
  int SetVolume(int percent) override;
};

// Combines the default speed of 0 from GSMInfo_MARVO_M02 with the object-store query of
// GSMInfo_MARVO_M01, and is also the base of GSMInfo_MARVO_M05, so a change here reaches that part
// too.
class GSMInfo_MARVO_M04 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_MARVO_M04(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int GsmFlagG() override { return 1; }
  std::string_view GetSendKeyCommand() override { return "+CKPD=\"S\""; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  const std::string& GetRevision() override;
  int GetBattery(int* charge) override;
  int GetSignal(int* bars, int* flag) override;
  int CheckSimReady() override;
  int GsmFlagC() override;
  // The object-store version of the phone ("+KPSV?"), asked once: the
  // result of the query, later 1 for a version of 0 or more, 2 without one.
  int GetObjectStoreVersion(float* version);

 private:
  // GSMInfo_MARVO_M05 has no copy of its own: it shares this mark and the version below through
  // its base, so a query made through either type counts for both.
  int versionRead_ = 0;
  float objectStoreVersion_ = -1.0f;
};

// GSMInfo_MARVO_M04 is a virtual base here and has no default constructor. A driver that derives
// from this part must therefore name GSMInfo_MARVO_M04 with the channel in its own initialiser
// list, or it does not compile.
class GSMInfo_MARVO_M05 : public virtual GSMInfo_MARVO_M04 {
 public:
  explicit GSMInfo_MARVO_M05(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int GsmFlagG() override { return 1; }
  // The one inline answer that differs from GSMInfo_MARVO_M04: the command carries a second
  // parameter and reads +CKPD="S",100. The default speed and GsmFlagG repeat the values of the
  // base.
  std::string_view GetSendKeyCommand() override { return "+CKPD=\"S\",100"; }
};

// Only the operator list is special; speeds, SIM checks and calls stay generic.
class CGSMInfo_KALDRUNQX3 : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_KALDRUNQX3(IPortChannel* transport);
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// No automatic baud, and the highest and the default speed are both 57600, so the controller is
// left with a single speed. Changing one of the two speeds means changing the other.
class GSMInfo_KALDRUN_M01 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_KALDRUN_M01(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  // The speed comes in through a pointer, so a caller must not assume that its variable still
  // holds the requested value after the call.
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 57600; }
  std::uint32_t GetDefaultSpeed() override { return 57600; }
  int SetFlowControl(int mode) override;
  int CheckSimReady() override;
  // Goes together with IsAuthTypeSupported: a type that one accepts must be one that the other can
  // put into text. Change the two together.
  std::string& FormatGprsAuth(std::string& buffer, int authType) override;
  int IsAuthTypeSupported(int authType) override;
};

// Uses the fixed 57600 of GSMInfo_KALDRUN_M01 and adds its own voice dialling and hands-free
// operation. The battery is answered without a command, as 1 with a charge of -1.
class GSMInfo_KALDRUN_M02 : public virtual CGSMInfo_Generic {
 public:
  int DialVoice(std::string_view number) override;
  explicit GSMInfo_KALDRUN_M02(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 57600; }
  std::uint32_t GetDefaultSpeed() override { return 57600; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  int SetFlowControl(int mode) override;
  int GetPinState() override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
  int SetHandsFree() override;
  std::string& FormatGprsAuth(std::string& buffer, int authType) override;
  int IsAuthTypeSupported(int authType) override;
};

// One class serves the module in more than one housing, so some of its answers depend on the port
// that is open and not on the class alone.
class GSMInfo_KALDRUN_M03 : public virtual CGSMInfo_Generic {
 public:
  int DialVoice(std::string_view number) override;
  int InitCallSupport() override;
  int HoldCall(std::string_view mode, int* error) override;
  // The record arrives by value, so adjusting it for this device does not change the caller's
  // copy. The outcome goes back in two places, the return value and *error.
  int SetForwarding(ForwardingRecord record, int* error) override;
  explicit GSMInfo_KALDRUN_M03(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int GsmFlagD() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  // Asked of the port at each call and not stored, so the answer is only meaningful once the
  // channel has its port. GsmFlagA and UsesTapiLine share this test and so cannot disagree.
  int GsmFlagA() override { return IsPcmciaCardPort(); }
  int UsesTapiLine() override { return IsPcmciaCardPort(); }
  int SetFlowControl(int mode) override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override;
  int SetHandsFree() override;
  std::string& FormatGprsAuth(std::string& buffer, int authType) override;
  int IsAuthTypeSupported(int authType) override;
  // Whether the card or the USB modem of Table B declares the open port.
  int IsPcmciaCardPort();
  // Kept apart from the card test because GsmFlagA and UsesTapiLine follow the card alone: a match
  // here does not turn either of them on.
  int IsUsbModemPort();
};

// The slow member of its family: the limit is 19200, while the default speed stays the generic
// answer. As in the other KALDRUN parts, the two authentication operations have to be kept in
// agreement.
class GSMInfo_KALDRUN_M04 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_KALDRUN_M04(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 19200; }
  int SetFlowControl(int mode) override;
  int CheckSimReady() override;
  std::string& FormatGprsAuth(std::string& buffer, int authType) override;
  int IsAuthTypeSupported(int authType) override;
};

// NeedsRadioOn answers 1, so the level set through SetFunctionLevel matters before the SIM and the
// network are used. Both speeds are 115200 and should be changed together.
class CGSMInfo_ZentaxMeldrixCombo : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_ZentaxMeldrixCombo(IPortChannel* transport);
  int NeedsRadioOn() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int GetPinState() override;
  int CheckSimReady() override;
  int SetFunctionLevel(int level) override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
};

// Replaces the call path from dialling to hanging up together with ListCalls, so the way calls are
// started, awaited, listed and ended has to stay consistent. Ring and voice-mail indications have
// their own operations as well.
class GSMInfo_ZENTAX_M01 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  int HangUp(bool escapeFirst) override;
  int ListCalls(std::vector<CallRecord>* calls, int* count) override;
  explicit GSMInfo_ZENTAX_M01(IPortChannel* transport);
  int NeedsRadioOn() override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int GsmFlagG() override { return 1; }
  const std::string& GetExtraIdentity() override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
  int SetRingIndicator(int value) override;
  int SetVoiceMailIndication(int value) override;
  int GetVoiceMail(int* first, int* second) override;
};

// Fixed at 115200 without automatic baud, and used through a Windows line, as UsesTapiLine tells
// the controller.
class GSMInfo_ZENTAX_M02 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ZENTAX_M02(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int NeedsRadioOn() override { return 1; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int CheckSimReady() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
  int ListOperators(OperatorRecord* operators, int* count) override;
};

class CGSMInfo_MORLA_M01 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  int HangUp(bool escapeFirst) override;
  explicit CGSMInfo_MORLA_M01(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetMaxSpeed() override { return 19200; }
  // Names the Windows modem to use, so the spelling matters, spaces included. The rate in the name
  // agrees with GetMaxSpeed, and both have to change together.
  std::string_view GetTapiModemName() override { return "MORLA Modem 19200 bps"; }
  int CheckSimReady() override;
};

// Unlike GSMInfo_KALDRUN_M01, where automatic baud is also off, no fixed speed stands in for it:
// the default of 0 makes the controller ask the phone for its speeds.
class CGSMInfo_MORLA_M02 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  int HangUp(bool escapeFirst) override;
  explicit CGSMInfo_MORLA_M02(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  int CheckSimReady() override;
};

// The only part here that sets GsmFlagA but leaves UsesTapiLine to the generic class; it names a
// Windows modem instead. Start-up, SIM and signal are replaced as well, and the battery is
// answered without a command.
class CGSMInfo_Capitel_PCMCIA : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  int HangUp(bool escapeFirst) override;
  explicit CGSMInfo_Capitel_PCMCIA(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int NeedsRadioOn() override { return 1; }
  int GsmFlagA() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int SupportsIMSI() override { return 0; }
  // Goes with the two speeds of 115200 above. The name differs from the one GSMInfo_Capitel gives,
  // which ends in NoFlowCtrl, so the two are not interchangeable.
  std::string_view GetTapiModemName() override { return "Mobile 115200"; }
  int SetFlowControl(int mode) override;
  int CheckSimReady() override;
  int GetStartupState() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
  int GetSignal(int* bars, int* flag) override;
  int GetIMSI(char* out, std::uint32_t size) override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// Works through a Windows line and replaces voice dialling, call support and the list of calls.
// The speed answers are the generic ones.
class CGSMInfo_NOKIA12EDGE : public virtual CGSMInfo_Generic {
 public:
  int ListCalls(std::vector<CallRecord>* calls, int* count) override;
  int DialVoice(std::string_view number) override;
  int InitCallSupport() override;
  explicit CGSMInfo_NOKIA12EDGE(IPortChannel* transport);
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  int GsmFlagD() override { return 1; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  int CheckSimReady() override;
};

// Only the port set-up differs: one speed of 57600, no automatic baud and its own flow control.
// SIM and call operations are generic.
class CGSMInfo_NOKIA7600 : public virtual CGSMInfo_Generic {
 public:
  explicit CGSMInfo_NOKIA7600(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetMaxSpeed() override { return 57600; }
  std::uint32_t GetDefaultSpeed() override { return 57600; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  int SetFlowControl(int mode) override;
};

class GSMInfo_Capitel : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Capitel(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  // Refuses with 2 whatever the argument, while SetCharSet below answers 1 for any name. Neither
  // sends a command, so after SetCharSet a caller must not take the 1 as proof that the phone
  // changed its set.
  int SelectCharSet(bool) override { return 2; }
  int SetCharSet(std::string_view) override { return 1; }
  // The modem name states that flow control is off, so it has to stay in line with what
  // SetFlowControl below does.
  std::string_view GetTapiModemName() override { return "Mobile 115200 NoFlowCtrl"; }
  int SetFlowControl(int mode) override;
  int GetSignal(int* bars, int* flag) override;
};

// Differs from the generic class only in the speed it starts with.
class GSMInfo_DBTel : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_DBTel(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override { return 115200; }
};

// Differs from GSMInfo_ERICSSONGC8x in its inline answers by one flag: HasRingIndicator is 0 here,
// so a caller cannot count on that signal to notice a call.
class GSMInfo_ERICSSONGC7x : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONGC7x(IPortChannel* transport);
  int NeedsRadioOn() override { return 1; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  int HasRingIndicator() override { return 0; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int CheckSimReady() override;
  int GetStartupState() override;
  int SetFunctionLevel(int level) override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

class GSMInfo_ERICSSONGC8x : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONGC8x(IPortChannel* transport);
  int NeedsRadioOn() override { return 1; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int CheckSimReady() override;
  int GetStartupState() override;
  int SetFunctionLevel(int level) override;
  // With the switch on, the list has to be read between setting the "GSM" set and restoring the
  // previous one. An early return between these steps would leave the card in the wrong set for
  // later texts.
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// Both speeds are 0 and automatic baud is off, so no constant here can serve as a baud rate.
class GSMInfo_ERICSSONP800 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_ERICSSONP800(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetMaxSpeed() override { return 0; }
  // Answers 1 for any mode without sending anything; the flow control of the phone stays as it
  // was.
  int SetFlowControl(int) override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  int CheckSimReady() override;
};

// Turns automatic baud off and keeps the generic default speed, whereas GSMInfo_ERICSSONT39 does
// the reverse: it keeps the generic baud answer and gives 0 as its default.
class GSMInfo_ERICSSONT300 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_ERICSSONT300(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int SetFlowControl(int) override { return 1; }
  int CheckSimReady() override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

class GSMInfo_ERICSSONT39 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_ERICSSONT39(IPortChannel* transport);
  int SetFlowControl(int) override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int CheckSimReady() override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// Unlike the T300, T39 and T68 parts, it leaves flow control to the generic class, so a request
// for it is not simply answered with 1. It is also the only part here that replaces
// SelectOperator.
class GSMInfo_ERICSSONT610 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_ERICSSONT610(IPortChannel* transport);
  int GsmFlagK() override { return 3000; }
  int CheckSimReady() override;
  int ListOperators(OperatorRecord* operators, int* count) override;
  int SelectOperator(OperatorSelection selection) override;
};

// Has the inline answers of GSMInfo_ERICSSONT39 but keeps the generic DialAndWait.
class GSMInfo_ERICSSONT68 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONT68(IPortChannel* transport);
  int SetFlowControl(int) override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int CheckSimReady() override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

class GSMInfo_ERICSSONZ1010 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_ERICSSONZ1010(IPortChannel* transport);
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// Only the reading of the serial number is special. Code that tells phones apart by the first
// digits of that number depends on this override.
class GSMInfo_FISIO825 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_FISIO825(IPortChannel* transport);
  const std::string& GetSerialNumber() override;
};

// Replaces no operation. The class gives the driver its own type and its own name in the log, and
// all behaviour is generic.
class GSMInfo_LEGEND : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LEGEND(IPortChannel* transport);
};

class GSMInfo_LGU8150 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LGU8150(IPortChannel* transport);
  // 2 is the ERROR code and not a yes. A caller has to compare with 1, because a plain nonzero
  // test would take this phone for one that supports the query.
  int IsPinQuerySupported() override { return 2; }
};

// 56000 is a rate of its own and not a rounded 57600, so it must not be "corrected" to the speed
// other parts use. Highest and default speed have to stay equal.
class GSMInfo_LPGPRS160C : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_LPGPRS160C(IPortChannel* transport);
  int NeedsRadioOn() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 56000; }
  std::uint32_t GetDefaultSpeed() override { return 56000; }
  int GetPinState() override;
  int CheckSimReady() override;
  int GetStartupState() override;
  int SetFunctionLevel(int level) override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
};

class GSMInfo_MotorolaL : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_MotorolaL(IPortChannel* transport);
  // Accepts exactly one rate: 57600 gives 1, while 115200 and the slower 9600 both give 0. The
  // highest and default speeds below must name the same rate, or the part would offer a speed it
  // then rejects.
  int IsSpeedSupported(std::uint32_t speed) override { return speed == 57600 ? 1 : 0; }
  int HasRingIndicator() override { return 0; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 57600; }
  std::uint32_t GetDefaultSpeed() override { return 57600; }
  int IsPinQuerySupported() override { return 2; }
  // The 1 only lets the caller carry on. Nothing is sent and the clock of the phone is not
  // changed.
  int SetClock(const plat::SystemTime*, int) override { return 1; }
};

class GSMInfo_MOTOROLAV300 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_MOTOROLAV300(IPortChannel* transport);
  int IsSpeedSupported(std::uint32_t speed) override { return speed == 57600 ? 1 : 0; }
  int HasRingIndicator() override { return 0; }
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 57600; }
  std::uint32_t GetDefaultSpeed() override { return 57600; }
  int IsPinQuerySupported() override { return 2; }
  // The count is set to 0 and the array is left untouched, so a caller that loops over the count
  // does nothing even if it ignores the 2.
  int ListOperators(OperatorRecord*, int* count) override { return gsmmodels::NoRecords(count, 2); }
  int SetClock(const plat::SystemTime*, int) override { return 1; }
  // This answer and ListOperators are the inline answers that set the part apart from
  // GSMInfo_MotorolaL; the speed, PIN and clock constants are the same in both and are best
  // changed together.
  int GsmFlagJ() override { return 2; }
};

class GSMInfo_NOKIA6100 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA6100(IPortChannel* transport);
  int IsPinQuerySupported() override { return 2; }
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// Only the ending of a call is special; dialling and waiting are generic and have to work with
// this HangUp.
class GSMInfo_NOKIA6230i : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA6230i(IPortChannel* transport);
  int HangUp(bool escapeFirst) override;
};

class GSMInfo_NOKIA7210 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA7210(IPortChannel* transport);
  int IsPinQuerySupported() override { return 2; }
  // Clears the caller's buffer before it refuses, so an identity read earlier from another phone
  // cannot be mistaken for this one.
  int GetIMSI(char* out, std::uint32_t size) override { return gsmmodels::NoValue(out, size, 2); }
};

class GSMInfo_NOKIA8310 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NOKIA8310(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override { return 0; }
  int GetIMSI(char* out, std::uint32_t size) override { return gsmmodels::NoValue(out, size, 2); }
  const std::string& GetRevision() override;
};

// States automatic baud as 1 while it still gives 57600 as both highest and default speed.
// GSMInfo_NovatelU530 and GSMInfo_NovatelU630 answer 0 and 115200 instead, so settings cannot be
// copied between them unchecked.
class GSMInfo_Novatel : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  explicit GSMInfo_Novatel(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 57600; }
  std::uint32_t GetDefaultSpeed() override { return 57600; }
  int GsmFlagG() override { return 1; }
  int GetPinState() override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
};

class GSMInfo_NovatelU530 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NovatelU530(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  const std::string& GetRevision() override;
  int GetPinState() override;
  int CheckSimReady() override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

// Has the replacements of GSMInfo_NovatelU530 and adds two: the radio has to be turned on, and the
// model name is read in its own way.
class GSMInfo_NovatelU630 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_NovatelU630(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int NeedsRadioOn() override { return 1; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  const std::string& GetModel() override;
  const std::string& GetRevision() override;
  int GetPinState() override;
  int CheckSimReady() override;
  int ListOperators(OperatorRecord* operators, int* count) override;
};

class GSMInfo_Samsung : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Samsung(IPortChannel* transport);
  int IsPinQuerySupported() override { return 2; }
  // Returns 0 and leaves both outputs untouched, so the caller must not read the time or the zone
  // afterwards. Setting the clock is refused with a different code, 2.
  int GetClock(plat::SystemTime*, int*) override { return 0; }
  int SetClock(const plat::SystemTime*, int) override { return 2; }
  int GsmFlagJ() override { return 1; }
};

class GSMInfo_SamsungD500 : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_SamsungD500(IPortChannel* transport);
  // Nothing is written to the structure, so a caller that looks at it after the 0 sees whatever it
  // held before the call.
  int GetPasswordFacilities(PasswordFacilities*) override { return 0; }
  int GsmFlagK() override { return 3000; }
};

// Limited to 19200 without flow control: the modem name states both, so it has to stay in step
// with GetMaxSpeed and SetFlowControl.
class GSMInfo_TOSHIBATS21i : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_TOSHIBATS21i(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetMaxSpeed() override { return 19200; }
  std::string_view GetTapiModemName() override { return "Mobile 19200 NoFlowCtrl"; }
  int SetFlowControl(int mode) override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override;
  int GetClock(plat::SystemTime* time, int* zone) override;
};

class GSMInfo_TRIUM : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_TRIUM(IPortChannel* transport);
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int CheckSimReady() override;
};

class GSMInfo_Voxson : public virtual CGSMInfo_Generic {
 public:
  explicit GSMInfo_Voxson(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetMaxSpeed() override { return 115200; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  // The 33600 in the name is not the speed of the port: both speed answers of this part are
  // 115200. The name only selects the Windows modem.
  std::string_view GetTapiModemName() override { return "Mobile 33600 Gallowin"; }
};

// States the PIN query as supported with 1, where several phone parts answer 2, and replaces
// GetPinState and CheckSimReady, which deal with the SIM.
class GSMInfo_WaveCom : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_WaveCom(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int IsPinQuerySupported() override { return 1; }
  const std::string& GetManufacturer() override;
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 9600; }
  int SetFlowControl(int mode) override;
  int GetPinState() override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
};

// The part with the most replacements, since the module differs in calls, codes and character
// sets. Calls are handled from WaitIncoming and ParseCallerIdLine to HangUp, so an answer format
// changed in one has to be followed in the others.
class GSMInfo_WavecomCDMA : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  int WaitConnected(CallEventCallback callback, void* user, std::uint32_t flags) override;
  int WaitIncoming(CallEventCallback callback, void* user) override;
  int ListCalls(std::vector<CallRecord>* calls, int* count) override;
  // The caller's number of a "+CLIP:" line in `text` or, when it has none
  // yet, in what the module sends next (read until the line is whole).
  int ParseCallerIdLine(std::string_view text, std::string* out) override;
  int InitCallSupport() override;
  int HangUp(bool escapeFirst) override;
  explicit GSMInfo_WavecomCDMA(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int GetPasswordFacilities(PasswordFacilities*) override { return 0; }
  int GsmFlagE() override { return 2; }
  int SelectCharSet(bool) override { return 3; }
  int SupportsUnicode() override { return 1; }
  // Belongs with CharSetName below: both work on the same numeric codes, so a code added to one is
  // needed in the other.
  int SetCharSetCode(int code) override;
  int GsmFlagJ() override { return 2; }
  const std::string& GetManufacturer() override;
  const std::string& GetModel() override;
  const std::string& GetRevision() override;
  const std::string& GetSerialNumber() override;
  std::uint32_t GetMaxSpeed() override { return 9600; }
  int GetPinState() override;
  // The code (4-8 digits) and an unblocking code (8 digits) go out without
  // quotes, as the module takes them; the module restarts after a code.
  int EnterPin(std::string_view pin, std::string_view puk) override;
  // Decided by the firmware at run time: a standard revision gives 1, the "G" firmware gives 2.
  // Any result other than 1 falls on the side of 2, so an uncertain answer never claims support.
  int IsPinQuerySupported() override { return IsStandardFirmware() == 1 ? 1 : 2; }
  int CheckSimReady() override;
  // The module restarts after a code is entered, so its state has to be read again afterwards; an
  // answer obtained before EnterPin no longer holds.
  int GetStartupState() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
  std::string_view CharSetName(int code) override;
  int GetOperator(char* out, std::uint32_t size) override;
  int SetHandsFree() override;
  int SetVolume(int percent) override;
  // 1 unless the revision names the module's "G" firmware.
  int IsStandardFirmware();
};

// Resembles GSMInfo_WaveCom, down to the 1 for the PIN query and the battery answered without a
// command, but is used through a Windows line. The classes are not related, so a change in one has
// to be made in the other by hand.
class GSMInfo_WavecomX50 : public virtual CGSMInfo_Generic {
 public:
  int DialAndWait(CallEventCallback callback, void* user, std::string_view number, std::uint32_t flags) override;
  explicit GSMInfo_WavecomX50(IPortChannel* transport);
  int IsAutoBaudSupported() override { return 0; }
  int GsmFlagA() override { return 1; }
  int UsesTapiLine() override { return 1; }
  std::uint32_t GetDefaultSpeed() override { return 115200; }
  int IsPinQuerySupported() override { return 1; }
  const std::string& GetManufacturer() override;
  int SetSpeed(std::uint32_t* speed, bool phoneFollowsPort) override;
  std::uint32_t GetMaxSpeed() override { return 9600; }
  int SetFlowControl(int mode) override;
  int GetPinState() override;
  int CheckSimReady() override;
  int GetBattery(int* charge) override { return gsmmodels::NoBattery(charge); }
};
}  // namespace nuvgprs
