#pragma once
// The suite's modem declared on a pty, as the dial-up tests need it before
// they dial the phone simulator: the pty mapped to a COM port, and the
// modem's class key ("Mobile 57600") naming that port with its own init
// string; and a dial of an entry that waits until it is connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/clock/Clock.h"
#include "platform/ras/RasConnections.h"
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
  // The simulated phone has no network behind it: its links get no
  // interface of the machine (a test of the link itself sets 1 first, in a
  // network of its own).
  auto ras = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\Ras");
  if (!ras.HasValue("LinkInterface")) (void)ras.SetDword("LinkInterface", 0);
  return com;
}

// Dials the entry and waits (platform clock, at most `boundMs`) for it to be
// connected: the connection, or null (a test failure recorded) when the
// dial failed or did not get there.
inline plat::ras::HRASCONN DialConnected(std::string_view entry, std::uint32_t boundMs = 10000) {
  plat::ras::RASDIALPARAMSA params{};
  params.dwSize = sizeof params;
  std::memcpy(params.szEntryName, entry.data(), std::min(entry.size(), sizeof params.szEntryName - 1));
  plat::ras::HRASCONN connection = nullptr;
  EXPECT_EQ(plat::ras::Dial(params, {}, &connection), 0u) << entry;
  if (connection == nullptr) return nullptr;
  plat::ras::RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  const std::uint64_t end = plat::TickCount64() + boundMs;
  while (plat::ras::GetConnectStatus(connection, &status) == 0 && status.rasconnstate != plat::ras::RASCS_Connected &&
         status.dwError == 0 && plat::TickCount64() < end) {
    plat::Sleep(10);
  }
  EXPECT_EQ(status.rasconnstate, plat::ras::RASCS_Connected) << entry << ", error " << status.dwError;
  return status.rasconnstate == plat::ras::RASCS_Connected ? connection : nullptr;
}

}  // namespace nuvtest
