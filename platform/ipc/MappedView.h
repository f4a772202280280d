#pragma once
// One view of a named file mapping: the region mapped into this process.
//
// The view keeps its mapping alive: the region and its name stay while a
// view exists, even after every NamedFileMapping handle to it is gone. The
// memory is page-aligned, so an 8-byte stamp at its start can be read and
// written with std::atomic_ref<std::uint64_t>. A view that failed (see
// NamedFileMapping::Map) is empty: data() is null and size() is 0.
#include <cstddef>
#include <memory>
#include <span>

namespace plat {

class MappedView {
 public:
  MappedView() noexcept = default;
  // Takes over a region from mmap; keepAlive is what owns the mapping.
  MappedView(void* data, std::size_t size, std::shared_ptr<const void> keepAlive) noexcept;
  ~MappedView();
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  [[nodiscard]] bool valid() const noexcept { return data_ != nullptr; }
  explicit operator bool() const noexcept { return valid(); }
  [[nodiscard]] void* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::span<std::byte> bytes() const noexcept { return {static_cast<std::byte*>(data_), size_}; }

  // Unmaps now (the destructor does the same).
  void Reset() noexcept;

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<const void> keepAlive_;
};

}  // namespace plat
