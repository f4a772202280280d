/*
 * Lookups over the phone's plain data: books and memories by name, the lowest free message index,
 * and the current operator.
 */
#include "testing/phonesim/PhoneState.h"

#include <algorithm>

namespace nuvtest {
namespace {

// The return type follows the list, so a const list yields a const pointer. The first match wins,
// and the pointer lasts until the vector reallocates.
template <class List>
auto FindByName(List& list, const std::string& name) -> decltype(&list.front()) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.name == name; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

std::optional<int> MessageMemory::FirstFree() const {
  // Gaps are reused: with 1 and 3 taken the answer is 2.
  for (int index = 1; index <= size; ++index) {
    if (!messages.contains(index)) return index;
  }
  return std::nullopt;
}

const Operator* NetworkState::Current() const {
  // Just home (1) and roaming (5) count as registered.
  if (registration != 1 && registration != 5) return nullptr;
  const auto it = std::find_if(operators.begin(), operators.end(), [](const Operator& op) { return op.status == 2; });
  return it == operators.end() ? nullptr : &*it;
}

PhoneBook* PhoneState::FindPhoneBook(const std::string& name) { return FindByName(phoneBooks, name); }
MessageMemory* PhoneState::FindMemory(const std::string& name) { return FindByName(memories, name); }
const PhoneBook* PhoneState::FindPhoneBook(const std::string& name) const { return FindByName(phoneBooks, name); }
const MessageMemory* PhoneState::FindMemory(const std::string& name) const { return FindByName(memories, name); }

}  // namespace nuvtest
