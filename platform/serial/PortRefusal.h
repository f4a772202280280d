#pragma once
// Why a serial device this user cannot open was refused. Opening it gives
// err::AccessDenied in both cases, as Windows does for a port in use, so
// that callers keep counting it as a port they must pass over; this tells
// the user which of the two it is and what to do:
//
//   NoPermission  the device's mode does not let this user read and write
//                 it: `group` names the group that may (usually "dialout");
//                 `memberNotInSession` says the user is listed in that group
//                 but this session was started before (log out and in);
//   InUse         another program holds it: `holder` names it where it can
//                 be seen ("ModemManager", "minicom"; from the kernel's lock
//                 list or the program's open files), else empty.
//
//   plat::PortRefusal why = plat::DiagnosePortRefusal("/dev/ttyACM0");
//   if (why.reason == plat::PortRefusal::Reason::NoPermission) ... why.group
//
// Failure modes: a device that does not exist, or that this user may open
// and nobody holds, is Reason::None. Processes of other users are looked
// into only as far as the system lets anyone (/proc/locks, their names).
#include <cstdint>
#include <string>

namespace plat {

struct PortRefusal {
  enum class Reason { None, NoPermission, InUse };
  Reason reason = Reason::None;
  std::string device;
  std::string group;
  bool memberNotInSession = false;
  std::string holder;
};

[[nodiscard]] PortRefusal DiagnosePortRefusal(const std::string& device);
// The same for a COM number, through the machine's port map.
[[nodiscard]] PortRefusal DiagnoseComPortRefusal(std::uint32_t number);

// Pure: the holder of a device in the kernel's lock list (the text of
// /proc/locks) by the device node's file system device and inode: the pid
// of the first lock on it other than `self`, or 0.
[[nodiscard]] int LockHolderPid(const std::string& locks, unsigned major, unsigned minor, unsigned long inode,
                                int self);

}  // namespace plat
