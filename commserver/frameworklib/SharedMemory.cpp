/*
 * Gives processes a common block of memory by name, guarded by a named mutex. The constructor
 * opens or creates the mapping, then the mutex, then the view; the data pointer is set only when
 * all three exist, otherwise what was made is undone and the error kept. Lock and Unlock count
 * nested use and must be paired. The count belongs to this object, the mutex to all users of the
 * name.
 */
#include "commserver/frameworklib/SharedMemory.h"

#include <limits>

#include "commserver/frameworklib/Debug.h"
#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/ipc/MappedView.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/text/Unicode.h"

namespace System::RPC {

std::u16string SharedMemory::CutName(const char16_t* name) {
  std::u16string cut = name ? std::u16string(name) : std::u16string();
  if (cut.size() > kMaxNameLength) {
    cut.resize(kMaxNameLength);
    // Never keep half of a character that needs two units.
    if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
  }
  return cut;
}

std::string SharedMemory::MappingName(const char16_t* name) { return plat::WideToUtf8(CutName(name)); }

// The constructor builds the same name by hand, so the two must change together. The suffix is
// added after the cut and is therefore kept whole.
std::string SharedMemory::MutexName(const char16_t* name) { return MappingName(name) + "_mtx"; }

SharedMemory::SharedMemory(const char16_t* name, std::uint32_t size) : m_Name(CutName(name)), m_Size(size) {
  const std::string mappingName = plat::WideToUtf8(m_Name);
  // An existing region is opened whatever size was asked for; only a new one
  // needs a size.
  m_Mapping = plat::NamedFileMapping::Open(mappingName, plat::NamedFileMapping::Access::ReadWrite);
  // Only a missing region leads to creation; any other error from Open is kept for the caller.
  if (!m_Mapping && plat::LastError() == plat::err::FileNotFound) m_Mapping = plat::NamedFileMapping::Create(mappingName, size);
  if (!m_Mapping) {
    m_LastError = static_cast<std::int32_t>(plat::LastError());
    return;
  }
  // An existing region keeps the size its creator gave it.
  const std::size_t actual = m_Mapping->Size();
  if (actual > std::numeric_limits<std::uint32_t>::max()) {
    m_LastError = static_cast<std::int32_t>(plat::err::InvalidData);
    m_Mapping.reset();
    return;
  }
  m_Size = static_cast<std::uint32_t>(actual);
  m_Mutex = plat::NamedMutex::Create(mappingName + "_mtx", false);
  if (!m_Mutex) {
    // Taken before the mapping is closed, since closing may change the platform's last error.
    m_LastError = static_cast<std::int32_t>(plat::LastError());
    m_Mapping.reset();
    return;
  }
  auto view = std::make_unique<plat::MappedView>(m_Mapping->Map(plat::NamedFileMapping::Access::ReadWrite));
  if (!view->valid()) {
    m_LastError = static_cast<std::int32_t>(plat::LastError());
    m_Mutex.reset();
    m_Mapping.reset();
    return;
  }
  m_Data = view->data();
  m_View = std::move(view);
  m_LastError = 0;
}

SharedMemory::~SharedMemory() {
  if (m_LockedCount != 0) {
    Diagnostics::CDebug::Assert(true, "m_LockedCount == 0", __FILE__, __LINE__);
    // Give the mutex back rather than leave it abandoned to the other users.
    while (m_LockedCount > 0 && m_Mutex) {
      --m_LockedCount;
      (void)m_Mutex->Release();
    }
  }
  m_Data = nullptr;
  m_View.reset();
  m_Mapping.reset();
  m_Mutex.reset();
}

// The lock count is left alone; without a mutex Lock and Unlock only count.
void SharedMemory::Invalidate(std::int32_t error) {
  m_Data = nullptr;
  m_View.reset();
  m_Mapping.reset();
  m_Mutex.reset();
  m_LastError = error;
}

void SharedMemory::Lock() {
  if (m_Mutex) (void)m_Mutex->Wait(plat::kInfinite);
  // Counted after the wait, and in Unlock before the release, so the count changes while the mutex
  // is held.
  ++m_LockedCount;
}

void SharedMemory::Unlock() {
  if (m_LockedCount <= 0) {
    Diagnostics::CDebug::Assert(true, "m_LockedCount > 0", __FILE__, __LINE__);
    return;
  }
  --m_LockedCount;
  if (m_Mutex) (void)m_Mutex->Release();
}

}  // namespace System::RPC
