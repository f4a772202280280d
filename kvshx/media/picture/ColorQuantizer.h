#pragma once
// The colour quantizer every GIF the explorer writes goes through: any
// bitmap in, an 8-bit indexed bitmap of the same size out, with at most the
// asked number of colours.
//
// Mode 1 builds an octree of the colours in one pass, reducing it as it
// grows (the deepest inner node with the fewest pixels first; of equal ones,
// the one that reached its count first), so memory stays bounded by the
// number of colours whatever the picture's size; a second pass maps each
// pixel to its leaf. Mode 0 maps onto the fixed 6 × 6 × 6 cube at palette
// indices 40 to 255 of a new indexed bitmap. There is no dithering.
//
// Quantize runs on the calling thread; another thread may call SetAbort to
// stop it at the next row, and it then gives null with everything it made
// freed.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/image/Bitmap.h"

namespace kvshx {

// One node of the colour octree. An inner node is on the reducible list
// (next, prev); a leaf sums the colours of its pixels. Once the palette is
// built a leaf's count holds its palette index.
struct QOctreeNode {
  bool m_bLeaf = false;
  std::uint32_t level = 0;
  QOctreeNode* m_pChild[8] = {};
  std::uint32_t count = 0;
  // Reducible-list links of an inner node.
  QOctreeNode* m_pNext = nullptr;
  QOctreeNode* m_pPrev = nullptr;
  // Colour sums of a leaf: 64 bits, so that a large one-colour picture
  // (past 16 million pixels of 255) keeps its true mean.
  std::uint64_t red = 0;
  std::uint64_t green = 0;
  std::uint64_t blue = 0;
};

class QColorQuantizer {
 public:
  static constexpr int kModeHalftone = 0;
  static constexpr int kModeOctree = 1;

  QColorQuantizer() = default;
  virtual ~QColorQuantizer() = default;
  QColorQuantizer(const QColorQuantizer&) = delete;
  QColorQuantizer& operator=(const QColorQuantizer&) = delete;

  // A new indexed bitmap of the source's size, or null: a null source, an
  // unknown mode, a maximum outside 8 to 256 in mode 1, a failed lock or
  // allocation, or the abort flag. The source is only read.
  std::unique_ptr<plat::Bitmap> Quantize(const plat::Bitmap* source, int mode, std::uint32_t maxColors);

  void SetAbort(bool abort) { abort_ = abort; }
  [[nodiscard]] bool Aborted() const { return abort_; }

 private:
  bool Octree(const plat::Bitmap& work, plat::Bitmap& destination, std::uint32_t maxColors);
  bool Halftone(const plat::Bitmap& work, plat::Bitmap& destination);

  std::atomic<bool> abort_{false};
};

}  // namespace kvshx
