// The Win32-shaped registry calls, run against both backends: the
// in-memory one unit tests use and real hive files, so that both keep the
// same rules.
#include "platform/registry/Registry.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace {

using plat::ErrorCode;
using plat::HKey;
namespace err = plat::err;
namespace regtype = plat::regtype;
namespace regaccess = plat::regaccess;

// Each TEST_P body runs once per backend kind, so its assertions state rules that both must meet.
// Where the backends may differ, a test has to ask GetParam(), as
// HivesAreSeparateAndSelectingAgainStartsFresh does for what survives a new selection.
class RegistryTest : public nuvtest::DataRootFixture, public ::testing::WithParamInterface<nuvtest::RegistryKind> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() is already valid
  // here and the base knows the kind before SetUp runs.
  RegistryTest() : DataRootFixture(GetParam()) {}

  // Missing parents of the path are made on the way. The check is EXPECT because ASSERT returns
  // without a value and would not compile in a function that returns a handle; after a failure the
  // caller gets whatever the call left in key. The caller must close the result.
  HKey Create(const char* path) {
    HKey key = nullptr;
    EXPECT_EQ(plat::RegCreateKey(plat::HKeyCurrentUser, path, regaccess::AllAccess, &key), err::Success) << path;
    return key;
  }
  // The NUL that c_str() supplies is stored too: "Modem" goes in as 6 bytes. A failed ASSERT
  // leaves this helper but not the test that called it.
  void SetString(HKey key, const char* name, const std::string& text) {
    ASSERT_EQ(plat::RegSetValue(key, name, regtype::String, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)),
              err::Success);
  }
  // Asks for index 0, 1, 2 and so on until the call answers NoMoreItems. The key should not change
  // during the walk, since an index is a position in the key as it stands at that moment.
  static std::vector<std::string> SubKeys(HKey key) {
    std::vector<std::string> names;
    char name[300];
    for (std::uint32_t i = 0;; ++i) {
      // size carries the buffer's capacity in and the name's length out, so it is reset on each
      // pass; otherwise a short name would shrink the room allowed for the next one.
      std::uint32_t size = sizeof name;
      const ErrorCode rc = plat::RegEnumKey(key, i, name, &size);
      if (rc == err::NoMoreItems) break;
      EXPECT_EQ(rc, err::Success);
      // EXPECT does not leave the loop, so an error that comes back for each index would keep it
      // running without this break.
      if (rc != err::Success) break;
      // On success the length leaves out the NUL, so "Alpha" gives 5. The size reported with
      // MoreData counts it, as the "gamma" check in EnumerationEndsWithNoMoreItems shows.
      EXPECT_EQ(size, std::strlen(name));
      names.push_back(name);
    }
    return names;
  }
  // The same walk over values. The null arguments ask for no type or data, so values of any type
  // and length can be listed without a data buffer.
  static std::vector<std::string> Values(HKey key) {
    std::vector<std::string> names;
    char name[300];
    for (std::uint32_t i = 0;; ++i) {
      std::uint32_t size = sizeof name;
      const ErrorCode rc = plat::RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr);
      if (rc == err::NoMoreItems) break;
      EXPECT_EQ(rc, err::Success);
      if (rc != err::Success) break;
      names.push_back(name);
    }
    return names;
  }
};

TEST_P(RegistryTest, QueryWithShortBufferGivesMoreDataAndTheNeededSize) {
  HKey key = Create("Software\\NUV\\Dravinsel\\Settings");
  SetString(key, "Name", "Dravinsel");  // 10 bytes with its NUL

  // A null buffer turns the query into a question about size: it succeeds even with size 0 and
  // reports the bytes needed.
  std::uint32_t size = 0;
  // 99 is not the stored type, so the check below fails unless the query really writes the type.
  plat::RegValueType type = 99;
  ASSERT_EQ(plat::RegQueryValue(key, "Name", &type, nullptr, &size), err::Success);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(type, regtype::String);

  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  // 4 is less than the 10 needed. Although the read fails, size is raised to 10, so a caller can
  // allocate that much and ask again.
  size = 4;
  EXPECT_EQ(plat::RegQueryValue(key, "Name", &type, buf, &size), err::MoreData);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(buf[0], 'x') << "a failed read leaves the buffer alone";

  // The limit is inclusive: a buffer of exactly the reported size is enough.
  size = 10;
  ASSERT_EQ(plat::RegQueryValue(key, "Name", nullptr, buf, &size), err::Success);
  EXPECT_STREQ(buf, "Dravinsel");

  // Without a size pointer the call cannot know how much it may write, so a buffer alone is
  // refused.
  EXPECT_EQ(plat::RegQueryValue(key, "Name", nullptr, buf, nullptr), err::InvalidParameter);
  EXPECT_EQ(plat::RegQueryValue(key, "Missing", nullptr, nullptr, &size), err::FileNotFound);
  plat::RegCloseKey(key);
}

