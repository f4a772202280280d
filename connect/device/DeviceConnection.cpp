/*
 * Turns a stored line record into an open channel that answers AT commands. Open rejects unusable
 * lines, then calls OpenChannel, which first closes what was open and picks one opener by device
 * type. Each opener waits for the port lock, builds its channel in a local pointer and hands it to
 * Keep only on success, so a failure on the way destroys the half-open channel by itself. Open
 * then sets a COM line's speed and demands an AT answer before it returns the channel.
 */
#include "connect/device/DeviceConnection.h"

#include <utility>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/IRChannel.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/TAPIModemChannel.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/device/WaitSerialMutex.h"

namespace nuvgprs {
namespace {

std::nullptr_t FailConnection(std::uint32_t* code, std::uint32_t value) {
  if (code != nullptr) *code = value;
  return nullptr;
}

}  // namespace

CDeviceConnection::CDeviceConnection(CLogClient* log, CNUVLine line) : log_(log), line_(std::move(line)) {}

CDeviceConnection::~CDeviceConnection() { Close(); }

void CDeviceConnection::Close() {
  // The channel on a TAPI call's handle goes before the call, the call
  // before its application, which shuts TAPI down.
  channel_.reset();
  // The modem line was built with a raw pointer to the application, so its call is closed while
  // that object still exists.
  if (tapiLine_ != nullptr) tapiLine_->Close();
  tapiApp_.reset();
  tapiLine_.reset();
}

// The connection stays the owner. The returned pointer is good only until the next Open,
// OpenChannel or Close, or the end of this object.
IPortChannel* CDeviceConnection::Keep(std::unique_ptr<IPortChannel> channel) {
  channel_ = std::move(channel);
  return channel_.get();
}

void CDeviceConnection::WaitForPortLock(std::uint32_t port) const {
  // Another program of the suite may be giving the port up; the open goes
  // ahead whatever the wait answered.
  CWaitSerialMutex waiter(log_, port);
  (void)waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs);
}

IPortChannel* CDeviceConnection::OpenComPort(std::uint32_t* code) {
  const std::uint32_t port = line_.GetPort();
  WaitForPortLock(port);
  auto serial = std::make_unique<CSerialChannel>(log_, static_cast<std::uint16_t>(port));
  serial->SetStopEvent(stop_);
  serial->SetWriteStopEvent(writeStop_);
  plat::ErrorCode error = 0;
  // A failure without an error number becomes 6, because 0 would read as success beside a null
  // channel.
  if (serial->IsOpen(&error) == 0) return FailConnection(code, error != 0 ? error : kNoDevice);
  return Keep(std::move(serial));
}

IPortChannel* CDeviceConnection::OpenIrda(std::uint32_t* code) {
  auto irda = std::make_unique<CIRChannel>(log_);
  irda->SetStopEvent(stop_);
  if (irda->Open() == 0) return FailConnection(code, kNoTransportLayer);
  // The list must be filled before Connect, which takes an index into it.
  if (irda->EnumDev() == 0) return FailConnection(code, kNoDeviceFound);
  // The suite's programs lock an infrared phone under its index in the
  // device list, as they lock a COM port under its number.
  WaitForPortLock(line_.parameter1());
  if (irda->Connect(line_.parameter1()) == 0) return FailConnection(code, kNotReady);
  return Keep(std::move(irda));
}

IPortChannel* CDeviceConnection::OpenTapiLine(std::uint32_t* code) {
  tapiApp_ = std::make_unique<CTAPISerialDev>(log_);
  if (tapiApp_->Initialize() == 0) return FailConnection(code, kNoTransportLayer);
  // The line stores the permanent identifier; the calls below need the current device index, which
  // is negative when no device matches.
  const int found = tapiApp_->FindDeviceByPermanentID(line_.parameter1());
  if (found < 0) return FailConnection(code, kNoSuchLine);
  const auto device = static_cast<std::uint32_t>(found);
  const std::uint32_t port = tapiApp_->GetCommPort(device);
  WaitForPortLock(port);
  tapiLine_ = std::make_unique<CTAPIModemChannel>(log_, tapiApp_.get(), device);
  TapiRecord caps;
  if (tapiApp_->GetDevCaps(device, &caps) != 0) tapiApp_->LogDevCaps(device, caps);
  // A call TAPI refuses at once ends as a wait that brings no handle.
  if (tapiLine_->MakeDataCall() == 0) return FailConnection(code, kNoDeviceFound);
  // A wait that succeeds without a comm handle counts as a failure too, since the serial channel
  // is built on that handle.
  if (tapiLine_->WaitConnected(kTapiConnectWaitMs, nullptr) == 0 || tapiLine_->commPort() == nullptr)
    return FailConnection(code, kNoDeviceFound);
  auto serial = std::make_unique<CSerialChannel>(log_, tapiLine_->commPort());
  serial->SetTapiLine(1, static_cast<int>(port));
  serial->SetStopEvent(stop_);
  serial->SetWriteStopEvent(writeStop_);
  plat::ErrorCode error = 0;
  if (serial->IsOpen(&error) == 0) return FailConnection(code, error != 0 ? error : kNoDevice);
  (void)serial->SetSpeed(tapiLine_->dteSpeed());
  return Keep(std::move(serial));
}

IPortChannel* CDeviceConnection::OpenChannel(std::uint32_t* code) {
  Close();
  // Success is written first, so the openers touch the code only when they fail.
  if (code != nullptr) *code = kSuccess;
  switch (line_.devType()) {
    case nuvline::kTypeCom:
      return OpenComPort(code);
    case nuvline::kTypeIrda:
      return OpenIrda(code);
    case nuvline::kTypeTapi:
      return OpenTapiLine(code);
    default:
      return FailConnection(code, kNoDevice);
  }
}

IPortChannel* CDeviceConnection::Open(std::uint32_t* code) {
  if (!line_.HoldsDevice()) {
    Close();
    return FailConnection(code, kNoDevice);
  }
  // This gives null with code 0, so callers must test the pointer and not the code.
  if (line_.functions() < 0) {
    Close();
    return FailConnection(code, kSuccess);
  }
  IPortChannel* channel = OpenChannel(code);
  if (channel == nullptr) return nullptr;

  if (line_.devType() == nuvline::kTypeCom && channel->IsSerial() != 0) {
    // With no override and a parameter2 of 115200 the port is set to 115200; when both are 0 its
    // speed is left alone.
    const std::uint32_t speed = speedOverride_ != 0 ? speedOverride_ : line_.parameter2();
    auto* serial = dynamic_cast<CSerialChannel*>(channel);
    if (speed != 0 && serial != nullptr) (void)serial->SetSpeed(speed);
  }
  int synchronised = 0;
  {
    // The inner block ends the AT wrapper before Close can destroy the channel it points to.
    CATPhoneChannel at(channel);
    synchronised = at.Synchronise(true);
  }
  if (synchronised != 1) {
    Close();
    return FailConnection(code, kNotReady);
  }
  return channel;
}

}  // namespace nuvgprs
