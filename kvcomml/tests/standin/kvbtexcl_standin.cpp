// A stand-in for the Bluetooth port-exclusion library, which lies outside the
// suite. Built twice: KVBTEXCL_STANDIN_FULL has Initialize and
// IsPortExcluded; KVBTEXCL_STANDIN_NOINIT has IsPortExcluded only.
//
// It excludes the COM numbers listed in KVBTEXCL_STANDIN_EXCLUDE ("3,4"),
// only once initialised, and counts its Initialize calls in
// KVBTEXCL_STANDIN_INITIALIZED so a test can see that it ran once.
#include <cstdlib>
#include <string>

namespace {

bool g_StandInInitialized = false;

bool StandInListsPort(int port) {
  const char* list = std::getenv("KVBTEXCL_STANDIN_EXCLUDE");
  if (list == nullptr) return false;
  std::string text = std::string(",") + list + ",";
  return text.find("," + std::to_string(port) + ",") != std::string::npos;
}

}  // namespace

extern "C" {

#if defined(KVBTEXCL_STANDIN_FULL)
__attribute__((visibility("default"))) int Initialize() {
  g_StandInInitialized = true;
  const char* count = std::getenv("KVBTEXCL_STANDIN_INITIALIZED");
  const int n = count == nullptr ? 0 : std::atoi(count);
  ::setenv("KVBTEXCL_STANDIN_INITIALIZED", std::to_string(n + 1).c_str(), 1);
  return 1;
}
#endif

__attribute__((visibility("default"))) int IsPortExcluded(int port) {
#if defined(KVBTEXCL_STANDIN_NOINIT)
  g_StandInInitialized = true;  // would exclude, if anyone asked
#endif
  return g_StandInInitialized && StandInListsPort(port) ? 1 : 0;
}

}  // extern "C"
