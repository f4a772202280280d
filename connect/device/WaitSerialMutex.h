#pragma once
// CWaitSerialMutex: the connection manager's side of the port lock between
// programs. Before it opens a COM port (for the current line or a detection
// job), the connection manager waits a little for the suite's device
// communication library, which holds the port's mutex while it uses the port
// and stamps the time it last took a port into a shared 8-byte block:
//   mapping "ZRQ_COMCheck"    the owner's stamp: 64-bit milliseconds of the
//                             machine's boot-time clock, little-endian; never
//                             with a "Global\" prefix
//   mutex "Global\ZRQ_COM<n>" the port's lock ("ZRQ_COM<n>" when the suite
//                             runs as a system before Windows 2000,
//                             platform/core/SystemVersion.h)
//
//   CWaitSerialMutex waiter(log, 3);
//   waiter.Wait(5000, 300000);   // then open COM3, whatever it answered
//
// Wait answers 1 when the owner's mutex was obtained within the wait time:
// free, released by its owner, or left abandoned by an owner that died
// holding it (as good as released). The waiter then holds it for one second
// and releases it exactly once; it never keeps it. 0 in every other case: no
// stamp block (no owner running), a block of another size than a stamp's or
// a stamp at least the age limit old or in the future ("Mutex time has
// expired": the owner is gone), no mutex, or the wait time passed. A 0 is
// no error for the caller, who opens the port all the same: the port's
// exclusive open is what keeps two programs off one port.
//
// The mutex is waited for in slices of 200 ms, wait / 200 + 1 of them (26
// for 5000 ms, 1 below 200 ms); before each slice the calling thread's
// waiting window messages are dispatched so its windows stay alive. Every
// wait and the pause are platform waits (virtual time in tests). Steps are
// traced at level T 2; failing system calls as string 10000 at W 2.
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"

namespace nuvgprs {

class CWaitSerialMutex {
 public:
  static constexpr std::string_view kMappingName = "ZRQ_COMCheck";
  static constexpr std::string_view kMutexBaseName = "ZRQ_COM";
  static constexpr std::string_view kGlobalPrefix = "Global\\";
  static constexpr std::uint32_t kSliceMs = 200;
  static constexpr std::uint32_t kHoldMs = 1000;
  // What every caller of the connection manager waits, and the stamp age
  // after which the owner counts as gone.
  static constexpr std::uint32_t kWaitMs = 5000;
  static constexpr std::uint32_t kMaxStampAgeMs = 300000;

  // The global prefix flag comes from the system version in force now.
  CWaitSerialMutex(CLogClient* log, std::uint32_t port);
  virtual ~CWaitSerialMutex() = default;

  int Wait(std::string_view mappingName, std::string_view mutexBaseName, std::uint32_t waitMs,
           std::uint32_t maxStampAgeMs);
  int Wait(std::uint32_t waitMs, std::uint32_t maxStampAgeMs) {
    return Wait(kMappingName, kMutexBaseName, waitMs, maxStampAgeMs);
  }

  // "%s%s%d": the global prefix when the flag is set, the base name, the port.
  [[nodiscard]] std::string MutexName(std::string_view baseName) const;
  [[nodiscard]] bool globalPrefix() const noexcept { return globalPrefix_ != 0; }

  // The machine-wide 64-bit millisecond clock the owner's stamps are taken on
  // (the boot-time clock, so the value is the same in every process and never
  // wraps).
  [[nodiscard]] static std::uint64_t GetTick64();

 private:
  // Whether the stamp says the owner is alive; logs why not.
  [[nodiscard]] bool StampIsFresh(std::string_view mappingName, std::uint32_t maxStampAgeMs) const;
  void LogCallFailure(std::string_view function, std::uint32_t error) const;

  std::uint32_t globalPrefix_;
  std::uint32_t port_;
  CLogClient* log_;
};

}  // namespace nuvgprs
