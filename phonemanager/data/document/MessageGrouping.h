#pragma once
// CMessageGrouping: joins the parts of concatenated messages read from one
// phone memory. The raw PDUs of the memory go through the SMS/EMS codec's
// message table (which joins parts by sender, reference and total, never
// across senders); the message records of that memory that the phone layer
// delivered as parts (kind 1) then take their group's whole text, or are
// hidden as further parts, or say that their group is incomplete.
//
// Failure modes: none. A PDU that does not decode is left out of the
// grouping; a record found in no group keeps its own text.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "phonemanager/access/text/EmsObject.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {

struct RawMessageRecord;

// One raw message of a memory as the phone gave it: the PDU in hexadecimal,
// its position and its status.
struct RawPdu {
  std::string pdu;
  int position = -1;
  int status = 0;
};
using PduArray = std::vector<RawPdu>;

struct MessageGroup {
  int key = -1;                 // the first part's position
  std::vector<int> positions;   // every received part, in sequence order
  bool complete = false;
  bool textOnly = true;
  std::string text;             // ANSI, CR LF line ends
};

// The text an EMS element stands for in a message text (the media tag);
// none: elements leave no text.
using EmsElementText = std::function<std::string(const EmsObject&)>;

class CMessageGrouping {
 public:
  // "<EMS %u Incomplete >" (string 730), the text of a record whose group
  // lacks parts.
  static constexpr const char* kIncompleteText = "<EMS %u Incomplete >";

  // The groups of concatenated messages among the PDUs; a single message is
  // a group of one part only when it holds elements besides its text.
  [[nodiscard]] static std::vector<MessageGroup> Group(const PduArray& pdus, int memory,
                                                       const EmsElementText& elementText = {});
  // The same for messages the phone layer has decoded already (each with
  // its originator and its index in the memory).
  [[nodiscard]] static std::vector<MessageGroup> GroupRecords(std::span<const RawMessageRecord> records, int memory,
                                                              const EmsElementText& elementText = {});

  // Gives the memory's part records (kind 1) their group's text and kind,
  // or hides them (status 4) as further parts.
  static void Apply(const std::vector<MessageGroup>& groups, int memory,
                    std::vector<std::unique_ptr<CMessageRecord>>& messages);
};

}  // namespace dravinsel
