#pragma once
// The requests one program sends to another's message endpoint, and the
// replies, as bytes. Pure: no I/O here, so every malformed input can be
// tested as a table.
//
// A frame is a 12-byte header (magic "NUVM", version, kind, body length, all
// little-endian) and a body. One connection carries one request and its
// reply. Sizes are bounded before anything is allocated: a class name of
// 256 bytes, a title of 4 KiB, a copy-data payload of 1 MiB; a frame that
// breaks a bound, is cut short, carries bytes after its last field or names
// an unknown kind decodes to nothing, and the caller answers InvalidData.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/messages/MessageTypes.h"

namespace plat {

enum class WireKind : std::uint16_t {
  Find = 1,      // a top-level window of a class (and title); reply value: its handle or 0
  IsWindow = 2,  // reply value: 1 when the window lives
  Post = 3,      // reply status: the post's error, value unused
  Send = 4,      // reply value: the handler's result
  Reply = 0x80,
};

struct WireRequest {
  WireKind kind = WireKind::Find;
  std::string className;        // Find
  bool hasTitle = false;        // Find: false matches any title
  std::string title;            // Find
  WindowHandle hwnd;            // IsWindow, Post, Send
  MessageId message = 0;        // Post, Send
  WParam wParam = 0;            // Post, Send
  LParam lParam = 0;            // Post, Send (for WM_COPYDATA: unused)
  std::uint32_t timeoutMs = 0;  // Send: how long the sender waits; kNoTimeout for ever
  bool hasCopyData = false;     // Send of WM_COPYDATA
  std::uint64_t copyDataTag = 0;
  std::vector<std::uint8_t> payload;
};

struct WireReply {
  ErrorCode status = err::Success;
  std::int64_t value = 0;
};

struct WireHeader {
  WireKind kind = WireKind::Find;
  std::uint32_t bodyLength = 0;
};

class WireFormat {
 public:
  static constexpr std::uint32_t kMagic = 0x4D56554E;  // "NUVM"
  static constexpr std::uint16_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr std::size_t kMaxTitle = 4096;
  static constexpr std::size_t kMaxPayload = 1u << 20;
  static constexpr std::size_t kMaxBody = kMaxPayload + kMaxTitle + 1024;
  static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFFu;

  [[nodiscard]] static std::vector<std::uint8_t> EncodeRequest(const WireRequest& request);
  [[nodiscard]] static std::vector<std::uint8_t> EncodeReply(const WireReply& reply);

  // The header of a frame; nothing when the magic, version or length is wrong.
  [[nodiscard]] static std::optional<WireHeader> DecodeHeader(std::span<const std::uint8_t> header);
  [[nodiscard]] static std::optional<WireRequest> DecodeRequest(WireKind kind, std::span<const std::uint8_t> body);
  [[nodiscard]] static std::optional<WireReply> DecodeReply(WireKind kind, std::span<const std::uint8_t> body);
};

}  // namespace plat
