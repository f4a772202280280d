/*
 * Joins message parts into groups and writes the result back to the message records. Raw PDUs are
 * decoded into records, the records feed a message table, and each message of that table becomes a
 * group with its text and the positions of its received parts. Apply then finds a record's group
 * by position. Position is the only link between the two sides, so the groups and the records must
 * come from the same memory.
 */
#include "phonemanager/data/document/MessageGrouping.h"

#include <set>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace {

// Adds a CR only before an LF that lacks one, so text that already has CR LF passes unchanged:
// "a\nb" becomes "a\r\nb". An LF at the very start has no character before it and gets its CR too.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

MessageGroup GroupOf(const EmsMessage& message, const EmsElementText& elementText) {
  MessageGroup g;
  g.complete = message.complete;
  for (const EmsPart& part : message.parts) {
    if (!part.received) continue;
    g.positions.push_back(static_cast<int>(part.key));
  }
  // The key names the record that will carry the whole text. If the first part is missing, the
  // first received one stands in: with parts 2 and 3 at positions 7 and 9, the key is 7.
  if (!message.parts.empty() && message.parts[0].received) {
    g.key = static_cast<int>(message.parts[0].key);
  } else if (!g.positions.empty()) {
    g.key = g.positions.front();
  }
  std::string text;
  for (const EmsObject& object : message.objects) {
    if (object.type == ems::kTextRun) {
      text += EmsTextRunToAnsi(object);
      continue;
    }
    // Any element clears the flag, even when no callback is set and it adds nothing to the text.
    g.textOnly = false;
    if (elementText) text += elementText(object);
  }
  g.text = WithCrLf(text);
  return g;
}

// The pointer refers into `groups`, so the vector must not change while it is in use; Apply also
// relies on it as the group's identity.
const MessageGroup* FindGroup(const std::vector<MessageGroup>& groups, int position) {
  for (const MessageGroup& g : groups) {
    for (const int p : g.positions) {
      if (p == position) return &g;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<MessageGroup> CMessageGrouping::Group(const PduArray& pdus, int memory,
                                                  const EmsElementText& elementText) {
  std::vector<RawMessageRecord> records;
  records.reserve(pdus.size());
  for (const RawPdu& raw : pdus) {
    RawMessageRecord record;
    if (raw.position < 0 || !DecodePdu(raw.pdu, record)) continue;
    record.index = static_cast<std::uint16_t>(raw.position);
    records.push_back(std::move(record));
  }
  return GroupRecords(records, memory, elementText);
}

std::vector<MessageGroup> CMessageGrouping::GroupRecords(std::span<const RawMessageRecord> records, int memory,
                                                         const EmsElementText& elementText) {
  EmsMessageTable table;
  for (const RawMessageRecord& record : records) {
    (void)table.AddPart(record.hasHeader, record.userData, static_cast<std::uint32_t>(record.index), record.coding,
                        record.number, memory);
  }
  std::vector<MessageGroup> groups;
  for (std::size_t i = 0; i < table.GetMessageCount(); ++i) {
    const EmsMessage* message = table.GetMessage(i);
    if (message == nullptr) continue;
    MessageGroup group = GroupOf(*message, elementText);
    // A message of one part is a group of its own only for its pictures,
    // animations and melodies, which its own text does not hold.
    const bool single = message->reference == EmsMessage::kSingle || message->partCount < 2;
    if (single && group.textOnly) continue;
    groups.push_back(std::move(group));
  }
  return groups;
}

void CMessageGrouping::Apply(const std::vector<MessageGroup>& groups, int memory,
                             std::vector<std::unique_ptr<CMessageRecord>>& messages) {
  // The first part takes the whole text once, wherever it comes in the
  // list: phones store parts in the order they arrived.
  std::set<const MessageGroup*> given;
  for (auto& message : messages) {
    if (message->memory != memory || message->kind != 1) continue;
    const MessageGroup* group = FindGroup(groups, message->position);
    if (group == nullptr) continue;
    // Tested before the key, so no part of an incomplete group is hidden: each gets the notice
    // with its own position, such as "<EMS 7 Incomplete >".
    if (!group->complete) {
      const std::string text = plat::Format(kIncompleteText, static_cast<unsigned>(message->position));
      // With key 4 and positions 4, 2 and 3, the records at 2 and 3 are hidden and the one at 4
      // takes the text. The set catches a second record at the key's position, which is hidden as
      // well.
      message->SetTextAndEncoding(&text);
    } else if (group->key != message->position || !given.insert(group).second) {
      message->status = 4;
    } else {
      message->SetTextAndEncoding(&group->text);
      message->kind = group->textOnly ? 2 : 1;
      message->longSms = group->textOnly;
      message->ems = !group->textOnly;
    }
  }
}

}  // namespace dravinsel
