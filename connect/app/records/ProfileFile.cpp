/*
 * Turns profile and shortcut records into file bytes and back. Parsing checks the signature and
 * then the length, lets ConvertProfile bring the stored record to the current layout, and reads
 * the trailer last, because the converted dwType decides what the trailer means. Formatting goes
 * the other way through CopyProfile and writes the trailer at the offsets the parser reads.
 */
#include "connect/app/records/ProfileFile.h"

#include <algorithm>
#include <cstring>

namespace nuvgprs {
namespace {

constexpr std::uint8_t kProfileSignature[4] = {'N', 'U', 'V', 'G'};
constexpr std::uint8_t kShortCutSignature[4] = {'N', 'U', 'V', 'L'};
constexpr std::size_t kMaxPhoneNumber = 128;

void AppendFileWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Lowest byte first whatever the machine: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Doesn't check the range; the caller must know that four bytes follow the offset.
std::array<std::uint8_t, 4> FileAddress(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return {bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]};
}

bool HasSignature(std::span<const std::uint8_t> file, const std::uint8_t (&signature)[4]) {
  return file.size() >= 4 && std::equal(signature, signature + 4, file.begin());
}

}  // namespace

bool IsProfileFileLength(std::uint64_t length) noexcept {
  return std::find(std::begin(kProfileFileLengths), std::end(kProfileFileLengths), length) != std::end(kProfileFileLengths);
}

std::optional<ProfileFileContent> ParseProfileFile(std::span<const std::uint8_t> file, ProfileFileError* error) {
  auto refuse = [error](ProfileFileError why) -> std::optional<ProfileFileContent> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!HasSignature(file, kProfileSignature)) return refuse(ProfileFileError::Signature);
  if (!IsProfileFileLength(file.size())) return refuse(ProfileFileError::Length);
  ProfileFileContent content;
  // A 5036-byte file gives 5036 - 4 - 280 = 4752. The same sum for 5032 would give 4748, which is
  // no record length, so that file is named by itself: its record is whole and its trailer has 276
  // bytes.
  content.storedLength = file.size() == 5032 ? kProfileSize : file.size() - 4 - kProfileTrailerSize;
  if (!ConvertProfile(file.subspan(4, content.storedLength), content.profile)) return refuse(ProfileFileError::Length);
  const std::span<const std::uint8_t> trailer = file.subspan(4 + content.storedLength);
  CONNPROFILE& p = content.profile;
  if (p.dwType == kProfileWlan) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&p);
    std::memcpy(bytes + kWlanKeysOffset, trailer.data(), kWlanKeysSize);
    // The IP block is read into a zeroed block: a short file leaves zeros.
    std::uint8_t ip[kWlanIpSize] = {};
    // The short trailer has 276 - 136 = 140 bytes left for the 144-byte block, so the last four
    // stay zero.
    std::memcpy(ip, trailer.data() + kWlanKeysSize, std::min(kWlanIpSize, trailer.size() - kWlanKeysSize));
    std::memcpy(bytes + kWlanIpOffset, ip, kWlanIpSize);
  } else {
    PhoneBookTrailer& t = content.phoneBook;
    const char* number = reinterpret_cast<const char*>(trailer.data());
    // The number need not end in a NUL, so the scan is bounded by the length as well.
    std::size_t n = 0;
    while (n < kMaxPhoneNumber && n < 256 && number[n] != '\0') ++n;
    t.phoneNumber.assign(number, n);
    t.options = StoredWord(trailer, 256);
    t.ipAddress = FileAddress(trailer, 260);
    t.dns = FileAddress(trailer, 264);
    t.dnsAlt = FileAddress(trailer, 268);
    t.wins = FileAddress(trailer, 272);
    // The fifth address takes bytes 276 to 279, which the 276-byte trailer lacks; winsAlt then
    // stays zero and the flag tells the caller so.
    t.winsAltPresent = trailer.size() >= 280;
    if (t.winsAltPresent) t.winsAlt = FileAddress(trailer, 276);
  }
  if (error) *error = ProfileFileError::None;
  return content;
}

std::optional<SHORTCUTINFO> ParseShortCutFile(std::span<const std::uint8_t> file) {
  // The exact size is what keeps the copy below inside the file.
  if (file.size() != kShortCutFileSize || !HasSignature(file, kShortCutSignature)) return std::nullopt;
  SHORTCUTINFO shortcut;
  std::memcpy(&shortcut, file.data() + 4, kShortCutSize);
  return shortcut;
}

std::vector<std::uint8_t> FormatProfileFile(const CONNPROFILE& original, const PhoneBookTrailer& phoneBook) {
  CONNPROFILE copy;
  CopyProfile(copy, original);
  std::vector<std::uint8_t> out(kProfileSignature, kProfileSignature + 4);
  const auto record = ProfileBytes(copy);
  out.insert(out.end(), record.begin(), record.end());
  if (original.dwType == kProfileWlan) {
    const auto bytes = ProfileBytes(original);
    // Taken from `original` and not from `copy`, because CopyProfile carries over named wireless
    // fields, not the whole wireless block.
    out.insert(out.end(), bytes.begin() + kWlanKeysOffset, bytes.begin() + kWlanKeysOffset + kWlanKeysSize);
    out.insert(out.end(), bytes.begin() + kWlanIpOffset, bytes.begin() + kWlanIpOffset + kWlanIpSize);
    return out;
  }
  std::uint8_t number[256] = {};
  // At most 255 bytes, so the 256-byte field keeps a NUL at its end. The parser reads back no more
  // than 128.
  std::memcpy(number, phoneBook.phoneNumber.data(), std::min<std::size_t>(phoneBook.phoneNumber.size(), 255));
  out.insert(out.end(), number, number + 256);
  AppendFileWord(out, phoneBook.options);
  // The order is the file format: options at 256, then the addresses at 260, 264, 268, 272 and
  // 276. All five are written whatever winsAltPresent says, so the trailer has its full 280 bytes.
  for (const auto* address : {&phoneBook.ipAddress, &phoneBook.dns, &phoneBook.dnsAlt, &phoneBook.wins, &phoneBook.winsAlt}) {
    out.insert(out.end(), address->begin(), address->end());
  }
  return out;
}

std::vector<std::uint8_t> FormatShortCutFile(const SHORTCUTINFO& shortcut) {
  // Field by field: the texts up to their NUL, nothing of what follows.
  SHORTCUTINFO copy{};
  copy.dwType = shortcut.dwType;
  SetProfileText(copy.szName, ProfileText(shortcut.szName));
  SetProfileText(copy.szTarget, ProfileText(shortcut.szTarget));
  SetProfileText(copy.szProfile, ProfileText(shortcut.szProfile));
  copy.bUseProfile = shortcut.bUseProfile;
  copy.nIconId = shortcut.nIconId;
  copy.bBuiltIn = shortcut.bBuiltIn;
  copy.nSortKey = shortcut.nSortKey;
  std::vector<std::uint8_t> out(kShortCutSignature, kShortCutSignature + 4);
  const auto bytes = ShortCutBytes(copy);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace nuvgprs
