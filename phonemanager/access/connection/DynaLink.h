#pragma once
// CDynaLink: a library bound at run time, by full path only (plat::Library:
// the file and every folder above it must be trusted, nothing is searched).
//
//   CDynaLink link(log);
//   if (link.LoadLibrary(folder / "libkvbtexcl.so")) {
//     auto entry = reinterpret_cast<int (*)(int)>(link.GetProcAddress("IsPortExcluded"));
//   }
//
// Failures are traced through string 10000 "Error Method %s / Function %s"
// with the system error: a failed load at level E, sub-level 2
// ("CDynaLink::LoadLibrary", the file); a failed entry look-up at level W,
// sub-level 2 ("CDynaLink::GetProcAddress (<file>)", "GetProcAddress
// (<entry>)"); a failed free at level W, sub-level 2. Without a log client
// nothing is traced. GetProcAddress answers null while nothing is loaded.
#include <filesystem>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "platform/library/Library.h"

namespace dravinsel {

class CDynaLink {
 public:
  static constexpr std::size_t kFileNameSize = 260;

  explicit CDynaLink(nuvgprs::CLogClient* log = nullptr) : log_(log) {}
  virtual ~CDynaLink() = default;
  CDynaLink(const CDynaLink&) = delete;
  CDynaLink& operator=(const CDynaLink&) = delete;

  // Frees any library held, then loads the file and keeps its name.
  bool LoadLibrary(const std::filesystem::path& file);
  [[nodiscard]] void* GetProcAddress(const char* entry);
  // Frees and forgets the library; false when none was loaded.
  bool FreeLibrary();

  [[nodiscard]] bool IsLoaded() const noexcept { return library_.IsLoaded(); }
  [[nodiscard]] const std::string& fileName() const noexcept { return fileName_; }

 protected:
  [[nodiscard]] nuvgprs::CLogClient* logger() const noexcept { return log_; }

 private:
  nuvgprs::CLogClient* log_;
  plat::Library library_;
  std::string fileName_;
};

}  // namespace dravinsel
