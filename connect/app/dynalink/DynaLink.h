#pragma once
// CDynaLink: an optional provider library bound at run time, the base of one
// small binding class per library (CRasLink, CWS2Link, CNewDevLink). A
// binding resolves the entries it needs once, leaves a missing one as none
// and traces what is missing, so that every caller tests its pointer and
// answers kNotImplemented (120) instead of failing to start.
//
// Libraries are never searched: a name such as "Rasapi32.dll" stands for the
// provider file "<install folder>/providers/Rasapi32.so" (ProviderPath), and
// the file and its folders must be trusted (platform/library/Library.h).
// Neither the current folder nor the loader's search path is looked in, so
// no library can be planted under a provider's name. A full path is loaded
// as it stands, under the same checks.
//
// Failures (string 10000, or the id the program gives): LoadLibrary traces E2 string 10000 with "CDynaLink::LoadLibrary"
// and the file name, and the platform error (126 missing, 5 refused, 193 not
// a library); GetProcAddress traces W2 string 10000 with "CDynaLink::
// GetProcAddress (<file>)" and "GetProcAddress (<entry>)" (127); FreeLibrary
// traces W2 with "CDynaLink::FreeLibrary" and "FreeLibrary". Nothing is
// traced without a channel.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/library/Library.h"

namespace nuvgprs {

class CLogClient;

// The error a caller reports when an entry point is not bound.
inline constexpr std::uint32_t kNotImplemented = 120;
// The string id of the binder's error line in most programs.
inline constexpr std::uint32_t kDynaLinkErrorMessage = 10000;

// Where the provider named like a Windows library lives: its stem with
// ".so", in the install folder's "providers" folder; a full path as given.
[[nodiscard]] std::filesystem::path ProviderPath(std::string_view fileName);

class CDynaLink {
 public:
  // `errorMessageId` is the string of the program's error line ("Error
  // Method %s / Function %s"): 10000 in most programs, 9000 in the
  // uninstaller.
  explicit CDynaLink(CLogClient* log, std::uint32_t errorMessageId = kDynaLinkErrorMessage)
      : log_(log), errorMessageId_(errorMessageId) {}
  virtual ~CDynaLink();
  CDynaLink(const CDynaLink&) = delete;
  CDynaLink& operator=(const CDynaLink&) = delete;

  // Frees a library loaded before, then loads this one; TRUE when loaded.
  bool LoadLibrary(std::string_view fileName);
  // The entry, or nullptr when no library is loaded or it lacks the entry.
  [[nodiscard]] void* GetProcAddress(const char* entryName);
  // The platform's answer; false when nothing was loaded.
  bool FreeLibrary();

  [[nodiscard]] bool IsLoaded() const { return module_.IsLoaded(); }
  [[nodiscard]] const std::string& GetFileName() const { return fileName_; }
  // Why the last load failed, naming the file ("<path>: <reason>"); empty
  // when nothing failed.
  [[nodiscard]] const std::string& LoadFailure() const { return loadFailure_; }

 protected:
  // The first name's entry, else the second's (when given), as `Function`.
  template <typename Function>
  void Bind(Function& pointer, const char* name, const char* otherName = nullptr) {
    void* entry = GetProcAddress(name);
    if (entry == nullptr && otherName != nullptr) entry = GetProcAddress(otherName);
    pointer = reinterpret_cast<Function>(entry);
  }
  // An entry of the platform's own that providers written to the system's
  // interface lack: its absence is no fault, so nothing is traced.
  template <typename Function>
  void BindOptional(Function& pointer, const char* name) {
    pointer = reinterpret_cast<Function>(OptionalEntry(name));
  }
  [[nodiscard]] void* OptionalEntry(const char* entryName);

  CLogClient* log_;
  const std::uint32_t errorMessageId_;

 private:
  std::string fileName_;  // at most 259 characters
  std::string loadFailure_;
  plat::Library module_;
};

}  // namespace nuvgprs
