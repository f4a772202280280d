#pragma once
// The PDU dialects of the phones that decode their listings their own way:
// text in, record out, on top of the generic decoder (text/SmsPdu.h), so
// that every length check of the generic decoder holds for them too.
//
//   sms::ModelPduRules rules;
//   rules.localStamps = true;                 // the phone writes its own local time
//   sms::DecodeModelPdu(pduLine, record, rules);
//
// What the rules change:
//   serviceCentrePart false  the PDU starts with its TPDU (no centre part)
//   localStamps              time stamps are the phone's local time: the zone
//                            octet is skipped and the time converted to UTC
//   yearWindow               years below 38 are 20yy, others 19yy; a year
//                            outside 1971-2036 is replaced by the current one
//   convertText false        7-bit text is kept as default-alphabet codes
//                            (the phone packs its own characters; code 0 is
//                            carried as 0xFF, as everywhere in the program)
//   reports                  what a status report's sentence becomes
//
// A status report counts as delivered for a TP-ST of 0x00-0x1F (a completed
// transaction) in every dialect, never for a permanent or temporary error.
//
// Failure modes: as DecodePdu: false for an incomplete PDU; status -1 for
// an entry that is not to be handed on.
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/access/text/RawMessageRecord.h"

namespace dravinsel::sms {

enum class ReportSentence {
  Generic,              // the generic sentence, in UTC
  Rebuilt,              // rebuilt from the times this dialect read (UTC)
  LocalForMmsReports,   // first octet exactly 6: rebuilt in local time; others keep theirs
  OnlyForMmsReports,    // first octet exactly 6: rebuilt in local time; others get none
  DeliveredOnly,        // reports that are not delivered are dropped; the others rebuilt
};

struct ModelPduRules {
  bool serviceCentrePart = true;
  bool localStamps = false;
  bool yearWindow = false;
  bool convertText = true;
  ReportSentence reports = ReportSentence::Generic;
};

// Decodes the PDU line (up to CR, LF or the end) by the rules.
[[nodiscard]] bool DecodeModelPdu(std::string_view pduText, RawMessageRecord& record, const ModelPduRules& rules);

// The status-report sentence of a record, its times shown in local time or UTC.
// Nothing when a local time cannot be formed.
[[nodiscard]] std::optional<std::string> StatusReportSentence(const RawMessageRecord& record, bool localTime);

}  // namespace dravinsel::sms
