/*
 * Carries requests and notices between windows, with the payload left in a shared block pool and
 * only its handle sent in the message. Open maps the region, formats or attaches the pool and
 * creates the window last; Release undoes this in reverse. Request and Notify stamp a handle with
 * time and addressee and send it. At the receiver the window procedure finds the channel through
 * the window's user data, and HandleMessage runs the callback and then frees the handle. Pool
 * access goes through Lock and Unlock, and PurgeHandles uses the stamps to find handles left
 * behind.
 */
#include "commserver/frameworklib/RpcChannel.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/MemoryPool.h"
#include "commserver/frameworklib/SharedMemory.h"
#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

namespace System::RPC {

namespace {

constexpr int kRpcAlreadyOpen = 17;
constexpr unsigned kRpcPurgePass = 256;
constexpr std::uint64_t kSecondsFrom1601To1970 = 11'644'473'600ull;

// The platform clock counts 100 ns steps since 1601: 13,353,771,600 s there less 11,644,473,600
// gives 1,709,298,000, which is 2024/03/01 13:00 UTC.
std::uint32_t RpcNowSeconds() {
  return static_cast<std::uint32_t>(plat::FileTimeNow() / 10'000'000ull - kSecondsFrom1601To1970);
}

std::string RpcUtf8(const std::u16string& text) { return plat::WideToUtf8(text); }

struct RpcHandleHeader {
  std::uint32_t stamp;
  std::uint64_t addressee;
};

// The fields are copied one by one because the stored header is 12 packed bytes, with the
// addressee at offset 4, while the struct may be padded to 16.
RpcHandleHeader ReadRpcHeader(const void* data) {
  RpcHandleHeader header{};
  std::memcpy(&header.stamp, data, 4);
  std::memcpy(&header.addressee, static_cast<const unsigned char*>(data) + 4, 8);
  return header;
}

void WriteRpcHeader(void* data, const RpcHandleHeader& header) {
  std::memcpy(data, &header.stamp, 4);
  std::memcpy(static_cast<unsigned char*>(data) + 4, &header.addressee, 8);
}

}  // namespace

// The procedure of every channel window: the channel is the window's user
// data (cleared when the channel goes).
struct RpcWindowProcedure {
  static plat::LResult Run(plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
    if (message == plat::WM_USER || message == plat::WM_USER + 1) {
      auto* channel = reinterpret_cast<RpcChannel*>(plat::GetWindowUserData(hwnd));
      if (channel) return channel->HandleMessage(message, wParam, static_cast<std::uint32_t>(lParam));
      return 0;
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
  }
};

// The name serves both as the shared region's name and as the window class, so all endpoints of a
// channel must use the same one.
RpcChannel::RpcChannel(const char16_t* name) : m_Name(name ? name : u"") {
  if (m_Name.size() > kMaxNameLength) m_Name.resize(kMaxNameLength);
}

RpcChannel::~RpcChannel() {
  if (m_Ref != 0) {
    Diagnostics::CDebug::Assert(true, "m_Ref == NULL", __FILE__, __LINE__);
    // A window left behind must never call into a destroyed channel.
    (void)plat::SetWindowUserData(plat::WindowHandle(m_Ref), 0);
    Release();
  }
}

// A null or empty name opens a client, since Open tells the two roles apart by the window name
// alone.
int RpcChannel::OpenServer(const char16_t* name) { return Open(name ? name : u""); }

int RpcChannel::OpenClient() { return Open(u""); }

int RpcChannel::Open(const char16_t* windowName) {
  if (m_Ref != 0) return kRpcAlreadyOpen;
  const bool server = windowName && *windowName;
  const std::uint64_t size = MemoryPool::CalculateSize(m_BlockSize, m_BlockCount);
  if (size > std::numeric_limits<std::uint32_t>::max()) return static_cast<int>(plat::err::InvalidParameter);
  m_SharedMem = std::make_unique<SharedMemory>(m_Name.c_str(), static_cast<std::uint32_t>(size));
  if (!m_SharedMem->IsValid()) {
    const int error = m_SharedMem->LastError();
    m_SharedMem.reset();
    return error;
  }
  // The region's own lock is used here: RpcChannel::Lock would skip the mark in the pool header,
  // as there is no pool yet, and the matching Unlock would then find it missing. Holding the lock
  // keeps other processes that lock the region from seeing a half-formatted pool.
  m_SharedMem->Lock();
  if (server) m_MemPool = std::make_unique<MemoryPool>(m_BlockSize, m_BlockCount, m_SharedMem->Data(), m_SharedMem->Size());
  else m_MemPool = std::make_unique<MemoryPool>(m_SharedMem->Data(), m_SharedMem->Size());
  m_SharedMem->Unlock();
  if (!m_MemPool->IsUsable()) {
    m_MemPool.reset();
    m_SharedMem.reset();
    return static_cast<int>(server ? plat::err::NotEnoughMemory : plat::err::InvalidData);
  }
  if (server) m_Name2 = windowName;
  const int error = CreateRpcWindow(windowName);
  if (error != 0) {
    m_MemPool.reset();
    m_SharedMem.reset();
    return error;
  }
  return 0;
}

int RpcChannel::CreateRpcWindow(const char16_t* windowName) {
  const std::string className = RpcUtf8(m_Name);
  // A class this process registered already (for another channel object of
  // the same name) serves as it is: the procedure finds its channel through
  // the window.
  if (!plat::RegisterClass(plat::WindowClass{className, &RpcWindowProcedure::Run, true}) &&
      plat::LastError() != plat::err::ClassAlreadyExists) {
    const int error = static_cast<int>(plat::LastError());
    Diagnostics::FLog::Put(1, 1, "RPC", "-", "Can not Register Class");
    return error;
  }
  const plat::WindowHandle hwnd = plat::CreateWindow(className, RpcUtf8(windowName ? windowName : u""));
  if (!hwnd) return static_cast<int>(plat::LastError());
  (void)plat::SetWindowUserData(hwnd, reinterpret_cast<plat::LParam>(this));
  m_Ref = hwnd.value;
  return 0;
}

// The window goes first so that no further message arrives, then the pool, which works inside the
// region, and the region last.
void RpcChannel::Release() {
  if (m_Ref != 0) (void)plat::DestroyWindow(plat::WindowHandle(m_Ref));
  m_Ref = 0;
  m_MemPool.reset();
  m_SharedMem.reset();
}

void RpcChannel::Close() {
  if (m_Ref == 0) Diagnostics::CDebug::Assert(true, "m_Ref != NULL", __FILE__, __LINE__);
  Release();
}

// Only the window goes; pool and region stay, so handles can still be read and disposed, while
// Request and Notify return -1.
void RpcChannel::CloseRpcWindow() {
  if (m_Ref != 0) (void)plat::DestroyWindow(plat::WindowHandle(m_Ref));
  m_Ref = 0;
}

RpcChannel::Endpoint RpcChannel::FindServer(const char16_t* name) const {
  return plat::FindWindow(RpcUtf8(m_Name), RpcUtf8(name ? name : u"")).value;
}

bool RpcChannel::IsRefValid(Endpoint endpoint) const {
  const plat::WindowHandle hwnd(endpoint);
  if (!hwnd || !plat::IsWindow(hwnd)) return false;
  // Another process's window was found by its class; this process's
  // windows tell their class.
  if (plat::GetWindowThreadId(hwnd) == 0) return true;
  return plat::GetClassName(hwnd) == RpcUtf8(m_Name);
}

// Locks may nest. Only the outermost one writes the mark, the low 16 bits of this object's
// address, into the pool header, and the outermost Unlock clears it while still holding the
// region. A non-zero mark on entry or a foreign one on exit is reported.
void RpcChannel::Lock() {
  if (!m_SharedMem) return;
  m_SharedMem->Lock();
  if (m_SharedMem->LockCount() == 1 && m_MemPool && m_MemPool->m_Header) {
    if (m_MemPool->m_Header->filler != 0)
      Diagnostics::CDebug::Assert(true, "m_MemPool->m_Header->filler == 0", __FILE__, __LINE__);
    m_MemPool->m_Header->filler = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(this));
  }
}

void RpcChannel::Unlock() {
  if (!m_SharedMem) return;
  if (m_SharedMem->LockCount() == 1 && m_MemPool && m_MemPool->m_Header) {
    if (m_MemPool->m_Header->filler != static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(this)))
      Diagnostics::CDebug::Assert(true, "m_MemPool->m_Header->filler == (uint16)this", __FILE__, __LINE__);
    m_MemPool->m_Header->filler = 0;
  }
  m_SharedMem->Unlock();
}

