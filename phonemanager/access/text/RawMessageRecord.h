#pragma once
// RawMessageRecord: one short message as read from the phone, filled by the
// PDU decoder and the listings of the short-message layer, and turned by the
// document into its own message record.
//
// Texts are ANSI. The text holds at most kMaxText bytes and the number at
// most kMaxNumber bytes; the decoder never writes more, whatever the PDU
// announces. Times are UTC file times, 0 for none.
#include <cstdint>
#include <string>

#include "phonemanager/access/text/EmsUserData.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel {

struct RawMessageRecord {
  static constexpr std::size_t kMaxText = 320;
  static constexpr std::size_t kMaxNumber = 31;

  // Status of a listing entry: 0 received unread, 1 received read, 2 stored
  // unsent, 3 stored sent; kDropped marks an entry that is not handed on.
  static constexpr std::int32_t kDropped = -1;

  std::uint16_t memory = 0;   // 1 SIM, 2 phone, 0 the current storage
  std::uint16_t index = 0;    // position in its storage
  std::uint16_t textLength = 0;
  std::uint8_t messageReference = 0;  // TP-MR of a status report
  std::string text;           // for a status report, the report sentence
  std::string number;         // originator, destination or recipient; "+" first when international
  plat::FileTime time = 0;    // service-centre time stamp
  std::int32_t status = 0;
  bool statusReport = false;
  std::uint8_t reportStatus = 0;   // TP-ST
  bool reportRequested = false;    // a stored SMS-SUBMIT asked for a status report
  plat::FileTime dischargeTime = 0;
  bool hasHeader = false;          // the user data carries a header (TP-UDHI)
  // What the SMS/EMS codec needs of the message: the alphabet of its user
  // data and the user data as received (at most 140 octets).
  EmsCoding coding = EmsCoding::SevenBit;
  EmsUserData userData;
  // The text holds '?' for characters the ANSI page lacks (the user data
  // above still holds them).
  bool textLossy = false;
};

}  // namespace dravinsel
