#pragma once
// How the document asks the user and tells the user something. The user
// interface answers with its message boxes (the texts pass through the
// edition texts there); tests answer from a script.
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/data/memory/MemoryRulesPrompt.h"

namespace dravinsel {

// Answers are the ones of the memory rules' confirmations (PromptAnswer).

// The document's questions, with their string ids and texts.
namespace prompt {
inline constexpr int kSynchronizeChanges = 195;
inline constexpr std::string_view kSynchronizeChangesText =
    "There have been changes since the last synchronization.\nSynchronize the phone now? ";
inline constexpr int kAddOrReplace = 208;
inline constexpr std::string_view kAddOrReplaceText =
    "Do you want to add new data sheets or replace existing ones?\nYes to add.\nNo to replace.\nUndo to make no "
    "changes. ";
// OK / Cancel.
inline constexpr int kUseComputerData = 160;
inline constexpr std::string_view kUseComputerDataText =
    "The phone is not connected or synchronization has been interrupted.\nIf you continue, you will use the "
    "information saved on the computer, and the modifications made from the phone will be ignored. ";
}  // namespace prompt

class CContact;
class CContactNumber;

// What the number dialog opens with: the number and name to keep, and the
// entry the document already holds for that number (none: a new number),
// shown on its page 141.
struct NumberDialogRequest {
  static constexpr int kEntryPage = 141;
  std::string number;
  std::string name;
  const CContactNumber* entry = nullptr;
  int page = 0;
};

// The dialog's answer on OK: the entry's memory, position, type, name and
// number, and the contact it belongs to (none: the numbers without a
// person). undoTaken: the dialog already changed the document on the way
// (it moved the entry that held the wanted position) after taking the
// document's undo snapshot; that snapshot stays the one Undo goes back to.
struct NumberDialogResult {
  int storage = 0;
  int position = -1;
  int type = 0;
  std::string name;
  std::string number;
  CContact* contact = nullptr;
  bool undoTaken = false;
};

class IDocumentPrompts {
 public:
  virtual ~IDocumentPrompts() = default;
  // A question with the question icon: Yes / No / Cancel, or OK / Cancel
  // for kUseComputerData.
  [[nodiscard]] virtual PromptAnswer Ask(int stringId, std::string_view text) = 0;
  // A sentence for the user (a refused or trimmed file, a failed save).
  virtual void Tell(std::string_view text) = 0;
  // The number dialog; none when the user cancels (or there is no dialog).
  [[nodiscard]] virtual std::optional<NumberDialogResult> EditNumber(const NumberDialogRequest& request) {
    return std::nullopt;
  }
};

}  // namespace dravinsel
