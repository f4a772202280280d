/*
 * Implements the socket calls over a process-wide table that maps socket numbers to shared states,
 * with devices and injected failures coming from SimulatedIrda. Startup must succeed before
 * OpenSocket works, and Connect hands the chosen device's stream to the socket. Send passes bytes
 * straight to that stream; incoming bytes go through the socket's read-ahead string, filled by
 * WaitReadable or Receive and emptied by Receive. Results are left in a per-thread error value,
 * except for Startup, which returns its code directly.
 */
#include "platform/irda/IrdaSockets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/clock/Clock.h"
#include "platform/irda/SimulatedIrda.h"

namespace plat::irda {
namespace {

// One value per thread, so a failure in one thread does not overwrite the reason another is about
// to read.
thread_local int tlsSocketError = 0;

// Held through shared_ptr, so a call that has already looked up its socket can finish after
// CloseSocket has removed the entry.
struct IrdaSocketState {
  bool nineWire = false;
  std::shared_ptr<DeviceStream> stream;
  std::string received;  // read ahead by a readability wait
};

struct IrdaSocketTable {
  std::mutex mutex;
  int startups = 0;
  // Numbers count up from 1 and a closed one is not handed out again, so a stale number gives
  // kWsaENotSock instead of reaching a newer socket.
  Socket next = 1;
  std::map<Socket, std::shared_ptr<IrdaSocketState>> sockets;
};

IrdaSocketTable& Sockets() {
  // Built on first use, which C++ makes safe even when several threads arrive together.
  static IrdaSocketTable table;
  return table;
}

int IrdaFail(int error) {
  tlsSocketError = error;
  // The value -1 is also kInvalidSocket, so OpenSocket can return this result as it is.
  return kSocketError;
}

int IrdaSucceed() {
  tlsSocketError = 0;
  return 0;
}

// The lock covers the lookup alone; the caller gets its own reference, or null for an unknown
// number.
std::shared_ptr<IrdaSocketState> FindIrdaSocket(Socket s) {
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  auto it = table.sockets.find(s);
  return it == table.sockets.end() ? nullptr : it->second;
}

// Takes and releases the table's mutex itself. That mutex is not recursive, so a caller must not
// hold it here; OpenSocket therefore asks before it locks.
bool IrdaStarted() {
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  return table.startups > 0;
}

}  // namespace

int Startup(std::uint16_t version) {
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::Startup)) return *failure;
  // The low byte is the major version: 0x0202 gives 2 and passes, 0x0101 gives 1 and is refused
  // before the stack is looked at.
  if ((version & 0xFF) < 2) return kWsaVerNotSupported;
  if (!SimulatedIrda::Instance().stackPresent()) return kWsaSysNotReady;
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  // Successful calls are counted, and sockets can be opened until as many Cleanup calls have
  // followed.
  ++table.startups;
  return 0;
}

int Cleanup() {
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::Cleanup)) return IrdaFail(*failure);
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  if (table.startups == 0) return IrdaFail(kWsaNotInitialised);
  --table.startups;
  return IrdaSucceed();
}

Socket OpenSocket(int family, int type, int protocol) {
  if (!IrdaStarted()) return IrdaFail(kWsaNotInitialised);
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::OpenSocket)) return IrdaFail(*failure);
  if (family != kAfIrda) return IrdaFail(kWsaEAfNoSupport);
  if (type != kSockStream || protocol != 0) return IrdaFail(kWsaEInval);
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  const Socket s = table.next++;
  table.sockets[s] = std::make_shared<IrdaSocketState>();
  // Set directly because IrdaSucceed returns 0, while this call has to return the new number.
  tlsSocketError = 0;
  return s;
}

int CloseSocket(Socket s) {
  // An injected failure returns before the erase, so the socket stays open and can be closed
  // again.
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::CloseSocket)) return IrdaFail(*failure);
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  if (table.sockets.erase(s) == 0) return IrdaFail(kWsaENotSock);
  return IrdaSucceed();
}

