/*
 * Tells, for a memory-information code, where its answer comes from, using one constant table
 * indexed by the code. A stored row names the profile value to read, and a live row names the
 * memory to ask instead. The lookup itself touches neither registry nor phone, and the returned
 * names view constant text, so a copied row stays valid.
 */
#include "phonemanager/access/device/PhoneProfileKeys.h"

#include <array>

namespace dravinsel {
namespace {

using Source = MemoryInfoSource;
using Memory = MemoryInfoMemory;
namespace key = profilekey;

// A row's position is its code, so inserting or reordering rows changes the meaning of every code
// after it. Too few rows would still compile, leaving the last codes with source None. Code 17,
// for example, gives LiveObjectStore with VCards and an empty key.
constexpr std::array<MemoryInfoCode, 26> kCodes{{
    {Source::Stored, key::kPbsSimSize.name, Memory::None},          // 0
    {Source::LivePhoneBook, {}, Memory::Sim},                        // 1
    {Source::Stored, key::kPbsPhoneSize.name, Memory::None},        // 2
    {Source::LivePhoneBook, {}, Memory::Phone},                      // 3
    {Source::Stored, key::kPmsSimSize.name, Memory::None},          // 4
    {Source::LiveMessages, {}, Memory::Sim},                         // 5
    {Source::Stored, key::kPmsPhoneSize.name, Memory::None},        // 6
    {Source::LiveMessages, {}, Memory::Phone},                       // 7
    {Source::Stored, key::kPbsSimStart.name, Memory::None},         // 8
    {Source::Stored, key::kPbsSimStop.name, Memory::None},          // 9
    {Source::Stored, key::kPbsSimMaxName.name, Memory::None},       // 10
    {Source::Stored, key::kPbsSimMaxNumber.name, Memory::None},     // 11
    {Source::Stored, key::kPbsPhoneStart.name, Memory::None},       // 12
    {Source::Stored, key::kPbsPhoneStop.name, Memory::None},        // 13
    {Source::Stored, key::kPbsPhoneMaxName.name, Memory::None},     // 14
    {Source::Stored, key::kPbsPhoneMaxNumber.name, Memory::None},   // 15
    {Source::StoredZeroRule, key::kPbsVCardSize.name, Memory::None},  // 16
    {Source::LiveObjectStore, {}, Memory::VCards},                   // 17
    {Source::Stored, key::kPbsVCardStart.name, Memory::None},       // 18
    {Source::Stored, key::kPbsVCardStop.name, Memory::None},        // 19
    {Source::Stored, key::kPbsVCardMaxName.name, Memory::None},     // 20
    {Source::Stored, key::kPbsVCardMaxNumber.name, Memory::None},   // 21
    {Source::StoredZeroRule, key::kEventSize.name, Memory::None},   // 22
    {Source::LiveObjectStore, {}, Memory::Events},                   // 23
    {Source::StoredZeroRule, key::kTodoSize.name, Memory::None},    // 24
    {Source::LiveObjectStore, {}, Memory::Tasks},                    // 25
}};

}  // namespace

// Code 25 is the last row, and 26 gets a default row with source None. The negative test must stay
// ahead of the cast, which would turn -1 into a huge index.
MemoryInfoCode DescribeMemoryInfoCode(int code) {
  if (code < 0 || code >= static_cast<int>(kCodes.size())) return {};
  return kCodes[static_cast<std::size_t>(code)];
}

}  // namespace dravinsel
