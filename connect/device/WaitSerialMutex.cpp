#include "connect/device/WaitSerialMutex.h"

#include <bit>
#include <cstring>

#include "connect/device/DeviceStrings.h"
#include "connect/network/MessagePump.h"
#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/core/SystemVersion.h"
#include "platform/ipc/MappedView.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

constexpr const char* kWaitMethod = "CWaitSerialMutex::Wait";

std::uint64_t StampFromBytes(const void* bytes) {
  std::uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

}  // namespace

CWaitSerialMutex::CWaitSerialMutex(CLogClient* log, std::uint32_t port)
    : globalPrefix_(plat::SystemVersion::Current().IsNt5OrLater() ? 1 : 0), port_(port), log_(log) {}

std::uint64_t CWaitSerialMutex::GetTick64() { return plat::TickCount64(); }

std::string CWaitSerialMutex::MutexName(std::string_view baseName) const {
  return plat::Format("%s%s%d", globalPrefix_ != 0 ? kGlobalPrefix : std::string_view(""), baseName,
                      static_cast<int>(port_));
}

void CWaitSerialMutex::LogCallFailure(std::string_view function, std::uint32_t error) const {
  LogTraceResError(log_, 'W', 2, device_strings::kErrorMethod, error, kWaitMethod, function);
}

bool CWaitSerialMutex::StampIsFresh(std::string_view mappingName, std::uint32_t maxStampAgeMs) const {
  // The block is opened under its plain name, never with the global prefix.
  auto mapping = plat::NamedFileMapping::Open(mappingName, plat::NamedFileMapping::Access::Read);
  if (!mapping) {
    LogCallFailure("OpenFileMapping", plat::LastError());
    return false;
  }
  plat::MappedView view = mapping->Map(plat::NamedFileMapping::Access::Read);
  if (!view) {
    LogCallFailure("MapViewOfFile", plat::LastError());
    return false;
  }
  // A block of another size was not made by the lock's owner: no stamp to
  // trust, so the owner counts as gone, like one whose stamp is too old.
  const bool isStamp = view.size() == sizeof(std::uint64_t);
  const std::uint64_t age = isStamp ? GetTick64() - StampFromBytes(view.data()) : 0;
  // Unsigned: a stamp in the future is very old.
  const bool fresh = isStamp && age < maxStampAgeMs;
  if (!fresh) LogTrace(log_, 'T', 2, "Mutex time has expired");
  return fresh;
}

int CWaitSerialMutex::Wait(std::string_view mappingName, std::string_view mutexBaseName, std::uint32_t waitMs,
                           std::uint32_t maxStampAgeMs) {
  LogTrace(log_, 'T', 2, "CWaitSerialMutex::Wait on %s for %s", mappingName, mutexBaseName);
  if (!StampIsFresh(mappingName, maxStampAgeMs)) return 0;

  const std::string name = MutexName(mutexBaseName);
  auto mutex = plat::NamedMutex::Open(name);
  if (!mutex) {
    LogCallFailure("OpenMutex", plat::LastError());
    return 0;
  }
  LogTrace(log_, 'T', 2, "Begin wait for for mutex %s", name);
  const std::uint32_t slices = waitMs / kSliceMs;
  bool obtained = false;
  for (std::uint32_t slice = 0; slice <= slices; ++slice) {
    (void)PumpAllWaitingMessages();
    const plat::WaitResult r = mutex->Wait(kSliceMs);
    // An owner that died holding the mutex left it to us: as good as a
    // release. Either way this wait took it once and gives it back once.
    if (r == plat::kWaitObject0 || r == plat::kWaitAbandoned0) {
      LogTrace(log_, 'T', 2, "Mutex %s signaled", name);
      obtained = true;
      plat::Sleep(kHoldMs);
      break;
    }
    if (r == plat::kWaitFailed) {
      LogCallFailure("WaitForSingleObject", plat::LastError());
      break;
    }
  }
  if (obtained && !mutex->Release()) LogCallFailure("ReleaseMutex", plat::LastError());
  mutex.reset();
  LogTrace(log_, 'T', 2, "End wait for for mutex %s", name);
  return obtained ? 1 : 0;
}

}  // namespace nuvgprs
