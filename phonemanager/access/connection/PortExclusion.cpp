/*
 * Binds an optional shared library while the object is built and answers two port questions
 * through the entry points found in it. Bind runs once, from the constructor, and goes through a
 * chain of checks, each of which leaves the entries null when it fails. The two query methods read
 * those entries and answer 0 when theirs is null. The destructor clears the entries before it lets
 * the library go, because they point into its code.
 */
#include "phonemanager/access/connection/PortExclusion.h"

#include <system_error>

#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"

namespace dravinsel {
namespace {

// Whether two folder names lead to the same folder (trailing separators,
// "." and links aside). A folder that does not exist names nothing.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  // The error_code overload reports a failure here instead of throwing, and a failure counts as
  // "not the same".
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}

}  // namespace

CPortExclusion::CPortExclusion(nuvgprs::CLogClient* log) : CDynaLink(log) { Bind(); }

CPortExclusion::~CPortExclusion() {
  Unbind();
  (void)FreeLibrary();
}

std::filesystem::path CPortExclusion::LibraryPath() {
  return plat::LocationPath(plat::Location::Install) / kLibraryFolder / kLibraryFile;
}

void CPortExclusion::Unbind() {
  initialize_ = nullptr;
  isPortExcluded_ = nullptr;
  isComOneInstalled_ = nullptr;
}

void CPortExclusion::Bind() {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, kKey, plat::regaccess::QueryValue);
  if (!key) return;
  const std::string folder = key.GetString(kFolderValue);
  if (folder.empty()) return;
  const std::filesystem::path install = plat::LocationPath(plat::Location::Install);
  if (!SameFolder(folder, install)) {
    nuvgprs::LogTrace(logger(), 'W', 2, "CPortExclusion : %s is not the install folder, library not loaded",
                      folder);
    return;
  }
  const std::filesystem::path file = LibraryPath();
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return;
  if (!LoadLibrary(file)) return;
  try {
    initialize_ = reinterpret_cast<InitializeEntry>(GetProcAddress("Initialize"));
    // Initialize is optional: when it is missing, or whatever it returns, the other two entries
    // are still looked up.
    if (initialize_ != nullptr) (void)initialize_();
    isPortExcluded_ = reinterpret_cast<IsPortExcludedEntry>(GetProcAddress("IsPortExcluded"));
    isComOneInstalled_ = reinterpret_cast<IsComOneInstalledEntry>(GetProcAddress("IsComOneInstalled"));
  } catch (...) {
    // A library that fails while it starts counts as absent.
    nuvgprs::LogTrace(logger(), 'W', 2, "CPortExclusion : the library failed while binding");
    // Clears what was bound before the throw; the library itself stays loaded until the
    // destructor.
    Unbind();
  }
}

int CPortExclusion::IsPortExcluded(int port) const {
  if (isPortExcluded_ == nullptr) return 0;
  try {
    // Any non-zero answer becomes 1, so -1 gives 1; IsComOneInstalled passes its answer on
    // unchanged.
    return isPortExcluded_(port) != 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int CPortExclusion::IsComOneInstalled() const {
  if (isComOneInstalled_ == nullptr) return 0;
  try {
    return isComOneInstalled_();
  } catch (...) {
    return 0;
  }
}

}  // namespace dravinsel
