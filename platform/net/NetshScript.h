#pragma once
// The command scripts of the network configuration tool ("netsh -f file"):
// the lines the connection manager writes, read strictly. Pure: text in,
// commands out.
//
// Accepted, in the "interface ip" context ("pushd interface ip" ... "popd"):
//   show config
//   set address name="N" source=dhcp
//   set address name="N" source=static addr=A mask=M
//   set address name="N" gateway=G gwmetric=0      (G bare or quoted; empty or 0.0.0.0: none)
//   set dns name="N" source=dhcp register=PRIMARY
//   set dns name="N" source=static addr=A register=PRIMARY
//   set wins name="N" source=dhcp | source=static addr=none
//   reset FILE
// Blank lines and lines starting with "#" are skipped; lines end in CR LF or
// LF. Names are quoted and may hold no quote, ";", "%" or control
// character; addresses are plain dotted quads. Any other line is an error
// with its line number, and no command of a script with an error runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::net {

enum class NetshVerb { ShowConfig, AddressDhcp, AddressStatic, Gateway, DnsDhcp, DnsStatic, WinsDhcp, WinsNone, Reset };

struct NetshCommand {
  NetshVerb verb = NetshVerb::ShowConfig;
  std::string name;       // the interface
  std::uint32_t address = 0;  // first field lowest
  std::uint32_t mask = 0;
  std::optional<std::uint32_t> gateway;  // none: no gateway
  std::string file;       // reset
};

struct NetshParse {
  std::vector<NetshCommand> commands;
  int errorLine = 0;  // 0: no error
  std::string error;
};

[[nodiscard]] NetshParse ParseNetshScript(std::string_view script);
// A plain dotted quad ("10.0.0.1"), first field lowest; nothing else.
[[nodiscard]] std::optional<std::uint32_t> ParseNetshAddress(std::string_view text);
[[nodiscard]] std::string NetshAddressText(std::uint32_t address);
// A name the scripts may hold inside quotes: 1 to 64 characters, no quote,
// ";", "%" or control character.
[[nodiscard]] bool IsSafeNetshName(std::string_view name);

}  // namespace plat::net
