// regtool: reads, writes, deletes, exports and imports registry keys of the
// suite from the command line. The hives are those of the current data
// locations (NUV_ROOT moves them, as for every program of the suite).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/registry/RegTextFormat.h"
#include "platform/registry/Registry.h"

namespace {

// The help text states these numbers and regtool_test.cpp checks them, so they have to change
// together.
constexpr int kOk = 0;
constexpr int kRegistryFailed = 1;
constexpr int kBadInput = 2;

constexpr const char* kHelp = R"(usage:
  regtool get <key> [<name>]                 print a value ("" or no name: the default value)
  regtool set <key> <name> <type> [<data>...] write a value, creating the key
  regtool delete <key> <name>                delete a value
  regtool delete <key>                       delete a key that has no subkeys
  regtool delete --tree <key>                delete a key and everything below it
  regtool export <key>                       print a key and everything below it as text
  regtool import [<file>|-]                  read such text and write its keys and values
  regtool --help

<key> starts with its root: HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM) or
HKEY_CLASSES_ROOT (HKCR), e.g. HKCU\Software\NUV\Dravinsel\Settings. Key names
compare without regard to case.

<type> and <data> for set:
  REG_SZ, sz / REG_EXPAND_SZ, expand   one text
  REG_MULTI_SZ, multi                  one argument per item (none for an empty list)
  REG_DWORD, dword / REG_QWORD, qword  a number, decimal or 0x hex
  REG_BINARY, hex / REG_NONE, none     hex bytes: "00 01 ff", "00,01,ff" or "0001ff"

get prints texts as they are, a multi-string one item per line, numbers in
decimal and other values as hex bytes separated by commas.

Export text, read back by import:
  [HKEY_CURRENT_USER\Software\NUV]        a key, with its root; %HH stands for a
                                          control character or '%' in a key name
  @=sz:"default value"                    the default (unnamed) value
  "Name"=sz:"text"                        \\ \" \n \r \t \xHH escape in quotes
  "Path"=expand:"%HOME%/nuv"
  "List"=multi:"one","two",""             items in quotes, comma-separated, on one line
  "Count"=dword:42                        decimal
  "Big"=qword:1099511627776
  "Blob"=hex:00,01,ff                     binary
  "Odd"=hex(7):61,00                      any type number with its raw bytes: used for
                                          values the forms above cannot give exactly
Lines starting with # or ; are comments. Import checks the whole text before it
writes anything; it adds and replaces, it does not delete.

exit status: 0 done, 1 the registry refused or failed (the reason is printed),
2 bad command line or input.
)";

// Returns the exit status so that a command can report and leave in a single return statement;
// Failed does the same for registry errors.
int Usage(const std::string& problem) {
  std::cerr << "regtool: " << problem << "\n(regtool --help tells how to use it)\n";
  return kBadInput;
}

int Failed(const std::string& what, plat::ErrorCode code) {
  std::cerr << "regtool: " << what << ": " << plat::ErrorText(code);
  const std::string detail = plat::RegLastErrorText();
  // ErrorText sees only the code; what is particular to this failure comes from RegLastErrorText
  // and is added unless it would repeat the same words.
  if (!detail.empty() && detail != plat::ErrorText(code)) std::cerr << " (" << detail << ")";
  std::cerr << "\n";
  return kRegistryFailed;
}

// Copies the part after the root, so path does not depend on text. An empty path means the root
// itself, which Delete and Export check for. On false, path is left unchanged.
bool SplitKey(const std::string& text, plat::HKey* root, std::string* path) {
  std::string_view sub;
  if (!plat::RegSplitRootPath(text, root, &sub)) return false;
  *path = std::string(sub);
  return true;
}

