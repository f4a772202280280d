#pragma once
// CCategoryNames: the category folder names of the current language and
// the display texts and images of the cache and synchronisation states.
//
// Nine slots hold the module's strings 3501..3509 (at most 127 characters
// each); only slots 1, 2 and 4 have folders, for the cache categories 1
// (pictures), 2 (sounds) and 8 (videos). Names compare case-sensitively.
// The state texts are read from the module each time; image numbers are
// positions in the small icon list.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvshx {

class CResourceModule;

class CCategoryNames {
 public:
  static constexpr int kSlots = 9;
  static constexpr std::size_t kSlotChars = 127;

  explicit CCategoryNames(const CResourceModule* module) { Load(module); }

  void Load(const CResourceModule* module);
  bool FindCategory(std::u16string_view folderName, std::uint32_t* category) const;
  [[nodiscard]] static std::uint32_t CategoryAt(int index);
  // The folder name of category 1, 2 or 8; false (text untouched) otherwise.
  bool GetName(std::uint32_t category, std::u16string& name) const;
  // The folder part of a view path ("<phone>\<folder>"), stored as the
  // context's current folder name, and its category (0 when none).
  std::uint32_t CategoryOfPath(std::u16string_view path) const;

  // `size` is the buffer's size in characters, terminator included.
  bool GetSyncStateText(std::uint32_t state, std::u16string& text, std::size_t size) const;
  [[nodiscard]] static int GetSyncStateImage(std::uint32_t state);
  bool GetCacheStateText(std::uint32_t state, std::u16string& text, std::size_t size) const;
  [[nodiscard]] static int GetCacheStateImage(std::uint32_t state);

  [[nodiscard]] const std::u16string& Slot(int index) const { return m_Names[index]; }

 private:
  const CResourceModule* m_pModule = nullptr;
  std::u16string m_Names[kSlots];
};

}  // namespace kvshx
