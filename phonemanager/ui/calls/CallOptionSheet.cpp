/*
 * Loads the phone's call settings into three pages before the dialog is built, and gives those
 * pages one shared progress window and a set of message helpers. OnInitDialog drives the reading:
 * it opens the progress window, lets the pages read in turn, closes the window and only then hands
 * over to the base class. The pages hold a reference to the sheet and call back into it, so
 * progress_ and context_.frame are common to them. StepProgress has an effect only between
 * BeginProgress and EndProgress.
 */
#include "phonemanager/ui/calls/CallOptionSheet.h"

#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/ui/calls/CallOptionRules.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {
namespace {

std::string CallSheetText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

}  // namespace

// The pages get *this while the sheet is still under construction and before progress_ is
// initialised, so a page constructor may keep the reference but must not start or step the
// progress.
CCallOptionSheet::CCallOptionSheet(std::uint32_t captionId, CGSMInfo_Generic* model, const CallOptionContext& context,
                                   plat::ui::Window* parent, int startPage)
    : PropertySheet(CallSheetText(captionId), parent),
      model_(model),
      context_(context),
      startPage_(startPage),
      general_(*this),
      forwarding_(*this),
      barring_(*this) {
  // The order of these calls gives the indexes that startPage_ uses: 0 General, 1 Forwarding, 2
  // Barring.
  AddPage(&general_);
  AddPage(&forwarding_);
  AddPage(&barring_);
}

CCallOptionSheet::~CCallOptionSheet() { EndProgress(); }

bool CCallOptionSheet::OnInitDialog() {
  // The phone's state first, so that each page shows it when it is built.
  BeginProgress(callsheet::kReadingTitle, callsheet::kReadSteps);
  general_.ReadFromPhone();
  forwarding_.ReadFromPhone();
  barring_.ReadFromPhone();
  EndProgress();
  const bool result = PropertySheet::OnInitDialog();
  SetActivePage(startPage_);
  return result;
}

void CCallOptionSheet::BeginProgress(std::uint32_t titleId, int steps) {
  // Closes a window left from an earlier run, so that at most one exists at a time.
  EndProgress();
  progress_ = std::make_unique<CSyncProgressDlg>(context_.frame, false);
  progress_->m_strTitle = CallSheetText(titleId);
  progress_->m_nAnimationId = CSyncProgressDlg::kPhoneAnimation;
  if (!progress_->Create(false)) return;
  progress_->EnableCancel(false);
  if (steps > 0) progress_->SetRange(0, steps);
}

// The step selects the function's name in the text, while the position moves the bar; the two are
// independent.
void CCallOptionSheet::StepProgress(std::uint32_t formatId, int step, int position) {
  if (progress_ == nullptr) return;
  (void)progress_->Step(plat::Format(CallSheetText(formatId), FunctionName(step)), position);
}

void CCallOptionSheet::EndProgress() {
  if (progress_ == nullptr) return;
  (void)progress_->Close();
  progress_.reset();
}

std::string CCallOptionSheet::FunctionName(int step) {
  return CallSheetText(callsheet::kFirstFunctionName + static_cast<std::uint32_t>(step));
}

void CCallOptionSheet::ShowReadError(int step) {
  ShowMessage(plat::Format(CallSheetText(callsheet::kReadError), FunctionName(step)));
}

// The result is the packed form that CmeNumberOf takes apart: +CME 16 arrives as (16 << 16) + 2 =
// 1048578.
void CCallOptionSheet::ShowSetError(int step, int result) {
  ShowMessage(plat::Format(CallSheetText(callsheet::kSetError), FunctionName(step), calloptions::RefusalText(result)));
}

// Without a frame the message is dropped, so the callers need no check of their own.
void CCallOptionSheet::ShowMessage(std::string_view text) {
  if (context_.frame != nullptr) (void)context_.frame->MessageBoxStr(text, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

}  // namespace dravinsel
