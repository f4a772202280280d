// The connection manager's device line record against real registry hives:
// what a load reads and refuses, what a store writes, removes and counts,
// which setters mark the record changed; and the same values as the phone
// manager's record (another process) and Python's sqlite3 read them.
#include "connect/device/NUVLine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "testing/DataRootFixture.h"

namespace nuvgprs {
namespace {

constexpr const char* kLineKeyPath = "Software\\NUV\\NUVGPRS\\Line";
// These values depend on the device type. A store writes the ones its type uses and removes the
// rest. TypeValuesInKey reports names in this order, so expected lists must follow it.
const std::vector<std::string> kLineTypeValues = {"DevID", "DevPort", "DevControler", "DevChannel", "DevDTESpeed"};

class LineRecordTest : public nuvtest::DataRootFixture {
 protected:
  // File-backed hives, because some tests below let another process read what was stored.
  LineRecordTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    key_ = plat::RegKey::Create(plat::HKeyCurrentUser, kLineKeyPath);
    ASSERT_TRUE(key_);
  }
  void TearDown() override {
    key_.Close();
    DataRootFixture::TearDown();
  }
  [[nodiscard]] plat::HKey key() const { return key_.handle(); }
  [[nodiscard]] std::vector<std::string> TypeValuesInKey() const {
    std::vector<std::string> present;
    for (const std::string& name : kLineTypeValues) {
      if (key_.HasValue(name)) present.push_back(name);
    }
    return present;
  }
  // Type and bytes are not checked against each other, which lets a test store a text where a
  // number belongs. A failed assertion here leaves only this helper, not the calling test.
  void SetRaw(const char* name, plat::RegValueType type, const std::string& bytes) {
    ASSERT_EQ(plat::RegSetValue(key(), name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0u) << name;
  }

  plat::RegKey key_;
};

std::string DwordBytes(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
// The terminator is part of the stored size. A test that wants an unterminated text passes its
// bytes without this helper.
std::string TextBytes(const std::string& text) { return text + '\0'; }

// One value of a key written as it stands (type and bytes).
struct RawLineValue {
  const char* name;
  plat::RegValueType type;
  std::string bytes;
};

// A wireless adapter's record whose block starts with the two words.
CNUVLine LineWithBlock(std::uint32_t first, std::uint32_t second) {
  CNUVLine line;
  line.SetTypeAndName(CNUVLine::kTypeWirelessLan, "Adapter");
  CNUVLine::ParamBlock block{};
  // The filler is not zero, so a block that was kept can be told from one that was cleared. The
  // first two words are what parameter1 and parameter2 return.
  block.fill(0x7E);
  std::memcpy(block.data(), &first, 4);
  std::memcpy(block.data() + 4, &second, 4);
  line.SetParamBlock(block);
  return line;
}

// A complete COM record that the load cases vary. Type 4 needs DevPort and DevDTESpeed besides the
// common values.
std::vector<RawLineValue> ComLineValues() {
  return {{"DevType", plat::regtype::Dword, DwordBytes(4)},    {"Title", plat::regtype::String, TextBytes("Phone")},
          {"Functions", plat::regtype::Dword, DwordBytes(3)},  {"DevName", plat::regtype::String, TextBytes("COM3")},
          {"DevPort", plat::regtype::Dword, DwordBytes(3)},    {"DevDTESpeed", plat::regtype::Dword, DwordBytes(115200)},
          {"Changes", plat::regtype::Dword, DwordBytes(7)}};
}

std::vector<RawLineValue> With(std::vector<RawLineValue> values, const RawLineValue& changed) {
  for (RawLineValue& v : values) {
    if (std::string(v.name) == changed.name) {
      v = changed;
      return values;
    }
  }
  values.push_back(changed);
  return values;
}

std::vector<RawLineValue> Without(std::vector<RawLineValue> values, const std::string& name) {
  std::erase_if(values, [&](const RawLineValue& v) { return v.name == name; });
  return values;
}

TEST_F(LineRecordTest, LoadReadsEachTypesValuesAndRefusesBadOnes) {
  struct LoadCase {
    const char* what;
    std::vector<RawLineValue> values;
    plat::ErrorCode error;
    std::int32_t devType;
    std::string title;
    std::uint32_t parameter1, parameter2, changes;
  };
  // A text field has room for 128 bytes including the terminator. 127 characters fit exactly, 128
  // characters need 129 bytes and are refused, and so are 128 bytes that have no terminator.
  const std::string text127(127, 'x');
  // The two parameter columns depend on the type. COM puts DevPort and DevDTESpeed there, TAPI
  // puts DevID 0x1234 and DevPort 3, the controller row 9 and 2. IrDA sets only the first from
  // DevPort, so the second keeps 0xAAAA from the old block, and the wireless adapter takes neither
  // and keeps both. Values of other types are not required, so TAPI loads without DevDTESpeed. The
  // controller row has no Changes, which is no error and leaves the counter at 0.
  const std::vector<LoadCase> cases = {
      {"a COM port", ComLineValues(), 0, 4, "Phone", 3, 115200, 7},
      {"a COM port without DevDTESpeed", Without(ComLineValues(), "DevDTESpeed"), plat::err::FileNotFound, -1, "", 0, 0, 0},
      {"no DevType at all", Without(ComLineValues(), "DevType"), plat::err::FileNotFound, -1, "", 0, 0, 0},
      {"a title of 127 characters", With(ComLineValues(), {"Title", plat::regtype::String, TextBytes(text127)}), 0, 4,
       text127, 3, 115200, 7},
      {"a title of 128 characters", With(ComLineValues(), {"Title", plat::regtype::String, TextBytes(text127 + "y")}),
       plat::err::MoreData, -1, "", 0, 0, 0},
      {"a name of 128 bytes without a terminator",
       With(ComLineValues(), {"DevName", plat::regtype::String, text127 + "y"}), plat::err::MoreData, -1, "", 0, 0, 0},
      {"DevType as a text", With(ComLineValues(), {"DevType", plat::regtype::String, TextBytes("4")}),
       plat::err::InvalidData, -1, "", 0, 0, 0},
      {"DevPort as four binary bytes", With(ComLineValues(), {"DevPort", plat::regtype::Binary, DwordBytes(3)}),
       plat::err::InvalidData, -1, "", 0, 0, 0},
      {"Title as a number", With(ComLineValues(), {"Title", plat::regtype::Dword, DwordBytes(1)}), plat::err::InvalidData,
       -1, "", 0, 0, 0},
      {"a TAPI line", With(With(Without(ComLineValues(), "DevDTESpeed"), {"DevType", plat::regtype::Dword, DwordBytes(1)}),
                           {"DevID", plat::regtype::Dword, DwordBytes(0x1234)}),
       0, 1, "Phone", 0x1234, 3, 7},
      {"a controller and channel",
       {{"DevType", plat::regtype::Dword, DwordBytes(2)}, {"Title", plat::regtype::String, TextBytes("C")},
        {"Functions", plat::regtype::Dword, DwordBytes(3)}, {"DevName", plat::regtype::String, TextBytes("")},
        {"DevControler", plat::regtype::Dword, DwordBytes(9)}, {"DevChannel", plat::regtype::Dword, DwordBytes(2)}},
       0, 2, "C", 9, 2, 0},
      {"an IrDA device", With(Without(ComLineValues(), "DevDTESpeed"), {"DevType", plat::regtype::Dword, DwordBytes(3)}),
       0, 3, "Phone", 3, 0xAAAA, 7},
      {"a wireless adapter keeps the block", With(ComLineValues(), {"DevType", plat::regtype::Dword, DwordBytes(7)}), 0, 7,
       "Phone", 0x5555, 0xAAAA, 7},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Values left by the row before would spoil the next one: the COM row's DevDTESpeed would hide
    // that the second row lacks it.
    for (const std::string& name : key_.ValueNames()) ASSERT_EQ(key_.DeleteValue(name), 0u);
    for (const RawLineValue& v : c.values) SetRaw(v.name, v.type, v.bytes);
    // The record held a device before, with a block whose first words show
    // through where the key has nothing to say.
    CNUVLine line = LineWithBlock(0x5555, 0xAAAA);
    // With a key on the right, << loads the record from the key and >> stores it there; both
    // return a registry error code, 0 for success.
    EXPECT_EQ(line << key(), c.error);
    EXPECT_EQ(line.devType(), c.devType);
    EXPECT_EQ(line.title(), c.title);
    EXPECT_EQ(line.changeCounter(), c.changes);
    if (c.error != 0) {
      // Emptied as by Reset, never half read.
      EXPECT_EQ(line.functions(), 3);
      EXPECT_EQ(line.devName(), "");
      EXPECT_FALSE(line.changed());
      EXPECT_EQ(line.paramBlock(), CNUVLine::ParamBlock{});
      continue;
    }
    EXPECT_EQ(line.parameter1(), c.parameter1);
    EXPECT_EQ(line.parameter2(), c.parameter2);
    // The load began by clearing a record that held a device.
    EXPECT_TRUE(line.changed());
  }
}

TEST_F(LineRecordTest, LoadKeepsTheCounterWhenChangesIsMissingAndAnEmptyRecordStaysUnchanged) {
  for (const RawLineValue& v : ComLineValues()) SetRaw(v.name, v.type, v.bytes);
  CNUVLine line;
  ASSERT_EQ(line << key(), 0u);
  EXPECT_EQ(line.changeCounter(), 7u);
  EXPECT_FALSE(line.changed()) << "loading into an empty record";
  ASSERT_EQ(key_.DeleteValue("Changes"), 0u);
  // Changes is optional, unlike the type's own values: the load succeeds and the record keeps the
  // 7 it had in memory.
  ASSERT_EQ(line << key(), 0u);
  EXPECT_EQ(line.changeCounter(), 7u);
  EXPECT_TRUE(line.changed()) << "loading into a record that held a device";
  EXPECT_EQ(line.GetPort(), 3u);
}

TEST_F(LineRecordTest, StoreWritesTheTypesValuesRemovesTheOthersAndCountsChangesOnce) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "COM3");
  line.SetTitle("Phone");
  line.SetComDevice(3, 57600);
  ASSERT_EQ(line >> key(), 0u);
  EXPECT_EQ(TypeValuesInKey(), (std::vector<std::string>{"DevPort", "DevDTESpeed"}));
  // The default of 99 makes a missing value differ from a written 1.
  EXPECT_EQ(key_.GetDword("Changes", 99), 1u);
  EXPECT_FALSE(line.changed());
  ASSERT_EQ(line >> key(), 0u);
  EXPECT_EQ(key_.GetDword("Changes"), 1u) << "an unchanged record does not count";

