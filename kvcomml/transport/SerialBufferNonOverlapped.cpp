/*
 * Serves a port with a single thread that reads first and then writes in each pass. Read errors
 * other than a lost device do not end the loop, which runs until the port is closed, a stop is
 * asked for or the device is gone.
 */
#include "kvcomml/transport/SerialBufferNonOverlapped.h"

#include <vector>

#include "commserver/frameworklib/CommTimer.h"
#include "kvcomml/KvcLog.h"
#include "platform/core/Errors.h"
#include "platform/serial/SerialPort.h"

namespace TransportLayer {

std::atomic<std::uint32_t> CSerialBufferNonOverlapped::s_LargestRead{0};

// Stop has to run here, while this class's Abort can still be called.
CSerialBufferNonOverlapped::~CSerialBufferNonOverlapped() { Stop(); }

void CSerialBufferNonOverlapped::SetThreadName() {
  if (m_Thread) m_Thread->SetName("SER_NOV_RW");
}

void CSerialBufferNonOverlapped::Run() {
  m_Running.store(true);
  std::vector<unsigned char> in(kReadChunk);
  std::vector<unsigned char> out(kWriteChunk);
  while (IsOpen()) {
    System::CCommTimer::myDelay(1, 0);
    if (m_Stop.load()) break;
    plat::SerialPort* port = Port();
    if (port == nullptr) continue;
    std::uint32_t errors = 0;
    plat::ComStat stat;
    if (!port->ClearCommError(&errors, &stat)) {
      if (plat::LastError() == plat::err::DeviceNotConnected) {
        MarkPortLost();
        break;
      }
      continue;
    }
    std::uint32_t got = 0;
    const bool read = port->Read(in.data(), kReadChunk, &got);
    // Delivered before the result is checked, so bytes that came with a failing read are kept.
    if (got > 0) Deliver(in.data(), got, s_LargestRead);
    if (!read && plat::LastError() == plat::err::DeviceNotConnected) {
      MarkPortLost();
      break;
    }
    // Only what was written leaves the queue: if the port takes 1000 of 4096 copied bytes, the
    // other 3096 are copied again in a later pass.
    if (OutSize() > 0 && stat.outQueue == 0) {
      const std::uint32_t n = OutCopy(out.data(), kWriteChunk);
      std::uint32_t written = 0;
      (void)port->Write(out.data(), n, &written);
      if (written > 0) {
        HexTrace("WRITE", out.data(), written);
        CountWritten(written);
        OutRemove(written);
      }
    }
  }
  m_Running.store(false);
}

bool CSerialBufferNonOverlapped::Abort() {
  m_Stop.store(true);
  // A write in progress ends at once instead of at its time-out.
  for (int i = 0; i < 200 && m_Running.load(); ++i) {
    if (plat::SerialPort* port = Port()) port->CancelIo();
    System::CCommTimer::myDelay(1, 0);
  }
  return !m_Running.load();
}

}  // namespace TransportLayer
