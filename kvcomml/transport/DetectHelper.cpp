/*
 * Marks COM ports as in use for other programs, through a named mutex per port and one shared time
 * stamp, and asks an optional library which ports to leave out. Locking fills the caller's slot
 * with the mutex and then writes the stamp; unlocking empties the slot and needs no helper object.
 * The mapping and the library are set up once in the constructor, and failing to get either leaves
 * locking itself working.
 */
#include "kvcomml/transport/DetectHelper.h"

#include <atomic>
#include <bit>
#include <system_error>

#include "commserver/frameworklib/BootTime.h"
#include "kvcomml/KvcLog.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Unicode.h"

namespace TransportLayer {
namespace {

std::mutex g_DetectHelperLock;
CDetectHelper* g_DetectHelper = nullptr;
// Numbers the locks for the trace only; whether a slot is filled is decided by its mutex pointer.
// It is atomic because slots of different ports may be locked from different threads.
std::atomic<int> g_NextPortMutexId{1};

using kvcomml::KvcLog;
using kvcomml::kLogDetect;

}  // namespace

// The constructor runs under this lock, and with it the library's Initialize, so neither may call
// Instance again: the mutex is not recursive.
CDetectHelper* CDetectHelper::Instance() {
  std::lock_guard lock(g_DetectHelperLock);
  if (g_DetectHelper == nullptr) g_DetectHelper = new CDetectHelper();
  return g_DetectHelper;
}

// No other thread may still be using a pointer from Instance. Filled slots survive, as each owns
// its mutex and UnLockPort is static.
void CDetectHelper::Destroy() {
  std::lock_guard lock(g_DetectHelperLock);
  delete g_DetectHelper;
  g_DetectHelper = nullptr;
}

CDetectHelper::CDetectHelper() {
  m_Mapping = plat::NamedFileMapping::Create(kStampName, sizeof(std::uint64_t));
  if (m_Mapping) {
    m_View = m_Mapping->Map(plat::NamedFileMapping::Access::ReadWrite);
    // A view too short for the stamp is dropped, so a non-empty m_View later guarantees eight
    // usable bytes.
    if (m_View.size() < sizeof(std::uint64_t)) m_View.Reset();
  }
  LoadExclusionLibrary();
}

// The entry pointers are cleared before the library is freed, because they point into its code.
CDetectHelper::~CDetectHelper() {
  m_Initialize = nullptr;
  m_IsPortExcluded = nullptr;
  (void)m_ExclusionLibrary.Free();
  m_View.Reset();
  m_Mapping.reset();
}

std::string CDetectHelper::MutexName(int port) {
  return std::string(kGlobalPrefix) + "ZRQ_COM" + std::to_string(port);
}

int CDetectHelper::PortNumberOf(const char16_t* portName) {
  // The tests stop at the first mismatch, so a short name is not read past its terminator.
  // Lower-case "com3" gives -1.
  if (portName == nullptr || portName[0] != u'C' || portName[1] != u'O' || portName[2] != u'M') return -1;
  long value = 0;
  std::size_t i = 3;
  if (portName[i] < u'0' || portName[i] > u'9') return -1;
  // The bound prevents overflow by taking at most six digits when the first is not zero:
  // "COM1234567" stops at 123456. Leading zeros vanish, so "COM07" gives 7 and shares the mutex of
  // COM7.
  for (; portName[i] >= u'0' && portName[i] <= u'9' && value < 100000; ++i) value = value * 10 + (portName[i] - u'0');
  return static_cast<int>(value);
}

std::filesystem::path CDetectHelper::ExclusionLibraryPath() {
  return plat::LocationPath(plat::Location::Install) / "lib" / std::string(kExclusionLibrary);
}

void CDetectHelper::LoadExclusionLibrary() {
  m_Initialize = nullptr;
  m_IsPortExcluded = nullptr;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, kExclusionKey, plat::regaccess::QueryValue);
  if (!key) return;
  std::string folder;
  if (key.QueryString(kExclusionFolderValue, &folder) != plat::err::Success || folder.empty()) return;
  try {
    // Code is loaded from the install folder alone; the registry value only
    // says whether the suite installed the library there.
    const std::filesystem::path install = plat::LocationPath(plat::Location::Install);
    std::error_code error;
    // Compares the folders themselves, not their spelling, so a link to the install folder
    // matches. A folder that does not exist sets the error and ends the loading.
    if (!std::filesystem::equivalent(folder, install, error) || error) return;
    const std::filesystem::path file = ExclusionLibraryPath();
    if (!std::filesystem::exists(file, error)) return;
    if (!m_ExclusionLibrary.Load(file)) return;
    m_Initialize = m_ExclusionLibrary.EntryAs<InitializeEntry>("Initialize");
    if (m_Initialize != nullptr) {
      (void)m_Initialize();
      m_IsPortExcluded = m_ExclusionLibrary.EntryAs<IsPortExcludedEntry>("IsPortExcluded");
    }
  } catch (...) {
    m_Initialize = nullptr;
    m_IsPortExcluded = nullptr;
    (void)m_ExclusionLibrary.Free();
  }
}