// Each case pairs the bytes written with the bytes a reader must get. A string gains a NUL if it
// lacks one; a list gains whatever is missing of its last item's NUL and the empty item that ends
// the list.
TEST_P(RegistryTest, StringsAreReadTerminatedAndTheSizeCountsTheAddedNuls) {
  struct Case {
    const char* what;
    plat::RegValueType type;
    std::string stored;
    std::string read;
  };
  using namespace std::string_literals;
  // The s suffix keeps the NULs in the length; a plain literal turned into std::string would stop
  // at the first. "a\0b" stores 3 bytes and reads as 5: one NUL ends "b", the next ends the list.
  // A lone NUL is already a complete empty list and gains nothing.
  const Case cases[] = {
      {"string with its NUL", regtype::String, "abc\0"s, "abc\0"s},
      {"string without NUL", regtype::String, "abc"s, "abc\0"s},
      {"empty string, no bytes", regtype::String, ""s, "\0"s},
      {"expandable without NUL", regtype::ExpandString, "%HOME%"s, "%HOME%\0"s},
      {"multi complete", regtype::MultiString, "a\0b\0\0"s, "a\0b\0\0"s},
      {"multi without list end", regtype::MultiString, "a\0b\0"s, "a\0b\0\0"s},
      {"multi without any end", regtype::MultiString, "a\0b"s, "a\0b\0\0"s},
      {"multi empty list", regtype::MultiString, "\0"s, "\0"s},
      {"multi no bytes", regtype::MultiString, ""s, "\0"s},
      {"binary is never padded", regtype::Binary, "abc"s, "abc"s},
  };
  HKey key = Create("Software\\Padding");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one value name, so each write also has to replace the type and data of the
    // case before.
    ASSERT_EQ(plat::RegSetValue(key, "v", c.type, c.stored.data(), static_cast<std::uint32_t>(c.stored.size())), err::Success);
    std::uint32_t size = 0;
    ASSERT_EQ(plat::RegQueryValue(key, "v", nullptr, nullptr, &size), err::Success);
    EXPECT_EQ(size, c.read.size());
    // A buffer of exactly the stored size is too small when a NUL is missing:
    // the reader never gets an unterminated string.
    std::vector<char> buf(c.read.size() + 4, 'x');
    size = static_cast<std::uint32_t>(c.stored.size());
    // Complete data fits its stored size, so MoreData is expected only where a NUL is added: "abc"
    // offers 3 bytes and needs 4.
    if (c.stored.size() < c.read.size()) {
      EXPECT_EQ(plat::RegQueryValue(key, "v", nullptr, buf.data(), &size), err::MoreData);
      EXPECT_EQ(size, c.read.size());
    }
    // The buffer has 4 bytes to spare, so the call must bring size down to the exact count for the
    // comparison below to hold.
    size = static_cast<std::uint32_t>(buf.size());
    ASSERT_EQ(plat::RegQueryValue(key, "v", nullptr, buf.data(), &size), err::Success);
    EXPECT_EQ(std::string(buf.data(), size), c.read);
  }
  plat::RegCloseKey(key);
}

