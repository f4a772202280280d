#pragma once
// Detaching numbers from their user: each number (placeholders and the
// numbers nobody owns are left alone) joins the unnamed group. A number of
// the phone's contact memory goes to the computer on the way, so before the
// first one the user is asked once whether to go on; No stops there (the
// numbers before it stay detached).
//
// Used by the contact editor's Detach and the address book's detach.
#include <functional>
#include <vector>

namespace plat::ui {
class Window;
}

namespace dravinsel {

class CGSMSyncDoc;
class CContactNumber;

inline constexpr char kDetachVCardNumbersQuestion[] =
    "By detaching this (these) VCard type number(s) the storage location will become \xE2\x80\x9C"
    "computer\xE2\x80\x9D.. Do you want to continue?";

struct DetachOutcome {
  int detached = 0;      // numbers that joined the unnamed group
  bool stopped = false;  // the user answered No
};

// `beforeChange`, when given, runs once just before the first number moves
// (the caller's undo snapshot), so that a No before anything moved leaves
// the user's last Undo as it was.
DetachOutcome DetachNumbersFromUser(CGSMSyncDoc& document, const std::vector<CContactNumber*>& entries,
                                    plat::ui::Window* parent, const std::function<void()>& beforeChange = {});

}  // namespace dravinsel
