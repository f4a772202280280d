// A stand-in for the port-exclusion library that answers: COM3 and COM7 are
// excluded, port 99 makes it throw (a library that chokes on a question),
// and Initialize counts its calls, readable through InitializeCount.
#include <stdexcept>

namespace {
int g_initialized = 0;
}

extern "C" {

__attribute__((visibility("default"))) int Initialize() { return ++g_initialized; }

__attribute__((visibility("default"))) int IsPortExcluded(int port) {
  if (port == 99) throw std::runtime_error("no such port");
  return port == 3 || port == 7 ? 1 : 0;
}

__attribute__((visibility("default"))) int IsComOneInstalled() { return 1; }

__attribute__((visibility("default"))) int InitializeCount() { return g_initialized; }

}  // extern "C"
