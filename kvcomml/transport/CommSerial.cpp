/*
 * Forwards the calls on one COM port to the CSerialComm it owns, and wraps opening, probing and
 * closing in the port lock that other programs watch. Init has to hand over the path and port name
 * before Open, because the lock is chosen by the port name. Received data comes from the in-queue
 * of the serial buffer and outgoing data goes to the same buffer, so those calls answer with a
 * fixed value while Buffer() is null. LeaveTransfer stands apart: it works through the callbacks
 * it is given and touches no port object.
 */
#include "kvcomml/transport/CommSerial.h"

#include <vector>

#include "commserver/frameworklib/BootTime.h"
#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/SerialBufferBase.h"
#include "platform/clock/Clock.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;
using kvcomml::kLogSerial;

// Blocks the calling thread: 250 + 1000 + 1000 = 2250 ms when DTR can be dropped and guardBefore
// is true, 1000 ms when neither holds. The write callback must be set, since it is called without
// a test; setDtr and afterDtr may be empty.
void LeaveTransfer(const TransferExitLine& line) {
  // A refused drop skips the wait and the raising too, as there is no drop for a phone to see.
  if (line.setDtr && line.setDtr(false)) {
    plat::Sleep(kTransferDtrDropMs);
    (void)line.setDtr(true);
  }
  if (line.afterDtr) line.afterDtr();
  if (line.guardBefore) plat::Sleep(kTransferEscapeGuardMs);
  line.write("+++");
  plat::Sleep(kTransferEscapeGuardMs);
}

CCommSerial::CCommSerial() : m_SerialComm(std::make_unique<CSerialComm>(true)) {}

// Close has to run while m_SerialComm still exists, since without it Close returns before it
// reaches the lock. The UnLockPort at the end does nothing when Close has already emptied the
// slot.
CCommSerial::~CCommSerial() {
  KvcLog(kvcomml::kSevVerbose, kLogIop, get_LogContext().c_str(), "IN CCommSerial::~CCommSerial");
  const std::uint64_t start = FBootTime();
  (void)Close();
  const std::uint64_t closed = FBootTime();
  m_SerialComm.reset();
  const std::uint64_t deleted = FBootTime();
  CDetectHelper::UnLockPort(m_PortLock);
  KvcLog(kvcomml::kSevVerbose, kLogIop, "Detect",
         "OUT CCommSerial::~CCommSerial - Close processing: %llu ms - delete m_SerialComm processing: %llu ms - overall "
         "processing: %llu ms",
         static_cast<unsigned long long>(closed - start), static_cast<unsigned long long>(deleted - closed),
         static_cast<unsigned long long>(FBootTime() - start));
}

// Opens nothing. A null descriptor keeps the path, port name and descriptor set earlier and
// changes only the speed.
bool CCommSerial::Init(std::uint32_t speed, const CPortDescriptor* descriptor) {
  if (!m_SerialComm) return false;
  if (descriptor != nullptr) {
    m_Descriptor.CopyFrom(*descriptor);
    m_SerialComm->put_DevicePath(descriptor->get_Path());
    m_SerialComm->put_PortName(descriptor->get_PortName());
  }
  (void)set_SerialSpeed(speed);
  return true;
}

bool CCommSerial::InitComm() {
  if (!m_SerialComm) return false;
  if (m_SerialComm->Port() != nullptr) {
    m_SerialComm->EmptyQueues();
  } else {
    KvcLog(kvcomml::kSevError, kLogSerial, get_LogContext().c_str(),
           "CSerialComm::ClearBuffers - The port handle is invalid (%X)", 0u);
  }
  return false;
}

bool CCommSerial::PurgeComm() {
  if (m_SerialComm && m_SerialComm->Port() != nullptr) m_SerialComm->ClearBuffers();
  return false;
}

bool CCommSerial::IsModemReady() { return m_SerialComm && m_SerialComm->IsModemReady() != CSerialComm::kProbeOpenHere; }