std::uint32_t RpcChannel::NewHandle(std::uint32_t bytes) {
  // Without this check 4,294,967,290 bytes plus the 12 of the header would wrap to 6.
  if (!m_MemPool || bytes > std::numeric_limits<std::uint32_t>::max() - kHandleHeaderSize) return 0;
  Lock();
  const std::uint32_t handle = m_MemPool->NewHandle(bytes + kHandleHeaderSize);
  if (handle != 0) WriteRpcHeader(m_MemPool->HandleData(handle), RpcHandleHeader{0, 0});
  Unlock();
  return handle;
}

void RpcChannel::DisposeHandle(std::uint32_t handle) {
  if (!m_MemPool) return;
  Lock();
  m_MemPool->DisposeHandle(handle);
  Unlock();
}

bool RpcChannel::IsValidHandle(std::uint32_t handle) {
  if (!m_MemPool) return false;
  Lock();
  const bool valid = m_MemPool->IsValidHandle(handle) && m_MemPool->HandleSize(handle) >= kHandleHeaderSize;
  Unlock();
  return valid;
}

std::uint32_t RpcChannel::HandleSize(std::uint32_t handle) {
  if (!m_MemPool) return 0;
  Lock();
  const std::uint32_t size = m_MemPool->HandleSize(handle);
  Unlock();
  return size >= kHandleHeaderSize ? size - kHandleHeaderSize : 0;
}

