/*
 * Runs a pipe server and client against each other over a Unix-domain socket file, checking who
 * may connect, what arrives and which error a refusal leaves behind. Child processes play a
 * viewer, a server that gets killed or a process of another user, and single characters passed
 * between parent and child fix the order of events. The server side acts when it is called:
 * Service and Write are both expected to take in waiting clients, and the numbers they return are
 * compared with the clients that should be served.
 */
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/VirtualClock.h"
#include "platform/ipc/NamedPipeClient.h"
#include "platform/ipc/NamedPipeServer.h"
#include "platform/ipc/ObjectName.h"
#include "platform/ipc/tests/ChildProcess.h"
#include "platform/ipc/tests/IpcTestRoot.h"
#include "platform/sync/Event.h"

namespace {

using ipctest::ChildProcess;
using namespace std::string_literals;

// The first test connects with this name in other letter case, so server and client must fold it
// the same way.
constexpr const char* kPipe = "\\\\.\\pipe\\NUVLog";

class NamedPipeTest : public ipctest::IpcTestRoot {
 protected:
  // Everything the client can read until the server has gone (or nothing
  // more comes within the guard time).
  static std::string ReadToEnd(plat::NamedPipeClient& client) {
    std::string all;
    std::byte buf[512];
    for (;;) {
      // The 10000 ms guard covers one wait, not the whole loop, so each arrival starts it afresh.
      // The server's closing ends the loop as an error, like a time-out does.
      const auto r = client.ReadWait(buf, 10000);
      if (r.error != plat::err::Success) return all;
      // Appending by count keeps the zero bytes that end messages; reading buf as a C string would
      // stop at the first one.
      all.append(reinterpret_cast<const char*>(buf), r.bytes);
    }
  }
  static std::string ReadAvailable(plat::NamedPipeClient& client) {
    std::string all;
    std::byte buf[512];
    for (;;) {
      const auto r = client.Read(buf);
      if (r.error != plat::err::Success) return all;
      all.append(reinterpret_cast<const char*>(buf), r.bytes);
    }
  }
  static std::string Path(plat::ObjectKind kind) { return plat::LocatePipe(kind, kPipe).path.native(); }
};

TEST_F(NamedPipeTest, ViewerInAnotherProcessReceivesWhatTheServerWrites) {
  auto server = plat::NamedPipeServer::Create(kPipe);
  ASSERT_TRUE(server) << plat::ErrorText(plat::LastError());
  ChildProcess viewer([](ChildProcess& self) {
    auto client = plat::NamedPipeClient::Connect("\\\\.\\PIPE\\nuvlog");  // names are not case-sensitive
    if (!client) return 1;
    // Sent after Connect has succeeded, so the parent's Service call below finds this client
    // already waiting.
    self.Send('c');
    // The s suffix keeps both zeros in the expected text. Exit code 1 means no connection and 2
    // means wrong bytes, which Join shows in the parent.
    return ReadToEnd(*client) == "first line\0second line\0"s ? 0 : 2;
  });
  ASSERT_TRUE(viewer.Await('c'));
  EXPECT_EQ(server->Service(), 1u);
  EXPECT_EQ(server->Write("first line\0"s), 1u);
  EXPECT_EQ(server->Write("second line\0"s), 1u);
  server.reset();  // the viewer reads to the end of the stream
  EXPECT_EQ(viewer.Join(), 0);
}

TEST_F(NamedPipeTest, ConnectWithoutALiveServerIsRefused) {
  struct Case {
    const char* what;
    void (*prepare)();
    plat::ErrorCode error;
  };
  const Case cases[] = {
      {"no server ever", [] {}, plat::err::FileNotFound},
      {"server closed", [] { (void)plat::NamedPipeServer::Create(kPipe); }, plat::err::FileNotFound},
      {"server killed, socket left behind",
       [] {
         // The server has to live in another process: Kill ends it without running its destructor,
         // which leaves the socket file in place.
         ChildProcess server([](ChildProcess& self) {
           auto s = plat::NamedPipeServer::Create(kPipe);
           self.Send(s ? 'u' : 'f');
           (void)self.Await('x');
           return 0;
         });
         (void)server.Await('u');
         server.Kill();
       },
       plat::err::FileNotFound},
  };
  for (const auto& c : cases) {
    c.prepare();
    // The three cases expect the same code, so without this reset a value left by the case before
    // could pass for the current one.
    plat::SetLastError(0);
    EXPECT_FALSE(plat::NamedPipeClient::Connect(kPipe)) << c.what;
    EXPECT_EQ(plat::LastError(), c.error) << c.what;
  }
  // A name without the pipe prefix is refused for its form, with a different error from that of a
  // well-formed name nobody serves.
  EXPECT_FALSE(plat::NamedPipeClient::Connect("NUVLog"));
  EXPECT_EQ(plat::LastError(), plat::err::InvalidName);
}

TEST_F(NamedPipeTest, OneLiveServerPerNameAndADeadOnesSocketIsReplaced) {
  ChildProcess first([](ChildProcess& self) {
    auto s = plat::NamedPipeServer::Create(kPipe);
    self.Send(s ? 'u' : 'f');
    (void)self.Await('x');
    return 0;
  });
  ASSERT_TRUE(first.Await('u'));
  EXPECT_FALSE(plat::NamedPipeServer::Create(kPipe));
  EXPECT_EQ(plat::LastError(), plat::err::PipeBusy);

  // The killed server leaves its socket file behind, so the next Create succeeds only if it tells
  // a dead owner from the live one that gave PipeBusy above.
  first.Kill();
  auto second = plat::NamedPipeServer::Create(kPipe);
  ASSERT_TRUE(second) << plat::ErrorText(plat::LastError());
  auto client = plat::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(client);
  // No Service call comes first: Write itself must take in the waiting client before it sends, or
  // the count would be 0.
  EXPECT_EQ(second->Write("hello\0"s), 1u);
  EXPECT_EQ(ReadAvailable(*client), "hello\0"s);
}

TEST_F(NamedPipeTest, ViewersComeOneAfterAnother) {
  auto server = plat::NamedPipeServer::Create(kPipe, {.maxClients = 1, .outBufferSize = 32768});
  ASSERT_TRUE(server);
  auto first = plat::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(first);
  EXPECT_EQ(server->Write("a"), 1u);
  // A second viewer while the first is there: let go of at once.
  auto extra = plat::NamedPipeClient::Connect(kPipe);
  // Connecting succeeds even though the one place is taken; the refusal shows later, as BrokenPipe
  // on the first read after the server's next Write.
  ASSERT_TRUE(extra);
  EXPECT_EQ(server->Write("b"), 1u);
  EXPECT_EQ(ReadAvailable(*first), "ab");
  std::byte buf[8];
  EXPECT_EQ(extra->Read(buf).error, plat::err::BrokenPipe);

  first.reset();
  EXPECT_EQ(server->Service(), 0u);
  // A message written with nobody connected is not kept: the next viewer reads "c" and nothing
  // before it.
  EXPECT_EQ(server->Write("lost"), 0u);
  auto next = plat::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(next);
  EXPECT_EQ(server->Write("c"), 1u);
  EXPECT_EQ(ReadAvailable(*next), "c");
}

TEST_F(NamedPipeTest, SlowViewerMissesMessagesButNeverGetsPartOfOne) {
  // Body lengths run through k * 997 modulo 12288: k = 4 gives 3988, which fits one buffer, k = 12
  // gives 11964, nearly three, and k = 13 wraps to 673.
  constexpr std::size_t kBuffer = 4096;
  auto server = plat::NamedPipeServer::Create(kPipe, {.maxClients = 1, .outBufferSize = kBuffer});
  ASSERT_TRUE(server);
  auto client = plat::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(client);
  // Lengths up to several buffers, so that a message often fits only in part.
  auto body = [](int k) { return std::string(static_cast<std::size_t>(k * 997) % (3 * kBuffer), 'x'); };
  constexpr int kMessages = 300;
  std::string all;
  for (int k = 0; k < kMessages; ++k) {
    server->Write("msg" + std::to_string(k) + ":" + body(k) + '\0');
    // Reads come after messages 49, 99 and so on up to 299; in between the buffers fill and
    // messages have to be dropped.
    if (k % 50 == 49) all += ReadAvailable(*client);  // the viewer catches up now and then
  }
  // Let the server finish what it had begun before it closes.
  for (std::string more = ReadAvailable(*client); !more.empty(); more = ReadAvailable(*client)) {
    all += more;
    server->Service();
  }
  server.reset();
  all += ReadAvailable(*client);

  ASSERT_FALSE(all.empty());
  ASSERT_EQ(all.back(), '\0');
  int last = -1;
  int received = 0;
  for (std::size_t at = 0; at < all.size();) {
    // The check above that the last byte is zero means find succeeds on each pass, so end is a
    // real position and the loop moves forward.
    const std::size_t end = all.find('\0', at);
    const std::string message = all.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = message.find(':');
    ASSERT_EQ(message.rfind("msg", 0), 0u) << message.substr(0, 20);
    ASSERT_NE(colon, std::string::npos) << message.substr(0, 20);
    const int k = std::stoi(message.substr(3, colon - 3));
    // Strictly rising numbers allow gaps from dropped messages but neither repeats nor a changed
    // order.
    EXPECT_GT(k, last);
    EXPECT_EQ(message.substr(colon + 1), body(k)) << "message " << k << " cut";
    last = k;
    ++received;
  }
  EXPECT_LT(received, kMessages) << "the viewer's buffer never filled; the test shows nothing";
  EXPECT_GT(received, 1);
}

TEST_F(NamedPipeTest, ReadWaitsOnThePlatformClock) {
  auto server = plat::NamedPipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  auto client = plat::NamedPipeClient::Connect(kPipe);
  ASSERT_TRUE(client);
  ASSERT_EQ(server->Service(), 1u);
  plat::VirtualClock clock;
  std::byte buf[16];
  EXPECT_EQ(client->ReadWait(buf, 3000).error, plat::err::WaitTimeout);
  // ReadWait is not given the clock, so 3000 ms showing up here proves that it waits on the
  // platform clock.
  EXPECT_GE(clock.ElapsedMs(), 3000u);

  plat::Event stop(plat::EventReset::Manual);
  server->Write("x");
  EXPECT_EQ(plat::WaitAny({client.get(), &stop}, 3000), plat::kWaitObject0);
  // Taking the single byte leaves the client with nothing to read, so the second WaitAny can
  // report the event at index 1 instead of index 0.
  EXPECT_EQ(client->Read(buf).bytes, 1u);
  stop.Set();
  EXPECT_EQ(plat::WaitAny({client.get(), &stop}, 3000), plat::kWaitObject0 + 1);
}

// The checks of the peer's user need a second user: as root, a child takes
// another effective user id (which the kernel records for its socket) and
// keeps file access as root, so that it can reach the socket at all.
class OtherUserPipeTest : public NamedPipeTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    NamedPipeTest::SetUp();
  }
  static bool BecomeOtherUser() {
    // Real and saved ids stay 0, which is what permits the setfsuid call that follows. Changing
    // the effective id moves the file-system id along with it, so the order matters.
    if (::setresuid(0, 65534, 0) != 0) return false;
    (void)::setfsuid(0);
    // setfsuid reports no errors; it returns the previous id, and the invalid id -1 changes
    // nothing, so this call reads back whether 0 took hold.
    return ::setfsuid(static_cast<uid_t>(-1)) == 0;
  }
  static int RawSocket(const std::string& path, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path and its ending zero must fit sun_path, 108 bytes on Linux.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    length = static_cast<socklen_t>(sizeof address);
    return ::socket(AF_UNIX, SOCK_STREAM, 0);
  }
};

