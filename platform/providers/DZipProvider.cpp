// The zip library the diagnostic wizard binds by name ("dzip32.dll"): its
// entry `dzip` takes the address of the parameter block and adds the one
// file the block names to the archive it names (platform/zip/ZipArchive.h).
#include <cstdint>

#include "platform/zip/ZipArchive.h"

extern "C" __attribute__((visibility("default"))) int dzip(const void* block) {
  return plat::zip::RunDZipBlock(static_cast<const std::uint8_t*>(block), 0);
}
