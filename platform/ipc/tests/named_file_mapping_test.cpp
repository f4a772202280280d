/*
 * Tests named file mappings through their public calls: creating, opening, sizes, error numbers,
 * lifetime and sharing between processes. The fixture gives each test its own runtime folders, so
 * names can be reused between tests and an empty folder proves that nothing was left behind. Tests
 * with a second process fork a child and step through the scenario with single bytes, which fixes
 * the order of the reads and writes.
 */
#include "platform/ipc/NamedFileMapping.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "platform/ipc/tests/ChildProcess.h"
#include "platform/ipc/tests/IpcTestRoot.h"

namespace {

namespace fs = std::filesystem;
using Access = plat::NamedFileMapping::Access;
using ipctest::ChildProcess;

class NamedFileMappingTest : public ipctest::IpcTestRoot {
 protected:
  // Copies eight bytes, so the view must be at least that long; memcpy makes no demand on its
  // alignment.
  static std::uint64_t ReadStamp(const plat::MappedView& view) {
    std::uint64_t v = 0;
    std::memcpy(&v, view.data(), sizeof v);
    return v;
  }
  static void WriteStamp(const plat::MappedView& view, std::uint64_t v) { std::memcpy(view.data(), &v, sizeof v); }

  static bool FolderIsEmpty(plat::Location where) {
    return fs::is_empty(plat::LocationPath(where));
  }
};

TEST_F(NamedFileMappingTest, CreateThenOpenSharesOneZeroedRegion) {
  auto created = plat::NamedFileMapping::Create("ZRQ_COMCheck", 8);
  ASSERT_TRUE(created);
  // Read straight after Create, because a later call may set the error anew.
  EXPECT_EQ(plat::LastError(), plat::err::Success);
  EXPECT_FALSE(created->AlreadyExisted());
  auto writer = created->Map(Access::ReadWrite);
  ASSERT_TRUE(writer);
  ASSERT_EQ(writer.size(), 8u);
  EXPECT_EQ(ReadStamp(writer), 0u);
  WriteStamp(writer, 0x1122334455667788ULL);

  auto opened = plat::NamedFileMapping::Open("ZRQ_COMCheck", Access::Read);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->Size(), 8u);
  auto reader = opened->Map(Access::Read);
  ASSERT_TRUE(reader);
  EXPECT_EQ(ReadStamp(reader), 0x1122334455667788ULL);

  // A read-only handle never gives a writable view.
  EXPECT_FALSE(opened->Map(Access::ReadWrite));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
}

TEST_F(NamedFileMappingTest, SecondCreateReportsExistingAndKeepsTheCreatorsSize) {
  auto first = plat::NamedFileMapping::Create("NUVDeploy", 16);
  ASSERT_TRUE(first);
  // Smaller than, equal to and larger than the 16 bytes in place. Each second handle closes at the
  // end of its round, while first keeps the mapping alive.
  for (const std::size_t asked : {std::size_t{4}, std::size_t{16}, std::size_t{4096}}) {
    auto again = plat::NamedFileMapping::Create("NUVDeploy", asked);
    ASSERT_TRUE(again);
    EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
    EXPECT_TRUE(again->AlreadyExisted());
    EXPECT_EQ(again->Size(), 16u) << "asked " << asked;
    EXPECT_EQ(again->Map(Access::ReadWrite).size(), 16u);
  }
}

TEST_F(NamedFileMappingTest, FailuresGiveTheirErrorNumbers) {
  // The lambdas capture nothing, so they convert to plain function pointers and the table needs no
  // std::function.
  struct Case { const char* what; std::unique_ptr<plat::NamedFileMapping> (*call)(); plat::ErrorCode error; };
  const Case cases[] = {
      {"open of a name nobody made", [] { return plat::NamedFileMapping::Open("ZRQ_COMCheck", Access::Read); },
       plat::err::FileNotFound},
      {"size 0", [] { return plat::NamedFileMapping::Create("x", 0); }, plat::err::InvalidParameter},
      {"empty name", [] { return plat::NamedFileMapping::Create("", 8); }, plat::err::InvalidName},
      {"over-long name", [] { return plat::NamedFileMapping::Create(std::string(300, 'n'), 8); },
       plat::err::FilenameExcedRange},
      {"more than the folder holds", [] { return plat::NamedFileMapping::Create("huge", std::size_t{1} << 62); },
       plat::err::DiskFull},
  };
  for (const auto& c : cases) {
    // Cleared first, so that an error left by the case before cannot satisfy the check.
    plat::SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(plat::LastError(), c.error) << c.what;
  }
  // None of the names has the "Global\" prefix, so the user's folder is the one to look at.
  EXPECT_TRUE(FolderIsEmpty(plat::Location::Runtime)) << "a failed create leaves no file";
}

