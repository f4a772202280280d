#pragma once
// CMessageList: the list of the received-messages tab (CMessageRecList) and
// of the sent-messages tab (CMessageSendList). One owner-drawn row per
// message record of the document (the record's address is the row's item
// data; the list owns none), with the storage or pending-action picture,
// the state or delivery picture, the date, the correspondent (the name of
// the address-book entry with that number, else the number) and the text.
// A type-4 record (a further part of a message) is shown in neither list.
//
// Sorting: a click on a header sorts by that column, a click on the sort
// column steps it (the type column cycles its mode 0-3, the others their
// direction); the order is the pure CompareMessages (MessageListSort.h).
// Sort column, directions, type mode and column widths are settings
// (section Settings: SortRecMsg, SortRecMsgDate, SortRecMsgType,
// SortRecMsgNumber, SortRecMsgMessage, dxMessageRecType, dxMessageRecTime,
// dxMessageRecNumber, dxMessageRecTitle, and the same with "Send" for the
// sent list), read when the list is made and written when it goes.
//
// Commands act on the selected rows: reply, forward, resend and new
// messages open a composer (through the host) and hand what it returns to
// the document (AddSentMessage), then synchronise the messages when
// something was queued; delete asks first and marks the phone's messages
// (and every part of their group) for deletion, removing the computer's at
// once; remove from phone marks them for removal; store in the phone runs
// dialog 193; save numbers runs the document's number dialog; call dials
// the correspondent; copy puts the text reports on the clipboard.
//
// What the list needs of the program (the synchronisation manager, the
// composers, the main frame) comes through IMessageListHost; without a
// host, or without a document, the commands do nothing.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "phonemanager/ui/messages/MessageListSort.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CContactNumber;

// The commands of the message lists.
namespace msgcmd {
inline constexpr unsigned kInformation = 32812;
inline constexpr unsigned kReply = 32818;
inline constexpr unsigned kForward = 32819;
inline constexpr unsigned kDelete = 32820;
inline constexpr unsigned kRemoveFromPhone = 32821;
inline constexpr unsigned kNewSms = 32822;
inline constexpr unsigned kNewSmsForSelection = 32823;
inline constexpr unsigned kResend = 32824;
inline constexpr unsigned kStoreInPhone = 32825;
inline constexpr unsigned kSaveNumbers = 32826;
inline constexpr unsigned kEditDelete = 32827;
inline constexpr unsigned kEditRemoveFromPhone = 32828;
inline constexpr unsigned kCallCorrespondent = 32830;
inline constexpr unsigned kNewEms = 32897;
inline constexpr unsigned kNewEmsForSelection = 32898;
inline constexpr unsigned kNewMms = 32900;
inline constexpr unsigned kNewMmsForSelection = 32901;
inline constexpr unsigned kCopy = 57634;
inline constexpr unsigned kPaste = 57637;
inline constexpr unsigned kPrint = 57607;
}  // namespace msgcmd

// The message lists' pictures (bitmap kMessageBitmap, 16 pixels each).
namespace msgimage {
inline constexpr int kComputer = 0;
inline constexpr int kSim = 1;
inline constexpr int kPhone = 2;
inline constexpr int kStoreInPhone = 4;
inline constexpr int kNotRead = 7;  // + the record's type: 8 read, 9 stored not sent, 10 sent
inline constexpr int kSendAndSave = 11;
inline constexpr int kSendOnly = 12;
inline constexpr int kStoreAndSend = 13;
inline constexpr int kMarked = 15;
inline constexpr int kPending = 16;
inline constexpr int kPendingWithStatus = 17;
inline constexpr int kDeletion = 18;
inline constexpr int kDelivered = 26;
inline constexpr int kDeliveryFailed = 27;
inline constexpr int kTransferring = 28;
inline constexpr int kDeliveryPending = 29;
inline constexpr int kNone = -1;
}  // namespace msgimage

// The pictures of column 0: the first (storage or pending action) and the
// second (state, delivery or action), -1 for none.
struct MessageRowImages {
  int first = msgimage::kNone;
  int second = msgimage::kNone;
};
[[nodiscard]] MessageRowImages MessageImagesOf(const CMessageRecord& message);

// The window that shows the focused message (the message preview).
class IMessagePreview {
 public:
  virtual ~IMessagePreview() = default;
  // Null: no message is shown.
  virtual void ShowMessage(CMessageRecord* message) = 0;
};

// One run of a composer: what the list presets, and what the composer
// gives back after OK (the record and one number per recipient).
struct MessageComposition {
  bool ems = false;
  std::string caption;
  std::string text;
  std::vector<std::unique_ptr<CContactNumber>> recipients;
  CMessageRecord message;
  std::vector<std::string> recipientNumbers;
};

