/*
 * Binds the RAPI entry points at run time and drives one handheld session through them. The
 * constructor loads the library and resolves its entries, and Ready() then gates the device
 * operations. Connect starts a worker that runs DoInitThreadMember and pumps the caller's messages
 * until that worker ends; connected_, remaining_ and cancel_ are what the two threads share. After
 * a successful Connect the caller can find the folder, copy files and call WarnDravinsel, which
 * itself goes through GetProcessorType and CopyFile. LogOff ends the session.
 */
#include "tools/deployer/CeRAPI.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"
#include "platform/messages/Messages.h"
#include "platform/rapi/DeviceCore.h"
#include "platform/resources/ResourceTable.h"
#include "platform/sync/Wait.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "tools/deployer/DeploymentRun.h"

namespace deployer {
namespace fs = std::filesystem;
namespace {

constexpr char kRapiLibrary[] = "rapi.dll";
constexpr std::uint32_t kErrorMethodLine = 10000;
constexpr std::uint32_t kTextLoading = 20101;
constexpr std::uint32_t kTextReleasing = 20102;
constexpr std::uint32_t kTextOpening = 20103;
constexpr std::uint32_t kTextClosing = 20104;
constexpr std::uint32_t kTextOpened = 20105;
constexpr std::uint32_t kTextNotOpened = 20106;
constexpr std::uint32_t kTextClosed = 20107;
constexpr std::uint32_t kTextCopying = 20109;
constexpr std::uint32_t kTextWarning = 20110;
constexpr std::uint32_t kTextCpu = 20111;
constexpr std::uint32_t kTextErasing = 20112;
constexpr std::uint32_t kTextConnecting = 300;
// Goes into the record's first field as a fixed number, not a sizeof, so it does not follow the
// pointer width of the build.
constexpr std::uint32_t kInitRecordSize = 12;
// Both the longest single wait of the worker and the amount taken off remaining_ after it, so the
// two uses must stay the same number.
constexpr std::uint32_t kWorkerSliceMs = 1000;
// Upper bound on how long Connect sleeps before it polls the progress object's Cancelled() again.
constexpr std::uint32_t kPumpSliceMs = 50;
constexpr std::size_t kCopyChunk = 4096;
constexpr char16_t kDeviceLibrary[] = u"\\windows\\NUVRapi.dll";
// Probed in this order by GetNUVGPRSFolder; the first folder that holds the program wins.
constexpr const char16_t* kDeviceFolders[] = {u"\\Program files\\NUVGPRS", u"\\Program files\\GPRS Ferlatel",
                                              u"\\Program files\\KitKPZ"};

std::string DeviceUtf8(std::u16string_view text) { return plat::WideToAnsi(text, plat::kCodePageUtf8); }

}  // namespace

// Only builds the paths; whether the files exist is checked by those who use them. The array index
// is the family number that GetProcessorType returns.
DeviceBuilds DeviceBuilds::InFolder(const fs::path& folder) {
  DeviceBuilds builds;
  for (int family = 0; family < 3; ++family) builds.byFamily[family] = folder / FileName(family);
  return builds;
}

std::string_view DeviceBuilds::FileName(int family) {
  switch (family) {
    case 0: return "ARM_NUVRapi.dll";
    case 1: return "MIPS_NUVRapi.dll";
    case 2: return "SH3_NUVRapi.dll";
    default: return {};
  }
}

// A library that is missing or lacks an entry does not make construction fail: resolved_ stays
// false and Ready() refuses the later calls.
CCeRAPI::CCeRAPI(nuvgprs::CLogClient* log) : log_(log) {
  nuvgprs::LogTraceRes(log_, 'T', 1, kTextLoading, kRapiLibrary);
  link_ = std::make_unique<nuvgprs::CDynaLink>(log_, kErrorMethodLine);
  if (link_->LoadLibrary(kRapiLibrary)) resolved_ = Initialize();
}

// The worker calls through pointers into the library, so it must be cancelled and joined before
// link_ is released.
CCeRAPI::~CCeRAPI() {
  cancel_.Set();
  if (worker_) (void)worker_->Join();
  worker_.reset();
  nuvgprs::LogTraceRes(log_, 'T', 1, kTextReleasing, kRapiLibrary);
  link_.reset();
}

// Fills the pointers from a table of addresses and export names. It stops at the first missing
// entry, which leaves that pointer and the later ones null, so resolved_ must be true before they
// are used freely.
bool CCeRAPI::Initialize() {
  struct Entry {
    void** pointer;
    const char* name;
  } entries[] = {
      {reinterpret_cast<void**>(&m_fxCeCreateFile), "CeCreateFile"},
      {reinterpret_cast<void**>(&m_fxCeCloseHandle), "CeCloseHandle"},
      {reinterpret_cast<void**>(&m_fxCeWriteFile), "CeWriteFile"},
      {reinterpret_cast<void**>(&m_fxCeRapiInitEx), "CeRapiInitEx"},
      {reinterpret_cast<void**>(&m_fxCeGetLastError), "CeGetLastError"},
      {reinterpret_cast<void**>(&m_fxCeRapiUnitinit), "CeRapiUninit"},
      {reinterpret_cast<void**>(&m_fxCeGetFileAttributes), "CeGetFileAttributes"},
      {reinterpret_cast<void**>(&m_fxCeGetSystemInfo), "CeGetSystemInfo"},
      {reinterpret_cast<void**>(&m_fxCeRapiInvoke), "CeRapiInvoke"},
      {reinterpret_cast<void**>(&m_fxCeDeleteFile), "CeDeleteFile"},
  };
  for (const Entry& entry : entries) {
    *entry.pointer = link_->GetProcAddress(entry.name);
    if (*entry.pointer == nullptr) {
      nuvgprs::LogTraceResError(log_, 'E', 2, kErrorMethodLine, plat::LastError(), "CCeRAPI:Initialize",
                                std::string("GetProcAddress:") + entry.name);
      return false;
    }
  }
  return true;
}

bool CCeRAPI::IsAvailable() {
  if (!link_->IsLoaded()) {
    nuvgprs::LogTraceRes(log_, 'T', 1, kTextLoading, kRapiLibrary);
    link_ = std::make_unique<nuvgprs::CDynaLink>(log_, kErrorMethodLine);
    (void)link_->LoadLibrary(kRapiLibrary);
  }
  return link_->IsLoaded();
}

bool CCeRAPI::IsConnected() const {
  std::lock_guard guard(lock_);
  return connected_;
}

// Must be called directly after the failed device call, since another RAPI call in between could
// replace the last error. The error is traced as 0 when that entry was not bound.
void CCeRAPI::DeviceFailed(const char* method, const char* member) {
  const std::uint32_t error = m_fxCeGetLastError != nullptr ? m_fxCeGetLastError() : 0;
  nuvgprs::LogTraceResError(log_, 'W', 2, kErrorMethodLine, error, method, member);
}

// Body of the worker thread. CeRapiInitEx returns without waiting for the device and hands back an
// event; hrRapiInit means something only once that event is signalled.
void CCeRAPI::DoInitThreadMember() {
  plat::rapi::RAPIINIT init{kInitRecordSize, nullptr, 0};
  if (m_fxCeRapiInitEx(&init) < 0) {
    DeviceFailed("CCeRAPI:DoInitThreadMember", "m_fxCeRapiInitEx");
    // Zero tells Connect's loop that the attempt is over; connected_ is still false from Connect.
    remaining_ = 0;
    return;
  }
  bool connected = false;
  auto* initialised = static_cast<plat::Waitable*>(init.heRapiInit);
  while (remaining_.load() > 0) {
    plat::Waitable* objects[] = {initialised, &cancel_};
    // Without an event only cancel_ is waited on, so the attempt can end just by cancelling or by
    // running out of time.
    const plat::WaitResult result =
        initialised != nullptr ? plat::WaitAny(objects, kWorkerSliceMs) : plat::WaitOne(cancel_, kWorkerSliceMs);
    if (initialised != nullptr && result == plat::kWaitObject0) {
      connected = init.hrRapiInit >= 0;
      remaining_ = 0;
    } else {
      connected = false;
      // Cancelling also lands here. As cancel_ is a manual-reset event, the following waits return
      // at once, so 10000 is used up in ten quick passes rather than ten seconds.
      remaining_ -= static_cast<std::int32_t>(kWorkerSliceMs);
    }
  }
  {
    // Published after remaining_ has already dropped to 0, so for a moment Connect can see no time
    // left and no connection although the device answered.
    std::lock_guard guard(lock_);
    connected_ = connected;
  }
  // Gives up the initialisation begun above. After a success this is left to LogOff.
  if (!connected) (void)m_fxCeRapiUnitinit();
}

// Blocks until the worker has ended, but keeps dispatching the caller's messages. A null progress
// is allowed and means no display and no cancelling from here.
bool CCeRAPI::Connect(IConnectProgress* progress, std::int32_t timeoutMs) {
  if (!Ready()) return false;
  nuvgprs::LogTraceRes(log_, 'T', 1, kTextOpening);
  if (progress != nullptr) {
    progress->SetStatusText(plat::LoadResourceString(kTextConnecting).value_or(""));
    progress->SetRange(0, timeoutMs);
  }
  {
    // Clears the result of an earlier attempt, which the loop below would otherwise take for this
    // one's.
    std::lock_guard guard(lock_);
    connected_ = false;
  }
  remaining_ = timeoutMs;
  cancel_.Reset();
  if (worker_) (void)worker_->Join();
  worker_ = std::make_unique<plat::Thread>([this] { DoInitThreadMember(); }, "CeRapiInit");
  std::int32_t shown = timeoutMs;
  for (;;) {
    (void)plat::DispatchPendingMessages();
    if (progress != nullptr) {
      progress->Pump();
      if (progress->Cancelled()) cancel_.Set();
    }
    const std::int32_t remaining = remaining_.load();
    if (progress != nullptr && remaining != shown) {
      // With a time-out of 10000 and 7000 remaining the bar stands at 3000. The clamp matters when
      // the time-out is no multiple of the slice: 2500 counts down to 1500, 500 and -500, and the
      // bar stops at 2500.
      progress->SetPos(timeoutMs - std::max(remaining, 0));
      shown = remaining;
    }
    if (IsConnected() || remaining <= 0) {
      // The flags alone do not end the loop; the worker must have finished too, because it may
      // still be about to store connected_ after remaining_ reached 0.
      if (worker_->Join(0)) break;
    }
    // Wakes when the worker ends, a message arrives or the slice runs out, whichever is first.
    plat::Waitable* worker[] = {worker_.get()};
    (void)plat::MsgWaitForMultipleObjects(worker, kPumpSliceMs);
  }
  worker_.reset();
  const bool connected = IsConnected();
  nuvgprs::LogTraceRes(log_, 'T', 1, connected ? kTextOpened : kTextNotOpened);
  return connected;
}

// Looks for the program file and not just the folder. Each miss is traced as a warning, so a hit
// on the third folder leaves two warnings behind. Empty means none was found.
std::u16string CCeRAPI::GetNUVGPRSFolder() {
  if (!link_->IsLoaded() || m_fxCeGetFileAttributes == nullptr) return {};
  for (const char16_t* folder : kDeviceFolders) {
    const std::u16string probe = std::u16string(folder) + u"\\NUVGPRS.exe";
    if (m_fxCeGetFileAttributes(probe.c_str()) != plat::rapi::kInvalidFileAttributes) return folder;
    DeviceFailed("CCeRAPI::GetNUVGPRSFolder", "m_fxCeGetFileAttributes");
  }
  return {};
}

// Copies in chunks through the device's file calls. A 10000-byte file is sent as 4096, 4096 and
// 1808 bytes before a read of 0 ends the loop; an empty file is created on the device and counts
// as copied.
bool CCeRAPI::CopyFile(const fs::path& pcFile, std::u16string_view deviceFile) {
  if (!Ready()) return false;
  const std::u16string device(deviceFile);
  nuvgprs::LogTraceRes(log_, 'T', 1, kTextCopying, pcFile.string(), DeviceUtf8(device));
  std::error_code ec;
  // Checked before the device file is created, so a missing source leaves an existing device file
  // untouched.
  if (!fs::exists(pcFile, ec)) return false;
  plat::UniqueFd source(::open(pcFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) {
    nuvgprs::LogTraceResError(log_, 'W', 2, kErrorMethodLine, plat::ErrorFromErrno(errno), "CCeRAPI::CopyFile",
                              "CreateFile");
    return false;
  }
  void* target = m_fxCeCreateFile(device.c_str(), plat::rapi::kGenericWrite, plat::rapi::kFileShareRead, nullptr,
                                  plat::rapi::kCreateAlways, plat::rapi::kFileAttributeNormal, nullptr);
  if (target == plat::rapi::kInvalidCeHandle) {
    DeviceFailed("CCeRAPI::CopyFile", "m_fxCeCreateFile");
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
    // A read interrupted by a signal has moved no data and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      nuvgprs::LogTraceResError(log_, 'W', 2, kErrorMethodLine, plat::ErrorFromErrno(errno), "CCeRAPI::ReadFile",
                                "ReadFile");
      ok = false;
      break;
    }
    if (n == 0) break;
    std::uint32_t written = 0;
    // A short write counts as a failure even when the call itself reports success.
    if (m_fxCeWriteFile(target, buffer.data(), static_cast<std::uint32_t>(n), &written, nullptr) == 0 ||
        written != static_cast<std::uint32_t>(n)) {
      DeviceFailed("CCeRAPI::CopyFile", "m_fxCeWriteFile");
      ok = false;
      break;
    }
  }
  (void)m_fxCeCloseHandle(target);
  return ok;
}

