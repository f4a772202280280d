/*
 * Translates between category folder names and category numbers, and turns state values into texts
 * and image numbers. Load copies the names into the slots and keeps the module pointer; name
 * lookups then use the copies, while state texts go back to the module. The module must therefore
 * live until the next Load, which a change of module needs for both to agree.
 */
#include "kvshx/shell/CategoryNames.h"

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kFirstCategoryString = 3501;
constexpr std::uint32_t kStringModified = 5286;

// The category of each slot (slots without a folder have none).
constexpr std::uint32_t kSlotCategory[CCategoryNames::kSlots] = {0, 1, 2, 0, 8, 0, 0, 0, 0};

// `size` counts the terminator: with size 10 and 8 characters present, one more fits.
void AppendWithin(std::u16string& text, std::u16string_view more, std::size_t size) {
  if (size == 0) return;
  // Compared before subtracting, since the unsigned difference would wrap to a huge room when the
  // text is already full.
  const std::size_t room = size - 1 > text.size() ? size - 1 - text.size() : 0;
  text.append(more.substr(0, room));
}

std::u16string LoadWithin(const CResourceModule* module, std::uint32_t id, std::size_t size) {
  std::u16string text = module != nullptr ? module->StringOrEmpty(id) : std::u16string();
  if (size == 0) return {};
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

}  // namespace

// A null module leaves all slots empty, and the state texts empty too.
void CCategoryNames::Load(const CResourceModule* module) {
  m_pModule = module;
  for (int i = 0; i < kSlots; ++i) {
    m_Names[i].clear();
    if (module == nullptr) continue;
    std::u16string text = module->StringOrEmpty(kFirstCategoryString + std::uint32_t(i));
    if (text.size() > kSlotChars) text.resize(kSlotChars);
    m_Names[i] = std::move(text);
  }
}

// True means a slot has this name, not that it has a category: the name in slot 0 gives true with
// category 0. The first equal slot wins, and an empty name matches an empty slot.
bool CCategoryNames::FindCategory(std::u16string_view folderName, std::uint32_t* category) const {
  for (int i = 0; i < kSlots; ++i) {
    if (m_Names[i] == folderName) {
      if (category != nullptr) *category = kSlotCategory[i];
      return true;
    }
  }
  if (category != nullptr) *category = 0;
  return false;
}

// `index` counts the folders, not the slots: index 2 is category 8, whose name is in slot 4.
std::uint32_t CCategoryNames::CategoryAt(int index) {
  constexpr std::uint32_t kFolders[3] = {1, 2, 8};
  return index >= 0 && index < 3 ? kFolders[index] : 0;
}

// The slot numbers here must agree with kSlotCategory, or a name would not lead back to its
// category.
bool CCategoryNames::GetName(std::uint32_t category, std::u16string& name) const {
  switch (category) {
    case 1: name = m_Names[1]; return true;
    case 2: name = m_Names[2]; return true;
    case 8: name = m_Names[4]; return true;
    default: return false;
  }
}

std::uint32_t CCategoryNames::CategoryOfPath(std::u16string_view path) const {
  // Only the first '\' splits: "A\B\C" gives "B\C", and a path without one is taken whole as the
  // folder.
  const std::size_t slash = path.find(u'\\');
  const std::u16string_view folder = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // Although this method is const it changes the shared context, even when the folder has no
  // category.
  CAppDatas::GetInstance()->SetCurrentFolderName(folder);
  std::uint32_t category = 0;
  (void)FindCategory(folder, &category);
  return category;
}

bool CCategoryNames::GetSyncStateText(std::uint32_t state, std::u16string& text, std::size_t size) const {
  // An unknown state still fills `text`, with the string of state 2; only the result tells them
  // apart. The state is compared as a whole, not by bits.
  std::uint32_t id = 5280;
  bool known = true;
  switch (state) {
    case 2: id = 5280; break;
    case 4: id = 5281; break;
    case 8: id = 5288; break;
    default: known = false; break;
  }
  text = LoadWithin(m_pModule, id, size);
  return known;
}

int CCategoryNames::GetSyncStateImage(std::uint32_t state) {
  switch (state) {
    case 2: return 7;
    case 4: return 8;
    case 8: return 9;
    default: return 0;
  }
}

// The bits are tried in the order 2, 4, 8, 16, 32 and the first one set picks the text. State 18
// (2 + 16) gives string 5283 followed by string 5286 in brackets; state 20 (4 + 16) gives 5284
// alone.
bool CCategoryNames::GetCacheStateText(std::uint32_t state, std::u16string& text, std::size_t size) const {
  const bool modified = (state & 16) != 0;
  std::uint32_t id = 5283;
  bool withModified = false;
  bool known = true;
  if ((state & 2) != 0) {
    id = 5283;
    withModified = modified;
  } else if ((state & 4) != 0) {
    id = 5284;
  } else if ((state & 8) != 0) {
    id = 5285;
    withModified = modified;
  } else if (modified) {
    id = kStringModified;
  } else if ((state & 32) != 0) {
    id = 5287;
  } else {
    known = false;
  }
  text = LoadWithin(m_pModule, id, size);
  if (withModified) {
    const std::u16string modifiedText = m_pModule != nullptr ? m_pModule->StringOrEmpty(kStringModified) : u"";
    if (!modifiedText.empty()) {
      // Each piece is cut to the room left, so a short buffer may lose the closing bracket but
      // does not overrun.
      AppendWithin(text, u" (", size);
      AppendWithin(text, modifiedText, size);
      AppendWithin(text, u")", size);
    }
  }
  return known;
}

// Bit 16 comes first here, unlike in the text: state 18 shows image 13, while its text begins with
// that of bit 2.
int CCategoryNames::GetCacheStateImage(std::uint32_t state) {
  if ((state & 16) != 0) return 13;
  if ((state & 2) != 0) return 10;
  if ((state & 4) != 0) return 11;
  if ((state & 8) != 0) return 12;
  if ((state & 32) != 0) return 14;
  return 0;
}

}  // namespace kvshx
