// The records against an independent reading of their format: a Python
// struct script (tests/tools/profile_golden.py), run as a process, builds
// old records of every stored length with what each must convert to, and
// prints every field of the byte images we make.
#include "connect/app/records/ProfileRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace nuvgprs {
namespace {

// Byte values, zeros included, pass through the string unchanged, so its size is the file's
// length.
std::vector<std::uint8_t> ReadRecordFile(const std::filesystem::path& path) {
  const std::string text = nuvtest::ReadWholeFile(path);
  return {text.begin(), text.end()};
}

// Stores the image in a file, lets the script read it in the given mode and splits each printed
// line at its first '=', so a value may itself contain '='. A failed run is reported without
// stopping the test; a field that was not printed then reads as an empty string through the map's
// operator[].
std::map<std::string, std::string> GoldenFields(const nuvtest::TempDir& dir, const char* mode, const void* data,
                                                std::size_t size) {
  const auto file = dir / "record.bin";
  nuvtest::WriteWholeFile(file, data, size);
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", PROFILE_GOLDEN_SCRIPT, mode, file.string()}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> fields;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

TEST(ProfileRecord, ANewRecordIsThePythonScriptsNewRecord) {
  nuvtest::TempDir dir;
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", PROFILE_GOLDEN_SCRIPT, "new", (dir / "new").string()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  CONNPROFILE p;
  // The 0xA5 filling exposes every byte that InitProfile leaves unwritten, since the comparison
  // below covers the whole image, reserved and unused parts too.
  std::memset(&p, 0xA5, sizeof p);
  InitProfile(p);
  const auto golden = ReadRecordFile(dir / "new");
  // The comparison takes its length from our image alone, so the script's file must be known to be
  // as long before it starts.
  ASSERT_EQ(golden.size(), kProfileSize);
  const auto ours = ProfileBytes(p);
  EXPECT_TRUE(std::equal(ours.begin(), ours.end(), golden.begin()));
  EXPECT_EQ(p.dwType, kProfileGprs);
  EXPECT_EQ(p.dwEncryptionType, 3u);
  EXPECT_EQ(p.umts.dwTrafficClass[1], 4u);
  EXPECT_EQ(ProfileText(p.umts.szResidualBer[0]), "0E0");
}

TEST(ProfileRecord, EveryStoredLengthConvertsAsTheScriptSays) {
  nuvtest::TempDir dir;
  const auto run = nuvtest::RunOracle({"/usr/bin/python3", PROFILE_GOLDEN_SCRIPT, "stored", dir.path().string()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int checked = 0;
  // The script has written one ".bin" and one ".expected" file per pair, named like "588-0". Kind
  // 0 uses the access point and QoS members of the unions, kind 1 the data call type and kind 3
  // the wireless ones, so each length is tried with each reading of those bytes.
  for (const std::size_t length : kStoredProfileLengths) {
    for (const int kind : {0, 1, 3}) {
      const std::string stem = std::to_string(length) + "-" + std::to_string(kind);
      const auto stored = ReadRecordFile(dir / (stem + ".bin"));
      const auto expected = ReadRecordFile(dir / (stem + ".expected"));
      ASSERT_EQ(stored.size(), length) << stem;
      CONNPROFILE p;
      ASSERT_TRUE(ConvertProfile(stored, p)) << stem;
      const auto ours = ProfileBytes(p);
      const auto diff = std::mismatch(ours.begin(), ours.end(), expected.begin());
      // A mismatch does not end the loop, so one run lists every failing pair. The offset printed
      // can be looked up in the header's offset checks to find the field.
      EXPECT_EQ(diff.first, ours.end()) << stem << ": first difference at offset " << (diff.first - ours.begin());
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(ProfileRecord, AnOld588ByteRecordMovesItsAccessPointAndQos) {
  // In this layout the access point takes 32 bytes at 516 and the ten QoS words follow at 548,
  // which ends the record at 548 + 40 = 588. The current record has the initialisation commands at
  // 516, so a plain copy of the bytes would put the access point there.
  std::vector<std::uint8_t> old(588, 0);
  std::memcpy(old.data() + 4, "Orange", 6);
  std::memcpy(old.data() + 516, "orange.fr", 9);
  // Words are little-endian and the buffer is zero, so setting the lowest byte is enough for a
  // value below 256.
  old[548] = 31;        // minimum mean throughput
  // The requested peak is the tenth word, 9 * 4 = 36 bytes into the block.
  old[548 + 36] = 4;    // requested peak
  CONNPROFILE p;
  ASSERT_TRUE(ConvertProfile(old, p));
  EXPECT_EQ(ProfileText(p.szAPN), "orange.fr");
  EXPECT_EQ(p.qos.dwQosMinMean, 31u);
  EXPECT_EQ(p.qos.dwQosReqPeak, 4u);
  EXPECT_EQ(ProfileText(p.szInitCommands), "") << "the bytes at 516 are the access point, not init commands";
  EXPECT_EQ(p.bRequireMsCHAP2, 1u) << "security defaults";
}

TEST(ProfileRecord, LengthsOfNoLayoutAreNoProfile) {
  // Neighbours of real lengths (587 and 589 around 588, 4751 and 4753 around 4752), a value
  // between 2212 and 2220, and 5036, the length of a whole profile file, which is not a bare
  // record.
  for (const std::size_t length : {0u, 4u, 587u, 589u, 1000u, 2216u, 4195u, 4751u, 4753u, 5036u}) {
    std::vector<std::uint8_t> bytes(length, 0x41);
    CONNPROFILE p;
    std::memset(&p, 0x5A, sizeof p);
    EXPECT_FALSE(ConvertProfile(bytes, p)) << length;
    // Byte 100 lies inside szComment and serves as a sample: 0x41 there would mean that input was
    // copied, 0 that the record was cleared before the length was refused.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&p)[100], 0x5A) << "left untouched";
  }
}

TEST(ProfileRecord, EveryFieldSitsWhereTheScriptReadsIt) {
  nuvtest::TempDir dir;
  CONNPROFILE p;
  // Starting from the defaults also lets the test see a field it does not set itself: the minimum
  // traffic class must still read 3 below.
  InitProfile(p);
  p.dwType = kProfileWlan;
  SetProfileText(p.szName, "Office WiFi");
  SetProfileText(p.szSSID, std::string(40, 'S'));  // cut to 31
  // In units of 100 bit/s, so 110000 is 11 Mbit/s.
  p.wlan.dwLinkSpeed = 110000;
  p.wlan.dwChannel = 11;
  p.wlan.bWepEnabled = 1;
  p.wlan.dwWepKeyLength = 13;
  SetProfileText(p.wlan.szWepKey3, "thirdkey13chr");
  p.wlan.dwWepKeyIndex = 2;
  SetProfileText(p.wlan.szGateway, "192.168.1.254");
  p.wlan.bUserDefined = 1;
  p.dwProxyPort = 8080;
  p.dwReserved5 = 55;
  // Index 1 is the requested half of a minimum and requested pair, which the script prints with
  // the suffix ".req".
  p.umts.dwMaxBitrateDl[1] = 384;
  SetProfileText(p.umts.szSduErrorRatio[1], "1E4");
  p.bNegotiateMultilink = 9;
  auto fields = GoldenFields(dir, "fields", &p, sizeof p);
  EXPECT_EQ(fields["dwType"], "3");
  EXPECT_EQ(fields["szName"], "Office WiFi");
  EXPECT_EQ(fields["szSSID"], std::string(31, 'S'));
  EXPECT_EQ(fields["dwLinkSpeed"], "110000");
  EXPECT_EQ(fields["dwChannel"], "11");
  EXPECT_EQ(fields["dwWepKeyLength"], "13");
  EXPECT_EQ(fields["szWepKey3"], "thirdkey13chr");
  EXPECT_EQ(fields["dwWepKeyIndex"], "2");
  EXPECT_EQ(fields["szGateway"], "192.168.1.254");
  EXPECT_EQ(fields["bUserDefined"], "1");
  EXPECT_EQ(fields["dwProxyPort"], "8080");
  EXPECT_EQ(fields["dwReserved5"], "55");
  EXPECT_EQ(fields["umts.MaxBitrateDl.req"], "384");
  EXPECT_EQ(fields["umts.SduErrorRatio.req"], "1E4");
  EXPECT_EQ(fields["umts.TrafficClass.min"], "3");
  EXPECT_EQ(fields["bNegotiateMultilink"], "9");

  // A second record is needed for kind 0: szAPN shares its bytes with szSSID, and qos shares its
  // bytes with wlan, so one record cannot hold both sets of values.
  CONNPROFILE g;
  InitProfile(g);
  SetProfileText(g.szAPN, "internet.example");
  g.qos.dwQosReqReliability = 3;
  g.qos.dwQosMinPeak = 8;
  // The backslash and the r are two stored characters, not a carriage return, and the value holds
  // '=' signs of its own, which GoldenFields keeps because it splits at the first one.
  SetProfileText(g.szInitCommands, "AT+CGDCONT=1,\"IP\"\\rAT+CGQREQ=1");
  fields = GoldenFields(dir, "fields", &g, sizeof g);
  EXPECT_EQ(fields["szAPN"], "internet.example");
  EXPECT_EQ(fields["dwQosReqReliability"], "3");
  EXPECT_EQ(fields["dwQosMinPeak"], "8");
  EXPECT_EQ(fields["szInitCommands"], "AT+CGDCONT=1,\"IP\"\\rAT+CGQREQ=1");

  SHORTCUTINFO s{};
  s.dwType = 0;
  SetProfileText(s.szName, "Mail");
  SetProfileText(s.szTarget, "/usr/bin/thunderbird -compose");
  SetProfileText(s.szProfile, kDefaultProfileToken);
  s.bUseProfile = 1;
  // Negative values check that both words are read as signed: -7 is stored as 0xFFFFFFF9 and must
  // not come back as 4294967289.
  s.nIconId = -1;
  s.nSortKey = -7;
  fields = GoldenFields(dir, "shortcut", &s, sizeof s);
  EXPECT_EQ(fields["szTarget"], "/usr/bin/thunderbird -compose");
  EXPECT_EQ(fields["szProfile"], "<default_nuv>");
  EXPECT_EQ(fields["bUseProfile"], "1");
  EXPECT_EQ(fields["nIconId"], "-1");
  EXPECT_EQ(fields["nSortKey"], "-7");
}

// What CopyProfile is expected to carry over for one kind, beyond the part common to every kind.
struct CopyProfileCase {
  std::uint32_t kind;
  bool apnKept;
  bool qosKept;
  bool dataCallKept;
  bool ssidKept;
};

class CopyProfileKinds : public ::testing::TestWithParam<CopyProfileCase> {};

TEST_P(CopyProfileKinds, CopiesTheCommonPartAndTheKindsOwnFieldsOnly) {
  const CopyProfileCase c = GetParam();
  CONNPROFILE s;
  // Source and destination get different fillings, so each byte tells its origin afterwards: 0x33
  // was copied, 0x77 is a leftover of the old destination and 0 was cleared.
  std::memset(&s, 0x33, sizeof s);  // no text has a terminator
  s.dwType = c.kind;
  CONNPROFILE d;
  std::memset(&d, 0x77, sizeof d);
  CopyProfile(d, s);
  EXPECT_EQ(d.dwType, c.kind);
  // szName has 64 bytes and the source fills them all, so the copy keeps 63 and uses the last for
  // the terminator.
  EXPECT_EQ(ProfileText(d.szName), std::string(63, '\x33')) << "texts cut at the field's last byte";
  EXPECT_EQ(ProfileText(d.szPassword).size(), 63u);
  EXPECT_EQ(d.dwReserved1, 0x33333333u);
  EXPECT_EQ(d.dwReserved6, 0x33333333u);
  EXPECT_EQ(d.bNegotiateMultilink, 0x33333333u) << "the security block";
  // For kind 3 these bytes belong to the wireless block (dwNetAttr1), so a non-zero word there
  // says nothing about QoS and the kind is excluded.
  EXPECT_EQ(d.qos.dwQosMinMean != 0 && c.kind != kProfileWlan, c.qosKept);
  EXPECT_EQ(c.kind == kProfileGprs && d.umts.dwTrafficClass[0] != 0, c.apnKept);
  // Read for kind 1 alone, because in kinds 0 and 3 the same four bytes begin a text.
  if (c.dataCallKept) {
    EXPECT_EQ(d.dwDataCallType, 0x33333333u);
  }
  if (c.ssidKept) {
    EXPECT_EQ(ProfileText(d.szSSID).size(), 31u);
    EXPECT_EQ(d.wlan.dwChannel, 0x33333333u);
    EXPECT_EQ(d.wlan.bWepEnabled, 0x33333333u);
    EXPECT_EQ(d.wlan.dwWepKeyLength, 0u) << "keys travel in the file's trailer";
    EXPECT_EQ(ProfileText(d.wlan.szWepKey1), "");
    EXPECT_EQ(d.wlan.bUserDefined, 0u);
  }
  // Kind 2 has no member of its own in either union, so both must stay zero although the source
  // was full.
  if (c.kind == kProfileCdma) {
    EXPECT_EQ(d.dwDataCallType, 0u);
    EXPECT_EQ(d.qos.dwQosMinMean, 0u);
  }
  // The first byte of one gap and the last of the other (4708 - 4316 = 392 bytes, so index 391):
  // neither the source's 0x33 nor the old 0x77 may remain.
  EXPECT_EQ(d.unused1[0], 0u);
  EXPECT_EQ(d.unused2[391], 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyProfileKinds,
                         ::testing::Values(CopyProfileCase{kProfileGprs, true, true, false, false},
                                           CopyProfileCase{kProfileGsmData, false, false, true, false},
                                           CopyProfileCase{kProfileCdma, false, false, false, false},
                                           CopyProfileCase{kProfileWlan, false, false, false, true}));

TEST(ProfileRecord, ShortcutsSortBySignedKeyThenName) {
  std::vector<SHORTCUTINFO> list;
  // Compared as unsigned, -1 would be the largest key and come last. The two entries with key 0
  // are told apart by name.
  for (const auto& [key, name] : std::vector<std::pair<int, const char*>>{{0, "b"}, {5, "a"}, {-1, "c"}, {0, "a"}}) {
    SHORTCUTINFO s{};
    s.nSortKey = key;
    SetProfileText(s.szName, name);
    list.push_back(s);
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return CompareShortCuts(a, b) < 0; });
  std::vector<std::string> order;
  for (const auto& s : list) order.push_back(std::to_string(s.nSortKey) + std::string(ProfileText(s.szName)));
  EXPECT_EQ(order, (std::vector<std::string>{"-1c", "0a", "0b", "5a"}));
}

TEST(ProfileRecord, PacketDataProfilesListFirstThenByName) {
  // "Zeta" must come before "bank" because kind 0 outranks the name, and "alpha" before "Alpha"
  // because case decides only between names that are otherwise equal.
  const std::vector<std::pair<std::uint32_t, const char*>> input{
      {3, "Home"}, {1, "bank"}, {0, "Zeta"}, {0, "alpha"}, {2, "Cdma"}, {0, "Alpha"}};
  std::vector<CONNPROFILE> list(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    InitProfile(list[i]);
    list[i].dwType = input[i].first;
    SetProfileText(list[i].szName, input[i].second);
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return CompareProfilesForList(a, b) < 0; });
  std::vector<std::string> names;
  for (const auto& p : list) names.emplace_back(ProfileText(p.szName));
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Alpha", "Zeta", "bank", "Cdma", "Home"}));
}

TEST(ProfileRecord, SecurityFlagsSetAndClearTheEntrysBits) {
  CONNPROFILE p;
  InitProfile(p);
  EntrySecurity entry;
  // The EAP and W95MSCHAP bits start set while the defaults leave both off, so the call has to
  // clear bits as well as set them.
  entry.dwfOptions = kRaseoRequireEAP | kRaseoRequireW95MSCHAP | 0x1;  // 0x1: not ours, kept
  ApplySecurityFlags(p, entry);
  EXPECT_EQ(entry.dwfOptions, 0x1 | kRaseoRequirePAP | kRaseoRequireSPAP | kRaseoRequireCHAP | kRaseoRequireMsCHAP |
                                  kRaseoRequireMsCHAP2);
  EXPECT_EQ(entry.dwEncryptionType, 3u);
  // A stored type above the known range, here 7, is applied as 3. The entry is reused, so each
  // round must also replace the previous type.
  for (const auto& [stored, applied] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}}) {
    p.dwEncryptionType = stored;
    ApplySecurityFlags(p, entry);
    EXPECT_EQ(entry.dwEncryptionType, applied) << stored;
  }
  p.bCustomAuth = 1;
  p.bRequirePAP = 0;
  ApplySecurityFlags(p, entry);
  EXPECT_TRUE(entry.dwfOptions & kRaseoCustom);
  // The earlier calls set this bit, so it has to be cleared now.
  EXPECT_FALSE(entry.dwfOptions & kRaseoRequirePAP);

  // The option bit is the reverse of the profile's field: 0 sets "don't negotiate" and 1 clears
  // it. Bit 0x10 stands for another owner's option and must survive both calls.
  entry.dwfOptions2 = 0x10;
  ApplyMultilinkFlag(p, entry);
  EXPECT_EQ(entry.dwfOptions2, 0x10 | kRaseo2DontNegotiateMultilink) << "multilink not negotiated by default";
  p.bNegotiateMultilink = 1;
  ApplyMultilinkFlag(p, entry);
  EXPECT_EQ(entry.dwfOptions2, 0x10u);
}

}  // namespace
}  // namespace nuvgprs