// The strings and lists here are stored complete, so reading adds no NUL and the bytes can be
// compared directly.
TEST_P(RegistryTest, EveryTypeRoundTripsByteForByte) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    plat::RegValueType type;
    std::string bytes;
  };
  // An empty name is the key's default value. A backslash in a value name is an ordinary
  // character, unlike in a key path. The dword bytes are 0x12345678 in little-endian order, and a
  // type number such as 0x1234 is kept as given.
  const Case cases[] = {
      {"", regtype::String, "default value\0"s},
      {"sz", regtype::String, "caf\xc3\xa9 \\ \"q\"\0"s},
      {"expand", regtype::ExpandString, "%TEMP%\\x\0"s},
      {"binary with NULs", regtype::Binary, "\0\x01\0\xff\0"s},
      {"dword", regtype::Dword, "\x78\x56\x34\x12"s},
      {"multi, empty items at the end", regtype::MultiString, "a\0\0\0\0"s},
      {"multi, empty item inside", regtype::MultiString, "a\0\0b\0\0"s},
      {"qword", regtype::Qword, "\x01\x02\x03\x04\x05\x06\x07\x88"s},
      {"none", regtype::None, ""s},
      {"none with bytes", regtype::None, "\x01\x02"s},
      {"unknown type", 0x1234, "\x05"s},
      {"name with \\ backslash", regtype::Binary, "x"s},
  };
  HKey key = Create("Software\\Types");
  for (const auto& c : cases) {
    ASSERT_EQ(plat::RegSetValue(key, c.name, c.type, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), err::Success)
        << c.name;
  }
  // Read back through a fresh handle, so nothing comes from the writer's side.
  plat::RegCloseKey(key);
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "Software\\Types", regaccess::Read, &key), err::Success);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[64];
    std::uint32_t size = sizeof buf;
    plat::RegValueType type = 0;
    ASSERT_EQ(plat::RegQueryValue(key, c.name, &type, buf, &size), err::Success);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string(buf, size), c.bytes);
  }
  // Twelve values went in and twelve must be listed, so the nameless default value is enumerated
  // like the others.
  EXPECT_EQ(Values(key).size(), std::size(cases));
  plat::RegCloseKey(key);
}

// A Dword takes exactly 4 bytes and a Qword 8. Dword is tried with a shorter and a longer size, so
// data is neither padded nor cut to fit.
TEST_P(RegistryTest, FixedSizeTypesRefuseOtherSizes) {
  HKey key = Create("Software\\Sizes");
  // Nine bytes cover the largest size passed below, 8, so no call is told to read past the array.
  const std::uint8_t bytes[9] = {};
  EXPECT_EQ(plat::RegSetValue(key, "d", regtype::Dword, bytes, 3), err::InvalidParameter);
  EXPECT_EQ(plat::RegSetValue(key, "d", regtype::Dword, bytes, 8), err::InvalidParameter);
  EXPECT_EQ(plat::RegSetValue(key, "q", regtype::Qword, bytes, 4), err::InvalidParameter);
  // Binary has no fixed size; here the refusal comes from null data combined with a nonzero size.
  EXPECT_EQ(plat::RegSetValue(key, "b", regtype::Binary, nullptr, 4), err::InvalidParameter);
  std::uint32_t size = 0;
  // A refused write must not leave an empty or partial value behind.
  EXPECT_EQ(plat::RegQueryValue(key, "d", nullptr, nullptr, &size), err::FileNotFound);
  plat::RegCloseKey(key);
}

// One key is reached through several spellings. The first spelling is the one enumeration reports,
// for keys and values alike.
TEST_P(RegistryTest, KeysOpenWithoutRegardToCaseAndKeepTheirCase) {
  HKey made = nullptr;
  plat::RegDisposition disposition{};
  ASSERT_EQ(plat::RegCreateKey(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel", regaccess::AllAccess, &made, &disposition),
            err::Success);
  EXPECT_EQ(disposition, plat::RegDisposition::CreatedNewKey);
  SetString(made, "CommonPath", "/opt/nuv");

  HKey again = nullptr;
  // A create that matches an existing key under another case opens it, and the disposition is how
  // the caller tells the two outcomes apart.
  ASSERT_EQ(plat::RegCreateKey(plat::HKeyCurrentUser, "SOFTWARE\\nuv\\DRAVINSEL", regaccess::AllAccess, &again, &disposition),
            err::Success);
  EXPECT_EQ(disposition, plat::RegDisposition::OpenedExistingKey);
  HKey opened = nullptr;
  // One trailing backslash is accepted here, while a leading or doubled one is a bad path in
  // MissingKeysAndBadPaths.
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "software\\Nuv\\dravinsel\\", regaccess::Read, &opened), err::Success);
  char buf[32];
  std::uint32_t size = sizeof buf;
  ASSERT_EQ(plat::RegQueryValue(opened, "COMMONPATH", nullptr, buf, &size), err::Success);
  EXPECT_STREQ(buf, "/opt/nuv");

  // Writing under another case replaces the value and keeps its first name.
  SetString(again, "commonpath", "/srv/nuv");
  EXPECT_EQ(Values(opened), std::vector<std::string>{"CommonPath"});
  HKey nuv = nullptr;
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "SOFTWARE\\NUV", regaccess::Read, &nuv), err::Success);
  // A single entry shows that the second create did not add a sibling that differs only in case.
  EXPECT_EQ(SubKeys(nuv), std::vector<std::string>{"Dravinsel"});
  HKey software = nullptr;
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "software", regaccess::Read, &software), err::Success);
  EXPECT_EQ(SubKeys(software), std::vector<std::string>{"NUV"});

  // Letters beyond ASCII fold too (names are UTF-8).
  HKey accent = Create("Software\\Caf\xc3\xa9");
  HKey upper = nullptr;
  // The bytes c3 a9 and c3 89 are the small and capital form of the same accented letter, so
  // folding ASCII bytes alone would miss this key.
  EXPECT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "SOFTWARE\\CAF\xc3\x89", regaccess::Read, &upper), err::Success);
  for (HKey k : {made, again, opened, nuv, software, accent, upper}) plat::RegCloseKey(k);
}

