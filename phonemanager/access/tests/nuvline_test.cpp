// The device line record and its registry form, against a real (in-memory)
// registry hive: what each type keeps, the change counter, and that a
// failed load leaves nothing half read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "phonemanager/access/connection/NUVLine.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

// The order matters: TypeValuesPresent reports names in this order, and the tests compare its
// result with ordered lists.
const std::vector<std::string> kTypeValues = {"DevID", "DevPort", "DevControler", "DevChannel", "DevDTESpeed"};

class NUVLineTest : public nuvtest::DataRootFixture {
 protected:
  // The base class goes first, because it prepares the environment in which the key is created.
  void SetUp() override {
    DataRootFixture::SetUp();
    key_ = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_1");
    ASSERT_TRUE(key_.valid());
  }
  void TearDown() override {
    // Closed before the base class tears its environment down, so no handle outlives it.
    key_.Close();
    DataRootFixture::TearDown();
  }
  [[nodiscard]] plat::HKey key() const { return key_.handle(); }
  // The type values present in the key.
  [[nodiscard]] std::vector<std::string> TypeValuesPresent() const {
    std::vector<std::string> present;
    for (const std::string& name : kTypeValues)
      if (key_.HasValue(name)) present.push_back(name);
    return present;
  }
  // Writes the values without going through Save, which lets a test build keys that Save would not
  // produce. Values that are not named here stay in the key from earlier calls.
  void WriteRaw(std::int32_t type, std::vector<std::pair<std::string, std::uint32_t>> numbers) {
    ASSERT_EQ(key_.SetDword("DevType", static_cast<std::uint32_t>(type)), 0u);
    ASSERT_EQ(key_.SetString("Title", "Phone"), 0u);
    ASSERT_EQ(key_.SetDword("Functions", 3), 0u);
    ASSERT_EQ(key_.SetString("DevName", "Modem"), 0u);
    for (const auto& [name, value] : numbers) ASSERT_EQ(key_.SetDword(name, value), 0u);
  }

  plat::RegKey key_;
};

// The meaning of first and second depends on the type: a COM line takes its port from the first, a
// TAPI line from the second.
CNUVLine NuvlineLine(std::int32_t type, std::uint32_t first, std::uint32_t second) {
  CNUVLine line;
  line.SetTypeAndName(type, "Device");
  line.SetTitle("My phone");
  line.SetParameters(first, second);
  return line;
}

TEST_F(NUVLineTest, EachTypeKeepsItsOwnValues) {
  struct Case {
    std::int32_t type;
    std::vector<std::string> values;
    std::uint32_t port;  // GetPort after the round trip
  };
  // The parameters are 7 and 8 in every case. TAPI therefore reports port 8 and COM port 7, while
  // the types without a port report 0.
  const Case cases[] = {
      {nuvline::kTypeTapi, {"DevID", "DevPort"}, 8},
      {nuvline::kTypeController, {"DevControler", "DevChannel"}, 0},
      {nuvline::kTypeIrda, {"DevPort"}, 0},  // parameter 1 holds the device index, not a port
      {nuvline::kTypeCom, {"DevPort", "DevDTESpeed"}, 7},
      {7, {}, 0},  // a wireless adapter: no type values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Start from a key holding every type value, as a line of another type left it.
    for (const std::string& name : kTypeValues) ASSERT_EQ(key_.SetDword(name, 1), 0u);
    CNUVLine line = NuvlineLine(c.type, 7, 8);
    ASSERT_EQ(line.Save(key()), 0u);
    // The key held all five values before, so this shows that Save also deletes those of other
    // types and does not just write its own.
    EXPECT_EQ(TypeValuesPresent(), c.values);
    CNUVLine loaded;
    ASSERT_EQ(loaded.Load(key()), 0u);
    EXPECT_EQ(loaded.devType(), c.type);
    EXPECT_EQ(loaded.title(), "My phone");
    EXPECT_EQ(loaded.devName(), "Device");
    // The helper never sets the functions, so 3 is the value a new record starts with.
    EXPECT_EQ(loaded.functions(), 3u);
    EXPECT_EQ(loaded.GetPort(), c.port);
    EXPECT_TRUE(loaded.IsValid());
  }
}

