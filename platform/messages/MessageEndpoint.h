#pragma once
// The server side of messages between programs: while this process has a
// findable window class registered, it listens on a Unix-domain socket in the
// user's runtime folder and turns each request of another process into a
// call on its own windows.
//
// Files (EndpointNames.h): the socket p<tag>.sock, and one entry
// classes/<class>/p<tag> per findable class, made after the socket listens
// and removed when the class is unregistered. The last class withdrawn stops
// the listener and removes the socket; requests under way are still
// answered (a send still waiting for its window with err::OperationAborted).
// A process that ends without unregistering leaves both behind; whoever
// finds them next sees that nobody listens and removes them.
//
// Each connection carries one request (WireFormat.h), served on a thread of
// its own (at most kMaxConnections at once; more are answered err::Busy):
//   Find      a top-level window of a findable class of this process
//   IsWindow  whether a window of this process lives
//   Post      PostMessage to a window of this process
//   Send      SendMessageTimeout to it, with the sender's time-out; for
//             WM_COPYDATA the window gets a CopyData pointing at the bytes
//             that came; the send is withdrawn if the sender hangs up first
// A peer that is not this user is answered err::AccessDenied and nothing is
// done; a malformed request err::InvalidData; a request for a window of
// another process, or a null one, err::InvalidWindowHandle. These threads are
// not participants of a virtual clock: they block in real I/O.
//
// The runtime folder follows NUV_ROOT: the listener starts in the one in
// force at the first findable class, and when a class is published after
// NUV_ROOT changed, the socket and every class entry move to the new one
// (requests under way in the old one are ended as by a stop).
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/messages/UnixSocket.h"

namespace plat {

class MessageEndpoint {
 public:
  static constexpr std::size_t kMaxConnections = 16;

  [[nodiscard]] static MessageEndpoint& Instance();

  // Makes the class findable by other processes, starting the listener with
  // the first class. Errors: the runtime folder's (MessagesFolder.h), the
  // socket's.
  [[nodiscard]] ErrorCode Publish(std::string_view className);
  void Withdraw(std::string_view className);

  // Serves one accepted connection: peer check, one request, one reply.
  static void Serve(const UnixSocket& client);

 private:
  struct Connection {
    std::shared_ptr<UnixSocket> socket;
    std::thread thread;
    std::shared_ptr<bool> finished;  // guarded by mutex_
  };

  MessageEndpoint() = default;
  [[nodiscard]] ErrorCode StartLocked();
  // Moves a running listener and the entries to the runtime folder in force.
  [[nodiscard]] ErrorCode FollowRootLocked(std::unique_lock<std::mutex>& lock);
  void StopLocked(std::unique_lock<std::mutex>& lock);
  void Listen(std::shared_ptr<UnixSocket> listener, int stopFd);
  void ReapLocked();

  std::mutex mutex_;
  struct Published {
    std::string className;
    std::filesystem::path entry;
  };
  std::map<std::string, Published> published_;  // by folded name
  std::shared_ptr<UnixSocket> listener_;
  std::filesystem::path socketPath_;
  int stopPipe_[2] = {-1, -1};
  std::thread listenThread_;
  std::vector<Connection> connections_;
};

}  // namespace plat
