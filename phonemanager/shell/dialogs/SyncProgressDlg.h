#pragma once
// The window of a long phone operation (dialog 179): an animation, a
// progress bar, a status line and, when asked for, a details text with a
// "keep this window open" box. The operation runs on the UI thread and calls
// Step at each step; Step handles every waiting message (so the program
// stays responsive, and Cancel can be pressed) and says whether to go on.
//
// Life: construct (registers with the current device's ring watcher, which
// then holds back its incoming-call message), set title and animation,
// Create; then EnableCancel, SetRange, Step, AddDetail, AddSyncReport; at the
// end of a synchronisation ShowCloseButton and WaitUntilClosed; Close; then
// destroy (which stores the keep-open choice in the settings and saves them).
//
// Calls on a dialog whose window does not exist do nothing; Step then
// returns false, which stops the operation as a Cancel would.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Animation.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ProgressBar.h"

namespace dravinsel {

class MainFrameServices;
class RingWatcherServices;

class CSyncProgressDlg : public plat::ui::Dialog {
 public:
  static constexpr std::uint32_t kPhoneAnimation = 180;

  CSyncProgressDlg(MainFrameServices* parent, bool details);
  ~CSyncProgressDlg() override;

  // Set between construction and Create.
  std::uint32_t m_nAnimationId = 0;
  std::string m_strTitle;

  bool Create(bool disableParent);
  // The progress window shown last and not closed yet, or null: the one
  // whose Cancel a wait on the phone answers to (main thread only).
  [[nodiscard]] static CSyncProgressDlg* Current();
  bool Step(std::optional<std::string_view> status = std::nullopt, int position = -1);
  [[nodiscard]] int GetPosition();
  void SetRange(int low, int high);
  void EnableCancel(bool enable);
  void AddDetail(std::optional<std::string_view> text);
  // Kinds 0 contacts, 1 events, 2 tasks.
  void AddSyncReport(int kind, bool incremental, int newCount, int modifiedCount, int deletedCount);
  void ShowCloseButton();
  void WaitUntilClosed();
  bool Close();

  [[nodiscard]] bool running() const { return running_; }
  [[nodiscard]] bool keepOpen() const { return keepOpen_; }
  [[nodiscard]] bool closed() const { return closed_; }
  [[nodiscard]] bool created() const { return IsWindow(); }
  [[nodiscard]] const std::string& details() const { return details_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  [[nodiscard]] RingWatcherServices* RingWatcher() const;
  void Unregister();
  void ShowDetails();
  void Shorten();

  MainFrameServices* parent_;
  bool details_part_;
  bool keepOpen_ = false;
  bool closed_ = true;
  int low_ = -1;
  int high_ = -1;
  bool running_ = false;
  bool parentDisabled_ = false;
  bool cancelEnabled_ = true;
  int lastPosition_ = -1;
  std::string details_;
  plat::ui::ProgressBar progress_;
  plat::ui::Animation animation_;
  CSyncProgressDlg* previous_ = nullptr;  // the one shown before this one
  static CSyncProgressDlg* current_;
};

}  // namespace dravinsel