// Returns 0 when the library is not ready, which is also the ARM family, so a caller has to check
// readiness separately, as WarnDravinsel does.
int CCeRAPI::GetProcessorType() {
  if (!Ready()) return 0;
  plat::rapi::CE_SYSTEM_INFO info{};
  m_fxCeGetSystemInfo(&info);
  nuvgprs::LogTraceRes(log_, 'T', 1, kTextCpu, static_cast<int>(info.dwProcessorType));
  return plat::rapi::ProcessorFamily(info.dwProcessorType);
}

// Returns the first byte the device function hands back, or 0 when any step before that fails;
// DeployToPocketPc takes 0 as not notified.
std::uint8_t CCeRAPI::WarnDravinsel(const DeviceBuilds& builds) {
  if (!Ready()) return 0;
  nuvgprs::LogTrace(log_, 'T', 1, "%s", DeployerText(kTextWarning));  // its group name filled in
  const int family = GetProcessorType();
  // Guards the array index below against a processor that belongs to none of the three families.
  if (family < 0 || family > 2) return 0;
  const fs::path& build = builds.byFamily[static_cast<std::size_t>(family)];
  std::error_code ec;
  if (build.empty() || !fs::exists(build, ec)) return 0;
  if (!CopyFile(build, kDeviceLibrary)) return 0;
  std::uint32_t size = 0;
  std::uint8_t* output = nullptr;
  std::uint8_t answer = 0;
  // The null stream argument makes this a blocking call, so the output is complete when it
  // returns.
  if (m_fxCeRapiInvoke(u"NUVRapi", u"Warn_Dravinsel", 0, nullptr, &size, &output, nullptr, 0) >= 0 &&
      output != nullptr && size >= 1) {
    answer = output[0];
  } else {
    DeviceFailed("CCeRAPI::WarnDravinsel", "m_fxCeRapiInvoke");
  }
  // The output buffer is allocated by RAPI and owned by the caller, so it is released whether or
  // not the call succeeded.
  if (output != nullptr) (void)plat::rapi::LocalFree(output);
  // Runs after a failed invocation as well, so the library copied above is not left behind; a
  // failed delete is traced but does not change the answer.
  if (m_fxCeDeleteFile(kDeviceLibrary) != 0) {
    nuvgprs::LogTraceRes(log_, 'T', 1, kTextErasing, DeviceUtf8(kDeviceLibrary));
  } else {
    DeviceFailed("CCeRAPI::WarnDravinsel", "m_fxCeDeleteFile");
  }
  return answer;
}

bool CCeRAPI::LogOff() {
  if (!Ready()) return false;
  nuvgprs::LogTraceRes(log_, 'T', 1, kTextClosing);
  // connected_ is cleared only when the device side has closed; after a failure it keeps its
  // value.
  if (m_fxCeRapiUnitinit() >= 0) {
    {
      std::lock_guard guard(lock_);
      connected_ = false;
    }
    nuvgprs::LogTraceRes(log_, 'T', 1, kTextClosed);
    return true;
  }
  DeviceFailed("CCeRAPI:LogOff", "m_fxCeRapiUnitinit");
  return false;
}

}  // namespace deployer