bool CDetectHelper::IsPortExcluded(int port) const {
  if (m_IsPortExcluded == nullptr) return false;
  return m_IsPortExcluded(port) != 0;
}

// Exceptions end here, so trouble with the lock does not keep the caller from using the port. A
// name without a number leaves the slot as it was.
void CDetectHelper::LockPort(const char16_t* portName, CPortMutexSlot& slot) {
  try {
    const int port = PortNumberOf(portName);
    if (port < 0) return;  // no number: no lock
    LockPortNumber(port, slot);
  } catch (...) {
    KvcLog(kvcomml::kSevError, kLogDetect, "-", "CDetectHelper::LockPort - an error occurs in LockPort method.");
  }
}

void CDetectHelper::LockPortNumber(int port, CPortMutexSlot& slot) {
  // A slot holds one mutex at a time, so an earlier one is given back before the new one is made.
  UnLockPort(slot);
  const std::string name = MutexName(port);
  slot.mutex = plat::NamedMutex::Create(name, true);
  if (!slot.mutex) {
    slot.id = -1;
    KvcLog(kvcomml::kSevError, kLogDetect, "-", "CDetectHelper::LockPort - Fail to create mutex %d", port);
    return;
  }
  slot.id = g_NextPortMutexId.fetch_add(1);
  std::uint64_t stamp = 0;
  if (m_View) {
    stamp = FBootTime();
    std::uint64_t stored = stamp;
    if constexpr (std::endian::native == std::endian::big) stored = __builtin_bswap64(stored);
    // Other processes read these bytes without a lock; the atomic store keeps them from seeing
    // half of an old and half of a new stamp. Relaxed order is enough for a single value.
    std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(m_View.data())).store(stored, std::memory_order_relaxed);
  }
  KvcLog(kvcomml::kSevVerbose, kLogDetect, "-", "CDetectHelper::LockPort - Create Mutex (ref=%d) %s at %llu", slot.id,
         name.c_str(), static_cast<unsigned long long>(stamp));
}

void CDetectHelper::UnLockPort(CPortMutexSlot& slot) {
  if (!slot.HoldsHandle()) return;
  // Logged first, because the id is lost once the slot is emptied.
  KvcLog(kvcomml::kSevVerbose, kLogDetect, "-", "CDetectHelper::UnLockPort - Release mutex %d", slot.id);
  // A mutex that existed before the lock was opened, not owned: nothing to give back.
  if (!slot.mutex->AlreadyExisted()) (void)slot.mutex->Release();
  slot.mutex.reset();
  slot.id = -1;
}

std::uint64_t CDetectHelper::Stamp() const {
  if (!m_View) return 0;
  std::uint64_t value =
      std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(m_View.data())).load(std::memory_order_relaxed);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

}  // namespace TransportLayer
