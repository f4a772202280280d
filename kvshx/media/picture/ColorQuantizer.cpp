#include "kvshx/media/picture/ColorQuantizer.h"

#include <new>
#include <vector>

#include "commserver/frameworklib/Debug.h"
#include "platform/image/Draw.h"

namespace kvshx {

namespace {

#define QUANTIZER_CHECK(condition)                                                         \
  do {                                                                                     \
    if (!(condition)) System::Diagnostics::CDebug::Assert(true, #condition, __FILE__, __LINE__); \
  } while (0)

int ChildIndex(std::uint32_t level, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (((r >> level) & 1) << 2) | (((g >> level) & 1) << 1) | ((b >> level) & 1);
}

// The tree of one conversion: the root, the reducible list's head and the
// leaf counter, every node freed with it.
class ColourTree {
 public:
  ColourTree() {
    root_.level = 7;
    head_.level = 0;
    head_.m_pNext = &root_;
    root_.m_pPrev = &head_;
  }
  ~ColourTree() {
    for (QOctreeNode*& c : root_.m_pChild) Free(c);
    for (QOctreeNode*& c : head_.m_pChild) Free(c);
  }
  ColourTree(const ColourTree&) = delete;
  ColourTree& operator=(const ColourTree&) = delete;

  // False when a node could not be allocated.
  bool Add(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    QOctreeNode* node = &root_;
    for (;;) {
      ++node->count;
      if (node->m_bLeaf) {
        node->red += r;
        node->green += g;
        node->blue += b;
        return true;
      }
      if (node->m_pNext && !Precedes(node, node->m_pNext)) MoveForward(node);
      const int index = ChildIndex(node->level, r, g, b);
      QOctreeNode*& child = node->m_pChild[index];
      if (!child) {
        child = new (std::nothrow) QOctreeNode;
        if (!child) return false;
        child->level = node->level - 1;
        if (child->level == 0) {
          child->m_bLeaf = true;
          ++leaves_;
        } else {
          // New inner nodes start right after the head, then find their place.
          child->m_pPrev = &head_;
          child->m_pNext = head_.m_pNext;
          head_.m_pNext->m_pPrev = child;
          head_.m_pNext = child;
          MoveForward(child);
        }
      }
      node = child;
    }
  }

  // Merges the deepest inner node with the fewest pixels into a leaf; false
  // when only the root is left to merge.
  bool ReduceOne() {
    QOctreeNode* reducible = head_.m_pNext;
    QUANTIZER_CHECK(reducible);
    if (!reducible || !reducible->m_pNext) return false;
    Unlink(reducible);
    QUANTIZER_CHECK(!reducible->m_bLeaf);
    for (QOctreeNode*& child : reducible->m_pChild) {
      if (!child) continue;
      QUANTIZER_CHECK(child->m_bLeaf);
      reducible->red += child->red;
      reducible->green += child->green;
      reducible->blue += child->blue;
      Free(child);
      --leaves_;
    }
    reducible->m_bLeaf = true;
    ++leaves_;
    return true;
  }

  [[nodiscard]] std::uint32_t Leaves() const { return leaves_; }

  // Depth first, children 0 to 7: each leaf gets the next index and its mean
  // colour; its count then holds the index.
  std::vector<std::uint32_t> BuildPalette() {
    std::vector<std::uint32_t> entries;
    entries.reserve(leaves_);
    Walk(&root_, entries);
    QUANTIZER_CHECK(entries.size() == leaves_);
    return entries;
  }

  [[nodiscard]] std::uint8_t IndexOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    const QOctreeNode* node = &root_;
    while (!node->m_bLeaf) {
      const QOctreeNode* child = node->m_pChild[ChildIndex(node->level, r, g, b)];
      QUANTIZER_CHECK(child != nullptr);
      if (!child) return 0;
      node = child;
    }
    return std::uint8_t(node->count);
  }

 private:
  // Keeps the list sorted by level, then count, ties in the order their
  // count was reached: the node goes before the first Y that is deeper in
  // level order or, on its level, has more pixels.
  // Whether the node stands rightly before y: a smaller level, or the same
  // level and fewer pixels. Most additions leave a node where it is, and
  // this one test says so.
  static bool Precedes(const QOctreeNode* node, const QOctreeNode* y) {
    return node->level < y->level || (node->level == y->level && node->count < y->count);
  }

  static void MoveForward(QOctreeNode* node) {
    QUANTIZER_CHECK(node->m_pNext);
    QOctreeNode* y = node->m_pNext;
    while (y && !Precedes(node, y)) y = y->m_pNext;
    if (y == node->m_pNext) return;
    QUANTIZER_CHECK(y);
    if (!y) return;  // the root closes the list and no node passes it
    Unlink(node);
    node->m_pNext = y;
    node->m_pPrev = y->m_pPrev;
    QUANTIZER_CHECK(y->m_pPrev);
    y->m_pPrev->m_pNext = node;
    y->m_pPrev = node;
  }

  static void Unlink(QOctreeNode* node) {
    QUANTIZER_CHECK(node->m_pPrev);
    QUANTIZER_CHECK(node->m_pNext);
    node->m_pPrev->m_pNext = node->m_pNext;
    node->m_pNext->m_pPrev = node->m_pPrev;
    node->m_pNext = node->m_pPrev = nullptr;
  }

  static void Free(QOctreeNode*& node) {
    if (!node) return;
    for (QOctreeNode*& c : node->m_pChild) Free(c);
    delete node;
    node = nullptr;
  }

  static void Walk(QOctreeNode* node, std::vector<std::uint32_t>& entries) {
    if (node->m_bLeaf) {
      const std::uint64_t n = node->count ? node->count : 1;
      entries.push_back(0xFF000000u | (std::uint32_t(node->red / n) << 16) | (std::uint32_t(node->green / n) << 8) |
                        std::uint32_t(node->blue / n));
      node->count = std::uint32_t(entries.size() - 1);
      return;
    }
    for (QOctreeNode* c : node->m_pChild)
      if (c) Walk(c, entries);
  }

  QOctreeNode root_;
  QOctreeNode head_;
  std::uint32_t leaves_ = 0;
};

// Holds a lock for the scope and gives it back on every path.
class Lock {
 public:
  Lock(plat::Bitmap& bitmap, unsigned mode, plat::PixelFormat format) : bitmap_(bitmap) {
    ok_ = bitmap.LockBits(nullptr, mode, format, data_) == plat::ImageStatus::Ok;
  }
  ~Lock() {
    if (ok_) bitmap_.UnlockBits(data_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] const std::uint8_t* Row(std::uint32_t y) const { return data_.scan0 + std::ptrdiff_t(y) * data_.stride; }
  [[nodiscard]] std::uint8_t* Row(std::uint32_t y) { return data_.scan0 + std::ptrdiff_t(y) * data_.stride; }

 private:
  plat::Bitmap& bitmap_;
  plat::BitmapData data_;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<plat::Bitmap> QColorQuantizer::Quantize(const plat::Bitmap* source, int mode, std::uint32_t maxColors) {
  if (!source) return nullptr;
  if (mode != kModeHalftone && mode != kModeOctree) return nullptr;
  const std::uint32_t width = source->Width(), height = source->Height();
  std::unique_ptr<plat::Bitmap> working;
  const plat::Bitmap* work = source;
  if (source->Format() != plat::PixelFormat::Rgb24) {
    working = plat::Bitmap::Create(width, height, plat::PixelFormat::Rgb24);
    if (!working) return nullptr;
    if (plat::DrawImage(*working, {0, 0, int(width), int(height)}, *source,
                        {0.0f, 0.0f, float(width), float(height)}) != plat::ImageStatus::Ok)
      return nullptr;
    work = working.get();
  }
  std::unique_ptr<plat::Bitmap> destination = plat::Bitmap::Create(width, height, plat::PixelFormat::Indexed8);
  if (!destination) return nullptr;
  const bool done = mode == kModeOctree ? Octree(*work, *destination, maxColors) : Halftone(*work, *destination);
  if (!done || abort_) return nullptr;
  return destination;
}

bool QColorQuantizer::Octree(const plat::Bitmap& work, plat::Bitmap& destination, std::uint32_t maxColors) {
  if (maxColors > 256 || maxColors < 8) return false;
  // The source is only read: its lock is a read lock.
  Lock in(const_cast<plat::Bitmap&>(work), plat::kImageLockRead, plat::PixelFormat::Rgb24);
  if (!in.ok()) return false;
  ColourTree tree;
  const std::uint32_t width = work.Width(), height = work.Height();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = in.Row(y);
    for (std::uint32_t x = 0; x < width; ++x, p += 3) {
      if (!tree.Add(p[2], p[1], p[0])) return false;
      while (tree.Leaves() > maxColors) {
        if (abort_ || !tree.ReduceOne()) break;
      }
    }
    if (abort_) return false;
  }
  plat::ColorPalette palette;
  palette.flags = plat::kPaletteHasAlpha;
  try {
    palette.entries = tree.BuildPalette();
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A palette the bitmap refuses is left on its status; the mapping goes on.
  destination.SetPalette(palette);
  Lock out(destination, plat::kImageLockWrite, plat::PixelFormat::Indexed8);
  if (!out.ok()) return false;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = in.Row(y);
    std::uint8_t* o = out.Row(y);
    for (std::uint32_t x = 0; x < width; ++x, p += 3) o[x] = tree.IndexOf(p[2], p[1], p[0]);
    if (abort_) return false;
  }
  return true;
}

bool QColorQuantizer::Halftone(const plat::Bitmap& work, plat::Bitmap& destination) {
  Lock in(const_cast<plat::Bitmap&>(work), plat::kImageLockRead, plat::PixelFormat::Rgb24);
  if (!in.ok()) return false;
  Lock out(destination, plat::kImageLockWrite, plat::PixelFormat::Indexed8);
  if (!out.ok()) return false;
  for (std::uint32_t y = 0; y < work.Height(); ++y) {
    const std::uint8_t* p = in.Row(y);
    std::uint8_t* o = out.Row(y);
    for (std::uint32_t x = 0; x < work.Width(); ++x, p += 3) o[x] = plat::HalftoneIndex(p[2], p[1], p[0]);
    if (abort_) return false;
  }
  return true;
}

}  // namespace kvshx

#undef QUANTIZER_CHECK
