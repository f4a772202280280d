#pragma once
// What the desktop says about programs and documents, read from the
// freedesktop.org files the way the shell's file associations are asked on
// the original system: the user's default application of a MIME type
// (mimeapps.list, defaults.list, mimeinfo.cache, in the order xdg-mime
// reads them), the desktop entries (".desktop" files below the data
// folders' "applications"), a file name's MIME type from the shared MIME
// database's glob patterns ("mime/globs2"), a program found on PATH, and an
// icon name's picture in the icon theme ("hicolor") or among the pixmaps.
//
// Folders: XDG_CONFIG_HOME (~/.config) then XDG_CONFIG_DIRS (/etc/xdg) for
// mimeapps.list; XDG_DATA_HOME (~/.local/share) then XDG_DATA_DIRS
// (/usr/local/share:/usr/share) for the rest. Nothing here writes.
//
// Failure modes: every lookup answers "none" (empty or nullopt) for a file
// that is missing, unreadable or malformed; a line it does not understand
// is skipped. Files above 1 MiB (4 MiB for globs2 and mimeinfo.cache) are
// not read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

[[nodiscard]] std::vector<std::filesystem::path> XdgConfigFolders();
[[nodiscard]] std::vector<std::filesystem::path> XdgDataFolders();

// The desktop entry id ("firefox.desktop") of the default application of
// `mimeType`, empty when none is set.
[[nodiscard]] std::string DefaultApplicationFor(std::string_view mimeType);

struct DesktopEntry {
  std::string id;
  std::filesystem::path file;
  std::string name;
  std::string exec;     // the Exec line as stored (unescaped)
  std::string tryExec;
  std::string icon;     // an icon name or an absolute path
};

// The entry of an id, from the first data folder that has it.
[[nodiscard]] std::optional<DesktopEntry> FindDesktopEntry(std::string_view id);
// An entry whose Exec (or TryExec) program is `program`: the same path, or
// the same file name when the entry names its program without a folder.
[[nodiscard]] std::optional<DesktopEntry> FindDesktopEntryForProgram(const std::filesystem::path& program);

// The words of an Exec line, quoting undone, field codes (%f, %U ...)
// dropped and "%%" read as "%". Empty for an unclosed quote.
[[nodiscard]] std::vector<std::string> SplitDesktopExec(std::string_view exec);

// The MIME type the glob patterns give a file name (the heaviest match,
// case-sensitive patterns first), empty when none.
[[nodiscard]] std::string MimeTypeOfFileName(std::string_view fileName);

// The desktop's web browser as xdg-open chooses it: the program of the
// default application for web pages ("text/html"); none when no default is
// set or its program is not there.
[[nodiscard]] std::optional<std::filesystem::path> DefaultWebBrowser();

// `program` itself when it holds a slash, else the first executable file of
// that name in PATH's folders.
[[nodiscard]] std::optional<std::filesystem::path> FindProgramOnPath(std::string_view program);
[[nodiscard]] bool IsExecutableFile(const std::filesystem::path& path);

// The picture file of an icon: an absolute path as it is (when it exists);
// a name looked up in the "hicolor" theme (the size asked for first, then
// "scalable" and the other sizes) and in the data folders' "pixmaps".
[[nodiscard]] std::optional<std::filesystem::path> FindIconFile(std::string_view icon, int size);

}  // namespace plat
