#pragma once
// The SMS composer's disposition rules, pure: which of "Send", "Save on
// the computer" and "Store in the phone" the page checks as recipients
// come and go, and the pending action the message is queued with.
//
// Storing in the phone takes a single-part message and a memory with room
// (or of unknown capacity); without either, what would be stored is saved
// on the computer instead.
namespace dravinsel {

// The pending action of a message only saved on the computer.
inline constexpr int kComposerSaveOnComputer = 5;

struct ComposerDisposition {
  bool send = false;
  bool save = true;
  bool store = false;
  bool sendForced = false;  // the page checked Send itself
  bool saveForced = false;  // the page checked Save once because storing cannot be
};

// After a change of the recipients, of Send or of the counters.
void UpdateComposerDisposition(ComposerDisposition& d, bool hasRecipients, bool multiPart, bool phoneCanStore);

// The pending action (msgaction::) of the message on OK.
[[nodiscard]] int ComposerPendingAction(const ComposerDisposition& d, bool hasRecipients, bool multiPart,
                                        bool phoneCanStore);

}  // namespace dravinsel
