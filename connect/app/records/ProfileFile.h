#pragma once
// The profile file (".nuvgprs") and the shortcut file (".nuvlnk") as bytes:
// pure parsing and formatting, no files opened here.
//
// Profile file: "NUVG", a stored profile of one of the stored lengths, and a
// 280-byte trailer: for a wireless profile its WEP keys and IP block (the
// record's bytes 2200-2335 and 2336-2479), for the other kinds the
// phone-book entry's number (256 bytes), option word and five addresses.
// The file length names the stored length (872, 1196, 2496, 2504, 4480,
// 4992, 5036); 5032 is a 4752-byte record whose trailer is 4 bytes short.
// Shortcut file: "NUVL" and one 604-byte record, 608 bytes exactly.
//
// Refused (nullopt, with the reason): another signature, any other length.
// Nothing in a file can make a reader read past it: every length is one of
// the fixed ones above.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "connect/app/records/ProfileRecord.h"

namespace nuvgprs {

inline constexpr std::size_t kProfileTrailerSize = 280;
inline constexpr std::size_t kShortCutFileSize = 4 + kShortCutSize;
inline constexpr std::size_t kProfileFileLengths[] = {872, 1196, 2496, 2504, 4480, 4992, 5032, 5036};

// The phone-book entry's values a dial-up profile file carries.
struct PhoneBookTrailer {
  std::string phoneNumber;  // at most 128 characters are taken
  std::uint32_t options = 0;
  std::array<std::uint8_t, 4> ipAddress{};
  std::array<std::uint8_t, 4> dns{};
  std::array<std::uint8_t, 4> dnsAlt{};
  std::array<std::uint8_t, 4> wins{};
  std::array<std::uint8_t, 4> winsAlt{};
  bool winsAltPresent = true;  // false in a 5032-byte file: keep the entry's own
};

struct ProfileFileContent {
  CONNPROFILE profile;
  std::size_t storedLength = 0;
  // For the dial-up kinds (for a wireless profile the trailer is already
  // in `profile`).
  PhoneBookTrailer phoneBook;
};

enum class ProfileFileError { None, Signature, Length };

[[nodiscard]] bool IsProfileFileLength(std::uint64_t length) noexcept;

// The file's record, converted to the current layout, with its trailer.
[[nodiscard]] std::optional<ProfileFileContent> ParseProfileFile(std::span<const std::uint8_t> file,
                                                                 ProfileFileError* error = nullptr);
[[nodiscard]] std::optional<SHORTCUTINFO> ParseShortCutFile(std::span<const std::uint8_t> file);

// A 5036-byte file: the record as CopyProfile makes it and the trailer of
// its kind; the wireless trailer is taken from `original` (its keys and IP
// settings), the dial-up one from `phoneBook`.
[[nodiscard]] std::vector<std::uint8_t> FormatProfileFile(const CONNPROFILE& original, const PhoneBookTrailer& phoneBook);
[[nodiscard]] std::vector<std::uint8_t> FormatShortCutFile(const SHORTCUTINFO& shortcut);

}  // namespace nuvgprs
