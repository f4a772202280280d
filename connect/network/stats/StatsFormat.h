#pragma once
// The one display form of volumes, bit rates and durations, shared by the
// statistics window and the connections log window.
//
//   FormatVolume(8191)    "8191 bytes."      below 8192
//   FormatVolume(8192)    "8 Kb."            (count + 512) / 1024 below 851968
//   FormatVolume(851968)  "0.812 Mb."        MiB with thousandths
//   FormatRate(1536)      "1.5 Kbits/s"      1024 and above: tenths, cut
//   FormatDuration(3723000) "1:02:03"
//
// The Mb form's thousandths are the exact fraction of a MiB, rounded to the
// nearest (a half goes down) and carried into the whole MiB, so exactly
// 2 MiB reads "2.000 Mb.". Volumes and durations are taken in 64 bits, so
// the sums of the log's summary never wrap.
#include <cstdint>
#include <string>

namespace nuvgprs {

[[nodiscard]] std::string FormatVolume(std::uint64_t bytes);
[[nodiscard]] std::string FormatRate(std::uint32_t bitsPerSecond);
[[nodiscard]] std::string FormatDuration(std::uint64_t milliseconds);

}  // namespace nuvgprs
