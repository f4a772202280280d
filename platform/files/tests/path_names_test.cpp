/*
 * Checks path handling done purely on text, without touching the file system. Splitting, changing
 * an extension and joining share one idea of where the folder ends and the extension starts, and
 * backslashes have to be turned into slashes before a split can see the folders in Windows text.
 */
#include "platform/files/PathNames.h"

#include <gtest/gtest.h>

namespace {

TEST(PathNames, SplitGivesThePathBack) {
  struct Case { const char* path; const char* folder; const char* name; const char* ext; };
  // Only the last dot of the last component starts an extension, and a leading dot does not, so
  // ".profile" and ".." are whole names.
  const Case cases[] = {
      {"/tmp/Dravinsel.rlg", "/tmp/", "Dravinsel", ".rlg"},
      {"Profile_1.dvz", "", "Profile_1", ".dvz"},
      {"a.d/name", "a.d/", "name", ""},
      {"/x/archive.tar.gz", "/x/", "archive.tar", ".gz"},
      {"/home/u/.profile", "/home/u/", ".profile", ""},
      {"dir/", "dir/", "", ""},
      {"..", "", "..", ""},
      {"trailing.", "", "trailing", "."},
  };
  for (const auto& c : cases) {
    const plat::PathParts parts = plat::SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.ext) << c.path;
    // The folder keeps its slash and the extension its dot, so the three parts join back without
    // loss.
    EXPECT_EQ(parts.folder + parts.name + parts.extension, c.path);
  }
}

TEST(PathNames, ChangeExtension) {
  struct Case { const char* path; const char* ext; const char* expected; };
  // A missing dot is added, and an empty extension removes the old one with its dot.
  const Case cases[] = {
      {"/tmp/NUVDIAG.ZIP", ".rlg", "/tmp/NUVDIAG.rlg"}, {"/tmp/NUVDIAG", "rlg", "/tmp/NUVDIAG.rlg"},
      {"a.d/name", ".x", "a.d/name.x"},                  {"file.bak", "", "file"},
      {".hidden", ".txt", ".hidden.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::ChangeExtension(c.path, c.ext), c.expected) << c.path;
}

TEST(PathNames, JoinUsesOneSeparator) {
  struct Case { const char* folder; const char* name; const char* expected; };
  // A name with a leading slash still lands inside the folder, unlike with the / operator of
  // std::filesystem::path, where it would replace it.
  const Case cases[] = {{"/tmp/", "x.rlg", "/tmp/x.rlg"}, {"/tmp", "x.rlg", "/tmp/x.rlg"}, {"/tmp/", "/x", "/tmp/x"},
                        {"", "x", "x"},                   {"/tmp", "", "/tmp"}};
  for (const auto& c : cases) EXPECT_EQ(plat::JoinPath(c.folder, c.name), c.expected) << c.folder << "+" << c.name;
}

TEST(PathNames, BackslashesFromWindowsTextBecomeSlashes) {
  EXPECT_EQ(plat::ToSlashes("Profiles\\Profile_1.dvz"), "Profiles/Profile_1.dvz");
  EXPECT_EQ(plat::ToSlashes("C:\\Program Files\\NUV\\"), "C:/Program Files/NUV/");
  EXPECT_EQ(plat::SplitPath(plat::ToSlashes("image\\frame1.bmp")).folder, "image/");
}

}  // namespace
