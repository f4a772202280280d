#pragma once
// Helpers of the skin tests: pictures written by PIL (an independent
// encoder), skin files packed from a folder, and the built-in skin's
// entries as the program carries them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/skin/SkinPackage.h"
#include "testing/OracleProcess.h"

namespace skintest {

inline constexpr const char* kSkinPython = "/usr/bin/python3";

// Runs a Python script with PIL; the test fails with its error output when it does not end with 0.
inline std::string RunSkinPython(const std::string& script, const std::vector<std::string>& args,
                                 const std::filesystem::path& scratch) {
  const auto file = scratch / "script.py";
  nuvtest::WriteWholeFile(file, script.data(), script.size());
  std::vector<std::string> argv{kSkinPython, file.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  const nuvtest::OracleRun run = nuvtest::RunOracle(argv, scratch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

inline std::string PackSkinFolder(const std::filesystem::path& folder, const std::string& description) {
  std::vector<plat::SkinPackageEntry> entries{{"skin.txt", nuvtest::ReadWholeFile(folder / description)}};
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string name = file.path().filename().string();
    if (name != description && plat::IsSkinPictureName(name)) entries.push_back({name, nuvtest::ReadWholeFile(file.path())});
  }
  return plat::WriteSkinPackage(entries);
}

inline std::span<const std::uint8_t> SkinBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace skintest
