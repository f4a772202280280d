/*
 * Joins received short-message parts into whole messages and keeps each message decoded. AddPart
 * looks for a concatenation element in the part's header, picks or creates an entry, stores the
 * part in its slot and has the whole entry decoded again. Entries are appended to one list and
 * leave it only when the table is cleared, so an index holds until then. The free functions at the
 * end share one table and take no lock.
 */
#include "phonemanager/access/text/EmsMessageTable.h"

#include <algorithm>

#include "phonemanager/access/text/EmsCodec.h"

namespace dravinsel {

std::optional<EmsConcatenation> EmsFindConcatenation(const EmsUserData& block, bool hasHeader) {
  if (!hasHeader) return std::nullopt;
  const std::size_t octets = std::min<std::size_t>(block.octetsInUse, kMaxUserData);
  // The length octet does not count itself, hence the + 1. With no octets in use the header is
  // still at least 1, so the check below rejects the block.
  const std::size_t header = block.data[0] + 1u;
  if (header > octets) return std::nullopt;
  for (std::size_t at = 1; at + 2 <= header;) {
    const std::uint8_t id = block.data[at];
    const std::size_t len = block.data[at + 1];
    if (at + 2 + len > header) break;
    const std::uint8_t* d = block.data.data() + at + 2;
    // Identifier and length must both match, otherwise the element is stepped over. Octets 05 00
    // 03 2A 02 01 give a header of 6 and an element at 1 that ends exactly there: reference 0x2A,
    // total 2, sequence 1.
    if (id == ems::kConcat8 && len == 3) return EmsConcatenation{d[0], d[1], d[2], false};
    if (id == ems::kConcat16 && len == 4) {
      return EmsConcatenation{static_cast<std::uint16_t>((d[0] << 8) | d[1]), d[2], d[3], true};
    }
    at += 2 + len;
  }
  return std::nullopt;
}

EmsMessage& EmsMessageTable::NewEntry(std::uint8_t parts) {
  auto message = std::make_unique<EmsMessage>();
  // Taken before the push, so it equals the entry's position. Entries are held by pointer, so
  // their addresses survive growth of the list.
  message->index = messages_.size();
  message->partCount = parts;
  message->parts.resize(parts);
  messages_.push_back(std::move(message));
  return *messages_.back();
}

// Decodes from the start in slot order because parts may arrive in any order; appending just the
// newest part would put its text in the wrong place. Slots still empty are passed over.
void EmsMessageTable::Rebuild(EmsMessage& message) {
  message.objects.clear();
  for (const EmsPart& part : message.parts) {
    if (part.received) EmsParseUserData(part.userData, part.hasHeader, part.coding, message.objects);
  }
  message.complete =
      std::all_of(message.parts.begin(), message.parts.end(), [](const EmsPart& p) { return p.received; });
}

std::optional<std::size_t> EmsMessageTable::AddPart(bool hasHeader, const EmsUserData& userData, std::uint32_t key,
                                                    EmsCoding coding, std::string_view originator, int memory) {
  const EmsPart part{hasHeader, coding, userData, true, key};
  const std::optional<EmsConcatenation> concat = EmsFindConcatenation(userData, hasHeader);
  if (!concat) {
    EmsMessage& message = NewEntry(1);
    message.originator = std::string(originator);
    message.memory = memory;
    message.parts[0] = part;
    Rebuild(message);
    return message.index;
  }
  // Keeps the slot below within the entry's parts, which number exactly the announced total.
  if (concat->total == 0 || concat->sequence == 0 || concat->sequence > concat->total) return std::nullopt;
  const std::size_t slot = concat->sequence - 1u;
  EmsMessage* target = nullptr;
  for (const auto& message : messages_) {
    // A single message never matches: its reference stays 0xFFFF with wideReference false, and an
    // 8-bit reference reaches 0xFF at most.
    const bool same = message->reference == concat->reference && message->wideReference == concat->wide &&
                      message->partCount == concat->total && message->memory == memory &&
                      message->originator == originator;
    if (same && !message->parts[slot].received) {
      target = message.get();
      break;
    }
  }
  if (target == nullptr) {
    target = &NewEntry(concat->total);
    target->reference = concat->reference;
    target->wideReference = concat->wide;
    target->originator = std::string(originator);
    target->memory = memory;
  }
  target->parts[slot] = part;
  Rebuild(*target);
  return target->index;
}

const EmsMessage* EmsMessageTable::GetMessage(std::size_t index) const {
  return index < messages_.size() ? messages_[index].get() : nullptr;
}

const EmsObjectList* EmsMessageTable::GetObjectList(std::size_t index) const {
  const EmsMessage* message = GetMessage(index);
  return message == nullptr ? nullptr : &message->objects;
}

namespace {
EmsMessageTable& ProcessTable() {
  static EmsMessageTable table;
  return table;
}
}  // namespace

// Starting and freeing both empty the table, so entry and object-list pointers handed out earlier
// dangle after either call.
void EmsInitMessages() { ProcessTable().Clear(); }
void EmsFreeMessages() { ProcessTable().Clear(); }

std::optional<std::size_t> EmsAddPart(bool hasHeader, const EmsUserData& userData, std::uint32_t key,
                                      EmsCoding coding, std::string_view originator, int memory) {
  return ProcessTable().AddPart(hasHeader, userData, key, coding, originator, memory);
}

std::size_t EmsGetMessageCount() { return ProcessTable().GetMessageCount(); }
const EmsMessage* EmsGetMessage(std::size_t index) { return ProcessTable().GetMessage(index); }
const EmsObjectList* EmsGetObjectList(std::size_t index) { return ProcessTable().GetObjectList(index); }

}  // namespace dravinsel
