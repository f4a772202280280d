#pragma once
// CResourceModule: where the extension's texts come from — its own French
// resources, built in, or a language bundle "shx_<id>.Dll" of the language
// folder.
//
// A language bundle is data, never code: a UTF-8 text file that starts with
// the line "SHXLANG 1", then "version <p>.<p>.<p>.<p> <f>.<f>.<f>.<f>" (the
// product and the file version it was made for), then string lines in the
// form of the platform's resource scripts (platform/resources/
// ResourceScript.h) and caption lines of the dialogs — nothing that names
// another file. Anything else (an executable, another signature, a
// malformed line, a file over 1 MiB, text that is not UTF-8) is refused with
// the reason in `error`, and nothing of it is used. The own module also
// carries the icons and the header marks.
//
// A bundle's dialogs are the extension's own templates (the same controls
// at the same places) with its captions in place of the French ones:
//   dialog 544 title "Language"          the dialog's title
//   dialog 544 1091 "Select the ..."     the text of the control 1091
// A template or control without a caption line keeps its own text.
//
// Version numbers: eight 16-bit numbers, the product version's four parts
// (most significant first), then the file version's; a bundle is used only
// when its eight equal the extension's own (kExtensionVersion).
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvshx {

using VersionNumbers = std::array<std::uint16_t, 8>;

inline constexpr VersionNumbers kExtensionVersion = {2, 1, 0, 7, 2, 1, 0, 7};
inline constexpr std::uintmax_t kMaxBundleBytes = 1u << 20;

class CResourceModule {
 public:
  // The built-in French resources.
  [[nodiscard]] static std::unique_ptr<CResourceModule> LoadOwn();
  // A language bundle file; null with `error` set when it is not one.
  [[nodiscard]] static std::unique_ptr<CResourceModule> LoadBundle(const std::filesystem::path& path,
                                                                   std::string& error);
  // The bundle's text itself (what LoadBundle reads from the file).
  [[nodiscard]] static std::unique_ptr<CResourceModule> ParseBundle(std::string_view text, std::string& error);

  [[nodiscard]] bool IsOwn() const { return m_bOwn; }
  [[nodiscard]] const VersionNumbers& Version() const { return m_Version; }
  [[nodiscard]] const std::filesystem::path& Path() const { return m_Path; }
  // The language its texts are in: French (1036) for the own texts, the
  // number of a bundle's file name "shx_<id>.Dll" (0 when it has none).
  [[nodiscard]] std::uint16_t LanguageId() const;

  // The text of a string id, UTF-8 or wide; nothing when missing.
  [[nodiscard]] std::optional<std::string> LoadStringUtf8(std::uint32_t id) const;
  [[nodiscard]] std::optional<std::u16string> LoadStringW(std::uint32_t id) const;
  // LoadString's form: the text, or an empty one when missing.
  [[nodiscard]] std::u16string StringOrEmpty(std::uint32_t id) const;

  // A dialog's caption: its title (`control` nullopt) or a control's text;
  // nothing when the module gives none (the template's own text stays).
  [[nodiscard]] std::optional<std::string> LoadCaption(std::uint32_t templateId, std::optional<int> control) const;
  // Every control id the module gives a caption in that template (the
  // title not among them).
  [[nodiscard]] std::vector<int> CaptionedControls(std::uint32_t templateId) const;
  [[nodiscard]] bool HasTitle(std::uint32_t templateId) const { return m_Titles.count(templateId) != 0; }

  // The PNG bytes of an icon or bitmap of the own module (none in bundles).
  [[nodiscard]] std::optional<std::string> LoadPicture(std::uint32_t id) const;

 private:
  CResourceModule() = default;
  bool m_bOwn = false;
  VersionNumbers m_Version{};
  std::filesystem::path m_Path;
  std::map<std::uint32_t, std::string> m_Strings;
  std::map<std::uint32_t, std::string> m_Titles;
  std::map<std::pair<std::uint32_t, int>, std::string> m_Captions;
};

// The version numbers of a module file: a language bundle's header, or the
// extension's own for its own module. False when the file has none.
bool GetFileVersionNumbers(const std::filesystem::path& path, VersionNumbers& numbers);
[[nodiscard]] bool SameVersion(const VersionNumbers& a, const VersionNumbers& b);

}  // namespace kvshx
