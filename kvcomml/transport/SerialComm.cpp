/*
 * Opens, configures, probes and closes a serial port, and lends the open port to a read/write
 * buffer whose threads move the bytes. Open_ComTask installs the port, hands the buffer a plain
 * pointer to it and starts the threads; Close_ComTask stops them before it withdraws that pointer
 * and destroys the port. The line setters change the settings of the installed port under the
 * monitor. The two probes, IsModemReady and LooksEmpty, leave the installed port alone: they open
 * a port of their own for the length of the call.
 */
#include "kvcomml/transport/SerialComm.h"

#include <algorithm>

#include "commserver/frameworklib/BootTime.h"
#include "commserver/frameworklib/CommTimer.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/PortDescriptor.h"
#include "kvcomml/transport/SerialBufferNonOverlapped.h"
#include "kvcomml/transport/SerialBufferOverlapped.h"
#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/EmptyPortCheck.h"
#include "platform/text/Unicode.h"

namespace TransportLayer {

using kvcomml::KvcLog;
using kvcomml::kLogIop;
using kvcomml::kLogSerial;
using System::Threading::CMonitorLock;

namespace {

constexpr std::uint32_t kInQueueSize = 31744;
constexpr std::uint32_t kOutQueueSize = 8192;

// Cuts the pointer down to its low 32 bits, so the value is fit for log lines and cannot be turned
// back into a pointer.
unsigned HandleText(const plat::SerialPort* port) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(port));
}

}  // namespace

CSerialComm::CSerialComm(bool overlapped) : m_Overlapped(overlapped) {
  m_DevicePath[0] = u'\0';
  m_PortName[0] = u'\0';
  if (overlapped) {
    m_bufReadWrite = std::make_unique<CSerialBufferOverlapped>(this);
  } else {
    m_bufReadWrite = std::make_unique<CSerialBufferNonOverlapped>(this);
  }
}

// Holds the monitor throughout, which is why Close_ComTask is told that the lock is already taken.
// The buffer is deleted after the close, because the close still stops it and detaches the port
// from it.
CSerialComm::~CSerialComm() {
  KvcLog(kvcomml::kSevVerbose, kLogIop, "Detect", "IN CSerialComm::~CSerialComm");
  const std::uint64_t start = FBootTime();
  m_Monitor.Lock();
  m_Exiting.store(true);
  (void)Close_ComTask(true);
  const std::uint64_t closed = FBootTime();
  m_bufReadWrite.reset();
  m_Monitor.Unlock();
  const std::uint64_t end = FBootTime();
  KvcLog(kvcomml::kSevVerbose, kLogIop, "Detect",
         "OUT CSerialComm::~CSerialComm - Close_ComTask processing: %llu ms - delete m_bufReadWrite processing: %llu ms - "
         "overall processing: %llu ms",
         static_cast<unsigned long long>(closed - start), static_cast<unsigned long long>(end - closed),
         static_cast<unsigned long long>(end - start));
}

std::uint64_t CSerialComm::BytesRead() const { return m_bufReadWrite ? m_bufReadWrite->BytesRead() : 0; }
std::uint64_t CSerialComm::BytesWritten() const { return m_bufReadWrite ? m_bufReadWrite->BytesWritten() : 0; }

void CSerialComm::put_DevicePath(const char16_t* path) { CopyWideField(m_DevicePath, kPathCapacity, path); }
void CSerialComm::put_PortName(const char16_t* name) { CopyWideField(m_PortName, kPortNameCapacity, name); }
std::string CSerialComm::PortNameUtf8() const { return plat::WideToUtf8(m_PortName); }
std::string CSerialComm::DevicePathUtf8() const { return plat::WideToUtf8(m_DevicePath); }

