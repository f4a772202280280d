#pragma once
// Helpers shared by the file-area tests: a fresh folder per test, its own
// NUV_ROOT, and small ways to make and inspect real files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "testing/TempDir.h"

namespace filestest {

namespace fs = std::filesystem;

inline void Write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << p;
}

inline std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Names in a folder, sorted, so that tests can see stray temporaries.
inline std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test its own folder and its own NUV_ROOT inside it.
class RootedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("NUV_ROOT")) saved_ = old, hadRoot_ = true;
    fs::create_directories(root());
    setenv("NUV_ROOT", root().c_str(), 1);
    plat::ResetLocations();
  }
  void TearDown() override {
    if (hadRoot_) setenv("NUV_ROOT", saved_.c_str(), 1); else unsetenv("NUV_ROOT");
    plat::ResetLocations();
  }
  fs::path root() const { return dir_.path() / "root"; }

  nuvtest::TempDir dir_;

 private:
  std::string saved_;
  bool hadRoot_ = false;
};

}  // namespace filestest
