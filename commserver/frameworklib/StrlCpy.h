#pragma once
// strlcpy: a bounded byte-string copy. When the source is shorter than
// `size`, it is copied with its terminator; otherwise, when `size` is not 0,
// its first size - 1 bytes are copied and terminated; with size 0 nothing is
// written. Returns the destination.
//
// In namespace System, so that it never meets the C library's own strlcpy
// (which returns the source length instead).
#include <cstddef>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System {

KVFRMKL_API char* strlcpy(char* destination, const char* source, std::size_t size);

}  // namespace System