// For "\\.\COM7" the four-character prefix is cut off, "COM7" is parsed and port 7 is opened. A
// name that does not parse, or a path of neither form, sets FileNotFound itself, so callers that
// read LastError() after a null result find a reason there.
std::unique_ptr<plat::SerialPort> CSerialComm::OpenDevice() const {
  const std::string path = DevicePathUtf8();
  constexpr std::string_view kDevicePrefix = "\\\\.\\";
  if (path.starts_with(kDevicePrefix)) {
    const auto number = plat::ComPortMap::ParseComName(std::string_view(path).substr(kDevicePrefix.size()));
    if (!number) {
      plat::SetLastError(plat::err::FileNotFound);
      return nullptr;
    }
    return plat::OpenComPort(*number);
  }
  if (path.starts_with('/')) return plat::OpenSerialDevice(path);
  plat::SetLastError(plat::err::FileNotFound);
  return nullptr;
}

void CSerialComm::EmptyQueues() {
  if (m_bufReadWrite) m_bufReadWrite->ClearBuffers();
}

// Works in three steps: reset and prepare under the monitor, open the device without it, then
// install and start under it again. Gives false when the port is already open here, when the
// object is being destroyed or when the device cannot be opened.
bool CSerialComm::Open_ComTask() {
  m_Monitor.Lock();
  if (m_State.load() == 1 || !m_bufReadWrite || m_Exiting.load()) {
    m_Monitor.Unlock();
    return false;
  }
  EmptyQueues();
  m_bufReadWrite->SetOpen(false);
  // The buffer must lose its pointer before m_Port is reset below, or it would keep the address of
  // a destroyed port.
  m_bufReadWrite->SetPort(nullptr);
  m_State.store(0);
  m_Port.reset();

  // Both fields at their maximum select the mode in which a read does not wait for its buffer to
  // fill; the constant below then limits only the wait for a first byte.
  m_WorkingTimeouts.readIntervalTimeout = plat::kMaxDword;
  m_WorkingTimeouts.readTotalTimeoutMultiplier = plat::kMaxDword;
  // A read returns as soon as bytes are there; with nothing there it waits
  // at most this long, so an idle reader wakes a few times a second instead
  // of a thousand (a stop cancels the wait).
  m_WorkingTimeouts.readTotalTimeoutConstant = kIdleReadWaitMs;
  // The limit grows with the size of the write: 4 096 bytes get 4096 * 5 + 300 = 20 780 ms.
  m_WorkingTimeouts.writeTotalTimeoutMultiplier = 5;
  m_WorkingTimeouts.writeTotalTimeoutConstant = 300;

  // Filled in completely here, so nothing a previous user left in these fields of the port
  // survives the open.
  plat::Dcb dcb;
  dcb.baudRate = m_BaudRate.load();
  dcb.binary = true;
  dcb.parityCheck = false;
  dcb.outxCtsFlow = false;
  dcb.outxDsrFlow = false;
  dcb.dtrControl = plat::Dcb::DtrEnable;
  dcb.dsrSensitivity = false;
  dcb.txContinueOnXoff = false;
  dcb.outX = false;
  dcb.inX = false;
  dcb.errorCharOn = false;
  // Zero bytes are data and must reach the reader.
  dcb.discardNull = false;
  dcb.rtsControl = plat::Dcb::RtsEnable;
  // With this on, a line error would end reads and writes until the error state is cleared.
  dcb.abortOnError = false;
  // The limits and the XON/XOFF characters have no effect while outX and inX are false.
  dcb.xonLim = 2048;
  dcb.xoffLim = 512;
  dcb.byteSize = 8;
  dcb.parity = plat::Dcb::NoParity;
  dcb.stopBits = plat::Dcb::OneStopBit;
  dcb.xonChar = 0x11;
  dcb.xoffChar = 0x13;
  dcb.errorChar = dcb.eofChar = dcb.evtChar = 0;
  m_Monitor.Unlock();

  std::unique_ptr<plat::SerialPort> port = OpenDevice();
  // Read at once, before logging or other calls can replace the code.
  const plat::ErrorCode openError = plat::LastError();

  CMonitorLock lock(m_Monitor);
  const std::string ctx = get_LogContext();
  // The monitor was free during OpenDevice, so the flag may have changed since the first test.
  // Nothing is installed yet; returning destroys the local port and so releases the device.
  if (m_Exiting.load()) {
    KvcLog(kvcomml::kSevWarning, kLogSerial, ctx.c_str(),
           "CSerialComm::Open_ComTask - CSerialComm exiting => cancel open process.");
    return false;
  }
  if (!port) {
    KvcLog(kvcomml::kSevError, kLogSerial, "Detect", "CSerialComm::Open_ComTask - Open port failed with error %d (this=%x)",
           static_cast<int>(openError), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    m_bufReadWrite->Stop();
    // Set again for the caller, since the logging and the stop above may have changed the last
    // error.
    plat::SetLastError(openError);
    return false;
  }
  // m_Port is the owner; the buffer gets a plain pointer that is valid until Close_ComTask
  // withdraws it.
  m_Port = std::move(port);
  m_bufReadWrite->SetPort(m_Port.get());
  // Close_ComTask writes these values back. A failure here, as with the other settings below, does
  // not stop the open.
  if (!m_Port->GetCommTimeouts(&m_SavedTimeouts)) {
    KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(), "CSerialComm::Open_ComTask - Error GetCommTimeouts()");
  }
  (void)m_Port->SetCommState(dcb);
  if (!m_Port->SetCommTimeouts(m_WorkingTimeouts)) {
    KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(), "CSerialComm::Open_ComTask - Error SetCommTimeouts()");
  }
  // The driver's queues are its own here (kInQueueSize, kOutQueueSize).
  (void)kInQueueSize;
  (void)kOutQueueSize;
  (void)m_Port->EscapeCommFunction(plat::escape::ResetDev);

  // State and open flag are set before Start, so the threads never begin on a buffer marked
  // closed.
  m_State.store(1);
  m_bufReadWrite->SetOpen(true);
  m_bufReadWrite->Start();
  (void)m_Port->PurgeComm(plat::purge::kAll);
  // The reader already runs and may have moved old bytes out of the driver before the purge, so
  // the queues are emptied after it.
  EmptyQueues();
  return true;
}

