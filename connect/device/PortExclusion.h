#pragma once
// CPortExclusion: the connection manager's binding of the optional
// port-exclusion library, which tells the device detection and the
// add-device wizard which COM ports belong to something else (a Bluetooth
// stack's virtual ports). What it reports is the library's own business.
//
//   CPortExclusion exclusion(log);
//   if (exclusion.IsPortExcluded(5)) ...   // leave COM5 alone
//
// The library is code run in our process, so it is loaded from one place
// only, as every program of the suite does: the machine's
// "Software\Velmoran" value "TolviPath" must be an absolute path naming the
// suite's install folder (a trailing separator or none), and the library is
// "lib/libkvbtexcl.so" there, loaded through the trusted loading of the
// run-time binder (a file others may change is refused). An empty or
// relative TolviPath, or one naming another folder, binds nothing: neither
// the current folder nor the loader's search path is ever looked in.
//
// Binding: Initialize is bound and called once; only when it is there are
// IsPortExcluded and IsComOneInstalled bound. An exception raised by the
// library while it binds clears every entry; one raised by an answer gives
// 0 (not excluded).
//
// Failure modes: none reported; an absent, refused or failing library
// excludes no port. Traces (level W 2) say why a TolviPath was refused.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "connect/app/dynalink/DynaLink.h"

namespace nuvgprs {

class CPortExclusion : public CDynaLink {
 public:
  static constexpr std::string_view kKey = "Software\\Velmoran";
  static constexpr std::string_view kFolderValue = "TolviPath";
  static constexpr std::string_view kLibraryFolder = "lib";
  static constexpr std::string_view kLibraryFile = "libkvbtexcl.so";
  static constexpr std::size_t kMaxFolderBytes = 260;

  using InitializeEntry = int (*)();
  using IsPortExcludedEntry = int (*)(int port);
  using IsComOneInstalledEntry = int (*)();

  explicit CPortExclusion(CLogClient* log);
  ~CPortExclusion() override;

  // 1 when the library is bound and says the port is excluded.
  [[nodiscard]] int IsPortExcluded(std::uint32_t port) const;
  [[nodiscard]] bool IsBound() const noexcept { return isPortExcluded_ != nullptr; }
  [[nodiscard]] bool HasComOneEntry() const noexcept { return isComOneInstalled_ != nullptr; }

  // Where the library is looked for.
  [[nodiscard]] static std::filesystem::path LibraryPath();

 private:
  void Bind();
  void Unbind();

  IsComOneInstalledEntry isComOneInstalled_ = nullptr;
  IsPortExcludedEntry isPortExcluded_ = nullptr;
  InitializeEntry initialize_ = nullptr;
};

}  // namespace nuvgprs
