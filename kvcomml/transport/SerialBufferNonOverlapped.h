#pragma once
// CSerialBufferNonOverlapped: the serial buffer with one thread
// ("SER_NOV_RW") doing plain reads and writes, for a port object made without
// the overlapped flag. Each pass: sleep 1 ms; read what is there (up to
// 30 720 bytes); then, when bytes wait and the driver's output queue is
// empty, write up to 4 096 from the front of the queue. A device that went
// away marks the port lost and ends the thread.
#include <atomic>
#include <cstdint>

#include "kvcomml/transport/SerialBufferBase.h"

namespace TransportLayer {

class CSerialBufferNonOverlapped : public CSerialBufferBase {
 public:
  explicit CSerialBufferNonOverlapped(CSerialComm* owner) : CSerialBufferBase(owner) {}
  ~CSerialBufferNonOverlapped() override;

  void Run() override;
  bool Abort() override;
  void SetThreadName() override;

  static std::atomic<std::uint32_t> s_LargestRead;
};

}  // namespace TransportLayer
