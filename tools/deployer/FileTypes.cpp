/*
 * Reads the deployer's first argument as a command, and writes or deletes the classes-root entries
 * of the types in kDeployerFileTypes. Registering and unregistering walk that same table, so a row
 * added there is handled by both. Registering a type is a chain of writes that stops at the first
 * failed one it checks and leaves the earlier ones in place.
 */
#include "tools/deployer/FileTypes.h"

#include "platform/registry/RegKey.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/registry/Registry.h"

namespace deployer {
namespace {

bool SetClassesDefault(const std::string& key, const std::string& value) {
  plat::RegKey created = plat::RegKey::Create(plat::HKeyClassesRoot, key);
  return created && created.SetString("", value) == plat::err::Success;
}

void RegisterOneType(const FileType& type, const std::string& program, const std::string& description) {
  const std::string progId = type.progId;
  // The ProgID and its open command are written before the extension is pointed at them, so a
  // failure here does not leave a new link to a ProgID without a command.
  if (!SetClassesDefault(progId, description)) return;
  if (!SetClassesDefault(plat::Format("%s\\shell\\open\\%s", progId, "command"), "\"" + program + "\" \"%1\"")) return;
  plat::RegKey extension = plat::RegKey::Create(plat::HKeyClassesRoot, type.extension);
  if (!extension) return;
  const std::string owner = extension.GetString("", "");
  // With another owner only the default value is left alone; the icon and the ShellNew entry are
  // still written.
  if (owner.empty() || owner == progId) {
    if (extension.SetString("", progId) != plat::err::Success) return;
  }
  if (!SetClassesDefault(progId + "\\DefaultIcon", program + plat::Format(",%d", type.icon))) return;
  (void)plat::RegKey::Create(plat::HKeyClassesRoot, std::string(type.extension) + "\\ShellNew").SetString("NullFile", "");
}

}  // namespace

DeployerCommand ParseDeployerCommand(const std::vector<std::string>& arguments) {
  DeployerCommand command;
  // No word, or an empty first one, leaves Kind::None. A word that is neither switch becomes the
  // path, and whether such a file exists is not asked here.
  if (arguments.empty() || arguments.front().empty()) return command;
  const std::string& word = arguments.front();
  if (plat::AnsiEqualNoCase(word, "unregister")) {
    command.kind = DeployerCommand::Kind::Unregister;
  } else if (plat::AnsiEqualNoCase(word, "register")) {
    command.kind = DeployerCommand::Kind::Register;
  } else {
    command.kind = DeployerCommand::Kind::File;
    command.path = word;
  }
  return command;
}

void RegisterFileTypes(const std::filesystem::path& program, const std::function<std::string(unsigned)>& describe) {
  for (const FileType& type : kDeployerFileTypes) RegisterOneType(type, program.string(), describe(type.descriptionId));
}

void UnregisterFileTypes() {
  for (const FileType& type : kDeployerFileTypes) {
    // The owner has to be read before anything is deleted. It decides about the extension only;
    // the ProgID goes in either case.
    const std::string owner = plat::RegKey::Open(plat::HKeyClassesRoot, type.extension).GetString("", "");
    // An extension another program took over since stays with it.
    if (owner == type.progId) (void)plat::RegDeleteTree(plat::HKeyClassesRoot, type.extension);
    (void)plat::RegDeleteTree(plat::HKeyClassesRoot, type.progId);
  }
}

}  // namespace deployer
