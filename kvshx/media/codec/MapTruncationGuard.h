#pragma once
// Keeps a read-only file mapping readable when its file is cut short.
//
// On this system a mapped file can still be truncated by another program;
// touching a page of the mapping past the file's new end then raises SIGBUS,
// which would end the whole process in the middle of a media check. A
// mapping registered here is guarded instead: the first touch of a lost page
// puts a zero-filled page in its place, marks the registration as damaged and
// lets the reading go on. The same happens for a page the disk cannot
// deliver. A fault outside every registered mapping goes to the handler
// that was there before (or ends the process as it would have).
//
// The handler is installed on the first registration and stays for the life
// of the process. At most kMaxGuarded mappings are guarded at once; Register
// returns -1 when all slots are taken (the mapping is then unguarded).
#include <cstddef>

namespace kvshx {

class MapTruncationGuard {
 public:
  static constexpr int kMaxGuarded = 256;

  // Guards [begin, begin + length); the slot number, or -1.
  [[nodiscard]] static int Register(const void* begin, std::size_t length) noexcept;
  // Ends the guard of a slot; the mapping must still be in place.
  static void Unregister(int slot) noexcept;
  // True once a page of the slot's mapping was replaced by zeros.
  [[nodiscard]] static bool Damaged(int slot) noexcept;
};

}  // namespace kvshx
