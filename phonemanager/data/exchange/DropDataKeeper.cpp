/*
 * Keeps the dropped-file lists last given to the clipboard or a drag, and deletes the files they
 * name when a list is replaced, released or destroyed with the keeper. Both kinds of list go
 * through the same deletion routine.
 */
#include "phonemanager/data/exchange/DropDataKeeper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/DropFileList.h"
#include "platform/files/TempNames.h"

namespace dravinsel {

CDropDataKeeper::~CDropDataKeeper() {
  try {
    ReleaseClipboardData();
    ReleaseDropFiles();
  } catch (const std::exception&) {
    // The files stay behind in the private temporary folder.
  }
}

void CDropDataKeeper::DeleteListedFiles(const Block& block) {
  const auto list = plat::ParseDropFileBlock(block);
  if (!list) return;
  const std::filesystem::path temp = std::filesystem::weakly_canonical(plat::TempFolderPath());
  for (const std::string& name : list->paths) {
    if (name.size() >= 260) continue;
    const std::filesystem::path path(name);
    std::error_code ec;
    // Only the folder is resolved, not the name itself, so a link is judged by where it lies and
    // then rejected by lstat.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(path.parent_path(), ec);
    if (ec) continue;
    // Compares whole path components: for "/tmp/u", the folder "/tmp/ux" does not match, though
    // its string begins the same.
    const auto [end, ignored] = std::mismatch(temp.begin(), temp.end(), folder.begin(), folder.end());
    if (end != temp.end()) continue;  // outside the private temporary folder
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(path.c_str());
  }
}

bool CDropDataKeeper::SetClipboard(std::uint32_t format, std::optional<Block> block) {
  // Must come before the format changes, because the release reads the old format to decide
  // whether files are deleted.
  ReleaseClipboardData();
  clipFormat_ = format;
  if (!block || !writer_) return false;
  if (!writer_(format, *block)) return false;
  if (format == kClipHDrop) clipboard_ = std::move(block);
  return true;
}

void CDropDataKeeper::ReleaseClipboardData() {
  if (clipboard_ && clipFormat_ == kClipHDrop) DeleteListedFiles(*clipboard_);
  clipboard_.reset();
}

void CDropDataKeeper::StoreDropFiles(const Block& block) {
  ReleaseDropFiles();
  drop_ = block;
}

void CDropDataKeeper::ReleaseDropFiles() {
  if (drop_) DeleteListedFiles(*drop_);
  drop_.reset();
}

}  // namespace dravinsel
