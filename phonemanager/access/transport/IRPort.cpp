/*
 * Drives an infrared socket through a fixed order of calls: Open, EnumDev, Connect, then reads and
 * writes, with Close at the end. EnumDev fills the device list that GetDeviceName and Connect
 * index into, and deviceCount_ bounds both. The socket handle and started_ record what has been
 * acquired, so Close releases just that and can be called repeatedly.
 */
#include "phonemanager/access/transport/IRPort.h"

#include <algorithm>
#include <cstring>

#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/clock/Clock.h"
#include "platform/irda/IrdaRecords.h"

namespace dravinsel {

namespace irda = plat::irda;

CIRPort::CIRPort(nuvgprs::CLogClient* log) : log_(log) {
  address_.addressFamily = irda::kAfIrda;
  std::memcpy(address_.serviceName, kServiceName, sizeof kServiceName);
}

CIRPort::~CIRPort() { Close(); }

void CIRPort::LogSocketError(char level, const char* method, const char* function) const {
  nuvgprs::LogTraceResError(log_, level, 2, transport_strings::kErrorMethod,
                            static_cast<std::uint32_t>(irda::LastSocketError()), method, function);
}

int CIRPort::Open() {
  // Releasing first keeps a second Open from leaking the earlier socket or leaving a startup
  // without its matching cleanup.
  Close();
  const int started = irda::Startup(0x0202);
  if (started != 0) {
    // The startup call returns its error code directly, so this logs that value instead of asking
    // for the last socket error as the other failures do.
    nuvgprs::LogTraceResError(log_, 'W', 2, transport_strings::kErrorMethod, static_cast<std::uint32_t>(started),
                              "CIRPort::Open", "WSAStartup");
    return 0;
  }
  started_ = true;
  socket_ = irda::OpenSocket(irda::kAfIrda, irda::kSockStream, 0);
  if (socket_ == irda::kInvalidSocket) {
    // Logged before the cleanup, which could replace the last socket error.
    LogSocketError('W', "CIRPort::Open", "WSASocket");
    (void)irda::Cleanup();
    started_ = false;
    return 0;
  }
  return 1;
}

std::uint32_t CIRPort::EnumDev() {
  deviceCount_ = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) plat::Sleep(kEnumRetryMs);
    // The list is cleared and length reset for each attempt, because the call uses length both for
    // the buffer size going in and the bytes returned.
    std::memset(&devices_, 0, sizeof devices_);
    int length = irda::kDeviceListSize;
    if (irda::GetSockOpt(socket_, irda::kSolIrlmp, irda::kIrlmpEnumDevices, &devices_, &length) != 0) {
      LogSocketError('W', "CIRPort::EnumDev", "getsockopt");
      return 0;
    }
    // The count is the stack's word; only records that are really there count.
    deviceCount_ = irda::ListedDevices(devices_, length < 0 ? 0 : static_cast<std::size_t>(length));
    if (deviceCount_ > 0) break;
  }
  for (std::uint32_t i = 0; i < deviceCount_; ++i)
    nuvgprs::LogTrace(log_, 'D', 2, "IRDev %2u : %s", i, GetDeviceName(i));
  return deviceCount_;
}

std::string CIRPort::GetDeviceName(std::uint32_t index) const {
  if (index >= deviceCount_) return {};
  return irda::DeviceName(devices_.device[index]);
}

bool CIRPort::OffersNineWire(const std::uint8_t* octets, std::uint32_t length) {
  return irda::OffersNineWire(octets, length);
}

int CIRPort::Connect(std::uint32_t index) {
  // Refuses every index until EnumDev has found a device, and again after Close, which zeroes the
  // count.
  if (index >= deviceCount_) return 0;
  std::memcpy(address_.deviceId, devices_.device[index].deviceId, 4);

  irda::IasQuery query{};
  std::memcpy(query.deviceId, address_.deviceId, 4);
  std::strcpy(query.className, kServiceName);
  std::strcpy(query.attribName, "Parameters");
  int length = sizeof query;
  if (irda::GetSockOpt(socket_, irda::kSolIrlmp, irda::kIrlmpIasQuery, &query, &length) != 0) {
    LogSocketError('E', "CIRPort::Connect", "getsockopt");
    return 0;
  }
  if (query.attribType != irda::kIasAttribOctetSeq) return 0;
  const auto octets = static_cast<std::uint32_t>(irda::IasOctetCount(query));
  // The shortest parameter that can carry a value takes 3 bytes: identifier, length and one value
  // byte.
  if (octets < 3 || !OffersNineWire(query.attribute.octets.octetSeq, octets)) return 0;

  // The 9-wire mode has to be set before connecting, since it governs how the connection is made.
  const std::int32_t on = 1;
  if (irda::SetSockOpt(socket_, irda::kSolIrlmp, irda::kIrlmp9WireMode, &on, sizeof on) != 0) {
    LogSocketError('E', "CIRPort::Connect", "setsockopt");
    return 0;
  }
  if (irda::Connect(socket_, address_) != 0) {
    LogSocketError('E', "CIRPort::Connect", "connect");
    return 0;
  }
  return 1;
}

void CIRPort::Close() {
  if (socket_ != irda::kInvalidSocket) {
    if (irda::CloseSocket(socket_) != 0) LogSocketError('W', "CIRPort::Close", "closesocket");
    socket_ = irda::kInvalidSocket;
  }
  if (started_) {
    if (irda::Cleanup() != 0) LogSocketError('W', "CIRPort::Close", "WASCleanup");
    started_ = false;
  }
  deviceCount_ = 0;
}

int CIRPort::WSAWriteSync(const void* bytes, std::uint32_t length) {
  std::uint32_t sent = 0;
  if (irda::Send(socket_, bytes, length, &sent) != 0) {
    LogSocketError('W', "CIRPort::WSAWriteSync", "WSASend");
    return 0;
  }
  // A partial send counts as failure: 2 of 3 bytes sent gives 0, though those 2 have already gone
  // out.
  return sent == length ? 1 : 0;
}

int CIRPort::ReadSync(void* buffer, std::uint32_t size, std::uint32_t* count, std::int32_t timeoutMs) {
  // Any negative time-out selects the port's own, while 0 is passed on as a zero wait.
  const std::uint32_t wait = timeoutMs < 0 ? readTimeout_ : static_cast<std::uint32_t>(timeoutMs);
  const int ready = irda::WaitReadable(socket_, wait);
  if (ready < 0) {
    LogSocketError('W', "CIRPort::ReadSync", "select");
    return 0;
  }
  // A time-out gives 0 without a trace line, and count stays unwritten here as on a failed wait.
  if (ready == 0) return 0;
  std::uint32_t got = 0;
  if (irda::Receive(socket_, buffer, size, &got) != 0) {
    LogSocketError('W', "CIRPort::ReadSync", "WSARecv");
    got = 0;
  }
  if (count != nullptr) *count = got;
  // A receive that succeeds with no bytes, as when the peer has closed the connection, also gives
  // 0.
  return got != 0 ? 1 : 0;
}

}  // namespace dravinsel