int GetSockOpt(Socket s, int level, int option, void* value, int* length) {
  const auto socket = FindIrdaSocket(s);
  if (!socket) return IrdaFail(kWsaENotSock);
  if (level != kSolIrlmp || value == nullptr || length == nullptr || *length < 0) return IrdaFail(kWsaEInval);
  SimulatedIrda& irda = SimulatedIrda::Instance();
  if (option == kIrlmpEnumDevices) {
    if (auto failure = irda.TakeFailure(IrdaCall::EnumDevices)) return IrdaFail(*failure);
    // Four bytes are the least that can hold the list's count.
    if (*length < 4) return IrdaFail(kWsaEInval);
    const std::string bytes = irda.DeviceListBytes(static_cast<std::size_t>(*length));
    // The caller's whole buffer is cleared first, so bytes past the list read as zero. The copy
    // relies on DeviceListBytes staying within the size it was given.
    std::memset(value, 0, static_cast<std::size_t>(*length));
    std::memcpy(value, bytes.data(), bytes.size());
    *length = static_cast<int>(bytes.size());
    return IrdaSucceed();
  }
  if (option == kIrlmpIasQuery) {
    if (auto failure = irda.TakeFailure(IrdaCall::IasQuery)) return IrdaFail(*failure);
    if (static_cast<std::size_t>(*length) < sizeof(IasQuery)) return IrdaFail(kWsaEInval);
    auto* query = static_cast<IasQuery*>(value);
    const auto device = irda.FindDevice(query->deviceId);
    if (!device) return IrdaFail(kWsaEHostUnreach);
    // A name may fill its field without an ending zero, so the length is bounded by the field.
    const std::string_view className(query->className, strnlen(query->className, sizeof query->className));
    const std::string_view attribName(query->attribName, strnlen(query->attribName, sizeof query->attribName));
    // One entry exists per device, the IrCOMM parameters; a device of type kIasAttribNoAttrib
    // answers as if it had none.
    if (className != "IrDA:IrCOMM" || attribName != "Parameters" || device->iasType == kIasAttribNoAttrib)
      return IrdaFail(kWsaIrasNoAttrib);
    query->attribType = device->iasType;
    // Clears the answer but not the names asked for, and leaves the charSet of a text answer at 0.
    std::memset(&query->attribute, 0, sizeof query->attribute);
    if (device->iasType == kIasAttribInt) {
      query->attribute.intValue = 0;
    } else if (device->iasType == kIasAttribStr) {
      // Longer parameters are cut to the field: 300 bytes become 256 here, while the octet branch
      // below takes up to 1024.
      const std::size_t n = std::min(device->iasParameters.size(), sizeof query->attribute.text.text);
      query->attribute.text.len = static_cast<std::uint32_t>(n);
      std::memcpy(query->attribute.text.text, device->iasParameters.data(), n);
    } else {
      const std::size_t n = std::min(device->iasParameters.size(), sizeof query->attribute.octets.octetSeq);
      query->attribute.octets.len = static_cast<std::uint32_t>(n);
      std::memcpy(query->attribute.octets.octetSeq, device->iasParameters.data(), n);
    }
    return IrdaSucceed();
  }
  return IrdaFail(kWsaEInval);
}

int SetSockOpt(Socket s, int level, int option, const void* value, int length) {
  const auto socket = FindIrdaSocket(s);
  if (!socket) return IrdaFail(kWsaENotSock);
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::SetSockOpt)) return IrdaFail(*failure);
  if (level != kSolIrlmp || option != kIrlmp9WireMode || value == nullptr || length < 4) return IrdaFail(kWsaEInval);
  std::int32_t on = 0;
  // Copying the bytes makes no demand on the alignment of the caller's pointer.
  std::memcpy(&on, value, 4);
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  // Merely remembered here; the simulation hears of it when Connect reports the mode.
  socket->nineWire = on != 0;
  return IrdaSucceed();
}

int Connect(Socket s, const SockAddrIrda& address) {
  const auto socket = FindIrdaSocket(s);
  if (!socket) return IrdaFail(kWsaENotSock);
  SimulatedIrda& irda = SimulatedIrda::Instance();
  if (auto failure = irda.TakeFailure(IrdaCall::Connect)) return IrdaFail(*failure);
  if (address.addressFamily != kAfIrda) return IrdaFail(kWsaEAfNoSupport);
  const auto device = irda.FindDevice(address.deviceId);
  // A device out of range is unreachable, while one in range without a stream refuses the
  // connection.
  if (!device) return IrdaFail(kWsaEHostUnreach);
  if (!device->stream) return IrdaFail(kWsaEConnRefused);
  IrdaSocketTable& table = Sockets();
  std::lock_guard lock(table.mutex);
  socket->stream = device->stream;
  // Reports the mode as it stands now, so setting 9-wire mode after Connect does not change what
  // was noted.
  irda.NoteConnect(socket->nineWire);
  return IrdaSucceed();
}

