#pragma once
// The communication profile management (dialog 186): the profiles listed
// in a combo box, the texts and read choices of the selected one, its
// phone's picture, deleting profiles and loading another one.
//
// The dialog edits entries only; the profile store (CSyncManager::
// ManageProfiles) fills them, runs the dialog and writes back, deletes and
// moves what the entries say. Entries are addressed by their position in
// the dialog's list; the profile index travels inside the entry, so the
// list may skip profiles of another type.
//
// Showing a profile takes its phone-book and messages choices from its
// stored LoadPBKey and LoadSMSKey again, unless the user changed them here.
//
// The current profile (the open one) can be neither deleted nor loaded
// again. Choosing "Never" or "Ask" for a read shows warning 430 in the
// notice box unless the current profile's ProfileAlert is set.
//
// Results of DoModal: 1 OK, 2 Cancel, 3 "Load the profile" (the selected
// entry is then the current one). Cancel leaves every entry's flags as the
// user left them but the caller writes nothing.
//
// Threads: main thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/shell/dialogs/PhonePicture.h"
#include "platform/ui/Dialog.h"

namespace dravinsel {

class MainFrameServices;

// One listed profile.
struct ProfileManageEntry {
  std::string description;
  std::string name;
  std::string phoneText;
  std::string simText;
  std::string manufacturer;
  std::string model;
  int profileIndex = -1;
  // Phone book, messages, events, tasks: 0 always, 1 never, 2 ask.
  std::array<int, 4> readChoices{0, 0, 0, 0};
  // Contacts, events, tasks: 1 reads only what changed.
  std::array<int, 3> incremental{1, 1, 1};
  // The read choices the user changed in this dialog.
  std::array<bool, 4> choiceEdited{false, false, false, false};
  bool modified = false;
  bool deleted = false;
  bool current = false;
};

class CProfileManageDlg : public plat::ui::Dialog {
 public:
  static constexpr int kIdLoadProfile = 3;

  // `frame` may be null (no notice box then).
  CProfileManageDlg(MainFrameServices* frame, plat::ui::Window* parent = nullptr);
  ~CProfileManageDlg() override;

  // n new entries; earlier ones go.
  void SetProfileCount(int count);
  void SetProfileEntry(int entry, int profileIndex, std::string_view name, std::string_view phoneText,
                       std::string_view simText, std::string_view description, int phonebookChoice,
                       int messagesChoice, int eventsChoice, int tasksChoice, int contactsIncremental,
                       int eventsIncremental, int tasksIncremental);
  // Null outside 0 .. count - 1.
  [[nodiscard]] ProfileManageEntry* GetProfileEntry(int entry);
  [[nodiscard]] int GetProfileCount() const { return static_cast<int>(entries_.size()); }
  // Marks the entry as the current profile's and gives it.
  ProfileManageEntry* SelectProfileEntry(int entry);

  // A value of a profile's registry section (its phone's capabilities, the
  // current profile's ProfileAlert); 0 for all when not set.
  std::function<int(int profileIndex, std::string_view name, int defaultValue)> m_profileValue;
  // The document's save-modified pass before another profile is loaded;
  // false keeps the dialog open.
  std::function<bool()> m_saveModified;
  // ManualSelectProfile: 1 shows the list at start-up.
  int m_manualSelect = 1;

  // The picture control (tests look at what it chose).
  [[nodiscard]] CPhonePicture& Picture() { return *picture_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  void OnSelectionChange();
  void OnDelete();
  void OnLoadProfile();
  void OnReadChoice(int comboId);
  // The entry shown now, or null.
  [[nodiscard]] ProfileManageEntry* ShownEntry();
  void StoreControls();
  void ShowSelection();
  [[nodiscard]] int ProfileValue(int profileIndex, std::string_view name) const;
  [[nodiscard]] int ComboPositionOf(int entry);

  MainFrameServices* frame_;
  std::vector<ProfileManageEntry> entries_;
  std::unique_ptr<CPhonePicture> picture_;
  int shown_ = -1;  // the entry the controls hold
  bool filling_ = false;
};

}  // namespace dravinsel
