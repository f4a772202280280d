#pragma once
// CDeviceConnection: the current line (CNUVLine) as an open transport
// (IPortChannel) that answers AT commands. The connection controller, the
// application and the status poller make one whenever they need the device.
//
//   CDeviceConnection connection(log, app.line());
//   connection.SetSpeedOverride(115200);           // a COM line only; 0: the line's speed
//   std::uint32_t code = 0;
//   if (IPortChannel* port = connection.Open(&code)) ... else report(code);
//
// OpenChannel opens the line's transport, without any AT check:
//   COM port (4)     waits for the port lock of DevPort (CWaitSerialMutex,
//                    5000 ms, stamps up to 300000 ms old; its answer never
//                    stops the open), opens COM<DevPort> exclusively;
//   TAPI line (1)    initialises TAPI, finds the line device whose permanent
//                    identifier is DevID (before any lock wait), waits for
//                    the lock of the line's COM port, places a pass-through
//                    data call and waits at most 6000 ms for its comm
//                    handle, then puts a serial channel on it (TAPI flag 1,
//                    the COM port) at the DTE speed of the modem line;
//   IrDA (3)         starts the socket layer, lists the devices in range,
//                    waits for the port lock numbered DevPort as for a COM
//                    port, and connects to the device whose index is DevPort.
// Open adds the checks: a line without a device (DevType -1 or 0) gives 6;
// a negative Functions value opens nothing and gives 0; a COM line's speed
// becomes the override, else DevDTESpeed, else stays 57600; then the device
// must answer AT at that speed (CATPhoneChannel::Synchronise keeping it).
//
// Codes (the system's error numbers of that meaning):
//   0     success, or a line whose Functions is negative (nothing opened)
//   2     no IrDA device in range; the TAPI call did not start or brought
//         no handle within 6000 ms
//   6     no device: DevType -1, 0, 2, 7 or unknown
//   10    TAPI, or the IrDA socket layer, is not available (a machine
//         without an IrDA layer)
//   21    the IrDA link was refused; the device did not answer AT
//   1168  no TAPI line device has the line's DevID
//   and the serial port's own open errors (2 no such port, 5 in use).
// Every failure leaves no channel: a port opened for the attempt is closed
// again. The TAPI application and modem line objects stay until Close.
//
// The connection controller marks the connection once it has checked the
// SIM (simCheckDone); a new connection starts unmarked.
//
// Threads: one thread at a time; the lock wait handles the thread's window
// messages while it waits. All waits are platform waits.
#include <cstdint>
#include <memory>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/IPortChannel.h"
#include "connect/device/NUVLine.h"
#include "platform/sync/Event.h"

namespace nuvgprs {

class CTAPISerialDev;
class CTAPIModemChannel;

class CDeviceConnection {
 public:
  static constexpr std::uint32_t kSuccess = 0;
  static constexpr std::uint32_t kNoDeviceFound = 2;       // ERROR_FILE_NOT_FOUND
  static constexpr std::uint32_t kNoDevice = 6;            // ERROR_INVALID_HANDLE
  static constexpr std::uint32_t kNoTransportLayer = 10;   // ERROR_BAD_ENVIRONMENT
  static constexpr std::uint32_t kNotReady = 21;           // ERROR_NOT_READY
  static constexpr std::uint32_t kNoSuchLine = 1168;       // ERROR_NOT_FOUND
  static constexpr std::uint32_t kTapiConnectWaitMs = 6000;

  CDeviceConnection(CLogClient* log, CNUVLine line);
  virtual ~CDeviceConnection();
  CDeviceConnection(const CDeviceConnection&) = delete;
  CDeviceConnection& operator=(const CDeviceConnection&) = delete;

  // The open, synchronised channel, or null with *code (may be null).
  IPortChannel* Open(std::uint32_t* code);
  // The open transport without the AT check, or null with *code.
  IPortChannel* OpenChannel(std::uint32_t* code);
  // The channel, then the TAPI call, the TAPI application and the modem
  // line go. Harmless when nothing is open.
  void Close();

  [[nodiscard]] std::uint32_t GetPort() const { return line_.GetPort(); }
  [[nodiscard]] int HasDevice() const { return line_.HoldsDevice() ? 1 : 0; }

  void SetSpeedOverride(std::uint32_t speed) noexcept { speedOverride_ = speed; }
  [[nodiscard]] std::uint32_t speedOverride() const noexcept { return speedOverride_; }
  [[nodiscard]] IPortChannel* channel() const noexcept { return channel_.get(); }
  [[nodiscard]] const CNUVLine& line() const noexcept { return line_; }
  [[nodiscard]] CTAPIModemChannel* tapiModemLine() const noexcept { return tapiLine_.get(); }

  // The channels this connection opens stop talking once the event is set
  // (a reader told to stop ends within one port time-out).
  void SetStopEvent(const plat::Event* stop) noexcept { stop_ = stop; }
  // The serial channels it opens send nothing once this event is set, and
  // go on reading (CSerialPort::SetWriteStopEvent).
  void SetWriteStopEvent(const plat::Event* stop) noexcept { writeStop_ = stop; }

  [[nodiscard]] bool simCheckDone() const noexcept { return simCheckDone_; }
  void SetSimCheckDone(bool done) noexcept { simCheckDone_ = done; }

 private:
  IPortChannel* OpenComPort(std::uint32_t* code);
  IPortChannel* OpenIrda(std::uint32_t* code);
  IPortChannel* OpenTapiLine(std::uint32_t* code);
  void WaitForPortLock(std::uint32_t port) const;
  IPortChannel* Keep(std::unique_ptr<IPortChannel> channel);

  std::uint32_t speedOverride_ = 0;
  CLogClient* log_;
  std::unique_ptr<CTAPISerialDev> tapiApp_;
  std::unique_ptr<CTAPIModemChannel> tapiLine_;
  CNUVLine line_;
  std::unique_ptr<IPortChannel> channel_;
  bool simCheckDone_ = false;
  const plat::Event* stop_ = nullptr;
  const plat::Event* writeStop_ = nullptr;
};

}  // namespace nuvgprs
