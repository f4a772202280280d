#pragma once
// What the call lists need of the program around them, besides the
// document: dialling (the device object, with or without its call window),
// the message composers, the message synchronisation and the saving of
// the profile file (the synchronisation manager). The main frame
// implements it; the lists do nothing of these without one.
//
// The composers (SMS and EMS) are the message windows' (the frame's host
// runs them through RunMessageComposer); a host that answers ComposeMessage
// with nothing (no message) leaves the lists unchanged.
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/messages/MessageRecord.h"
// ComposedMessage: what a composer hands back on OK (the address book's too).
#include "phonemanager/ui/lists/AddressListServices.h"

namespace dravinsel {

class ICallListHost {
 public:
  static constexpr int kSms = 0;
  static constexpr int kEms = 1;

  virtual ~ICallListHost() = default;
  // The number of an address-book entry, through the device (call window
  // or not, as the phone allows).
  virtual void DialEntry(const CContactNumber& entry) = 0;
  // A number without an entry; an empty one opens the call window empty.
  virtual void DialNumber(const std::string& number) = 0;
  // The SMS (kSms) or EMS (kEms) composer with caption "New message" for
  // these recipients (copies; a number without an entry has storage 0,
  // position -1 and type -1) and this text; nothing when cancelled.
  virtual std::optional<ComposedMessage> ComposeMessage(int kind, const std::vector<CContactNumber>& recipients,
                                                        const std::string& text) = 0;
  // The message category's synchronisation, after a message was queued.
  virtual void SynchronizeMessages() = 0;
  // Saves the profile file (after every change of the journal).
  virtual bool SaveProfileFile() = 0;
};

}  // namespace dravinsel
