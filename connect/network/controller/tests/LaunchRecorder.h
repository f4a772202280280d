#pragma once
// A program that stands in for one the connection manager starts: a shell
// script that writes the arguments it was given, each ended by a zero
// byte, into a file of its own beside it (written whole, then renamed).
// The test waits for that file: the program runs in its own process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nuvgprs::controllertest {

class LaunchRecorder {
 public:
  // The program `name` in `folder`.
  LaunchRecorder(const std::filesystem::path& folder, const std::string& name)
      : program_(folder / name), record_(folder / (name + ".args")) {
    std::filesystem::create_directories(folder);
    std::ofstream script(program_);
    script << "#!/bin/sh\n"
           << "out='" << record_.string() << "'\n"
           << "for word in \"$@\"; do printf '%s\\0' \"$word\"; done > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
    script.close();
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  [[nodiscard]] const std::filesystem::path& program() const { return program_; }

  // The arguments of the one start, once it has written them; none when no
  // start came within a generous wait (the machine may be loaded).
  std::optional<std::vector<std::string>> WaitForArguments() {
    for (int i = 0; i < 600 && !std::filesystem::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!std::filesystem::exists(record_)) return std::nullopt;
    std::ifstream in(record_, std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (std::getline(in, word, '\0')) words.push_back(word);
    std::filesystem::remove(record_);
    return words;
  }
  // Whether a start came: only meaningful after something else that
  // happened later was seen (the recorder is never started late by itself).
  [[nodiscard]] bool Started() const { return std::filesystem::exists(record_); }

 private:
  std::filesystem::path program_;
  std::filesystem::path record_;
};

}  // namespace nuvgprs::controllertest