  // From a COM port to a TAPI line.
  line.SetTypeAndName(nuvline::kTypeTapi, "Modem");
  line.SetTapiDevice(0x00010203, 4);
  // Going from COM to TAPI adds DevID, overwrites DevPort with 4 and removes DevDTESpeed. The
  // second store finds the change mark cleared, so Changes goes from 1 to 2 and not to 3.
  ASSERT_EQ(line >> key(), 0u);
  ASSERT_EQ(line >> key(), 0u);
  EXPECT_EQ(TypeValuesInKey(), (std::vector<std::string>{"DevID", "DevPort"}));
  EXPECT_EQ(key_.GetDword("DevID"), 0x00010203u);
  EXPECT_EQ(key_.GetDword("DevPort"), 4u);
  EXPECT_EQ(key_.GetDword("Changes"), 2u) << "two stores of one change count once";

  // A wireless adapter keeps its type, title and name, not its block.
  CNUVLine lan = LineWithBlock(0x1111, 0x2222);
  lan.SetTitle("Office LAN");
  // lan is a new record that was never loaded from this key, yet Changes goes from 2 to 3: the
  // count goes on from the key's value, not from the record's own.
  ASSERT_EQ(lan >> key(), 0u);
  EXPECT_TRUE(TypeValuesInKey().empty());
  CNUVLine back;
  ASSERT_EQ(back << key(), 0u);
  EXPECT_EQ(back.devType(), CNUVLine::kTypeWirelessLan);
  EXPECT_EQ(back.title(), "Office LAN");
  EXPECT_EQ(back.devName(), "Adapter");
  // The block is not stored for this type, so a fresh record has zeros here, without the 0x7E
  // filler or the two words.
  EXPECT_EQ(back.paramBlock(), CNUVLine::ParamBlock{});
  EXPECT_EQ(back.changeCounter(), 3u);
}

TEST_F(LineRecordTest, AFailedStoreKeepsTheChangeForTheNextOne) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "COM1");
  line.SetComDevice(1, 0);
  {
    const plat::RegKey readOnly = plat::RegKey::Open(plat::HKeyCurrentUser, kLineKeyPath, plat::regaccess::Read);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(line >> readOnly.handle(), plat::err::AccessDenied);
  }
  EXPECT_TRUE(line.changed());
  ASSERT_EQ(line >> key(), 0u);
  // The count is 1 and not 2, because the refused attempt did not reach the key.
  EXPECT_EQ(key_.GetDword("Changes"), 1u);
  EXPECT_FALSE(line.changed());
}

