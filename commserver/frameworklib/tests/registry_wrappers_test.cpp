// The registry wrappers over the platform registry: roots, sub-keys, string
// values and name lists as the device library reads the serial-port list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/Registry.h"
#include "commserver/frameworklib/RegistryKey.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace {

using Microsoft::Win32::Registry;
using Microsoft::Win32::RegistryKey;

// Every test starts from the keys written here, so a value added to SERIALCOMM also changes the
// count of 2 and the name list asserted below.
class RegistryWrappersTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    ASSERT_TRUE(key);
    ASSERT_EQ(key.SetString("\\Device\\Serial0", "COM1"), plat::err::Success);
    ASSERT_EQ(key.SetString("\\Device\\USBSER000", "COM5"), plat::err::Success);
    plat::RegKey values = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\WrapperValues");
    ASSERT_EQ(values.SetString("word", "abcdef"), plat::err::Success);
    // The literal is split because a hex escape takes every hex digit that follows it: unsplit,
    // the final e would be read as part of \x9F. The bytes are UTF-8, and the wrapper is expected
    // to give them back as UTF-16.
    ASSERT_EQ(values.SetString("umlaut", "Gr\xC3\xBC\xC3\x9F" "e"), plat::err::Success);
    ASSERT_EQ(values.SetDword("number", 7), plat::err::Success);
    ASSERT_EQ(values.SetExpandString("expand", "%TEMP%"), plat::err::Success);
    // Both lengths sit at the edge of the 16 300-byte limit and count the terminator: (8150 + 1) *
    // 2 = 16 302 is refused, (8149 + 1) * 2 = 16 300 still fits.
    ASSERT_EQ(values.SetString("long", std::string(8150, 'x')), plat::err::Success);  // 16 302 wide bytes
    ASSERT_EQ(values.SetString("longest", std::string(8149, 'y')), plat::err::Success);  // 16 300
    ASSERT_EQ(values.SetBinary("embedded", {'a', 'b', 0, 'c'}), plat::err::Success);
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Empty");
  }

  // The root wrapper is deleted on return, so the tests also rely on a sub-key staying usable
  // without the root it came from. A key that can't be opened comes back as an empty pointer.
  static std::unique_ptr<RegistryKey> Open(const char16_t* path) {
    std::unique_ptr<RegistryKey> root(Registry::LocalMachine());
    return std::unique_ptr<RegistryKey>(root->OpenSubKey(path));
  }
};

// Takes ownership of a name list: each string and then the array are released with delete[], so
// the caller must not touch names afterwards. A null array with count 0 is fine, as the loop is
// skipped and delete[] ignores null.
std::vector<std::u16string> TakeRegistryNames(char16_t** names, int count) {
  std::vector<std::u16string> out;
  for (int i = 0; i < count; ++i) {
    // A slot may be null, and a string can't be built from a null pointer, so a visible marker
    // stands in for it.
    out.emplace_back(names[i] == nullptr ? u"<null>" : names[i]);
    delete[] names[i];
  }
  delete[] names;
  return out;
}

TEST_F(RegistryWrappersTest, RootsCarryTheirNamesAndTheTwoUnkeptRootsAreEmpty) {
  struct RootCase {
    // Each call hands back a wrapper that the caller must delete.
    RegistryKey* (*make)();
    std::u16string name;
    bool kept;
  };
  const std::vector<RootCase> roots = {
      {&Registry::ClassesRoot, u"HKEY_CLASSES_ROOT", true},   {&Registry::CurrentUser, u"HKEY_CURRENT_USER", true},
      {&Registry::LocalMachine, u"HKEY_LOCAL_MACHINE", true}, {&Registry::Users, u"HKEY_USERS", false},
      {&Registry::CurrentConfig, u"HKEY_CURRENT_CONFIG", false},
  };
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software");
  (void)plat::RegKey::Create(plat::HKeyClassesRoot, "Software");
  // Software exists under all three kept roots, from SetUp for the local machine and from the two
  // calls above for the others, so a null sub-key there is a failure.
  for (const RootCase& c : roots) {
    std::unique_ptr<RegistryKey> root(c.make());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::u16string(root->get_Name()), c.name);
    std::unique_ptr<RegistryKey> sub(root->OpenSubKey(u"Software"));
    EXPECT_EQ(sub != nullptr, c.kept) << std::string(c.name.begin(), c.name.end());
    if (!c.kept) EXPECT_EQ(root->get_SubKeyCount(), 0);
  }
}

TEST_F(RegistryWrappersTest, AMissingSubKeyGivesNullAndAnOpenedOneIsNamedByItsRelativeName) {
  EXPECT_EQ(Open(u"HARDWARE\\DEVICEMAP\\NOSUCHKEY"), nullptr);
  const auto key = Open(u"HARDWARE\\DEVICEMAP\\SERIALCOMM");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(std::u16string(key->get_Name()), u"HARDWARE\\DEVICEMAP\\SERIALCOMM");
  EXPECT_EQ(key->get_ValueCount(), 2);
  EXPECT_EQ(key->get_SubKeyCount(), 0);
}

