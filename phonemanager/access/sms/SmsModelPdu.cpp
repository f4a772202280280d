/*
 * Decodes a PDU line with the generic decoder and then corrects the record for phones that deviate
 * from it. DecodeModelPdu runs DecodePdu first, and LayoutOf walks the same line again to find the
 * octet positions of the time stamps. Replaced stamps are written to the record before a
 * status-report sentence is built, because StatusReportSentence reads its times from there.
 * Messages that are not reports can instead have their text replaced by the raw 7-bit codes.
 */
#include "phonemanager/access/sms/SmsModelPdu.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "phonemanager/access/text/HexText.h"
#include "phonemanager/access/text/SeptetPacking.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "platform/text/Format.h"

namespace dravinsel::sms {
namespace {

constexpr std::size_t kStampOctets = 7;
constexpr std::uint8_t kMmsReport = 0x06;

struct Layout {
  std::vector<std::uint8_t> octets;
  std::size_t tpdu = 0;       // where the TPDU starts
  std::uint8_t first = 0;
  std::size_t stamp = 0;      // TP-SCTS, 0 when the PDU does not reach it
  std::size_t discharge = 0;  // TP-DT of a status report, 0 when absent
};

// An offset of 0 means absent; no stamp can start there, since the service-centre length comes
// first.
bool Reaches(const Layout& l, std::size_t at) { return at != 0 && l.octets.size() >= at + kStampOctets; }

// Positions count from the start of the line, service-centre part included. With a first octet of
// 7 the TPDU is at 8; an 11-digit address then puts a report's stamp at 8 + 4 + 6 = 18 and its
// discharge time at 25, and a deliver's stamp at 8 + 3 + 6 + 2 = 19. Other types keep both at 0.
Layout LayoutOf(std::string_view line) {
  Layout l;
  l.octets = hex::ToOctets(line.substr(0, std::min(line.find_first_of("\r\n"), line.size())));
  if (l.octets.empty()) return l;
  l.tpdu = 1u + l.octets[0];
  if (l.tpdu + 3 > l.octets.size()) return l;
  l.first = l.octets[l.tpdu];
  if ((l.first & 0x03) == 0x02) {  // status report: MR, RA, SCTS, DT
    const std::size_t at = l.tpdu + 4 + (l.octets[l.tpdu + 2] + 1u) / 2;
    if (Reaches(l, at)) l.stamp = at;
    if (Reaches(l, at + kStampOctets)) l.discharge = at + kStampOctets;
  } else if ((l.first & 0x03) == 0x00) {  // deliver: OA, PID, DCS, SCTS
    const std::size_t at = l.tpdu + 3 + (l.octets[l.tpdu + 1] + 1u) / 2 + 2;
    if (Reaches(l, at)) l.stamp = at;
  }
  return l;
}

// The digits are stored swapped, tens in the low half: 0x42 gives 24. A half above 9 counts as 0,
// so 0xF1 gives 10.
int SmsModelPduDecimal(std::uint8_t octet) {
  const unsigned units = octet >> 4;
  const unsigned tens = octet & 0x0F;
  return static_cast<int>((units <= 9 ? units : 0) + 10 * (tens <= 9 ? tens : 0));
}

// A stamp read as the phone's local time (its zone octet skipped), as UTC.
plat::FileTime LocalStamp(std::span<const std::uint8_t> ts, bool yearWindow) {
  const int yy = SmsModelPduDecimal(ts[0]);
  const int currentYear = plat::LocalNow().year;
  int year = 2000 + yy;
  // With the window, 37 becomes 2037 and 70 becomes 1970, both outside the range, so both give the
  // current year. Without it, 00 to 02 do.
  if (yearWindow) {
    year = yy < 38 ? 2000 + yy : 1900 + yy;
    if (year < 1971 || year > 2036) year = currentYear;
  } else if (year < 2003) {
    year = currentYear;
  }
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(SmsModelPduDecimal(ts[1]));
  t.day = static_cast<std::uint16_t>(SmsModelPduDecimal(ts[2]));
  t.hour = static_cast<std::uint16_t>(SmsModelPduDecimal(ts[3]));
  t.minute = static_cast<std::uint16_t>(SmsModelPduDecimal(ts[4]));
  t.second = static_cast<std::uint16_t>(SmsModelPduDecimal(ts[5]));
  const std::optional<plat::FileTime> local = plat::ToFileTime(t);
  const std::optional<plat::FileTime> utc = local ? plat::LocalToUtc(*local) : std::nullopt;
  // A stamp that is no valid date, or cannot be converted, becomes the present time rather than an
  // error.
  return utc.value_or(plat::FileTimeNow());
}

// 7-bit user data as the phone's own codes, header and fill bits skipped.
std::string RawCodes(const RawMessageRecord& record) {
  const EmsUserData& ud = record.userData;
  const std::span<const std::uint8_t> octets(ud.data.data(), ud.octetsInUse);
  std::size_t header = 0;
  // The first octet counts the header octets behind it. A header that would run past the data is
  // ignored, and the octets are unpacked from the start.
  if (record.hasHeader && !octets.empty() && octets[0] + 1u <= octets.size()) header = octets[0] + 1u;
  // Text resumes on a septet boundary: a 6-octet header is 48 bits, so 1 fill bit follows and 7
  // septets are used up. TP-UDL includes them, so 160 leaves 153 characters.
  const unsigned fill = header == 0 ? 0u : static_cast<unsigned>((7 - (8 * header) % 7) % 7);
  const std::size_t headerSeptets = (8 * header + fill) / 7;
  const std::size_t count = ud.udl > headerSeptets ? ud.udl - headerSeptets : 0;
  std::vector<std::uint8_t> codes = Unpack7BitAt(octets.subspan(header), fill, std::min(count, RawMessageRecord::kMaxText));
  std::string text;
  for (const std::uint8_t code : codes) text.push_back(code == 0 ? '\xFF' : static_cast<char>(code));
  return text;
}

std::optional<std::string> Shown(plat::FileTime utc, bool localTime, bool date) {
  // A time of 0 means none was read; it shows as empty text instead of the calendar's first day.
  if (utc == 0) return std::string();
  plat::FileTime t = utc;
  if (localTime) {
    const std::optional<plat::FileTime> local = plat::UtcToLocal(utc);
    if (!local) return std::nullopt;
    t = *local;
  }
  return date ? FormatReportDate(t) : FormatReportTime(t);
}

// When no sentence can be formed, the record is marked as dropped and its text is left as it was.
void SetSentence(RawMessageRecord& record, bool localTime) {
  const std::optional<std::string> sentence = StatusReportSentence(record, localTime);
  if (!sentence) {
    record.status = RawMessageRecord::kDropped;
    return;
  }
  record.text = sentence->substr(0, RawMessageRecord::kMaxText);
  record.textLength = static_cast<std::uint16_t>(record.text.size());
}

}  // namespace

std::optional<std::string> StatusReportSentence(const RawMessageRecord& record, bool localTime) {
  const std::optional<std::string> date = Shown(record.time, localTime, true);
  const std::optional<std::string> time = Shown(record.time, localTime, false);
  const std::optional<std::string> doneDate = Shown(record.dischargeTime, localTime, true);
  const std::optional<std::string> doneTime = Shown(record.dischargeTime, localTime, false);
  if (!date || !time || !doneDate || !doneTime) return std::nullopt;
  const bool delivered = record.reportStatus < 0x20;
  // Both texts receive the same five arguments in the same order, so a change to one must suit the
  // other.
  return plat::Format(delivered ? kStatusReportReceived : kStatusReportNotDelivered, *date, *time, record.number,
                      *doneDate, *doneTime);
}

bool DecodeModelPdu(std::string_view pduText, RawMessageRecord& record, const ModelPduRules& rules) {
  // For a phone that lists the TPDU alone, "00" adds an empty service-centre part, so the decoder
  // and LayoutOf both find the TPDU at octet 1.
  const std::string line = (rules.serviceCentrePart ? std::string() : std::string("00")) +
                           std::string(pduText.substr(0, std::min(pduText.find_first_of("\r\n"), pduText.size())));
  if (!DecodePdu(line, record)) return false;
  const Layout layout = LayoutOf(line);
  const bool report = record.statusReport;
  if (rules.localStamps) {
    // If the stamp is not reached, the time set by DecodePdu stays.
    if (Reaches(layout, layout.stamp)) {
      record.time = LocalStamp(std::span(layout.octets).subspan(layout.stamp, kStampOctets), rules.yearWindow);
    }
    if (report && Reaches(layout, layout.discharge)) {
      record.dischargeTime = LocalStamp(std::span(layout.octets).subspan(layout.discharge, kStampOctets), rules.yearWindow);
    }
  }
  if (!report) {
    if (!rules.convertText && record.coding == EmsCoding::SevenBit) {
      record.text = RawCodes(record);
      record.textLength = static_cast<std::uint16_t>(record.text.size());
    }
    return true;
  }
  switch (rules.reports) {
    // The text stays as DecodePdu left it, even if the stamps were replaced above.
    case ReportSentence::Generic:
      break;
    case ReportSentence::Rebuilt:
      SetSentence(record, false);
      break;
    case ReportSentence::LocalForMmsReports:
      // The whole first octet is compared, so a report with a further bit set, such as 0x26, does
      // not match.
      if (layout.first == kMmsReport) SetSentence(record, true);
      break;
    case ReportSentence::OnlyForMmsReports:
      // The text is cleared first, so other reports are still handed on, but without a sentence.
      record.text.clear();
      record.textLength = 0;
      if (layout.first == kMmsReport) SetSentence(record, true);
      break;
    case ReportSentence::DeliveredOnly:
      if (record.reportStatus >= 0x20) {
        // The function still returns true for a dropped report; callers have to look at the status
        // as well.
        record.status = RawMessageRecord::kDropped;
      } else {
        SetSentence(record, false);
      }
      break;
  }
  return true;
}

}  // namespace dravinsel::sms