TEST_F(LineRecordTest, SettersMarkTheRecordChangedOnlyWhenSomethingChanges) {
  struct SetterCase {
    const char* what;
    std::int32_t type;
    void (*change)(CNUVLine&);
    bool changed;
    std::uint32_t port;
  };
  // Each row starts with 10 as the first parameter, and 5 as the second for TAPI and COM. For TAPI
  // another port alone does not mark the record, though port 9 is taken over. SetComDevice with
  // the same port and speed leaves the mark off, whereas SetPort sets it even when the port is
  // already 10. Titles are compared with case. The last column follows GetPort: the second
  // parameter for TAPI, the first for COM and 0 for IrDA.
  const std::vector<SetterCase> cases = {
      {"the same TAPI line on another port", nuvline::kTypeTapi, [](CNUVLine& l) { l.SetTapiDevice(10, 9); }, false, 9},
      {"another TAPI line", nuvline::kTypeTapi, [](CNUVLine& l) { l.SetTapiDevice(11, 5); }, true, 5},
      {"the same IrDA device", nuvline::kTypeIrda, [](CNUVLine& l) { l.SetIrdaDevice(10); }, false, 0},
      {"another IrDA device", nuvline::kTypeIrda, [](CNUVLine& l) { l.SetIrdaDevice(2); }, true, 0},
      {"the same COM port and speed", nuvline::kTypeCom, [](CNUVLine& l) { l.SetComDevice(10, 5); }, false, 10},
      {"another speed", nuvline::kTypeCom, [](CNUVLine& l) { l.SetComDevice(10, 9600); }, true, 10},
      {"the same port by SetPort", nuvline::kTypeCom, [](CNUVLine& l) { l.SetPort(10); }, true, 10},
      {"the same title", nuvline::kTypeCom, [](CNUVLine& l) { l.SetTitle("Title"); }, false, 10},
      {"a title in other case", nuvline::kTypeCom, [](CNUVLine& l) { l.SetTitle("TITLE"); }, true, 10},
      {"the same block", nuvline::kTypeCom, [](CNUVLine& l) { l.SetParamBlock(CNUVLine(l).paramBlock()); }, false, 10},
      {"a block with one byte changed", nuvline::kTypeCom,
       [](CNUVLine& l) {
         CNUVLine::ParamBlock b = l.paramBlock();
         // This byte lies far behind the two parameter words, so the row shows that the comparison
         // covers more than those.
         b[127] = 1;
         l.SetParamBlock(b);
       },
       true, 10},
      {"a cleared device", nuvline::kTypeCom, [](CNUVLine& l) { l.ClearDevice(); }, true, 0},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    CNUVLine line;
    line.SetTypeAndName(c.type, "Device");
    line.SetTitle("Title");
    if (c.type == nuvline::kTypeTapi) line.SetTapiDevice(10, 5);
    if (c.type == nuvline::kTypeIrda) line.SetIrdaDevice(10);
    if (c.type == nuvline::kTypeCom) line.SetComDevice(10, 5);
    // Copying the record from a temporary keeps the values and clears the mark the setters above
    // may have left, so that a mark found later comes from the row's own call.
    line.Copy(CNUVLine(line));
    ASSERT_FALSE(line.changed());
    c.change(line);
    EXPECT_EQ(line.changed(), c.changed);
    EXPECT_EQ(line.GetPort(), c.port);
  }
  // An IrDA line's device index is no port.
  CNUVLine irda;
  irda.SetTypeAndName(nuvline::kTypeIrda, "IrDA");
  irda.SetIrdaDevice(2);
  EXPECT_EQ(irda.parameter1(), 2u);
  EXPECT_EQ(irda.GetPort(), 0u);
  // Clearing an empty record changes nothing.
  CNUVLine empty;
  empty.ClearDevice();
  EXPECT_FALSE(empty.changed());
  // ClearDevice gives type 0, whereas a refused load leaves -1, so code that looks for an empty
  // record has to expect both.
  EXPECT_EQ(empty.devType(), 0);
}