// Pass isLocked as true only when the calling thread holds the monitor. With false, the monitor is
// taken just for the counter and for the release of the port, so stopping the threads and waiting
// for the reader happen without it. Gives true only when this call closed an existing port.
bool CSerialComm::Close_ComTask(bool isLocked) {
  const std::string ctx = get_LogContext();
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "IN CSerialComm::Close_ComTask isLocked=%s, m_nCloseCount=%d",
         isLocked ? "true" : "false", static_cast<int>(m_nCloseCount.load()));
  std::int64_t count = 0;
  if (isLocked) {
    count = ++m_nCloseCount;
  } else {
    CMonitorLock lock(m_Monitor);
    count = ++m_nCloseCount;
  }
  // The first closer gets 1 and goes on; a second one gets 2 and leaves without touching the
  // counter. The first closer stores 0 at its end instead of counting down, which also wipes out
  // the refused calls.
  if (count > 1) {
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(),
           "OUT CSerialComm::Close_ComTask - another thread is closing the COM port.");
    return false;
  }
  if (m_State.load() == 0) {
    // Without this reset the next close would count 2 and be refused for good.
    m_nCloseCount.store(0);
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "OUT CSerialComm::Close_ComTask - port closed -> no job");
    return false;
  }
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "CSerialComm::Close_ComTask before stop Read/Write buffer.");
  // The threads are stopped before the purge and the setting changes below, which would otherwise
  // compete with reads and writes in progress.
  if (m_bufReadWrite) m_bufReadWrite->Stop();

  bool result = false;
  if (!m_Port) {
    KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(), "CSerialComm::Close_ComTask - port handle is not valid.");
  } else {
    const std::string port = PortNameUtf8();
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(),
           "CSerialComm::Close_ComTask - EscapeCommFunction(DTR|CTS) with CommPort=%s", port.c_str());
    (void)m_Port->EscapeCommFunction(plat::escape::ClrDtr);
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "CSerialComm::Close_ComTask - PurgeComm with CommPort=%s",
           port.c_str());
    (void)m_Port->PurgeComm(plat::purge::kAll);
    EmptyQueues();
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "CSerialComm::Close_ComTask - Before wait to kill thread.");
    // The wait is bounded: after two rounds the close goes on whether or not the reader has ended.
    // A reader that has already ended costs no delay.
    for (int i = 0; i < 2 && m_bufReadWrite && m_bufReadWrite->IsReaderRunning(); ++i) System::CCommTimer::myDelay(300, 1);
    if (!m_Port->SetCommTimeouts(m_SavedTimeouts)) {
      KvcLog(kvcomml::kSevError, kLogSerial, ctx.c_str(),
             "CSerialComm::Close_ComTask - error cannot restor Timeout values.");
    }
    // Read, changed and written back, so speed and framing stay as they were last set. When the
    // state cannot be read, the close simply goes on.
    plat::Dcb dcb;
    if (m_Port->GetCommState(&dcb)) {
      dcb.outxCtsFlow = true;
      dcb.dtrControl = plat::Dcb::DtrEnable;
      dcb.rtsControl = plat::Dcb::RtsHandshake;
      KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "CSerialComm::Close_ComTask - Enable DTR/RTS for Marvo");
      (void)m_Port->SetCommState(dcb);
    }
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(),
           "CSerialComm::Close_ComTask - Before close handle locker isLocked=%s", isLocked ? "true" : "false");
    {
      if (!isLocked) m_Monitor.Lock();
      KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "CSerialComm::Close_ComTask - before close handle %d",
             static_cast<int>(HandleText(m_Port.get())));
      // Detached first, so the buffer does not hold a pointer to the port destroyed in the next
      // lines.
      if (m_bufReadWrite) m_bufReadWrite->SetPort(nullptr);
      m_Port->Close();
      m_Port.reset();
      m_State.store(0);
      if (!isLocked) m_Monitor.Unlock();
    }
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(),
           "CSerialComm::Close_ComTask - After close handle locker isLocked=%s", isLocked ? "true" : "false");
    if (m_bufReadWrite) m_bufReadWrite->SetOpen(false);
    result = true;
  }
  // Reached with and without a port. After a normal close m_Port is already empty and only the
  // resets matter; they leave the object ready for another open and the counter free for another
  // close.
  if (m_bufReadWrite) m_bufReadWrite->SetPort(nullptr);
  if (m_Port) {
    m_Port->Close();
    m_Port.reset();
  }
  m_State.store(0);
  m_nCloseCount.store(0);
  return result;
}

