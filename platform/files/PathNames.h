#pragma once
// Path text helpers for callers written against Windows paths (pure
// functions, no file system access).
//
// Paths read from files, registry values and peers may use '\' as their
// separator ("Profiles\Profile_1.dvz"); ToSlashes turns them into '/'. The
// other helpers work on '/' only, so that a '\' in a real Linux file name is
// never split: convert first where the text came from Windows-minded input.
#include <string>
#include <string_view>

namespace plat {

// Every '\' turned into '/'.
[[nodiscard]] std::string ToSlashes(std::string_view path);

// `folder` and `name` with exactly one '/' between them; either may be empty.
[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view name);

// A path cut into its folder (with its trailing '/'), its name without the
// extension, and the extension (with its '.'): folder + name + extension
// gives the path back. A name that starts with its only dot (".profile") has
// no extension.
struct PathParts {
  std::string folder;
  std::string name;
  std::string extension;
};
[[nodiscard]] PathParts SplitPath(std::string_view path);

// The path with its extension replaced by `extension` (given with or without
// its dot; empty removes it), or added when it had none.
[[nodiscard]] std::string ChangeExtension(std::string_view path, std::string_view extension);

}  // namespace plat
