#pragma once
// The files the deployer hands to the running connection manager: profile
// (".nuvgprs") and shortcut (".nuvlnk") files it copied into the user's
// private temporary folder. It names them in a WM_COPYDATA (dwData
// kHandedFilesData) sent just before WM_USER + 4, so that the connection
// manager imports those files and nothing else it finds in that folder.
//
// The block is the files' names (no folder), each as UTF-8 text ended by a
// zero byte. Decoding refuses the whole block when it is not that (no final
// zero, an empty name), and drops names that are not a plain file name of
// one of the two types ("/", "\\", "." or ".." in them, another type): the
// receiver joins each name to its own temporary folder, so nothing in the
// block can point elsewhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nuvgprs {

inline constexpr std::uint64_t kHandedFilesData = 0x4E555646;  // "NUVF"

[[nodiscard]] std::vector<std::uint8_t> EncodeHandedFiles(const std::vector<std::string>& names);
[[nodiscard]] std::optional<std::vector<std::string>> DecodeHandedFiles(std::span<const std::uint8_t> block);

}  // namespace nuvgprs
