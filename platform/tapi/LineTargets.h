#pragma once
// The live receivers of line messages, by id. A line object registers here
// and opens its line with the id as the callback instance, never its
// address: a message whose instance names no live receiver (the object was
// destroyed, or the message is the application's own) finds nothing, so it
// can be traced and skipped instead of reaching freed memory.
//
//   const std::uintptr_t id = plat::tapi::LineTargets::Register([this](const LineMessage& m) { OnLineMessage(m); });
//   ... lineOpen(..., id, ...) ...
//   plat::tapi::LineTargets::Unregister(id);   // first thing in the destructor
//
// Deliver runs the receiver's handler outside the table's lock; Unregister
// waits until a delivery to that receiver running on another thread has
// ended (one running on the calling thread, a receiver destroying itself
// from its own handler, is not waited for). Ids are never reused.
//
// Threads: every member may be called from any thread. Exceptions of a
// handler are caught and reported by Deliver's result.
#include <cstdint>
#include <functional>

#include "platform/tapi/TapiTypes.h"

namespace plat::tapi {

class LineTargets {
 public:
  using Handler = std::function<void(const LineMessage&)>;
  enum class Delivery { Delivered, NoTarget, HandlerThrew };

  [[nodiscard]] static std::uintptr_t Register(Handler handler);
  static void Unregister(std::uintptr_t id);
  static Delivery Deliver(std::uintptr_t id, const LineMessage& message);
  [[nodiscard]] static bool IsLive(std::uintptr_t id);
};

}  // namespace plat::tapi