int WaitReadable(Socket s, std::uint32_t timeoutMs) {
  const auto socket = FindIrdaSocket(s);
  if (!socket) return IrdaFail(kWsaENotSock);
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::WaitReadable)) return IrdaFail(*failure);
  tlsSocketError = 0;
  // Bytes from an earlier wait that nobody has received yet make the socket readable at once,
  // without touching the stream.
  if (!socket->received.empty()) return 1;
  if (!socket->stream) {
    // An unconnected socket never becomes readable.
    Sleep(timeoutMs);
    return 0;
  }
  char buffer[1024];
  // Waiting means reading, so the bytes that arrive have to be kept for Receive or they would be
  // lost. A read of 0 bytes counts as the time-out.
  const std::size_t n = socket->stream->Read(buffer, sizeof buffer, timeoutMs);
  if (n == 0) return 0;
  socket->received.append(buffer, n);
  return 1;
}

int Send(Socket s, const void* bytes, std::uint32_t length, std::uint32_t* sent) {
  const auto socket = FindIrdaSocket(s);
  // Cleared before the checks, so a failed call reports 0 bytes sent.
  if (sent != nullptr) *sent = 0;
  if (!socket) return IrdaFail(kWsaENotSock);
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::Send)) return IrdaFail(*failure);
  if (!socket->stream) return IrdaFail(kWsaENotConn);
  // The stream is the device's side, so what this socket sends is what the stream receives.
  socket->stream->Receive(std::string_view(static_cast<const char*>(bytes), length));
  if (sent != nullptr) *sent = length;
  return IrdaSucceed();
}

int Receive(Socket s, void* buffer, std::uint32_t length, std::uint32_t* received) {
  const auto socket = FindIrdaSocket(s);
  if (received != nullptr) *received = 0;
  if (!socket) return IrdaFail(kWsaENotSock);
  if (auto failure = SimulatedIrda::Instance().TakeFailure(IrdaCall::Receive)) return IrdaFail(*failure);
  if (!socket->stream) return IrdaFail(kWsaENotConn);
  // The stream is asked only when the read-ahead is empty, which keeps bytes in order; the zero
  // time-out means no waiting.
  if (socket->received.empty()) {
    char more[1024];
    const std::size_t n = socket->stream->Read(more, sizeof more, 0);
    socket->received.append(more, n);
  }
  // With 1000 bytes held and room for 100, the call copies 100 and leaves 900 for the next one.
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(length, socket->received.size()));
  std::memcpy(buffer, socket->received.data(), n);
  socket->received.erase(0, n);
  if (received != nullptr) *received = n;
  return IrdaSucceed();
}

// Reading does not clear the value, and Startup leaves it untouched.
int LastSocketError() noexcept { return tlsSocketError; }

std::string SocketErrorText(int error) {
  // Each kWsa number in the header has its text here; one added there without a case would give
  // the empty string.
  switch (error) {
    case kWsaEInval: return "An invalid argument was supplied.";
    case kWsaENotSock: return "An operation was attempted on something that is not a socket.";
    case kWsaEAfNoSupport: return "An address incompatible with the requested protocol was used.";
    case kWsaENetDown: return "A socket operation encountered a dead network.";
    case kWsaEConnReset: return "An existing connection was forcibly closed by the remote host.";
    case kWsaENotConn: return "A request to send or receive data was disallowed because the socket is not connected.";
    case kWsaETimedOut: return "A connection attempt failed because the connected party did not properly respond after a period of time.";
    case kWsaEConnRefused: return "No connection could be made because the target machine actively refused it.";
    case kWsaEHostUnreach: return "A socket operation was attempted to an unreachable host.";
    case kWsaIrasNoAttrib: return "The device has no such IAS entry.";
    case kWsaSysNotReady: return "The network subsystem is unavailable.";
    case kWsaVerNotSupported: return "The Windows Sockets version requested is not supported.";
    case kWsaNotInitialised: return "Either the application has not called WSAStartup, or WSAStartup failed.";
    default: return {};
  }
}

}  // namespace plat::irda
