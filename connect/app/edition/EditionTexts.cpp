/*
 * Builds a table of 19 slot texts and replaces "%$" tokens with them. Construction fills the slots
 * once; after that Substitute runs one ReplacePass per slot, and the string, buffer and menu forms
 * are built on it with their own cuts and fallbacks. One shared table sits behind a mutex, which
 * guards its creation and deletion but not the use of references already handed out.
 */
#include "connect/app/edition/EditionTexts.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/text/AnsiLimits.h"

namespace nuvedition {
namespace {

// The index is the slot number, so the order must match the id sets and kFixedWords. No name
// begins with another one, so a pass cannot eat the front of a longer token. A forgotten entry
// would be an empty name, and its pass would replace every bare "%$".
constexpr std::array<std::string_view, CEditionTexts::kSlotCount> kTokenNames{
    "GROUPE",           "RACCOURCI_BUREAU",     "PRODUIT_CONNEXION", "PRODUIT_SYNCHRO_SMS",
    "PRODUIT_SYNCHRONISATION", "PRODUIT_MULTIMEDIA", "DIAGNOSTIC",  "INSTALLER",
    "DEPLOIEMENT",      "AIDE_CONNEXION",       "AIDE_SYNCHRONISATION", "AIDE_MULTIMEDIA",
    "URL",              "NOM_OEM",              "EDGE_GPRS_X",       "UMTS_EDGE_GPRS_X",
    "UMTS_X",           "GSM_X",                "CDMA_X"};

// Entry i goes to slot 14 + i: "GSM" at index 3 fills slot 17, whose token is GSM_X.
constexpr std::array<std::string_view, CEditionTexts::kSlotCount - kEditionStringSlots> kFixedWords{
    "EDGE/GPRS", "UMTS/EDGE/GPRS", "UMTS", "GSM", "CDMA"};

std::mutex g_tableMutex;
std::unique_ptr<CEditionTexts> g_table;

}  // namespace

// Gives a view into the caller's bytes, so those must outlive the result; the callers here copy it
// or use it within the same expression.
std::string_view CutText(std::string_view text, std::size_t limit) {
  // A cut never splits a character of the ANSI page (on 1252 every byte is
  // one; on a UTF-8 or East Asian page a character takes several).
  if (text.size() <= limit) return text;
  return text.substr(0, plat::WholeCharsPrefix(text, limit));
}

CEditionTexts::CEditionTexts(const EditionStringIds& ids, StringLoader loader) : loader_(std::move(loader)) {
  // Reads loader_, since the parameter has been moved from. An empty loader leaves slots 0 to 13
  // empty instead of throwing on the call.
  for (std::size_t slot = 0; slot < kEditionStringSlots; ++slot) {
    slots_[slot] = loader_ ? std::string(CutText(loader_(ids[slot]), kMaxText)) : std::string();
  }
  for (std::size_t i = 0; i < kFixedWords.size(); ++i) slots_[kEditionStringSlots + i] = kFixedWords[i];
}

std::optional<std::string_view> CEditionTexts::TokenName(std::size_t slot) {
  if (slot >= kSlotCount) return std::nullopt;
  return kTokenNames[slot];
}

std::optional<std::string_view> CEditionTexts::GetText(std::size_t slot) const {
  if (slot >= kSlotCount) return std::nullopt;
  return slots_[slot];
}

std::string CEditionTexts::ReplacePass(const std::string& work, std::size_t slot) const {
  std::string token(kTokenPrefix);
  token += kTokenNames[slot];
  std::string out;
  std::size_t from = 0;
  // The search runs over `work`, not `out`, and resumes behind the token, so inserted text is not
  // scanned in this pass. With "Suite" in slot 0, "a%$GROUPEb" matches at 1, resumes at 1 + 8 = 9
  // and ends as "aSuiteb".
  for (std::size_t at = work.find(token); at != std::string::npos; at = work.find(token, from)) {
    out.append(work, from, at - from);
    out += slots_[slot];
    from = at + token.size();
    if (out.size() > kMaxPassOutput) break;
  }
  // After an early stop the output is already over the limit, so the rest of the input could only
  // be cut off again.
  if (out.size() <= kMaxPassOutput) out.append(work, from, std::string::npos);
  return std::string(CutText(out, kMaxPassOutput));
}

std::string CEditionTexts::Substitute(std::string_view text) const {
  std::string work(CutText(text, kMaxInput));
  if (work.find(kTokenPrefix) == std::string::npos) return std::string(CutText(work, kMaxPassOutput));
  for (std::size_t slot = 0; slot < kSlotCount; ++slot) work = ReplacePass(work, slot);
  return work;
}

std::size_t CEditionTexts::Substitute(std::string_view text, char* out, std::size_t capacity) const {
  if (out == nullptr || capacity == 0) return 0;
  // The result is complete before the buffer is written, so `text` may lie in `out` itself.
  const std::string result = Substitute(text);
  const std::string_view cut = CutText(result, capacity - 1);
  cut.copy(out, cut.size());
  out[cut.size()] = '\0';
  return cut.size();
}

std::string CEditionTexts::SubstituteString(std::string_view text) const {
  std::string result(CutText(Substitute(text), kMaxText));
  if (result.empty()) return std::string(text);
  return result;
}

std::string CEditionTexts::LoadString(std::uint32_t id) const {
  if (!loader_) return {};
  const std::string loaded = loader_(id);
  std::string result(CutText(Substitute(loaded), kMaxText));
  if (result.empty()) return std::string(CutText(loaded, kMaxText));
  return result;
}

void CEditionTexts::SubstituteMenu(EditionMenu& menu) const {
  for (std::size_t position = 0; position < menu.ItemCount(); ++position) {
    const EditionMenu::ItemKind kind = menu.KindOf(position);
    // A sub-menu's own title is the caller's to set (it may hold a token
    // the caller replaces with a text of its own); its items are ours.
    if (kind == EditionMenu::ItemKind::SubMenu) {
      if (EditionMenu* sub = menu.SubMenu(position)) SubstituteMenu(*sub);
      continue;
    }
    // An owner-drawn item has no text of its own to read back: writing one
    // would turn its picture into a blank text item.
    if (kind == EditionMenu::ItemKind::Separator || kind == EditionMenu::ItemKind::OwnerDrawn) continue;
    const std::string text = menu.ItemText(position);
    if (text.find(kTokenPrefix) == std::string::npos) continue;
    // Substitute gives at most 4095 bytes, so this cut leaves its result whole. The view ends with
    // the statement: SetItemText has to copy it.
    menu.SetItemText(position, CutText(Substitute(text), kMaxInput));
  }
}

const CEditionTexts& GetEditionTexts(const EditionStringIds& ids, StringLoader loader) {
  // The lock is held while the constructor runs the loader, so a loader must not call
  // GetEditionTexts or FreeEditionTexts itself.
  std::lock_guard lock(g_tableMutex);
  if (!g_table) g_table = std::make_unique<CEditionTexts>(ids, std::move(loader));
  return *g_table;
}

const CEditionTexts& GetEditionTexts() {
  std::lock_guard lock(g_tableMutex);
  if (!g_table) g_table = std::make_unique<CEditionTexts>(ConnectionManagerEditionIds(), EditionDefaultString);
  return *g_table;
}

void FreeEditionTexts() {
  std::lock_guard lock(g_tableMutex);
  g_table.reset();
}

}  // namespace nuvedition
