/*
 * Copies bytes to the end of a zero-filled block, enlarging it first when needed.
 */
#include "phonemanager/data/text/ByteBuffer.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace dravinsel {

CByteBuffer::CByteBuffer(std::size_t capacity) : block_(capacity == 0 ? 1 : capacity, 0) {}

void CByteBuffer::Append(const void* bytes, std::size_t n) {
  if (n == 0) return;
  if (used_ + n >= block_.size()) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / 2;
    // The first test keeps 20 * n from wrapping around in the second.
    if (n > kMax / 21 || block_.size() > kMax - 20 * n) throw std::length_error("CByteBuffer too large");
    block_.resize(block_.size() + 20 * n, 0);
  }
  std::memcpy(block_.data() + used_, bytes, n);
  used_ += n;
}

}  // namespace dravinsel
