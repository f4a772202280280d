// A build of the port-exclusion library for the tests: COM3 is excluded once
// it is initialised; port 99 makes it throw (a library that chokes on a
// question); InitializeCount tells how often Initialize ran.
#include <stdexcept>

namespace {
int g_excludingCom3Starts = 0;
}

extern "C" {

__attribute__((visibility("default"))) int Initialize() { return ++g_excludingCom3Starts; }

__attribute__((visibility("default"))) int IsPortExcluded(int port) {
  if (port == 99) throw std::runtime_error("no such port");
  return g_excludingCom3Starts > 0 && port == 3 ? 1 : 0;
}

__attribute__((visibility("default"))) int IsComOneInstalled() { return 0; }

__attribute__((visibility("default"))) int InitializeCount() { return g_excludingCom3Starts; }

}  // extern "C"
