/*
 * Decides whether a removal may touch a given path or registry key, and gives the reason when it
 * may not. The constructor resolves the folders once, so that CheckPath can compare them name by
 * name with a path that must already be canonical. CheckKey compares key names in upper case with
 * fixed lists, and turns to CheckPath when a value name is itself a file path. Neither check
 * changes a file or the registry.
 */
#include "tools/uninstaller/RemovalScope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/files/Locations.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/files/RestartMoves.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/StringUtil.h"
#include "tools/uninstaller/ScriptRecord.h"

namespace uninstaller {
namespace fs = std::filesystem;
namespace {

// A folder that cannot be resolved, for instance because it no longer exists, is only tidied as
// text, so it still takes part in the comparisons.
fs::path CanonicalOrGiven(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return ec ? folder.lexically_normal() : canonical;
}

// Software\Nuv gives SOFTWARE and NUV. An empty text gives one empty name, so the result is never
// empty.
std::vector<std::string> KeyNames(std::string_view subKey) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= subKey.size()) {
    const std::size_t end = subKey.find('\\', start);
    const std::size_t stop = end == std::string_view::npos ? subKey.size() : end;
    names.push_back(plat::AnsiUpper(subKey.substr(start, stop - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return names;
}

// Whole names are compared, and the wanted ones must be given in upper case, as KeyNames makes
// them.
bool StartsWithNames(const std::vector<std::string>& names, std::initializer_list<std::string_view> prefix) {
  if (names.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::string_view want : prefix) {
    if (names[i++] != want) return false;
  }
  return true;
}

ScopeVerdict RefuseScope(std::string reason) { return ScopeVerdict{false, std::move(reason)}; }
ScopeVerdict AllowScope() { return ScopeVerdict{true, {}}; }

// The suite's own products under each maker's key.
constexpr std::array<std::string_view, 4> kNuvProducts = {"DRAVINSEL", "NUVGPRS", "NUVDIAG", "ZORAREVURIRAZUV"};
constexpr std::array<std::string_view, 2> kVelmoranProducts = {"DVMULTIMEDIA", "COMM"};

struct FileType {
  std::string_view extension;  // upper case
  std::string_view progId;
};
constexpr std::array<FileType, 2> kFileTypes = {{{".NUVGPRS", "NUVGPRSConn"}, {".NUVLNK", "NUVGPRSLink"}}};

bool NamedIn(std::string_view name, const auto& list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// An extension key is ours to remove while nobody else's ProgID is in it.
ScopeVerdict CheckFileTypeOwner(const FileType& type, std::string_view subKey) {
  const std::string progId = plat::RegKey::Open(plat::HKeyClassesRoot, subKey).GetString("", "");
  if (progId.empty() || plat::AnsiEqualNoCase(progId, type.progId)) return AllowScope();
  return RefuseScope("the file type belongs to " + progId);
}

}  // namespace

// Comparing whole names keeps /a/bc out of /a/b, which a comparison of the text would let in. The
// folder itself does not count as inside, with or without a trailing separator, and an empty outer
// folder holds nothing.
bool IsStrictlyInside(const fs::path& inner, const fs::path& outer) {
  if (outer.empty()) return false;
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator of the outer folder
    if (i == inner.end() || *i != *o) return false;
  }
  for (; i != inner.end(); ++i) {
    if (!i->empty()) return true;
  }
  return false;
}

// The last name is not resolved, so a link can be named as the thing to remove; only the way to it
// must be free of links. The root alone and a path with a trailing separator are refused.
bool IsCanonicalPath(std::string_view text) {
  if (text.size() < 2 || text.front() != '/' || text.back() == '/') return false;
  if (text.find('\0') != std::string_view::npos || text.find("//") != std::string_view::npos) return false;
  const fs::path path{std::string(text)};
  for (const fs::path& name : path.relative_path()) {
    if (name == "." || name == ".." || name.empty()) return false;
  }
  // The folder that holds it resolves to itself: no link on the way. Names
  // that do not exist yet cannot be links.
  fs::path existing = path.parent_path();
  std::error_code ec;
  // For /a/b/c/d with c missing, the walk stops at /a/b and that folder is resolved. A dangling
  // link counts as existing here, because symlink_status does not follow it; resolving it then
  // fails and the path is refused.
  while (!existing.empty() && existing != existing.root_path() && !fs::exists(fs::symlink_status(existing, ec))) {
    existing = existing.parent_path();
  }
  const fs::path resolved = fs::canonical(existing, ec);
  return !ec && resolved == existing;
}

CRemovalScope::CRemovalScope(fs::path installFolder, std::vector<fs::path> insideFolders, std::vector<fs::path> keptFiles,
                             std::vector<uid_t> owners)
    : owners_(std::move(owners)) {
  // An empty install folder stays empty and so matches nothing in FolderOf.
  if (!installFolder.empty()) installFolder_ = CanonicalOrGiven(installFolder);
  for (const fs::path& folder : insideFolders) {
    if (!folder.empty()) insideFolders_.push_back(CanonicalOrGiven(folder));
  }
  for (const fs::path& file : keptFiles) {
    // Only the folder of a kept file is resolved, so the file need not exist and keeps its own
    // name.
    if (file.has_filename()) keptFiles_.push_back(CanonicalOrGiven(file.parent_path()) / file.filename());
  }
}

CRemovalScope CRemovalScope::ForSuite(const fs::path& installFolder) {
  // The program's own folder's parent (Location::Install) is not among
  // them: only the recorded install folder is the product's.
  std::vector<fs::path> inside;
  for (plat::Location location : {plat::Location::UserData, plat::Location::CommonData, plat::Location::UserConfig,
                                  plat::Location::MachineConfig, plat::Location::Temp}) {
    // The locations are asked for one by one, so one that fails does not cost the others.
    try {
      inside.push_back(plat::LocationPath(location));
    } catch (const std::system_error&) {
      // A location the system cannot give holds nothing of ours.
    }
  }
  std::vector<fs::path> kept;
  try {
    for (plat::HKey root : {plat::HKeyCurrentUser, plat::HKeyLocalMachine, plat::HKeyClassesRoot})
      kept.push_back(plat::RegistryHiveFile(root));
    kept.push_back(plat::RestartMovesListPath());
  } catch (const std::system_error&) {
  }
  // Files of the administrator and of the running user may be removed. When both are the same
  // user, the list has one entry.
  std::vector<uid_t> owners{plat::MachineAdministratorUid()};
  if (::geteuid() != owners.front()) owners.push_back(::geteuid());
  return CRemovalScope(installFolder, std::move(inside), std::move(kept), std::move(owners));
}

// For a kept file named hive this covers hive and hive-1 in the same folder, but not hive2: a
// longer name counts only when a hyphen follows.
bool CRemovalScope::IsKeptFile(const fs::path& path) const {
  for (const fs::path& kept : keptFiles_) {
    if (path.parent_path() != kept.parent_path()) continue;
    const std::string name = path.filename().string();
    const std::string keptName = kept.filename().string();
    if (name == keptName || (name.size() > keptName.size() && name.compare(0, keptName.size(), keptName) == 0 &&
                             name[keptName.size()] == '-'))
      return true;
  }
  return false;
}

// An empty list of owners means that no owner is checked, not that none is allowed.
bool CRemovalScope::OwnerAllowed(uid_t uid) const {
  return owners_.empty() || std::find(owners_.begin(), owners_.end(), uid) != owners_.end();
}

// The install folder may itself be removed, but of the other folders only what lies in them, so
// that the temporary folder, say, is never a target. An empty result means outside.
fs::path CRemovalScope::FolderOf(const fs::path& path) const {
  if (!installFolder_.empty() && (path == installFolder_ || IsStrictlyInside(path, installFolder_)))
    return installFolder_;
  for (const fs::path& folder : insideFolders_) {
    if (IsStrictlyInside(path, folder)) return folder;
  }
  return {};
}

ScopeVerdict CRemovalScope::CheckPath(std::string_view text) const {
  if (!IsCanonicalPath(text)) return RefuseScope("not an absolute canonical path");
  const fs::path path{std::string(text)};
  if (FolderOf(path).empty()) return RefuseScope("outside the product's folders");
  if (IsKeptFile(path)) return RefuseScope("the system's own file");
  // lstat looks at a link itself and not at its target, so it is the owner of the link that
  // counts. A path that does not exist has no owner to check and passes.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !OwnerAllowed(st.st_uid)) return RefuseScope("another owner's file");
  return AllowScope();
}

ScopeVerdict CRemovalScope::CheckKey(std::uint32_t root, std::string_view subKey, std::uint16_t kind,
                                     std::string_view valueName) const {
  if (subKey.empty() || subKey.front() == '\\' || subKey.back() == '\\' ||
      subKey.find("\\\\") != std::string_view::npos || subKey.find('\0') != std::string_view::npos)
    return RefuseScope("not a key name");
  // From here on the names are in upper case and none is empty, which the tests above have made
  // sure of.
  const std::vector<std::string> names = KeyNames(subKey);
  switch (root) {
    case kScriptRootUser:
    case kScriptRootMachine: {
      for (std::string_view maker : {std::string_view("NUV"), std::string_view("VELMORAN")}) {
        if (!StartsWithNames(names, {"SOFTWARE", maker})) continue;
        // The third name decides, and everything below it goes with it:
        // SOFTWARE\NUV\NUVGPRS\Install is allowed because of NUVGPRS.
        if (names.size() >= 3) {
          const bool ours = maker == "NUV" ? NamedIn(names[2], kNuvProducts) : NamedIn(names[2], kVelmoranProducts);
          return ours ? AllowScope() : RefuseScope("another product's key");
        }
        if (kind == kScriptCreateRegKey) return AllowScope();  // the maker key, only when empty
        return RefuseScope("the maker's whole key");
      }
      if (root == kScriptRootMachine) {
        // This is a prefix, so keys below the entry are allowed too.
        if (StartsWithNames(names, {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "UNINSTALL", "DRAVINSEL"}))
          return AllowScope();
        // The key of the shared counts belongs to all programs, so only a single value in it may
        // be touched. Its value name is the path of the counted file, which has to pass the same
        // check as a file to be removed.
        if (kind == kScriptCreateRegValue && names.size() == 5 &&
            StartsWithNames(names, {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "SHAREDDLLS"})) {
          if (const ScopeVerdict file = CheckPath(valueName); !file)
            return RefuseScope("the count of a file outside the product (" + file.reason + ")");
          return AllowScope();
        }
      }
      return RefuseScope("outside the product's keys");
    }
    case kScriptRootClasses:
      for (const FileType& type : kFileTypes) {
        if (names.front() != type.extension) continue;
        // The extension key itself names its ProgID; below it (ShellNew)
        // is what the deployer writes whoever owns the extension.
        return names.size() == 1 ? CheckFileTypeOwner(type, subKey) : AllowScope();
      }
      // Keys named after one of the ProgIDs, and whatever is below them, are allowed without
      // asking for an owner.
      for (const FileType& type : kFileTypes) {
        if (names.front() == plat::AnsiUpper(type.progId)) return AllowScope();
      }
      return RefuseScope("outside the product's file types");
    default: return RefuseScope("a root the product never writes");
  }
}

}  // namespace uninstaller