// On a closed port the speed is only stored, for the next Open_ComTask to apply. On an open port
// it is changed at once, with 0 replaced by kDefaultBaudRate.
void CSerialComm::set_SerialSpeed(std::uint32_t speed) {
  CMonitorLock lock(m_Monitor);
  const std::string ctx = get_LogContext();
  if (m_State.load() != 1 || !m_Port) {
    KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(), "CSerialComm::set_SerialSpeed - Store baudrate: %ld",
           static_cast<long>(speed));
    m_BaudRate.store(speed);
    return;
  }
  if (speed == 0) speed = kDefaultBaudRate;
  KvcLog(kvcomml::kSevVerbose, kLogSerial, ctx.c_str(),
         "CSerialComm::set_SerialSpeed - Change baudrate to %ld for the port Handle=%X", static_cast<long>(speed),
         HandleText(m_Port.get()));
  plat::Dcb dcb;
  if (m_Port->GetCommState(&dcb)) {
    dcb.baudRate = speed;
    if (m_Port->SetCommState(dcb)) {
      // Stored only after the port has accepted the speed; if either call fails, get_SerialSpeed
      // keeps reporting the previous one.
      m_BaudRate.store(speed);
      return;
    }
  }
  KvcLog(kvcomml::kSevWarning, kLogSerial, ctx.c_str(), "CSerialComm::set_SerialSpeed - cannot set the speed to %d",
         static_cast<int>(speed));
}

