/*
 * Runs a modeless progress window for an operation that works on the same thread and pumps
 * messages through Step. Cancel only clears a running flag, which the operation learns from Step's
 * return value; OK only sets a closed flag, which ends WaitUntilClosed. Neither destroys the
 * window, so the operation has to call Close or destroy the object. Open windows form a chain
 * through a static pointer and each one's predecessor, so closing the newest brings back the busy
 * prompt of the one below.
 */
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"

#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/RingWatcherServices.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "platform/clock/Clock.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Edit.h"
#include "platform/ui/MessagePump.h"
#include "ui_SyncProgressDlg.h"

namespace dravinsel {
namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

constexpr int kAnimation = 1099;
constexpr int kProgress = 1100;
constexpr int kStatus = 1101;
constexpr int kDetailsGroup = 1271;
constexpr int kDetailsText = 1279;
constexpr int kKeepOpenBox = 1016;
// WaitUntilClosed sleeps this long between two rounds of messages, so a click on OK can take about
// 100 ms to be noticed.
constexpr std::uint32_t kWaitSliceMs = 100;

// The texts of the summary block, in the program's string table: per kind
// the heading, the new / modified / deleted lines and the full-reading line.
struct ReportTexts {
  std::uint32_t heading;
  std::uint32_t added;
  std::uint32_t modified;
  std::uint32_t deleted;
  std::uint32_t all;
};

// Indexed by the kind given to AddSyncReport, which checks for 0 to 2 first; a new kind needs a
// row here and wider checks there.
constexpr ReportTexts kReports[] = {
    {17201, 17202, 17203, 17204, 17205},
    {17206, 17207, 17208, 17209, 17210},
    {17211, 17212, 17213, 17214, 17215},
};
constexpr std::uint32_t kFullSynchronization = 17216;
constexpr std::uint32_t kNoModification = 17217;

std::string Text(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

// Replaces the first "%d" only: a pattern "%d new" with 3 gives "3 new". A pattern without it
// comes back unchanged.
std::string WithCount(std::uint32_t pattern, int count) {
  std::string text = Text(pattern);
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

}  // namespace

CSyncProgressDlg::CSyncProgressDlg(MainFrameServices* parent, bool details)
    : Dialog(plat::ui::UiTemplate<Ui::SyncProgressDlg>(179), parent != nullptr ? parent->MainWindow() : nullptr),
      parent_(parent),
      details_part_(details) {
  if (parent_ != nullptr) keepOpen_ = parent_->Settings().keepLOOpened != 0;
  messageMap().OnCommand(kKeepOpenBox, [this] { keepOpen_ = IsDlgButtonChecked(kKeepOpenBox) == plat::ui::BST_CHECKED; });
  if (RingWatcherServices* watcher = RingWatcher()) watcher->SetProgressWindow(this);
}

CSyncProgressDlg::~CSyncProgressDlg() {
  // A window that goes without Close must not leave the main window it
  // disabled behind it disabled.
  if (IsWindow()) (void)Close();
  if (current_ == this) current_ = previous_;
  if (parent_ != nullptr) {
    parent_->Settings().keepLOOpened = keepOpen_ ? 1 : 0;
    parent_->SaveSettings();
  }
  Unregister();
}

RingWatcherServices* CSyncProgressDlg::RingWatcher() const {
  // Looked up again each time: the device may have changed since the last call.
  if (parent_ == nullptr) return nullptr;
  SyncManagerServices* sync = parent_->ActiveSyncManager();
  PhoneDeviceServices* device = sync != nullptr ? sync->Device() : nullptr;
  return device != nullptr ? device->GetRingWatcher() : nullptr;
}

void CSyncProgressDlg::Unregister() {
  RingWatcherServices* watcher = RingWatcher();
  // Clears the registration only if it is still this dialog's, so that another progress window
  // registered since then stays known to the watcher.
  if (watcher != nullptr && watcher->ProgressWindow() == this) watcher->SetProgressWindow(nullptr);
}

bool CSyncProgressDlg::Create(bool disableParent) {
  plat::ui::Window* parentWindow = parent_ != nullptr ? parent_->MainWindow() : nullptr;
  if (!Dialog::Create(parentWindow)) return false;
  if (!m_strTitle.empty()) SetWindowText(m_strTitle);
  if (m_nAnimationId != 0) (void)animation_.Open(m_nAnimationId);
  // Limits set before the window existed were only stored; this applies them to the bar, or hides
  // it when they are still -1 and -1.
  SetRange(low_, high_);
  CenterWindow();
  ShowWindow(plat::ui::SW_SHOW);
  parentDisabled_ = false;
  if (disableParent && parentWindow != nullptr && parentWindow->IsWindowVisible()) {
    // Step pumps messages, so without this the user could start other commands in the main window
    // during the operation. The flag set below tells Close to enable it again.
    parentWindow->EnableWindow(false);
    EnableWindow(true);
    parentDisabled_ = true;
  }
  running_ = true;
  // Creating the window again while it is the current one must not make it its own predecessor, or
  // Close would leave it current.
  if (current_ != this) previous_ = current_;
  current_ = this;
  if (parent_ != nullptr) parent_->ShowBusyPrompt(GetWindowText());
  return IsWindow();
}

CSyncProgressDlg* CSyncProgressDlg::current_ = nullptr;

CSyncProgressDlg* CSyncProgressDlg::Current() { return current_ != nullptr && current_->IsWindow() ? current_ : nullptr; }

bool CSyncProgressDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // OK stays hidden until ShowCloseButton swaps it in for Cancel.
  GetDlgItem(IDOK)->ShowWindow(plat::ui::SW_HIDE);
  if (!details_part_) {
    Shorten();
  } else {
    CheckDlgButton(kKeepOpenBox, keepOpen_ ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  }
  return true;
}

void CSyncProgressDlg::Shorten() {
  const plat::ui::Rect box = GetDlgItem(kKeepOpenBox)->GetWindowRect();
  const plat::ui::Rect group = GetDlgItem(kDetailsGroup)->GetWindowRect();
  // The height of the part to remove, from the top of the details group to the bottom of the box.
  // With 180 and 300 it is 120: Cancel moves up by 120 and the client area loses 120.
  const int distance = box.bottom - group.top;
  plat::ui::Window* cancel = GetDlgItem(IDCANCEL);
  // GetWindowRect gives screen coordinates, while MoveWindow places a child within the dialog's
  // client area.
  plat::ui::Rect cancelRect = ScreenToClient(cancel->GetWindowRect());
  cancelRect.Offset(0, -distance);
  cancel->MoveWindow(cancelRect);
  GetDlgItem(kDetailsGroup)->ShowWindow(plat::ui::SW_HIDE);
  GetDlgItem(kDetailsText)->ShowWindow(plat::ui::SW_HIDE);
  GetDlgItem(kKeepOpenBox)->ShowWindow(plat::ui::SW_HIDE);
  const plat::ui::Rect client = GetClientRect();
  widget()->resize(client.Width(), client.Height() - distance);
}

void CSyncProgressDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Control(dx, kProgress, progress_);
  plat::ui::DDX_Control(dx, kAnimation, animation_);
  plat::ui::DDX_Text(dx, kDetailsText, details_);
}

// Without a status the old text stays, and a negative position leaves the bar alone. The flag is
// read after the pump, so a Cancel pressed while messages are handled stops the operation at this
// very step.
bool CSyncProgressDlg::Step(std::optional<std::string_view> status, int position) {
  if (!IsWindow()) return false;
  if (status) SetDlgItemText(kStatus, *status);
  if (position >= 0) {
    lastPosition_ = position;
    // A position outside the range is remembered but not drawn. With range 0 to 100, 120 leaves
    // the bar as it is, and the next GetPosition resets the position to 0.
    if (position >= low_ && position <= high_) progress_.SetPos(position);
  }
  plat::ui::PumpWaitingMessages();
  return running_;
}

int CSyncProgressDlg::GetPosition() {
  // This getter also writes: before the first Step the position is -1, and with range 0 to 100 it
  // becomes 0 here.
  if (lastPosition_ < low_ || lastPosition_ > high_) lastPosition_ = low_;
  return lastPosition_;
}

void CSyncProgressDlg::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
  if (!IsWindow()) return;
  // The pair -1, -1 means no bar. Step then draws nothing either, as no position from 0 up lies in
  // that range.
  if (low == -1 && high == -1) {
    progress_.ShowWindow(plat::ui::SW_HIDE);
    return;
  }
  progress_.ShowWindow(plat::ui::SW_SHOW);
  progress_.SetRange32(low, high);
}

