/*
 * Declares the socket binding as public function pointers that start null and are filled by the
 * constructor, so a caller tests the one it needs and calls through it.
 */
#pragma once
// The socket provider ("WS2_32.DLL") bound by name: the four overlapped
// socket entries of the IrDA port, each none when missing.
#include <cstdint>

#include "connect/app/dynalink/DynaLink.h"

namespace nuvgprs {

// Incomplete types: the signatures below only pass pointers to them, so no socket header is needed
// here.
struct WSAPROTOCOL_INFOA;
struct WSAOVERLAPPED;
struct WSABUF;

class CWS2Link : public CDynaLink {
 public:
  using Socket = std::uintptr_t;
  using CompletionRoutine = void (*)(std::uint32_t error, std::uint32_t transferred, WSAOVERLAPPED* overlapped,
                                     std::uint32_t flags);
  using SocketA = Socket (*)(int family, int type, int protocol, WSAPROTOCOL_INFOA* info, std::uint32_t group,
                             std::uint32_t flags);
  using GetOverlappedResult = int (*)(Socket socket, WSAOVERLAPPED* overlapped, std::uint32_t* transferred,
                                      int wait, std::uint32_t* flags);
  using Send = int (*)(Socket socket, WSABUF* buffers, std::uint32_t count, std::uint32_t* sent, std::uint32_t flags,
                       WSAOVERLAPPED* overlapped, CompletionRoutine routine);
  using Recv = int (*)(Socket socket, WSABUF* buffers, std::uint32_t count, std::uint32_t* received,
                       std::uint32_t* flags, WSAOVERLAPPED* overlapped, CompletionRoutine routine);

  explicit CWS2Link(CLogClient* log);

  // These point into the loaded library, and the base class frees it on destruction, so a copied
  // pointer must not outlive this object.
  SocketA pWSASocketA = nullptr;
  GetOverlappedResult pWSAGetOverlappedResult = nullptr;
  Send pWSASend = nullptr;
  Recv pWSARecv = nullptr;
};

}  // namespace nuvgprs