// The monitor is held from the read to the write, so two setters running at once cannot undo each
// other's fields. `change` edits the current settings in place, and what it leaves alone is
// written back as read. Gives false without a port or when reading or writing the settings fails;
// `who` serves only the log line.
template <class Change>
bool CSerialComm::ChangeDcb(const char* who, Change change) {
  CMonitorLock lock(m_Monitor);
  if (!m_Port) {
    KvcLog(kvcomml::kSevError, kLogSerial, get_LogContext().c_str(), "CSerialComm::%s - The port handle is invalid (%X)",
           who, 0u);
    return false;
  }
  plat::Dcb dcb;
  if (!m_Port->GetCommState(&dcb)) return false;
  change(dcb);
  return m_Port->SetCommState(dcb);
}

bool CSerialComm::Set_DTR(bool on) {
  return ChangeDcb("Set_DTR", [on](plat::Dcb& dcb) { dcb.dtrControl = on ? plat::Dcb::DtrEnable : plat::Dcb::DtrDisable; });
}

// Switching off leaves RTS raised rather than dropped. Software flow control is turned off in both
// cases, so call this before Set_XON_XOFF when both kinds are wanted.
bool CSerialComm::Set_RTS_CTS(bool on) {
  return ChangeDcb("Set_RTS_CTS", [on](plat::Dcb& dcb) {
    dcb.outxCtsFlow = on;
    dcb.rtsControl = on ? plat::Dcb::RtsHandshake : plat::Dcb::RtsEnable;
    dcb.outX = false;
    dcb.inX = false;
    dcb.xonLim = 2048;
    dcb.xoffLim = 512;
  });
}

// With keepRtsCts the hardware flow control stays as it is: Set_RTS_CTS(true) followed by
// Set_XON_XOFF(true, true) leaves both on, while the reverse order ends with RTS/CTS alone.
bool CSerialComm::Set_XON_XOFF(bool on, bool keepRtsCts) {
  return ChangeDcb("Set_XON_XOFF", [on, keepRtsCts](plat::Dcb& dcb) {
    if (!keepRtsCts) {
      dcb.outxCtsFlow = false;
      dcb.rtsControl = plat::Dcb::RtsEnable;
    }
    // Sending goes on after this side has itself asked the device to pause.
    dcb.txContinueOnXoff = true;
    dcb.outX = on;
    dcb.inX = on;
    dcb.xonChar = 0x11;
    dcb.xoffChar = 0x13;
    dcb.xonLim = 31232;
    dcb.xoffLim = 30720;
  });
}

// False has three causes the caller cannot tell apart: no port, a failed status query, or CTS low.
bool CSerialComm::Get_CTS() {
  CMonitorLock lock(m_Monitor);
  if (!m_Port) {
    KvcLog(kvcomml::kSevError, kLogSerial, get_LogContext().c_str(), "CSerialComm::Get_CTS - The port handle is invalid (%X)",
           0u);
    return false;
  }
  std::uint32_t status = 0;
  return m_Port->GetCommModemStatus(&status) && (status & plat::modem::CtsOn) != 0;
}

// Opens the device for the probe only, raises DTR and RTS, and takes CTS as the sign that
// something is connected. It sends no bytes.
int CSerialComm::IsModemReady() {
  if (m_State.load() == 1) return kProbeOpenHere;
  std::unique_ptr<plat::SerialPort> port = OpenDevice();
  if (!port) {
    const plat::ErrorCode error = plat::LastError();
    KvcLog(kvcomml::kSevWarning, kLogSerial, "Detect", "CSerialComm::IsModemReady - Open port failed with error %d",
           static_cast<int>(error));
    // These two errors mean that the device exists but someone holds it; any other error counts as
    // a failed open.
    return error == plat::err::AccessDenied || error == plat::err::SharingViolation ? kProbeInUse : kProbeOpenFailed;
  }
  plat::Dcb dcb;
  if (port->GetCommState(&dcb)) {
    dcb.dtrControl = plat::Dcb::DtrEnable;
    dcb.rtsControl = plat::Dcb::RtsEnable;
    (void)port->SetCommState(dcb);
  }
  // Gives the device time to answer the raised lines before CTS is read.
  System::CCommTimer::myDelay(100, 0);
  std::uint32_t status = 0;
  const bool cts = port->GetCommModemStatus(&status) && (status & plat::modem::CtsOn) != 0;
  port->Close();
  return cts ? kProbeSignal : kProbeNoSignal;
}

