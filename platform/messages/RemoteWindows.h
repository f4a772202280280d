#pragma once
// The client side of messages between programs: finding a findable window
// of another process of the same user and posting or sending to it through
// that process's endpoint (MessageEndpoint.h).
//
// One connection per call. The endpoint must belong to this user (checked
// with the socket's peer credentials), else err::AccessDenied. A process
// that has ended shows as err::InvalidWindowHandle, and the registrations it
// left behind are removed by whoever finds them. A send waits on the platform
// clock for the reply, handling meanwhile the messages sent to the calling
// thread, so a program that sends to another which sends back does not
// deadlock; without an answer in time it fails with err::Timeout. The other
// calls, which the endpoint answers at once, wait in real time (at most
// UnixSocket::kIoTimeoutMs), idle for a virtual clock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WireFormat.h"

namespace plat {

class RemoteWindows {
 public:
  // A top-level window of a findable class in another process; null if none.
  [[nodiscard]] static WindowHandle Find(std::string_view className, std::optional<std::string_view> title);
  [[nodiscard]] static bool IsWindow(WindowHandle hwnd);
  [[nodiscard]] static ErrorCode Post(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam);
  // WM_COPYDATA: lParam points at a CopyData whose bytes travel (InvalidParameter past 1 MiB).
  [[nodiscard]] static ErrorCode Send(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam,
                                      std::uint32_t timeoutMs, LResult& result);

  // One request to the endpoint of process `tag` and its reply; a send
  // waits up to timeoutMs on the platform clock, anything else in real time.
  [[nodiscard]] static ErrorCode Exchange(std::uint32_t tag, const WireRequest& request, std::uint32_t timeoutMs,
                                          bool isSend, WireReply& reply);
};

}  // namespace plat
