#pragma once
// RpcChannel: requests and notices between processes of one user's desktop.
// Each endpoint is a hidden window of the class named like the channel;
// payloads travel as handles into a block pool (MemoryPool.h) kept in the
// shared region of the channel's name (SharedMemory.h). A server endpoint
// formats the pool each time it opens; clients attach to it afterwards.
//
// Derive from it and implement OnRequest (answer with a reply handle, or 0)
// and OnNotify. Requests are sent (WM_USER, with a time-out) and handled on
// the thread that opened the receiving endpoint, which must dispatch its
// messages; notices are posted (WM_USER + 1). The receiver disposes the
// request's or notice's handle after its callback; a reply handle is the
// requester's to dispose. PurgeHandles reclaims handles whose receiver died
// or never answered.
//
// Endpoints are the platform's window handles: 64 bits (process tag and
// window serial), so a handle's header is 12 bytes: the 32-bit time stamp
// (seconds since 1970) and the 64-bit endpoint of its addressee.
//
// Safety: only processes of the same user reach the windows (the platform
// refuses others); a handle in a message is used only once the pool has
// checked it (index, run head, tag), so a stale or forged one is ignored.
//
// Results: 0; 17 Open of an open channel; -1 Request or Notify of a closed
// one; otherwise the platform's error number (1400 a window that is gone,
// 1460 no answer in time, 8 a region too small for the pool, 13 a pool
// whose header does not fit its region).
#include <cstdint>
#include <memory>
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::RPC {

class MemoryPool;
class SharedMemory;

class KVFRMKL_API RpcChannel {
 public:
  using Endpoint = std::uint64_t;
  static constexpr unsigned kMaxNameLength = 63;
  static constexpr std::uint32_t kHandleHeaderSize = 12;

  explicit RpcChannel(const char16_t* name);
  virtual ~RpcChannel();
  RpcChannel(const RpcChannel&) = delete;
  RpcChannel& operator=(const RpcChannel&) = delete;

  virtual std::uint32_t OnRequest(Endpoint sender, std::uint32_t handle) = 0;
  virtual void OnNotify(Endpoint sender, std::uint32_t handle) = 0;

  int OpenServer(const char16_t* name);
  int OpenClient();
  void Close();
  void CloseRpcWindow();

  // The server endpoint of this channel with that window name, or 0.
  [[nodiscard]] Endpoint FindServer(const char16_t* name) const;
  // The window lives (and, when it is one of this process's, is of the
  // channel's class).
  [[nodiscard]] bool IsRefValid(Endpoint endpoint) const;
  [[nodiscard]] Endpoint LocalEndPoint() const { return m_Ref; }
  [[nodiscard]] bool IsOpen() const { return m_Ref != 0; }
  [[nodiscard]] const char16_t* Name() const { return m_Name.c_str(); }

  // Pool handles for the user's data (a zeroed handle header in front).
  [[nodiscard]] std::uint32_t NewHandle(std::uint32_t bytes);
  void DisposeHandle(std::uint32_t handle);
  [[nodiscard]] bool IsValidHandle(std::uint32_t handle);
  [[nodiscard]] std::uint32_t HandleSize(std::uint32_t handle);
  [[nodiscard]] void* HandleData(std::uint32_t handle);

  int Request(Endpoint target, std::uint32_t handle, std::uint32_t* reply, std::uint32_t timeoutMs);
  int Notify(Endpoint target, std::uint32_t handle);
  // Frees handles stamped longer ago than maxAgeMs (when non-zero) or
  // addressed to deadEndpoint (when non-zero); how many.
  unsigned PurgeHandles(std::uint32_t maxAgeMs, Endpoint deadEndpoint);

 protected:
  int Open(const char16_t* windowName);
  int CreateRpcWindow(const char16_t* windowName);
  void Lock();
  void Unlock();

 private:
  void Stamp(std::uint32_t handle, Endpoint addressee);
  int RefuseNoTarget(std::uint32_t handle);
  void Release();
  // The window procedure's work for one message of this channel.
  std::int64_t HandleMessage(std::uint32_t message, Endpoint sender, std::uint32_t handle);
  friend struct RpcWindowProcedure;

  std::u16string m_Name;
  std::u16string m_Name2;  // the server's window name
  Endpoint m_Ref = 0;
  std::uint16_t m_BlockSize = 256;
  std::uint16_t m_BlockCount = 4096;
  std::unique_ptr<MemoryPool> m_MemPool;
  std::unique_ptr<SharedMemory> m_SharedMem;
};

}  // namespace System::RPC
