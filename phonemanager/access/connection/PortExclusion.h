#pragma once
// CPortExclusion: the binding of the optional port-exclusion library, which
// tells the device detection and the add-device wizard which COM ports
// belong to something else (a Bluetooth stack's virtual ports, say). Its
// inner working is the library's own; we only ask it.
//
//   CPortExclusion exclusion(log);
//   if (exclusion.IsPortExcluded(5)) ... // skip COM5
//
// The library is code run in our process, so it is loaded from one place
// only: "lib/libkvbtexcl.so" in the suite's install folder
// (plat::Location::Install), and only when the machine's HKLM
// "Software\Velmoran" value "TolviPath" names that same install folder. A
// TolviPath that names any other folder binds nothing (traced): no registry
// value decides where code is loaded from. plat::Library refuses a file or
// folder that others could change.
//
// Binding: the library's Initialize is called once when bound, then
// IsPortExcluded and IsComOneInstalled are bound. An exception raised by the
// library while binding clears every entry (the library counts as absent);
// one raised by an answer gives 0.
//
// Failure modes: none reported: an absent, refused or failing library makes
// IsPortExcluded answer 0 for every port and IsComOneInstalled 0.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "phonemanager/access/connection/DynaLink.h"

namespace dravinsel {

class CPortExclusion : public CDynaLink {
 public:
  static constexpr std::string_view kKey = "Software\\Velmoran";
  static constexpr std::string_view kFolderValue = "TolviPath";
  static constexpr std::string_view kLibraryFolder = "lib";
  static constexpr std::string_view kLibraryFile = "libkvbtexcl.so";

  using InitializeEntry = int (*)();
  using IsPortExcludedEntry = int (*)(int port);
  using IsComOneInstalledEntry = int (*)();

  explicit CPortExclusion(nuvgprs::CLogClient* log);
  ~CPortExclusion() override;

  [[nodiscard]] int IsPortExcluded(int port) const;
  [[nodiscard]] int IsComOneInstalled() const;
  [[nodiscard]] bool IsBound() const noexcept { return isPortExcluded_ != nullptr; }

  // Where the library is looked for.
  [[nodiscard]] static std::filesystem::path LibraryPath();

 private:
  void Bind();
  void Unbind();

  InitializeEntry initialize_ = nullptr;
  IsPortExcludedEntry isPortExcluded_ = nullptr;
  IsComOneInstalledEntry isComOneInstalled_ = nullptr;
};

}  // namespace dravinsel
