/*
 * Answers questions about code kinds from one constant table, checks and cleans code texts, and
 * turns device results into message ids. The kind number is the index into the table, and the
 * lookups by kind share one range check, so an unknown kind gives an empty name or 0. The
 * code-state block has an order of its own and goes through a separate mapping.
 */
#include "phonemanager/shell/dialogs/CodeKinds.h"

#include <cstring>

#include "connect/app/edition/EditionTexts.h"

namespace dravinsel {
namespace {

struct KindRow {
  std::string_view stateName;
  std::uint32_t nameId;
  std::string_view facility;
};

// The row position is the kind, so the rows must stay in the order of the kCode constants.
constexpr std::array<KindRow, 7> kKinds = {{
    {"BLOCKED", 308, ""},
    {"READY", 0, ""},
    {"SIM PIN", 309, "SC"},
    {"PH_SIM PIN", 310, "PS"},
    {"SIM PIN2", 311, "P2"},
    {"SIM PUK", 312, ""},
    {"SIM PUK2", 313, ""},
}};

const KindRow* RowOf(int kind) {
  if (kind < 0 || kind >= static_cast<int>(kKinds.size())) return nullptr;
  return &kKinds[static_cast<std::size_t>(kind)];
}

// True for an empty text, so callers check the length too.
bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Kinds 2..6 to the entries of the block: SIM PIN, PIN2, phone code, PUK, PUK2.
int BlockEntryOf(int kind) {
  // The block order is not the kind order: phone PIN is kind 3 but entry 2, and SIM PIN2 is kind 4
  // but entry 1.
  switch (kind) {
    case kCodeSimPin: return 0;
    case kCodeSimPin2: return 1;
    case kCodePhonePin: return 2;
    case kCodeSimPuk: return 3;
    case kCodeSimPuk2: return 4;
    default: return -1;
  }
}

}  // namespace

std::string_view GetPinStateName(int kind) {
  const KindRow* row = RowOf(kind);
  return row != nullptr ? row->stateName : std::string_view();
}

std::uint32_t GetCodeKindNameId(int kind) {
  const KindRow* row = RowOf(kind);
  return row != nullptr ? row->nameId : 0;
}

std::string GetCodeKindName(int kind, const nuvedition::CEditionTexts& texts) {
  const std::uint32_t id = GetCodeKindNameId(kind);
  return id == 0 ? std::string() : texts.LoadString(id);
}

std::string_view GetCodeFacility(int kind) {
  const KindRow* row = RowOf(kind);
  return row != nullptr ? row->facility : std::string_view();
}

bool IsPukKind(int kind) { return kind == kCodeSimPuk || kind == kCodeSimPuk2; }

bool IsValidCode(std::string_view code) {
  return code.size() >= kMinCodeLength && code.size() <= kMaxCodeLength && AllDigits(code);
}

std::string ValidPresetNewPin(std::string_view stored) {
  // Stricter than IsValidCode: "12345" is a valid code, yet here it gives the default.
  if (stored.size() == 4 && AllDigits(stored)) return std::string(stored);
  return std::string(kDefaultPresetNewPin);
}

std::string FilterCodeText(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // The limit counts digits kept, not characters read: "12a3456789" gives "12345678".
    if (c >= '0' && c <= '9' && digits.size() < kMaxCodeLength) digits.push_back(c);
  }
  return digits;
}

std::uint32_t GetCodeErrorMessageId(std::uint32_t deviceResult) {
  // The ranges map to consecutive ids. Error 16 arrives as 16 << 16 | 2 = 1048578, n is 16 again,
  // and the id is 22007 + 6 = 22013. Numbers in the gaps, such as 6 to 9 or 19, get the general
  // 22026.
  const std::uint32_t n = deviceResult >> 16;
  if (n <= 5) return 22001 + n;
  if (n >= 10 && n <= 18) return 22007 + (n - 10);
  if (n >= 20 && n <= 27) return 22016 + (n - 20);
  if (n == 30 || n == 31) return 22024 + (n - 30);
  return 22026;
}

void InitCodeStateBlock(CodeStateBlock& block) {
  // The two reserved fields keep what they held.
  for (CodeState& code : block.codes) {
    std::memset(code.changeable, 0, sizeof code.changeable);
    std::memset(code.lockable, 0, sizeof code.lockable);
    code.lockState = 0;
  }
}

std::int32_t GetCodeLockState(const CodeStateBlock& block, int kind) {
  const int entry = BlockEntryOf(kind);
  return entry < 0 ? 0 : block.codes[static_cast<std::size_t>(entry)].lockState;
}

}  // namespace dravinsel