bool CCommSerial::Open() {
  if (!m_SerialComm) return false;
  // The cut to 260 characters affects only the log text; the lock and the open use the names held
  // by m_SerialComm.
  const std::string path = m_SerialComm->DevicePathUtf8().substr(0, 260);
  const std::string port = m_SerialComm->PortNameUtf8().substr(0, 260);
  const std::string ctx = get_LogContext();
  if (m_SerialComm->IsOpen()) {
    KvcLog(kvcomml::kSevInfo, kLogSerial, ctx.c_str(), "Port %s is opened [DevicePath=%s]", port.c_str(), path.c_str());
    return true;
  }
  // Locking first lets a waiter see the mutex before the device is taken. LockPort reports no
  // result, so a name without a COM number or a mutex that cannot be created does not stop the
  // open.
  CDetectHelper::Instance()->LockPort(m_SerialComm->get_PortName(), m_PortLock);
  const bool opened = m_SerialComm->Open_ComTask();
  if (!opened) {
    // Waiters in other programs must not wait for a port nobody uses.
    CDetectHelper::UnLockPort(m_PortLock);
  }
  KvcLog(kvcomml::kSevInfo, kLogSerial, ctx.c_str(), "Open %s:%s [DevicePath=%s]", port.c_str(),
         opened ? "succeed" : "failed", path.c_str());
  return opened;
}

bool CCommSerial::Close() {
  if (!m_SerialComm) return false;
  const std::string path = m_SerialComm->DevicePathUtf8();
  const std::string port = m_SerialComm->PortNameUtf8();
  const std::string ctx = get_LogContext();
  // A port that is not open still gets its slot emptied, and closing it again counts as success.
  if (!m_SerialComm->IsOpen()) {
    CDetectHelper::UnLockPort(m_PortLock);
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "Port %s is closed [DevicePath=%s]", port.c_str(), path.c_str());
    return true;
  }
  // The lock is given back only after the device is closed, whether or not that succeeded;
  // released earlier, a waiter could go on while the port is still held here.
  const bool closed = m_SerialComm->Close_ComTask(false);
  CDetectHelper::UnLockPort(m_PortLock);
  KvcLog(kvcomml::kSevInfo, kLogSerial, ctx.c_str(), "Close %s:%s [DevicePath=%s]", port.c_str(),
         closed ? "succeed" : "failed", path.c_str());
  return closed;
}

bool CCommSerial::Get_CTS() { return m_SerialComm && m_SerialComm->Get_CTS(); }
bool CCommSerial::Set_DTR(bool on) { return m_SerialComm && m_SerialComm->Set_DTR(on); }
std::uint64_t CCommSerial::BytesRead() const { return m_SerialComm ? m_SerialComm->BytesRead() : 0; }
std::uint64_t CCommSerial::BytesWritten() const { return m_SerialComm ? m_SerialComm->BytesWritten() : 0; }

int CCommSerial::Probe() {
  if (!m_SerialComm) return CSerialComm::kProbeOpenFailed;
  // This return must stay ahead of LockPort: locking empties the slot first and the end of the
  // probe empties it again, which would take the lock away from the open port.
  if (m_SerialComm->IsOpen()) return CSerialComm::kProbeOpenHere;
  CDetectHelper::Instance()->LockPort(m_SerialComm->get_PortName(), m_PortLock);
  const int result = m_SerialComm->IsModemReady();
  CDetectHelper::UnLockPort(m_PortLock);
  return result;
}

// False means either that something answered or that no test was made, because the port is open or
// there is no port object. The speeds tried come from m_Descriptor.
bool CCommSerial::LooksEmpty() {
  if (!m_SerialComm || m_SerialComm->IsOpen()) return false;
  CDetectHelper::Instance()->LockPort(m_SerialComm->get_PortName(), m_PortLock);
  const std::vector<std::uint32_t> speeds = DetectionSpeedsFor(&m_Descriptor);
  const bool empty = m_SerialComm->LooksEmpty(speeds);
  CDetectHelper::UnLockPort(m_PortLock);
  return empty;
}

// The list is nulled first so that a caller never keeps an old pointer after a false answer; true
// guarantees a non-null list.
bool CCommSerial::PopDataList_NF(System::Collection::FDataBlockLinkedList*& list) {
  list = nullptr;
  if (!m_SerialComm || m_SerialComm->Buffer() == nullptr) return false;
  return m_SerialComm->Buffer()->InQueue().PopDataList_NF(list) && list != nullptr;
}

bool CCommSerial::IsCommInBufferEmpty() {
  if (!m_SerialComm || m_SerialComm->Buffer() == nullptr) return true;
  return m_SerialComm->Buffer()->InQueue().GetFullDataLength() == 0;
}