// What the message lists need of the program.
class IMessageListHost {
 public:
  virtual ~IMessageListHost() = default;
  // Runs the SMS or the EMS composer: 1 for OK (the composition then holds
  // the message and its recipients), 2 for Cancel, -1 when it failed. The
  // EMS composer may throw; the list reports that as an EMS failure.
  virtual int RunComposer(MessageComposition& composition) = 0;
  // The synchronisation manager: one category (5: the messages) written to
  // the phone without asking; a multi-part group forgotten; a number dialled;
  // whether a memory (1 SIM, 2 phone) has room for a message.
  virtual void Synchronize(int category) = 0;
  virtual void RemoveMultipartGroup(int key, int memory) = 0;
  // The positions of every part of the memory's group whose first part is
  // at `key`, as the manager's table of groups read from the phone holds
  // them; empty when it lists none.
  [[nodiscard]] virtual std::vector<int> GetMultipartPositions(int key, int memory) = 0;
  virtual void Dial(CContactNumber& entry) = 0;
  [[nodiscard]] virtual bool HasFreeSmsSlot(int memory) = 0;
  // The main frame: its information panel, its commands, its memory-full
  // warning (armed again once messages leave the phone), the outside
  // multimedia-message program, and the report of a failed EMS composer
  // (traced with the place, then the error box).
  [[nodiscard]] virtual bool IsInfoPanelShown() = 0;
  virtual void ShowInfoPanel() = 0;
  virtual void SendCommand(unsigned id) = 0;
  virtual void RearmMemoryFullWarning() = 0;
  virtual void ReportEmsFailure(std::string_view place, std::string_view what) = 0;
  // The folder of the outside multimedia-message program.
  [[nodiscard]] virtual std::filesystem::path ProgramFolder() = 0;
  // The window popup menus are tracked for (null: the list's own).
  [[nodiscard]] virtual plat::ui::Window* MenuOwner() = 0;
};

class CMessageList : public CReportList {
 public:
  static constexpr std::uint32_t kMessageBitmap = 132;
  static constexpr std::uint32_t kHeaderBitmap = 153;
  static constexpr std::uint32_t kReceivedMenu = 189;
  static constexpr std::uint32_t kSentMenu = 190;

  // Reads the settings of the received (true) or the sent list.
  explicit CMessageList(bool received);
  // Writes the sort keys and the column widths back.
  ~CMessageList() override;

  void SetHost(IMessageListHost* host) { host_ = host; }
  [[nodiscard]] IMessageListHost* GetHost() const { return host_; }
  void SetPreview(IMessagePreview* preview) { preview_ = preview; }
  [[nodiscard]] bool IsReceivedList() const { return received_; }

  bool Create(plat::ui::Window& parent, unsigned style) override;
  void Fill() override;
  void DrawItem(plat::ui::DrawItemStruct& item) override;
  void ShowContextMenu(const plat::ui::ListHitTestInfo& hit) override;
  void OnDelete() override;
  void OnRemoveFromPhone() override;
  plat::LResult OnItemChanged(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnColumnClick(const plat::ui::ListViewNotify& info) override;
  plat::LResult OnDblClk(const plat::ui::ListViewNotify& info) override;
  void OnUpdateNumberCommand(plat::ui::CmdUI& cmdUI) override { OnUpdateSelectionCommand(cmdUI); }

  // Refills with the drawing off, then shows the focused message.
  void Refresh();
  [[nodiscard]] CMessageRecord* GetFocusedMessage() const;
  // Clears the selection, selects and focuses the record's row (scrolled
  // into view when asked); the row, -1 when the list does not show it.
  int SelectMessage(const CMessageRecord* message, bool scroll);
  void ApplySort();
  void SortByColumn(int column);

  void OnStoreInPhone();
  void OnSaveNumbers();
  void OnCallCorrespondent();
  // The message commands of the list (the frame routes them here); false
  // for a command the list does not carry out.
  virtual bool RunCommand(unsigned id);

  [[nodiscard]] CMessageRecord* GetMessage(int row) const;
  [[nodiscard]] int FindRow(const CMessageRecord* message) const;
  [[nodiscard]] std::vector<CMessageRecord*> GetSelectedMessages() const;
  [[nodiscard]] MessageSortKeys SortKeys() const;
  // The saved width of a column (0 type ... 3 message).
  [[nodiscard]] int GetSavedWidth(int column) const { return widths_[static_cast<std::size_t>(column)]; }
  // The name the correspondent column shows: the address book's entry
  // with the number, else the number.
  [[nodiscard]] std::string CorrespondentText(const CMessageRecord& message) const;

 protected:
  // The composer hand-over: runs the composition and, after OK, queues it
  // in the document and synchronises when something was queued. True when
  // something was queued. `place` names the command for an EMS failure;
  // `accepted` tells whether the composer ended with OK.
  bool Compose(MessageComposition& composition, std::string_view place, bool* accepted = nullptr);
  // A recipient for the number: a copy of its address-book entry, else a
  // new entry without name; none for an empty number.
  [[nodiscard]] std::unique_ptr<CContactNumber> RecipientFor(const std::string& number) const;
  // The text after the line break of the command's prompt string.
  [[nodiscard]] static std::string CommandCaption(std::uint32_t stringId);
  void DrawCell(plat::ui::DrawItemStruct& item, int column, const CMessageRecord& message, bool highlighted);

  IMessageListHost* host_ = nullptr;
  IMessagePreview* preview_ = nullptr;

 private:
  // Marks the selected messages of the phone's memories with `action`, with
  // every part of their group; computer-only ones are deleted when
  // `deleteComputerOnes`. Whether any message of a memory was marked; the
  // row of the last one handled.
  bool MarkSelectedInPhone(int action, bool deleteComputerOnes, int& lastRow);

  plat::ui::ImageList images_;
  plat::ui::ImageList headerImages_;
  bool received_;
  bool refilling_ = false;
  int focusedRow_ = -1;
  const CMessageRecord* focusedMessage_ = nullptr;  // compared only, never read
  std::array<int, msgsortcol::kCount> widths_{48, 120, 120, 280};
  int sortColumn_ = msgsortcol::kDate;
  int dateDirection_ = 0;
  int numberDirection_ = 0;
  int textDirection_ = 0;
  int typeMode_ = 0;
};

}  // namespace dravinsel