int Get(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Usage("get takes a key and at most one value name");
  plat::HKey root = nullptr;
  std::string path;
  if (!SplitKey(args[0], &root, &path)) return Usage("not a key with a root: " + args[0]);
  const std::string name = args.size() == 2 ? args[1] : std::string();
  auto key = plat::RegKey::Open(root, path, plat::regaccess::QueryValue);
  if (!key) return Failed(args[0], key.error());
  plat::RegValueType type = 0;
  plat::RegBytes data;
  const plat::ErrorCode rc = key.Query(name, &type, &data);
  if (rc != plat::err::Success) return Failed(args[0] + " " + (name.empty() ? "(default)" : name), rc);
  std::cout << plat::regtext::ShowValue(type, data) << "\n";
  return kOk;
}

int Set(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage("set takes a key, a value name, a type and the data");
  plat::HKey root = nullptr;
  std::string path;
  if (!SplitKey(args[0], &root, &path)) return Usage("not a key with a root: " + args[0]);
  plat::RegValueType type = 0;
  if (!plat::regtext::ParseTypeName(args[2], &type)) return Usage("unknown type: " + args[2]);
  plat::RegBytes data;
  std::string problem;
  // The size check above keeps begin() + 3 within the vector; with exactly three arguments the
  // range is empty, which suits an empty list or no bytes. The data is converted before Create, so
  // a bad number leaves no new key behind.
  if (!plat::regtext::DataFromArguments(type, {args.begin() + 3, args.end()}, &data, &problem)) return Usage(problem);
  auto key = plat::RegKey::Create(root, path, plat::regaccess::SetValue);
  if (!key) return Failed(args[0], key.error());
  const plat::ErrorCode rc = key.Set(args[1], type, data);
  return rc == plat::err::Success ? kOk : Failed(args[0] + " " + args[1], rc);
}

// Takes its arguments by value because --tree is removed from the front, after which args[0] is
// the key in each form.
int Delete(std::vector<std::string> args) {
  const bool tree = !args.empty() && args[0] == "--tree";
  if (tree) args.erase(args.begin());
  if (args.empty() || args.size() > 2 || (tree && args.size() != 1)) {
    return Usage("delete takes a key and a value name, a key, or --tree and a key");
  }
  plat::HKey root = nullptr;
  std::string path;
  if (!SplitKey(args[0], &root, &path)) return Usage("not a key with a root: " + args[0]);
  // The count decides, not the text: an empty second argument still names a value and does not
  // delete the key.
  if (args.size() == 2) {
    auto key = plat::RegKey::Open(root, path, plat::regaccess::SetValue);
    if (!key) return Failed(args[0], key.error());
    const plat::ErrorCode rc = key.DeleteValue(args[1]);
    return rc == plat::err::Success ? kOk : Failed(args[0] + " " + args[1], rc);
  }
  // Comes after the value branch, so the ban does not reach values that sit directly in a root.
  if (path.empty()) return Usage("a root cannot be deleted");
  const plat::ErrorCode rc = tree ? plat::RegDeleteTree(root, path.c_str()) : plat::RegDeleteKey(root, path.c_str());
  // Without --tree, AccessDenied is taken to mean that the key has subkeys, and the message points
  // to the option.
  if (rc == plat::err::AccessDenied && !tree) {
    std::cerr << "regtool: " << args[0] << " has subkeys; delete --tree removes them too\n";
    return kRegistryFailed;
  }
  return rc == plat::err::Success ? kOk : Failed(args[0], rc);
}

