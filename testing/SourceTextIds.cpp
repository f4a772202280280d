/*
 * Loads a folder's sources into memory, indexes the k-constants defined with plain numbers, and
 * runs regular expressions over the same texts to find where text ids are used. Each literal or
 * constant found there is looked up in that index, giving one value or none. The uses then go to a
 * separate check that loads each id and words the failures. Matching is textual, so comments and
 * string literals are searched like code.
 */
#include "testing/SourceTextIds.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/resources/ResourceTable.h"

namespace nuvtest {
namespace fs = std::filesystem;
namespace {

struct Definition {
  fs::path file;
  std::string scope;  // the namespace, class or struct last opened before it
  std::uint32_t value = 0;
};

struct Source {
  fs::path file;
  std::string text;
};

std::vector<Source> ReadSources(const fs::path& folder) {
  std::vector<Source> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == "tests") {
      // The continue alone would skip only the folder's own entry; this keeps the iterator from
      // entering it.
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out.push_back(Source{it->path(), text.str()});
  }
  // Directory iteration has no fixed order; sorting by path keeps reports the same from run to
  // run.
  std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.file < b.file; });
  return out;
}

std::multimap<std::string, Definition> Definitions(const std::vector<Source>& sources) {
  // A semicolon before the brace stops the match, so a forward declaration such as class Foo;
  // opens no scope, while a base list may stand in between.
  static const std::regex kScope(R"(\b(?:namespace|class|struct)\s+([A-Za-z_][A-Za-z0-9_]*)[^;{]*\{)");
  // Only decimal literals count: kName = 12; is indexed, but 0x10 or kBase + 1 is not. The comma
  // lets enumerators in.
  static const std::regex kConstant(R"(\b(k[A-Za-z0-9_]+)\s*=\s*(\d+)\s*[;,])");
  std::multimap<std::string, Definition> out;
  for (const Source& s : sources) {
    std::vector<std::pair<std::size_t, std::string>> scopes;
    for (auto m = std::sregex_iterator(s.text.begin(), s.text.end(), kScope); m != std::sregex_iterator(); ++m) {
      scopes.emplace_back(static_cast<std::size_t>(m->position(0)), (*m)[1].str());
    }
    for (auto m = std::sregex_iterator(s.text.begin(), s.text.end(), kConstant); m != std::sregex_iterator(); ++m) {
      const auto at = static_cast<std::size_t>(m->position(0));
      std::string scope;
      // Scopes are in text order, so the last one starting before the constant wins: with scopes
      // at 10 and 50, a constant at 30 gets the first and one at 80 the second.
      for (const auto& [where, name] : scopes) {
        if (where > at) break;
        scope = name;
      }
      out.emplace((*m)[1].str(), Definition{s.file, scope, static_cast<std::uint32_t>(std::stoul((*m)[2].str()))});
    }
  }
  return out;
}

std::set<std::uint32_t> Values(const std::vector<const Definition*>& defs) {
  std::set<std::uint32_t> out;
  for (const Definition* d : defs) out.insert(d->value);
  return out;
}

// The values `argument` may have in `file`; empty when it cannot be told.
std::set<std::uint32_t> Resolve(const std::string& argument, const fs::path& file,
                                const std::multimap<std::string, Definition>& defs) {
  if (std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {static_cast<std::uint32_t>(std::stoul(argument))};
  }
  const std::size_t colon = argument.rfind("::");
  const std::string name = colon == std::string::npos ? argument : argument.substr(colon + 2);
  std::string qualifier = colon == std::string::npos ? std::string() : argument.substr(0, colon);
  // A definition holds a single scope name, so only the innermost qualifier can match:
  // a::devtext::kName is looked up under devtext.
  if (const std::size_t inner = qualifier.rfind("::"); inner != std::string::npos) qualifier = qualifier.substr(inner + 2);
  std::vector<const Definition*> all;
  for (auto [it, end] = defs.equal_range(name); it != end; ++it) all.push_back(&it->second);
  const auto pick = [&](auto&& keep) {
    std::vector<const Definition*> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), keep);
    return out;
  };
  if (!qualifier.empty()) {
    const std::set<std::uint32_t> scoped = Values(pick([&](const Definition* d) { return d->scope == qualifier; }));
    // Values are counted, not definitions, so repeats of the same number still resolve. Two
    // different numbers end the search as unresolved; only a scope without the name falls through
    // to the whole folder.
    if (!scoped.empty()) return scoped.size() == 1 ? scoped : std::set<std::uint32_t>{};
  } else {
    // Without extensions dir/a.cpp and dir/a.h compare equal, so a constant of the file or its
    // counterpart goes before a namesake elsewhere.
    fs::path stem = file;
    stem.replace_extension();
    const std::set<std::uint32_t> near = Values(pick([&](const Definition* d) {
      fs::path other = d->file;
      other.replace_extension();
      return other == stem;
    }));
    if (!near.empty()) return near.size() == 1 ? near : std::set<std::uint32_t>{};
  }
  const std::set<std::uint32_t> any = Values(all);
  return any.size() == 1 ? any : std::set<std::uint32_t>{};
}

}  // namespace

