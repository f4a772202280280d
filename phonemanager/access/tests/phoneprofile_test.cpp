// The capability profile kept in a profile's registry section: the defaults
// of missing values, the memory-information codes and their zero rule, the
// stored object version, the contact limits record.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

using devtest::BaseDevice;
using devtest::ProfileKey;
namespace key = profilekey;

// Checks how CPhoneProfile turns the values of one registry section into capability answers, and
// that the device passes on the same answers once bound to that section. The fixture binds its own
// profile object to this number and stores raw values through ProfileKey; the tests then read
// through that object or through a BaseDevice set to the same number. Reading a memory size or the
// object version can also write to the section, so those tests inspect the stored value
// afterwards. Most tests are tables whose rows hold distinct values, so that a mixed-up key shows.
constexpr int kPhoneprofileProfile = 4;

// The helpers go to the registry directly instead of through CPhoneProfile, so what is stored and
// what remains afterwards is judged independently of the class under test.
class PhoneProfileTest : public nuvtest::DataRootFixture {
 protected:
  // Binding happens before a test stores anything, and the tests still see their values, so reads
  // have to consult the registry each time and not a copy taken at binding.
  PhoneProfileTest() { profile_.Bind(kPhoneprofileProfile); }

  // A failed ASSERT leaves only this helper, not the test that called it: the test is marked as
  // failed but runs on.
  void SetDword(std::string_view name, std::uint32_t value) {
    ASSERT_EQ(ProfileKey(kPhoneprofileProfile).SetDword(name, value), plat::err::Success);
  }
  // Returns no value when the query fails, which keeps a missing entry distinct from a stored 0.
  // The zero rule below depends on that difference.
  [[nodiscard]] std::optional<std::uint32_t> StoredDword(std::string_view name) const {
    std::uint32_t value = 0;
    if (ProfileKey(kPhoneprofileProfile).QueryDword(name, &value) != plat::err::Success) return std::nullopt;
    return value;
  }
  void SetBinary(std::string_view name, plat::RegBytes bytes) {
    ASSERT_EQ(ProfileKey(kPhoneprofileProfile).SetBinary(name, bytes), plat::err::Success);
  }
  // Lays out the bits of the float with the lowest byte first, the form a version has in the
  // registry. For 2.0f the bits are 0x40000000, giving the bytes 00 00 00 40.
  static plat::RegBytes FloatBytes(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
  }

  // Independent of any BaseDevice in a test; the two share nothing but the registry section they
  // are bound to.
  CPhoneProfile profile_;
};

// The flag operations of the device object and the key each one answers.
struct FlagCase {
  const char* operation;
  int (CPhoneDevice::*read)();
  // Carries the registry name together with the default that is answered while the value is
  // missing, so both are defined in one place.
  ProfileIntKey key;
};

// Built once on first use and shared by the flag tests. The order of the rows matters, because one
// test pairs them by index with its own table of expected answers.
const std::vector<FlagCase>& FlagCases() {
  static const std::vector<FlagCase> cases{
      {"GetEMSAbility", &CPhoneDevice::GetEMSAbility, key::kEmsAbility},
      {"IsIncomingCallEnabled", &CPhoneDevice::IsIncomingCallEnabled, key::kIncomingCallEnabled},
      {"GetVCardTypesSize", &CPhoneDevice::GetVCardTypesSize, key::kVCardTypesSize},
      {"IsVCardEnabled", &CPhoneDevice::IsVCardEnabled, key::kVCardEnabled},
      {"IsVEventEnabled", &CPhoneDevice::IsVEventEnabled, key::kVEventEnabled},
      {"IsVTodoEnabled", &CPhoneDevice::IsVTodoEnabled, key::kVTodoEnabled},
      {"IsVCardIndexed", &CPhoneDevice::IsVCardIndexed, key::kVCardIndexed},
      {"IsVObjectMarvo", &CPhoneDevice::IsVObjectMarvo, key::kVObjectMarvo},
      {"IsUTCCompatible", &CPhoneDevice::IsUTCCompatible, key::kUtcCompatible},
      {"IsCGEditable", &CPhoneDevice::IsCGEditable, key::kCGEditable},
      {"IsRTEditable", &CPhoneDevice::IsRTEditable, key::kRTEditable},
      {"IsPhotoEditable", &CPhoneDevice::IsPhotoEditable, key::kPhotoEditable},
      {"GetPhotoMaxHeight", &CPhoneDevice::GetPhotoMaxHeight, key::kPhotoMaxHeight},
      {"GetPhotoMaxWidth", &CPhoneDevice::GetPhotoMaxWidth, key::kPhotoMaxWidth},
      {"IsPSContactCompatible", &CPhoneDevice::IsPSContactCompatible, key::kPSContactCompatible},
      {"IsPSEventCompatible", &CPhoneDevice::IsPSEventCompatible, key::kPSEventCompatible},
      {"IsPSTaskCompatible", &CPhoneDevice::IsPSTaskCompatible, key::kPSTaskCompatible},
  };
  return cases;
}