TEST_F(LineRecordTest, AssignAndCopyKeepTheValuesAndTheIcon) {
  CNUVLine source;
  // The name is cut to 127 characters, which with a terminator fills the 128 bytes a load accepts.
  source.SetTypeAndName(nuvline::kTypeCom, std::string(200, 'n'));
  source.SetComDevice(4, 9600);
  source.SetIcon(std::make_shared<const plat::ResourceImage>());
  EXPECT_EQ(source.devName().size(), 127u);

  CNUVLine copy(source);
  EXPECT_FALSE(copy.changed());
  EXPECT_EQ(copy.icon(), source.icon());
  EXPECT_EQ(copy.GetPort(), 4u);

  CNUVLine empty;
  // Assign and the copy constructor carry over the same values but treat the mark differently:
  // Assign sets it, a copy starts unchanged.
  EXPECT_EQ(empty.Assign(source), 0);
  EXPECT_TRUE(empty.changed()) << "an assigned record is changed";
  EXPECT_EQ(empty.paramBlock(), source.paramBlock());
  EXPECT_EQ(empty.icon(), source.icon());

  CNUVLine none;
  EXPECT_EQ(copy.CopyFrom(none), 0);
  EXPECT_EQ(copy.devType(), -1);
  EXPECT_EQ(copy.icon(), nullptr);
  EXPECT_FALSE(copy.changed());
}