// Appends the key, then its values, then each subkey by calling itself with the longer path.
// Values have to come before subkeys, since a value line belongs to the nearest key line above it.
// On an error, out keeps what was added so far; Export then drops it.
plat::ErrorCode ExportKey(const plat::RegKey& key, const std::string& fullPath, std::string& out) {
  out += plat::regtext::FormatKeyLine(fullPath) + "\n";
  plat::ErrorCode rc = plat::err::Success;
  for (std::uint32_t i = 0;; ++i) {
    plat::regtext::Value value;
    rc = key.EnumValue(i, &value.name, &value.type, &value.data);
    if (rc != plat::err::Success) break;
    out += plat::regtext::FormatValueLine(value) + "\n";
  }
  // NoMoreItems is the normal end of an enumeration; any other code stops the export, so a partial
  // read is not mistaken for a complete one.
  if (rc != plat::err::NoMoreItems) return rc;
  out += "\n";
  for (std::uint32_t i = 0;; ++i) {
    std::string name;
    rc = key.EnumSubKey(i, &name);
    if (rc != plat::err::Success) break;
    auto sub = plat::RegKey::Open(key.handle(), name, plat::regaccess::Read);
    if (!sub) return sub.error();
    if ((rc = ExportKey(sub, fullPath + "\\" + name, out)) != plat::err::Success) return rc;
  }
  return rc == plat::err::NoMoreItems ? plat::err::Success : rc;
}

int Export(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("export takes one key");
  plat::HKey root = nullptr;
  std::string path;
  if (!SplitKey(args[0], &root, &path)) return Usage("not a key with a root: " + args[0]);
  auto key = plat::RegKey::Open(root, path, plat::regaccess::Read);
  if (!key) return Failed(args[0], key.error());
  // Written as the root's long name and the path as given.
  std::string fullPath = plat::RegRootName(root);
  // One trailing backslash is dropped: "Software\NUV\" would otherwise give subkey lines with two
  // backslashes in a row, which Parse refuses.
  if (!path.empty()) fullPath += "\\" + (path.back() == '\\' ? path.substr(0, path.size() - 1) : path);
  std::string out = "# regtool export\n";
  // The text is gathered in memory first, so a failure halfway prints no partial export.
  const plat::ErrorCode rc = ExportKey(key, fullPath, out);
  if (rc != plat::err::Success) return Failed(args[0], rc);
  std::cout << out;
  // Flushing here brings a failed write to light while the exit status can still show it.
  return std::cout.flush() ? kOk : kRegistryFailed;
}

int Import(const std::vector<std::string>& args) {
  if (args.size() > 1) return Usage("import takes at most one file");
  std::string text;
  if (args.empty() || args[0] == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    // Binary mode hands the parser the bytes of the file unchanged; it copes with CRLF line ends
    // itself.
    std::ifstream in(args[0], std::ios::binary);
    if (!in) return Usage("cannot read " + args[0]);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto parsed = plat::regtext::Parse(text);
  if (!parsed.ok) {
    std::cerr << "regtool: line " << parsed.errorLine << ": " << parsed.error << " (nothing was imported)\n";
    return kBadInput;
  }
  // Keys are written in text order. A registry error ends the run at once, and what was written
  // before it stays.
  for (const auto& k : parsed.keys) {
    plat::HKey root = nullptr;
    std::string path;
    if (!SplitKey(k.path, &root, &path)) return Usage("not a key with a root: " + k.path);
    // Create runs even for a key without values, which is how an empty key survives export and
    // import.
    auto key = plat::RegKey::Create(root, path, plat::regaccess::AllAccess);
    if (!key) return Failed(k.path, key.error());
    for (const auto& v : k.values) {
      const plat::ErrorCode rc = key.Set(v.name, v.type, v.data);
      if (rc != plat::err::Success) return Failed(k.path + " " + v.name, rc);
    }
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Has to come before front(), which is undefined on an empty vector.
  if (args.empty()) return Usage("no command");
  const std::string command = args.front();
  // The commands count their arguments from the key or file, so the command word is taken off.
  args.erase(args.begin());
  // Help that was asked for goes to standard output with status 0; Usage writes to standard error
  // with status 2.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kHelp;
    return kOk;
  }
  if (command == "get") return Get(args);
  if (command == "set") return Set(args);
  if (command == "delete") return Delete(args);
  if (command == "export") return Export(args);
  if (command == "import") return Import(args);
  return Usage("unknown command: " + command);
}