TEST_F(NamedFileMappingTest, LastCloseRemovesTheMappingButAViewKeepsItAlive) {
  // Declared outside the block so that it outlives the mapping handle it came from.
  plat::MappedView view;
  {
    auto mapping = plat::NamedFileMapping::Create("Global\\RootRepStream_1A2B", 1 << 20);
    ASSERT_TRUE(mapping);
    view = mapping->Map(Access::ReadWrite);
    ASSERT_EQ(view.size(), std::size_t{1} << 20);
  }
  // The handle opened here is a temporary that dies with the statement, which leaves the view as
  // the sole holder again.
  EXPECT_TRUE(plat::NamedFileMapping::Open("Global\\RootRepStream_1A2B", Access::Read)) << "view still held";
  view.Reset();
  EXPECT_FALSE(plat::NamedFileMapping::Open("Global\\RootRepStream_1A2B", Access::Read));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  EXPECT_TRUE(FolderIsEmpty(plat::Location::MachineRuntime));
}

TEST_F(NamedFileMappingTest, WrittenByOneProcessReadByAnother) {
  // The return codes 1 to 4 tell which step failed in the child; Join hands them to the test
  // below.
  ChildProcess child([](ChildProcess& self) {
    auto mapping = plat::NamedFileMapping::Create("ZRQ_COMCheck", 8);
    if (!mapping) return 1;
    auto view = mapping->Map(Access::ReadWrite);
    if (!view) return 2;
    std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(view.data())).store(4242);
    self.Send('w');
    // Keeps the child's handle and view open until the test has opened the mapping and written its
    // answer.
    if (!self.Await('r')) return 3;
    // The reader wrote back through its own handle.
    return std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(view.data())).load() == 4343 ? 0 : 4;
  });
  ASSERT_TRUE(child.Await('w'));
  auto mapping = plat::NamedFileMapping::Open("ZRQ_COMCheck", Access::ReadWrite);
  ASSERT_TRUE(mapping) << plat::ErrorText(plat::LastError());
  auto view = mapping->Map(Access::ReadWrite);
  ASSERT_TRUE(view);
  EXPECT_EQ(ReadStamp(view), 4242u);
  WriteStamp(view, 4343);
  // Sent after the write, so the child loads 4343 and not its own 4242.
  child.Send('r');
  EXPECT_EQ(child.Join(), 0);

  // The creator ended normally; our handle keeps the mapping alive.
  EXPECT_TRUE(plat::NamedFileMapping::Open("ZRQ_COMCheck", Access::Read));
}

TEST_F(NamedFileMappingTest, OpenAfterTheCreatorWasKilledFindsNothing) {
  ChildProcess child([](ChildProcess& self) {
    auto mapping = plat::NamedFileMapping::Create("ZRQ_COMCheck", 8);
    if (!mapping) return 1;
    auto view = mapping->Map(Access::ReadWrite);
    if (!view) return 2;
    WriteStamp(view, 777);
    // By now the region holds 777, which a later creator must not see.
    self.Send('w');
    (void)self.Await('x');  // killed while waiting
    return 0;
  });
  ASSERT_TRUE(child.Await('w'));
  // Kill also reaps the child, so the process is gone before the next line runs. SIGKILL runs no
  // destructors, so the child had no chance to tidy up its mapping.
  child.Kill();

  EXPECT_FALSE(plat::NamedFileMapping::Open("ZRQ_COMCheck", Access::Read));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);

  // A new creator gets a new region: zeros and its own size, not the dead one's.
  auto fresh = plat::NamedFileMapping::Create("ZRQ_COMCheck", 64);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(plat::LastError(), plat::err::Success);
  // 64 and not the dead creator's 8. The view mapped in the next line lives until the end of that
  // statement, long enough for the read.
  EXPECT_EQ(fresh->Size(), 64u);
  EXPECT_EQ(ReadStamp(fresh->Map(Access::Read)), 0u);
}

TEST_F(NamedFileMappingTest, PlantedLinkIsRefused) {
  // Asking for the path first also makes the folder, which the link below needs.
  const auto folder = plat::LocationPath(plat::Location::MachineRuntime);
  const fs::path target = root_.path() / "victim";
  { std::FILE* f = std::fopen(target.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // "map.Planted" is what ObjectFileName gives for a mapping with the rest "Planted", so Create
  // runs into the link.
  fs::create_symlink(target, folder / "map.Planted");
  EXPECT_FALSE(plat::NamedFileMapping::Create("Global\\Planted", 8));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  // Had Create followed the link and sized the file, this would be 8.
  EXPECT_EQ(fs::file_size(target), 0u) << "the link's target is untouched";
}

}  // namespace
