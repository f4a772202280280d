#pragma once
// Adding files to a zip archive, and the parameter block of the zip
// library's entry `dzip` (one call adds one file to the archive).
//
//   std::string why;
//   int status = plat::zip::AddFileToArchive("/tmp/u/NUVDIAG.ZIP", "/tmp/u/nuvgprs.rlg", 9, why);
//
// The archive is created on the first add: exclusively, mode 0600, never
// through a symbolic link (O_EXCL | O_NOFOLLOW); an existing archive is
// opened only when it is a regular file of this user, not a link. A file is
// read through O_NOFOLLOW too and stored under its own name (the folders
// dropped), deflated at the given level (0-9); a name already in the
// archive is replaced. Files above kMaxEntryBytes are refused.
//
// Statuses (the library's): 0 added; 1 a bad parameter block or level;
// 2 the file can't be read (missing, a link, not a regular file); 3 the
// archive can't be created or opened (a link, another owner, not a zip);
// 4 the archive can't be written; 5 the file is too large.
//
// The block (DZipBlock): 188 bytes of 47 little-endian 32-bit words as the
// table of the wizard gives them, followed by the texts the pointer words
// name; here a "pointer" is the text's byte offset from the block's start.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plat::zip {

inline constexpr std::uint64_t kMaxEntryBytes = 1ull << 30;  // 1 GiB

namespace status {
inline constexpr int kAdded = 0;
inline constexpr int kBadBlock = 1;
inline constexpr int kFileUnreadable = 2;
inline constexpr int kArchiveRefused = 3;
inline constexpr int kWriteFailed = 4;
inline constexpr int kFileTooLarge = 5;
}  // namespace status

[[nodiscard]] int AddFileToArchive(const std::filesystem::path& archive, const std::filesystem::path& file, int level,
                                   std::string& why);

inline constexpr std::uint32_t kDZipBlockSize = 188;
inline constexpr int kDZipWords = 47;

// The wizard's block for `archive` and one file (given without quotes).
[[nodiscard]] std::vector<std::uint8_t> MakeDZipBlock(std::string_view archive, std::string_view file);
// A word of a block (0 past its end).
[[nodiscard]] std::uint32_t DZipWord(const std::uint8_t* block, std::size_t size, int word);

// What the entry does with a block of `size` bytes (size 0: the block's own
// word 0 is trusted, as the library's callers hand only the address).
[[nodiscard]] int RunDZipBlock(const std::uint8_t* block, std::size_t size);

}  // namespace plat::zip
