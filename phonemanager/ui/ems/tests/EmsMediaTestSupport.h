#pragma once
// Media files for the EMS library tests: bitmaps written by python3-pil (a
// process), ".anim" and ".imy" files, the folders the libraries read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "phonemanager/access/text/EmsMediaLibrary.h"

namespace dravinsel::emstest {

// One bitmap spec of tests/ems_bitmaps.py: "<path>:<w>x<h>:<mode>".
struct BitmapSpec {
  std::filesystem::path path;
  int width;
  int height;
  const char* mode = "1";
  bool inverse = false;  // white where the pattern is black
};

// Runs /usr/bin/python3 with these arguments; its standard output, and
// whether it ended with status 0.
inline std::string RunEmsPython(const std::vector<std::string>& args, bool* ok = nullptr) {
  std::vector<std::string> all = {"python3"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execv("/usr/bin/python3", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  const bool ended = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok != nullptr) *ok = ended;
  return text;
}

// Writes all of them in one run of the script; false when it failed.
inline bool WritePilBitmaps(const std::vector<BitmapSpec>& specs) {
  std::vector<std::string> args = {EMS_BITMAP_SCRIPT};
  for (const BitmapSpec& s : specs) {
    args.push_back(s.path.string() + ":" + std::to_string(s.width) + "x" + std::to_string(s.height) + ":" + s.mode +
                   (s.inverse ? ":inverse" : ""));
  }
  bool ok = false;
  (void)RunEmsPython(args, &ok);
  return ok;
}

inline void WriteMediaText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Whether pixel (x, y) of a bitmap is white (a set bit).
inline bool MonoPixel(const EmsMonoBitmap& b, int x, int y) {
  const std::size_t row = (static_cast<std::size_t>(b.width) + 7) / 8;
  return (b.bits.at(static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) / 8) >> (7 - x % 8)) & 1;
}

// An ".anim" text naming four frames.
inline std::string AnimText(const std::string& lines, const std::vector<std::string>& frames) {
  std::string text = "BEGIN:ANIM\r\n" + lines;
  for (std::size_t i = 0; i < frames.size(); ++i) text += "IMG_FILE" + std::to_string(i + 1) + ":" + frames[i] + "\r\n";
  return text + "END:ANIM\r\n";
}

}  // namespace dravinsel::emstest
