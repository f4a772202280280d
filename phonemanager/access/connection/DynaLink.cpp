/*
 * Wraps a run-time library so that each failed load, entry look-up or free is traced with the
 * library's own error. The file name kept by LoadLibrary also labels later look-up failures.
 */
#include "phonemanager/access/connection/DynaLink.h"

#include "phonemanager/access/transport/TransportStrings.h"

namespace dravinsel {

bool CDynaLink::LoadLibrary(const std::filesystem::path& file) {
  // A library that fails to free is traced there, and the new load is still tried.
  if (library_.IsLoaded()) (void)FreeLibrary();
  // Set before the load, so the trace of a failed load can name the file; at most 259 characters
  // are kept.
  fileName_ = file.string().substr(0, kFileNameSize - 1);
  if (library_.Load(file)) return true;
  nuvgprs::LogTraceResError(log_, 'E', 2, transport_strings::kErrorMethod, library_.error(), "CDynaLink::LoadLibrary",
                            fileName_);
  return false;
}

void* CDynaLink::GetProcAddress(const char* entry) {
  if (!library_.IsLoaded() || entry == nullptr) return nullptr;
  void* address = library_.Entry(entry);
  if (address != nullptr) return address;
  nuvgprs::LogTraceResError(log_, 'W', 2, transport_strings::kErrorMethod, library_.error(),
                            "CDynaLink::GetProcAddress (" + fileName_ + ")",
                            "GetProcAddress (" + std::string(entry) + ")");
  return nullptr;
}

bool CDynaLink::FreeLibrary() {
  if (!library_.IsLoaded()) return false;
  if (library_.Free()) return true;
  nuvgprs::LogTraceResError(log_, 'W', 2, transport_strings::kErrorMethod, library_.error(), "CDynaLink::FreeLibrary",
                            "FreeLibrary");
  return false;
}

}  // namespace dravinsel
