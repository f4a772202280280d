#pragma once
// An item identifier list for tests: items given by the manager (freed
// here) joined into one block with its terminator and one more zero byte.
#include <cstdint>
#include <vector>

#include "platform/com/Malloc.h"
#include "platform/shell/ShellTypes.h"

namespace kvshxtest {

class PidlTestList {
 public:
  PidlTestList() = default;
  explicit PidlTestList(const std::vector<plat::LPITEMIDLIST>& items) {
    bytes_.clear();
    for (plat::LPITEMIDLIST item : items) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(item);
      bytes_.insert(bytes_.end(), bytes, bytes + item->mkid.cb);
      plat::CoTaskMemFree(item);
    }
    bytes_.insert(bytes_.end(), {0, 0, 0});
  }
  [[nodiscard]] plat::LPCITEMIDLIST get() const { return reinterpret_cast<plat::LPCITEMIDLIST>(bytes_.data()); }

 private:
  std::vector<std::uint8_t> bytes_{0, 0, 0};
};

}  // namespace kvshxtest
