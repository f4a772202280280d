#pragma once
// Reads a whole text file and gives it to a format's parser, T::Parse(text,
// error), for the file formats of the simulator (scenarios, dialogues).
//
// Failure modes: nullopt with "cannot read <file>" in *error when the file
// cannot be read; otherwise what the parser gives.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/FileContent.h"

namespace nuvtest {

template <class T>
[[nodiscard]] std::optional<T> ParseFile(const std::filesystem::path& file, std::string* error) {
  std::string text;
  if (!plat::ReadWholeFile(file, text)) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  return T::Parse(text, error);
}

}  // namespace nuvtest
