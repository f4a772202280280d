#pragma once
// A Unix-domain stream socket of the message endpoints: connect, listen,
// accept, whole-frame reads and writes, and who is at the other end.
//
// Every blocking call is bounded in real time (kIoTimeoutMs) so that a peer
// that stops halfway cannot hold a thread for ever; writes never raise
// SIGPIPE. Paths longer than a socket address holds are refused with
// err::FilenameExcedRange. Descriptors are close-on-exec.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"
#include "platform/messages/WireFormat.h"

namespace plat {

struct PeerIdentity {
  pid_t pid = 0;
  uid_t uid = 0;
};

class UnixSocket {
 public:
  static constexpr int kIoTimeoutMs = 5000;

  UnixSocket() = default;
  explicit UnixSocket(UniqueFd fd) : fd_(std::move(fd)) {}

  // FileNotFound: nothing at the path; PipeNotConnected: nobody listens there
  // (a registration left by a process that ended).
  [[nodiscard]] static UnixSocket Connect(const std::filesystem::path& path, ErrorCode& error);
  // Listens at `path`. The socket is bound under a temporary name and renamed
  // into place once it listens, so a connect never finds it half made.
  [[nodiscard]] static UnixSocket Listen(const std::filesystem::path& path, ErrorCode& error);
  [[nodiscard]] UnixSocket Accept(ErrorCode& error) const;

  [[nodiscard]] int fd() const noexcept { return fd_.get(); }
  [[nodiscard]] bool valid() const noexcept { return static_cast<bool>(fd_); }
  // Ends the reading direction: a thread blocked reading, or waiting for the
  // socket to become readable, wakes up; what it writes still goes out.
  void ShutdownReading() const;

  [[nodiscard]] std::optional<PeerIdentity> Peer() const;
  // The check every endpoint makes: the peer runs as `self`.
  [[nodiscard]] static bool IsSameUser(const std::optional<PeerIdentity>& peer, uid_t self) {
    return peer.has_value() && peer->uid == self;
  }

  [[nodiscard]] ErrorCode WriteAll(std::span<const std::uint8_t> bytes) const;
  // One frame: header, then a body within the bounds of WireFormat.
  [[nodiscard]] ErrorCode ReadFrame(WireHeader& header, std::vector<std::uint8_t>& body) const;

 private:
  [[nodiscard]] ErrorCode ReadExact(std::span<std::uint8_t> out) const;
  UniqueFd fd_;
};

}  // namespace plat
