/*
 * WaitForPort supplies the fixed names and Wait does the work in two stages. OwnerAlive first
 * reads a time stamp from a shared mapping; only a fresh stamp leads on to the named mutex, which
 * is then waited for in slices while the thread's messages are pumped. The mutex name comes from
 * global_ and port_, which the constructor sets, so it must match the name the owner builds for
 * the same port.
 */
#include "phonemanager/access/transport/WaitSerialMutex.h"

#include <bit>
#include <cstring>
#include <optional>

#include "phonemanager/access/transport/PumpMessages.h"
#include "phonemanager/access/transport/SystemVersion.h"
#include "phonemanager/access/transport/TransportStrings.h"
#include "platform/clock/Clock.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/messages/Messages.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Copies the bytes because the address need not be aligned for a 64-bit read. The caller must have
// checked that eight bytes are there.
std::uint64_t LittleEndian64(const void* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

}  // namespace

CWaitSerialMutex::CWaitSerialMutex(nuvgprs::CLogClient* log, std::int32_t port)
    : global_(SystemVersion::Current().IsNt5OrLater() ? 1 : 0), port_(port), log_(log) {}

std::uint64_t CWaitSerialMutex::GetTick64() { return plat::TickCount64(); }

std::string CWaitSerialMutex::MutexName(std::string_view prefix) const {
  return plat::Format("%s%s%d", global_ ? kGlobalPrefix : std::string_view(""), prefix, port_);
}

void CWaitSerialMutex::LogFailure(std::string_view function, std::uint32_t error) const {
  nuvgprs::LogTraceResError(log_, 'W', 1, transport_strings::kErrorMethod, error, "CWaitSerialMutex::Wait", function);
}

bool CWaitSerialMutex::OwnerAlive(std::string_view mappingName, std::uint32_t stampLimitMs) const {
  auto mapping = plat::NamedFileMapping::Open(mappingName, plat::NamedFileMapping::Access::Read);
  if (!mapping) {
    LogFailure("OpenFileMapping", plat::LastError());
    return false;
  }
  plat::MappedView view = mapping->Map(plat::NamedFileMapping::Access::Read);
  if (!view || view.size() < sizeof(std::uint64_t)) {
    // A block too small for a stamp was not made by an owner.
    LogFailure("MapViewOfFile", view ? plat::err::InvalidData : plat::LastError());
    return false;
  }
  const std::uint64_t stamp = LittleEndian64(view.data());
  // The subtraction is unsigned: a stamp of 4001 read at 4000 wraps to 2^64 - 1, above any 32-bit
  // limit.
  const std::uint64_t age = GetTick64() - stamp;  // a stamp in the future counts as very old
  if (age >= stampLimitMs) {
    nuvgprs::LogTrace(log_, 'W', 1, "Mutex time has expired");
    return false;
  }
  return true;
}

int CWaitSerialMutex::Wait(std::string_view mappingName, std::string_view prefix, std::uint32_t waitMs,
                           std::uint32_t stampLimitMs) {
  nuvgprs::LogTrace(log_, 'T', 1, "CWaitSerialMutex::Wait on %s for %s", mappingName, prefix);
  if (!OwnerAlive(mappingName, stampLimitMs)) return 0;

  const std::string name = MutexName(prefix);
  auto mutex = plat::NamedMutex::Open(name);
  if (!mutex) {
    LogFailure("OpenMutex", plat::LastError());
    return 0;
  }
  nuvgprs::LogTrace(log_, 'T', 1, "Begin wait for for mutex %s", name);
  // Integer division: 5000 ms gives 25, and the loop below then waits at most 26 times. A wait of
  // 0 still makes one try of 200 ms.
  const std::uint32_t slices = waitMs / kSliceMs;
  std::optional<int> quit;
  std::uint32_t obtained = 0;
  for (std::uint32_t slice = 0;; ++slice) {
    PumpThreadMessages(quit);
    const plat::WaitResult r = mutex->Wait(kSliceMs);
    // An abandoned mutex is owned by the waiter just like a signaled one, so both must reach the
    // release below.
    if (r == plat::kWaitObject0 || r == plat::kWaitAbandoned0) {
      nuvgprs::LogTrace(log_, 'T', 1, "Mutex %s signaled", name);
      ++obtained;
      // Still holding the mutex here; no messages are pumped during this second.
      plat::Sleep(kHoldMs);
      break;
    }
    if (r == plat::kWaitFailed) {
      LogFailure("WaitForSingleObject", plat::LastError());
      break;
    }
    if (slice >= slices) break;
  }
  const int result = obtained > 0 ? 1 : 0;
  for (; obtained > 0; --obtained) {
    if (!mutex->Release()) LogFailure("ReleaseMutex", plat::LastError());
  }
  mutex.reset();
  // Posted only after the loop, since an earlier post would be picked up again by the next pump.
  if (quit) plat::PostQuitMessage(*quit);
  nuvgprs::LogTrace(log_, 'T', 1, "End wait for for mutex %s", name);
  return result;
}

int CWaitSerialMutex::WaitForPort(std::uint32_t waitMs, std::uint32_t stampLimitMs) {
  return Wait(kMappingName, kMutexPrefix, waitMs, stampLimitMs);
}

}  // namespace dravinsel
