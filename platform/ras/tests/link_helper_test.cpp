// The link helper program as the dial-up code starts it: refusing every
// command line not of its own form (each refused before anything is
// made), and, run as a user who is not root with the one capability the
// install step gives it, making that user's interface with its routes and
// taking them back when the caller's end of its socket closes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <linux/if.h>
#include <linux/if_tun.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ras/LinkHelperClient.h"
#include "platform/ras/LinkSetup.h"
#include "testing/NetNamespace.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::ras {
namespace {

constexpr unsigned kNobody = 65534;

struct HelperRun {
  std::string answer;  // its one line, without the line break
  int fd = -1;         // the interface's descriptor it handed over
  int socket = -1;     // our end, open while the link lasts
  pid_t pid = -1;
};

// Starts `program` with `arguments` and its standard input our socket (or
// /dev/null), as `uid` (as we are: -1), and reads its answer.
HelperRun StartHelper(const std::string& program, const std::vector<std::string>& arguments, int uid = -1,
                      bool socketInput = true) {
  HelperRun run;
  int pair[2] = {-1, -1};
  if (socketInput) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return run;
  } else {
    pair[1] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* environment[] = {nullptr};
  run.pid = ::fork();
  if (run.pid == 0) {
    // Only calls that are safe after a fork in a program with threads.
    if (::dup2(pair[1], 0) < 0) ::_exit(120);
    if (uid >= 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        ::_exit(121);
      }
    }
    ::execve(program.c_str(), argv.data(), environment);
    ::_exit(122);
  }
  ::close(pair[1]);
  run.socket = pair[0];
  if (!socketInput || run.pid < 0) return run;
  run.fd = plat::ras::LinkHelperClient::ReceiveAnswer(run.socket, 15000, &run.answer);
  return run;
}

// Closes our end and collects the helper's exit status (-1: killed late).
int EndHelper(HelperRun& run) {
  if (run.fd >= 0) ::close(run.fd);
  if (run.socket >= 0) ::close(run.socket);
  run.fd = run.socket = -1;
  for (int waited = 0; waited < 500; ++waited) {
    int status = 0;
    if (::waitpid(run.pid, &status, WNOHANG) == run.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(10000);
  }
  ::kill(run.pid, SIGKILL);
  (void)::waitpid(run.pid, nullptr, 0);
  return -1;
}

std::string Ip(const std::vector<std::string>& arguments, const std::filesystem::path& scratch) {
  std::vector<std::string> argv{"/usr/sbin/ip"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return nuvtest::RunOracle(argv, scratch).out;
}

class LinkHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    net_ = nuvtest::NetNamespace::Create(&why);
    if (!net_) GTEST_SKIP() << why;
    inside_.emplace(*net_);
    ASSERT_TRUE(inside_->ok());
    resolv_ = std::make_unique<nuvtest::PrivateResolvConf>("nameserver 192.0.2.53\n");
    ASSERT_TRUE(resolv_->ok()) << resolv_->why();
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no TUN driver here (/dev/net/tun)";
  }
  void TearDown() override {
    if (tunMounted_) (void)::umount2("/dev/net/tun", MNT_DETACH);
    resolv_.reset();
    inside_.reset();
    net_.reset();
  }

  std::unique_ptr<nuvtest::NetNamespace> net_;
  std::optional<nuvtest::NetNamespace::Entered> inside_;
  std::unique_ptr<nuvtest::PrivateResolvConf> resolv_;
  nuvtest::TempDir scratch_{"linkhelper"};
  bool tunMounted_ = false;
};

