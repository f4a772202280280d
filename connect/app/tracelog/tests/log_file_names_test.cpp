/*
 * Checks the pure functions that work out a log's size limit, the name of its backup and the file
 * name of a program instance. They take times and process ids as arguments, so the tests need no
 * clock, file or second process.
 */
#include "connect/app/tracelog/LogFileNames.h"

#include <gtest/gtest.h>

#include "connect/app/tracelog/LogSinkFlags.h"

namespace {

using nuvgprs::tracelog::BackupPath;
using nuvgprs::tracelog::InstanceLogFileName;
using nuvgprs::tracelog::SizeLimitBytes;

// Flag 0x20 makes a unit 512 bytes instead of 1024, and 1024 bytes are taken off the product: 4096
// * 512 - 1024 = 2,096,128. When nothing would remain, 101,376 applies; zero units mean no limit.
TEST(LogFileNamesTest, SizeLimits) {
  struct Case {
    std::uint32_t flags, units;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {0x24, 4096, 2'096'128},
      {0x04, 4096, 4'193'280},
      {0x24, 1, 101'376},
      {0x24, 2, 101'376},
      {0x04, 1, 101'376},  // 1024 - 1024 would be 0: no limit at all
      {0x24, 3, 512},
      {0x04, 2, 1024},
      {0x24, 0, 0},
      {0x06, 0, 0},
      {0x24, 0xFFFFFFFFu, 0xFFFFFFFFull * 512 - 1024},  // no 32-bit overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeLimitBytes(c.flags, c.units), c.limit) << std::hex << c.flags << std::dec << " " << c.units;
  }
}

// A single backup adds just an underscore before the last extension; otherwise year, month, day,
// hour and minute follow, two digits each.
TEST(LogFileNamesTest, BackupNames) {
  const plat::SystemTime march{2005, 3, 2, 1, 14, 2, 7, 310};
  const plat::SystemTime december{2006, 12, 4, 14, 10, 30, 59, 999};
  struct Case {
    const char* path;
    bool single;
    plat::SystemTime at;
    const char* backup;
  };
  const Case cases[] = {
      {"/t/NUVGPRS.rlg", true, march, "/t/NUVGPRS_.rlg"},
      {"/t/WiFiStartup.rlg", false, march, "/t/WiFiStartup_0503011402.rlg"},
      {"/t/x.rlg", false, december, "/t/x_0612141030.rlg"},
      {"/t/x.rlg", true, december, "/t/x_.rlg"},
      {"/t/a.tar.rlg", true, march, "/t/a.tar_.rlg"},
      // Only the file name counts: a dot in a folder never moves the backup.
      {"/t/nuv.d/NUVLog", false, march, "/t/nuv.d/NUVLog_0503011402"},
      {"/t/nuv.d/NUVLog", true, march, "/t/nuv.d/NUVLog_"},
      {"/t/.rlg", true, march, "/t/_.rlg"},
  };
  for (const Case& c : cases) EXPECT_EQ(BackupPath(c.path, c.single, c.at), c.backup) << c.path;
}

// The process id is used only for a further instance, in upper-case hexadecimal without padding.
TEST(LogFileNamesTest, InstanceNames) {
  EXPECT_EQ(InstanceLogFileName("Dravinsel", false, 0x1A2B), "Dravinsel.rlg");
  EXPECT_EQ(InstanceLogFileName("Dravinsel", true, 0x1A2B), "Dravinsel1A2B.rlg");
  EXPECT_EQ(InstanceLogFileName("NUVGPRS", true, 7), "NUVGPRS7.rlg");
}

}  // namespace