// An absent key, a malformed path and an overlong name give three different errors. Empty
// components cause BadPathname, whether they come from a leading, a doubled or a lone backslash.
TEST_P(RegistryTest, MissingKeysAndBadPaths) {
  struct Case {
    std::string path;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"Software\\Nothing", err::FileNotFound},
      {"\\Software", err::BadPathname},
      {"Software\\\\NUV", err::BadPathname},
      {"\\", err::BadPathname},
      {std::string(256, 'k'), err::InvalidParameter},
  };
  for (const auto& c : cases) {
    // A non-null start value makes the check below meaningful: a failed open must reset the handle
    // to null, so a caller cannot go on with an old one.
    HKey key = reinterpret_cast<HKey>(0x1);
    EXPECT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, c.path.c_str(), regaccess::Read, &key), c.expected) << c.path;
    EXPECT_EQ(key, nullptr);
  }
  // 255 characters is the longest name accepted, one less than the refused case above.
  HKey longest = Create(std::string(255, 'k').c_str());
  EXPECT_NE(longest, nullptr);
  plat::RegCloseKey(longest);
}

TEST_P(RegistryTest, EnumerationEndsWithNoMoreItems) {
  HKey key = Create("Software\\Enum");
  for (const char* sub : {"beta", "Alpha", "gamma"}) {
    HKey child = nullptr;
    ASSERT_EQ(plat::RegCreateKey(key, sub, regaccess::AllAccess, &child), err::Success);
    plat::RegCloseKey(child);
  }
  for (const char* name : {"z", "a", "m"}) SetString(key, name, name);

  // Subkeys come back sorted by name, not in the order of creation; values keep their order of
  // writing instead.
  EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(Values(key), (std::vector<std::string>{"z", "a", "m"})) << "values come in the order first written";

  char name[8];
  std::uint32_t size = sizeof name;
  // Three items have indices 0 to 2, so index 3, equal to the count, is already past the end.
  EXPECT_EQ(plat::RegEnumKey(key, 3, name, &size), err::NoMoreItems);
  size = sizeof name;
  EXPECT_EQ(plat::RegEnumValue(key, 3, name, &size, nullptr, nullptr, nullptr), err::NoMoreItems);
  size = 3;  // "gamma" needs 6
  // The reported size includes the NUL, 5 + 1, so it can be used directly as the next buffer size.
  EXPECT_EQ(plat::RegEnumKey(key, 2, name, &size), err::MoreData);
  EXPECT_EQ(size, 6u);

  // The path names the "Alpha" made above, so this opens a key that exists but has no subkeys or
  // values; index 0 is then past the end.
  HKey empty = Create("Software\\Enum\\Alpha");
  size = sizeof name;
  EXPECT_EQ(plat::RegEnumKey(empty, 0, name, &size), err::NoMoreItems);
  size = sizeof name;
  EXPECT_EQ(plat::RegEnumValue(empty, 0, name, &size, nullptr, nullptr, nullptr), err::NoMoreItems);
  plat::RegCloseKey(empty);
  plat::RegCloseKey(key);
}