TEST_F(LinkHelperTest, EveryCommandLineNotOfItsOwnFormIsRefusedBeforeAnythingIsMade) {
  const std::vector<std::string> good{"--local", "10.64.0.2", "--peer", "10.64.0.1", "--mtu", "1500"};
  const auto with = [&good](std::size_t at, std::string value) {
    std::vector<std::string> args = good;
    args[at] = std::move(value);
    return args;
  };
  const auto plus = [&good](std::vector<std::string> more) {
    std::vector<std::string> args = good;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  } const cases[] = {
      {"nothing", {}},
      {"a shell's words in an address", with(1, "10.64.0.2; ip link del lo")},
      {"a second option inside a value", with(1, "10.64.0.2 --default-route")},
      {"an octet over 255", with(1, "256.64.0.2")},
      {"three parts", with(1, "10.64.0")},
      {"five parts", with(1, "10.64.0.2.5")},
      {"a leading zero (octal to some parsers)", with(1, "010.64.0.2")},
      {"hexadecimal", with(1, "0x0a.64.0.2")},
      {"a sign", with(1, "+10.64.0.2")},
      {"a space before", with(1, " 10.64.0.2")},
      {"a line break after", with(1, "10.64.0.2\n")},
      {"an empty value", with(1, "")},
      {"a whole number", with(1, "171966466")},
      {"an address with a prefix", with(1, "10.64.0.2/8")},
      {"loopback", with(3, "127.0.0.1")},
      {"this network", with(1, "0.0.0.0")},
      {"the broadcast address", with(3, "255.255.255.255")},
      {"multicast", with(3, "224.0.0.1")},
      {"link-local", with(1, "169.254.1.1")},
      {"the same address at both ends", with(3, "10.64.0.2")},
      {"an MTU of 0", with(5, "0")},
      {"an MTU over 16 bits", with(5, "70000")},
      {"an MTU with letters", with(5, "1500abc")},
      {"a negative MTU", with(5, "-1500")},
      {"an MTU below IP's minimum here", with(5, "127")},
      {"an MTU above the link's largest", with(5, "16385")},
      {"three name servers", plus({"--dns", "10.64.0.53", "--dns", "10.64.0.54", "--dns", "10.64.0.55"})},
      {"a name server 0.0.0.0", plus({"--dns", "0.0.0.0"})},
      {"a loopback name server", plus({"--dns", "127.0.0.53"})},
      {"an interface named", plus({"--interface", "eth0"})},
      {"an option with its value joined", with(0, "--local=10.64.0.2")},
      {"a path", plus({"--resolv-conf", "/etc/passwd"})},
      {"an option given twice", plus({"--local", "10.64.0.3"})},
      {"the default route twice", plus({"--default-route", "--default-route"})},
      {"an option without its value", plus({"--dns"})},
      {"a missing option", {"--local", "10.64.0.2", "--peer", "10.64.0.1"}},
  };
  const std::string linksBefore = Ip({"link", "show"}, scratch_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string_view> views(c.arguments.begin(), c.arguments.end());
    std::string why;
    EXPECT_FALSE(ParseLinkHelperArguments(views, &why));
    EXPECT_NE(why, "");
    HelperRun run = StartHelper(NUV_LINK_HELPER, c.arguments);
    EXPECT_EQ(run.answer.rfind("error 22 refused: ", 0), 0u) << run.answer;
    EXPECT_EQ(run.fd, -1);
    EXPECT_EQ(EndHelper(run), 2);
  }
  EXPECT_EQ(Ip({"link", "show"}, scratch_.path()), linksBefore) << "no interface was made";

  // What the dial-up code gives is taken as it is.
  const LinkRequest sound{0x0A400002, 0x0A400001, 1500, true, 0x0A400035, 0x0A400036};
  const std::vector<std::string> arguments = LinkHelperArguments(sound);
  std::string why;
  EXPECT_EQ(ParseLinkHelperArguments(std::vector<std::string_view>(arguments.begin(), arguments.end()), &why), sound)
      << why;

  // Not started by the dial-up code (no socket to answer on): nothing.
  HelperRun direct = StartHelper(NUV_LINK_HELPER, good, -1, false);
  EXPECT_EQ(EndHelper(direct), 2);
  EXPECT_EQ(Ip({"link", "show"}, scratch_.path()), linksBefore);
}

