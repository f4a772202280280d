#pragma once
// The suite's modem declared on a pty, as the dial-up tests need it before
// they dial the phone simulator: the pty mapped to a COM port, and the
// modem's class key ("Mobile 57600") naming that port with its own init
// string.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPortMap.h"

namespace nuvtest {

// The COM port's number, or 0 (a test failure recorded) when the pty could
// not be mapped.
inline std::uint16_t DeclareSuiteModem(const std::string& ptyPath, std::string_view modemKey, const std::string& userInit) {
  plat::ComPortMap map;
  std::uint16_t com = 0;
  const auto added = map.AddDevice(ptyPath, &com);
  EXPECT_EQ(added, plat::err::Success) << ptyPath;
  if (added != plat::err::Success) return 0;
  auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, modemKey);
  (void)modem.SetString("FriendlyName", "Mobile 57600");
  (void)modem.SetString("AttachedTo", "COM" + std::to_string(com));
  (void)modem.SetString("UserInit", userInit);
  return com;
}

}  // namespace nuvtest
