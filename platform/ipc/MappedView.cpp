/*
 * Unmaps a region and then drops the reference to its mapping's owner; a move hands both over and
 * leaves the source empty, so the region is unmapped once.
 */
#include "platform/ipc/MappedView.h"

#include <sys/mman.h>

#include <utility>

namespace plat {

MappedView::MappedView(void* data, std::size_t size, std::shared_ptr<const void> keepAlive) noexcept
    : data_(data), size_(size), keepAlive_(std::move(keepAlive)) {}

MappedView::~MappedView() { Reset(); }

MappedView::MappedView(MappedView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      keepAlive_(std::move(other.keepAlive_)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  // Without this check a self-move would unmap the region it should keep.
  if (this == &other) return *this;
  Reset();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  keepAlive_ = std::move(other.keepAlive_);
  return *this;
}

void MappedView::Reset() noexcept {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  keepAlive_.reset();
}

}  // namespace plat
