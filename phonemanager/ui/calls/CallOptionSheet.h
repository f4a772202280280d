#pragma once
// "Telephony options" (CCallOptionSheet): the network services of the
// connected phone's subscription, read through its model object when the
// sheet opens and sent page by page when it applies. Pages in this order:
// General (call waiting, caller identity restriction), Forwarding (four
// reasons) and Barring (incoming, outgoing).
//
// Reading: one progress window over eight steps; a step the phone refuses
// (or every step, without a model) shows "An error has occurred during the
// reading of the function status: %s" and leaves its controls as they are;
// the other steps still read. Applying: each page sends only what the user
// changed; a refusal shows the function and the phone's +CME text and puts
// that function's controls back to what the phone holds; the rest is still
// sent. The model's operations block the UI thread; the progress window
// handles the waiting messages between steps.
//
//   CCallOptionSheet sheet(9950, model, {frame, document, profile}, frame->MainWindow());
//   sheet.DoModal();
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "phonemanager/ui/calls/CallOptionPageBaring.h"
#include "phonemanager/ui/calls/CallOptionPageForwarding.h"
#include "phonemanager/ui/calls/CallOptionPageGeneral.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CGSMInfo_Generic;
class CGSMSyncDoc;
class CPhoneProfile;
class CSyncProgressDlg;
class MainFrameServices;

// What the sheet reaches besides the model: the frame (progress window,
// message boxes), and the document and phone profile the number pick of
// the forwarding page shows (none: the pick shows nothing).
struct CallOptionContext {
  MainFrameServices* frame = nullptr;
  CGSMSyncDoc* document = nullptr;
  CPhoneProfile* profile = nullptr;
};

namespace callsheet {
inline constexpr std::uint32_t kCaption = 9950;
inline constexpr std::uint32_t kReadingStatus = 9951;
inline constexpr std::uint32_t kSettingStatus = 9952;
inline constexpr std::uint32_t kSetError = 9954;
inline constexpr std::uint32_t kReadError = 9955;
inline constexpr std::uint32_t kFirstFunctionName = 9960;  // 9960 + step
inline constexpr std::uint32_t kReadingTitle = 161;
inline constexpr std::uint32_t kTransferTitle = 164;
inline constexpr int kReadSteps = 8;
}  // namespace callsheet

class CCallOptionSheet : public plat::ui::PropertySheet {
 public:
  CCallOptionSheet(std::uint32_t captionId, CGSMInfo_Generic* model, const CallOptionContext& context,
                   plat::ui::Window* parent = nullptr, int startPage = 0);
  ~CCallOptionSheet() override;

  [[nodiscard]] CGSMInfo_Generic* model() const { return model_; }
  [[nodiscard]] const CallOptionContext& context() const { return context_; }
  [[nodiscard]] CCallOptionPage_General& general() { return general_; }
  [[nodiscard]] CCallOptionPage_Forwarding& forwarding() { return forwarding_; }
  [[nodiscard]] CCallOptionPage_Baring& barring() { return barring_; }

  // The pages' shared steps: the progress window (title text id, the
  // number of steps), a status line with a function's name, the messages.
  void BeginProgress(std::uint32_t titleId, int steps);
  void StepProgress(std::uint32_t formatId, int step, int position);
  void EndProgress();
  // The name of read step 0 to 7 ("Call Waiting", ...).
  [[nodiscard]] static std::string FunctionName(int step);
  void ShowReadError(int step);
  void ShowSetError(int step, int result);
  void ShowMessage(std::string_view text);

 protected:
  bool OnInitDialog() override;

 private:
  CGSMInfo_Generic* model_;
  CallOptionContext context_;
  int startPage_;
  CCallOptionPage_General general_;
  CCallOptionPage_Forwarding forwarding_;
  CCallOptionPage_Baring barring_;
  std::unique_ptr<CSyncProgressDlg> progress_;
};

}  // namespace dravinsel
