/*
 * Copies by measured length, so the source must be zero-terminated even when it is longer than the
 * buffer.
 */
#include "commserver/frameworklib/StrlCpy.h"

#include <cstring>

namespace System {

char* strlcpy(char* destination, const char* source, std::size_t size) {
  if (destination == nullptr || source == nullptr || size == 0) return destination;
  const std::size_t length = std::strlen(source);
  // With size 4, "abcdef" gives n = 3, which leaves destination[3] for the terminator.
  const std::size_t n = length < size ? length : size - 1;
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  return destination;
}

}  // namespace System
