#include "tools/uninstaller/RemovalScope.h"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "platform/files/Locations.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/StringUtil.h"
#include "tools/uninstaller/ScriptRecord.h"

namespace uninstaller {
namespace fs = std::filesystem;
namespace {

fs::path CanonicalOrGiven(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  return ec ? folder.lexically_normal() : canonical;
}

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

}  // namespace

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
  while (!existing.empty() && existing != existing.root_path() && !fs::exists(fs::symlink_status(existing, ec))) {
    existing = existing.parent_path();
  }
  const fs::path resolved = fs::canonical(existing, ec);
  return !ec && resolved == existing;
}

CRemovalScope::CRemovalScope(fs::path installFolder, std::vector<fs::path> insideFolders) {
  if (!installFolder.empty()) installFolder_ = CanonicalOrGiven(installFolder);
  for (const fs::path& folder : insideFolders) {
    if (!folder.empty()) insideFolders_.push_back(CanonicalOrGiven(folder));
  }
}

CRemovalScope CRemovalScope::ForSuite(const fs::path& installFolder) {
  std::vector<fs::path> inside;
  for (plat::Location location : {plat::Location::Install, plat::Location::UserData, plat::Location::CommonData,
                                  plat::Location::UserConfig, plat::Location::MachineConfig, plat::Location::Temp}) {
    try {
      inside.push_back(plat::LocationPath(location));
    } catch (const std::system_error&) {
      // A location the system cannot give holds nothing of ours.
    }
  }
  return CRemovalScope(installFolder, std::move(inside));
}

ScopeVerdict CRemovalScope::CheckPath(std::string_view text) const {
  if (!IsCanonicalPath(text)) return RefuseScope("not an absolute canonical path");
  const fs::path path{std::string(text)};
  if (!installFolder_.empty() && (path == installFolder_ || IsStrictlyInside(path, installFolder_)))
    return AllowScope();
  for (const fs::path& folder : insideFolders_) {
    if (IsStrictlyInside(path, folder)) return AllowScope();
  }
  return RefuseScope("outside the product's folders");
}

ScopeVerdict CRemovalScope::CheckKey(std::uint32_t root, std::string_view subKey, std::uint16_t kind) const {
  if (subKey.empty() || subKey.front() == '\\' || subKey.back() == '\\' ||
      subKey.find("\\\\") != std::string_view::npos || subKey.find('\0') != std::string_view::npos)
    return RefuseScope("not a key name");
  const std::vector<std::string> names = KeyNames(subKey);
  switch (root) {
    case kScriptRootUser:
    case kScriptRootMachine: {
      for (std::string_view maker : {std::string_view("NUV"), std::string_view("VELMORAN")}) {
        if (!StartsWithNames(names, {"SOFTWARE", maker})) continue;
        if (names.size() >= 3) return AllowScope();
        if (kind == kScriptCreateRegKey) return AllowScope();  // the maker key, only when empty
        return RefuseScope("the maker's whole key");
      }
      if (root == kScriptRootMachine) {
        if (StartsWithNames(names, {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "UNINSTALL", "DRAVINSEL"}))
          return AllowScope();
        if (kind == kScriptCreateRegValue && names.size() == 5 &&
            StartsWithNames(names, {"SOFTWARE", "MICROSOFT", "WINDOWS", "CURRENTVERSION", "SHAREDDLLS"}))
          return AllowScope();
      }
      return RefuseScope("outside the product's keys");
    }
    case kScriptRootClasses:
      for (std::string_view own : {".NUVGPRS", ".NUVLNK", "NUVGPRSCONN", "NUVGPRSLINK"}) {
        if (names.front() == own) return AllowScope();
      }
      return RefuseScope("outside the product's file types");
    default: return RefuseScope("a root the product never writes");
  }
}

}  // namespace uninstaller
