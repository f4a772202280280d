/*
 * Cuts and joins path text without consulting the file system. SplitPath does the cutting, and
 * ChangeExtension builds on it.
 */
#include "platform/files/PathNames.h"

#include <algorithm>

namespace plat {

std::string ToSlashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  std::string out(folder);
  // With no folder the result is relative, even for a name given as "/x", whose leading slashes
  // are already gone.
  if (out.empty()) return std::string(name);
  if (name.empty()) return out;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.folder = std::string(path.substr(0, nameStart));
  const std::string_view file = path.substr(nameStart);
  const std::size_t dot = file.rfind('.');
  // The last dot starts the extension: "a/b.tar.gz" becomes "a/", "b.tar" and ".gz". The dot == 0
  // test covers ".profile" and "."; ".." needs its own test because its last dot is at index 1.
  if (dot == std::string_view::npos || dot == 0 || file == "..") {
    parts.name = std::string(file);
    return parts;
  }
  parts.name = std::string(file.substr(0, dot));
  parts.extension = std::string(file.substr(dot));
  return parts;
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
  const PathParts parts = SplitPath(path);
  std::string out = parts.folder + parts.name;
  if (extension.empty()) return out;
  if (extension.front() != '.') out += '.';
  out += extension;
  return out;
}

}  // namespace plat