TEST_P(RegistryTest, EnumeratingWhileDeletingSeesTheKeyAsItIsNow) {
  HKey key = Create("Software\\Shrink");
  for (int i = 0; i < 6; ++i) SetString(key, ("v" + std::to_string(i)).c_str(), "x");

  // Walking up the indices while deleting skips every other value: each
  // deletion moves the rest down, and the walk still ends cleanly.
  std::vector<std::string> seen;
  char name[16];
  // Index 0 takes v0, leaving v1 to v5. Index 1 is now v2, and after its removal index 2 is v4.
  // Three values remain, so index 3 ends the walk.
  for (std::uint32_t i = 0;; ++i) {
    std::uint32_t size = sizeof name;
    const ErrorCode rc = plat::RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr);
    if (rc == err::NoMoreItems) break;
    ASSERT_EQ(rc, err::Success);
    seen.push_back(name);
    ASSERT_EQ(plat::RegDeleteValue(key, name), err::Success);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"v0", "v2", "v4"}));
  EXPECT_EQ(Values(key), (std::vector<std::string>{"v1", "v3", "v5"}));

  // Reading index 0 until the end empties the key.
  int deleted = 0;
  while (true) {
    std::uint32_t size = sizeof name;
    const ErrorCode rc = plat::RegEnumValue(key, 0, name, &size, nullptr, nullptr, nullptr);
    if (rc == err::NoMoreItems) break;
    ASSERT_EQ(rc, err::Success);
    ASSERT_EQ(plat::RegDeleteValue(key, name), err::Success);
    // The bound stops the loop if deletions report success without removing anything; three are
    // expected.
    ASSERT_LT(++deleted, 10);
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(Values(key).empty());

  // The same for subkeys, with tree deletion.
  for (const char* sub : {"a", "b", "c"}) plat::RegCloseKey(Create((std::string("Software\\Shrink\\") + sub + "\\deep").c_str()));
  while (true) {
    std::uint32_t size = sizeof name;
    // Each of these subkeys has a child "deep", which RegDeleteKey would refuse to delete, hence
    // the tree deletion below.
    const ErrorCode rc = plat::RegEnumKey(key, 0, name, &size);
    if (rc == err::NoMoreItems) break;
    ASSERT_EQ(rc, err::Success);
    ASSERT_EQ(plat::RegDeleteTree(key, name), err::Success);
  }
  EXPECT_TRUE(SubKeys(key).empty());
  plat::RegCloseKey(key);
}

