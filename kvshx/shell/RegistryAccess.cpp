/*
 * Reads and writes registry values through two helpers that open the key for one call and close it
 * on return, so no handle outlives a function. Reads fetch the raw bytes first, then check and
 * convert them, and assign to the caller's variable last, which keeps it unchanged on failure.
 * Writes create a missing key. The port kind functions at the end build on these and edit one mask
 * under the local machine root.
 */
#include "kvshx/shell/RegistryAccess.h"

#include <vector>

#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// An open key closed when it goes.
class OpenedKey {
 public:
  // Reading asks for read access and does not create a missing key; writing opens or creates it
  // with full access.
  OpenedKey(plat::HKey root, const char* key, bool create) {
    const plat::ErrorCode code = create ? plat::RegCreateKey(root, key, plat::regaccess::AllAccess, &key_)
                                        : plat::RegOpenKey(root, key, plat::regaccess::Read, &key_);
    // Null marks a failed open for get() and keeps the destructor from closing a handle that was
    // not obtained.
    if (code != 0) key_ = nullptr;
  }
  ~OpenedKey() {
    if (key_ != nullptr) plat::RegCloseKey(key_);
  }
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  [[nodiscard]] plat::HKey get() const { return key_; }

 private:
  plat::HKey key_ = nullptr;
};

bool QueryBytes(plat::HKey root, const char* key, const char* value, std::vector<std::uint8_t>& bytes) {
  OpenedKey opened(root, key, false);
  if (opened.get() == nullptr) return false;
  std::uint32_t size = 0;
  plat::RegValueType type = 0;
  // The first query passes no buffer and yields the size alone. The type is fetched but not
  // compared, so callers judge a value by its bytes.
  if (plat::RegQueryValue(opened.get(), value, &type, nullptr, &size) != 0) return false;
  bytes.assign(size, 0);
  if (plat::RegQueryValue(opened.get(), value, &type, bytes.data(), &size) != 0) return false;
  // The second query may report a smaller size than the first; the surplus zeros are cut off.
  bytes.resize(size);
  return true;
}

bool SetBytes(plat::HKey root, const char* key, const char* value, plat::RegValueType type, const void* data,
              std::size_t size) {
  OpenedKey opened(root, key, true);
  if (opened.get() == nullptr) return false;
  return plat::RegSetValue(opened.get(), value, type, data, std::uint32_t(size)) == 0;
}

}  // namespace

bool RegReadString(plat::HKey root, const char* key, const char* value, std::u16string& text, std::size_t characters) {
  if (key == nullptr || value == nullptr || characters == 0) return false;
  std::vector<std::uint8_t> bytes;
  if (!QueryBytes(root, key, value, bytes)) return false;
  std::string utf8(bytes.begin(), bytes.end());
  // Cutting at the first zero removes a stored terminator and whatever follows it.
  if (const std::size_t nul = utf8.find('\0'); nul != std::string::npos) utf8.resize(nul);
  std::u16string wide = plat::Utf8ToWide(utf8);
  std::size_t keep = std::min(wide.size(), characters - 1);
  // Never keep half of a surrogate pair.
  if (keep > 0 && keep < wide.size() && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
  wide.resize(keep);
  text = std::move(wide);
  return true;
}

bool RegReadDword(plat::HKey root, const char* key, const char* value, std::uint32_t& number) {
  std::vector<std::uint8_t> bytes;
  // A longer value passes, and its first four bytes are taken, lowest first.
  if (!QueryBytes(root, key, value, bytes) || bytes.size() < 4) return false;
  number = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
  return true;
}

bool RegReadBinary(plat::HKey root, const char* key, const char* value, std::span<std::uint8_t> buffer) {
  std::vector<std::uint8_t> bytes;
  // A value shorter than the buffer fills its front and leaves the rest as it was; the length is
  // not reported.
  if (!QueryBytes(root, key, value, bytes) || bytes.size() > buffer.size()) return false;
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return true;
}

bool RegWriteDword(plat::HKey root, const char* key, const char* value, std::uint32_t number) {
  const std::uint8_t bytes[4] = {std::uint8_t(number), std::uint8_t(number >> 8), std::uint8_t(number >> 16),
                                 std::uint8_t(number >> 24)};
  return SetBytes(root, key, value, plat::regtype::Dword, bytes, sizeof bytes);
}

bool RegWriteString(plat::HKey root, const char* key, const char* value, std::u16string_view text) {
  if (text.size() > kMaxFieldChars + 1) return false;
  const std::string utf8 = plat::WideToUtf8(text);
  // The limit above counts UTF-16 units, the size here UTF-8 bytes, with 1 added to store the
  // terminator.
  return SetBytes(root, key, value, plat::regtype::String, utf8.c_str(), utf8.size() + 1);
}

bool RegWriteBinary(plat::HKey root, const char* key, const char* value, std::span<const std::uint8_t> bytes) {
  return SetBytes(root, key, value, plat::regtype::Binary, bytes.data(), bytes.size());
}

namespace {

std::uint32_t ProbedPortKinds() {
  // RegReadDword leaves its argument alone on failure, so a missing value reads as the default.
  std::uint32_t kinds = kProbedKindsDefault;
  (void)RegReadDword(plat::HKeyLocalMachine, kMachineSuiteKey, kProbedKindsValue, kinds);
  return kinds;
}

}  // namespace

// Both bits have to be set; a mask with 0x2 but not 0x10000 answers false.
bool ProbesBuiltInPorts() { return (ProbedPortKinds() & kProbedKindsBuiltIn) == kProbedKindsBuiltIn; }

bool SetProbesBuiltInPorts(bool probe) {
  const std::uint32_t kinds = ProbedPortKinds();
  // From the default 0x1000010, adding gives 0x1010012, and removing leads back to 0x1000010.
  const std::uint32_t wanted = probe ? kinds | kProbedKindsBuiltIn : kinds & ~kProbedKindsBuiltIn;
  // An unchanged mask counts as success without a write, so it needs no write access to the
  // machine key and a missing value stays missing.
  return wanted == kinds || RegWriteDword(plat::HKeyLocalMachine, kMachineSuiteKey, kProbedKindsValue, wanted);
}

}  // namespace kvshx
