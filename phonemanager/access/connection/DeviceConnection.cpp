/*
 * Opens one of three transports by the record's device type and, through Open, also sets the
 * speed, synchronises and identifies the device behind it. The owning pointers hold the channel
 * and, for a TAPI call, the application and line beneath it; transport_ only points into whichever
 * channel is open. Failures end in Fail, which tears everything down through Close, so a null
 * result goes with a connection that holds nothing. OpenPort also starts with Close, which makes
 * reopening possible at any time.
 */
#include "phonemanager/access/connection/DeviceConnection.h"

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/transport/IRChannel.h"
#include "phonemanager/access/transport/TAPIApp.h"
#include "phonemanager/access/transport/TAPIModemChannel.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "phonemanager/access/transport/WaitSerialMutex.h"

namespace dravinsel {

CDeviceConnection::CDeviceConnection(nuvgprs::CLogClient* log, const CNUVLine& record) : log_(log), record_(record) {}

CDeviceConnection::~CDeviceConnection() { Close(); }

void CDeviceConnection::Close() {
  // Cleared first because it points into serial_ or irda_, which are about to be destroyed.
  transport_ = nullptr;
  // The channel on a TAPI call's handle goes before the call, the line
  // before its application.
  serial_.reset();
  irda_.reset();
  // Only the TAPI route creates a line, so it is null here for the other types.
  if (tapiLine_ != nullptr) tapiLine_->Hangup();
  tapiLine_.reset();
  tapiApp_.reset();
}

// Returns null so that a caller can close, report and leave in one statement. The code is passed
// by value and written after Close; a null code pointer is allowed.
IPortChannel* CDeviceConnection::Fail(plat::ErrorCode* code, plat::ErrorCode value) {
  Close();
  if (code != nullptr) *code = value;
  return nullptr;
}

IPortChannel* CDeviceConnection::OpenComPort(plat::ErrorCode* code) {
  // The result of the lock wait below is dropped: when it runs out, the open is tried all the same
  // and CheckOpen decides.
  const auto port = static_cast<std::uint16_t>(record_.GetPort());
  {
    // The waiter is released before the port is opened.
    CWaitSerialMutex waiter(log_, static_cast<std::int32_t>(port));
    (void)waiter.WaitForPort(kPortLockWaitMs, kPortLockStampLimitMs);
  }
  // Stays local until CheckOpen succeeds, so serial_ never holds a channel that failed to open.
  auto serial = std::make_unique<CSerialChannel>(log_, port);
  plat::ErrorCode error = plat::err::Success;
  if (!serial->CheckOpen(&error)) return Fail(code, error);
  serial_ = std::move(serial);
  transport_ = serial_.get();
  return transport_;
}

IPortChannel* CDeviceConnection::OpenTapiLine(plat::ErrorCode* code) {
  // Unlike the serial channel, the application and the line go into their members at once, so that
  // Fail can hang up and release them from any later step.
  tapiApp_ = std::make_unique<CTAPIApp>(log_);
  if (!tapiApp_->Initialize()) return Fail(code, kNoTransportLayer);
  const int device = tapiApp_->FindDeviceByPermanentID(record_.parameter1());
  if (device < 0) return Fail(code, kNoSuchLine);
  const auto line = static_cast<std::uint32_t>(device);
  const std::uint32_t com = tapiApp_->GetCOMPort(line);
  {
    // The waiter is released before the call opens the port.
    CWaitSerialMutex waiter(log_, static_cast<std::int32_t>(com));
    (void)waiter.WaitForPort(kPortLockWaitMs, kPortLockStampLimitMs);
  }
  // The line is given a raw pointer to the application, which therefore has to outlive it.
  tapiLine_ = std::make_unique<CTAPIModemChannel>(log_, tapiApp_.get(), line);
  TapiRecord caps;
  // The capabilities are only logged; failing to read them does not stop the open.
  if (tapiApp_->GetDevCaps(line, &caps)) tapiApp_->LogDevCaps(line, caps);
  if (!tapiLine_->OpenPassThrough() || !tapiLine_->WaitConnectedPumping(kTapiConnectWaitMs, nullptr))
    return Fail(code, plat::err::FileNotFound);
  auto serial = std::make_unique<CSerialChannel>(log_, tapiLine_->commPort());
  serial->SetTapi(1, static_cast<int>(com));
  plat::ErrorCode error = plat::err::Success;
  // A failed open that left the code at Success is reported as InvalidHandle, so that null never
  // comes with a success code here.
  if (!serial->CheckOpen(&error)) return Fail(code, error != plat::err::Success ? error : plat::err::InvalidHandle);
  (void)serial->SetSpeed(tapiLine_->dteSpeed());
  serial_ = std::move(serial);
  transport_ = serial_.get();
  return transport_;
}

// An infrared device has no COM port: no port lock is waited for and no
// COM exclusion applies (its DevPort is the index in the device list).
IPortChannel* CDeviceConnection::OpenIrda(plat::ErrorCode* code) {
  auto irda = std::make_unique<CIRChannel>(log_);
  // Each step has its own code, which tells a missing socket layer, an empty device list and a
  // failed connect apart.
  if (irda->Open() == 0) return Fail(code, kNoTransportLayer);
  if (irda->EnumDev() == 0) return Fail(code, plat::err::FileNotFound);
  if (irda->Connect(record_.parameter1()) == 0) return Fail(code, plat::err::NotReady);
  irda_ = std::move(irda);
  transport_ = irda_.get();
  return transport_;
}

IPortChannel* CDeviceConnection::OpenPort(plat::ErrorCode* code) {
  Close();
  // Preset here, so the opening routes write the code only when they fail.
  if (code != nullptr) *code = plat::err::Success;
  switch (record_.devType()) {
    case nuvline::kTypeCom:
      return OpenComPort(code);
    case nuvline::kTypeIrda:
      return OpenIrda(code);
    case nuvline::kTypeTapi:
      return OpenTapiLine(code);
    default:
      return Fail(code, plat::err::InvalidHandle);
  }
}

IPortChannel* CDeviceConnection::Open(plat::ErrorCode* code) {
  identity_.Clear();
  if (!record_.IsValid()) return Fail(code, plat::err::InvalidHandle);
  if (record_.MustNotOpen()) return Fail(code, kNotToBeOpened);
  IPortChannel* port = OpenPort(code);
  if (port == nullptr) return nullptr;

  // COM ports only: a TAPI line already got its speed in OpenTapiLine. With 115200 forced and 9600
  // in the record, 115200 is set; with 0 for both, the channel's speed is left alone.
  if (record_.devType() == nuvline::kTypeCom && serial_ != nullptr) {
    const std::uint32_t speed = forcedSpeed_ != 0 ? forcedSpeed_ : record_.dteSpeed();
    if (speed != 0) (void)serial_->SetSpeed(speed);
  }

  CATPhoneChannel at(port);
  if (at.Synchronise(true) != 1) return Fail(code, plat::err::NotReady);
  DeviceIdentity identity;
  // Neither identification answering is a device not ready; one that
  // answered without naming a phone or modem is not one we can work with.
  if (at.Identify(&identity) == 0 && at.IdentifyFlowSafe(&identity) == 0) return Fail(code, plat::err::NotReady);
  if (identity.identified == 0) return Fail(code, kNotIdentified);
  // Stored only after every check has passed; as Open cleared it at the start, a failed Open
  // leaves it empty.
  identity_ = identity;
  return port;
}

}  // namespace dravinsel
