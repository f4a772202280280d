#pragma once
// The devices an IrDA socket (IrdaSockets.h) finds in range: a process-wide
// simulated provider that tests and demonstrations fill. Each device has the
// identity the device list shows, the IrCOMM "Parameters" its IAS database
// answers, and a byte stream that stands for the phone behind the link (a
// phone simulator in tests).
//
//   auto& irda = plat::irda::SimulatedIrda::Instance();
//   irda.AddDevice({.deviceId = 0x1234, .name = "Phone", .iasParameters = NineWireParameters(), .stream = phone});
//   irda.FailNext(plat::irda::IrdaCall::Connect, plat::irda::kWsaEConnRefused);
//
// SetRawDeviceList answers the device-list query with given bytes instead,
// so that readers can be tried on lists a misbehaving stack or peer gives
// (a count larger than the records that follow).
//
// The stack is there only once a test or a demonstration puts it in place
// (Clear, AddDevice, SetRawDeviceList or SetStackPresent(true)). Until then,
// as on a Linux machine, which has no IrDA layer any more, the socket
// layer does not start (Startup gives kWsaSysNotReady), and every program
// reports that infrared is not available rather than "nothing in range".
//
// Threads: every member may be called from any thread. A stream's Read is
// called without the provider's lock held, by the thread that waits on the
// socket.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/irda/IrdaSockets.h"

namespace plat::irda {

// The far end of a link.
class DeviceStream {
 public:
  virtual ~DeviceStream() = default;
  // Host to device.
  virtual void Receive(std::string_view bytes) = 0;
  // Device to host: waits up to timeoutMs on the platform clock; 0 when nothing came.
  virtual std::size_t Read(char* buffer, std::size_t max, std::uint32_t timeoutMs) = 0;
};

struct SimulatedDevice {
  std::uint32_t deviceId = 0;
  std::string name;
  std::uint8_t hints1 = 0x04;  // a phone
  std::uint8_t hints2 = 0x04;  // IrCOMM
  std::uint8_t charSet = 0;
  // The type of the IAS answer for "IrDA:IrCOMM" / "Parameters";
  // kIasAttribNoAttrib makes the query fail as for a device without IrCOMM.
  std::uint32_t iasType = kIasAttribOctetSeq;
  std::string iasParameters;
  // Null: the device refuses the connection.
  std::shared_ptr<DeviceStream> stream;
};

// IrCOMM parameters offering the 9-wire service type (and 3-wire cooked).
[[nodiscard]] std::string NineWireParameters();

enum class IrdaCall { Startup, OpenSocket, EnumDevices, IasQuery, SetSockOpt, Connect, WaitReadable, Send, Receive, CloseSocket, Cleanup };

class SimulatedIrda {
 public:
  [[nodiscard]] static SimulatedIrda& Instance();

  // Puts the stack in place too.
  void AddDevice(SimulatedDevice device);
  // Devices, raw list, failures and counters go; an empty stack stays in
  // place (nothing in range).
  void Clear();
  // false: no IrDA layer at all (Startup fails), devices and failures go.
  void SetStackPresent(bool present);
  [[nodiscard]] bool stackPresent() const;
  // The next `times` calls of that kind fail with `error`.
  void FailNext(IrdaCall call, int error, int times = 1);
  void SetRawDeviceList(std::string bytes);

  // What the sockets did: device-list queries answered, and whether the
  // last connection asked for 9-wire mode first.
  [[nodiscard]] int enumQueries() const;
  [[nodiscard]] int connections() const;
  [[nodiscard]] bool lastConnectNineWire() const;

  // For IrdaSockets.cpp.
  [[nodiscard]] std::optional<int> TakeFailure(IrdaCall call);
  [[nodiscard]] std::string DeviceListBytes(std::size_t room);
  [[nodiscard]] std::optional<SimulatedDevice> FindDevice(const std::uint8_t id[4]) const;
  void NoteConnect(bool nineWire);

 private:
  SimulatedIrda() = default;
  struct State;
  [[nodiscard]] State& state() const;
};

}  // namespace plat::irda
