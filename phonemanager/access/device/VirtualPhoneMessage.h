#pragma once
// How the demonstration phone keeps one short message in its settings file:
// a value of four fields separated by ";",
//
//   status;time;number;text        e.g. "2;20240301130000;+33612345678;Hello=20world=3B"
//
// the status as a decimal number (2 stored unsent, 3 stored sent), the
// message time as local time in 14 digits (FormatDateTime14), and the number
// and the text escaped as the export files escape text (bytes 0x00 to 0x20,
// ";" and "=" as "=" and two upper-case hexadecimal digits), so that no
// character of theirs can split the fields or the file's lines. A number
// written by hand without escapes reads back as it stands. Pure functions.
//
// Reading a value (a hand-edited one included) never fails: the status is
// the digits of its field (0 without any), a time that is not 14 digits of a real date
// as the current time, missing fields as empty; the number is cut to
// RawMessageRecord::kMaxNumber bytes and the text to kMaxText.
#include <ctime>
#include <string>
#include <string_view>

#include "phonemanager/access/text/RawMessageRecord.h"

namespace dravinsel {

[[nodiscard]] std::string FormatVirtualMessage(int status, std::time_t time, std::string_view number,
                                               std::string_view text);

// Fills status, time (UTC), number, text and text length of `message`;
// leaves its other fields alone.
void ParseVirtualMessage(std::string_view value, RawMessageRecord& message);

}  // namespace dravinsel
