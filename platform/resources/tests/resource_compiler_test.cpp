// The build-time compiler, run as the build runs it: a separate process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 if the process could not be started or did not exit normally, so it
// matches neither 0 nor 1.
struct Outcome {
  int exitCode = -1;
  std::string errors;
};

// A file that cannot be opened reads as empty, so a missing output shows up as a failed search for
// its text.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ResourceCompilerTest : public ::testing::Test {
 protected:
  // The temporary stream is closed at the end of the statement, so the script is complete on disk
  // before Compile starts the process.
  void Script(const std::string& text) { std::ofstream(dir_ / "app.strings", std::ios::binary) << text; }

  // Starts the compiler with the script, output, table name, anchor and depfile, waits for it, and
  // returns its exit code with what it wrote to stderr. Each call truncates the stderr file, so
  // messages of an earlier run do not linger.
  Outcome Compile() {
    const std::string errFile = (dir_ / "stderr").string();
    std::vector<std::string> args = {NUV_RESOURCE_COMPILER, (dir_ / "app.strings").string(),
                                     (dir_ / "out.cpp").string(), "app/app.strings", "nuv_anchor_app",
                                     (dir_ / "out.cpp.d").string()};
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must stay unchanged until the spawn.
    // posix_spawn wants the list closed by a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 goes to a file, not a pipe, so the child cannot block on a full pipe while the
    // test waits for it to end.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome run;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = Slurp(errFile);
    return run;
  }

  // Puts the file beside the script, since image names are resolved from the script's folder.
  void CopyTestFile(const char* name) {
    fs::copy_file(fs::path(NUV_RESOURCES_TEST_DIR) / name, dir_ / name);
  }

  nuvtest::TempDir dir_;
};

// The cases share one folder, and none may write out.cpp, so its absence is checked after each
// run. The last case names a file that exists but is no image, which gets past reading and fails
// on the format.
TEST_F(ResourceCompilerTest, MistakesStopTheBuildAtTheirLine) {
  std::ofstream(dir_ / "notes.txt") << "not a picture";
  struct Case { const char* script; const char* error; };
  const Case cases[] = {
      {"1 \"ok\"\n2 \"unterminated\n", ":2: error: missing closing quote"},
      {"1 \"a\"\n1 \"b\"\n", ":2: error: string id 1 is already given on line 1"},
      {"\nbitmap 5 \"absent.bmp\"\n", ":2: error: cannot read image file"},
      {"icon 5 \"notes.txt\"\n", ":1: error: "},
  };
  for (const auto& c : cases) {
    Script(c.script);
    const Outcome run = Compile();
    EXPECT_EQ(run.exitCode, 1) << c.script;
    EXPECT_NE(run.errors.find((dir_ / "app.strings").string() + c.error), std::string::npos)
        << c.script << " -> " << run.errors;
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp")) << c.script;
  }
}

TEST_F(ResourceCompilerTest, SourceAndDependenciesOfAGoodScript) {
  CopyTestFile("pixel.png");
  Script("7 \"seven\"\nbitmap 7 \"pixel.png\"\n");
  const Outcome run = Compile();
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string source = Slurp(dir_ / "out.cpp");
  EXPECT_NE(source.find("const int nuv_anchor_app = 0;"), std::string::npos);
  // The size 5 counts the bytes of "seven" without the literal's closing null. The bitmap may use
  // id 7 as well, because ids are unique per kind.
  EXPECT_NE(source.find("{plat::ResourceKind::String, 7, kData0, 5}"), std::string::npos) << source;
  EXPECT_NE(source.find("{plat::ResourceKind::Bitmap, 7, kData1, 69}"), std::string::npos) << source;
  const std::string deps = Slurp(dir_ / "out.cpp.d");
  EXPECT_NE(deps.find((dir_ / "app.strings").string()), std::string::npos) << deps;
  EXPECT_NE(deps.find((dir_ / "pixel.png").string()), std::string::npos) << deps;

  // Unchanged output is left alone, so that nothing is rebuilt for nothing.
  const auto before = fs::last_write_time(dir_ / "out.cpp");
  // Moves the file's time back an hour, so that a rewrite would show even on a file system with
  // coarse time stamps.
  fs::last_write_time(dir_ / "out.cpp", before - std::chrono::hours(1));
  ASSERT_EQ(Compile().exitCode, 0);
  EXPECT_EQ(fs::last_write_time(dir_ / "out.cpp"), before - std::chrono::hours(1));
}

}  // namespace
