// A second program for the line record tests: the phone manager's own
// CNUVLine loads the key a test names from the hive files under NUV_ROOT and
// prints what it read, one field a line:
//   phone_manager_line_reader 'Software\NUV\NUVGPRS\Line'
//   -> error, DevType, Title, Functions, DevName, parameter 1, parameter 2, Changes
// The connection manager's device library and the phone manager's access
// library carry trace tables with the same ids, so they never share a process.
#include <cstdio>

#include "phonemanager/access/connection/NUVLine.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <HKCU key path>\n", argv[0]);
    return 2;
  }
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, argv[1]);
  if (!key) {
    std::fprintf(stderr, "cannot open %s: %u\n", argv[1], static_cast<unsigned>(key.error()));
    return 1;
  }
  dravinsel::CNUVLine line;
  const plat::ErrorCode error = line.Load(key.handle());
  std::printf("%u\n%d\n%s\n%u\n%s\n%u\n%u\n%u\n", static_cast<unsigned>(error), line.devType(), line.title().c_str(),
              line.functions(), line.devName().c_str(), line.parameter1(), line.parameter2(), line.changeCounter());
  return 0;
}
