#pragma once
// A counting semaphore: a wait takes one unit; Release() gives units back.
//
// Failure modes: the constructor throws std::invalid_argument unless
// 0 <= initial <= maximum and maximum > 0. Release() changes nothing and
// returns false when count < 1 (LastError() = err::InvalidParameter) or when
// the count would pass the maximum (kErrorTooManyPosts).
#include <cstdint>

#include "platform/sync/Waitable.h"

namespace plat {

class Semaphore : public Waitable {
 public:
  Semaphore(std::int32_t initial, std::int32_t maximum);

  // Gives back `count` units; *previous (when given) receives the count before.
  [[nodiscard]] bool Release(std::int32_t count = 1, std::int32_t* previous = nullptr);
  [[nodiscard]] std::int32_t count() const;
  [[nodiscard]] std::int32_t maximum() const noexcept { return maximum_; }

 protected:
  bool IsSignaled(ThreadId tid) const override;
  Acquired Acquire(ThreadId tid) override;

 private:
  std::int32_t count_;
  const std::int32_t maximum_;
};

}  // namespace plat
