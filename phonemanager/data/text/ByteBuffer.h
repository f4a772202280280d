#pragma once
// A growing block of bytes for the vCard and vCalendar writers.
//
// The block is zero-filled when allocated and grows before the bytes
// written would reach its end, so what was written is always followed by a
// NUL (c_str() is a terminated text). Growth: when used length + n reaches
// or passes the capacity, the capacity becomes capacity + 20 × n (so a
// buffer of 10 holding a 15-byte text has room for 310).
//
// A capacity of 0 is taken as 1, so that even an empty buffer is a text.
//
// Failure modes: std::length_error when the capacity would pass the size a
// vector can hold, std::bad_alloc when memory runs out; the contents stay.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dravinsel {

class CByteBuffer {
 public:
  explicit CByteBuffer(std::size_t capacity);

  void Append(const void* bytes, std::size_t n);
  void AppendChar(char c) { Append(&c, 1); }
  void AppendText(std::string_view text) { Append(text.data(), text.size()); }

  [[nodiscard]] const std::uint8_t* data() const { return block_.data(); }
  [[nodiscard]] const char* c_str() const { return reinterpret_cast<const char*>(block_.data()); }
  [[nodiscard]] std::string_view text() const { return {c_str(), used_}; }
  [[nodiscard]] std::size_t size() const { return used_; }
  [[nodiscard]] std::size_t capacity() const { return block_.size(); }

 private:
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
};

}  // namespace dravinsel
