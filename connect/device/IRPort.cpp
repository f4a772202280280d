/*
 * Runs an infrared socket from library start-up to shutdown and moves bytes over it synchronously.
 * The calls build on each other: Open creates the socket, EnumDev fills the device list, Connect
 * takes an index into that list, and only then can data be written or read. Failing socket calls
 * are logged with their error code and reported as 0. Close undoes whatever Open reached, and the
 * destructor runs it too.
 */
#include "connect/device/IRPort.h"

#include <cstring>

#include "connect/device/DeviceStrings.h"
#include "platform/irda/IrdaRecords.h"
#include "platform/clock/Clock.h"

namespace nuvgprs {

namespace irda = plat::irda;

CIRPort::CIRPort(CLogClient* log) : log_(log) {
  address_.addressFamily = irda::kAfIrda;
  std::memcpy(address_.serviceName, kServiceName, sizeof kServiceName);
}

CIRPort::~CIRPort() { Close(); }

void CIRPort::LogSocketError(char level, const char* method, const char* function, int error) const {
  LogTraceResError(log_, level, 2, device_strings::kErrorMethod, static_cast<std::uint32_t>(error), method,
                   function);
}

int CIRPort::Open() {
  Close();
  const int started = irda::Startup(kSocketVersion);
  if (started != 0) {
    LogSocketError('W', "CIRPort::Open", "WSAStartup", started);
    return 0;
  }
  // Set before the socket is opened, so that the Close on the failure path below also balances the
  // successful Startup.
  started_ = true;
  socket_ = irda::OpenSocket(irda::kAfIrda, irda::kSockStream, 0);
  if (socket_ == irda::kInvalidSocket) {
    // The error is read and logged before Close, whose own socket calls could replace it.
    LogSocketError('W', "CIRPort::Open", "WSASocket", irda::LastSocketError());
    Close();
    return 0;
  }
  return 1;
}

std::uint32_t CIRPort::EnumDev() {
  deviceCount_ = 0;
  for (int request = 0; request < kEnumRequests; ++request) {
    std::memset(&devices_, 0, sizeof devices_);
    // The call overwrites length with the size it returned, so it must be set to the full size for
    // each request.
    int length = irda::kDeviceListSize;
    if (irda::GetSockOpt(socket_, irda::kSolIrlmp, irda::kIrlmpEnumDevices, &devices_, &length) != 0) {
      LogSocketError('W', "CIRPort::EnumDev", "getsockopt", irda::LastSocketError());
      return 0;
    }
    deviceCount_ = irda::ListedDevices(devices_, length < 0 ? 0 : static_cast<std::size_t>(length));
    if (deviceCount_ > 0) break;
    // Reached only when no device was listed; a failed request ends the search at once instead of
    // being repeated.
    plat::Sleep(kEnumPauseMs);
  }
  for (std::uint32_t i = 0; i < deviceCount_; ++i) LogTrace(log_, 'D', 2, "IRDev %2u : %s", i, GetDeviceName(i));
  return deviceCount_;
}

std::string CIRPort::GetDeviceName(std::uint32_t index) const {
  // deviceCount_ marks how many entries are valid, and Close resets it, so names have to be
  // fetched before closing.
  if (index >= deviceCount_) return {};
  return irda::DeviceName(devices_.device[index]);
}

int CIRPort::Connect(std::uint32_t index) {
  if (index >= deviceCount_) return 0;
  std::memcpy(address_.deviceId, devices_.device[index].deviceId, sizeof address_.deviceId);

  irda::IasQuery query{};
  std::memcpy(query.deviceId, address_.deviceId, sizeof query.deviceId);
  std::memcpy(query.className, kServiceName, sizeof kServiceName);
  std::memcpy(query.attribName, kAttributeName, sizeof kAttributeName);
  int length = sizeof query;
  if (irda::GetSockOpt(socket_, irda::kSolIrlmp, irda::kIrlmpIasQuery, &query, &length) != 0) {
    LogSocketError('E', "CIRPort::Connect", "getsockopt", irda::LastSocketError());
    return 0;
  }
  // A device that does not offer 9-wire IrCOMM is simply not ours.
  if (query.attribType != irda::kIasAttribOctetSeq) return 0;
  const std::size_t octets = irda::IasOctetCount(query);
  // The sequence is examined only if it holds at least three octets.
  if (octets < 3 || !irda::OffersNineWire(query.attribute.octets.octetSeq, octets)) return 0;

  const std::int32_t on = 1;
  // The 9-wire mode has to be set before the connection is made.
  if (irda::SetSockOpt(socket_, irda::kSolIrlmp, irda::kIrlmp9WireMode, &on, sizeof on) != 0) {
    LogSocketError('E', "CIRPort::Connect", "setsockopt", irda::LastSocketError());
    return 0;
  }
  if (irda::Connect(socket_, address_) != 0) {
    LogSocketError('E', "CIRPort::Connect", "connect", irda::LastSocketError());
    return 0;
  }
  return 1;
}

void CIRPort::Close() {
  if (socket_ != irda::kInvalidSocket) {
    if (irda::CloseSocket(socket_) != 0)
      LogSocketError('W', "CIRPort::Close", "closesocket", irda::LastSocketError());
    // Resetting the handle and started_ makes a second Close harmless, which Open and the
    // destructor rely on.
    socket_ = irda::kInvalidSocket;
  }
  if (started_) {
    if (irda::Cleanup() != 0) LogSocketError('W', "CIRPort::Close", "WASCleanup", irda::LastSocketError());
    started_ = false;
  }
  deviceCount_ = 0;
}

int CIRPort::WSAWriteSync(const void* bytes, std::uint32_t length, int /*slot*/) {
  if (stop_ != nullptr && stop_->IsSet()) return 0;
  std::uint32_t sent = 0;
  if (irda::Send(socket_, bytes, length, &sent) != 0) {
    LogSocketError('W', "CIRPort::WSAWriteSync", "WSASend", irda::LastSocketError());
    return 0;
  }
  // A partial send counts as failure and the rest is not sent again.
  return sent == length ? 1 : 0;
}

int CIRPort::ReadSync(void* buffer, std::uint32_t size, std::uint32_t* count, std::int32_t timeoutMs) {
  if (stop_ != nullptr && stop_->IsSet()) return 0;
  // A negative time-out means the stored one; 0 is passed on as it is.
  const std::uint32_t wait = timeoutMs < 0 ? readTimeout_ : static_cast<std::uint32_t>(timeoutMs);
  const int ready = irda::WaitReadable(socket_, wait);
  if (ready < 0) {
    LogSocketError('W', "CIRPort::ReadSync", "select", irda::LastSocketError());
    return 0;
  }
  // On a stop, a failed wait or a time-out *count is left untouched, so the caller must preset it;
  // a failed receive does store 0.
  if (ready == 0) return 0;
  std::uint32_t got = 0;
  if (irda::Receive(socket_, buffer, size, &got) != 0) {
    LogSocketError('W', "CIRPort::ReadSync", "WSARecv", irda::LastSocketError());
    got = 0;
  }
  if (count != nullptr) *count = got;
  return got != 0 ? 1 : 0;
}

}  // namespace nuvgprs