TEST_F(PhoneProfileTest, FlagsOfAProfileWithoutObjectStoreValuesReadTheirDefaults) {
  // What a first connection of a phone whose object store keeps neither
  // vCards, events nor tasks leaves: identity and sizes, no capability keys.
  auto section = ProfileKey(kPhoneprofileProfile);
  // The section has to exist with some values in it, so that the defaults below come from single
  // missing keys and not from a missing section.
  ASSERT_EQ(section.SetString("ProfileManufacturer", "Maker"), plat::err::Success);
  SetDword("PBS_SIM_Size", 250);
  SetDword("ProfileCheck", 1);
  BaseDevice device;
  device.SetProfile(nullptr, kPhoneprofileProfile);
  const std::vector<std::pair<const char*, int>> expected{
      {"GetEMSAbility", 0},       {"IsIncomingCallEnabled", 0}, {"GetVCardTypesSize", 0},
      {"IsVCardEnabled", 0},      {"IsVEventEnabled", 0},       {"IsVTodoEnabled", 0},
      {"IsVCardIndexed", 1},      {"IsVObjectMarvo", 0},        {"IsUTCCompatible", 0},
      {"IsCGEditable", 0},        {"IsRTEditable", 0},          {"IsPhotoEditable", 0},
      {"GetPhotoMaxHeight", 160}, {"GetPhotoMaxWidth", 128},    {"IsPSContactCompatible", 0},
      {"IsPSEventCompatible", 0}, {"IsPSTaskCompatible", 0},
  };
  // An ASSERT because the loop uses one index for both tables; a row added to only one of them
  // would otherwise lead to reading past the end.
  ASSERT_EQ(expected.size(), FlagCases().size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(FlagCases()[i].operation);
    // Compares the names as well, so a reordered row is reported as such and not as a wrong
    // default.
    EXPECT_STREQ(FlagCases()[i].operation, expected[i].first);
    EXPECT_EQ((device.*FlagCases()[i].read)(), expected[i].second);
  }
  // Sharing item memory is another setting that counts as on while nothing is stored.
  EXPECT_EQ(profile_.ReadContactFieldLimits().shareItemMemory, 1);
}

TEST_F(PhoneProfileTest, EachFlagOperationAnswersItsOwnStoredValue) {
  // Distinct values, so that an operation reading a neighbour's key shows.
  for (std::size_t i = 0; i < FlagCases().size(); ++i) SetDword(FlagCases()[i].key.name, 1000 + i);
  BaseDevice device;
  device.SetProfile(nullptr, kPhoneprofileProfile);
  for (std::size_t i = 0; i < FlagCases().size(); ++i) {
    SCOPED_TRACE(FlagCases()[i].operation);
    // The stored number comes back as it is, even from operations that sound like yes or no:
    // IsVCardEnabled, the fourth row, answers 1003 and not 1.
    EXPECT_EQ((device.*FlagCases()[i].read)(), static_cast<int>(1000 + i));
  }
}

