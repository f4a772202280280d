#pragma once
// The document's list of EMS parts for the message being sent or stored:
// what the document built for a text (each part with or without a user-data
// header, its prepared user data), and how far a send of it got.
//
// A send resumes from the first part the phone did not confirm, with the
// parts as they were built - the same concatenation reference - so that the
// recipient's phone puts the message together; building the parts again
// would give a new reference and a second, broken message.
//
// No I/O; the synchronisation manager owns the list (ISyncManager).
#include <cstddef>
#include <string>
#include <vector>

#include "phonemanager/access/text/EmsUserData.h"

namespace dravinsel {

struct EmsPartList {
  std::string text;         // the text the parts were built for
  std::vector<EmsPart> parts;
  // Set by the send worker: the recipient of a send in progress and the
  // parts the phone confirmed, in order.
  std::string destination;
  std::size_t sent = 0;
};

}  // namespace dravinsel
