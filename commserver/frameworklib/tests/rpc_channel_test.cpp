// The RPC channel: endpoints of one process and of a second real process
// (the peer program) exchanging requests and notices through the shared
// pool; failures free their handles; handles of a dead or silent receiver
// are purged.
#include <chrono>
#include <csignal>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commserver/frameworklib/RpcChannel.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/text/Unicode.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "testing/tests/ChildProcess.h"

namespace {

using System::RPC::RpcChannel;

// An endpoint that answers requests with their text reversed and keeps
// the notices it got.
class EchoChannel : public RpcChannel {
 public:
  using RpcChannel::RpcChannel;

  std::uint32_t OnRequest(Endpoint sender, std::uint32_t handle) override {
    lastSender = sender;
    std::string text = Text(handle);
    text.assign(text.rbegin(), text.rend());
    return Make(text);
  }
  void OnNotify(Endpoint sender, std::uint32_t handle) override {
    lastSender = sender;
    notices.push_back(Text(handle));
  }
  std::uint32_t Make(const std::string& text) {
    const std::uint32_t handle = NewHandle(static_cast<std::uint32_t>(text.size()));
    if (handle) std::memcpy(HandleData(handle), text.data(), text.size());
    return handle;
  }
  std::string Text(std::uint32_t handle) {
    const void* data = HandleData(handle);
    return data ? std::string(static_cast<const char*>(data), HandleSize(handle)) : "<invalid>";
  }
  // Takes what the reply says and frees it.
  std::string TakeReply(std::uint32_t reply) {
    const std::string text = Text(reply);
    DisposeHandle(reply);
    return text;
  }