#ifdef PHONE_MANAGER_LINE_READER
// What the phone manager's own record loads from the key we stored, read by
// another process from the hive files.
std::vector<std::string> PhoneManagerReads(const std::string& path) {
  // The single quotes keep the shell from treating the backslashes of the key path as escapes.
  const std::string command = std::string(PHONE_MANAGER_LINE_READER) + " '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<std::string> lines;
  if (pipe == nullptr) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  (void)::pclose(pipe);
  return lines;
}

TEST_F(LineRecordTest, ThePhoneManagersRecordLoadsWhatWeStore) {
  struct CrossLineCase {
    const char* what;
    std::int32_t type;
    std::uint32_t first, second;
    std::vector<std::string> read;  // error, type, title, functions, name, parameters, Changes
  };
  // Each row stores a new record into the same key without clearing it, so the last field climbs
  // from 1 to 4. The TAPI id comes back in decimal: 0x00A1B2C3 is 10597059.
  const std::vector<CrossLineCase> cases = {
      {"a COM port", nuvline::kTypeCom, 3, 115200, {"0", "4", "Phone on COM3", "3", "Device", "3", "115200", "1"}},
      {"a TAPI line", nuvline::kTypeTapi, 0x00A1B2C3, 5, {"0", "1", "Phone on COM3", "3", "Device", "10597059", "5", "2"}},
      {"an IrDA device", nuvline::kTypeIrda, 1, 0, {"0", "3", "Phone on COM3", "3", "Device", "1", "0", "3"}},
      {"a wireless adapter", CNUVLine::kTypeWirelessLan, 0, 0, {"0", "7", "Phone on COM3", "3", "Device", "0", "0", "4"}},
  };
  for (const CrossLineCase& c : cases) {
    SCOPED_TRACE(c.what);
    CNUVLine line;
    line.SetTypeAndName(c.type, "Device");
    line.SetTitle("Phone on COM3");
    CNUVLine::ParamBlock block{};
    std::memcpy(block.data(), &c.first, 4);
    std::memcpy(block.data() + 4, &c.second, 4);
    line.SetParamBlock(block);
    ASSERT_EQ(line >> key(), 0u);
    EXPECT_EQ(PhoneManagerReads(kLineKeyPath), c.read);
  }
  // A value the phone manager cannot read fails its load the same way.
  SetRaw("Title", plat::regtype::String, std::string(128, 't'));
  const auto refused = PhoneManagerReads(kLineKeyPath);
  // A failed load still prints all eight fields; the size is checked first because the lines below
  // index into the list.
  ASSERT_EQ(refused.size(), 8u);
  // 234 is the number of the MoreData error, since 128 characters with no terminator exceed the
  // field.
  EXPECT_EQ(refused[0], "234");
  EXPECT_EQ(refused[1], "-1");
}
#endif

