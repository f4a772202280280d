#pragma once
// A test's own NUV_ROOT in a place code may be loaded from: a fresh folder
// of the build tree (beside a built provider), not the shared temporary
// folder, which others could write. Its install folder's providers/ is
// made, and Provide copies a built provider library there as a program's
// install would hold it. Everything goes back, and the folder goes, at the
// end.
//
//   nuvtest::TrustedDataRoot root(fs::path(BUILT_PROVIDER).parent_path(), "nuvtest-dialup");
//   if (!root.trusted()) GTEST_FAIL() << root.why();
//   root.Provide(BUILT_PROVIDER, "Rasapi32.so");
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files/Locations.h"
#include "platform/library/TrustedPath.h"

namespace nuvtest {

class TrustedDataRoot {
 public:
  TrustedDataRoot(const std::filesystem::path& beside, const std::string& prefix) {
    std::string templ = (beside / (prefix + ".XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) {
      why_ = "no folder could be made beside " + beside.string();
      return;
    }
    ::chmod(templ.c_str(), 0755);
    root_ = templ;
    std::filesystem::path resolved;
    std::ofstream(root_ / "probe") << "x";
    if (plat::CheckTrustedCodePath(root_ / "probe", resolved, why_) != plat::err::Success) return;
    trusted_ = true;
    if (const char* old = std::getenv("NUV_ROOT")) oldRoot_ = old;
    ::setenv("NUV_ROOT", root_.c_str(), 1);
    plat::ResetLocations();
    providers_ = plat::LocationPath(plat::Location::Install) / "providers";
    std::filesystem::create_directories(providers_);
    ::chmod(providers_.c_str(), 0755);
    ::chmod(providers_.parent_path().c_str(), 0755);
  }
  ~TrustedDataRoot() {
    if (trusted_) {
      if (oldRoot_) {
        ::setenv("NUV_ROOT", oldRoot_->c_str(), 1);
      } else {
        ::unsetenv("NUV_ROOT");
      }
      plat::ResetLocations();
    }
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  TrustedDataRoot(const TrustedDataRoot&) = delete;
  TrustedDataRoot& operator=(const TrustedDataRoot&) = delete;

  [[nodiscard]] bool trusted() const { return trusted_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] const std::filesystem::path& providers() const { return providers_; }

  void Provide(const std::filesystem::path& built, const std::string& name) const {
    std::filesystem::copy_file(built, providers_ / name, std::filesystem::copy_options::overwrite_existing);
    ::chmod((providers_ / name).c_str(), 0755);
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path providers_;
  std::optional<std::string> oldRoot_;
  std::string why_;
  bool trusted_ = false;
};

}  // namespace nuvtest
