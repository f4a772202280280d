/*
 * Binds an optional library at construction and passes port questions on to it. The constructor
 * checks the registry folder, loads the library and looks up its entry points; after that, a null
 * entry pointer is the only sign that an answer is unavailable. Queries therefore need no separate
 * state and fall back to 0.
 */
#include "connect/device/PortExclusion.h"

#include <string>
#include <system_error>

#include "connect/app/tracelog/LogClient.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs {
namespace {

// Whether a folder name leads to the install folder (trailing separators,
// "." and links aside). A folder that does not exist names nothing.
bool NamesInstallFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(folder, plat::LocationPath(plat::Location::Install), error);
  return !error && same;
}

}  // namespace

CPortExclusion::CPortExclusion(CLogClient* log) : CDynaLink(log) { Bind(); }

// The entries are cleared before the library is released, since they point into its code.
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
  std::string folder = key.GetString(kFolderValue);
  if (folder.empty()) return;
  // A longer value is cut, not refused; the cut text must still pass both folder checks below.
  if (folder.size() > kMaxFolderBytes) folder.resize(kMaxFolderBytes);
  if (!std::filesystem::path(folder).is_absolute()) {
    LogTrace(log_, 'W', 2, "CPortExclusion : TolviPath %s is no absolute path, library not loaded", folder);
    return;
  }
  if (!NamesInstallFolder(folder)) {
    LogTrace(log_, 'W', 2, "CPortExclusion : TolviPath %s is not the install folder, library not loaded", folder);
    return;
  }
  // The registry value only decides whether to load. The path itself is built from the install
  // location, not from the registry text.
  const std::filesystem::path file = LibraryPath();
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return;
  if (!LoadLibrary(file.string())) return;
  try {
    initialize_ = reinterpret_cast<InitializeEntry>(GetProcAddress("Initialize"));
    // Without Initialize the other entries stay null, so IsBound reports false although the
    // library is loaded.
    if (initialize_ == nullptr) return;
    (void)initialize_();
    isPortExcluded_ = reinterpret_cast<IsPortExcludedEntry>(GetProcAddress("IsPortExcluded"));
    isComOneInstalled_ = reinterpret_cast<IsComOneInstalledEntry>(GetProcAddress("IsComOneInstalled"));
  } catch (...) {
    // A library that fails while it starts counts as absent.
    LogTrace(log_, 'W', 2, "CPortExclusion : the library failed while binding");
    // Clears only the entries; the library stays loaded until the destructor releases it.
    Unbind();
  }
}

int CPortExclusion::IsPortExcluded(std::uint32_t port) const {
  if (isPortExcluded_ == nullptr) return 0;
  try {
    // Turns any nonzero answer into 1, so callers see just 0 or 1.
    return isPortExcluded_(static_cast<int>(port)) != 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace nuvgprs
