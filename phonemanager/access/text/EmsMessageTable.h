#pragma once
// EmsMessageTable: the received short messages of one reading of a phone
// memory, with the parts of concatenated messages joined and every message
// decoded into text runs and EMS objects.
//
// The document feeds every stored message's user data with AddPart, then
// walks the entries. A part of a concatenated message joins the entry of the
// same sender, memory, reference (8- or 16-bit) and total; parts that differ
// in any of these are never joined, so two senders whose references collide
// keep their own messages. A part whose slot in every matching entry is taken
// starts a new entry rather than overwriting a part already received. A part
// without concatenation element is a message of its own.
//
// Entries are addressed by a size_t index (no limit of 255 messages), and the
// key of a part is the caller's 32-bit identifier of the stored message;
// whether a slot has been received is a flag of its own, so no key value is
// reserved.
//
// Failure modes: AddPart drops (and answers nothing for) a part with a
// sequence number of 0 or above its total, or with a total of 0. Received
// user data is attacker-controlled and read within its bounds only (see
// EmsParseUserData).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/text/EmsObject.h"
#include "phonemanager/access/text/EmsUserData.h"

namespace dravinsel {

struct EmsMessage {
  static constexpr std::uint16_t kSingle = 0xFFFF;

  std::size_t index = 0;
  bool complete = false;
  std::uint8_t partCount = 1;          // parts announced by the concatenation element
  std::uint16_t reference = kSingle;   // concatenation reference; kSingle for a single message
  bool wideReference = false;          // the reference came from a 16-bit element
  std::string originator;
  int memory = 0;
  EmsObjectList objects;               // rebuilt after every part added
  std::vector<EmsPart> parts;          // partCount slots in sequence order
};

// The concatenation element of a part's header, if it has one.
struct EmsConcatenation {
  std::uint16_t reference = 0;
  std::uint8_t total = 0;
  std::uint8_t sequence = 0;
  bool wide = false;
};
[[nodiscard]] std::optional<EmsConcatenation> EmsFindConcatenation(const EmsUserData& block, bool hasHeader);

class EmsMessageTable {
 public:
  // Files one received part. Returns the index of the entry that took it,
  // or nothing when the part was dropped.
  std::optional<std::size_t> AddPart(bool hasHeader, const EmsUserData& userData, std::uint32_t key,
                                     EmsCoding coding, std::string_view originator, int memory);

  [[nodiscard]] std::size_t GetMessageCount() const { return messages_.size(); }
  // The entry, or nullptr when the index is not below the count.
  [[nodiscard]] const EmsMessage* GetMessage(std::size_t index) const;
  // The entry's objects, or nullptr when the index is not below the count.
  [[nodiscard]] const EmsObjectList* GetObjectList(std::size_t index) const;
  void Clear() { messages_.clear(); }

 private:
  EmsMessage& NewEntry(std::uint8_t parts);
  static void Rebuild(EmsMessage& message);

  std::vector<std::unique_ptr<EmsMessage>> messages_;
};

// The process's table, for the document (user-interface thread only).
void EmsInitMessages();
void EmsFreeMessages();
std::optional<std::size_t> EmsAddPart(bool hasHeader, const EmsUserData& userData, std::uint32_t key,
                                      EmsCoding coding, std::string_view originator, int memory);
[[nodiscard]] std::size_t EmsGetMessageCount();
[[nodiscard]] const EmsMessage* EmsGetMessage(std::size_t index);
[[nodiscard]] const EmsObjectList* EmsGetObjectList(std::size_t index);

}  // namespace dravinsel
