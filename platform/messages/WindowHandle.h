#pragma once
// The handle of a window: an opaque 64-bit number, null when zero.
//
// A handle means the same window in every process of the user: its upper 32
// bits are the tag of the process that created the window (its process id
// with a random part, so that a later process with the same id does not
// answer for the windows of an earlier one), its lower 32 bits a serial that
// the process never hands out twice. A handle found in another program by
// FindWindow, or passed in a message parameter, can be messaged directly; a
// handle of a window that has gone is never given to a new window, so it
// stays dead (1400, invalid window handle).
#include <cstdint>
#include <functional>

namespace plat {

struct WindowHandle {
  std::uint64_t value = 0;

  constexpr WindowHandle() = default;
  constexpr explicit WindowHandle(std::uint64_t v) : value(v) {}

  [[nodiscard]] constexpr bool IsNull() const { return value == 0; }
  constexpr explicit operator bool() const { return value != 0; }
  [[nodiscard]] constexpr std::uint32_t ProcessTag() const { return static_cast<std::uint32_t>(value >> 32); }
  [[nodiscard]] constexpr std::uint32_t Serial() const { return static_cast<std::uint32_t>(value); }

  [[nodiscard]] static constexpr WindowHandle Make(std::uint32_t processTag, std::uint32_t serial) {
    return WindowHandle((static_cast<std::uint64_t>(processTag) << 32) | serial);
  }

  friend constexpr bool operator==(WindowHandle, WindowHandle) = default;
};

// Filters of GetMessage and PeekMessage: null takes the messages of every
// window of the thread and those posted to the thread itself; this one takes
// only those posted to the thread.
inline constexpr WindowHandle kThreadMessagesOnly{~std::uint64_t{0}};

}  // namespace plat

template <>
struct std::hash<plat::WindowHandle> {
  std::size_t operator()(plat::WindowHandle h) const noexcept { return std::hash<std::uint64_t>{}(h.value); }
};
