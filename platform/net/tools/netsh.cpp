// The network configuration tool the connection manager runs to set and
// show the TCP/IP settings of an interface: "netsh -f <script>", the
// script's commands as platform/net/NetshScript.h reads them, the output on
// standard output, exit code 0 on success (1 a bad script or interface, 2
// a bad command line or unreadable script, 5 a change refused). With
// NUV_NETSH_STATE set, the interfaces are the simulated machine kept in
// that file; otherwise the machine's own (shown, not changed).
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/net/InterfaceConfig.h"
#include "platform/net/NetshScript.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-f") {
    std::cout << "Usage: netsh -f <script file>\r\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cout << "The file " << argv[2] << " could not be opened.\r\n";
    return 2;
  }
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const plat::net::NetshParse parse = plat::net::ParseNetshScript(script);
  if (parse.errorLine != 0) {
    std::cout << "Line " << parse.errorLine << ": " << parse.error << "\r\n";
    return 1;
  }
  std::unique_ptr<plat::net::InterfaceStore> store;
  if (const char* state = std::getenv("NUV_NETSH_STATE"); state != nullptr && *state != '\0')
    store = std::make_unique<plat::net::FileInterfaceStore>(state);
  else
    store = std::make_unique<plat::net::SystemInterfaceStore>();
  const int code = plat::net::RunNetshCommands(parse.commands, *store, std::cout);
  std::cout.flush();
  return code;
}