std::vector<TextIdUse> FindTextIdUses(const fs::path& folder) {
  const std::vector<Source> sources = ReadSources(folder);
  const std::multimap<std::string, Definition> defs = Definitions(sources);
  // Group 1 is the id in each pattern. It must be a bare name or number up to the next delimiter,
  // so an expression does not match. The \b before TraceRes keeps that pattern off LogTraceRes,
  // whose id comes one argument later.
  static const std::regex kUses[] = {
      std::regex(R"(MessageBoxRes\(\s*([A-Za-z0-9_:]+)\s*[,)])"),
      std::regex(R"(\bTraceRes\(\s*[^,()]+,\s*[^,()]+,\s*([A-Za-z0-9_:]+)\s*[,)])"),
      std::regex(R"(LogTraceRes(?:Error)?\(\s*[^,]+,\s*[^,()]+,\s*[^,()]+,\s*([A-Za-z0-9_:]+)\s*[,)])"),
      std::regex(R"(statusTextId\s*=\s*([A-Za-z0-9_:]+)\s*;)"),
      std::regex(R"(\bLoad(?:Contact|Message|Resource)?String\(\s*([A-Za-z0-9_:]+)\s*\))"),
  };
  std::vector<TextIdUse> out;
  for (const Source& s : sources) {
    for (const std::regex& use : kUses) {
      for (auto m = std::sregex_iterator(s.text.begin(), s.text.end(), use); m != std::sregex_iterator(); ++m) {
        const std::string argument = (*m)[1].str();
        const std::size_t colon = argument.rfind("::");
        const std::string name = colon == std::string::npos ? argument : argument.substr(colon + 2);
        const bool number = std::isdigit(static_cast<unsigned char>(name.front())) != 0;
        // A constant needs k and then a capital, so kName passes while kind or id is taken for a
        // variable.
        if (!number && (name.size() < 2 || name[0] != 'k' || !std::isupper(static_cast<unsigned char>(name[1])))) {
          continue;  // a variable: the wrapper's own parameter
        }
        TextIdUse found;
        found.file = s.file;
        found.line = static_cast<int>(std::count(s.text.begin(), s.text.begin() + m->position(0), '\n')) + 1;
        found.argument = argument;
        const std::set<std::uint32_t> values = Resolve(argument, s.file, defs);
        found.unresolved = values.empty();
        // Resolve gives at most one value, so ids ends up with one entry or none.
        for (const std::uint32_t v : values) {
          if (v != 0) found.ids.push_back(v);
        }
        if (!found.unresolved && found.ids.empty()) continue;  // 0: no text
        out.push_back(std::move(found));
      }
    }
  }
  return out;
}

// Ids are added to seen before they are loaded, so missing ones are in it too, and the set is
// never cleared, which lets several calls share it.
std::vector<std::string> TextIdProblems(const std::vector<TextIdUse>& uses, std::set<std::uint32_t>& seen) {
  std::vector<std::string> problems;
  for (const TextIdUse& use : uses) {
    if (use.unresolved) problems.push_back("the id of " + use.Where() + " cannot be told from the source");
    for (const std::uint32_t id : use.ids) {
      seen.insert(id);
      if (!plat::LoadResourceString(id)) problems.push_back("no text for " + std::to_string(id) + " at " + use.Where());
    }
  }
  return problems;
}

}  // namespace nuvtest
