#pragma once
// A simulated phone behind a pty, entered as a COM port of a data root of
// its own: what the benchmarks that talk to the phone simulator over the
// real termios path start with.
//
//   nuvtest::PtyComPort line(state, settings);
//   if (!line.ok()) { state.SkipWithError("no pty in the port map"); return; }
//   CSerialChannel serial(nullptr, line.com());
//
// The data root (NUV_ROOT) and an empty device tree (NUV_SYSFS_ROOT, so no
// port of the machine joins the map) last as long as the object.
//
// Failure modes: the constructor throws std::system_error when no pty can be
// made; ok() is false when the pty could not be entered in the port map.
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvtest {

class PtyComPort {
 public:
  PtyComPort(PhoneState state, PhoneSettings settings)
      : sysfs_(EmptyDeviceTree(root_)), phone_(std::move(state), std::move(settings)), server_(phone_) {
    plat::ComPortMap map;
    ok_ = map.AddDevice(server_.slavePath(), &com_) == plat::err::Success;
  }
  ~PtyComPort() { ::unsetenv("NUV_SYSFS_ROOT"); }
  PtyComPort(const PtyComPort&) = delete;
  PtyComPort& operator=(const PtyComPort&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::uint16_t com() const { return com_; }
  [[nodiscard]] PhoneSim& phone() { return phone_; }

 private:
  static std::string EmptyDeviceTree(const ScopedDataRoot& root) {
    std::string path = (root.root() / "sysfs").string();
    ::setenv("NUV_SYSFS_ROOT", path.c_str(), 1);
    return path;
  }

  ScopedDataRoot root_;
  std::string sysfs_;
  PhoneSim phone_;
  PhonePty server_;
  std::uint16_t com_ = 0;
  bool ok_ = false;
};

}  // namespace nuvtest
