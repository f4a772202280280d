#pragma once
// The private drag format ("DRAVINSEL_INTERNAL") of a drag the program
// starts from its address list, and the process's record of that drag.
//
// The block never carries addresses: it holds an own-drag token (the
// process id and the drag's serial number) and the dragged entries'
// identifiers, which are their indexes in this process's record of the
// drag. The entries themselves stay in the record. Reading the block gives
// entries only while this process's drag runs and the token is that drag's
// own: data under the format's name from another program, from an earlier
// drag or with a count or identifier that does not fit gives none.
//
// Block layout (little-endian 32-bit words): "DRVN" magic, process id,
// drag serial, count n, then n identifiers.
#include <cstdint>
#include <span>
#include <vector>

namespace dravinsel {

class CContactNumber;

class COwnDrag {
 public:
  // The process-wide record (all drags run on the user-interface thread).
  [[nodiscard]] static COwnDrag& Instance();

  // Starts a drag of `entries` (in their order): the block to offer.
  [[nodiscard]] std::vector<std::uint8_t> Begin(std::vector<CContactNumber*> entries);
  // The drag ended (dropped, refused or cancelled): its block is stale.
  void End();
  [[nodiscard]] bool IsActive() const { return active_; }

  // The dragged entries a block names, in its order; empty unless it is the
  // running drag's own block.
  [[nodiscard]] std::vector<CContactNumber*> Resolve(std::span<const std::uint8_t> block) const;

  // For tests: the token the next drag gets.
  [[nodiscard]] std::uint32_t NextSerial() const { return serial_ + 1; }

 private:
  COwnDrag() = default;
  bool active_ = false;
  std::uint32_t serial_ = 0;
  std::vector<CContactNumber*> entries_;
};

}  // namespace dravinsel
