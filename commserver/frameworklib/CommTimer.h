#pragma once
// CCommTimer: the delay of the library stack and its time-out constants.
//
// myDelay(ms, pump) returns once `ms` milliseconds of the platform clock have
// passed (at once for 0). It sleeps meanwhile instead of spinning; with the
// pump flag set it waits on the calling thread's message queue and removes
// and dispatches each message that comes, so the thread's windows stay
// responsive. A quit request taken from the queue on the way is put back, so
// the caller's own message loop still ends.
//
// A CCommTimer object starts a 100 ms timer on the creating thread (it fires
// only while that thread dispatches messages) that writes "tick" to the log
// at verbose severity; Change stores a period and a time-out flag, which
// IsTimeOut returns.
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System {

class KVFRMKL_API CCommTimer {
 public:
  // Time-outs in units of 100 ms.
  static constexpr std::uint32_t TIMEOUT_1SEC = 10;
  static constexpr std::uint32_t TIMEOUT_2SEC = 20;
  static constexpr std::uint32_t TIMEOUT_3SEC = 30;
  static constexpr std::uint32_t TIMEOUT_5SEC = 50;
  static constexpr std::uint32_t TIMEOUT_7SEC = 70;
  static constexpr std::uint32_t TIMEOUT_10SEC = 100;
  static constexpr std::uint32_t TIMEOUT_20SEC = 200;
  static constexpr std::uint32_t TIMEOUT_30SEC = 300;
  static constexpr std::uint32_t TIMEOUT_1MIN = 600;
  static constexpr std::uint32_t TIMEOUT_2MIN = 1200;
  static constexpr std::uint32_t TIMEOUT_3MIN = 1800;
  static constexpr std::uint32_t TIMEOUT_4MIN = 2400;
  static constexpr std::uint32_t TIMEOUT_5MIN = 3000;

  CCommTimer();
  ~CCommTimer();
  CCommTimer(const CCommTimer&) = delete;
  CCommTimer& operator=(const CCommTimer&) = delete;

  static void myDelay(std::uint32_t ms, int pump);

  void Change(std::uint32_t period, int timeOut);
  [[nodiscard]] int IsTimeOut() const { return m_bTimeOut; }
  [[nodiscard]] std::uint32_t Period() const { return m_Period; }

 private:
  std::uint32_t m_Reserved = 0;
  int m_bTimeOut = 0;
  std::uint32_t m_Period = 0;
  std::uintptr_t m_TimerId = 0;
  std::uint64_t m_Window = 0;
};

}  // namespace System