TEST_F(PhoneProfileTest, StoredMemoryCodesAnswerTheirKeysAndLiveCodesAnswerMinusOne) {
  struct Case {
    int code;
    const char* key;  // nullptr: not a stored code
  };
  // Codes 1, 3, 5, 7, 17, 23 and 25 lie inside the range but have no stored key, while -1, 26 and
  // 1000 lie outside it. Both kinds answer -1, the same as a key with nothing stored.
  const std::vector<Case> cases{
      {0, "PBS_SIM_Size"},     {1, nullptr},           {2, "PBS_PHONE_Size"},      {3, nullptr},
      {4, "PMS_SIM_Size"},     {5, nullptr},           {6, "PMS_PHONE_Size"},      {7, nullptr},
      {8, "PBS_SIM_Start"},    {9, "PBS_SIM_Stop"},    {10, "PBS_SIM_MaxName"},    {11, "PBS_SIM_MaxNumber"},
      {12, "PBS_PHONE_Start"}, {13, "PBS_PHONE_Stop"}, {14, "PBS_PHONE_MaxName"},  {15, "PBS_PHONE_MaxNumber"},
      {16, "PBS_VCARD_Size"},  {17, nullptr},          {18, "PBS_VCARD_Start"},    {19, "PBS_VCARD_Stop"},
      {20, "PBS_VCARD_MaxName"}, {21, "PBS_VCARD_MaxNumber"}, {22, "EVENT_Size"}, {23, nullptr},
      {24, "TODO_Size"},       {25, nullptr},          {-1, nullptr},              {26, nullptr},
      {1000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(profile_.ReadStoredMemoryInfo(c.code), -1) << "nothing stored yet";
  }
  for (const Case& c : cases) {
    // The value is derived from the code, so each key has its own: code 16 stores and expects 116,
    // and a code that reads its neighbour's key is noticed.
    if (c.key != nullptr) SetDword(c.key, 100 + c.code);
  }
  // With vCards enabled the zero rule is in force, which shows that it leaves values other than
  // zero alone.
  SetDword("VCardEnabled", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(profile_.ReadStoredMemoryInfo(c.code), c.key != nullptr ? 100 + c.code : -1);
  }
}

TEST_F(PhoneProfileTest, ZeroRuleTurnsAStoredZeroIntoMinusOneOnceVCardsAreEnabled) {
  struct Case {
    int code;
    const char* key;
    // No value means that the key is left out of the section, which is a different case from a
    // stored 0.
    std::optional<std::uint32_t> stored;
    std::uint32_t vcardEnabled;
    int answer;
    std::optional<std::uint32_t> storedAfter;
  };
  // A size of 0 for codes 16, 22 and 24 is answered as -1 while vCards are enabled, and
  // 0xFFFFFFFF, the same -1 in 32 bits, replaces it in the registry. With vCards disabled the 0
  // stays, and a missing size answers -1 without being created. The SIM sizes of codes 0 and 4
  // keep their 0 in either case they are tested.
  const std::vector<Case> cases{
      {16, "PBS_VCARD_Size", 0, 1, -1, 0xFFFFFFFFu},
      {16, "PBS_VCARD_Size", 0, 0, 0, 0u},
      {22, "EVENT_Size", 0, 1, -1, 0xFFFFFFFFu},
      {24, "TODO_Size", 0, 1, -1, 0xFFFFFFFFu},
      {24, "TODO_Size", 0, 0, 0, 0u},
      {16, "PBS_VCARD_Size", 300, 1, 300, 300u},
      {16, "PBS_VCARD_Size", std::nullopt, 1, -1, std::nullopt},
      {0, "PBS_SIM_Size", 0, 1, 0, 0u},  // a phone without a SIM phone book: no rule
      {4, "PMS_SIM_Size", 0, 1, 0, 0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " vCards " << c.vcardEnabled);
    (void)ProfileKey(kPhoneprofileProfile).DeleteValue(c.key);
    // Runs after the deletion of the key, since an earlier row may have left its own or a
    // rewritten value there.
    if (c.stored) SetDword(c.key, *c.stored);
    SetDword("VCardEnabled", c.vcardEnabled);
    EXPECT_EQ(profile_.ReadStoredMemoryInfo(c.code), c.answer);
    EXPECT_EQ(StoredDword(c.key), c.storedAfter);
    // The first reading may have changed the registry, so the second one checks that the rewritten
    // value leads to the same answer.
    EXPECT_EQ(profile_.ReadStoredMemoryInfo(c.code), c.answer) << "the answer of a second reading";
  }
}

TEST_F(PhoneProfileTest, ObjectVersionRule) {
  struct Case {
    const char* name;
    std::optional<plat::RegBytes> stored;
    std::uint32_t vcard, marvo, events;
    float answer;
    std::optional<plat::RegBytes> storedAfter;
  };
  // A valid stored version other than -1 wins. Otherwise a version is derived only if both vcard
  // and marvo are set: 1.0 with events, 2.0 without, and the result is stored. When nothing can be
  // derived the answer is -1 and the registry stays as it was, even if it holds a value of the
  // wrong length.
  const std::vector<Case> cases{
      {"dialect without events", std::nullopt, 1, 1, 0, 2.0f, FloatBytes(2.0f)},
      {"dialect with events", std::nullopt, 1, 1, 1, 1.0f, FloatBytes(1.0f)},
      {"no vCards", std::nullopt, 0, 1, 1, -1.0f, std::nullopt},
      {"not the dialect", std::nullopt, 1, 0, 0, -1.0f, std::nullopt},
      {"a stored version stays", FloatBytes(3.5f), 1, 1, 0, 3.5f, FloatBytes(3.5f)},
      {"a stored -1 counts as none", FloatBytes(-1.0f), 1, 1, 0, 2.0f, FloatBytes(2.0f)},
      {"two bytes are no float", plat::RegBytes{1, 2}, 0, 0, 0, -1.0f, plat::RegBytes{1, 2}},
      {"eight bytes are no float", plat::RegBytes(8, 0), 0, 0, 0, -1.0f, plat::RegBytes(8, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)ProfileKey(kPhoneprofileProfile).DeleteValue("ObjectVersion");
    if (c.stored) SetBinary("ObjectVersion", *c.stored);
    SetDword("VCardEnabled", c.vcard);
    SetDword("VObjectMarvo", c.marvo);
    SetDword("VEventEnabled", c.events);
    // A new device for each row, so no row can profit from a version that an earlier one worked
    // out.
    BaseDevice device;
    device.SetProfile(nullptr, kPhoneprofileProfile);
    float version = 0.0f;
    EXPECT_EQ(device.GetObjectVersion(version), 0);
    EXPECT_EQ(version, c.answer);
    plat::RegValueType type = 0;
    plat::RegBytes data;
    const bool present = ProfileKey(kPhoneprofileProfile).Query("ObjectVersion", &type, &data) == plat::err::Success;
    // Compares presence and bytes in one step: a row that expects no value fails if the reading
    // created one.
    EXPECT_EQ(present ? std::optional<plat::RegBytes>(data) : std::nullopt, c.storedAfter);
    if (present) {
      // The type matters as much as the bytes, because a float is read back only from a binary
      // value.
      EXPECT_EQ(type, plat::regtype::Binary);
    }
  }
}

TEST_F(PhoneProfileTest, FloatsAreReadOnlyFromFourByteBinaryValues) {
  auto section = ProfileKey(kPhoneprofileProfile);
  // These are the same 32 bits as the binary value below, 0x3FC00000, so only the registry type
  // can make the reading fall back to the default.
  ASSERT_EQ(section.SetDword("AsDword", std::bit_cast<std::uint32_t>(1.5f)), plat::err::Success);
  ASSERT_EQ(section.SetString("AsString", "1.5"), plat::err::Success);
  SetBinary("AsBinary", FloatBytes(1.5f));
  EXPECT_EQ(profile_.ReadFloat("AsBinary", -1.0f), 1.5f);
  EXPECT_EQ(profile_.ReadFloat("AsDword", -1.0f), -1.0f);
  EXPECT_EQ(profile_.ReadFloat("AsString", -1.0f), -1.0f);
  EXPECT_EQ(profile_.ReadFloat("Missing", -1.0f), -1.0f);
  // Checks that writing produces the form that reading accepts. 0.25 is exact in binary, so
  // comparing for equality is sound.
  EXPECT_EQ(profile_.WriteFloat("Written", 0.25f), 1);
  EXPECT_EQ(profile_.ReadFloat("Written", -1.0f), 0.25f);
  // And a text where a number belongs reads as the default.
  EXPECT_EQ(profile_.ReadInt("AsString", 7), 7);
}

TEST_F(PhoneProfileTest, ContactFieldLimitsOfAnEmptyProfile) {
  ContactFieldLimits expected;
  // The only limit whose default is not 0; an empty profile gives a record that is otherwise the
  // freshly constructed one.
  expected.shareItemMemory = 1;
  BaseDevice device;
  device.SetProfile(nullptr, kPhoneprofileProfile);
  ContactFieldLimits limits;
  limits.secondNoteLength = 99;  // every field is filled, none left from before
  // Fills the caller's record and returns a reference to that same record, not to a copy.
  EXPECT_EQ(&device.GetContactFieldLimits(limits), &limits);
  EXPECT_EQ(limits, expected);
}

TEST_F(PhoneProfileTest, ContactFieldLimitsTakeEachFieldFromItsKey) {
  // Pairs a registry name with a pointer to the member it fills, so the same table drives both the
  // storing and the expected record.
  struct Field {
    const char* key;
    std::int32_t ContactFieldLimits::*field;
  };
  using L = ContactFieldLimits;
  const std::vector<Field> fields{
      {"FirstNameMaxLen", &L::firstNameLength},
      {"LastNameMaxLen", &L::lastNameLength},
      {"EmailAddressMaxLen", &L::emailLength},
      {"CompanyMaxLen", &L::companyLength},
      {"PhoneMaxLen", &L::phoneLength},
      {"CommentMaxLen", &L::commentLength},
      {"SIMAllowedPerContactNb", &L::simEntriesPerContact},
      {"TELAllowedPerContactNb", &L::telEntriesPerContact},
      {"VCARDAllowedPerContactNb", &L::vCardsPerContact},
      {"SameTypeContactAllowedNb", &L::sameTypeEntriesPerContact},
      {"POAddressMaxLen", &L::poBoxLength},
      {"ExtAddressMaxLen", &L::extendedAddressLength},
      {"StreetAddressMaxLen", &L::streetLength},
      {"LocalityAddressMaxLen", &L::localityLength},
      {"RegionAddressMaxLen", &L::regionLength},
      {"ZipCodeAddressMaxLen", &L::postalCodeLength},
      {"CountryAddressMaxLen", &L::countryLength},
      {"ShareItemMemory", &L::shareItemMemory},
      {"UnsupportedContactFields", &L::unsupportedContactFields},
      {"UnsupportedContactFields2", &L::unsupportedContactFields2},
  };
  // The 20 rows get the values 10 to 29, so two exchanged keys cannot cancel out. ShareItemMemory
  // gets 27, which also shows that a stored value replaces its default of 1.
  for (std::size_t i = 0; i < fields.size(); ++i) SetDword(fields[i].key, 10 + i);
  ContactFieldLimits expected;
  for (std::size_t i = 0; i < fields.size(); ++i) expected.*(fields[i].field) = static_cast<std::int32_t>(10 + i);
  // The second note, private notes, second e-mail and second address have no
  // key: they stay 0.
  EXPECT_EQ(profile_.ReadContactFieldLimits(), expected);
}

TEST_F(PhoneProfileTest, SpecialTypesAndFieldMapCountOnlyWhileVCardsAreEnabled) {
  auto section = ProfileKey(kPhoneprofileProfile);
  // The number in the name is the index passed to the operation: SP_TYPE_1 answers index 1, and
  // MAP_3 below answers field 3.
  ASSERT_EQ(section.SetString("SP_TYPE_1", "Colleague"), plat::err::Success);
  SetDword("MAP_3", 5);
  BaseDevice device;
  device.SetProfile(nullptr, kPhoneprofileProfile);
  std::string type = "stale";
  // The device is bound once, before the loop, so the change from 0 to 1 is only seen if
  // VCardEnabled is read again on each call.
  for (const std::uint32_t enabled : {0u, 1u}) {
    SCOPED_TRACE(enabled);
    SetDword("VCardEnabled", enabled);
    device.GetSpecialType(type, 1);
    // While vCards are disabled the stored text is hidden, not deleted: the second round finds it
    // again.
    EXPECT_EQ(type, enabled ? "Colleague" : "");
    EXPECT_EQ(device.GetFieldMap(3), enabled ? 5 : -1);
    // Nothing is stored under index 2. In the second round the string still holds "Colleague", so
    // the empty result shows that a missing type clears it.
    device.GetSpecialType(type, 2);
    EXPECT_EQ(type, "");
    EXPECT_EQ(device.GetFieldMap(4), -1);
  }
}

TEST_F(PhoneProfileTest, IncrementalReadingIsOnByDefaultWhereThePhoneCanDoIt) {
  SetDword("PSContactCompatible", 1);
  SetDword("PSTaskCompatible", 1);
  SetDword("PSTaskEnabled", 0);  // the user switched it off
  // Contacts are compatible and have no switch stored, which counts as on. Events lack the
  // compatibility value and answer 0, tasks are compatible but switched off, and 7 is no known
  // category, which answers 0 as well.
  EXPECT_EQ(profile_.ReadIncrementalReadEnabled(CPhoneProfile::kCategoryContacts), 1);
  EXPECT_EQ(profile_.ReadIncrementalReadEnabled(CPhoneProfile::kCategoryEvents), 0);
  EXPECT_EQ(profile_.ReadIncrementalReadEnabled(CPhoneProfile::kCategoryTasks), 0);
  EXPECT_EQ(profile_.ReadIncrementalReadEnabled(7), 0);
}

TEST_F(PhoneProfileTest, AnUnboundProfileAnswersDefaultsAndWritesNothing) {
  CPhoneProfile unbound;
  unbound.Bind(-1);
  EXPECT_FALSE(unbound.IsBound());
  EXPECT_EQ(unbound.section(), "");
  EXPECT_EQ(unbound.WriteInt("PBS_SIM_Size", 5), 0);
  EXPECT_EQ(unbound.WriteString("VoiceMail", "123"), 0);
  EXPECT_EQ(unbound.WriteFloat("ObjectVersion", 1.0f), 0);
  // Without a section the default still depends on the call: here it comes with the key, and for
  // the text below it is the caller's own argument.
  EXPECT_EQ(unbound.ReadInt(key::kPhotoMaxWidth), 128);
  EXPECT_EQ(unbound.ReadString("VoiceMail", "none"), "none");
  // The zero rule and the version rule have nothing to work on without a section, so both readings
  // answer -1 and store nothing.
  EXPECT_EQ(unbound.ReadStoredMemoryInfo(16), -1);
  EXPECT_EQ(unbound.ReadStoredObjectVersion(), -1.0f);
  EXPECT_FALSE(devtest::ApplicationKeyExists());
}

TEST_F(PhoneProfileTest, ReadingNeverCreatesTheSection) {
  // Unlike the unbound case, this profile has a valid number; only its section does not exist yet.
  EXPECT_EQ(profile_.ReadInt(key::kVCardIndexed), 1);
  EXPECT_EQ(profile_.ReadStoredMemoryInfo(16), -1);
  EXPECT_EQ(profile_.ReadStoredObjectVersion(), -1.0f);
  EXPECT_FALSE(devtest::ApplicationKeyExists());
  // The first write creates what is missing and reports 1. The reading that follows finds the
  // value without a new Bind.
  EXPECT_EQ(profile_.WriteInt("PBS_SIM_Size", 250), 1);
  EXPECT_EQ(profile_.ReadInt(key::kPbsSimSize), 250);
}

}  // namespace
}  // namespace dravinsel
