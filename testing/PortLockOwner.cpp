/*
 * Plays the owner of a port by holding a named mutex and writing a 64-bit stamp into a shared
 * mapping. Locking takes the mutex before it stamps; unlocking gives up the mutex alone, so this
 * object's mapping stays open for later stamps.
 */
#include "testing/PortLockOwner.h"

#include <bit>
#include <cstring>

#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"

namespace nuvtest {

PortLockOwner::PortLockOwner(std::int32_t port, bool globalPrefix) : port_(port), globalPrefix_(globalPrefix) {}

PortLockOwner::~PortLockOwner() { Unlock(); }

std::string PortLockOwner::MutexName() const {
  return std::string(globalPrefix_ ? "Global\\" : "") + "ZRQ_COM" + std::to_string(port_);
}

bool PortLockOwner::Stamp(std::optional<std::uint64_t> stamp) {
  if (!view_) {
    mapping_ = plat::NamedFileMapping::Create("ZRQ_COMCheck", sizeof(std::uint64_t));
    if (!mapping_) return false;
    view_ = mapping_->Map(plat::NamedFileMapping::Access::ReadWrite);
    if (!view_ || view_.size() < sizeof(std::uint64_t)) return false;
  }
  std::uint64_t value = stamp.value_or(plat::TickCount64());
  // The stored bytes are little-endian on either kind of host: a stamp of 1 is 01 and then seven
  // zero bytes.
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(view_.data(), &value, sizeof value);
  return true;
}

bool PortLockOwner::Lock(std::optional<std::uint64_t> stamp) {
  if (mutex_) return false;
  mutex_ = plat::NamedMutex::Create(MutexName(), true);
  if (!mutex_) return false;
  // Create can also open another holder's mutex, so that handle is dropped before the error is
  // set.
  if (mutex_->AlreadyExisted()) {
    mutex_.reset();
    plat::SetLastError(plat::err::AlreadyExists);
    return false;
  }
  return Stamp(stamp);
}

bool PortLockOwner::Unlock() {
  if (!mutex_) return false;
  const bool released = mutex_->Release();
  mutex_.reset();
  return released;
}

}  // namespace nuvtest
