// Detection by a user who may not open the phone's port: the phone on a
// real pty whose device belongs to the "dialout" group (mode 0660), the
// detection run in a child process that gave up root's rights for a user
// and group of the test's own (ids no account of the machine has). Outside
// the device's group the report names the group to join instead of asking
// to close programs; in the group the phone is found.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/access/detect/DeviceDetector.h"
#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kDetectComOnly[3] = {0, 1, 0};

// A user and group id that no account or group of the machine has.
std::optional<uid_t> UnusedDetectId() {
  for (uid_t id = 61234; id < 61234 + 2000; ++id) {
    if (::getpwuid(id) == nullptr && ::getgrgid(static_cast<gid_t>(id)) == nullptr) return id;
  }
  return std::nullopt;
}

class DetectPermissionTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const ::group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no dialout group";
    group_ = dialout->gr_gid;
    const std::optional<uid_t> user = UnusedDetectId();
    if (!user) GTEST_SKIP() << "no unused user id";
    user_ = *user;
    // Only the pty is a port: none of the machine's devices.
    ::setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }

  // The COM report of a detection of `port` run as the test's user with the
  // groups given, and how many devices it found ("<count>|<report>").
  std::string DetectAs(std::uint16_t port, const std::vector<gid_t>& groups) const {
    return DetectAs(port, port, groups);
  }
  std::string DetectAs(std::uint16_t first, std::uint16_t last, const std::vector<gid_t>& groups) const {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      std::string line = "cannot drop rights";
      if (::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(user_, user_, user_) == 0 &&
          ::setresuid(user_, user_, user_) == 0) {
        CDeviceDetector detector(nullptr, kDetectComOnly, 3, first, last, nullptr, nullptr);
        std::string tapi, com, irda;
        detector.DetectDevices(&tapi, &com, &irda);
        line = std::to_string(detector.serialResults().size()) + "|" + com;
      }
      (void)!::write(out[1], line.data(), line.size());
      ::_exit(0);
    }
    ::close(out[1]);
    std::string line;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return line;
  }

  gid_t group_ = 0;
  uid_t user_ = 0;
  nuvtest::TempDir noDevices_{"sysfs"};
};

TEST_F(DetectPermissionTest, OutsideTheDevicesGroupTheReportNamesItAndInTheGroupThePhoneIsFound) {
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty pty(phone);
  plat::ComPortMap map;
  std::uint16_t port = 0;
  ASSERT_EQ(map.AddDevice(pty.slavePath(), &port), plat::err::Success);
  ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, group_), 0);
  ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0660), 0);
  // The data root is the user's own, as a user's is.
  (void)::chown(dataRoot().c_str(), user_, user_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot())) {
    (void)::lchown(entry.path().c_str(), user_, user_);
  }

  EXPECT_EQ(DetectAs(port, {}),
            "0|No peripheral has been detected: 1 port(s) may not be opened by your user account. Add it to the "
            "group \"dialout\" (for example: sudo usermod -aG dialout $USER), log out and back in, and start the "
            "detection again.");
  const std::string inGroup = DetectAs(port, {group_});
  EXPECT_EQ(inGroup.substr(0, 2), "1|") << "in the group, the phone is found: " << inGroup;
}

// A port only root may open (a built-in serial port of mode 0600) is not
// one that joining the group would open: the report counts only the ports
// of the group it names.
TEST_F(DetectPermissionTest, APortOnlyRootMayOpenIsNotCountedAmongTheGroupsPorts) {
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty pty(phone);
  nuvtest::PhoneSim other;
  nuvtest::PhonePty rootOnly(other);
  plat::ComPortMap map;
  std::uint16_t port = 0;
  std::uint16_t rootPort = 0;
  ASSERT_EQ(map.AddDevice(pty.slavePath(), &port), plat::err::Success);
  ASSERT_EQ(map.AddDevice(rootOnly.slavePath(), &rootPort), plat::err::Success);
  ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, group_), 0);
  ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0660), 0);
  ASSERT_EQ(::chown(rootOnly.slavePath().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(rootOnly.slavePath().c_str(), 0600), 0);
  (void)::chown(dataRoot().c_str(), user_, user_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot())) {
    (void)::lchown(entry.path().c_str(), user_, user_);
  }
  const std::uint16_t first = std::min(port, rootPort);
  const std::uint16_t last = std::max(port, rootPort);
  EXPECT_EQ(DetectAs(first, last, {}),
            "0|No peripheral has been detected: 1 port(s) may not be opened by your user account. Add it to the "
            "group \"dialout\" (for example: sudo usermod -aG dialout $USER), log out and back in, and start the "
            "detection again.");
}

}  // namespace
}  // namespace dravinsel
