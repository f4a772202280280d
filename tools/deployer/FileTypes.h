#pragma once
// The deployer's command line and the shell file types of the connection
// manager's export files, which it registers so that a double-clicked file
// opens with it:
//
//   extension   description (string)              ProgID        icon
//   ".nuvgprs"  105 "Connection profile"          "NUVGPRSConn" 0
//   ".nuvlnk"   106 "Shortcut with connection"    "NUVGPRSLink" 1
//
// Registering writes, under the classes root, the ProgID's description,
// its "shell\open\command" (the program in double quotes, a blank and "%1"
// in double quotes), its "DefaultIcon" ("<program>,<index>") and the
// extension's "ShellNew" value "NullFile"; the extension's own default
// value is set only when it is missing, empty or already ours: an
// extension another program owns keeps its owner. Unregistering deletes
// our two ProgIDs, and an extension only while it is still ours.
// A failure ends the registration of that type silently.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace deployer {

struct DeployerCommand {
  enum class Kind { None, Register, Unregister, File };
  Kind kind = Kind::None;
  std::string path;  // for File
};

// The first word, compared without regard to case.
[[nodiscard]] DeployerCommand ParseDeployerCommand(const std::vector<std::string>& arguments);

struct FileType {
  const char* extension;
  unsigned descriptionId;
  const char* progId;
  int icon;
};
inline constexpr FileType kDeployerFileTypes[] = {
    {".nuvgprs", 105, "NUVGPRSConn", 0},
    {".nuvlnk", 106, "NUVGPRSLink", 1},
};

// `describe` gives the description string of an id.
void RegisterFileTypes(const std::filesystem::path& program, const std::function<std::string(unsigned)>& describe);
void UnregisterFileTypes();

}  // namespace deployer