// The lock covers only the lookup. The pointer leads past the header into the shared region and
// ends with Release, which unmaps it.
void* RpcChannel::HandleData(std::uint32_t handle) {
  if (!m_MemPool) return nullptr;
  Lock();
  auto* data = static_cast<unsigned char*>(m_MemPool->HandleData(handle));
  const bool holdsHeader = data && m_MemPool->HandleSize(handle) >= kHandleHeaderSize;
  Unlock();
  return holdsHeader ? data + kHandleHeaderSize : nullptr;
}

void RpcChannel::Stamp(std::uint32_t handle, Endpoint addressee) {
  if (!m_MemPool || handle == 0) return;
  Lock();
  void* data = m_MemPool->HandleData(handle);
  if (data && m_MemPool->HandleSize(handle) >= kHandleHeaderSize)
    WriteRpcHeader(data, RpcHandleHeader{RpcNowSeconds(), addressee});
  Unlock();
}

int RpcChannel::RefuseNoTarget(std::uint32_t handle) {
  DisposeHandle(handle);
  return static_cast<int>(plat::err::InvalidWindowHandle);
}

// Except when the channel is closed (-1), the handle is no longer the caller's on return: the
// receiver disposes it after OnRequest, and the failure paths dispose it here.
int RpcChannel::Request(Endpoint target, std::uint32_t handle, std::uint32_t* reply, std::uint32_t timeoutMs) {
  if (reply) *reply = 0;
  if (m_Ref == 0) return -1;
  if (target == 0) return RefuseNoTarget(handle);
  Stamp(handle, target);
  plat::LResult result = 0;
  if (!plat::SendMessageTimeout(plat::WindowHandle(target), plat::WM_USER, m_Ref, handle, timeoutMs, &result)) {
    // Read before DisposeHandle, whose own platform calls may replace it. An error of 0 becomes
    // GenFailure so that a failure does not look like success.
    const int error = static_cast<int>(plat::LastError());
    DisposeHandle(handle);
    return error != 0 ? error : static_cast<int>(plat::err::GenFailure);
  }
  if (reply) *reply = static_cast<std::uint32_t>(result);
  return 0;
}

