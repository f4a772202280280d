#pragma once
// Reading what the gammu command prints, for the tests that check our
// drivers and the simulator against it: its lines, the sections of a batch
// run, and its "Key        : value" fields.
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace gammuout {

// The lines of `text`, each without a trailing carriage return.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The output of each command of a batch run, by the command's text.
inline std::map<std::string, std::vector<std::string>> BatchSections(const std::string& output) {
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string>* current = nullptr;
  for (const std::string& line : Lines(output)) {
    const std::size_t command = line.find("\" - command ");
    if (line.starts_with("Executing batch") && command != std::string::npos) {
      current = &sections[line.substr(line.find(": ", command) + 2)];
    } else if (line.starts_with("------")) {
      current = nullptr;
    } else if (current) {
      current->push_back(line);
    }
  }
  return sections;
}

// "Key        : value" (value with its quotes removed); false for other lines.
inline bool Field(const std::string& line, std::string& key, std::string& value) {
  const std::size_t colon = line.find(" : ");
  if (colon == std::string::npos) return false;
  key = line.substr(0, line.find_last_not_of(' ', colon) + 1);
  value = line.substr(colon + 3);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return true;
}

// Every field of `lines`, a later one of the same key winning.
inline std::map<std::string, std::string> Fields(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> fields;
  std::string key;
  std::string value;
  for (const std::string& line : lines) {
    if (Field(line, key, value)) fields[key] = value;
  }
  return fields;
}

// Every field of a whole output.
inline std::map<std::string, std::string> Fields(const std::string& output) { return Fields(Lines(output)); }

}  // namespace gammuout
