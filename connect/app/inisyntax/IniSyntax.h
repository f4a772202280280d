#pragma once
// The syntax of the suite's INI-style text files, as both the phone manager
// and the connection manager read them. Pure functions: text in, values out.
//
//  - Lines end with CR, LF or both; blank lines are skipped, and so are
//    blanks, tabs, CR and LF at the start of a line.
//  - A line starting with "[" opens a section named by the text after "["
//    up to the last "]" of the line (the whole rest when there is none).
//    Every such line opens a new section, also when the name was seen before.
//  - A line starting with ";" is a comment.
//  - Inside a section, "key=value": the key is the text before the first
//    "=" without its trailing blanks (tabs stay); the value starts after the
//    "=" and the blanks and tabs that follow it, and ends before the first
//    tab, CR or LF. A line without "=" or with an empty value gives nothing.
//    Lines before the first section are ignored.
//  - A NUL byte never belongs in such a file (a file damaged by a crash
//    holds runs of them); it ends the line it stands in, reading goes on
//    behind it, and the result says the file was damaged.
//
// No byte-order mark is recognised: the files are ANSI text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvini {

struct IniPair {
  std::string key;  // as written in the file
  std::string value;
};

struct IniParsedSection {
  std::string name;
  std::vector<IniPair> pairs;  // in file order, repeats included
};

struct IniParseResult {
  std::vector<IniParsedSection> sections;
  std::size_t nulBytes = 0;  // NUL bytes met: the file is damaged when not 0
};

[[nodiscard]] IniParseResult ParseIniText(std::string_view text);

// What ParseIniText reads, handed over line by line without copies: for
// each section line the section's name, for each of its key lines the key
// (as written) and the value, both viewing `text`. Returns the NUL bytes met.
// A file of thousands of sections is read this way straight into its own
// store, with no second list of every pair in between.
class IniLineVisitor {
 public:
  virtual void OnSection(std::string_view name) = 0;
  virtual void OnPair(std::string_view key, std::string_view value) = 0;

 protected:
  ~IniLineVisitor() = default;
};
std::size_t VisitIniText(std::string_view text, IniLineVisitor& visitor);

// The name of a section line (one starting with "["); the line itself, as a
// plain name, for any other text.
[[nodiscard]] std::string SectionNameFromLine(std::string_view line);

// The pair of a key line; nothing for a line without "=" or with an empty
// value. Leading blanks and tabs of the line are skipped.
[[nodiscard]] std::optional<IniPair> ParseKeyLine(std::string_view line);

// How a key may be looked up: exactly, or (where a caller wants a default
// per prefix) falling back on the first stored key found inside the key
// asked for.
enum class IniLookup { Exact, Contained };

}  // namespace nuvini
