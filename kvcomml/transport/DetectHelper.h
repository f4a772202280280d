#pragma once
// CDetectHelper: the owner side of the port lock between the programs of the
// suite, and the binding of the Bluetooth port-exclusion library.
//
// The phone manager, the connection manager and the diagnostic wizard wait
// for this library before they open a COM port. Two named objects carry the
// lock:
//   "ZRQ_COMCheck"       8 bytes, the boot-time clock (FBootTime,
//                        milliseconds, unsigned 64-bit little-endian) at the
//                        latest port lock: how a waiter tells a live owner
//                        from a stale one;
//   "Global\ZRQ_COM<n>"  the mutex of COM<n>, held while this library has the
//                        port open or is probing it (the system counts as
//                        NT 5.1, so the name always has the "Global\" prefix).
// The mutex belongs to the process (platform/ipc/NamedMutex.h): any thread
// may give it back. Exclusion between owners rests on the exclusive open of
// the port (the platform's serial area), not on the mutex: when the mutex
// exists already (a waiter holds it) the lock goes on without owning it.
//
// The exclusion library tells which COM ports belong to a Bluetooth stack. It
// is code run in our process, so it is loaded from one place only: the
// machine's "Software\Velmoran" value "TolviPath" must name the suite's
// install folder, and the library is "lib/libkvbtexcl.so" there, loaded by
// the platform's trusted loading (plat::Library: nobody but root and the
// user may be able to change it). Any other TolviPath binds nothing. Its
// Initialize is called once after loading, and only then is IsPortExcluded
// bound. An absent, refused or failing library excludes nothing and reports
// nothing.
//
// One object per process (Instance), destroyed by the device manager
// (Destroy); a later Instance makes it anew. Lock and unlock calls on one
// slot come from one thread at a time; the slots of different ports may be
// used from different threads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ipc/MappedView.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/library/Library.h"

namespace TransportLayer {

// The port-mutex handle slot of one port interface; id -1 when empty.
struct CPortMutexSlot {
  std::unique_ptr<plat::NamedMutex> mutex;
  int id = -1;
  [[nodiscard]] bool HoldsHandle() const { return mutex != nullptr; }
};

class CDetectHelper {
 public:
  static constexpr std::string_view kStampName = "ZRQ_COMCheck";
  static constexpr std::string_view kMutexFormat = "%sZRQ_COM%d";
  static constexpr std::string_view kGlobalPrefix = "Global\\";
  static constexpr std::string_view kExclusionKey = "Software\\Velmoran";
  static constexpr std::string_view kExclusionFolderValue = "TolviPath";
  static constexpr std::string_view kExclusionLibrary = "libkvbtexcl.so";

  using InitializeEntry = int (*)();
  using IsPortExcludedEntry = int (*)(int port);

  static CDetectHelper* Instance();
  static void Destroy();

  // "COM<n>" gives n; anything else skips the lock (nothing is done).
  void LockPort(const char16_t* portName, CPortMutexSlot& slot);
  void LockPortNumber(int port, CPortMutexSlot& slot);
  static void UnLockPort(CPortMutexSlot& slot);

  [[nodiscard]] bool IsPortExcluded(int port) const;
  [[nodiscard]] bool HasExclusion() const { return m_IsPortExcluded != nullptr; }

  // "Global\ZRQ_COM<n>".
  [[nodiscard]] static std::string MutexName(int port);
  // The number of "COM<n>" (n ≥ 0, digits after COM), or -1.
  [[nodiscard]] static int PortNumberOf(const char16_t* portName);
  // Where the exclusion library is looked for.
  [[nodiscard]] static std::filesystem::path ExclusionLibraryPath();
  // The stamp the block holds now (0 without a block), for traces and tests.
  [[nodiscard]] std::uint64_t Stamp() const;

 private:
  CDetectHelper();
  ~CDetectHelper();
  void LoadExclusionLibrary();

  plat::Library m_ExclusionLibrary;
  std::unique_ptr<plat::NamedFileMapping> m_Mapping;
  plat::MappedView m_View;
  InitializeEntry m_Initialize = nullptr;
  IsPortExcludedEntry m_IsPortExcluded = nullptr;
};

}  // namespace TransportLayer
