#pragma once
// Network namespaces for tests that make interfaces and routes: a test's
// network stays its own and the machine's routes are untouched.
//
//   std::string why;
//   auto net = nuvtest::NetNamespace::Create(&why);
//   if (!net) GTEST_SKIP() << why;
//   net->Run([&] { /* make a socket or an interface there */ });
//   { nuvtest::NetNamespace::Entered inside(*net);  // this thread, until the scope ends
//     /* threads started and programs run now are inside too */ }
//
// A new namespace has only its loopback interface, brought up here.
// Descriptors made inside (sockets, TUN devices) keep working from any
// thread. Creating one needs the right to (root); Create() says why not.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nuvtest {

class NetNamespace {
 public:
  [[nodiscard]] static std::unique_ptr<NetNamespace> Create(std::string* why);
  // An existing one, by its file (/run/netns/NAME, /proc/PID/ns/net).
  [[nodiscard]] static std::unique_ptr<NetNamespace> Open(const std::filesystem::path& file, std::string* why);
  ~NetNamespace();
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;

  // A file another process may open it by (Open) while this object lives.
  [[nodiscard]] std::filesystem::path File() const;

  // Runs `body` on a thread inside and waits for it.
  void Run(const std::function<void()>& body) const;

  // The calling thread inside for the scope's lifetime.
  class Entered {
   public:
    explicit Entered(const NetNamespace& ns);
    ~Entered();
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    [[nodiscard]] bool ok() const noexcept { return ok_; }

   private:
    int saved_ = -1;
    bool ok_ = false;
  };

 private:
  explicit NetNamespace(int fd) : fd_(fd) {}
  int fd_;
};

// The calling thread's own /etc/resolv.conf, for tests whose code writes
// the machine's resolver: the thread leaves for a mount namespace of its
// own (once; it stays there) where a file of the test's, holding `text`,
// is mounted over /etc/resolv.conf until the scope ends. Threads started
// and programs run from the thread meanwhile see the same file; the
// machine's stays untouched. Needs the right to (root); ok() says whether
// it is in place, why() why not.
class PrivateResolvConf {
 public:
  explicit PrivateResolvConf(const std::string& text);
  ~PrivateResolvConf();
  PrivateResolvConf(const PrivateResolvConf&) = delete;
  PrivateResolvConf& operator=(const PrivateResolvConf&) = delete;
  [[nodiscard]] bool ok() const noexcept { return mounted_; }
  [[nodiscard]] const std::string& why() const noexcept { return why_; }
  // What /etc/resolv.conf holds now, as the thread sees it.
  [[nodiscard]] static std::string Read();

 private:
  std::filesystem::path file_;
  bool mounted_ = false;
  std::string why_;
};

// An interface's counters as `ip -s link show dev <name>` prints them, run
// in the calling thread's namespace (`scratch`: a folder for its output);
// nothing when it failed or printed something else.
struct InterfaceCounters {
  std::uint64_t rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
};
[[nodiscard]] std::optional<InterfaceCounters> ParseIpLinkStatistics(const std::string& text);
[[nodiscard]] std::optional<InterfaceCounters> ReadInterfaceCounters(const std::string& name,
                                                                     const std::filesystem::path& scratch);
// Whether the interface exists for `ip link show`.
[[nodiscard]] bool InterfaceExists(const std::string& name, const std::filesystem::path& scratch);

// A TCP transfer of `bytes` from the calling thread's namespace to a
// listener in `server`'s at `address` (host order): the server reads all
// and answers with a hash of what it got, which must be the hash of what
// was sent. "" when it was, else what went wrong. Bounded by 20 s each way.
[[nodiscard]] std::string TransferOverTcp(const NetNamespace& server, std::uint32_t address, std::size_t bytes);

// dnsmasq answering one name, "link-only.test", with `answer`, on `address`
// (given to `ns`'s loopback) inside `ns`, until the scope ends: a name server
// only the network's side of a link can reach. started() false without
// dnsmasq (/usr/sbin/dnsmasq).
class LinkOnlyNameServer {
 public:
  LinkOnlyNameServer(const NetNamespace& ns, const std::string& address, const std::string& answer,
                     const std::filesystem::path& scratch);
  ~LinkOnlyNameServer();
  LinkOnlyNameServer(const LinkOnlyNameServer&) = delete;
  LinkOnlyNameServer& operator=(const LinkOnlyNameServer&) = delete;
  [[nodiscard]] bool started() const { return pid_ > 0; }

 private:
  int pid_ = -1;
};

// The address the calling thread's resolver gives for `name` ("" when none
// within the bound: a name server that has only just started is retried).
[[nodiscard]] std::string ResolveWithin(const char* name, std::chrono::milliseconds bound);

}  // namespace nuvtest
