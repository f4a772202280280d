#pragma once
// CWaitSerialMutex: the phone manager's side of the port lock between
// programs. Before it opens a COM port, the phone manager waits a little for
// the device communication library, which holds the port's mutex while it
// uses the port and stamps the time of its latest port use into a shared
// 8-byte block:
//   mapping "ZRQ_COMCheck"   the owner's stamp, 64-bit milliseconds of the
//                            machine's boot-time clock, little-endian
//   mutex "Global\ZRQ_COM<n>" the port's lock ("ZRQ_COM<n>" on systems before
//                            Windows 2000, see SystemVersion.h)
//
//   CWaitSerialMutex waiter(log, 3);
//   waiter.WaitForPort(5000, 300000);   // then open COM3, whatever it said
//
// Wait() answers 1 when the owner's mutex came free within the wait (also
// when its owner died holding it, which is as good), 0 otherwise: no stamp
// block (no owner ever ran), a stamp at least the limit old or not readable
// (the owner is gone), no mutex, or the wait time passed. A 1 means the
// waiter held the mutex for one second and let it go again; it never keeps
// it. A 0 is no error for the caller: the port's exclusive open is what
// keeps two programs off one port.
//
// While it waits (in slices of 200 ms, wait / 200 + 1 at most) the calling
// thread's window messages are handled, so its windows stay responsive; a
// quit request met on the way is posted again afterwards for the thread's
// own loop. Stamp and waiter both read the machine-wide boot-time clock
// (plat::TickCount64), so a stamp is comparable from any process. Every wait
// is a platform wait (virtual time in tests). Failures of system calls are
// traced as string 10000 and stop nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"

namespace dravinsel {

class CWaitSerialMutex {
 public:
  static constexpr std::string_view kMappingName = "ZRQ_COMCheck";
  static constexpr std::string_view kMutexPrefix = "ZRQ_COM";
  static constexpr std::string_view kGlobalPrefix = "Global\\";
  static constexpr std::uint32_t kSliceMs = 200;
  static constexpr std::uint32_t kHoldMs = 1000;

  // The global flag comes from the system version in force now.
  CWaitSerialMutex(nuvgprs::CLogClient* log, std::int32_t port);
  virtual ~CWaitSerialMutex() = default;

  int Wait(std::string_view mappingName, std::string_view prefix, std::uint32_t waitMs, std::uint32_t stampLimitMs);
  int WaitForPort(std::uint32_t waitMs, std::uint32_t stampLimitMs);

  // "Global\" (when the flag is set), the prefix and the port number.
  [[nodiscard]] std::string MutexName(std::string_view prefix) const;
  [[nodiscard]] bool global() const noexcept { return global_ != 0; }

  // The machine-wide 64-bit millisecond clock the stamps are taken on.
  [[nodiscard]] static std::uint64_t GetTick64();

 private:
  // Whether the stamp block shows a live owner.
  [[nodiscard]] bool OwnerAlive(std::string_view mappingName, std::uint32_t stampLimitMs) const;
  void LogFailure(std::string_view function, std::uint32_t error) const;

  std::int32_t global_;
  std::int32_t port_;
  nuvgprs::CLogClient* log_;
};

}  // namespace dravinsel
