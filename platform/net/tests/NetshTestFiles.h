#pragma once
// What the network tool's tests on real interfaces write for it: a script
// in the "interface ip" context, and any file of theirs (scripts, a
// resolver file, a DHCP client's configuration) in their scratch folder.
#include <filesystem>
#include <fstream>
#include <string>

namespace plat::net::nettest {

[[nodiscard]] inline std::string InterfaceIpScript(const std::string& body) {
  return "pushd interface ip\r\n" + body + "popd\r\n";
}

// The file `name` in `dir` holding `text`; its path.
inline std::string WriteTestFile(const std::filesystem::path& dir, const char* name, const std::string& text) {
  std::ofstream(dir / name, std::ios::binary) << text;
  return (dir / name).string();
}

}  // namespace plat::net::nettest
