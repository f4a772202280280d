#pragma once
// What the uninstaller may touch. The script is a file, the data folders and
// the connection manager's log name come from registry values a user can
// write, and the uninstaller runs as the machine's administrator: none of
// them may steer it outside the product.
//
// Files and folders: a path must be absolute and canonical (no ".", "..",
// empty names or link on the way to it: the folder holding it resolves to
// itself) and lie inside one of the product's folders: the install folder
// recorded at installation (the folder itself included, never its parent:
// installed in ".../bin", the rest of the prefix belongs to others), the
// suite's data, configuration and temporary folders (strictly inside).
// Never the registry's hive files nor the list of restart moves, which
// live in the configuration folders but hold every product's data. An
// existing file or folder must belong to the machine's administrator or to
// the user running the removal: the temporary folder may hold another
// user's files, the install folder another product's. The last name may be
// a link: the removal takes the link away, never what it points to.
//
// Registry keys: HKCU or HKLM "Software\NUV\<product>..." and
// "Software\Velmoran\<product>..." for the suite's own products only
// (Dravinsel, NUVGPRS, NUVDiag, ZORAREVUrirazuv; DVMultimedia, Comm), the
// maker keys themselves only as an empty key (kind 4); HKLM the product's
// uninstall entry ("SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\
// Dravinsel...") and the shared-library count of a path that is itself in
// scope ("...\CurrentVersion\SharedDLLs", value named by the path); HKCR
// the two file types, as long as their ProgID is ours or none, and our two
// ProgIDs. Names compare without case, name by name; empty names, leading
// or trailing separators are refused. HKEY_USERS and every other root are
// refused.
//
// A refusal carries a short reason for the trace line.
#include <sys/types.h>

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
  // folder itself) belongs to the product; `keptFiles`: files in them that
  // are never the product's (a name with "-" and anything after it too,
  // for a database's side files); `owners`: who may own what is removed
  // (empty: anybody).
  CRemovalScope(std::filesystem::path installFolder, std::vector<std::filesystem::path> insideFolders,
                std::vector<std::filesystem::path> keptFiles = {}, std::vector<uid_t> owners = {});
  // This machine's: the install folder given; the suite's user data,
  // common data, user and machine configuration and temporary folders; the
  // three hive files and the restart list kept; the administrator and the
  // running user as owners.
  [[nodiscard]] static CRemovalScope ForSuite(const std::filesystem::path& installFolder);

  [[nodiscard]] ScopeVerdict CheckPath(std::string_view path) const;
  // kind: the record kind asking (4 key, 5 value, 7 tree); valueName: the
  // value a kind 5 record deletes.
  [[nodiscard]] ScopeVerdict CheckKey(std::uint32_t root, std::string_view subKey, std::uint16_t kind,
                                      std::string_view valueName = {}) const;

  // The folder of the scope a path allowed by CheckPath lies in (the
  // install folder or one of the inside folders); empty for none.
  [[nodiscard]] std::filesystem::path FolderOf(const std::filesystem::path& path) const;
  [[nodiscard]] bool OwnerAllowed(uid_t uid) const;

  [[nodiscard]] const std::filesystem::path& installFolder() const { return installFolder_; }
  [[nodiscard]] const std::vector<uid_t>& owners() const { return owners_; }

 private:
  [[nodiscard]] bool IsKeptFile(const std::filesystem::path& path) const;

  std::filesystem::path installFolder_;  // canonical, may be empty
  std::vector<std::filesystem::path> insideFolders_;  // canonical
  std::vector<std::filesystem::path> keptFiles_;  // canonical folder, name as given
  std::vector<uid_t> owners_;
};

// A path is canonical when it is absolute, has no ".", ".." or empty name,
// and the existing part of it holds no link but perhaps the last name.
[[nodiscard]] bool IsCanonicalPath(std::string_view path);
// `inner` strictly inside `outer`, name by name (both canonical).
[[nodiscard]] bool IsStrictlyInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace uninstaller
