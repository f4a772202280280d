#pragma once
// The string-table ids a folder's code shows or traces, found in its source
// text, so that a test can prove each one has its text in the program: a
// message box, a trace or a message's status text whose id has no text
// would reach the user (or the trace) empty.
//
//   for (const nuvtest::TextIdUse& use : nuvtest::FindTextIdUses(folder))
//     for (std::uint32_t id : use.ids) EXPECT_TRUE(plat::LoadResourceString(id)) << use.Where();
//
// A use is the id argument of MessageBoxRes, TraceRes, LogTraceRes and
// LogTraceResError, the value given to a statusTextId, and the one argument
// of the string loaders (LoadString, LoadResourceString, LoadContactString,
// LoadMessageString). The argument is
// a number or a constant (`kName`, `devtext::kName`): a constant is looked up
// among the `kName = <number>` definitions of the folder, first in the file
// itself and its header or source, then in the scope the name is qualified
// with, then anywhere when all definitions agree. An argument that is a
// variable (the id parameter of a wrapper) is not a use; a constant that
// cannot be told apart is reported with no ids and `unresolved` set.
// Files under a "tests" folder are skipped; 0 (no text) is not an id.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace nuvtest {

struct TextIdUse {
  std::filesystem::path file;
  int line = 0;
  std::string argument;
  std::vector<std::uint32_t> ids;
  bool unresolved = false;
  [[nodiscard]] std::string Where() const { return file.string() + ":" + std::to_string(line) + " " + argument; }
};

[[nodiscard]] std::vector<TextIdUse> FindTextIdUses(const std::filesystem::path& folder);

// What is wrong with the uses, one line each: an id that cannot be told
// from the source, or one without a text in the program's string tables.
// Every id found is added to `seen`.
[[nodiscard]] std::vector<std::string> TextIdProblems(const std::vector<TextIdUse>& uses,
                                                      std::set<std::uint32_t>& seen);

}  // namespace nuvtest
