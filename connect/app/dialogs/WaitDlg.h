#pragma once
// "Please wait" (dialog 179): a modeless window with a progress bar (1001),
// an animation (1094) and a text line (1101) telling the current action,
// shown while the controller reads the network information. It may disable
// its parent meanwhile, and its Cancel button may stop the work.
//
//   CWaitDlg wait(mainWindow);
//   wait.SetTitle("Operators"); wait.SetRange(0, 16);
//   if (!wait.Show(true)) ...;
//   while (...) { if (!wait.Step("Reading ...", i)) break; }   // false: cancelled
//   wait.Close();
//
// Step puts the text and the position (when 0 or more; the bar moves only
// within the range) and then handles every waiting message of the thread -
// the dialog's keys, the user's Cancel - as long as the user did not cancel.
// Cancel (the button, Escape, the close box) only counts while cancelling is
// enabled: it clears the go-on flag, enables the parent again when this
// window disabled it, and destroys the window. Close does the same without
// touching the flag. A window that could not be created makes Step answer
// the flag as it is and do nothing else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CWaitDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 179;
  static constexpr int kProgress = 1001;
  static constexpr int kAnimation = 1094;
  static constexpr int kActionText = 1101;

  explicit CWaitDlg(plat::ui::Window* parent = nullptr);
  ~CWaitDlg() override;

  void SetTitle(std::string_view title) { title_ = title; }
  // 0: no animation.
  void SetAnimation(std::uint32_t resourceId) { animationId_ = resourceId; }
  // -1 and -1: no range, the bar is hidden.
  void SetRange(int low, int high) {
    low_ = low;
    high_ = high;
  }

  bool Show(bool disableParent);
  // `text` none: the line is left as it is; a negative position leaves the bar.
  bool Step(std::optional<std::string_view> text, int position);
  void EnableCancel(bool enable);
  void Close();

  [[nodiscard]] bool goOn() const { return goOn_; }
  [[nodiscard]] bool parentDisabled() const { return parentDisabled_; }
  [[nodiscard]] int lastPosition() const { return lastPos_; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  [[nodiscard]] bool HasRange() const { return !(low_ == -1 && high_ == -1); }
  void EnableParentAgain();

  plat::ui::Window* parent_;
  std::uint32_t animationId_ = 0;
  std::string title_;
  int low_ = -1;
  int high_ = -1;
  bool goOn_ = true;
  bool parentDisabled_ = false;
  bool cancelEnabled_ = true;
  bool created_ = false;
  int lastPos_ = -1;
};

}  // namespace nuvgprs
