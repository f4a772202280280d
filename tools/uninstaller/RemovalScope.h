#pragma once
// What the uninstaller may touch. The script is a file, the data folders and
// the connection manager's log name come from registry values a user can
// write, and the uninstaller runs as the machine's administrator: none of
// them may steer it outside the product.
//
// Files and folders: a path must be absolute and canonical (no ".", "..",
// empty names or link on the way to it: the folder holding it resolves to
// itself) and lie inside one of the product's folders: the install folder
// (the folder itself included), the suite's data, configuration and
// temporary folders (strictly inside). The last name may be a link: the
// removal takes the link away, never what it points to.
//
// Registry keys: HKCU or HKLM "Software\NUV\<product>..." and
// "Software\Velmoran\<product>..." (the maker keys themselves only as an
// empty key, kind 4); HKLM the product's uninstall entry
// ("SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Dravinsel...") and
// values of the shared-library counts ("...\CurrentVersion\SharedDLLs");
// HKCR the two file types and their ProgIDs. Names compare without case, name by name;
// empty names, leading or trailing separators are refused. HKEY_USERS and
// every other root are refused.
//
// A refusal carries a short reason for the trace line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uninstaller {

struct ScopeVerdict {
  bool allowed = false;
  std::string reason;  // set when refused
  explicit operator bool() const { return allowed; }
};

class CRemovalScope {
 public:
  // `installFolder`: the install folder recorded at installation, where
  // the script lives; `insideFolders`: folders whose content (never the
  // folder itself) belongs to the product.
  CRemovalScope(std::filesystem::path installFolder, std::vector<std::filesystem::path> insideFolders);
  // This machine's: the install folder given, the suite's install,
  // user data, common data, user and machine configuration and temporary
  // folders.
  [[nodiscard]] static CRemovalScope ForSuite(const std::filesystem::path& installFolder);

  [[nodiscard]] ScopeVerdict CheckPath(std::string_view path) const;
  // kind: the record kind asking (4 key, 5 value, 7 tree).
  [[nodiscard]] ScopeVerdict CheckKey(std::uint32_t root, std::string_view subKey, std::uint16_t kind) const;

  [[nodiscard]] const std::filesystem::path& installFolder() const { return installFolder_; }

 private:
  std::filesystem::path installFolder_;  // canonical, may be empty
  std::vector<std::filesystem::path> insideFolders_;  // canonical
};

// A path is canonical when it is absolute, has no ".", ".." or empty name,
// and the existing part of it holds no link but perhaps the last name.
[[nodiscard]] bool IsCanonicalPath(std::string_view path);
// `inner` strictly inside `outer`, name by name (both canonical).
[[nodiscard]] bool IsStrictlyInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace uninstaller