// The handles deep and line stay open across the deletions to show what an open handle answers
// once its key is gone.
TEST_P(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeTakesAll) {
  HKey deep = Create("Software\\NUV\\NUVGPRS\\Line\\Sub");
  SetString(deep, "x", "y");
  HKey line = Create("Software\\NUV\\NUVGPRS\\Line");
  SetString(line, "DevName", "Modem");

  // The refusal is due to "Sub", which still exists below this key.
  EXPECT_EQ(plat::RegDeleteKey(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line"), err::AccessDenied);
  EXPECT_EQ(plat::RegDeleteKey(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Missing"), err::FileNotFound);
  // An empty or null name would mean the root itself, and RegDeleteKey refuses both. RegDeleteTree
  // gives null a meaning of its own, tested further down.
  EXPECT_EQ(plat::RegDeleteKey(plat::HKeyCurrentUser, ""), err::InvalidParameter);
  EXPECT_EQ(plat::RegDeleteKey(plat::HKeyCurrentUser, nullptr), err::InvalidParameter);
  std::uint32_t size = 0;
  EXPECT_EQ(plat::RegQueryValue(line, "DevName", nullptr, nullptr, &size), err::Success) << "refusal changed nothing";

  // A key with values but no subkeys goes, values and all.
  EXPECT_EQ(plat::RegDeleteKey(line, "SUB"), err::Success);
  // Deleting succeeds while deep is open. The handle then answers KeyDeleted for reads, writes and
  // new children, not FileNotFound or InvalidHandle.
  EXPECT_EQ(plat::RegQueryValue(deep, "x", nullptr, nullptr, &size), err::KeyDeleted);
  EXPECT_EQ(plat::RegSetValue(deep, "x", regtype::Binary, "", 0), err::KeyDeleted);
  HKey child = nullptr;
  EXPECT_EQ(plat::RegCreateKey(deep, "child", regaccess::AllAccess, &child), err::KeyDeleted);

  plat::RegCloseKey(Create("Software\\NUV\\NUVGPRS\\Line\\A\\B\\C"));
  // A sibling of the tree about to be deleted, to show that the deletion stays below the named
  // key.
  HKey keep = Create("Software\\NUV\\Keep");
  EXPECT_EQ(plat::RegDeleteTree(plat::HKeyCurrentUser, "software\\nuv\\nuvgprs"), err::Success);
  EXPECT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS", regaccess::Read, &child), err::FileNotFound);
  // line was opened on a key inside the deleted tree, so it dies the way deep did.
  EXPECT_EQ(plat::RegQueryValue(line, "DevName", nullptr, nullptr, &size), err::KeyDeleted);
  EXPECT_EQ(plat::RegDeleteTree(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS"), err::FileNotFound);
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "Software\\NUV\\Keep", regaccess::Read, &child), err::Success);
  plat::RegCloseKey(child);

  // A tree deletion without a subkey empties the key and keeps it.
  SetString(keep, "v", "w");
  plat::RegCloseKey(Create("Software\\NUV\\Keep\\Inner"));
  EXPECT_EQ(plat::RegDeleteTree(keep, nullptr), err::Success);
  EXPECT_TRUE(SubKeys(keep).empty());
  EXPECT_TRUE(Values(keep).empty());
  SetString(keep, "still", "usable");
  // Handles on deleted keys are still open handles and are closed like the others.
  for (HKey k : {deep, line, keep}) plat::RegCloseKey(k);
}

// Access is fixed when a handle is opened and checked on each call, separately for reading and
// writing.
TEST_P(RegistryTest, HandlesKeepTheirAccessAndDieWhenClosed) {
  plat::RegCloseKey(Create("Software\\Access"));
  HKey reader = nullptr;
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "Software\\Access", regaccess::Read, &reader), err::Success);
  EXPECT_EQ(plat::RegSetValue(reader, "v", regtype::Binary, "x", 1), err::AccessDenied);
  // No value "v" exists yet, but the answer is AccessDenied and not FileNotFound: rights are
  // checked before the lookup.
  EXPECT_EQ(plat::RegDeleteValue(reader, "v"), err::AccessDenied);
  HKey child = nullptr;
  EXPECT_EQ(plat::RegCreateKey(reader, "Child", regaccess::AllAccess, &child), err::AccessDenied);

  HKey writer = nullptr;
  // SetValue access does not include reading, so this handle can write "v" and still may not query
  // it or list subkeys.
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyCurrentUser, "Software\\Access", regaccess::SetValue, &writer), err::Success);
  EXPECT_EQ(plat::RegSetValue(writer, "v", regtype::Binary, "x", 1), err::Success);
  std::uint32_t size = 0;
  EXPECT_EQ(plat::RegQueryValue(writer, "v", nullptr, nullptr, &size), err::AccessDenied);
  char name[8];
  size = sizeof name;
  EXPECT_EQ(plat::RegEnumKey(writer, 0, name, &size), err::AccessDenied);

  EXPECT_EQ(plat::RegCloseKey(reader), err::Success);
  // A closed handle is recognised as closed, so a second close is an error rather than a success
  // that hides the mistake.
  EXPECT_EQ(plat::RegCloseKey(reader), err::InvalidHandle);
  EXPECT_EQ(plat::RegQueryValue(reader, "v", nullptr, nullptr, &size), err::InvalidHandle);
  EXPECT_EQ(plat::RegQueryValue(nullptr, "v", nullptr, nullptr, &size), err::InvalidHandle);
  // HKeyUsers is answered as an invalid handle, not as a root in which "x" is missing.
  EXPECT_EQ(plat::RegOpenKey(plat::HKeyUsers, "x", regaccess::Read, &child), err::InvalidHandle);
  plat::RegCloseKey(writer);
}

// Name lengths leave out the NUL: "abcdef" gives 6 and "longer name" 11. The data size counts
// bytes as read, so the unterminated 8-byte string gives 9, above the 2 bytes of "short" and the 4
// of "b".
TEST_P(RegistryTest, QueryInfoCountsAndSizes) {
  HKey key = Create("Software\\Info");
  for (const char* sub : {"ab", "abcdef"}) plat::RegCloseKey(Create((std::string("Software\\Info\\") + sub).c_str()));
  SetString(key, "short", "x");
  ASSERT_EQ(plat::RegSetValue(key, "longer name", regtype::String, "12345678", 8), err::Success);  // read as 9
  ASSERT_EQ(plat::RegSetValue(key, "b", regtype::Binary, "1234", 4), err::Success);
  plat::RegKeyInfo info;
  ASSERT_EQ(plat::RegQueryInfoKey(key, &info), err::Success);
  EXPECT_EQ(info.subKeys, 2u);
  EXPECT_EQ(info.maxSubKeyNameLength, 6u);
  EXPECT_EQ(info.values, 3u);
  EXPECT_EQ(info.maxValueNameLength, 11u);
  EXPECT_EQ(info.maxValueDataSize, 9u) << "a buffer of this size holds every value as read";
  plat::RegCloseKey(key);
}

