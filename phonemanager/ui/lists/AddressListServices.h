#pragma once
// What the address book's list needs beyond its document, handed in by the
// frame that holds it: the window its questions and menus belong to, the
// program's modes, the composers, dialling and the message
// synchronisation. Every part may be absent; a command whose part is
// missing does nothing of what it would have asked for (no dialler:
// nothing is dialled; no multimedia program: no MMS).
//
// The command ids of the address book's menus are here too, so that the
// frame can route them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/ui/messages/MessageComposer.h"

namespace plat::ui {
class DataObject;
class Window;
}  // namespace plat::ui

namespace dravinsel {

class CAddressList;
class CAppProfile;
class CContactNumber;
class CMessageRecord;
class CPhoneProfile;
class MainFrameServices;

namespace addresscmd {
inline constexpr unsigned kNewNumber = 32785;
inline constexpr unsigned kDelete = 32787;
inline constexpr unsigned kSwapPositions = 32788;
inline constexpr unsigned kDetachFromUser = 32790;
inline constexpr unsigned kRemoveFromPhone = 32791;
inline constexpr unsigned kNewUser = 32792;
inline constexpr unsigned kModifyUser = 32793;
inline constexpr unsigned kDeleteUserAndNumbers = 32794;
inline constexpr unsigned kAssignToUser = 32795;
inline constexpr unsigned kSelectUserNumbers = 32799;
inline constexpr unsigned kDeleteUser = 32800;
inline constexpr unsigned kProperties = 32801;
inline constexpr unsigned kFirstType = 32802;  // + number type 0..6
inline constexpr unsigned kLastType = 32808;
inline constexpr unsigned kNewUserInCompany = 32809;
inline constexpr unsigned kReorganise = 32814;
inline constexpr unsigned kSendSms = 32823;
inline constexpr unsigned kSendEms = 32898;
inline constexpr unsigned kSendMms = 32901;
inline constexpr unsigned kDialNumber = 32830;
inline constexpr unsigned kCallNumber = 32849;
inline constexpr unsigned kSendNumbers = 32831;
inline constexpr unsigned kInternational = 32847;
inline constexpr unsigned kNational = 32848;
inline constexpr unsigned kToMobileContact = 32908;
inline constexpr unsigned kToNumbers = 32909;
// The frame's Edit and key commands the list answers too.
inline constexpr unsigned kCopy = 57634;
inline constexpr unsigned kSelectAll = 57642;
inline constexpr unsigned kDeleteKey = 32827;
inline constexpr unsigned kRemoveKey = 32828;
inline constexpr unsigned kEnterKey = 32829;
inline constexpr unsigned kInfoPanel = 32812;
}  // namespace addresscmd

// The message composers as the list opens them: the request's kind (SMS
// or EMS), caption, recipients and preset text; the message and its
// numbers after OK, nothing after Cancel. A failing EMS composer throws
// (std::exception): the list writes it to the trace and shows it.
using AddressComposer = std::function<std::optional<ComposerResult>(const ComposerRequest& request)>;
// What a composer hands back on OK, as the call lists name it.
using ComposedMessage = ComposerResult;

struct AddressListServices {
  plat::ui::Window* mainWindow = nullptr;  // owner of the questions and menus
  MainFrameServices* frame = nullptr;      // the number-type menu's pictures
  CAppProfile* settings = nullptr;         // NumberFormat of dialog 349
  CPhoneProfile* profile = nullptr;        // DisplayMobile of dialog 194
  bool messagesOnly = false;               // SMS/EMS-only mode: the book is read-only
  bool numberFormatForced = false;         // the format commands are off
  // The composers (none: RunMessageComposer with `composerServices`).
  AddressComposer compose;
  SmsComposerServices composerServices;
  // Dials the entry through the synchronisation manager and the device.
  std::function<void(CContactNumber& entry)> dial;
  // Synchronises the messages category (after a message was queued).
  std::function<void()> synchronizeMessages;
  // Starts the multimedia-message program with the numbers.
  std::function<bool(const std::vector<std::string>& numbers)> startMms;
  // Runs a drag of the data (none: the platform's DoDragDrop).
  std::function<void(CAddressList& list, const plat::ui::DataObject& data)> startDrag;
  // Where failures of the EMS composer are written (string 10047).
  std::function<void(const std::string& line)> trace;
};

}  // namespace dravinsel
