/*
 * Works out why a serial device could not be opened. The search looks first at the node's access
 * rights, then at the kernel's lock list, then at the open files of other processes, and last
 * tries an open of its own. The first step with an answer ends it, and a pid found on the way is
 * turned into a program name through /proc. A COM number is first mapped to its device path and
 * then takes the same route. Nothing is kept between calls, so a result describes only the moment
 * it was made.
 */
#include "platform/serial/PortRefusal.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/serial/ComPortMap.h"

namespace plat {
namespace {

// A process that ended in the meantime has no comm file any more; the name then stays empty.
std::string ProgramName(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::string FileText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  // Copies to the end of the stream without asking for a size, since files under /proc report a
  // size of 0.
  text << in.rdbuf();
  return text.str();
}

// Another process with the device among its open files (only the
// processes this user may look into).
int OpenFileHolderPid(dev_t device) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  const int self = static_cast<int>(::getpid());
  int holder = 0;
  while (holder == 0) {
    const dirent* entry = ::readdir(proc);
    if (entry == nullptr) break;
    // Only the entries of /proc that start with a digit are processes.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int pid = std::atoi(entry->d_name);
    if (pid == self) continue;
    const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
    DIR* list = ::opendir(fds.c_str());
    // The process ended or belongs to someone else: pass over it and keep looking.
    if (list == nullptr) continue;
    while (const dirent* item = ::readdir(list)) {
      if (item->d_name[0] == '.') continue;
      // stat() follows the descriptor's link to the device itself, so comparing st_rdev finds the
      // holder even when it opened the device under another path.
      struct stat other {};
      if (::stat((fds + "/" + item->d_name).c_str(), &other) == 0 && S_ISCHR(other.st_mode) &&
          other.st_rdev == device) {
        holder = pid;
        break;
      }
    }
    ::closedir(list);
  }
  ::closedir(proc);
  return holder;
}

// Whether the user is listed in the group (or has it as primary group).
bool UserIsMember(gid_t group) {
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr) return false;
  if (user->pw_gid == group) return true;
  const ::group* entry = ::getgrgid(group);
  if (entry == nullptr || entry->gr_mem == nullptr) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (std::string_view(*member) == user->pw_name) return true;
  }
  return false;
}

// Asks for the groups this process really carries, while UserIsMember() asks the user database. A
// user added to a group after logging in is in the second but not in the first.
bool SessionHasGroup(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

}  // namespace

int LockHolderPid(const std::string& locks, unsigned major, unsigned minor, unsigned long inode, int self) {
  std::istringstream lines(locks);
  std::string line;
  while (std::getline(lines, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:88 0 EOF"; a waiter's line has
    // "->" after the number and holds nothing.
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, where;
    if (!(words >> number >> kind)) continue;
    if (kind == "->") continue;
    if (!(words >> mode >> access >> pid >> where)) continue;
    unsigned lockMajor = 0, lockMinor = 0;
    unsigned long lockInode = 0;
    // Major and minor are hexadecimal, the inode is decimal: "08:10:88" is major 8, minor 16,
    // inode 88.
    if (std::sscanf(where.c_str(), "%x:%x:%lu", &lockMajor, &lockMinor, &lockInode) != 3) continue;
    if (lockMajor != major || lockMinor != minor || lockInode != inode) continue;
    const int holder = std::atoi(pid.c_str());
    // A lock owned by an open file description is listed with pid -1, which names nobody, so the
    // search goes on.
    if (holder > 0 && holder != self) return holder;
  }
  return 0;
}

PortRefusal DiagnosePortRefusal(const std::string& device) {
  PortRefusal why;
  why.device = device;
  struct stat node {};
  if (device.empty() || ::stat(device.c_str(), &node) != 0) return why;
  if (::access(device.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
    why.reason = PortRefusal::Reason::NoPermission;
    // The group only helps when the device lets its group read and write.
    if ((node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
      if (const ::group* entry = ::getgrgid(node.st_gid)) why.group = entry->gr_name;
      why.memberNotInSession = UserIsMember(node.st_gid) && !SessionHasGroup(node.st_gid);
    }
    return why;
  }
  if (!S_ISCHR(node.st_mode)) return why;
  // The lock list names a file by its file system and inode, hence st_dev here; the open file
  // search below compares the device the node stands for, st_rdev.
  int holder = LockHolderPid(FileText("/proc/locks"), ::major(node.st_dev), ::minor(node.st_dev),
                             static_cast<unsigned long>(node.st_ino), static_cast<int>(::getpid()));
  if (holder == 0) holder = OpenFileHolderPid(node.st_rdev);
  if (holder != 0) {
    why.reason = PortRefusal::Reason::InUse;
    why.holder = ProgramName(holder);
    return why;
  }
  // Held exclusively by a program we cannot see into (TIOCEXCL).
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EBUSY) why.reason = PortRefusal::Reason::InUse;
    return why;
  }
  ::close(fd);
  return why;
}

PortRefusal DiagnoseComPortRefusal(std::uint32_t number) {
  ComPortMap map;
  std::string device;
  // A number without a present device gives a default result: Reason::None and an empty device
  // path.
  if (map.PresentDevice(number, &device) != err::Success) return {};
  return DiagnosePortRefusal(device);
}

}  // namespace plat