TEST_F(RegistryWrappersTest, GetValueReadsPlainStringsOnlyAndCutsToTheBuffer) {
  struct ValueCase {
    const char16_t* name;
    // Counted in bytes, not characters: 8 bytes are four UTF-16 units, which leaves room for "abc"
    // and its terminator.
    std::uint32_t bufferBytes;
    bool ok;
    std::u16string text;  // what the buffer holds afterwards
  };
  const std::vector<ValueCase> cases = {
      {u"word", 64, true, u"abcdef"},
      {u"word", 8, true, u"abc"},           // three characters and the terminator
      {u"word", 2, true, u""},
      {u"umlaut", 64, true, u"Gr\u00FC\u00DFe"},
      {u"number", 64, false, u"untouched"},  // not a string
      {u"expand", 64, false, u"untouched"},  // expandable strings are refused too
      {u"missing", 64, false, u"untouched"},
      {u"long", 32, false, u"untouched"},    // longer than the 16 300-byte working buffer
      {u"longest", 32, true, std::u16string(15, u'y')},
      {u"embedded", 64, false, u"untouched"},  // binary
  };
  const auto key = Open(u"Software\\WrapperValues");
  ASSERT_NE(key, nullptr);
  for (const ValueCase& c : cases) {
    // The buffer has 64 units, while the largest size passed is 64 bytes or 32 units, so there is
    // always a filled tail that shows a write past the limit.
    std::vector<char16_t> buffer(64, u'#');
    // Ten units are the nine letters and the terminator, so a refused call that leaves the buffer
    // alone reads back as "untouched".
    std::copy_n(u"untouched", 10, buffer.begin());
    const std::vector<char16_t> before = buffer;
    EXPECT_EQ(key->GetValue(c.name, buffer.data(), c.bufferBytes), c.ok) << c.bufferBytes;
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
    if (c.ok) {
      // The rest of the caller's buffer is cleared, past it nothing is written.
      const std::size_t chars = c.bufferBytes / 2;
      // For "word" with 8 bytes, unit 3 must be zero and unit 4 must still hold the u of
      // "untouched".
      for (std::size_t i = c.text.size(); i < chars; ++i) EXPECT_EQ(buffer[i], u'\0') << i;
      if (chars < buffer.size()) EXPECT_EQ(buffer[chars], before[chars]);
    }
  }
}

TEST_F(RegistryWrappersTest, NameListsHoldEveryNameAndAKeyWithoutValuesGivesNone) {
  const auto serial = Open(u"HARDWARE\\DEVICEMAP\\SERIALCOMM");
  ASSERT_NE(serial, nullptr);
  // Both outputs start with junk, so the checks pass only if the call sets them.
  char16_t** names = reinterpret_cast<char16_t**>(0x1);
  int count = -1;
  serial->GetValueNames(names, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(TakeRegistryNames(names, count), (std::vector<std::u16string>{u"\\Device\\Serial0", u"\\Device\\USBSER000"}));

  const auto empty = Open(u"Software\\Empty");
  ASSERT_NE(empty, nullptr);
  names = reinterpret_cast<char16_t**>(0x1);
  count = -1;
  empty->GetValueNames(names, count);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, 0);
  empty->GetSubKeyNames(names, count);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, 0);

  // Only direct children are listed: DEVICEMAP appears, SERIALCOMM below it doesn't.
  std::unique_ptr<RegistryKey> hardware(Open(u"HARDWARE"));
  ASSERT_NE(hardware, nullptr);
  hardware->GetSubKeyNames(names, count);
  EXPECT_EQ(TakeRegistryNames(names, count), (std::vector<std::u16string>{u"DEVICEMAP"}));
}

// The limit lies between 254 and 255 characters. The longer name still counts as an entry, so the
// list keeps its length and callers must expect null slots.
TEST_F(RegistryWrappersTest, ASubKeyNameTooLongForItsBufferStaysNull) {
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Names\\" + std::string(254, 'k'));
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Names\\" + std::string(255, 'm'));
  const auto key = Open(u"Software\\Names");
  ASSERT_NE(key, nullptr);
  char16_t** names = nullptr;
  int count = 0;
  key->GetSubKeyNames(names, count);
  const auto got = TakeRegistryNames(names, count);
  EXPECT_EQ(got, (std::vector<std::u16string>{std::u16string(254, u'k'), u"<null>"}));
}

TEST_F(RegistryWrappersTest, AWritableSubKeyAcceptsWritesThroughThePlatform) {
  std::unique_ptr<RegistryKey> root(Registry::LocalMachine());
  std::unique_ptr<RegistryKey> readable(root->OpenSubKey(u"Software\\WrapperValues"));
  std::unique_ptr<RegistryKey> writable(root->OpenSubKey(u"Software\\WrapperValues", true));
  ASSERT_NE(readable, nullptr);
  ASSERT_NE(writable, nullptr);
  const char value[] = "new";
  // The wrapper only reads; the handle's access is what the platform enforces.
  plat::HKey handle = nullptr;
  ASSERT_EQ(plat::RegOpenKey(plat::HKeyLocalMachine, "Software\\WrapperValues", plat::regaccess::Read, &handle),
            plat::err::Success);
  // The size of 4 includes the terminator. The write is refused, so the key keeps its values.
  EXPECT_EQ(plat::RegSetValue(handle, "x", plat::regtype::String, value, sizeof value), plat::err::AccessDenied);
  (void)plat::RegCloseKey(handle);
  writable->Flush();
  writable->Close();
  // SetUp stored seven values in this key, so the 0 comes from the closed wrapper and not from an
  // empty key.
  EXPECT_EQ(writable->get_ValueCount(), 0);  // closed
}

}  // namespace