TEST_F(LinkHelperTest, AUserWhoIsNotRootGetsTheLinkWithTheInstalledHelperAndItEndsWithTheCaller) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a copy of the helper its capability and to run as another user";
  if (::access("/usr/sbin/setcap", X_OK) != 0) GTEST_SKIP() << "no setcap here";
  // The helper as the install step leaves it, in a folder the user can
  // reach.
  ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
  const std::filesystem::path installed = scratch_.path() / "nuvlinkhelper";
  std::filesystem::copy_file(NUV_LINK_HELPER, installed);
  ASSERT_EQ(::chmod(installed.c_str(), 0755), 0);
  const std::filesystem::path plain = scratch_.path() / "nuvlinkhelper-without-capability";
  std::filesystem::copy_file(NUV_LINK_HELPER, plain);
  ASSERT_EQ(::chmod(plain.c_str(), 0755), 0);
  const nuvtest::OracleRun setcap =
      nuvtest::RunOracle({"/usr/sbin/setcap", "cap_net_admin+ep", installed.string()}, scratch_.path());
  ASSERT_EQ(setcap.exitCode, 0) << setcap.err;

  // The TUN device open to every user, as udev's rule leaves it on a
  // desktop (this test's own view of /dev only).
  struct stat tun {};
  ASSERT_EQ(::stat("/dev/net/tun", &tun), 0);
  if ((tun.st_mode & 0666) != 0666) {
    const std::filesystem::path node = scratch_.path() / "tun";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, tun.st_rdev), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(node.c_str(), 0666), 0);
    ASSERT_EQ(::mount(node.c_str(), "/dev/net/tun", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    tunMounted_ = true;
  }
  ASSERT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "add", "default", "dev", "lo", "metric", "50"}, scratch_.path())
                .exitCode,
            0);
  const std::string routesBefore = Ip({"route", "show", "table", "all"}, scratch_.path());
  const std::vector<std::string> arguments =
      LinkHelperArguments(LinkRequest{0x0A400002, 0x0A400001, 1400, true, 0x0A400035, 0});

  // Without the capability the user may make nothing.
  HelperRun refused = StartHelper(plain, arguments, kNobody);
  EXPECT_EQ(refused.answer.rfind("error 1 ", 0), 0u) << refused.answer;
  EXPECT_EQ(EndHelper(refused), 1);

  HelperRun run = StartHelper(installed, arguments, kNobody);
  ASSERT_EQ(run.answer.rfind("ok nuvppp", 0), 0u) << run.answer;
  ASSERT_GE(run.fd, 0);
  const std::string name = run.answer.substr(3, run.answer.find(' ', 3) - 3);
  ifreq ifr{};
  ASSERT_EQ(::ioctl(run.fd, TUNGETIFF, &ifr), 0) << "a TUN device's descriptor";
  EXPECT_EQ(std::string(ifr.ifr_name), name);
  const std::string details = Ip({"-details", "link", "show", "dev", name}, scratch_.path());
  const passwd* user = ::getpwuid(kNobody);
  const std::string owner = user != nullptr ? user->pw_name : std::to_string(kNobody);
  EXPECT_NE(details.find("user " + owner + " "), std::string::npos) << "the calling user's: " << details;
  EXPECT_NE(details.find("mtu 1400"), std::string::npos) << details;
  EXPECT_NE(Ip({"-4", "address", "show", "dev", name}, scratch_.path()).find("inet 10.64.0.2 peer 10.64.0.1/32"),
            std::string::npos);
  EXPECT_EQ(Ip({"route", "show", "default"}, scratch_.path()), "default dev " + name + " scope link \n");
  // The one capability does not let it write the resolver's file: the
  // link still comes, and the answer says why the name servers did not.
  EXPECT_NE(run.answer.find("/etc/resolv.conf cannot be written"), std::string::npos) << run.answer;
  EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), "nameserver 192.0.2.53\n");

  // The caller's end closes (a hang-up, or the caller died): all taken back.
  EXPECT_EQ(EndHelper(run), 0);
  EXPECT_EQ(Ip({"route", "show", "table", "all"}, scratch_.path()), routesBefore);
  EXPECT_EQ(Ip({"link", "show", "dev", name}, scratch_.path()), "");
}

}  // namespace
}  // namespace plat::ras
