/*
 * Gives tests network and mount namespaces and the means to check traffic through them. A
 * namespace is held as an open descriptor; since membership belongs to a thread, work inside it
 * runs either on a short-lived thread that enters and ends, or on the calling thread between
 * Entered's constructor and destructor. Sockets stay in the namespace they were made in, which
 * lets the transfer make its listener inside and use it from outside. The counter and resolver
 * helpers act in whatever namespace the calling thread is in at that moment.
 */
#include "testing/NetNamespace.h"

#include <fcntl.h>
#include <linux/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"

namespace nuvtest {
namespace {

// Acts on the namespace the calling thread is in when the socket is made, so Create calls it after
// unshare. The socket serves only as a handle for the ioctls; the flags are read first so that
// adding IFF_UP keeps the others.
void BringLoopbackUp() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    (void)::ioctl(s, SIOCSIFFLAGS, &ifr);
  }
  ::close(s);
}

// Passing the last result as h continues a hash, so data hashed in pieces of any size gives the
// same value as in one go. The cast to unsigned keeps bytes above 127 from being sign-extended
// into the upper bits.
std::uint64_t Fnv1a(const char* data, std::size_t size, std::uint64_t h = 1469598103934665603ULL) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ULL;
  return h;
}

}  // namespace

std::unique_ptr<NetNamespace> NetNamespace::Create(std::string* why) {
  int fd = -1;
  int error = 0;
  // A thread of its own leaves for the new namespace, so the caller's stays.
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      // errno is per thread, so it is copied out before this thread ends.
      error = errno;
      return;
    }
    BringLoopbackUp();
    // thread-self and not self, which would name the main thread's namespace. The open descriptor
    // keeps the new namespace alive once this thread has ended.
    fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (fd < 0) error = errno;
  }).join();
  if (fd < 0) {
    if (why != nullptr) *why = std::string("no network namespace of its own: ") + std::strerror(error);
    return nullptr;
  }
  return std::unique_ptr<NetNamespace>(new NetNamespace(fd));
}

std::unique_ptr<NetNamespace> NetNamespace::Open(const std::filesystem::path& file, std::string* why) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (why != nullptr) *why = "no network namespace at " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // Entered once, so that a file of another kind is refused here and not
  // where it is first used.
  bool entered = false;
  // CLONE_NEWNET makes setns refuse a descriptor that is not a network namespace; the throwaway
  // thread leaves the caller where it was.
  std::thread([&] { entered = ::setns(fd, CLONE_NEWNET) == 0; }).join();
  if (!entered) {
    if (why != nullptr) *why = "cannot enter the network namespace " + file.string() + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<NetNamespace>(new NetNamespace(fd));
}

