/*
 * Checks short messages against their hexadecimal PDUs in both directions: requests are built into
 * submit PDUs, and deliver, stored submit and status report PDUs are decoded into a
 * RawMessageRecord. Most cases sit in tables whose rows feed one parameterised test body, while
 * cuts, refusals and clock-dependent cases have tests of their own. The decode tests join hex
 * fragments around a shared time stamp and a shared "Hello", so a change to either constant
 * reaches many expectations. The last tests exercise the septet packing and semi-octet helpers
 * directly, without a PDU around them.
 */
#include "phonemanager/access/text/SmsPdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/text/HexText.h"
#include "phonemanager/access/text/SeptetPacking.h"
#include "testing/ScopedAnsiPage.h"
#include "platform/clock/Clock.h"
#include "platform/clock/LocaleDates.h"
#include "platform/clock/VirtualClock.h"

namespace dravinsel {
namespace {

// The fields must form a real date, because value() has no fallback here. The tests use the result
// as the expected UTC time, after the zone of a time stamp has been taken off.
plat::FileTime Utc(int y, int mo, int d, int h, int mi, int s) {
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(mo);
  t.day = static_cast<std::uint16_t>(d);
  t.hour = static_cast<std::uint16_t>(h);
  t.minute = static_cast<std::uint16_t>(mi);
  t.second = static_cast<std::uint16_t>(s);
  return plat::ToFileTime(t).value();
}

// An SMS-DELIVER from +4912345 through centre +4917000, its parts as hex.
std::string SmspduDeliver(const std::string& first, const std::string& dcs, const std::string& scts,
                    const std::string& udlAndData, const std::string& address = "0791942143F5") {
  // The centre's leading 05 counts octets, type 91 included, while the 07 in the default address
  // counts digits. Both store digits swapped in pairs, so 94 21 43 F5 reads 4912345 with F as
  // padding. The 00 after the address is the protocol identifier.
  return "0591947100F0" + first + address + "00" + dcs + scts + udlAndData;
}

const std::string kScts = "42305001020300";  // 2024-03-05 10:20:30, zone 0
// The leading 05 counts septets, not octets; five septets are 35 bits and so also fill five
// octets.
const std::string kHello = "05C8329BFD06";   // "Hello", 7-bit

// ---------------------------------------------------------------- building

struct BuildCase {
  const char* name;
  SubmitPduRequest request;
  // The whole PDU, including the service centre field at its front.
  std::string hex;
  // Octets after the service centre field. For NoCentre the hex holds 13 octets and the leading 00
  // is left out, which gives 12.
  unsigned tpduLength;
};

// The payload is already in alphabet codes, one septet per char, so an escape sequence counts as
// two.
SubmitPduRequest Septets(std::string_view destination, std::string_view payload) {
  SubmitPduRequest r;
  r.destination = destination;
  r.payload = payload;
  return r;
}

class BuildSubmit : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildSubmit, GivesThePdu) {
  const std::optional<SubmitPdu> pdu = BuildSubmitPdu(GetParam().request);
  ASSERT_TRUE(pdu.has_value());
  EXPECT_EQ(pdu->hex, GetParam().hex);
  EXPECT_EQ(pdu->tpduLength, GetParam().tpduLength);
}

const std::string kHi = "hi";
// The length is given because the second octet is zero; built from the literal alone, the string
// would end after 05.
const std::string kPrepared = std::string("\x05\x00\x03\x01\x02\x01", 6);

// The octet after the centre field is 11 for a submit with a relative validity period.
// ReportAndPrepared has 71, which adds 20 for the report request and 40 for the user data header.
// Where no validity is set, the period is written as FF.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildSubmit,
    ::testing::Values(
        // No centre: the PDU starts with 00 and the TPDU is everything after it.
        BuildCase{"NoCentre", Septets("+123", "hi"), "0011000391" "21F3" "0000FF02E834", 12},
        BuildCase{"NationalWithCentre",
                  [] {
                    // The space is not dialled: six digits remain, giving length 06, and without a
                    // plus the type is 81 instead of 91.
                    auto r = Septets("0171 23", "hi");
                    r.serviceCentre = "+4917000";
                    // 167 is written as the single octet A7, a relative period of 24 hours.
                    r.validity = 167;
                    return r;
                  }(),
                  "0591947100F0" "110006811017320000A702E834", 13},
        // '*' and '#' are semi-octets A and B; the length counts them.
        BuildCase{"StarAndHash", Septets("*100#", "hi"), "00110005811A00FB0000FF02E834", 13},
        BuildCase{"ReportAndPrepared",
                  [] {
                    SubmitPduRequest r;
                    r.destination = "1";
                    r.payload = kPrepared;
                    r.prepared = true;
                    // Prepared payloads go in as octets without packing, but the length still
                    // counts septets: six octets are 48 bits, which reach into a seventh septet.
                    r.preparedUdl = 7;
                    r.reportRequested = true;
                    return r;
                  }(),
                  "0071000181F10000FF07050003010201", 15},
        BuildCase{"MessageClass2",
                  [] {
                    auto r = Septets("1", "hi");
                    // The class goes into the low bits of the data coding octet, and 10 marks it
                    // as present, hence 12.
                    r.messageClass = 2;
                    return r;
                  }(),
                  "0011000181F10012FF02E834", 11},
        BuildCase{"UnicodeTwoCharacters",
                  [] {
                    SubmitPduRequest r;
                    r.destination = "1";
                    // One ANSI byte becomes one 16-bit unit, so E9 turns into 00E9. The length is
                    // 04 because UCS-2 user data is counted in octets, not characters.
                    r.payload = "A\xE9";
                    r.unicode = true;
                    return r;
                  }(),
                  "0011000181F10008FF04004100E9", 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildSubmitLimits, TextsAreCutToTheSingleMessageLimits) {
  const std::string septets(161, 'a');
  const auto seven = BuildSubmitPdu(Septets("1", septets));
  ASSERT_TRUE(seven);
  // 00 11 00 01 81 F1 00 00 FF, then TP-UDL
  EXPECT_EQ(seven->hex.substr(18, 2), "A0");
  // Eight octets come before the length octet once the centre's 00 is left out, and 160 septets
  // pack into 160 * 7 / 8 = 140 octets.
  EXPECT_EQ(seven->tpduLength, 8u + 1u + 140u);

  SubmitPduRequest unicode;
  unicode.destination = "1";
  const std::string text(71, 'x');
  unicode.payload = text;
  unicode.unicode = true;
  const auto ucs2 = BuildSubmitPdu(unicode);
  ASSERT_TRUE(ucs2);
  // 8C is 140 octets, or 70 characters, so the 71st is dropped.
  EXPECT_EQ(ucs2->hex.substr(18, 2), "8C");
}

TEST(BuildSubmitLimits, CutNeverSplitsAnEscapePair) {
  // With the pair there are 161 septets. A plain cut at 160 would keep the escape and lose its
  // partner, so the cut moves back to 159.
  std::string septets(159, 'a');
  septets += "\x1B\x65";  // a euro sign at positions 160-161
  const auto pdu = BuildSubmitPdu(Septets("1", septets));
  ASSERT_TRUE(pdu);
  EXPECT_EQ(pdu->hex.substr(18, 2), "9F");  // 159 septets
}

TEST(BuildSubmitLimits, RefusesAddressesNoPduCanHold) {
  // The number has 21 digits, one more than the 20 an address field can hold. A service centre of
  // that length makes the build fail as well, rather than being shortened.
  EXPECT_FALSE(BuildSubmitPdu(Septets("123456789012345678901", "x")));
  auto r = Septets("1", "x");
  r.serviceCentre = "+123456789012345678901";
  EXPECT_FALSE(BuildSubmitPdu(r));
}

TEST(BuildSubmitLimits, AtCarriedAs255IsCodeZeroOnTheWire) {
  const auto pdu = BuildSubmitPdu(Septets("1", "\xFF"));
  ASSERT_TRUE(pdu);
  // The comparison runs to the end of the PDU: a length of one septet, then a single zero octet.
  EXPECT_EQ(pdu->hex.substr(18), "0100");
}

// ---------------------------------------------------------------- decoding

struct DecodeCase {
  const char* name;
  std::string pdu;
  // The expected return value of DecodePdu. When it is false, the fields below are not compared.
  bool complete;
  std::string text;
  std::string number;
  plat::FileTime time;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, Fields) {
  RawMessageRecord record;
  EXPECT_EQ(DecodePdu(GetParam().pdu, record), GetParam().complete);
  // A failed decode may leave the record partly filled, so nothing is expected of its fields here.
  if (!GetParam().complete) return;
  EXPECT_EQ(record.text, GetParam().text);
  EXPECT_EQ(record.textLength, GetParam().text.size());
  EXPECT_EQ(record.number, GetParam().number);
  EXPECT_EQ(record.time, GetParam().time);
}

const plat::FileTime kAt = Utc(2024, 3, 5, 10, 20, 30);

// The zone octet counts quarter hours with its semi-octets swapped and 8 in the tens as the minus
// sign. 80 is +8 quarters, so 10:20 becomes 08:20; 0A is -20 quarters, five hours, so it becomes
// 15:20. In HeaderSkipped the six header octets take 48 bits, rounded up to 7 septets; the length
// 09 leaves two for "hi", which starts at bit 49.
INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(
        DecodeCase{"Plain", SmspduDeliver("04", "00", kScts, kHello), true, "Hello", "+4912345", kAt},
        DecodeCase{"LowerCaseHex", "0591947100f0040791942143f50000" + kScts + "05c8329bfd06", true, "Hello",
                   "+4912345", kAt},
        DecodeCase{"EndsAtLineEnd", SmspduDeliver("04", "00", kScts, kHello) + "\r\nOK", true, "Hello", "+4912345", kAt},
        // +2 hours: the stored time is two hours earlier; -2 hours later.
        DecodeCase{"ZoneEast", SmspduDeliver("04", "00", "42305001020380", kHello), true, "Hello", "+4912345",
                   Utc(2024, 3, 5, 8, 20, 30)},
        DecodeCase{"ZoneWest", SmspduDeliver("04", "00", "42305001020388", kHello), true, "Hello", "+4912345",
                   Utc(2024, 3, 5, 12, 20, 30)},
        // UTC-5: the tens semi-octet carries the sign bit (hex A).
        DecodeCase{"ZoneAmericas", SmspduDeliver("04", "00", "4230500102030A", kHello), true, "Hello", "+4912345",
                   Utc(2024, 3, 5, 15, 20, 30)},
        DecodeCase{"Year37", SmspduDeliver("04", "00", "73305001020300", kHello), true, "Hello", "+4912345",
                   Utc(2037, 3, 5, 10, 20, 30)},
        // 99 is 1999 and 02 is 2002: a clock never set, read as this year.
        DecodeCase{"Year99", SmspduDeliver("04", "00", "99305001020300", kHello), true, "Hello", "+4912345",
                   Utc(plat::LocalNow().year, 3, 5, 10, 20, 30)},
        DecodeCase{"Year02", SmspduDeliver("04", "00", "20305001020300", kHello), true, "Hello", "+4912345",
                   Utc(plat::LocalNow().year, 3, 5, 10, 20, 30)},
        DecodeCase{"Year03", SmspduDeliver("04", "00", "30305001020300", kHello), true, "Hello", "+4912345",
                   Utc(2003, 3, 5, 10, 20, 30)},
        // Data coding groups.
        DecodeCase{"Class0Default", SmspduDeliver("04", "F0", kScts, kHello), true, "Hello", "+4912345", kAt},
        DecodeCase{"Ucs2Class", SmspduDeliver("04", "18", kScts, "04004100E9"), true, "A\xE9", "+4912345", kAt},
        DecodeCase{"Ucs2MessageWaiting", SmspduDeliver("04", "E0", kScts, "04004100E9"), true, "A\xE9", "+4912345", kAt},
        DecodeCase{"EightBit", SmspduDeliver("04", "04", kScts, "03010280"), true, "\x01\x02\x80", "+4912345", kAt},
        DecodeCase{"EightBitClass", SmspduDeliver("04", "F4", kScts, "0141"), true, "A", "+4912345", kAt},
        DecodeCase{"Ucs2OutsideAnsi", SmspduDeliver("04", "08", kScts, "0404160041"), true, "?A", "+4912345", kAt},
        DecodeCase{"EmptyText", SmspduDeliver("04", "00", kScts, "00"), true, "", "+4912345", kAt},
        // A header is not text: 8-bit concatenation, then "hi" behind one fill bit.
        DecodeCase{"HeaderSkipped", SmspduDeliver("44", "00", kScts, "09050003010201D069"), true, "hi",
                   "+4912345", kAt},
        DecodeCase{"Alphanumeric", SmspduDeliver("04", "00", kScts, kHello, "0DD0C230BD1D768700"), true, "Hello",
                   "Batman!", kAt},
        DecodeCase{"StarHashDigits", SmspduDeliver("04", "00", kScts, kHello, "04811A3B"), true, "Hello", "*1#3",
                   kAt},
        // Fewer septets or octets than TP-UDL announces: what is there is read.
        DecodeCase{"ShortSeptets", SmspduDeliver("04", "00", kScts, "06C8329BFD06"), true, "Hello", "+4912345", kAt},
        DecodeCase{"ShortUcs2", SmspduDeliver("04", "08", kScts, "06004100E9"), true, "A\xE9", "+4912345", kAt},
        // Incomplete: a header longer than the user data, a PDU cut inside its fields.
        DecodeCase{"HeaderTooLong", SmspduDeliver("44", "00", kScts, "0A2000"), false, "", "", 0},
        DecodeCase{"UdlBelowHeader", SmspduDeliver("44", "04", kScts, "01050003010201"), false, "", "", 0},
        DecodeCase{"CutInTimeStamp", "0591947100F0040791942143F5000042305001", false, "", "", 0},
        DecodeCase{"Empty", "", false, "", "", 0}, DecodeCase{"OnlyCentre", "0591947100F0", false, "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeDeliver, AddressRunningPastThePduDropsTheEntry) {
  RawMessageRecord record;
  // The length 14 announces 20 digits, ten octets, but only two follow. The call still returns
  // true, so a caller has to look at the status as well to know that the entry is dropped.
  EXPECT_TRUE(DecodePdu("0591947100F004" "1491" "2143", record));
  EXPECT_EQ(record.status, RawMessageRecord::kDropped);
}

TEST(DecodeDeliver, EarlyYearsAreThoseOfAnUnsetClock) {
  plat::VirtualClock::Options options;
  options.startWall = Utc(2031, 6, 15, 12, 0, 0);
  // The object is not used by name; while it lives, the current year is 2031, and that is what the
  // stamp's year 02 turns into. Month, day and time are kept from the stamp.
  const plat::VirtualClock clock(options);
  RawMessageRecord record;
  ASSERT_TRUE(DecodePdu(SmspduDeliver("04", "00", "20305001020300", kHello), record));
  EXPECT_EQ(record.time, Utc(2031, 3, 5, 10, 20, 30));
}

TEST(DecodeDeliver, InvalidDateTakesTheCurrentTime) {
  plat::VirtualClock::Options options;
  options.startWall = Utc(2031, 6, 15, 12, 0, 0);
  const plat::VirtualClock clock(options);
  RawMessageRecord record;
  // Swapped back, the stamp has month 13 and day 99. The whole time is then replaced, not just the
  // bad fields.
  ASSERT_TRUE(DecodePdu(SmspduDeliver("04", "00", "42319901020300", kHello), record));
  EXPECT_EQ(record.time, Utc(2031, 6, 15, 12, 0, 0));
}

TEST(DecodeDeliver, KeepsTheUserDataForTheCodec) {
  RawMessageRecord record;
  // The length 0A covers six header octets and four of text. The record keeps all ten, starting
  // with the header's own length octet 05, while the text leaves the header out.
  ASSERT_TRUE(DecodePdu(SmspduDeliver("44", "08", kScts, "0A0500030102010041" "00E9"), record));
  EXPECT_TRUE(record.hasHeader);
  EXPECT_EQ(record.coding, EmsCoding::Ucs2);
  EXPECT_EQ(record.userData.udl, 10);
  EXPECT_EQ(record.userData.octetsInUse, 10);
  EXPECT_EQ(record.userData.data[0], 5);
  EXPECT_EQ(record.text, "A\xE9");
}

struct SubmitCase {
  const char* name;
  std::string firstOctet;
  // Hex placed between the data coding octet and the user data length; its size must match the
  // form chosen by firstOctet.
  std::string validity;
};

class DecodeStoredSubmit : public ::testing::TestWithParam<SubmitCase> {};

// A stored message with each validity-period form still finds its text.
TEST_P(DecodeStoredSubmit, SkipsTheValidityPeriod) {
  RawMessageRecord record;
  // The fixed parts are an empty centre, reference 00, the address +123, then protocol and coding
  // octets of zero. If the validity were skipped by the wrong width, the length octet would be
  // misread and "Hello" lost.
  const std::string pdu = "00" + GetParam().firstOctet + "00" + "0391" "21F3" "0000" + GetParam().validity + kHello;
  ASSERT_TRUE(DecodePdu(pdu, record));
  EXPECT_EQ(record.text, "Hello");
  EXPECT_EQ(record.number, "+123");
  // A submit carries no sending time. This holds for the Absolute row too, whose validity looks
  // just like a time stamp.
  EXPECT_EQ(record.time, 0u);
  EXPECT_EQ(record.reportRequested, (std::stoi(GetParam().firstOctet, nullptr, 16) & 0x20) != 0);
}

// Bits 10 and 08 of the first octet choose the form: neither means no octets, 10 alone one octet,
// 08 alone or both together seven. In 31 the extra 20 is the report request. The type bits of 03
// are reserved, and the message is read like a submit.
INSTANTIATE_TEST_SUITE_P(Table, DecodeStoredSubmit,
                         ::testing::Values(SubmitCase{"None", "01", ""}, SubmitCase{"Relative", "11", "A7"},
                                           SubmitCase{"RelativeReport", "31", "FF"},
                                           SubmitCase{"Enhanced", "09", "01020304050607"},
                                           SubmitCase{"Absolute", "19", "42305001020300"},
                                           SubmitCase{"ReservedType", "03", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- status reports

struct ReportCase {
  const char* name;
  // The status octet as hex. Codes 00 and 02 count as received, 20 and 46 as not delivered.
  std::string status;
  bool received;
};

class StatusReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(StatusReport, SentenceFollowsTheStatus) {
  // After the empty centre and the first octet come the reference, the recipient and two time
  // stamps: when the message was sent, then when its fate was settled, one minute later.
  const std::string pdu = "0006" "2A" "0791942143F5" + kScts + "42305001120300" + GetParam().status;
  RawMessageRecord record;
  ASSERT_TRUE(DecodeStatusReport(pdu, record, true));
  EXPECT_TRUE(record.statusReport);
  EXPECT_EQ(record.messageReference, 0x2A);
  EXPECT_EQ(record.number, "+4912345");
  EXPECT_EQ(record.reportStatus, std::stoi(GetParam().status, nullptr, 16));
  EXPECT_EQ(record.time, kAt);
  EXPECT_EQ(record.dischargeTime, Utc(2024, 3, 5, 10, 21, 30));
  const std::string expected = std::string("Message dated Tuesday, March 05, 2024 10:20:30\rSent to +4912345\r\r") +
                               (GetParam().received ? "RECEIVED" : "NOT DELIVERED") +
                               " on Tuesday, March 05, 2024 10:21:30";
  EXPECT_EQ(record.text, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusReport,
                         ::testing::Values(ReportCase{"Delivered", "00", true},
                                           ReportCase{"ReplacedBySc", "02", true},
                                           ReportCase{"TemporaryError", "20", false},
                                           ReportCase{"PermanentError", "46", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the program installed the user's date forms (its windows do, from
// their locale), the report's dates are in the user's long form.
TEST(StatusReportDecoding, TheDatesTakeTheUsersLongFormWhereOneIsInstalled) {
  // The previous formatter is put back before the first assertion, since a failing ASSERT leaves
  // the test at once and would keep this one installed for later tests.
  const plat::LocaleDateFormatter saved =
      plat::SetLocaleDateFormatter([](const plat::SystemTime& t, plat::DateForm form) -> std::string {
        // Asking for another form would put "short" into the sentence and fail the comparison.
        if (form != plat::DateForm::Long) return "short";
        return std::to_string(t.day) + ". M\xC3\xA4rz " + std::to_string(t.year);
      });
  // The formatter answers in UTF-8 and the record holds ANSI text, so the page is fixed to make C3
  // A4 come out as the single byte E4.
  const nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  RawMessageRecord record;
  const bool decoded = DecodeStatusReport("0006" "2A" "0791942143F5" + kScts + "42305001120300" "00", record, true);
  (void)plat::SetLocaleDateFormatter(saved);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(record.text, "Message dated 5. M\xE4rz 2024 10:20:30\rSent to +4912345\r\rRECEIVED on 5. M\xE4rz 2024 10:21:30");
}

TEST(StatusReportDecoding, IncompleteReportIsDroppedFromListings) {
  RawMessageRecord record;
  // The PDU ends after the first time stamp, with no discharge time or status. Decoding fails, yet
  // the record is still marked as a dropped report and given a "NOT DELIVERED" text.
  EXPECT_FALSE(DecodePdu("0006" "2A" "0791942143F5" + kScts, record));
  EXPECT_EQ(record.status, RawMessageRecord::kDropped);
  EXPECT_TRUE(record.statusReport);
  EXPECT_NE(record.text.find("NOT DELIVERED"), std::string::npos);
}

TEST(StatusReportDecoding, RefusesOtherTypes) {
  RawMessageRecord record;
  EXPECT_FALSE(DecodeStatusReport(SmspduDeliver("04", "00", kScts, kHello), record, true));
  // Only an empty centre field is present, so there is no first octet to take a type from.
  EXPECT_FALSE(DecodeStatusReport("00", record, true));
}

// ---------------------------------------------------------------- coding helpers

TEST(Septets, PackingRoundTripsEveryLengthAndOffset) {
  // The start is a bit offset within the first octet, as needed when text follows a header with
  // fill bits.
  for (unsigned start = 0; start < 7; ++start) {
    for (std::size_t n = 0; n <= 20; ++n) {
      std::vector<std::uint8_t> septets(n);
      for (std::size_t i = 0; i < n; ++i) septets[i] = static_cast<std::uint8_t>((i * 37 + start) & 0x7F);
      // The buffer starts as ones so that a packer which only sets bits, without clearing the
      // rest, is caught. The first octet starts at zero because its bits below the offset are not
      // part of the septets.
      std::vector<std::uint8_t> packed(30, 0xFF);
      packed[0] = 0;
      const std::size_t used = Pack7BitAt(septets, packed, start);
      // Rounds up to whole octets: offset 1 with 2 septets is 15 bits, so 2 octets. No septets use
      // no octets, whatever the offset.
      EXPECT_EQ(used, n == 0 ? 0 : (start + 7 * n + 7) / 8);
      EXPECT_EQ(Unpack7BitAt(std::span(packed.data(), used), start, n), septets) << start << " " << n;
    }
  }
}

TEST(Septets, UnpackStopsAtTheOctetsPresent) {
  const std::vector<std::uint8_t> octets = {0xC8, 0x32};
  // Two octets are 16 bits, enough for two whole septets, however many are asked for.
  EXPECT_EQ(Unpack7BitAt(octets, 0, 100).size(), 2u);
  std::vector<std::uint8_t> out;
  // The last argument limits what is stored, not what is returned: two septets are available, one
  // is written.
  EXPECT_EQ(Unpack7Bit(octets, out, 1), 2u);
  EXPECT_EQ(out.size(), 1u);
  unsigned partial = 0;
  // Three septets are 21 bits: two full octets, with the 5 bits left over reported separately.
  EXPECT_EQ(PackedLength7Bit(3, partial), 2u);
  EXPECT_EQ(partial, 5u);
}

TEST(SemiOctets, SwapAndPad) {
  EXPECT_EQ(EncodeSemiOctets("123"), (std::vector<std::uint8_t>{0x21, 0xF3}));
  EXPECT_EQ(EncodeSemiOctets("*#"), (std::vector<std::uint8_t>{0xBA}));
  // Characters that are not semi-octets are skipped and leave no gap, so the 1 and the 2 still
  // form a pair.
  EXPECT_EQ(EncodeSemiOctets("1-2"), (std::vector<std::uint8_t>{0x21}));
  std::string_view cursor = "42X5";
  EXPECT_EQ(ReadSwappedDecimal(cursor), 24);
  // The first character of a pair is the units digit. X counts as 0 and 5 as the tens, giving 50,
  // and the cursor moves on past the bad digit.
  EXPECT_EQ(ReadSwappedDecimal(cursor), 0 + 50);
  EXPECT_TRUE(cursor.empty());
}

}  // namespace
}  // namespace dravinsel
