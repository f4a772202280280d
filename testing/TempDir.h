#pragma once
// A fresh, empty folder for one test, removed with everything in it when the
// object goes away. Made under $TMPDIR (or /tmp) with mkdtemp, so two tests
// running at once never share one.
#include <filesystem>
#include <string>

namespace nuvtest {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "nuvtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace nuvtest