// Python's sqlite3 reads the hive file: each value's registry type and bytes.
TEST_F(LineRecordTest, TheHiveFileHoldsTheValueTypesAndBytesOfTheForm) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "USB Modem");
  line.SetTitle("Phone");
  line.SetComDevice(3, 115200);
  ASSERT_EQ(line >> key(), 0u);
  // Flushing puts the values in the hive file before the other process opens it.
  ASSERT_EQ(plat::RegFlushKey(key()), 0u);
  // The script walks from key 1 down the path, one part at a time and without regard to case, then
  // prints name, type and hex bytes sorted by name. chr(92) is the backslash, written so that
  // neither C++ nor the shell has to escape it; the script uses single quotes because the command
  // wraps it in double ones.
  const std::string script =
      "import sqlite3,sys\n"
      "db=sqlite3.connect(sys.argv[1])\n"
      "k=1\n"
      "for part in sys.argv[2].split(chr(92)):\n"
      "  k=db.execute('SELECT id FROM keys WHERE parent=? AND lower(name)=lower(?)',(k,part)).fetchone()[0]\n"
      "for n,t,d in db.execute('SELECT name,type,data FROM vals WHERE key=? ORDER BY name',(k,)):\n"
      "  print(n,t,bytes(d).hex())\n";
  const std::string command = "python3 -c \"" + script + "\" '" + plat::RegistryHiveFile(plat::HKeyCurrentUser).string() +
                              "' '" + kLineKeyPath + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << out;
  // Type 4 is a number and type 1 a text. 115200 is 0x0001C200, stored low byte first as 00c20100,
  // and each text ends with its 00 terminator.
  EXPECT_EQ(out,
            "Changes 4 01000000\n"
            "DevDTESpeed 4 00c20100\n"
            "DevName 1 555342204d6f64656d00\n"
            "DevPort 4 03000000\n"
            "DevType 4 04000000\n"
            "Functions 4 03000000\n"
            "Title 1 50686f6e6500\n");
}

}  // namespace
}  // namespace nuvgprs
