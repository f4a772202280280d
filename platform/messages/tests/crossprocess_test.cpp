// Messages between programs, with a real second process (PeerProcess.h).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/messages/EndpointNames.h"
#include "platform/messages/MessageEndpoint.h"
#include "platform/messages/Messages.h"
#include "platform/messages/MessagesFolder.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/messages/UnixSocket.h"
#include "platform/messages/WindowTable.h"
#include "platform/messages/tests/MessageTestSupport.h"
#include "platform/messages/tests/PeerProcess.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using testsupport::PeerProcess;
using testsupport::RecordingClass;
using testsupport::Report;
using testsupport::ScopedRuntimeRoot;

// Parent and child run the same executable, so these numbers agree on both sides without being
// registered.
constexpr MessageId kPeerPosted = WM_USER + 10;
constexpr MessageId kPeerReload = WM_USER + 4;
constexpr MessageId kPeerAskBack = WM_USER + 20;
constexpr MessageId kParentAnswer = WM_USER + 21;

// Window procedure of the child. What the parent can't see from a result is reported as a line;
// the rest is answered through the return value.
LResult PeerProc(WindowHandle h, MessageId m, WParam w, LParam l) {
  switch (m) {
    case kPeerPosted:
      Report("posted " + std::to_string(w) + " " + std::to_string(l));
      return 0;
    // Not 0, because 0 is also what the sender gets when the send fails.
    case kPeerReload:
      return 1;
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const CopyData*>(l);
      // The payload has no terminator to rely on, so cbData gives the length. A newline in it
      // would split the report into two lines for the parent.
      Report("copy " + std::to_string(copy->dwData) + " " +
             std::string(static_cast<const char*>(copy->lpData), copy->cbData));
      return copy->cbData;
    }
    // The parent passes the value of its own window in wParam. Its answer of 41 comes back as 42,
    // while a nested send that yields 0 would come back as 1.
    case kPeerAskBack:
      // Sends back to the parent while the parent is still waiting for this answer.
      return SendMessage(WindowHandle(w), kParentAnswer, 0, 0) + 1;
    // The code 5 becomes the result of RunMessageLoop and so the line "quit 5", which tells the
    // parent that the loop ended through the window's destruction.
    case WM_DESTROY:
      PostQuitMessage(5);
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

// The peer: registers a findable class, makes a window and runs its loop.
// Role "window" runs until WM_QUIT; role "stall" never looks at its queue
// until its standard input closes; role "register" reports the numbers of
// two registered messages.
TEST(MessagePeer, DISABLED_Child) {
  const char* role = std::getenv(testsupport::kPeerRoleVariable);
  // In a run without the role variable, such as one that merely enables disabled tests, there is
  // no parent to report to.
  if (role == nullptr) GTEST_SKIP() << "the peer process of the tests between programs";
  const std::string className = std::getenv(testsupport::kPeerClassVariable);
  if (std::strcmp(role, "register") == 0) {
    // Registers in the opposite order to the parent, so numbers handed out by each program's own
    // call order would not match.
    const MessageId second = RegisterWindowMessage("Second");
    const MessageId first = RegisterWindowMessage("First");
    const MessageId newName = RegisterWindowMessage("Registered by the peer first");
    Report("numbers " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(newName));
    return;
  }
  ASSERT_TRUE(RegisterClass(WindowClass{className, PeerProc, true})) << LastError();
  const WindowHandle hwnd = CreateWindow(className, "peer");
  ASSERT_TRUE(hwnd);
  // Sent only after the window exists, so a parent that has read this line can look the window up
  // without racing its creation.
  Report("ready " + std::to_string(hwnd.value));
  if (std::strcmp(role, "stall") == 0) {
    char c;
    // Blocks the thread that owns the window, so a message sent to it stays unanswered. The read
    // returns 0 once the parent closes its end of the pipe, and the child then leaves.
    while (::read(0, &c, 1) > 0) {
    }
    return;
  }
  const int code = RunMessageLoop();
  // Unregisters before reporting, so the class is already withdrawn when the parent reads the
  // line. A failure here makes the child's exit status nonzero, which the parent checks.
  EXPECT_TRUE(UnregisterClass(className));
  Report("quit " + std::to_string(code));
}

// Shared ground for parent and child: one runtime root and one class name that no other test of
// this process uses.
class BetweenPrograms : public ::testing::Test {
 protected:
  // Waits for the peer's "ready <handle>" line.
  static WindowHandle Ready(PeerProcess& peer) {
    // Yields a null handle when the child ended early, stayed silent or said something else, so
    // callers assert on the result before using it. The number starts after the six characters of
    // "ready ".
    const auto line = peer.ReadLine();
    if (!line || line->rfind("ready ", 0) != 0) return {};
    return WindowHandle(std::stoull(line->substr(6)));
  }

  fs::path ClassFolder(const std::string& name) {
    ErrorCode e = err::Success;
    return MessagesFolder::ClassPath(name, false, e);
  }

  // Must exist before a PeerProcess is made: that constructor copies the environment, and the
  // NUV_ROOT in it is what lets the child meet the parent in the same folder.
  ScopedRuntimeRoot runtime_;
  const std::string peerClass_ = testsupport::UniqueClassName("NUV_PEER");
};

// Takes one remote window through its whole life. The order matters, since the report lines are
// read in the order the child writes them and the last checks need the child gone.
TEST_F(BetweenPrograms, FindPostSendAndCloseAnotherProgramsWindow) {
  // The parent's own findable window, which the peer sends back to.
  RecordingClass own("NUV_PARENT", [](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    return m == kParentAnswer ? 41 : DefWindowProc(h, m, w, l);
  }, true);
  const WindowHandle ownWindow = CreateWindow(own.name(), "parent");

  PeerProcess peer("window", peerClass_);
  ASSERT_TRUE(peer.started());
  const WindowHandle announced = Ready(peer);
  ASSERT_TRUE(announced);

  // The child registered the name in upper case; finding it in lower case shows that the lookup
  // ignores case.
  std::string otherCase = peerClass_;
  for (char& c : otherCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const WindowHandle found = FindWindow(otherCase);
  ASSERT_EQ(found, announced);
  // The tag in the handle names the owning process. A different tag proves that the calls below
  // cross to the child instead of reaching a local window.
  EXPECT_NE(found.ProcessTag(), WindowTable::ProcessTag());
  EXPECT_TRUE(IsWindow(found));
  EXPECT_EQ(FindWindow(peerClass_, "peer"), found);
  EXPECT_FALSE(FindWindow(peerClass_, "other title"));
  EXPECT_EQ(FindWindow("", "peer"), found) << "by its title alone, whatever its class";
  EXPECT_FALSE(FindWindow("", "other title"));
  EXPECT_FALSE(FindWindow("")) << "neither class nor title finds nothing";

  // The negative lParam checks that the sign survives the trip through the wire format.
  ASSERT_TRUE(PostMessage(found, kPeerPosted, 7, -3)) << LastError();
  EXPECT_EQ(peer.ReadLine(), "posted 7 -3");

  EXPECT_EQ(SendMessage(found, kPeerReload, 0, 0), 1);
  EXPECT_EQ(LastError(), err::Success);

  const std::string path = "/tmp/profile.nuvgprs";
  // The pointer means nothing in the child, so the bytes themselves must travel. The child returns
  // their count, here 20, and reports the tag and the text.
  CopyData copy{20051, static_cast<std::uint32_t>(path.size()), path.data()};
  EXPECT_EQ(SendMessage(found, WM_COPYDATA, ownWindow.value, reinterpret_cast<LParam>(&copy)),
            static_cast<LResult>(path.size()));
  EXPECT_EQ(peer.ReadLine(), "copy 20051 " + path);

  // This thread owns ownWindow and is itself waiting for the child, so it has to handle the
  // incoming send during the wait; otherwise both sides would block. The result is 41 + 1 = 42.
  EXPECT_EQ(SendMessage(found, kPeerAskBack, ownWindow.value, 0), 42);
  EXPECT_EQ(own.UserMessages().size(), 1u);

  // The streamed ReadLine runs only if the assertion fails. On success the "quit 5" line is still
  // unread for the next check.
  ASSERT_TRUE(PostMessage(found, WM_CLOSE, 0, 0)) << LastError() << " peer said: " << peer.ReadLine().value_or("nothing");
  EXPECT_EQ(peer.ReadLine(), "quit 5");
  const int status = peer.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_FALSE(IsWindow(found));
  EXPECT_FALSE(FindWindow(peerClass_));
  EXPECT_FALSE(PostMessage(found, kPeerPosted, 0, 0));
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
  // The class folder itself has to remain: this form of is_empty throws when the path does not
  // exist.
  EXPECT_TRUE(fs::is_empty(ClassFolder(peerClass_))) << "the peer withdrew its class";
  DestroyWindow(ownWindow);
}

TEST_F(BetweenPrograms, AProgramThatPublishedUnderAnEarlierDataRootIsReachedUnderTheNewOne) {
  // Made findable while another data root was in force (an earlier test
  // of the same process, a host that moved its root)...
  std::optional<RecordingClass> early;
  {
    // Nested inside the fixture's root, so its destructor puts NUV_ROOT back to the fixture's
    // folder. The class lives in the optional outside the block and stays registered across that
    // change.
    ScopedRuntimeRoot earlier;
    early.emplace("NUV_EARLY", [](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
      return m == kParentAnswer ? 41 : DefWindowProc(h, m, w, l);
    }, true);
  }
  const WindowHandle earlyWindow = CreateWindow(early->name(), "parent");
  // ...then one more class under this root: the listener and both entries
  // move here, where a program started under this root looks.
  RecordingClass later("NUV_LATER", {}, true);
  // Nothing registered the early class again, so its entry under the current root can only come
  // from registering the later one.
  EXPECT_FALSE(fs::is_empty(ClassFolder(early->name())));
  EXPECT_FALSE(fs::is_empty(ClassFolder(later.name())));

  PeerProcess peer("window", peerClass_);
  const WindowHandle announced = Ready(peer);
  ASSERT_TRUE(announced);
  // The child knows only the current root, so an answer of 42 proves that it reached the window of
  // the early class through that root.
  EXPECT_EQ(SendMessage(announced, kPeerAskBack, earlyWindow.value, 0), 42);
  ASSERT_TRUE(PostMessage(announced, WM_CLOSE, 0, 0)) << LastError();
  EXPECT_EQ(peer.ReadLine(), "quit 5");
  (void)peer.Wait();
  DestroyWindow(earlyWindow);
}

TEST_F(BetweenPrograms, RegistrationsOfAKilledProgramAreIgnoredAndRemoved) {
  PeerProcess peer("window", peerClass_);
  const WindowHandle announced = Ready(peer);
  ASSERT_TRUE(announced);
  ASSERT_EQ(FindWindow(peerClass_), announced);
  peer.Kill();
  // The signal alone does not mean the process is gone; reaping it makes sure that the lookups
  // below meet a dead owner.
  peer.Wait();
  ErrorCode e = err::Success;
  const fs::path socket = MessagesFolder::SocketPath(announced.ProcessTag(), e);
  ASSERT_TRUE(fs::exists(socket)) << "a killed process leaves its socket behind";
  ASSERT_FALSE(fs::is_empty(ClassFolder(peerClass_)));

  // This lookup does the cleaning. Socket and class entry were both present just before it and
  // must be gone right after, so the next two checks can't move above it.
  EXPECT_FALSE(FindWindow(peerClass_));
  EXPECT_FALSE(fs::exists(socket));
  EXPECT_TRUE(fs::is_empty(ClassFolder(peerClass_)));
  EXPECT_FALSE(SendMessage(announced, kPeerReload, 0, 0));
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
}

TEST_F(BetweenPrograms, RegisteredMessageNumbersAgreeAcrossPrograms) {
  const MessageId first = RegisterWindowMessage("First");
  const MessageId second = RegisterWindowMessage("Second");
  PeerProcess peer("register", peerClass_);
  const auto line = peer.ReadLine();
  ASSERT_TRUE(line);
  // A raw status of 0 means a normal exit with code 0, without a signal.
  EXPECT_EQ(peer.Wait(), 0);
  // The child registered this name first and in other case, so agreement is checked in the
  // direction from child to parent too.
  const MessageId newName = RegisterWindowMessage("REGISTERED BY THE PEER FIRST");
  EXPECT_EQ(*line, "numbers " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(newName));
}

// A separate fixture, so that only the timeout test runs under VirtualTimeScope.
class BetweenProgramsOnVirtualTime : public BetweenPrograms {
 protected:
  nuvtest::VirtualTimeScope time_;
};

TEST_F(BetweenProgramsOnVirtualTime, ASendToAProgramThatDoesNotAnswerTimesOut) {
  PeerProcess peer("stall", peerClass_);
  const WindowHandle announced = Ready(peer);
  ASSERT_TRUE(announced);
  nuvtest::VirtualStopwatch watch;
  // Starts at 9 so that the later check for 0 proves the timed-out call wrote to it.
  LResult result = 9;
  EXPECT_FALSE(SendMessageTimeout(announced, kPeerReload, 0, 0, 1000, &result));
  EXPECT_EQ(LastError(), err::Timeout);
  EXPECT_EQ(result, 0);
  EXPECT_VIRTUAL_ELAPSED_WITHIN(watch, 1000, 1000 + VirtualClock::kPollStepMs);
  // Posting still works: the peer's endpoint answers even while its window thread is busy.
  EXPECT_TRUE(PostMessage(announced, kPeerPosted, 0, 0));
  // Ends the child's read loop. Without it the child would never exit and the wait below would not
  // return.
  peer.CloseInput();
  peer.Wait();
}

// Connects as another user (nobody) to a socket served by the endpoint's own
// request handler; the handler must refuse before acting on the request.
TEST_F(BetweenPrograms, AnotherUsersRequestIsRefused) {
  // These three cases need no privileges, so they run even where the rest is skipped. An unknown
  // peer counts as a different user.
  EXPECT_TRUE(UnixSocket::IsSameUser(PeerIdentity{1, ::geteuid()}, ::geteuid()));
  EXPECT_FALSE(UnixSocket::IsSameUser(PeerIdentity{1, ::geteuid() + 1}, ::geteuid()));
  EXPECT_FALSE(UnixSocket::IsSameUser(std::nullopt, ::geteuid()));
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";

  RecordingClass cls("Guarded");
  const WindowHandle target = CreateWindow(cls.name());
  nuvtest::TempDir shared("nuvmsg-shared");
  // The other user needs search permission on the folder and, below, write permission on the
  // socket; otherwise connect would fail before the handler could refuse anything.
  ASSERT_EQ(::chmod(shared.path().c_str(), 0755), 0);
  ErrorCode e = err::Success;
  const UnixSocket listener = UnixSocket::Listen(shared / "endpoint.sock", e);
  ASSERT_EQ(e, err::Success);
  ASSERT_EQ(::chmod((shared / "endpoint.sock").c_str(), 0777), 0);

  WireRequest post;
  post.kind = WireKind::Post;
  post.hwnd = target;
  post.message = WM_USER + 99;
  // Request and path are built before the fork, because the child must not allocate memory in its
  // copy of the process.
  const std::vector<std::uint8_t> request = WireFormat::EncodeRequest(post);
  const std::string path = (shared / "endpoint.sock").string();
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls between fork and _exit.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) ::_exit(12);
    std::uint8_t reply[WireFormat::kHeaderSize + 12];
    std::size_t got = 0;
    while (got < sizeof reply) {
      const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
      if (n <= 0) ::_exit(13);
      got += static_cast<std::size_t>(n);
    }
    // The status is the first field after the 12-byte header, so it fills bytes 12 to 15, lowest
    // byte first. The 8-byte value follows, which makes 24 bytes in all.
    const std::uint32_t status = reply[12] | (reply[13] << 8) | (reply[14] << 16) | (static_cast<std::uint32_t>(reply[15]) << 24);
    ::_exit(status == err::AccessDenied ? 0 : 14);
  }
  ASSERT_GT(child, 0);
  const UnixSocket client = listener.Accept(e);
  ASSERT_EQ(e, err::Success);
  ASSERT_TRUE(client.Peer());
  EXPECT_EQ(client.Peer()->uid, 65534u);
  // Runs the handler on this thread. It has to come before waitpid, since the child doesn't exit
  // until it has read the reply.
  MessageEndpoint::Serve(client);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10-13: the child could not ask; 14: it was not refused";
  // The target belongs to this thread, so a post that slipped through would be waiting in this
  // queue.
  Message m;
  EXPECT_FALSE(PeekMessage(m, {}, 0, 0, PM_REMOVE)) << "nothing was posted";
  DestroyWindow(target);
}

