#pragma once
// What the document keeps of the data it last put on the clipboard or
// handed out by a drag, so that the temporary files behind them can be
// deleted later: the clipboard's block (for a dropped-file list, a copy of
// it), the last drag's dropped-file list, and one more block.
//
// Releasing a kept dropped-file list deletes the files it names, and only
// those that are plain files (never a link's target) inside the user's
// private temporary folder, where copies and drags write them; a name
// anywhere else is left alone. A list that does not parse deletes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dravinsel {

// The clipboard's numbered formats the keeping tells apart.
inline constexpr std::uint32_t kClipText = 1;   // CF_TEXT
inline constexpr std::uint32_t kClipHDrop = 15;  // CF_HDROP

class CDropDataKeeper {
 public:
  using Block = std::vector<std::uint8_t>;
  // Empties the clipboard and puts the block there; false when the
  // clipboard cannot be had.
  using ClipboardWriter = std::function<bool(std::uint32_t format, const Block& block)>;

  CDropDataKeeper() = default;
  ~CDropDataKeeper();
  CDropDataKeeper(const CDropDataKeeper&) = delete;
  CDropDataKeeper& operator=(const CDropDataKeeper&) = delete;

  void SetClipboardWriter(ClipboardWriter writer) { writer_ = std::move(writer); }
  // Releases the kept clipboard copy (its files first), remembers the
  // format, and puts the block on the clipboard; a dropped-file list that
  // got there is kept. Without data or without a clipboard only the format
  // is remembered (false).
  bool SetClipboard(std::uint32_t format, std::optional<Block> block);
  void ReleaseClipboardData();
  // Releases the previous drag's list with its files and keeps this one.
  void StoreDropFiles(const Block& block);
  void ReleaseDropFiles();
  void KeepGlobalData(Block block) { global_ = std::move(block); }
  void FreeGlobalData() { global_.reset(); }

  [[nodiscard]] std::uint32_t ClipboardFormat() const { return clipFormat_; }
  [[nodiscard]] const std::optional<Block>& KeptClipboard() const { return clipboard_; }
  [[nodiscard]] const std::optional<Block>& KeptDropFiles() const { return drop_; }

 private:
  static void DeleteListedFiles(const Block& block);
  ClipboardWriter writer_;
  std::uint32_t clipFormat_ = 0;
  std::optional<Block> clipboard_;
  std::optional<Block> drop_;
  std::optional<Block> global_;
};

}  // namespace dravinsel
