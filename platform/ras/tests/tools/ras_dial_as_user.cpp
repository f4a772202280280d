// A dial of the phone simulator's packet-data entry by a user who is not
// root, for the dial-up tests: the process becomes that user before it
// does anything else, then sets up its own registry (the NUV_ROOT it is
// given, in files), declares the suite's modem on the pty, dials and says
// on its standard output how the dial ended ("connected <interface>" or
// "error <number>"); on a line on its standard input it hangs up and says
// "gone" once the connection is.
//
//   ras_dial_as_user <uid> <pty> <link helper> [<group>]
//
// <group>: the one supplementary group the user is in (the link helper's
// own group, for a user allowed to run it); none without it.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"

namespace {

template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fputs("usage: ras_dial_as_user <uid> <pty> <link helper> [<group>]\n", stderr);
    return 2;
  }
  const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
  const gid_t group = argc == 5 ? static_cast<gid_t>(std::strtoul(argv[4], nullptr, 10)) : 0;
  if (::setgroups(argc == 5 ? 1 : 0, &group) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
    std::perror("ras_dial_as_user: cannot become the user");
    return 3;
  }
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  plat::ComPortMap map;
  std::uint16_t com = 0;
  if (map.AddDevice(argv[2], &com) != plat::err::Success) {
    std::cout << "error no COM port for " << argv[2] << std::endl;
    return 4;
  }
  auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, std::string(plat::tapi::TapiProvider::kModemClassKey) + "\\0000");
  (void)modem.SetString("FriendlyName", "Mobile 115200");
  (void)modem.SetString("AttachedTo", "COM" + std::to_string(com));
  (void)modem.SetString("UserInit", "+CGDCONT=1,\"IP\",\"internet\"");
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\Ras").SetString("LinkHelper", argv[3]);

  plat::ras::RASENTRYA entry{};
  entry.dwSize = plat::ras::kEntrySizeXp;
  entry.dwfOptions = plat::ras::RASEO_RemoteDefaultGateway;
  entry.dwfNetProtocols = plat::ras::RASNP_Ip;
  entry.dwFramingProtocol = plat::ras::RASFP_Ppp;
  Put(entry.szLocalPhoneNumber, "*99***1#");
  Put(entry.szDeviceType, "modem");
  Put(entry.szDeviceName, "Mobile 115200");
  if (plat::ras::SetEntry("Simulated GPRS", entry, plat::ras::kEntrySizeXp) != 0) {
    std::cout << "error no entry" << std::endl;
    return 4;
  }
  plat::ras::RASDIALPARAMSA params{};
  params.dwSize = sizeof params;
  Put(params.szEntryName, "Simulated GPRS");
  plat::ras::HRASCONN connection = nullptr;
  if (const std::uint32_t error = plat::ras::Dial(params, {}, &connection); error != 0) {
    std::cout << "error " << error << std::endl;
    return 1;
  }
  plat::ras::RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  const std::uint64_t end = plat::TickCount64() + 20000;
  while (plat::ras::GetConnectStatus(connection, &status) == 0 && status.rasconnstate != plat::ras::RASCS_Connected &&
         status.dwError == 0 && plat::TickCount64() < end) {
    plat::Sleep(10);
  }
  if (status.rasconnstate != plat::ras::RASCS_Connected) {
    std::cout << "error " << status.dwError << std::endl;
  } else {
    const std::optional<plat::ras::LinkAddresses> link = plat::ras::GetLinkAddresses(connection);
    std::cout << "connected " << (link ? link->interfaceName : "?") << std::endl;
    std::string line;
    (void)std::getline(std::cin, line);
  }
  (void)plat::ras::HangUp(connection);
  while (plat::ras::GetConnectStatus(connection, &status) == 0 && plat::TickCount64() < end + 20000) plat::Sleep(10);
  std::cout << "gone" << std::endl;
  return 0;
}
