#pragma once
// CATModemChannel: the AT channel with speed synchronisation, echo control
// and V.25ter identification for modems. CATPhoneChannel overrides
// Synchronise and Identify with the phone variants.
//
//   CATModemChannel at(&serialChannel);
//   if (at.Synchronise(false) != 1) ...   // no answer at any speed
//   DeviceIdentity id;
//   if (at.Identify(&id)) ...            // id.manufacturer, id.faxClasses ...
//
// Synchronise finds a speed and a state in which the device answers "OK",
// in three phases: a plain "AT" at each speed of the list; a slow "AT"
// typed a character at a time, then "Z"; and a last phase that also takes a
// data-mode device back to commands ("+++", a DTR drop, "H0", "Z"). It
// works on a copy of the syntax block (resend count lowered) and, on a
// serial transport, changes the serial channel's read time-out and speed;
// both are put back on every exit, the speed found kept after a success.
// A transport that is not serial gets the last phase only, without speed,
// "+++" or DTR steps. Every pause is a platform sleep (virtual time in
// tests).
//
// Failure modes: a device that never answers makes Synchronise give 0 after
// every phase, the port left with its previous read time-out and speed.
// Identification commands that fail leave their fields empty; Identify gives
// 0 only when no identification command (and no fax-class query) answered.
// IdentifyFlowSafe gives 0 without sending anything on a transport that is
// not serial.
#include <array>
#include <cstdint>
#include <span>

#include "phonemanager/access/channel/ATChannel.h"
#include "phonemanager/access/channel/DeviceIdentity.h"

namespace dravinsel {

class CSerialChannel;

class CATModemChannel : public CATChannel {
 public:
  // The pauses and read time-outs of the synchronisation, in ms.
  static constexpr std::uint16_t kQuickReadTimeoutMs = 250;
  static constexpr std::uint16_t kProbeReadTimeoutMs = 400;
  static constexpr std::uint16_t kSlowReadTimeoutMs = 1500;
  static constexpr std::uint32_t kProbeCharGapMs = 50;
  static constexpr std::uint32_t kDtrDropMs = 500;
  static constexpr std::uint32_t kSettleMs = 250;
  static constexpr std::array<std::uint32_t, 5> kModemSpeeds{115200, 57600, 38400, 19200, 9600};

  explicit CATModemChannel(IPortChannel* transport = nullptr) : CATChannel(transport) {}

  // 11: 1 when the device answered OK, else 0. keepSpeed: the port's speed
  // is never changed and each speed phase tries the current speed once.
  virtual int Synchronise(bool keepSpeed);
  // 12: the Execute result of "E1" or "E0".
  virtual int SetEcho(bool on);
  // 13: clears *identity and fills it: +GMI, +GMM, +GMR, +GSN, +GCI, +GCAP
  // (first line whole), +FCLASS=? (flags), then +CGMI, +CGMM, +CGMR, +CGSN
  // (behind the first colon). Nonzero when identified or a fax class answered.
  virtual int Identify(DeviceIdentity* identity);
  // 14: on a serial transport: flow control software then none, Identify,
  // then hardware flow control; 0 without a serial transport.
  virtual int IdentifyFlowSafe(DeviceIdentity* identity);

  // Pure: the fax-class flags of a +FCLASS=? value ("0,1,2", "(0-2)",
  // "0,1,1.0,2,2.0").
  [[nodiscard]] static std::uint32_t FaxClassFlags(std::string_view value);

 protected:
  // The variant points of the common synchronisation procedure.
  struct SyncPlan {
    std::span<const std::uint32_t> speeds;
    std::uint32_t lastPhaseSpeed = 57600;
    bool flowControl = false;     // software then none at the start, hardware at the end
    bool settleAfterSuccess = false;
  };
  int RunSynchronise(bool keepSpeed, const SyncPlan& plan);
  // The serial channel under the transport, or null.
  [[nodiscard]] CSerialChannel* SerialTransport() const;
  // Execute / QueryValue helpers of identification: the value when the
  // command gave 1, cut to `width - 1` characters.
  bool CollectFirstLine(std::string_view command, std::string* out, std::size_t width);
  // *answer (when given) receives the OK answer as QueryValue gives it.
  // True when the command gave 1 (its value stored when it had one).
  bool QueryIdentity(std::string_view command, std::string* out, std::size_t width,
                     std::optional<std::string>* answer = nullptr);
  // +CGMI, +CGMM, +CGMR, +CGSN into their fields, each setting identified.
  void QueryPhoneIdentity(DeviceIdentity* id);

 private:
  bool QuickPhase(CSerialChannel* serial, bool keepSpeed, const SyncPlan& plan);
  bool ProbePhase(CSerialChannel* serial, bool keepSpeed, const SyncPlan& plan);
  bool LastPhase(CSerialChannel* serial, bool keepSpeed, const SyncPlan& plan);
  void Purge(CSerialChannel* serial);
  bool WriteSlowAT();
};

}  // namespace dravinsel