// Works without the monitor. When the exchange fails, `last` is reloaded and the time test runs
// again, so of two threads asking at the same tick one stores it and gets true, and the other
// finds a difference of 0 and gets false.
bool CSerialComm::TransferExitDue() {
  // Never 0 once taken, so a port tried at the clock's first tick still waits.
  const std::uint64_t now = std::max<std::uint64_t>(plat::TickCount64(), 1);
  std::uint64_t last = m_TransferLeftAt.load();
  do {
    if (last != 0 && now - last < kTransferRetryMs) return false;
  } while (!m_TransferLeftAt.compare_exchange_weak(last, now));
  return true;
}

bool CSerialComm::LooksEmpty(std::span<const std::uint32_t> speeds) {
  if (m_State.load() == 1) return false;
  std::unique_ptr<plat::SerialPort> port = OpenDevice();
  if (!port) return false;
  bool empty = plat::LooksEmpty(*port, speeds, plat::kEmptyPortWaitMs);
  // Asked only after a probe without an answer, so a port that answers does not use up its
  // attempt.
  if (empty && TransferExitDue()) {
    // A phone whose last host went away in the middle of an object write
    // takes every "AT" as data and looks empty for ever. Once for the
    // port, and again after kTransferRetryMs of silence, the transfer is
    // left as a data state is (a DTR drop where the port has the line, the
    // escape between guard times of silence) and the port is probed again.
    KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "Detect",
           "CSerialComm::LooksEmpty - nothing answers: leave a transfer left open, then probe again");
    LeaveTransfer({.setDtr = [&](bool high) {
                     return port->EscapeCommFunction(high ? plat::escape::SetDtr : plat::escape::ClrDtr);
                   },
                   .afterDtr =
                       [&] {
                         // The escape is to go out at the first probe speed, and with flow control
                         // off, so that a low CTS or DSR or a received XOFF cannot hold it back.
                         // With no speeds given, the settings stay as they are.
                         plat::Dcb dcb;
                         if (port->GetCommState(&dcb) && !speeds.empty()) {
                           dcb.baudRate = speeds.front();
                           dcb.outxCtsFlow = false;
                           dcb.outxDsrFlow = false;
                           dcb.outX = false;
                           (void)port->SetCommState(dcb);
                         }
                       },
                   .write =
                       [&](std::string_view bytes) {
                         // The count is not looked at; the second probe shows whether the escape
                         // helped.
                         std::uint32_t written = 0;
                         (void)port->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
                       }});
    // What the phone answered to the end of its transfer; the escape
    // itself must not be thrown away unsent.
    (void)port->PurgeComm(plat::purge::RxAbort | plat::purge::RxClear);
    // This result replaces the first one, so a phone that answers once its transfer is left makes
    // the port count as occupied.
    empty = plat::LooksEmpty(*port, speeds, plat::kEmptyPortWaitMs);
  }
  port->Close();
  return empty;
}

// The driver is purged before the queues, since the running reader could otherwise refill an
// emptied queue with old driver bytes. Without a port the queues are left untouched.
void CSerialComm::ClearBuffers() {
  CMonitorLock lock(m_Monitor);
  if (!m_Port) {
    KvcLog(kvcomml::kSevError, kLogSerial, get_LogContext().c_str(),
           "CSerialComm::ClearBuffers - The port handle is invalid (%X)", 0u);
    return;
  }
  (void)m_Port->PurgeComm(plat::purge::kAll);
  EmptyQueues();
}

}  // namespace TransportLayer