// Bad bytes sent to a live endpoint get a clear refusal and change nothing.
TEST_F(BetweenPrograms, MalformedRequestsAreRefused) {
  RecordingClass cls("Endpoint", {}, true);
  const WindowHandle target = CreateWindow(cls.name());
  ErrorCode e = err::Success;
  const fs::path socket = MessagesFolder::SocketPath(WindowTable::ProcessTag(), e);

  WireRequest post;
  post.kind = WireKind::Post;
  post.hwnd = target;
  post.message = WM_USER;
  auto badBody = WireFormat::EncodeRequest(post);
  badBody.push_back(0);  // one byte more than the fields
  // Raises the announced length to match, so the extra byte counts as part of the body. Setting
  // the lowest length byte alone is enough while the body stays under 256 bytes.
  badBody[8] = static_cast<std::uint8_t>(badBody.size() - WireFormat::kHeaderSize);
  auto huge = WireFormat::EncodeRequest(post);
  // Sets the top byte of the length, giving 0x40000000 or more against a kMaxBody of 1,053,696.
  // The refusal has to come from the header, as no such body follows.
  huge[11] = 0x40;  // announces a body of about 1 GiB
  auto foreign = post;
  // Keeps the serial of a live window and changes just the tag, so a handler that looked at the
  // serial alone would wrongly accept it.
  foreign.hwnd = WindowHandle::Make(WindowTable::ProcessTag() + 1, target.Serial());
  auto nullWindow = post;
  nullWindow.hwnd = WindowHandle();

  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ErrorCode status;
  } cases[] = {
      {"a body with bytes after its fields", badBody, err::InvalidData},
      {"a body past the size bound", huge, err::InvalidData},
      {"a window of another process", WireFormat::EncodeRequest(foreign), err::InvalidWindowHandle},
      {"no window", WireFormat::EncodeRequest(nullWindow), err::InvalidWindowHandle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own connection, because one connection carries one request and its reply.
    UnixSocket client = UnixSocket::Connect(socket, e);
    ASSERT_EQ(e, err::Success);
    ASSERT_EQ(client.WriteAll(c.bytes), err::Success);
    WireHeader header;
    std::vector<std::uint8_t> body;
    ASSERT_EQ(client.ReadFrame(header, body), err::Success);
    const auto reply = WireFormat::DecodeReply(header.kind, body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
  }
  Message m;
  EXPECT_FALSE(PeekMessage(m, {}, 0, 0, PM_REMOVE)) << "nothing was posted";
  DestroyWindow(target);
}

}  // namespace
}  // namespace plat
