#pragma once
// Pure readers of the answers in which single device families differ from
// 27.007 (GSMInfoModels.h): the indicator list of the MARVO phones, the PIN
// state of modules whose answer is collected over several reads or that
// carry an R-UIM card, the firmware family in a revision text, the rebrand
// rewrite of a revision, the volume scales, the operator lists as each
// family writes them, and the voice-mail reading of the Zentax card. Text
// in, values out, no I/O, so that what the devices send is tested as
// tables.
//
// Failure modes: none; an answer that cannot be read gives nullopt, 7 (PIN
// state not recognised) or no records.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connect/device/GSMInfoAnswers.h"

namespace nuvgprs::modelanswers {

// The items of a value ("3,4,1" of "+CIND: 3,4,1"), split at commas outside
// quotes, blanks around each removed. A number item is an optional '-' and
// decimal digits only.
[[nodiscard]] std::vector<std::string> ValueItems(std::string_view value);
[[nodiscard]] std::optional<int> NumberItem(const std::vector<std::string>& items, std::size_t i);

// +CIND? of the MARVO phones, whose first three indicators are battery (0..5),
// signal (0..5) and service: the charge in percent is (first x 20) mod 101.
// A negative indicator reads as none.
[[nodiscard]] std::optional<int> IndicatorChargeOf(std::string_view value);
// The signal level (second mod 6) and the service flag (1 unless a third
// number item is 0); nullopt without a number as second item.
struct IndicatorSignal {
  int level = -1;
  int service = 1;
};
[[nodiscard]] std::optional<IndicatorSignal> IndicatorSignalOf(std::string_view value);

// PIN state of a whole collected answer (echo, "+CPIN:" line and final
// result together). The texts of PinStateOf in its order, "ERROR" 7, with
// one model's difference each.
enum class PinAnswerForm {
  kPlain,      // the texts in the generic order
  kOkFirst,    // "OK" anywhere is tested first and means ready
  kMenuReady,  // "MENU" (tested right after "READY") means ready
};
[[nodiscard]] int CollectedPinStateOf(std::string_view text, PinAnswerForm form);
// The R-UIM card's states: "READY" 1, "UIM PIN2" 4, "PH-UIM PIN" 3,
// "UIM PIN" 2, "UIM PUK2" 6, "UIM PUK" 5, "BLOCKED" 0, anything else 7
// (a "SIM PIN" text too).
[[nodiscard]] int UimPinStateOf(std::string_view text);

// Whether a module revision is a standard firmware: 1 unless "WISMOQ" is
// followed (after the first digit, the digits and full stops of its
// version) by the letter 'G' in either case.
[[nodiscard]] bool IsStandardFirmwareRevision(std::string_view revision);

// The revision of a rebranded phone: "WONU" and what came after the first
// "MARVO" (case-insensitive), cut to size - 1 characters; nullopt without
// "MARVO".
[[nodiscard]] std::optional<std::string> RebrandedRevision(std::string_view revision, std::size_t size);

// The volume scales of single families: 0 stays 0, a negative value is
// kept. Seven steps of 14 % (the MARVO M03), four for the CDMA module's
// receive gain (1..33, 34..66, 67..99, 100; above 100 kept).
[[nodiscard]] int SevenStepVolume(int percent);
[[nodiscard]] int ReceiveGainLevel(int percent);

// How a family writes its "+COPS=?" answer, and so how it is read.
enum class OperatorListForm {
  kGeneric,            // the groups after the first ':'
  kEmptyFieldsDropped, // as generic, every ",," made one ',' outside quotes first
  kEveryColon,         // each ':' starts a list of its own (one "+COPS:" line per group)
  kEveryCopsLine,      // the first ':' and then every further "+COPS:" start a list
  kFirstLineJoined,    // the first "),\r\n(" joined with two blanks
  kEveryLineJoined,    // every "),\r\n(" joined with two blanks
};
// The records of the answer, at most `limit`; the operator name table's name
// replaces the long name when `tableNames` is set and the table knows the
// numeric code.
[[nodiscard]] std::vector<gsminfo::OperatorRecord> OperatorsOfForm(std::string_view answer, OperatorListForm form,
                                                                   std::size_t limit, bool tableNames);

// "_OCVMI?" of the Zentax card: the second and third items when the first
// two (and three) are numbers, else 0.
[[nodiscard]] std::pair<int, int> VoiceMailOf(std::string_view value);

// The answer of a raw read: the text between the first and the second
// "\r\n", reduced as QueryValue reduces its answers; nullopt when there is
// no second line end or the text would not fit in size - 1.
[[nodiscard]] std::optional<std::string> SecondLineOf(std::string_view answer, std::size_t size);

}  // namespace nuvgprs::modelanswers
