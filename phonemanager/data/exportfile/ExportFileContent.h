#pragma once
// What one export, profile or backup file holds once read, or what the
// writer is given to write: the records of each part, owned. The reader
// fills a fresh one, so that a file is applied to the document only once it
// was read whole (a failed or refused read leaves the document as it was).
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/exportfile/ExportHeader.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {

struct ExportFileContent {
  ExportHeader header;
  // The numbers of the "NULL" section; null when the file has none.
  std::unique_ptr<CContact> unnamedNumbers;
  std::vector<std::unique_ptr<CContact>> contacts;
  std::vector<std::unique_ptr<CMessageRecord>> messages;
  std::vector<std::unique_ptr<CCallJournalRecord>> calls;
  std::vector<std::unique_ptr<CCalendarItem>> calendar;
  // What the reader left out or changed, each as a sentence for the user.
  std::vector<std::string> notices;
};

}  // namespace dravinsel