void CSyncProgressDlg::EnableCancel(bool enable) {
  if (enable == cancelEnabled_) return;
  cancelEnabled_ = enable;
  if (IsWindow()) GetDlgItem(IDCANCEL)->EnableWindow(enable);
}

void CSyncProgressDlg::ShowDetails() {
  auto& edit = Item<plat::ui::Edit>(kDetailsText);
  edit.SetWindowText(details_);
  // Selecting everything puts the caret at the end, so that ScrollCaret brings the newest lines
  // into view.
  edit.SetSel(0, -1);
  edit.ScrollCaret();
}

void CSyncProgressDlg::AddDetail(std::optional<std::string_view> text) {
  if (!IsWindow() || !text) return;
  details_ += std::string(*text) + "\r\n";
  ShowDetails();
}

void CSyncProgressDlg::AddSyncReport(int kind, bool incremental, int newCount, int modifiedCount, int deletedCount) {
  if (!IsWindow()) return;
  // Starts from the text the control shows, so the report is appended to that rather than to the
  // member's earlier value.
  details_ = GetDlgItemText(kDetailsText);
  std::string heading;
  std::string lines[3];
  if (kind >= 0 && kind < 3) {
    const ReportTexts& texts = kReports[kind];
    heading = Text(texts.heading);
    // Counts of 0 produce no line. Kind 0 with 2 new, 0 modified and 1 deleted gives heading
    // 17201, then 17202 with 2 and 17204 with 1. A full reading ignores the counts.
    if (incremental) {
      if (newCount != 0) lines[0] = WithCount(texts.added, newCount);
      if (modifiedCount != 0) lines[1] = WithCount(texts.modified, modifiedCount);
      if (deletedCount != 0) lines[2] = WithCount(texts.deleted, deletedCount);
    } else {
      lines[0] = Text(kFullSynchronization);
      lines[1] = Text(texts.all);
    }
  }
  bool written = false;
  for (const std::string* part : {&heading, &lines[0], &lines[1], &lines[2]}) {
    // Skips lines left out above as well as texts missing from the string table. An unknown kind
    // has only empty parts, so it adds nothing.
    if (part->empty()) continue;
    details_ += *part + "\r\n";
    written = true;
  }
  // An incremental run with three zero counts gets the "no modification" line below its heading.
  if (kind >= 0 && kind < 3 && incremental && newCount == 0 && modifiedCount == 0 && deletedCount == 0) {
    details_ += Text(kNoModification) + "\r\n";
  }
  if (written) details_ += "\r\n";
  ShowDetails();
}

