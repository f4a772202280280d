#pragma once
// The string ids of the statistics and connections log windows
// (stats.strings), and the type names they share.
#include <cstdint>
#include <string>

namespace nuvgprs::statstext {
inline constexpr std::uint32_t kTypePacketData = 1042;
inline constexpr std::uint32_t kTypeGsmData = 1043;
inline constexpr std::uint32_t kTypeCdma = 1051;
inline constexpr std::uint32_t kTypeWiFi = 62136;
inline constexpr std::uint32_t kStatsCaption = 1502;
inline constexpr std::uint32_t kBytes = 1503;
inline constexpr std::uint32_t kKiloBytes = 1504;
inline constexpr std::uint32_t kMegaBytes = 1505;
inline constexpr std::uint32_t kBits = 1506;
inline constexpr std::uint32_t kKiloBits = 1507;
inline constexpr std::uint32_t kNoStatistics = 1509;
inline constexpr std::uint32_t kLogEmpty = 1512;
inline constexpr std::uint32_t kClearQuestion = 1513;
inline constexpr std::uint32_t kPeriodDays = 1514;
inline constexpr std::uint32_t kRemoveQuestion = 1515;
inline constexpr std::uint32_t kRecordColumns = 1601;
inline constexpr std::uint32_t kSummaryColumns = 1701;
inline constexpr std::uint32_t kAddingToLog = 20022;
inline constexpr std::uint32_t kRecordsInLog = 20023;
inline constexpr std::uint32_t kConnectionSummary = 20029;
inline constexpr std::uint32_t kErrorMethod = 10000;
inline constexpr std::uint32_t kLogIcons = 134;
inline constexpr std::uint32_t kSortUp = 166;
inline constexpr std::uint32_t kSortDown = 167;

// The type name of a log record's connection type (0 packet data, 1 GSM
// data, 2 CDMA, any other wireless LAN), edition tokens replaced.
[[nodiscard]] std::string ConnectionTypeName(std::int16_t type);
}  // namespace nuvgprs::statstext
