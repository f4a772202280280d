/*
 * Turns the error numbers of a Reply into their verbose texts by searching one of two constant
 * tables. The returned views point at string literals, so they stay valid for the whole run and
 * callers need not copy them.
 */
#include "testing/phonesim/Reply.h"

#include <utility>

namespace nuvtest {
namespace {

using Entry = std::pair<int, std::string_view>;

// Numbers without an entry, such as 19, come out as "unknown", the same text as code 100.
constexpr Entry kCmeTexts[] = {
    {0, "phone failure"}, {1, "no connection to phone"}, {2, "phone-adaptor link reserved"},
    {3, "operation not allowed"}, {4, "operation not supported"}, {5, "PH-SIM PIN required"},
    {10, "SIM not inserted"}, {11, "SIM PIN required"}, {12, "SIM PUK required"}, {13, "SIM failure"},
    {14, "SIM busy"}, {15, "SIM wrong"}, {16, "incorrect password"}, {17, "SIM PIN2 required"},
    {18, "SIM PUK2 required"}, {20, "memory full"}, {21, "invalid index"}, {22, "not found"},
    {23, "memory failure"}, {24, "text string too long"}, {25, "invalid characters in text string"},
    {26, "dial string too long"}, {27, "invalid characters in dial string"}, {30, "no network service"},
    {31, "network timeout"}, {32, "network not allowed - emergency calls only"}, {50, "Incorrect parameters"},
    {100, "unknown"},
};

// Kept apart from the CME table because the same condition has another number here: "SIM not
// inserted" is 310, not 10.
constexpr Entry kCmsTexts[] = {
    {300, "ME failure"}, {301, "SMS service of ME reserved"}, {302, "operation not allowed"},
    {303, "operation not supported"}, {304, "invalid PDU mode parameter"}, {305, "invalid text mode parameter"},
    {310, "SIM not inserted"}, {311, "SIM PIN required"}, {312, "PH-SIM PIN required"}, {313, "SIM failure"},
    {314, "SIM busy"}, {315, "SIM wrong"}, {316, "SIM PUK required"}, {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"}, {320, "memory failure"}, {321, "invalid memory index"}, {322, "memory full"},
    {330, "SMSC address unknown"}, {331, "no network service"}, {332, "network timeout"},
    {340, "no +CNMA acknowledgement expected"}, {500, "unknown error"},
};

// Taking the array by reference lets N follow the table's length, so adding an entry needs no
// other change. The first match wins, and entries need not be sorted.
template <std::size_t N>
std::string_view Find(const Entry (&table)[N], int code, std::string_view fallback) {
  for (const Entry& e : table) {
    if (e.first == code) return e.second;
  }
  return fallback;
}

}  // namespace

std::string_view CmeText(int code) noexcept { return Find(kCmeTexts, code, "unknown"); }
std::string_view CmsText(int code) noexcept { return Find(kCmsTexts, code, "unknown error"); }

}  // namespace nuvtest