  Endpoint lastSender = 0;
  std::vector<std::string> notices;
};

// Dispatches this thread's messages until the condition holds. What a peer
// process sends arrives in real time, so the wait between looks is real,
// bounded by a guard that only a broken peer reaches.
template <class Condition>
bool PumpRpcUntil(Condition condition) {
  for (int i = 0; i < 10000 && !condition(); ++i) {
    plat::Message msg;
    while (plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) (void)plat::DispatchMessage(msg);
    if (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// Virtual milliseconds; a peer process is given real time in between.
constexpr std::uint32_t kRpcPeerTimeoutMs = 120'000;

// The process listens for other processes' messages in the runtime folder
// it first used, so these tests keep the data root of the test program and
// give their channels names of this process alone.
class RpcChannelTest : public kvfrmkltest::FrameworkTest {
 protected:
  static std::u16string RpcName(const char* base) {
    return plat::Utf8ToWide(std::string(base) + std::to_string(::getpid()));
  }
  bool Logged(const std::string& prefix) {
    for (const std::string& text : log().Texts())
      if (text.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(RpcChannelTest, EndpointsOfOneProcessExchangeRequestsAndNotices) {
  EchoChannel server(RpcName("NuvRpcTest").c_str());
  EchoChannel client(RpcName("NuvRpcTest").c_str());
  ASSERT_EQ(server.OpenServer(u"Server"), 0);
  const auto endpoint = server.LocalEndPoint();
  EXPECT_EQ(server.OpenServer(u"Other"), 17);
  EXPECT_EQ(server.LocalEndPoint(), endpoint) << "a second open changes nothing";
  ASSERT_EQ(client.OpenClient(), 0);
  EXPECT_EQ(client.FindServer(u"Server"), endpoint);
  EXPECT_EQ(client.FindServer(u"Nobody"), 0u);
  EXPECT_TRUE(client.IsRefValid(endpoint));

  const std::uint32_t request = client.Make("hello");
  std::uint32_t reply = 0;
  ASSERT_EQ(client.Request(endpoint, request, &reply, 1000), 0);
  EXPECT_EQ(server.lastSender, client.LocalEndPoint());
  EXPECT_FALSE(client.IsValidHandle(request)) << "the receiver disposed the request";
  EXPECT_EQ(client.TakeReply(reply), "olleh");

  ASSERT_EQ(client.Notify(endpoint, client.Make("ping")), 0);
  EXPECT_TRUE(PumpRpcUntil([&] { return !server.notices.empty(); }));
  EXPECT_EQ(server.notices, std::vector<std::string>{"ping"});
  client.Close();
  server.Close();
  EXPECT_FALSE(server.IsOpen());
}

TEST_F(RpcChannelTest, RequestsAndNoticesToAWindowThatIsGoneFreeTheirHandles) {
  EchoChannel server(RpcName("NuvRpcGone").c_str());
  EchoChannel client(RpcName("NuvRpcGone").c_str());
  ASSERT_EQ(server.OpenServer(u"Server"), 0);
  ASSERT_EQ(client.OpenClient(), 0);
  const auto endpoint = server.LocalEndPoint();
  server.CloseRpcWindow();
  EXPECT_FALSE(client.IsRefValid(endpoint));
  const std::uint32_t request = client.Make("lost");
  std::uint32_t reply = 7;
  EXPECT_EQ(client.Request(endpoint, request, &reply, 1000), 1400);
  EXPECT_EQ(reply, 0u);
  EXPECT_FALSE(client.IsValidHandle(request));
  const std::uint32_t notice = client.Make("lost");
  EXPECT_EQ(client.Notify(endpoint, notice), 1400);
  EXPECT_FALSE(client.IsValidHandle(notice));
  EXPECT_EQ(client.Notify(0, client.Make("nowhere")), 1400);

  EchoChannel closed(RpcName("NuvRpcGone").c_str());
  EXPECT_EQ(closed.Request(endpoint, 0, &reply, 10), -1);
  EXPECT_EQ(closed.Notify(endpoint, 0), -1);
  client.Close();
  server.Close();
}

TEST_F(RpcChannelTest, ClosingTwiceAndDestroyingAnOpenChannelAreReported) {
  {
    EchoChannel channel(RpcName("NuvRpcReport").c_str());
    ASSERT_EQ(channel.OpenServer(u"S"), 0);
  }
  EXPECT_TRUE(Logged("m_Ref == NULL ("));
  EchoChannel channel(RpcName("NuvRpcReport").c_str());
  channel.Close();
  EXPECT_TRUE(Logged("m_Ref != NULL ("));
}

// Handles posted to an endpoint that never takes them are purged once they
// are older than the limit; younger ones stay.
TEST_F(RpcChannelTest, HandlesOlderThanTheLimitArePurged) {
  EchoChannel server(RpcName("NuvRpcAge").c_str());
  ASSERT_EQ(server.OpenServer(u"S"), 0);
  const std::uint32_t old = server.Make("old");
  ASSERT_EQ(server.Notify(server.LocalEndPoint(), old), 0);  // posted, not dispatched
  plat::Sleep(10'000);
  const std::uint32_t young = server.Make("young");
  ASSERT_EQ(server.Notify(server.LocalEndPoint(), young), 0);
  EXPECT_EQ(server.PurgeHandles(5000, 0), 1u);
  EXPECT_FALSE(server.IsValidHandle(old));
  EXPECT_TRUE(server.IsValidHandle(young));
  EXPECT_TRUE(Logged("Handle " + [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", old);
    return std::string(hex);
  }() + " of size 15 is purged because of timeout"));
  EXPECT_EQ(server.PurgeHandles(5000, 0), 0u);
  EXPECT_TRUE(PumpRpcUntil([&] { return server.notices.size() == 2; }));
  EXPECT_EQ(server.notices, (std::vector<std::string>{"<invalid>", "young"}))
      << "a purged handle reaches its receiver as an invalid one";
  server.Close();
}

// A second process: the peer program's server endpoint answers requests,
// takes notices and sends one back; once it is killed, the handles still
// addressed to it are purged as addressed to a dead endpoint.
TEST_F(RpcChannelTest, TwoProcessesExchangeRequestsAndNoticesAndADeadEndpointIsPurged) {
  const std::u16string channel = RpcName("NuvRpcPeer");
  phonesimtest::ChildProcess peer({KVFRMKL_PEER_PATH, "rpc-server", plat::WideToUtf8(channel), "PeerServer"}, {}, false);
  ASSERT_TRUE(peer.Started());
  const std::optional<std::string> ready = peer.ReadLine(30000);
  ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << ready.value_or("(nothing)");
  const RpcChannel::Endpoint server = std::stoull(ready->substr(6));

  EchoChannel client(channel.c_str());
  ASSERT_EQ(client.OpenClient(), 0);
  ASSERT_EQ(client.FindServer(u"PeerServer"), server);
  EXPECT_TRUE(client.IsRefValid(server));

  std::uint32_t reply = 0;
  ASSERT_EQ(client.Request(server, client.Make("hello"), &reply, kRpcPeerTimeoutMs), 0);
  EXPECT_EQ(client.TakeReply(reply), "HELLO");
  ASSERT_EQ(client.Notify(server, client.Make("ping")), 0);
  EXPECT_EQ(peer.ReadLine(30000), "notice ping");
  ASSERT_EQ(client.Request(server, client.Make("notify-me"), &reply, kRpcPeerTimeoutMs), 0);
  EXPECT_EQ(client.TakeReply(reply), "NOTIFY-ME");
  EXPECT_TRUE(PumpRpcUntil([&] { return !client.notices.empty(); }));
  EXPECT_EQ(client.notices, std::vector<std::string>{"notice"});
  EXPECT_EQ(client.lastSender, server);

  // The peer stops answering inside a notice; the next one waits in its
  // queue when it dies.
  ASSERT_EQ(client.Notify(server, client.Make("block")), 0);
  ASSERT_EQ(client.Notify(server, client.Make("later")), 0);
  ::kill(peer.pid(), SIGKILL);
  (void)peer.Wait(30000);
  EXPECT_TRUE(PumpRpcUntil([&] { return !client.IsRefValid(server); }));
  EXPECT_EQ(client.Request(server, client.Make("anyone"), &reply, 1000), 1400);

  log().Clear();
  EXPECT_EQ(client.PurgeHandles(0, server), 2u);
  EXPECT_EQ(client.PurgeHandles(0, server), 0u);
  std::vector<std::string> purges;
  for (const std::string& text : log().Texts())
    if (text.find("is purged because of dead endpoint") != std::string::npos ||
        text.rfind("Handle data:<", 0) == 0)
      purges.push_back(text);
  ASSERT_EQ(purges.size(), 4u);
  EXPECT_NE(purges[0].find(" of size 17 "), std::string::npos) << purges[0];
  // The data: the stamp, the addressee (little-endian) and the text.
  char addressee[17];
  std::string expected;
  for (int i = 0; i < 8; ++i) {
    std::snprintf(addressee, 3, "%02X", static_cast<unsigned>((server >> (8 * i)) & 0xFF));
    expected += addressee;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(purges[2 * i + 1].substr(13 + 8, 16), expected) << purges[2 * i + 1];
  }
  EXPECT_NE(purges[1].find("626C6F636B>"), std::string::npos) << purges[1];
  EXPECT_NE(purges[3].find("6C61746572>"), std::string::npos) << purges[3];
  client.Close();
}

}  // namespace
