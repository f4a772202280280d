/*
 * Carries out the PC side of the Windows CE Remote API against the SimulatedHandheld: device paths
 * are mapped to host files, and device libraries are loaded into this process. CeRapiInitEx has to
 * connect first, since calls that take a device path or library name go through ConnectedHandheld,
 * which refuses them otherwise. Open files live in one mutex-guarded session as handle numbers
 * mapped to descriptors, and CeRapiUninit closes those left over. The file calls leave their
 * errors in a per-thread value that CeGetLastError reads.
 */
#include "platform/rapi/RemoteApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Errors.h"
#include "platform/library/Library.h"
#include "platform/rapi/SimulatedHandheld.h"
#include "platform/sync/Event.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"

namespace plat::rapi {
namespace {

struct RemoteSession {
  std::mutex mutex;
  // The session owns the event and callers borrow it through heRapiInit. The next CeRapiInitEx
  // destroys it, so the pointer must not be waited on after that; CeRapiUninit leaves it alive.
  std::unique_ptr<Event> initEvent;  // the last connection's
  bool connected = false;
  std::map<std::uintptr_t, int> files;  // handle number -> descriptor
  // Starts at 1 so that no open file has a null handle.
  std::uintptr_t nextFile = 1;
};

RemoteSession& Session() {
  static RemoteSession* session = new RemoteSession;  // lives until the process ends
  return *session;
}

thread_local std::uint32_t t_ceLastError = 0;

// Sets the error and yields the caller's failure value in one return statement; the type follows
// from that value, such as bool for false.
template <class T>
T FailRemote(std::uint32_t error, T result) {
  t_ceLastError = error;
  return result;
}

std::u16string WideOf(const char16_t* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// The connected handheld, or null (1167 as the last error).
SimulatedHandheld* ConnectedHandheld() {
  SimulatedHandheld* handheld = SimulatedHandheld::Current();
  RemoteSession& session = Session();
  std::lock_guard lock(session.mutex);
  if (handheld == nullptr || !session.connected) {
    t_ceLastError = kErrorDeviceNotConnected;
    return nullptr;
  }
  return handheld;
}

// Either failure has already set the last error when this returns empty: 1167 without a
// connection, PathNotFound for a name with no host path. Callers just return their failure value.
std::optional<std::filesystem::path> DeviceFile(const char16_t* name) {
  SimulatedHandheld* handheld = ConnectedHandheld();
  if (handheld == nullptr) return std::nullopt;
  auto path = handheld->HostPath(WideOf(name));
  if (!path) t_ceLastError = err::PathNotFound;
  return path;
}

}  // namespace

// S_OK means that the attempt was started, not that a device is connected; the outcome is in
// hrRapiInit. No handheld or a silent one leaves it pending with the event unsignalled. An
// answering one gives S_OK, any other link state E_FAIL, and both signal the event.
HRESULT CeRapiInitEx(RAPIINIT* init) {
  if (init == nullptr || init->cbSize < 12) return E_INVALIDARG;
  RemoteSession& session = Session();
  std::lock_guard lock(session.mutex);
  session.initEvent = std::make_unique<Event>(EventReset::Manual, false);
  session.connected = false;
  init->heRapiInit = session.initEvent.get();
  init->hrRapiInit = HResultOf(0x8000000A);  // E_PENDING until the device answers
  SimulatedHandheld* handheld = SimulatedHandheld::Current();
  if (handheld == nullptr || handheld->link() == SimulatedHandheld::Link::Silent) return S_OK;
  const bool answers = handheld->link() == SimulatedHandheld::Link::Answers;
  init->hrRapiInit = answers ? S_OK : E_FAIL;
  session.connected = answers;
  // Signalled last, so a waiter that wakes finds the result and the connected flag already
  // settled.
  session.initEvent->Set();
  return S_OK;
}

// The handle counter is not reset, so a handle from before is unknown after a new connection
// instead of naming another file.
HRESULT CeRapiUninit() {
  RemoteSession& session = Session();
  std::lock_guard lock(session.mutex);
  session.connected = false;
  for (const auto& [handle, fd] : session.files) ::close(fd);
  session.files.clear();
  return S_OK;
}

CeHandle CeCreateFile(const char16_t* name, std::uint32_t access, std::uint32_t, std::uint32_t creation,
                      std::uint32_t) {
  const auto path = DeviceFile(name);
  if (!path) return kInvalidCeHandle;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_CLOEXEC
  // keeps the descriptor out of programs this process starts.
  int flags = O_CLOEXEC | O_NOFOLLOW;
  flags |= (access & kGenericWrite) != 0 ? ((access & kGenericRead) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
  // With any other creation value the file must already exist, and its content is kept.
  if (creation == kCreateAlways) flags |= O_CREAT | O_TRUNC;
  const int fd = ::open(path->c_str(), flags, 0644);
  if (fd < 0) return FailRemote(ErrorFromErrno(errno), kInvalidCeHandle);
  RemoteSession& session = Session();
  std::lock_guard lock(session.mutex);
  const std::uintptr_t handle = session.nextFile++;
  session.files[handle] = fd;
  return reinterpret_cast<CeHandle>(handle);
}

bool CeWriteFile(CeHandle file, const void* data, std::uint32_t size, std::uint32_t* written) {
  RemoteSession& session = Session();
  int fd = -1;
  {
    std::lock_guard lock(session.mutex);
    const auto found = session.files.find(reinterpret_cast<std::uintptr_t>(file));
    if (found != session.files.end()) fd = found->second;
  }
  if (fd < 0) return FailRemote(err::InvalidHandle, false);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t done = 0;
  // A write may take fewer bytes than asked. If 600 of 1000 go out, the next round writes 400 from
  // offset 600; an interrupted call is simply repeated.
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FailRemote(ErrorFromErrno(errno), false);
    done += static_cast<std::uint32_t>(n);
  }
  if (written != nullptr) *written = done;
  return true;
}

bool CeCloseHandle(CeHandle handle) {
  RemoteSession& session = Session();
  std::lock_guard lock(session.mutex);
  const auto found = session.files.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == session.files.end()) return FailRemote(err::InvalidHandle, false);
  const bool closed = ::close(found->second) == 0;
  // The entry goes even if close reported an error, so the same descriptor number is not closed a
  // second time.
  session.files.erase(found);
  return closed;
}

std::uint32_t CeGetFileAttributes(const char16_t* name) {
  const auto path = DeviceFile(name);
  if (!path) return kInvalidFileAttributes;
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link to a directory is reported as a normal
  // file.
  if (::lstat(path->c_str(), &st) != 0) return FailRemote(ErrorFromErrno(errno), kInvalidFileAttributes);
  return S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeNormal;
}

bool CeDeleteFile(const char16_t* name) {
  const auto path = DeviceFile(name);
  if (!path) return false;
  if (::unlink(path->c_str()) != 0) return FailRemote(ErrorFromErrno(errno), false);
  return true;
}

std::uint32_t CeGetLastError() { return t_ceLastError; }

void CeGetSystemInfo(CE_SYSTEM_INFO* info) {
  if (info == nullptr) return;
  *info = CE_SYSTEM_INFO{};
  info->dwPageSize = 4096;
  info->dwNumberOfProcessors = 1;
  // Without a connection the processor type stays 0, which ProcessorFamily maps to -1, no family.
  if (SimulatedHandheld* handheld = ConnectedHandheld()) info->dwProcessorType = handheld->processorType();
}

HRESULT CeRapiInvoke(const char16_t* dll, const char16_t* function, std::uint32_t cbInput, std::uint8_t* pInput,
                     std::uint32_t* pcbOutput, std::uint8_t** ppOutput, void* stream, std::uint32_t) {
  // Cleared before the checks, so a failed call leaves no stale size or pointer with the caller.
  if (pcbOutput != nullptr) *pcbOutput = 0;
  if (ppOutput != nullptr) *ppOutput = nullptr;
  SimulatedHandheld* handheld = ConnectedHandheld();
  if (handheld == nullptr || dll == nullptr || function == nullptr) return HResultFromWin32(kErrorDeviceNotConnected);
  // The caller names the library without its extension: "setup" becomes \windows\setup.dll on the
  // device.
  const auto path = handheld->HostPath(u"\\windows\\" + WideOf(dll) + u".dll");
  if (!path) return HResultFromWin32(err::PathNotFound);
  Library library;
  if (!library.Load(*path)) return HResultFromWin32(library.error());
  const auto family = library.EntryAs<DeviceFamilyProc>(kDeviceFamilyEntry);
  // A library without the family export is refused just like one built for another processor, and
  // before its extension function is looked up.
  if (family == nullptr || family() != ProcessorFamily(handheld->processorType()))
    return HResultFromWin32(193);  // ERROR_BAD_EXE_FORMAT: not this processor's build
  handheld->NoteInvoked(family());
  const std::string name = WideToAnsi(WideOf(function), kCodePageUtf8);
  const auto entry = library.EntryAs<RapiExtensionProc>(name.c_str());
  if (entry == nullptr) return HResultFromWin32(127);
  return entry(cbInput, pInput, pcbOutput, ppOutput, stream);
}

}  // namespace plat::rapi