void CSyncProgressDlg::ShowCloseButton() {
  if (!IsWindow() || !keepOpen_ || !details_part_) return;
  // The flag starts as true, so WaitUntilClosed returns at once unless this method has run and
  // made OK visible.
  closed_ = false;
  GetDlgItem(IDCANCEL)->ShowWindow(plat::ui::SW_HIDE);
  GetDlgItem(IDOK)->ShowWindow(plat::ui::SW_SHOW);
}

void CSyncProgressDlg::WaitUntilClosed() {
  if (!keepOpen_ || closed_) return;
  // Also ends when the window goes without OK. The flag is tested again before sleeping, so a
  // click just handled is not followed by another pause.
  while (!closed_ && IsWindow()) {
    plat::ui::PumpWaitingMessages();
    if (!closed_) plat::Sleep(kWaitSliceMs);
  }
}

bool CSyncProgressDlg::Close() {
  // Unlinked first, so that Current below finds the window underneath, and also when this window
  // is already gone.
  if (current_ == this) current_ = previous_;
  if (!IsWindow()) return false;
  if (parent_ != nullptr) {
    // Back to the window still working below this one, or to idle.
    CSyncProgressDlg* below = Current();
    parent_->ShowBusyPrompt(below != nullptr && below != this ? below->GetWindowText() : std::string());
  }
  // Enabled before the dialog is destroyed, so that the main window can take the activation; a
  // disabled window could not.
  if (parentDisabled_ && parent_ != nullptr && parent_->MainWindow() != nullptr) parent_->MainWindow()->EnableWindow(true);
  parentDisabled_ = false;
  Unregister();
  return DestroyWindow();
}

void CSyncProgressDlg::OnOK() { closed_ = true; }

void CSyncProgressDlg::OnCancel() {
  // The window stays open, and the request is dropped while cancelling is disabled.
  if (cancelEnabled_ && running_) running_ = false;
}

}  // namespace dravinsel
