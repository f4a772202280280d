#include "platform/messages/RemoteWindows.h"

#include <unistd.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/clock/IdleScope.h"
#include "platform/messages/Dispatcher.h"
#include "platform/messages/EndpointNames.h"
#include "platform/messages/MessagesFolder.h"
#include "platform/messages/UnixSocket.h"
#include "platform/messages/WindowTable.h"
#include "platform/sync/DescriptorReady.h"

namespace plat {

namespace {

namespace fs = std::filesystem;

WireRequest MessageRequest(WireKind kind, WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  WireRequest r;
  r.kind = kind;
  r.hwnd = hwnd;
  r.message = message;
  r.wParam = wParam;
  r.lParam = lParam;
  return r;
}

ErrorCode ReadReply(const UnixSocket& socket, WireReply& reply) {
  WireHeader header;
  std::vector<std::uint8_t> body;
  if (const ErrorCode e = socket.ReadFrame(header, body); e != err::Success) {
    // The endpoint closed without answering: its process is ending.
    return e == err::BrokenPipe ? err::InvalidWindowHandle : e;
  }
  const auto decoded = WireFormat::DecodeReply(header.kind, body);
  if (!decoded) return err::InvalidData;
  reply = *decoded;
  return err::Success;
}

}  // namespace

ErrorCode RemoteWindows::Exchange(std::uint32_t tag, const WireRequest& request, std::uint32_t timeoutMs,
                                  bool isSend, WireReply& reply) {
  ErrorCode e = err::Success;
  const fs::path path = MessagesFolder::SocketPath(tag, e);
  if (path.empty()) return e;
  UnixSocket socket = UnixSocket::Connect(path, e);
  if (e == err::PipeNotConnected) {
    // Nobody listens: the socket of a process that ended without removing it.
    ::unlink(path.c_str());
    return err::InvalidWindowHandle;
  }
  if (e == err::FileNotFound) return err::InvalidWindowHandle;
  if (e != err::Success) return e;
  if (!UnixSocket::IsSameUser(socket.Peer(), ::geteuid())) return err::AccessDenied;
  if (const ErrorCode w = socket.WriteAll(WireFormat::EncodeRequest(request)); w != err::Success) {
    return w == err::BrokenPipe ? err::InvalidWindowHandle : w;
  }

  if (!isSend) {
    // The endpoint answers these at once, in real time: wait for it in real
    // time (bounded by the socket's time-out), letting virtual time go on.
    IdleScope idle;
    return ReadReply(socket, reply);
  }
  // A send waits as long as the caller asked, on the platform clock, and
  // handles the messages sent to this thread meanwhile.
  DescriptorReady answered(socket.fd(), POLLIN);
  Waitable* objects[1] = {&answered};
  const WaitResult r = Dispatcher::WaitServingSends(objects, timeoutMs);
  if (r == kWaitTimeout) return err::Timeout;
  if (r != kWaitObject0) return err::GenFailure;
  return ReadReply(socket, reply);
}

WindowHandle RemoteWindows::Find(std::string_view className, std::optional<std::string_view> title) {
  if (className.size() > EndpointNames::kMaxClassName) return {};
  if (className.empty() && !title) return {};  // by title alone, or not at all
  if (title && title->size() > WireFormat::kMaxTitle) return {};
  ErrorCode e = err::Success;
  // The class's folder lists the processes that have a window of it; by
  // title alone, every class's folder is asked.
  std::vector<fs::path> entries;
  std::error_code ec;
  if (!className.empty()) {
    const fs::path folder = MessagesFolder::ClassPath(className, false, e);
    if (folder.empty()) return {};
    for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry.path());
  } else {
    const fs::path root = MessagesFolder::Root(e, false);
    if (root.empty()) return {};
    for (const auto& folder : fs::directory_iterator(root / "classes", ec)) {
      std::error_code inner;
      for (const auto& entry : fs::directory_iterator(folder.path(), inner)) entries.push_back(entry.path());
    }
  }
  WireRequest request;
  request.kind = WireKind::Find;
  request.className = std::string(className);
  request.hasTitle = title.has_value();
  if (title) request.title = std::string(*title);

  std::set<std::uint32_t> asked;
  for (const fs::path& entryPath : entries) {
    const auto tag = EndpointNames::TagFromEntry(entryPath.filename().string());
    if (!tag || *tag == WindowTable::ProcessTag() || !asked.insert(*tag).second) continue;
    WireReply reply;
    const ErrorCode x = Exchange(*tag, request, UnixSocket::kIoTimeoutMs, false, reply);
    if (x == err::InvalidWindowHandle) {
      std::error_code ignored;
      fs::remove(entryPath, ignored);
      continue;
    }
    const WindowHandle found(static_cast<std::uint64_t>(reply.value));
    // An endpoint only speaks for its own windows.
    if (x == err::Success && reply.status == err::Success && found && found.ProcessTag() == *tag) return found;
  }
  return {};
}

bool RemoteWindows::IsWindow(WindowHandle hwnd) {
  WireRequest request;
  request.kind = WireKind::IsWindow;
  request.hwnd = hwnd;
  WireReply reply;
  const ErrorCode e = Exchange(hwnd.ProcessTag(), request, UnixSocket::kIoTimeoutMs, false, reply);
  return e == err::Success && reply.status == err::Success && reply.value == 1;
}

ErrorCode RemoteWindows::Post(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  WireReply reply;
  const ErrorCode e = Exchange(hwnd.ProcessTag(), MessageRequest(WireKind::Post, hwnd, message, wParam, lParam),
                               UnixSocket::kIoTimeoutMs, false, reply);
  return e != err::Success ? e : reply.status;
}

ErrorCode RemoteWindows::Send(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam,
                              std::uint32_t timeoutMs, LResult& result) {
  result = 0;
  WireRequest request = MessageRequest(WireKind::Send, hwnd, message, wParam, lParam);
  request.timeoutMs = timeoutMs == kInfinite ? WireFormat::kNoTimeout : timeoutMs;
  if (message == WM_COPYDATA) {
    // The pointer means nothing over there; the bytes it points at travel instead.
    request.lParam = 0;
    request.hasCopyData = true;
    if (const auto* copy = reinterpret_cast<const CopyData*>(lParam)) {
      if (copy->cbData > WireFormat::kMaxPayload) return err::InvalidParameter;
      const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
      request.copyDataTag = copy->dwData;
      if (bytes) request.payload.assign(bytes, bytes + copy->cbData);
    }
  }
  WireReply reply;
  const ErrorCode e = Exchange(hwnd.ProcessTag(), request, timeoutMs, true, reply);
  if (e != err::Success) return e;
  result = reply.value;
  return reply.status;
}

}  // namespace plat
