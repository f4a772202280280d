#pragma once
// CDeviceConnection: turns one device line record into an open, synchronised
// and identified transport (IPortChannel) under the port lock shared between
// the suite's programs.
//
//   CDeviceConnection connection(log, line);
//   connection.SetForcedSpeed(settings.forceDteSpeed);
//   plat::ErrorCode code = 0;
//   IPortChannel* port = connection.Open(&code);   // null and code on failure
//
// Open of a COM-port record (type 4): waits for the port lock of DevPort
// (CWaitSerialMutex, at most 5000 ms, only while the owner's stamp is
// younger than 300000 ms), opens COM<DevPort> exclusively, sets the forced
// speed or else DevDTESpeed (neither: the channel's default), synchronises a
// stand-alone CATPhoneChannel keeping that speed and identifies the device
// (Identify, then IdentifyFlowSafe). The transport is a CSerialChannel the
// connection owns until Close.
//
// Open of a TAPI line record (type 1): initialises TAPI, finds the line
// whose permanent identifier is DevID, waits for the port lock of the COM
// port behind it, places a pass-through data call and waits up to 6000 ms
// for its comm handle (handling the thread's messages when TAPI delivers
// them there), and puts a CSerialChannel on that handle (TAPI flag 1, its
// COM number) at the line's DTE speed. Open of an IrDA record (type 3):
// opens the socket layer, lists the devices in range and connects to the
// one at index DevPort; no port lock is waited for, as the index names no
// COM port.
//
// Out codes (the system error numbers of the same meaning):
//   6    no usable record (not valid, or a type that cannot be opened)
//   50   the record is marked not to be opened (bit 31 of its functions)
//   10   a TAPI line or IrDA record: that transport layer is not available
//   1168 no TAPI line has the record's DevID
//   2    the TAPI call did not connect, or no IrDA device is in range
//   21   the port is open but nothing answered AT (or it went away), or the
//        IrDA link could not be made
//   60   the device answered AT but was not identified as a phone or modem
//   and the serial channel's own open errors unchanged (2: no such port,
//   5: in use by another program)
// Every failure after the port opened closes it again: Open never leaves a
// half-open transport.
//
// Threads: one thread at a time; the port lock wait handles the thread's
// window messages while it waits. All waits are platform waits.
#include <cstdint>
#include <memory>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/channel/DeviceIdentity.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/transport/IPortChannel.h"
#include "platform/core/Errors.h"

namespace dravinsel {

class CIRChannel;
class CSerialChannel;
class CTAPIApp;
class CTAPIModemChannel;

class CDeviceConnection {
 public:
  static constexpr std::uint32_t kPortLockWaitMs = 5000;
  static constexpr std::uint32_t kPortLockStampLimitMs = 300000;
  static constexpr plat::ErrorCode kNotToBeOpened = plat::err::NotSupported;
  static constexpr plat::ErrorCode kNoTransportLayer = 10;  // ERROR_BAD_ENVIRONMENT
  static constexpr plat::ErrorCode kNotIdentified = 60;     // ERROR_REM_NOT_COMPATIBLE
  static constexpr plat::ErrorCode kNoSuchLine = 1168;       // ERROR_NOT_FOUND
  static constexpr std::uint32_t kTapiConnectWaitMs = 6000;

  CDeviceConnection(nuvgprs::CLogClient* log, const CNUVLine& record);
  virtual ~CDeviceConnection();
  CDeviceConnection(const CDeviceConnection&) = delete;
  CDeviceConnection& operator=(const CDeviceConnection&) = delete;

  // Opens the record's transport (no synchronisation); null and *code on failure.
  IPortChannel* OpenPort(plat::ErrorCode* code);
  // OpenPort, speed, synchronisation and identification; null and *code on failure.
  IPortChannel* Open(plat::ErrorCode* code);
  void Close();

  [[nodiscard]] std::uint32_t GetPort() const { return record_.GetPort(); }
  void TogglePort() { record_.TogglePort(); }
  [[nodiscard]] bool IsValid() const { return record_.IsValid(); }

  void SetForcedSpeed(std::uint32_t speed) noexcept { forcedSpeed_ = speed; }
  [[nodiscard]] std::uint32_t forcedSpeed() const noexcept { return forcedSpeed_; }
  [[nodiscard]] IPortChannel* transport() const noexcept { return transport_; }
  [[nodiscard]] const CNUVLine& record() const noexcept { return record_; }
  // What the last successful Open identified.
  [[nodiscard]] const DeviceIdentity& identity() const noexcept { return identity_; }

 private:
  IPortChannel* OpenComPort(plat::ErrorCode* code);
  IPortChannel* OpenIrda(plat::ErrorCode* code);
  IPortChannel* OpenTapiLine(plat::ErrorCode* code);
  IPortChannel* Fail(plat::ErrorCode* code, plat::ErrorCode value);

  std::uint32_t forcedSpeed_ = 0;
  nuvgprs::CLogClient* log_;
  CNUVLine record_;
  std::unique_ptr<CSerialChannel> serial_;
  std::unique_ptr<CIRChannel> irda_;
  std::unique_ptr<CTAPIApp> tapiApp_;
  std::unique_ptr<CTAPIModemChannel> tapiLine_;
  IPortChannel* transport_ = nullptr;
  DeviceIdentity identity_;
};

}  // namespace dravinsel
