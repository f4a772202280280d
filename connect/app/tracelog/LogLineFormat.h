#pragma once
// The text of trace log lines: pure functions, no clock, no I/O.
//
// Every line starts with the component id as eight upper-case hexadecimal
// digits and a hyphen:
//   trace line    "%08lX-%04hX-%c%01hX%s %s"       id, 0000, level letter,
//                 sub-level in hexadecimal, stamps, one blank, the text
//   error form    "%08lX-%04hX-%c%01hX%s %s { %s}" the same with an error text
//   control line  "%08lX-%04hX-%08lX%s %s"         id, control type, value,
//                 the date stamp, one blank, the text
// Stamps: the date stamp "[%04hu/%02hu/%02hu %02hu:%02hu:%02hu.%02hu]" (local
// time, hundredths of a second rounded down) and the elapsed stamp
// "[%03lu.%03lu]" (seconds and milliseconds).
//
// Limits, which support staff's viewers were built around:
//   - a line holds at most kMaxLine (1023) characters; the builders cut what
//     goes beyond (the file keeps kMaxFileLine of them, see CLogSink);
//   - a plain text of kCutTextLength (993) characters or more is written as
//     "..." (CutPlainText), as no viewer could show it whole anyway;
//   - a text dump stops adding characters once it holds kDumpTextStop (960)
//     and still closes its quote; a byte dump of more than 16 bytes shows
//     the first 8, "..." and the last 8.
// Dumps whose data carried a code (see SecretMasker.h) show the data only up
// to where the code begins, then "***", and count only the bytes shown: the
// length of the whole data would tell the length of the code.
//
// Texts are bytes of the ANSI code page; nothing here converts or fails
// (beyond std::bad_alloc).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogQueue.h"
#include "platform/clock/SystemTime.h"

namespace nuvgprs::tracelog {

inline constexpr std::size_t kMaxLine = 1023;
inline constexpr std::size_t kMaxFileLine = 1021;
inline constexpr std::size_t kCutTextLength = 993;
inline constexpr std::size_t kMaxFormattedText = 1023;
inline constexpr std::size_t kMaxResourceText = 511;
inline constexpr std::size_t kMaxErrorText = 255;
inline constexpr std::size_t kDumpTextStop = 960;
inline constexpr std::size_t kDumpBytesWhole = 16;
inline constexpr std::size_t kDumpBytesEnds = 8;
// A blank shown visibly in a text dump: the middle dot of the Western page.
inline constexpr char kVisibleBlank = '\xB7';

[[nodiscard]] std::string DateStamp(const plat::SystemTime& local);
[[nodiscard]] std::string ElapsedStamp(std::uint32_t elapsedMs);

// The text itself, or "..." when it is kCutTextLength characters or longer.
[[nodiscard]] std::string_view CutPlainText(std::string_view text) noexcept;

[[nodiscard]] std::string TraceLine(std::uint32_t componentId, char level, std::uint16_t subLevel,
                                    std::string_view stamp, std::string_view text);
[[nodiscard]] std::string TraceLineWithError(std::uint32_t componentId, char level, std::uint16_t subLevel,
                                             std::string_view stamp, std::string_view text,
                                             std::string_view errorText);
[[nodiscard]] std::string ControlLine(std::uint32_t componentId, std::uint16_t type, std::uint32_t value,
                                      std::string_view dateStamp, std::string_view text);

// "%lu (0x%lx) : " and the platform's text for the code, at most
// kMaxErrorText characters; "%lu (0x%lx) : ???" for a code without a text.
[[nodiscard]] std::string ErrorCodeText(std::uint32_t code);

// "Can't load resource string %u."
[[nodiscard]] std::string MissingResourceText(std::uint32_t id);

// "%lu/%lu-%lu": peak depth, lines posted, lines dropped.
[[nodiscard]] std::string StatisticsText(const LogStatistics& statistics);

// The body of a text dump of `length` bytes of which `shown` are to be shown
// ("(%5lu) -> " or "<- ", then the characters in double quotes); `masked`
// adds "***" where the shown part ends and counts the shown bytes instead.
[[nodiscard]] std::string DumpTextBody(std::string_view shown, std::size_t length, bool sent, bool visibleBlanks,
                                       bool masked);
// The body of a byte dump of `count` bytes, of which `shown` are shown (as
// for a text, a masked dump counts only those).
[[nodiscard]] std::string DumpBytesBody(std::span<const unsigned char> shown, std::size_t count, bool sent,
                                        bool masked);

}  // namespace nuvgprs::tracelog
