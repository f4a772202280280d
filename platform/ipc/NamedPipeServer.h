#pragma once
// The serving end of a named pipe "\\.\pipe\<name>", for offering a live
// stream of bytes (the trace log's lines) to viewers that come and go.
//
// The pipe is a Unix-domain stream socket in the user's runtime folder (see
// ObjectName.h; pipe names are not case-sensitive). It is outbound only and
// never blocks its writer:
//   - Service() takes the viewers that have connected since the last call
//     and lets go of those that have closed their end; Write() does the same
//     first, so a viewer sees every line written after it connected.
//   - A viewer must run as the same user: the peer's credentials are checked
//     on accept and anyone else is disconnected at once, before any byte.
//   - At most maxClients viewers are connected at a time; a viewer beyond
//     that is disconnected at once (it reads the end of the stream).
//   - Write() hands a message to each viewer whole or not at all: when a
//     viewer's buffer (outBufferSize) is full, that viewer misses the message
//     rather than getting part of it, and the writer goes on. A message that
//     only partly fitted is finished first, by the next Write() or Service(),
//     before anything else goes to that viewer. A viewer that is gone is
//     dropped; errors never reach the writer.
//   - When the server closes, a viewer that is still a buffer behind may find
//     its last message unterminated before the end of the stream.
//
// One server per name: a second Create while a server of that name lives (in
// any process) fails with err::PipeBusy (231). A socket left behind by a
// server that died is replaced. Bad names: see ObjectName.h.
//
// All calls may come from any thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/ipc/NamedObjectFile.h"
#include "platform/files/UniqueFd.h"

namespace plat {

class NamedPipeServer {
 public:
  struct Options {
    std::size_t maxClients = 1;
    std::size_t outBufferSize = 32768;
  };

  // Null on failure, with the reason as LastError().
  [[nodiscard]] static std::unique_ptr<NamedPipeServer> Create(std::string_view pipeName, const Options& options);
  [[nodiscard]] static std::unique_ptr<NamedPipeServer> Create(std::string_view pipeName) {
    return Create(pipeName, Options{});
  }

  // Disconnects every viewer and removes the pipe's name.
  ~NamedPipeServer();
  NamedPipeServer(const NamedPipeServer&) = delete;
  NamedPipeServer& operator=(const NamedPipeServer&) = delete;

  // Takes new viewers, drops gone ones and sends slow viewers the rest of a
  // message they got part of; the number connected afterwards.
  std::size_t Service();
  // Sends the bytes to every connected viewer (see above); the number of
  // viewers that got, or are getting, the whole message.
  std::size_t Write(std::span<const std::byte> message);
  std::size_t Write(std::string_view message) { return Write(std::as_bytes(std::span(message))); }
  // Lets go of every viewer; new ones may connect afterwards.
  void DisconnectAll();

  [[nodiscard]] std::size_t ClientCount() const;

 private:
  struct Client {
    UniqueFd fd;
    std::vector<std::byte> pending;  // the unsent tail of one message
  };

  NamedPipeServer(std::unique_ptr<NamedObjectFile> lock, std::string socketPath, UniqueFd listener,
                  const Options& options) noexcept;
  void AcceptLocked();
  void DropGoneLocked();
  enum class SendOutcome { Sent, Missed, Gone };
  // Sends what is left of the last message; false when the viewer is gone.
  bool FlushLocked(Client& client);
  SendOutcome SendLocked(Client& client, std::span<const std::byte> message);

  std::unique_ptr<NamedObjectFile> lock_;
  std::string socketPath_;
  UniqueFd listener_;
  Options options_;
  mutable std::mutex mutex_;
  std::vector<Client> clients_;
};

}  // namespace plat
