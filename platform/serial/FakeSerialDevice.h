#pragma once
// An in-process serial device for tests: the port side is an ordinary
// SerialPort (Open()), the other side is driven by the test or by a
// simulated phone through the calls below.
//
//   auto device = plat::FakeSerialDevice::Create("COM3 fake");
//   auto port = device->Open();
//   device->SetWriteHook([&](std::string_view sent) { if (sent == "AT\r") device->Feed("\r\nOK\r\n"); });
//   device->SetModemStatus(plat::modem::CtsOn | plat::modem::RingOn);   // a call comes in
//
// It behaves as a real port does, on the platform clock: reads and writes
// keep the port's time-outs (virtual time under a VirtualClock), a write
// waits while the device is stalled or while CTS is off and the port's block
// asks for CTS flow, line changes raise the port's line events (RING when
// the ring indicator comes on), the error bits given to RaiseErrors are
// reported once by ClearCommError, and Unplug() makes every call of the open
// port fail with err::DeviceNotConnected (pending reads and waits end).
//
// One port at a time: Open() while a port is open fails with
// err::AccessDenied (5); after Unplug() with err::FileNotFound (2). The
// device outlives its ports (they share it).
//
// Threads: every call may come from any thread. The write hook runs on the
// writing thread, without locks held, so it may Feed() an answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/Event.h"

namespace plat {

class FakeSerialDevice : public std::enable_shared_from_this<FakeSerialDevice> {
 public:
  using WriteHook = std::function<void(std::string_view written)>;

  [[nodiscard]] static std::shared_ptr<FakeSerialDevice> Create(std::string name = "fake serial device");
  FakeSerialDevice(const FakeSerialDevice&) = delete;
  FakeSerialDevice& operator=(const FakeSerialDevice&) = delete;

  [[nodiscard]] std::unique_ptr<SerialPort> Open();

  // --- the other side ---------------------------------------------------
  // Bytes for the port to read.
  void Feed(std::string_view bytes);
  // Everything the port wrote since the last call.
  [[nodiscard]] std::string TakeWritten();
  void SetWriteHook(WriteHook hook);
  // CTS, DSR, RING and RLSD as modem:: bits.
  void SetModemStatus(std::uint32_t status);
  // commerr:: bits for the next ClearCommError.
  void RaiseErrors(std::uint32_t errors);
  // A stalled device takes no bytes: writes wait until their time-out.
  void SetWriteStalled(bool stalled);
  // Every write fails at once with this error (err::Success: no more).
  void FailWrites(ErrorCode error);
  void Unplug();

  // --- what the port did -------------------------------------------------
  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] Dcb dcb() const;     // the block last set
  [[nodiscard]] bool dtr() const;    // the lines the port drives
  [[nodiscard]] bool rts() const;
  // Attempts to hand bytes to the device (failed ones too; a write held back
  // by a stall or by CTS makes one more each time it may go on).
  [[nodiscard]] std::uint32_t writeCalls() const;
  [[nodiscard]] std::uint32_t stateChanges() const;  // blocks set
  [[nodiscard]] std::uint32_t purgeCalls() const;   // discards of buffered bytes
  [[nodiscard]] std::uint32_t modemStatus() const;
  [[nodiscard]] const std::string& name() const noexcept { return name_; }

 private:
  friend class FakePort;
  explicit FakeSerialDevice(std::string name);

  struct LineCounts {
    std::uint32_t cts = 0, dsr = 0, rlsd = 0, ring = 0;
  };

  // Kept under mutex_: whether a write could go on now.
  void UpdateWritableLocked();
  void Closed();

  const std::string name_;
  mutable std::mutex mutex_;  // guards everything below
  bool open_ = false;
  bool gone_ = false;
  std::string input_;
  std::string written_;
  WriteHook hook_;
  std::uint32_t status_ = modem::CtsOn | modem::DsrOn;
  LineCounts counts_;
  std::uint32_t errors_ = 0;
  bool stalled_ = false;
  ErrorCode writeFailure_ = err::Success;
  Dcb dcb_;
  bool dtr_ = false;
  bool rts_ = false;
  std::uint32_t writeCalls_ = 0;
  std::uint32_t stateChanges_ = 0;
  std::uint32_t purgeCalls_ = 0;

  Event readable_{EventReset::Manual};
  Event writable_{EventReset::Manual, true};
  Event lineChanged_{EventReset::Auto};
};

}  // namespace plat