// The range excludes its lower end and includes its upper one: 6144 gives false, 6145 and 10240
// give true, 10241 gives false.
bool CCommSerial::IsOutBufferNearlyFull() {
  if (!m_SerialComm || m_SerialComm->Buffer() == nullptr) return false;
  const std::uint32_t size = m_SerialComm->Buffer()->OutSize();
  return size > kOutputNearlyFullLow && size <= kOutputNearlyFullHigh;
}

bool CCommSerial::IsOutBufferEmpty() {
  if (!m_SerialComm || m_SerialComm->Buffer() == nullptr) return true;
  return m_SerialComm->Buffer()->OutSize() == 0;
}

bool CCommSerial::IsWriteStalled() {
  if (!m_SerialComm || m_SerialComm->Buffer() == nullptr) return true;
  return m_SerialComm->Buffer()->WriteStalled();
}

// Without a buffer the listener is dropped, not remembered, so it has to be set once the buffer
// exists.
void CCommSerial::put_ActivityListener(ISerialActivity* listener) {
  if (m_SerialComm && m_SerialComm->Buffer() != nullptr) m_SerialComm->Buffer()->SetActivityListener(listener);
}

// No buffer counts as drained, so a caller does not sit out the wait on a port that has nothing to
// send.
bool CCommSerial::WaitOutBufferEmpty(std::uint32_t ms) {
  if (!m_SerialComm || m_SerialComm->Buffer() == nullptr) return true;
  return m_SerialComm->Buffer()->WaitOutEmpty(ms);
}

bool CCommSerial::IsPortLost() const {
  return m_SerialComm && m_SerialComm->Buffer() != nullptr && m_SerialComm->Buffer()->PortLost();
}

bool CCommSerial::set_SerialSpeed(std::uint32_t speed) {
  if (m_SerialComm) m_SerialComm->set_SerialSpeed(speed);
  return true;
}

// The mode is stored before anything else, so get_FlowControl returns the last one asked for, even
// an unknown value or one set without a port object. The results of the port calls are dropped:
// true does not say that the device accepted the mode.
bool CCommSerial::set_FlowControl(std::uint32_t mode) {
  m_FlowControl = mode;
  const std::string ctx = get_LogContext();
  if (!m_SerialComm) return true;
  switch (mode) {
    case FlowControlNone:
      KvcLog(kvcomml::kSevInfo, kLogSerial, ctx.c_str(), "set_FlowControl(FlowControlNone)");
      (void)m_SerialComm->Set_RTS_CTS(false);
      (void)m_SerialComm->Set_XON_XOFF(false, false);
      break;
    case FlowControlHard:
      KvcLog(kvcomml::kSevInfo, kLogSerial, ctx.c_str(), "set_FlowControl(FlowControlHard)");
      (void)m_SerialComm->Set_RTS_CTS(true);
      break;
    case FlowControlSoft:
      KvcLog(kvcomml::kSevInfo, kLogSerial, ctx.c_str(), "set_FlowControl(FlowControlSoft)");
      (void)m_SerialComm->Set_XON_XOFF(true, false);
      break;
    default:
      break;
  }
  return true;
}

bool CCommSerial::SendData(const unsigned char* data, std::uint32_t length, int /*ignored*/) {
  if (!m_SerialComm) {
    KvcLog(kvcomml::kSevError, kLogSerial, get_LogContext().c_str(),
           "CCommSerial::SendData - the serial communication instance is empty.");
    return false;
  }
  CSerialBufferBase* buffer = m_SerialComm->Buffer();
  if (buffer == nullptr) return false;
  KvcLog(kvcomml::kSevVerbose, kLogIop, get_LogContext().c_str(), "CSerialBufferBase::WriteBinary - Write %d bytes",
         static_cast<int>(length));
  return buffer->Write(data, length);
}

// Replaces only the descriptor kept here. Unlike Init it does not pass the path and port name on
// to m_SerialComm, so a later Open still uses the earlier ones, while LooksEmpty picks its speeds
// from the new descriptor.
void CCommSerial::put_Descriptor(const CPortDescriptor* descriptor) {
  if (descriptor != nullptr) m_Descriptor.CopyFrom(*descriptor);
}

void CCommSerial::put_ContextName(const char* name) {
  put_LogContext(name);
  if (m_SerialComm) m_SerialComm->put_LogContext(name);
}

}  // namespace TransportLayer