TEST_F(OtherUserPipeTest, ServerRefusesAViewerOfAnotherUser) {
  auto server = plat::NamedPipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  const std::string path = Path(plat::ObjectKind::Pipe);
  ChildProcess stranger([path](ChildProcess& self) {
    if (!BecomeOtherUser()) return 1;
    sockaddr_un address;
    socklen_t length;
    const int fd = RawSocket(path, address, length);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return 2;
    self.Send('c');
    char c;
    // An error (-1) also gives 3, so the test passes only on an orderly end of stream.
    return ::read(fd, &c, 1) == 0 ? 0 : 3;  // the end of the stream, and not one byte
  });
  ASSERT_TRUE(stranger.Await('c'));
  EXPECT_EQ(server->Write("secret\0"s), 0u);
  EXPECT_EQ(server->ClientCount(), 0u);
  EXPECT_EQ(stranger.Join(), 0);
}

TEST_F(OtherUserPipeTest, ViewerRefusesAServerOfAnotherUser) {
  const std::string path = Path(plat::ObjectKind::Pipe);
  ChildProcess impostor([path](ChildProcess& self) {
    if (!BecomeOtherUser()) return 1;
    sockaddr_un address;
    socklen_t length;
    const int fd = RawSocket(path, address, length);
    // The kernel records a listener's credentials at listen, so the change of user has to come
    // before it.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) return 2;
    self.Send('l');
    (void)self.Await('x');
    return 0;
  });
  ASSERT_TRUE(impostor.Await('l'));
  EXPECT_FALSE(plat::NamedPipeClient::Connect(kPipe));
  // AccessDenied rather than FileNotFound shows that the client found the socket and turned it
  // down because of its owner.
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
}

}  // namespace
