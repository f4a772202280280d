/*
 * Turns packed skin bytes into a map of named entries, and a list of entries back into packed
 * bytes, entirely in memory. Reading moves one offset from the 12-byte header through the entries
 * and must land exactly on the end. Writing applies the same name rule, entry count and total
 * size, but does not ask for a skin.txt entry, which reading requires.
 */
#include "platform/skin/SkinPackage.h"

#include <set>

namespace plat {

namespace {

// Starts at the highest byte: 34 12 with n = 2 gives 0x12, then 0x1234. It checks no bounds, so
// the caller must know that n bytes, at most 4, exist from `at`.
std::uint32_t SkinLe(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

void PutSkinLe(std::string& out, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool IsSkinEntryName(std::string_view name) { return name == kSkinDescriptionEntry || IsSkinPictureName(name); }

}  // namespace

bool LooksLikeSkinPackage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSkinPackageMagic.size() &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()), kSkinPackageMagic.size()) == kSkinPackageMagic;
}

bool ReadSkinPackage(std::span<const std::uint8_t> bytes, std::string_view fileName,
                     std::map<std::string, std::string>& entries, SkinError& error) {
  entries.clear();
  // Empties the map again, so a failure halfway through leaves no partial result.
  auto fail = [&](std::string message) {
    error = {std::string(fileName), 0, std::move(message)};
    entries.clear();
    return false;
  };
  if (bytes.size() > kSkinMaxFileBytes) return fail("the file is larger than 16 MiB");
  if (!LooksLikeSkinPackage(bytes)) return fail("not a packed skin file (no NUVSKIN signature)");
  // The signature test proves only 8 bytes; the version and the count need 4 more.
  if (bytes.size() < 12) return fail("the file ends inside its header");
  const std::uint32_t version = SkinLe(bytes, 8, 2);
  if (version != 1) return fail("unsupported packed skin version " + std::to_string(version) + " (expected 1)");
  const std::uint32_t count = SkinLe(bytes, 10, 2);
  if (count == 0 || count > kSkinMaxPackageEntries) {
    return fail("bad number of entries " + std::to_string(count) + " (1 to 256)");
  }
  std::size_t at = 12;
  for (std::uint32_t i = 1; i <= count; ++i) {
    const std::string which = "entry " + std::to_string(i) + " of " + std::to_string(count);
    // `at` never passes the end, so this unsigned subtraction cannot wrap.
    if (bytes.size() - at < 1) return fail(which + " is missing: the file ends at byte " + std::to_string(at));
    const std::size_t nameLength = bytes[at++];
    if (nameLength == 0 || nameLength > kSkinMaxPictureName) return fail(which + " has a bad name length");
    // The 4 is the size field that follows the name, so both can be read after this one test.
    if (bytes.size() - at < nameLength + 4) return fail(which + " is cut short in its header");
    std::string name(reinterpret_cast<const char*>(bytes.data() + at), nameLength);
    at += nameLength;
    if (!IsSkinEntryName(name)) return fail(which + " has a bad name");
    const std::size_t size = SkinLe(bytes, at, 4);
    at += 4;
    // Compared with what is left instead of testing at + size, a sum that could overflow where
    // size_t has 32 bits.
    if (size > bytes.size() - at) {
      return fail(which + " (" + name + ") needs " + std::to_string(size) + " bytes, " +
                  std::to_string(bytes.size() - at) + " are left");
    }
    std::string content(reinterpret_cast<const char*>(bytes.data() + at), size);
    at += size;
    // emplace inserts nothing when the key is already there, and its false result reveals the
    // duplicate.
    if (!entries.emplace(name, std::move(content)).second) return fail(which + ": " + name + " is given twice");
  }
  if (at != bytes.size()) {
    return fail(std::to_string(bytes.size() - at) + " bytes follow the last entry");
  }
  if (entries.find(std::string(kSkinDescriptionEntry)) == entries.end()) return fail("no skin.txt entry");
  return true;
}

std::string WriteSkinPackage(const std::vector<SkinPackageEntry>& entries) {
  if (entries.empty() || entries.size() > kSkinMaxPackageEntries) return {};
  std::string out(kSkinPackageMagic);
  PutSkinLe(out, 1, 2);
  PutSkinLe(out, static_cast<std::uint32_t>(entries.size()), 2);
  std::set<std::string> seen;
  for (const SkinPackageEntry& e : entries) {
    if (!IsSkinEntryName(e.name) || !seen.insert(e.name).second) return {};
    if (e.bytes.size() > kSkinMaxFileBytes) return {};
    out += static_cast<char>(e.name.size());
    out += e.name;
    PutSkinLe(out, static_cast<std::uint32_t>(e.bytes.size()), 4);
    out += e.bytes;
    // Tested after each entry, because entries that are each within the limit can exceed it
    // together.
    if (out.size() > kSkinMaxFileBytes) return {};
  }
  return out;
}

}  // namespace plat
