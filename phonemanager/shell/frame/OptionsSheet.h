#pragma once
// The Options sheet (COptionsSheet, caption string 271 "Options"): the
// program's preferences in five pages - polling, clock, imports, fax
// numbers, the new-message reaction and the serial speed (196); the
// number-type suffixes of phone-book names (197); the number display, the
// country code, the voice-mail and emergency numbers (198); the message
// defaults with the service centres (370); and, when the profile's phone
// keeps vCard contacts, which of the phone's vCard number types stands for
// each of the program's seven number types (729).
//
//   COptionsSheet sheet(271, app, frameWindow);
//   if (sheet.DoModal() == IDOK && (sheet.NumberFormatChanged() || sheet.VCardMappingChanged())) refill the book;
//
// DoModal loads the pages from the settings block, the profile and the
// registry section Settings, runs the sheet, and on OK applies everything:
// the page's own values, the poll period and serial speed of the running
// poll object at once, the number conversion, the settings block saved,
// the voice-mail number (an empty field keeps the stored one) and the
// number-type map with the profile's MAP_0 ... MAP_6. Cancel stores
// nothing. A page the user never opened changes nothing.
//
// Service centres: the one the user types ("Name [number]") goes to the
// user's own csca.inf (CServiceCentreFile); a name that would change that
// file's structure is refused and nothing is written, while the typed text
// still becomes the profile's server text.
//
// Failure modes: without a document or device object the per-profile
// values are not read or written (the vCard page is not offered and the
// poll object is not told); registry errors leave the values as they were.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "phonemanager/shell/frame/OptionsPages.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class FrameApp;

class COptionsSheet : public plat::ui::PropertySheet {
 public:
  static constexpr std::uint32_t kCaption = 271;

  COptionsSheet(std::uint32_t captionId, FrameApp& app, plat::ui::Window* parent = nullptr, int startPage = 0);
  ~COptionsSheet() override;

  int DoModal() override;

  [[nodiscard]] bool NumberFormatChanged() const { return numberFormatChanged_; }
  [[nodiscard]] bool VCardMappingChanged() const { return vCardMappingChanged_; }

  [[nodiscard]] COptionsSyncPage& syncPage() { return sync_; }
  [[nodiscard]] COptionsNamesPage& namesPage() { return names_; }
  [[nodiscard]] COptionsNumbersPage& numbersPage() { return numbers_; }
  [[nodiscard]] COptionsMessagesPage& messagesPage() { return messages_; }
  // Null when the profile's phone keeps no vCard contacts.
  [[nodiscard]] COptionsVCardMappingPage* vCardPage() { return vCard_ ? vCard_.get() : nullptr; }

 protected:
  // The sheet has no Apply button.
  bool OnInitDialog() override;

 private:
  void LoadPages();
  void ApplyResults();

  FrameApp& app_;
  OptionsContext context_;
  COptionsSyncPage sync_;
  COptionsNamesPage names_;
  COptionsNumbersPage numbers_;
  COptionsMessagesPage messages_;
  std::unique_ptr<COptionsVCardMappingPage> vCard_;
  bool numberFormatChanged_ = false;
  bool vCardMappingChanged_ = false;
};

}  // namespace dravinsel