TEST_F(NUVLineTest, AFailedLoadLeavesAResetRecord) {
  struct Case {
    const char* name;
    // Applied to a complete COM key, so the one damaged value is the sole reason for the failure.
    std::function<void(plat::RegKey&)> damage;
    plat::ErrorCode error;
  };
  const Case cases[] = {
      {"COM port without DTE speed", [](plat::RegKey& k) { (void)k.DeleteValue("DevDTESpeed"); }, plat::err::FileNotFound},
      {"no title", [](plat::RegKey& k) { (void)k.DeleteValue("Title"); }, plat::err::FileNotFound},
      {"title of 128 characters", [](plat::RegKey& k) { (void)k.SetString("Title", std::string(128, 'T')); },
       plat::err::MoreData},
      {"name of 200 characters", [](plat::RegKey& k) { (void)k.SetString("DevName", std::string(200, 'N')); },
       plat::err::MoreData},
      {"type written as text", [](plat::RegKey& k) { (void)k.SetString("DevType", "4"); }, plat::err::InvalidData},
      {"port written as text", [](plat::RegKey& k) { (void)k.SetString("DevPort", "3"); }, plat::err::InvalidData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewriting everything with the right registry types repairs the damage of the previous case.
    WriteRaw(nuvline::kTypeCom, {{"DevPort", 3}, {"DevDTESpeed", 115200}, {"Changes", 5}});
    c.damage(key_);
    // The record starts with other contents, so anything that survives the failed load shows in
    // the checks below.
    CNUVLine line = NuvlineLine(nuvline::kTypeTapi, 1, 2);
    EXPECT_EQ(line.Load(key()), c.error);
    EXPECT_EQ(line.devType(), nuvline::kTypeNone);
    EXPECT_EQ(line.title(), "");
    EXPECT_EQ(line.devName(), "");
    EXPECT_EQ(line.functions(), 3u);
    EXPECT_EQ(line.GetPort(), 0u);
    // The key says 5. The counter must not be taken over from a load that fails.
    EXPECT_EQ(line.changeCounter(), 0u);
    EXPECT_FALSE(line.changed());
    EXPECT_FALSE(line.IsValid());
  }
  // A title of 127 characters is the longest that loads.
  WriteRaw(nuvline::kTypeCom, {{"DevPort", 3}, {"DevDTESpeed", 115200}});
  // Together with the case of 128 characters this fixes the limit from both sides.
  ASSERT_EQ(key_.SetString("Title", std::string(127, 'T')), 0u);
  CNUVLine line;
  EXPECT_EQ(line.Load(key()), 0u);
  EXPECT_EQ(line.title().size(), 127u);
  EXPECT_EQ(line.dteSpeed(), 115200u);
}

TEST_F(NUVLineTest, ChangesCountsSavesOfChangedRecords) {
  CNUVLine line = NuvlineLine(nuvline::kTypeCom, 3, 19200);
  ASSERT_TRUE(line.changed());
  ASSERT_EQ(line.Save(key()), 0u);
  // The default 0xFFFF would come back if Save had written no counter, so a missing value cannot
  // pass for a count.
  EXPECT_EQ(key_.GetDword("Changes", 0xFFFF), 1u);  // missing counts as 0
  EXPECT_FALSE(line.changed());
  ASSERT_EQ(line.Save(key()), 0u);  // unchanged: written, not counted
  EXPECT_EQ(key_.GetDword("Changes"), 1u);
  // Setting another port marks the record as changed. The first save raises the counter from 1 to
  // 2 and clears the mark, so the second leaves it at 2.
  line.SetPort(4);
  ASSERT_EQ(line.Save(key()), 0u);
  ASSERT_EQ(line.Save(key()), 0u);
  EXPECT_EQ(key_.GetDword("Changes"), 2u);

  CNUVLine loaded;
  ASSERT_EQ(loaded.Load(key()), 0u);
  EXPECT_EQ(loaded.changeCounter(), 2u);
  EXPECT_EQ(loaded.GetPort(), 4u);
  EXPECT_FALSE(loaded.changed());
  // The counter is the loaded key's, never copied.
  CNUVLine copy(loaded);
  EXPECT_EQ(copy.changeCounter(), 0u);
  EXPECT_EQ(copy.GetPort(), 4u);
}

TEST_F(NUVLineTest, ATypeChangeKeepsOnlyTheNewTypesValues) {
  CNUVLine line = NuvlineLine(nuvline::kTypeCom, 3, 57600);
  ASSERT_EQ(line.Save(key()), 0u);
  line.SetTypeAndName(nuvline::kTypeTapi, "Modem line");
  // For TAPI the first parameter goes to DevID and the second to DevPort. The DTE speed of the
  // earlier COM line has to disappear from the key.
  line.SetParameters(0x1234, 3);
  ASSERT_EQ(line.Save(key()), 0u);
  EXPECT_EQ(TypeValuesPresent(), (std::vector<std::string>{"DevID", "DevPort"}));
  EXPECT_EQ(key_.GetDword("DevID"), 0x1234u);
}

TEST(NUVLineRecord, PortsAndFlags) {
  struct Toggle {
    std::int32_t type;
    std::uint32_t port;
    std::uint32_t after;
  };
  // The toggle swaps ports 1 and 2 and leaves 3 alone. An infrared line has no port, so GetPort
  // gives 0 even after SetPort(2).
  const Toggle toggles[] = {{nuvline::kTypeCom, 1, 2}, {nuvline::kTypeCom, 2, 1}, {nuvline::kTypeCom, 3, 3},
                            {nuvline::kTypeTapi, 2, 1}, {nuvline::kTypeIrda, 2, 0}};
  for (const Toggle& t : toggles) {
    CNUVLine line;
    line.SetTypeAndName(t.type, "x");
    line.SetPort(t.port);
    line.TogglePort();
    EXPECT_EQ(line.GetPort(), t.after) << t.type << " " << t.port;
  }
  CNUVLine line;
  EXPECT_FALSE(line.IsValid());
  line.Clear();
  EXPECT_FALSE(line.changed());  // clearing an empty record is no change
  EXPECT_EQ(line.devType(), nuvline::kTypeCleared);
  // The setter cuts 300 characters down to 127, whereas Load refuses a name that is too long.
  line.SetTypeAndName(nuvline::kTypeCom, std::string(300, 'n'));
  EXPECT_EQ(line.devName().size(), 127u);
  EXPECT_TRUE(line.IsValid());
  line.SetFunctions(CNUVLine::kNotToBeOpened | 3);
  EXPECT_TRUE(line.MustNotOpen());

  CNUVLine other;
  // AssignChanged marks the target as changed, so its next save counts. The plain assignment below
  // takes the same contents but clears that mark.
  other.AssignChanged(line);
  EXPECT_TRUE(other.changed());
  EXPECT_EQ(other.devName(), line.devName());
  other = line;
  EXPECT_FALSE(other.changed());
}

}  // namespace
}  // namespace dravinsel