int RpcChannel::Notify(Endpoint target, std::uint32_t handle) {
  if (m_Ref == 0) return -1;
  // A null window would post to this thread itself.
  if (target == 0) return RefuseNoTarget(handle);
  Stamp(handle, target);
  if (!plat::PostMessage(plat::WindowHandle(target), plat::WM_USER + 1, m_Ref, handle)) {
    const int error = static_cast<int>(plat::LastError());
    DisposeHandle(handle);
    return error != 0 ? error : static_cast<int>(plat::err::GenFailure);
  }
  // The notice is only queued at this point; the receiver frees its handle once OnNotify has run.
  return 0;
}

std::int64_t RpcChannel::HandleMessage(std::uint32_t message, Endpoint sender, std::uint32_t handle) {
  if (message == plat::WM_USER) {
    // The answer must be a handle of its own, because the request's is freed before the answer is
    // stamped. Stamping it with the requester as addressee lets PurgeHandles find it if the
    // requester dies.
    const std::uint32_t answer = OnRequest(sender, handle);
    if (handle != 0) DisposeHandle(handle);
    Stamp(answer, sender);
    return answer;
  }
  OnNotify(sender, handle);
  if (handle != 0) DisposeHandle(handle);
  return 0;
}

namespace {

struct RpcPurgeScan {
  std::uint32_t oldest;      // stamps below this are too old (when byAge)
  bool byAge;
  std::uint64_t dead;        // 0: no endpoint
  std::vector<std::pair<std::uint32_t, const char*>> found;
};

// Called for the handles of the pool walk, this only records matches; PurgeHandles frees them
// afterwards, so the pool does not change during the walk. Age is tested first, so a handle that
// matches both ways is logged as a timeout.
void CollectRpcPurges(MemoryPool* pool, std::uint32_t handle, void* context) {
  auto* scan = static_cast<RpcPurgeScan*>(context);
  if (scan->found.size() >= kRpcPurgePass) return;
  if (pool->HandleSize(handle) < RpcChannel::kHandleHeaderSize) return;
  const RpcHandleHeader header = ReadRpcHeader(pool->HandleData(handle));
  if (scan->byAge && header.stamp < scan->oldest) scan->found.emplace_back(handle, "timeout");
  else if (scan->dead != 0 && header.addressee == scan->dead) scan->found.emplace_back(handle, "dead endpoint");
}

}  // namespace

unsigned RpcChannel::PurgeHandles(std::uint32_t maxAgeMs, Endpoint deadEndpoint) {
  if (!m_MemPool || (maxAgeMs == 0 && deadEndpoint == 0)) return 0;
  unsigned purged = 0;
  Lock();
  for (;;) {
    const std::uint32_t now = RpcNowSeconds();
    // Stamps hold whole seconds, so one is added: 5000 ms gives 6, and at second 1000 only stamps
    // below 994 match. When the clock value is not above the age the limit is 0, and no stamp is
    // below that.
    const std::uint32_t age = maxAgeMs / 1000 + 1;
    RpcPurgeScan scan{now > age ? now - age : 0, maxAgeMs != 0, deadEndpoint, {}};
    m_MemPool->DoForEach(&CollectRpcPurges, &scan);
    for (const auto& [handle, reason] : scan.found) {
      const std::uint32_t size = m_MemPool->HandleSize(handle);
      char line[160];
      std::snprintf(line, sizeof line, "Handle %X of size %i is purged because of %s", handle, static_cast<int>(size),
                    reason);
      Diagnostics::FLog::Put(2, 1, "RPC", "-", line);
      static const char kDigits[] = "0123456789ABCDEF";
      std::string hex;
      const auto* bytes = static_cast<const unsigned char*>(m_MemPool->HandleData(handle));
      for (std::uint32_t i = 0; i < size && i < 64; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 15]);
      }
      Diagnostics::FLog::Put(2, 1, "RPC", "-", ("Handle data:<" + hex + ">").c_str());
      m_MemPool->DisposeHandle(handle);
      ++purged;
    }
    // A full pass may have left matches out, so the pool is walked again: 600 matches take passes
    // of 256, 256 and 88.
    if (scan.found.size() < kRpcPurgePass) break;
  }
  Unlock();
  return purged;
}

}  // namespace System::RPC