TEST_P(RegistryTest, HivesAreSeparateAndSelectingAgainStartsFresh) {
  HKey user = Create("Software\\NUV\\Dravinsel\\Install");
  SetString(user, "Path", "user");
  HKey machine = nullptr;
  ASSERT_EQ(plat::RegCreateKey(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install", regaccess::AllAccess, &machine),
            err::Success);
  SetString(machine, "Path", "machine");
  HKey classes = nullptr;
  // "Software" now exists under the user and machine roots, and the classes root still must not
  // see it.
  EXPECT_EQ(plat::RegOpenKey(plat::HKeyClassesRoot, "Software", regaccess::Read, &classes), err::FileNotFound);

  char buf[16];
  std::uint32_t size = sizeof buf;
  ASSERT_EQ(plat::RegQueryValue(user, "Path", nullptr, buf, &size), err::Success);
  EXPECT_STREQ(buf, "user");

  // Choosing the backend already in use is not a no-op: handles opened before it become invalid.
  plat::SelectRegistryBackend(plat::SelectedRegistryBackend());
  EXPECT_EQ(plat::RegQueryValue(user, "Path", nullptr, buf, &size), err::InvalidHandle);
  plat::RegCloseKey(user);
  plat::RegCloseKey(machine);
  // The new selection drops what the memory backend held, while the files backend finds its data
  // again on disk.
  const bool files = GetParam() == nuvtest::RegistryKind::Files;
  EXPECT_EQ(plat::RegOpenKey(plat::HKeyLocalMachine, "Software\\NUV", regaccess::Read, &machine),
            files ? err::Success : err::FileNotFound)
      << "files keep the hive, memory starts empty";
  plat::RegCloseKey(machine);
}

TEST_P(RegistryTest, RootNamesSplitFromPaths) {
  struct Case {
    const char* text;
    // A null root marks a text that must not split.
    HKey root;
    const char* path;
  };
  const Case cases[] = {
      {"HKEY_CURRENT_USER\\Software\\NUV", plat::HKeyCurrentUser, "Software\\NUV"},
      {"hkcu\\Software", plat::HKeyCurrentUser, "Software"},
      {"HKLM", plat::HKeyLocalMachine, ""},
      {"HKCR\\.nuvgprs", plat::HKeyClassesRoot, ".nuvgprs"},
      {"HKEY_CURRENT_CONFIG\\x", plat::HKeyCurrentConfig, "x"},
      {"Software\\NUV", nullptr, nullptr},
      {"HKEY_CURRENT_USERS\\x", nullptr, nullptr},
  };
  // Long and short root names match without regard to case, but the first component must match as
  // a whole: HKEY_CURRENT_USERS fails although it begins with a valid name. A root alone gives an
  // empty path.
  for (const auto& c : cases) {
    HKey root = nullptr;
    std::string_view path;
    const bool ok = plat::RegSplitRootPath(c.text, &root, &path);
    EXPECT_EQ(ok, c.root != nullptr) << c.text;
    // The failing cases hold a null path, and building a string_view from null for the comparison
    // would be undefined.
    if (!ok) continue;
    EXPECT_EQ(root, c.root) << c.text;
    EXPECT_EQ(path, c.path) << c.text;
  }
  EXPECT_STREQ(plat::RegRootName(plat::HKeyLocalMachine), "HKEY_LOCAL_MACHINE");
}

// The lambda turns the parameter into the test name suffix, so a failure shows its backend, as in
// Backends/RegistryTest.RootNamesSplitFromPaths/Files. Suffixes must be unique, so a further kind
// needs its own name here.
INSTANTIATE_TEST_SUITE_P(Backends, RegistryTest,
                         ::testing::Values(nuvtest::RegistryKind::Memory, nuvtest::RegistryKind::Files),
                         [](const auto& info) { return info.param == nuvtest::RegistryKind::Files ? "Files" : "Memory"; });

}  // namespace
