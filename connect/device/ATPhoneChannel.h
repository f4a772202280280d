#pragma once
// CATPhoneChannel: the AT channel for GSM 07.07 phones, modems and data
// cards: numbered error answers ("+CME ERROR: 10" gives (10 << 16) + 2),
// synchronisation, identification and dial numbers. It is the virtual base
// of every part of a device driver and of CDeviceIdentifier.
//
//   CATPhoneChannel at(&serialChannel);
//   if (at.Synchronise(true) != 1) return 21;   // no answer
//   DeviceIdentity id;
//   at.Identify(&id);                           // id.manufacturer, id.model ...
//
// Synchronise(keepSpeed) brings a device at an unknown speed, in data mode
// or with verbose results off back to an AT / OK dialogue:
//   1. on a serial channel, a quick probe: resend count 1, flow control soft
//      then none, read time-out 250 ms; "AT" at 115200, 57600, 19200, 38400
//      and 9600 bit/s (only at the current speed when keeping it);
//   2. on a serial channel, a typed wake-up: resend count 2; per speed of
//      the same table (only the current one when keeping it) a carriage
//      return, "A", "T" and a carriage return 50 ms apart with a read
//      time-out of 400 ms, then "ATZ" with one of 1500 ms;
//   3. on every transport: "\rAT\r", "ATZ"; on a serial channel first at
//      19200 bit/s (or the current speed) with 1500 ms; then "+++" with a
//      carriage return and a 500 ms DTR drop, "ATH0" and "ATZ"; then
//      "ATQ0V1" and "AT" with 400 ms.
// Steps stop when the transport's CanChangeSpeed says 0 (the port went
// away). On a serial channel the syntax block and the transport settings are
// put back on every way out, with the speed found (read from the port after
// 250 ms) when the device answered, and hardware flow control. On another
// transport the syntax block keeps the resend count 2 of step 3.
//
// Identify: "ATE0", the fax classes of "+FCLASS=?", then "+CGMI", "+CGMM",
// "+CGMR" and "+CGSN" through QueryValue; a query that fails leaves its
// field empty. IdentifyFlowSafe does it between soft/none and hardware flow
// control, on serial channels only (0 without sending anything elsewhere).
//
// Failure modes: those of CATChannel; a silent device makes Synchronise
// give 0 after every step.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/device/ATChannel.h"
#include "connect/device/DeviceIdentity.h"

namespace nuvgprs {

class CSerialChannel;

class CATPhoneChannel : public CATChannel {
 public:
  static constexpr std::array<std::uint32_t, 5> kSpeeds = {115200, 57600, 19200, 38400, 9600};
  static constexpr std::uint32_t kLastStepSpeed = 19200;
  static constexpr std::uint16_t kQuickReadTimeoutMs = 250;
  static constexpr std::uint16_t kTypedReadTimeoutMs = 400;
  static constexpr std::uint16_t kSlowReadTimeoutMs = 1500;
  static constexpr std::uint32_t kTypedKeyGapMs = 50;
  static constexpr std::uint32_t kDtrDropMs = 500;
  static constexpr std::uint32_t kSettleMs = 250;
  static constexpr std::size_t kErrorPrefixSize = 16;

  explicit CATPhoneChannel(IPortChannel* transport);
  ~CATPhoneChannel() override = default;

  int CheckResult(std::string_view answer) override;
  std::string& NormaliseDialString(std::string& number) override;
  int MapErrorCode(int code) override;

  virtual int Synchronise(bool keepSpeed);
  virtual int SetEcho(bool on);
  virtual int Identify(DeviceIdentity* identity);
  virtual int IdentifyFlowSafe(DeviceIdentity* identity);
  virtual std::string& KeepDialChars(std::string& number);
  virtual int IsInternational(std::string_view number);
  virtual int IsNationalMobile(std::string& number);
  virtual void OnIdentified(DeviceIdentity* identity);

  [[nodiscard]] const std::string& errorPrefix() const noexcept { return errorPrefix_; }

  // Pure: the fax-class flags of a "+FCLASS=?" value.
  [[nodiscard]] static std::uint32_t FaxClassFlags(std::string_view value);

 protected:
  // The serial channel under this channel, or null.
  [[nodiscard]] CSerialChannel* SerialTransport() const;

 private:
  [[nodiscard]] bool CanChangeSpeed() const;
  bool QuickProbe(CSerialChannel* serial, bool keepSpeed);
  bool TypedWakeUp(CSerialChannel* serial, bool keepSpeed);
  bool FinalAttempts(CSerialChannel* serial, bool keepSpeed);
  bool TypeAT();
  void Resends(std::uint16_t count);

  std::string errorPrefix_ = "ERROR:";
};

}  // namespace nuvgprs
