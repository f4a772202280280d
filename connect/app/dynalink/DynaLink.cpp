#include "connect/app/dynalink/DynaLink.h"

#include "connect/app/tracelog/LogClient.h"
#include "platform/files/Locations.h"

namespace nuvgprs {
namespace {

constexpr std::size_t kMaxLibraryName = 259;

}  // namespace

std::filesystem::path ProviderPath(std::string_view fileName) {
  const std::filesystem::path given(fileName);
  if (given.is_absolute()) return given;
  // Only the file's own name counts: "..\x.dll" or "sub/x.dll" never leave
  // the providers folder.
  std::filesystem::path name = given.filename();
  name.replace_extension(".so");
  return plat::LocationPath(plat::Location::Install) / "providers" / name;
}

CDynaLink::~CDynaLink() { FreeLibrary(); }

bool CDynaLink::LoadLibrary(std::string_view fileName) {
  FreeLibrary();
  fileName_ = std::string(fileName.substr(0, kMaxLibraryName));
  loadFailure_.clear();
  const std::filesystem::path path = ProviderPath(fileName_);
  if (module_.Load(path)) return true;
  LogTraceResError(log_, 'E', 2, errorMessageId_, module_.error(), "CDynaLink::LoadLibrary", fileName_);
  // The file and the reason, so that the user can act on it: a detail of
  // the one error line above, not a second error.
  const std::string& why = module_.errorText();
  loadFailure_ = why.find(path.string()) != std::string::npos ? why : path.string() + ": " + why;
  LogTrace(log_, 'T', 2, "CDynaLink::LoadLibrary : %s", loadFailure_);
  return false;
}

void* CDynaLink::GetProcAddress(const char* entryName) {
  if (!module_.IsLoaded()) return nullptr;
  void* entry = module_.Entry(entryName);
  if (entry == nullptr) {
    const std::string method = "CDynaLink::GetProcAddress (" + fileName_ + ")";
    const std::string function = std::string("GetProcAddress (") + entryName + ")";
    LogTraceResError(log_, 'W', 2, errorMessageId_, module_.error(), method, function);
  }
  return entry;
}

void* CDynaLink::OptionalEntry(const char* entryName) {
  return module_.IsLoaded() ? module_.Entry(entryName) : nullptr;
}

bool CDynaLink::FreeLibrary() {
  if (!module_.IsLoaded()) return false;
  if (module_.Free()) return true;
  LogTraceResError(log_, 'W', 2, errorMessageId_, module_.error(), "CDynaLink::FreeLibrary", "FreeLibrary");
  return false;
}

}  // namespace nuvgprs
