#pragma once
// Where the message endpoints of the user's processes meet: the folder
// "messages" in the user's private runtime folder (Location::Runtime, mode
// 0700, so no other user can plant or reach anything in it). The layout is
// in EndpointNames.h.
//
// Failures: the runtime folder cannot be made or is not the user's
// (std::system_error from LocationPath becomes err::AccessDenied or the
// errno's number); the functions return an empty path and set `error`.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/core/Errors.h"

namespace plat {

class MessagesFolder {
 public:
  // The folder, made when `create` is set (else FileNotFound when missing).
  [[nodiscard]] static std::filesystem::path Root(ErrorCode& error, bool create = true);
  [[nodiscard]] static std::filesystem::path SocketPath(std::uint32_t processTag, ErrorCode& error);
  // classes/<class folder>, made when `create` is set.
  [[nodiscard]] static std::filesystem::path ClassPath(std::string_view className, bool create, ErrorCode& error);
};

}  // namespace plat