std::filesystem::path NetNamespace::File() const {
  // For process 4321 and descriptor 9 this is /proc/4321/fd/9, which stops being valid when the
  // destructor closes fd_.
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

NetNamespace::~NetNamespace() { ::close(fd_); }

void NetNamespace::Run(const std::function<void()>& body) const {
  std::thread([&] {
    // When the namespace can't be entered, body is not run and nothing is reported; callers see it
    // by a result left at its start value, as the listener's -1 in TransferOverTcp.
    if (::setns(fd_, CLONE_NEWNET) == 0) body();
  }).join();
}

NetNamespace::Entered::Entered(const NetNamespace& ns) {
  // The way back is opened before leaving; without it the thread doesn't enter at all and ok_
  // stays false.
  saved_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  ok_ = saved_ >= 0 && ::setns(ns.fd_, CLONE_NEWNET) == 0;
}

// Must run on the thread that constructed it, as setns moves only the calling thread. If entering
// failed, the thread never left and only the descriptor is closed.
NetNamespace::Entered::~Entered() {
  if (saved_ < 0) return;
  if (ok_) (void)::setns(saved_, CLONE_NEWNET);
  ::close(saved_);
}

PrivateResolvConf::PrivateResolvConf(const std::string& text) {
  // Per thread, as the mount namespace is: a later object on the same thread reuses the one it
  // already has.
  thread_local bool own = false;
  if (!own) {
    // A new mount namespace can still share mount events with the old one; making every mount
    // private keeps the bind mount below from spreading to the machine.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    own = true;
  }
  std::string name = (std::filesystem::temp_directory_path() / "nuv-resolv-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    why_ = std::string("no file for it: ") + std::strerror(errno);
    return;
  }
  // Set before mounting, so the destructor removes the file even when the mount fails.
  file_ = name;
  (void)!::write(fd, text.data(), text.size());
  (void)::fchmod(fd, 0644);
  ::close(fd);
  if (::mount(file_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    why_ = std::string("cannot mount over /etc/resolv.conf: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

PrivateResolvConf::~PrivateResolvConf() {
  // MNT_DETACH lets the unmount succeed while something still has the file open.
  if (mounted_) (void)::umount2("/etc/resolv.conf", MNT_DETACH);
  if (!file_.empty()) ::unlink(file_.c_str());
}

std::string PrivateResolvConf::Read() {
  std::ifstream in("/etc/resolv.conf", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<InterfaceCounters> ParseIpLinkStatistics(const std::string& text) {
  // "RX:  bytes packets errors ..." then a line of numbers; the same for TX.
  InterfaceCounters c;
  int found = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const bool rx = line.find("RX:") != std::string::npos;
    const bool tx = line.find("TX:") != std::string::npos;
    if (!rx && !tx) continue;
    std::string numbers;
    // The header is followed by its values: "RX: bytes packets ..." and then "1200 10 0 ..." give
    // rxBytes 1200 and rxPackets 10. Columns after the second are ignored.
    if (!std::getline(in, numbers)) break;
    std::istringstream values(numbers);
    std::uint64_t bytes = 0, packets = 0;
    if (!(values >> bytes >> packets)) return std::nullopt;
    (rx ? c.rxBytes : c.txBytes) = bytes;
    (rx ? c.rxPackets : c.txPackets) = packets;
    ++found;
  }
  // Text with only one of the two sections gives nothing rather than counters left at zero.
  return found == 2 ? std::optional(c) : std::nullopt;
}

std::optional<InterfaceCounters> ReadInterfaceCounters(const std::string& name, const std::filesystem::path& scratch) {
  const OracleRun run = RunOracle({"/usr/sbin/ip", "-s", "link", "show", "dev", name}, scratch);
  if (run.exitCode != 0) return std::nullopt;
  return ParseIpLinkStatistics(run.out);
}

bool InterfaceExists(const std::string& name, const std::filesystem::path& scratch) {
  return RunOracle({"/usr/sbin/ip", "link", "show", "dev", name}, scratch).exitCode == 0;
}

std::string TransferOverTcp(const NetNamespace& server, std::uint32_t address, std::size_t bytes) {
  int listener = -1;
  server.Run([&] {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    // Address and port stay zero: the listener takes any address and the kernel picks a free port,
    // read back below with getsockname. Run returns only after listen, so the client can't connect
    // too early.
    any.sin_family = AF_INET;
    if (listener >= 0 && (::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(listener, 1) != 0)) {
      ::close(listener);
      listener = -1;
    }
  });
  if (listener < 0) return "no listener on the server's side";
  sockaddr_in bound{};
  socklen_t boundSize = sizeof bound;
  (void)::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundSize);
  std::thread serving([listener] {
    pollfd p{listener, POLLIN, 0};
    // The wait is bounded so that the join at the end returns even when no client ever connects.
    if (::poll(&p, 1, 20000) != 1) return;
    const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) return;
    timeval limit{20, 0};
    (void)::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::uint64_t h = Fnv1a(nullptr, 0);
    char buffer[8192];
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) h = Fnv1a(buffer, static_cast<std::size_t>(n), h);
    (void)::send(s, &h, sizeof h, MSG_NOSIGNAL);
    ::close(s);
  });
  std::string data(bytes, '\0');
  // A pattern that varies from byte to byte, so lost or swapped data changes the hash: i = 1 gives
  // 7919 >> 3 = 989, stored as its low byte 221, and i = 2 gives 187.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
  std::string problem;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{20, 0};
  (void)::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  (void)::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = bound.sin_port;
  to.sin_addr.s_addr = htonl(address);
  if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    problem = std::string("no connection: ") + std::strerror(errno);
  }
  std::size_t sent = 0;
  while (problem.empty() && sent < data.size()) {
    const ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) problem = "sent " + std::to_string(sent) + " of " + std::to_string(data.size()) + " bytes";
    else sent += static_cast<std::size_t>(n);
  }
  std::uint64_t answer = 0;
  // Closing the sending side ends the server's recv loop, and only then does it send its hash.
  // Both ends run on one machine, so the raw bytes of the integer need no byte order conversion.
  if (problem.empty()) {
    (void)::shutdown(client, SHUT_WR);
    if (::recv(client, &answer, sizeof answer, MSG_WAITALL) != static_cast<ssize_t>(sizeof answer)) problem = "no answer";
    else if (answer != Fnv1a(data.data(), data.size())) problem = "the bytes arrived changed";
  }
  if (client >= 0) ::close(client);
  // A client that never connected: the server gives up on its own.
  serving.join();
  ::close(listener);
  return problem;
}

LinkOnlyNameServer::LinkOnlyNameServer(const NetNamespace& ns, const std::string& address, const std::string& answer,
                                       const std::filesystem::path& scratch) {
  if (::access("/usr/sbin/dnsmasq", X_OK) != 0) return;
  // A program started on this thread inherits its namespace and stays there after the thread ends.
  // dnsmasq is kept in the foreground so that pid_ is the server itself and not a parent that has
  // already exited.
  ns.Run([&] {
    (void)RunOracle({"/usr/sbin/ip", "address", "add", address + "/32", "dev", "lo"}, scratch);
    pid_ = StartProgram("/usr/sbin/dnsmasq",
                        {"--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts", "--bind-interfaces",
                         "--listen-address=" + address, "--port=53", "--pid-file=", "--address=/link-only.test/" + answer});
  });
}

LinkOnlyNameServer::~LinkOnlyNameServer() {
  // kill would take -1 or 0 as a whole group of processes, so a server that was not started must
  // not get that far.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  (void)WaitForProgramEnd(pid_, std::chrono::seconds(5));
}

std::string ResolveWithin(const char* name, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // Tries at least once, even with a bound of zero. The time is checked only between tries, so a
  // slow lookup can run past the bound.
  do {
    addrinfo hints{};
    // IPv4 only, which is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) == 0 && found != nullptr) {
      char text[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
      ::freeaddrinfo(found);
      return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

}  // namespace nuvtest
