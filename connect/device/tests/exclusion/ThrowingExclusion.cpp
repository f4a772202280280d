// A build of the port-exclusion library whose start fails: Initialize
// throws. Its answers would exclude every port, so a caller that kept them
// after the failure would show it.
#include <stdexcept>

extern "C" {

__attribute__((visibility("default"))) int Initialize() { throw std::runtime_error("cannot start"); }

__attribute__((visibility("default"))) int IsPortExcluded(int) { return 1; }

__attribute__((visibility("default"))) int IsComOneInstalled() { return 1; }

}  // extern "C"
