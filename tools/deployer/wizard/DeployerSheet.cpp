/*
 * Runs the deployer's three-step wizard on top of state that mostly belongs to the application.
 * The file page shows and edits the application's file list, and each row carries its index into
 * that list. The target page turns its check boxes into deployment flags, runs the deployment
 * synchronously inside its Next handler and passes the flags on to the report page. The sheet owns
 * the pages and registers itself as the list's host, so that files arriving from elsewhere can
 * refresh the page. Wizard buttons are requested by posted message whenever a page becomes active
 * or its content changes.
 */
#include "tools/deployer/wizard/DeployerSheet.h"


#include <algorithm>
#include <vector>

#include <QImage>
#include <QWidget>
#include <QPainter>

#include "connect/app/edition/EditionTexts.h"
#include "platform/files/DropFileList.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MultipleFileDialog.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"
#include "platform/ui/UiTypes.h"
#include "tools/deployer/DeployerApp.h"
#include "ui_DeployFilePage.h"
#include "ui_DeployProgressDlg.h"
#include "ui_DeployReportPage.h"
#include "ui_DeployTargetPage.h"

namespace deployer {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kSheetTitle = 103;       // "%$DEPLOIEMENT"
constexpr std::uint32_t kProfileType = 105;      // "Connection profile"
constexpr std::uint32_t kShortcutType = 106;     // "Shortcut with connection"
constexpr std::uint32_t kAllTypes = 107;         // "All"
// The two column strings begin with an alignment mark and may end in blanks that widen the column;
// OnInitDialog takes them apart.
constexpr std::uint32_t kNameColumn = 200;
constexpr std::uint32_t kPathColumn = 201;
constexpr std::uint32_t kConnectionFailed = 250;
constexpr std::uint32_t kWelcomeText = 700;
// This text heads the message box of AddFiles; the next three each make one line for a refused
// file.
constexpr std::uint32_t kNotAddedText = 710;
constexpr std::uint32_t kOtherTypeText = 711;
constexpr std::uint32_t kAlreadyListedText = 712;
constexpr std::uint32_t kNotFoundText = 713;
constexpr std::uint32_t kProfileIcon = 128;
constexpr std::uint32_t kShortcutIcon = 129;
// The most text FormatControl takes from a control as its template.
constexpr std::size_t kControlTextLimit = 2048;

// The file types in the order of the list's pictures.
constexpr const char* kTypeExtensions[] = {".NUVGPRS", ".NUVLNK"};

// The picture of a listed file: the first type whose extension occurs
// anywhere in the upper-cased name, the profile's when none.
int TypeImage(const fs::path& file) {
  // Upper-casing makes the search independent of case: Mail.nuvlnk becomes MAIL.NUVLNK, which
  // matches at index 1, the second picture of the strip.
  const std::string upper = plat::AsciiUpper(file.string());
  for (int i = 0; i < 2; ++i) {
    if (upper.find(kTypeExtensions[i]) != std::string::npos) return i;
  }
  return 0;
}

std::string GroupName() { return DeployerText(kGroupName); }

}  // namespace

// ---------------------------------------------------------------------------
// Progress dialog

CDeployProgressDlg::CDeployProgressDlg(plat::ui::Window* owner)
    : Dialog(plat::ui::UiTemplate<Ui::DeployProgressDlg>(CDeployerSheet::kProgressDialog)), owner_(owner) {}

void CDeployProgressDlg::SetStatusText(std::string_view text) { SetDlgItemText(kText, text); }

void CDeployProgressDlg::SetRange(int low, int high) { Item<plat::ui::ProgressBar>(kBar).SetRange32(low, high); }

void CDeployProgressDlg::SetPos(int position) { (void)Item<plat::ui::ProgressBar>(kBar).SetPos(position); }

// Handles the messages now waiting and returns. This is how a click on Cancel reaches OnCancel
// while the deployment occupies the UI thread; the run then sees it through Cancelled().
void CDeployProgressDlg::Pump() { plat::ui::PumpWaitingMessages(); }

void CDeployProgressDlg::ShowProgress(bool shown) {
  if (shown) {
    // Each showing starts uncancelled. Hiding leaves the flag alone, so a cancel can still be read
    // after the dialog has gone.
    cancelled_ = false;
    CenterWindow();
    // Shown over the modal sheet, a window of its own would be blocked
    // with the sheet: modal itself (and never waiting in a loop of its
    // own), its Cancel takes the user's click.
    if (QWidget* window = widget(); window != nullptr && !window->isVisible())
      window->setWindowModality(Qt::ApplicationModal);
  }
  // The modality has to be set before this call, because Qt does not apply a change of it to a
  // window that is already visible.
  ShowWindow(shown ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  // Lets the change reach the screen before the caller goes on with work that may keep this thread
  // busy.
  Pump();
}

// The box belongs to the owner given at construction, not to this dialog, which may be hidden by
// then. Any answer other than Retry counts as giving up.
bool CDeployProgressDlg::AskRetryConnection() {
  const int answer =
      plat::ui::MessageBox(owner_, DeployerText(kConnectionFailed), DeployerText(kSheetTitle),
                           plat::ui::MB_RETRYCANCEL | plat::ui::MB_ICONEXCLAMATION);
  return answer == plat::ui::IDRETRY;
}

// Only marks and hides. The window must outlive the click, since the run may still be using the
// dialog; OnWizardNext destroys it after Run has returned.
void CDeployProgressDlg::OnCancel() {
  cancelled_ = true;
  ShowWindow(plat::ui::SW_HIDE);
}

// ---------------------------------------------------------------------------
// File page

// Dropped files go through the add rules; a drag over the list is always
// offered as a copy.
class CChooseFilePage::FileDropTarget : public plat::ui::DropTarget {
 public:
  explicit FileDropTarget(CChooseFilePage& page) : page_(page) {}
  plat::ui::DropEffect OnDragEnter(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t,
                                   plat::ui::Point) override {
    return plat::ui::DROPEFFECT_COPY;
  }
  plat::ui::DropEffect OnDragOver(plat::ui::Window*, const plat::ui::DataObject&, std::uint32_t,
                                  plat::ui::Point) override {
    return plat::ui::DROPEFFECT_COPY;
  }
  // As every drag is accepted, unusable data is turned away only here: no file block, one that
  // cannot be parsed, or one without paths. True means the files were handed to the page, even if
  // the add rules then refuse them all.
  bool OnDrop(plat::ui::Window*, const plat::ui::DataObject& data, plat::ui::DropEffect, plat::ui::Point) override {
    const auto block = data.GetData(plat::ui::CF_HDROP);
    if (!block) return false;
    const auto list = plat::ParseDropFileBlock(*block);
    if (!list || list->paths.empty()) return false;
    std::vector<fs::path> paths(list->paths.begin(), list->paths.end());
    page_.AddFiles(paths);
    return true;
  }

 private:
  // The page owns this target through drop_, so the reference stays valid for the target's
  // lifetime.
  CChooseFilePage& page_;
};

CChooseFilePage::CChooseFilePage(CDeployerSheet& sheet)
    : PropertyPage(plat::ui::UiTemplate<Ui::DeployFilePage>(CDeployerSheet::kFilePage)), sheet_(sheet) {}

// Defined here because FileDropTarget is complete only in this file, and the unique_ptr member
// needs the complete type to delete it.
CChooseFilePage::~CChooseFilePage() = default;

// Pictures and columns are set up before FillList, whose rows refer to both by index.
bool CChooseFilePage::OnInitDialog() {
  (void)PropertyPage::OnInitDialog();
  auto& list = Item<plat::ui::ReportList>(kList);
  // The two 16 x 16 pictures side by side, as the list's strip.
  QImage strip(32, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, which would show through the transparent parts of the
  // icons.
  strip.fill(Qt::transparent);
  {
    // The inner block ends the painter before the strip is passed on. The offsets 0 and 16 make
    // the profile picture 0 and the shortcut picture 1, the numbers TypeImage returns.
    QPainter painter(&strip);
    painter.drawImage(0, 0, plat::ui::LoadIconResource(kProfileIcon).scaled(16, 16));
    painter.drawImage(16, 0, plat::ui::LoadIconResource(kShortcutIcon).scaled(16, 16));
  }
  (void)images_.Create(strip, 16, plat::ui::RGB(255, 0, 255));
  // The list gets a pointer, so the images are a member of the page and not a local of this
  // method.
  list.SetImageList(&images_);
  (void)list.SetExtendedStyle(list.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  const plat::ui::Font font = GetFont();
  int column = 0;
  for (const std::uint32_t id : {kNameColumn, kPathColumn}) {
    // The first character is the alignment mark and is cut off whatever it is: '>' right, '|'
    // centre, anything else left. A text of ">Size   " would give a right-aligned column titled
    // "Size", as wide as "Size   " with its three blanks plus 8.
    const std::string spec = DeployerText(id);
    int format = plat::ui::LVCFMT_LEFT;
    if (!spec.empty() && spec.front() == '>') format = plat::ui::LVCFMT_RIGHT;
    if (!spec.empty() && spec.front() == '|') format = plat::ui::LVCFMT_CENTER;
    // The blanks after the title size the column.
    const std::string title = spec.empty() ? std::string() : spec.substr(1);
    list.InsertColumn(column++, plat::TrimRight(title, " "), format, font.TextWidth(title) + 8);
  }
  const std::string group = GroupName();
  // The template takes the group name, the handheld's name and the PC's name, in that order.
  SetDlgItemText(kWelcome, plat::Format(DeployerText(kWelcomeText), group.c_str(),
                                        DeployerText(kPocketPcName).c_str(), DeployerText(kPcName).c_str()));
  FillList();
  drop_ = std::make_unique<FileDropTarget>(*this);
  (void)drop_->Register(list);
  return true;
}

void CChooseFilePage::FillList() {
  // The sheet can ask for a refill before this page has a window. Nothing is lost by returning,
  // since OnInitDialog fills the list itself.
  if (!IsWindow()) return;
  auto& list = Item<plat::ui::ReportList>(kList);
  (void)list.DeleteAllItems();
  const auto& files = sheet_.app().files().files();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The row's data is the file's index in the application's list; OnDelete relies on it to find
    // the file to remove.
    const int row = list.InsertItem(static_cast<int>(i), files[i].filename().string(), TypeImage(files[i]));
    (void)list.SetItemText(row, 1, files[i].string());
    (void)list.SetItemData(row, i);
  }
  UpdateButtons();
}

// Next needs at least one file. An empty list requests no button flags at all, and Back is not
// offered on this first page either way. Delete follows the presence of files, not the selection.
void CChooseFilePage::UpdateButtons() {
  const bool any = !sheet_.app().files().files().empty();
  sheet_.RequestButtons(any ? plat::ui::PSWIZB_NEXT : 0);
  if (plat::ui::Window* button = GetDlgItem(kDelete)) button->EnableWindow(any);
}

// The wizard buttons are shared by the pages, so coming back from the target page has to set them
// again.
bool CChooseFilePage::OnSetActive() {
  UpdateButtons();
  return true;
}

bool CChooseFilePage::OnCommand(unsigned id, unsigned code) {
  if (code == plat::ui::BN_CLICKED && id == kAdd) {
    OnAdd();
    return true;
  }
  if (code == plat::ui::BN_CLICKED && id == kDelete) {
    OnDelete();
    return true;
  }
  return PropertyPage::OnCommand(id, code);
}

void CChooseFilePage::OnAdd() {
  const std::string all = DeployerText(kAllTypes);
  // Pairs of label and patterns separated by '|', with "||" closing the filter; the first pair
  // shows both types together. The filter only guides the choice, as AddFiles applies the type
  // rule again.
  const std::string filter = all + " (*.nuvgprs;*.nuvlnk)|*.nuvgprs; *.nuvlnk|" + DeployerText(kProfileType) +
                             " (*.nuvgprs)|*.nuvgprs|" + DeployerText(kShortcutType) +
                             " (*.nuvlnk)|*.nuvlnk||";
  plat::ui::MultipleFileDialog dialog(filter, this);
  if (dialog.DoModal() != plat::ui::IDOK) return;
  AddFiles(dialog.GetPathNames());
}

void CChooseFilePage::AddFiles(const std::vector<fs::path>& paths) {
  std::string refused;
  for (const fs::path& file : paths) {
    std::uint32_t why = 0;
    // Three outcomes have a text for the user. Added needs none, and NotNow is passed over
    // silently.
    switch (sheet_.app().files().AddFileResult(file)) {
      case AddOutcome::Missing: why = kNotFoundText; break;
      case AddOutcome::OtherType: why = kOtherTypeText; break;
      case AddOutcome::AlreadyListed: why = kAlreadyListedText; break;
      case AddOutcome::Added:
      case AddOutcome::NotNow: break;
    }
    // Every entry starts with its own line break, so the further break added after the heading
    // leaves a blank line before the first file.
    if (why != 0) refused += "\n" + plat::Format(DeployerText(why), file.filename().string());
  }
  // Refilled before the box opens, so that the accepted files are already visible behind it.
  FillList();
  // What the user chose or dropped and the list did not take is told.
  if (!refused.empty())
    (void)plat::ui::MessageBox(this, DeployerText(kNotAddedText) + "\n" + refused, DeployerText(kSheetTitle),
                               plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
}

void CChooseFilePage::OnDelete() {
  auto& list = Item<plat::ui::ReportList>(kList);
  // Each selected row's file, in list order; the data of the rows after
  // a removed one move down with the list's indexes.
  std::vector<int> rows;
  // Starting from -1 finds the first selected row. The rows are gathered before anything is
  // removed, so the removals cannot disturb the search.
  for (int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED); row >= 0;
       row = list.GetNextItem(row, plat::ui::LVNI_SELECTED)) {
    rows.push_back(row);
  }
  for (const int row : rows) {
    const std::uint64_t removed = list.GetItemData(row);
    sheet_.app().files().Remove(static_cast<std::size_t>(removed));
    for (int other = 0; other < list.GetItemCount(); ++other) {
      const std::uint64_t data = list.GetItemData(other);
      // With rows 1 and 2 of four selected, removing file 1 turns the data of row 2 from 2 into 1
      // and of row 3 from 3 into 2. Row 2 then removes index 1, its own file; without the shift it
      // would take the file of row 3. Numbers left on rows already handled no longer matter, as
      // FillList writes them anew.
      if (other != row && data >= removed) (void)list.SetItemData(other, data - 1);
    }
  }
  FillList();
}

// The drop target is revoked while the list control still exists; the base class takes the window
// down last.
bool CChooseFilePage::DestroyWindow() {
  if (drop_) drop_->Revoke();
  drop_.reset();
  return PropertyPage::DestroyWindow();
}

// ---------------------------------------------------------------------------
// Target page

CChooseTargetPage::CChooseTargetPage(CDeployerSheet& sheet)
    : PropertyPage(plat::ui::UiTemplate<Ui::DeployTargetPage>(CDeployerSheet::kTargetPage)), sheet_(sheet) {}

// The control's present text is the template and is overwritten by the result, so this is meant to
// run once per control, from OnInitDialog. The group name fills the first place, the target's name
// the second.
void CChooseTargetPage::FormatControl(int id, std::uint32_t targetName) {
  const std::string templ = std::string(nuvedition::CutText(GetDlgItemText(id), kControlTextLimit));
  SetDlgItemText(id, plat::Format(templ, GroupName().c_str(), DeployerText(targetName).c_str()));
}

bool CChooseTargetPage::OnInitDialog() {
  (void)PropertyPage::OnInitDialog();
  FormatControl(kNoShortcuts, kPocketPcName);
  FormatControl(kNoActiveSync, kPocketPcName);
  FormatControl(kPocketPc, kPocketPcName);
  FormatControl(kPc, kPcName);
  // The edition supplies the connection product's name. This control's template takes three names,
  // so it cannot go through FormatControl.
  const std::string manager = nuvedition::GetEditionTexts().SubstituteString("%$PRODUIT_CONNEXION");
  SetDlgItemText(kNoConnectionManager, plat::Format(GetDlgItemText(kNoConnectionManager), GroupName().c_str(),
                                                    DeployerText(kPcName).c_str(), manager.c_str()));
  Item<plat::ui::StaticControl>(kPicture).SetBitmap(plat::ui::LoadIconResource(kProfileIcon).scaled(32, 32));
  return true;
}

// Each visit clears the results of an earlier run but keeps the user's choice of targets, as far
// as they can still be reached.
bool CChooseTargetPage::OnSetActive() {
  flags_.pocketNotified = true;
  flags_.pcNotified = true;
  flags_.pocketDeployed = false;
  flags_.pcDeployed = false;
  flags_.pocketShortcutsOnly = false;
  const bool rapi = sheet_.app().rapi().IsAvailable();
  // A choice that can no longer be met is dropped; otherwise a greyed, ticked box would still
  // enable Next.
  if (!rapi) flags_.pocketChosen = false;
  GetDlgItem(kPocketPc)->EnableWindow(rapi);
  // The text saying why the handheld is unavailable and the notice with its picture exclude each
  // other.
  GetDlgItem(kNoActiveSync)->ShowWindow(rapi ? plat::ui::SW_HIDE : plat::ui::SW_SHOW);
  GetDlgItem(kPocketNotice)->ShowWindow(rapi ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  GetDlgItem(kPicture)->ShowWindow(rapi ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  const bool pc = CDeployerApp::ConnectionManagerInstalled();
  if (!pc) flags_.pcChosen = false;
  GetDlgItem(kPc)->EnableWindow(pc);
  GetDlgItem(kNoConnectionManager)->ShowWindow(pc ? plat::ui::SW_HIDE : plat::ui::SW_SHOW);
  // Here the flags set the boxes; ReadBoxes goes the other way after a click and before the run.
  CheckDlgButton(kPocketPc, flags_.pocketChosen ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  CheckDlgButton(kPc, flags_.pcChosen ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  UpdateButtons();
  return true;
}

void CChooseTargetPage::ReadBoxes() {
  flags_.pocketChosen = IsDlgButtonChecked(kPocketPc) == plat::ui::BST_CHECKED;
  flags_.pcChosen = IsDlgButtonChecked(kPc) == plat::ui::BST_CHECKED;
}

// Works from the flags and not from the boxes, so after a click ReadBoxes has to come first. Back
// is offered in every case, Next only with a target chosen.
void CChooseTargetPage::UpdateButtons() {
  const bool chosen = flags_.pocketChosen || flags_.pcChosen;
  sheet_.RequestButtons(plat::ui::PSWIZB_BACK | (chosen ? plat::ui::PSWIZB_NEXT : 0));
}

bool CChooseTargetPage::OnCommand(unsigned id, unsigned code) {
  if (code == plat::ui::BN_CLICKED && (id == kPc || id == kPocketPc)) {
    ReadBoxes();
    UpdateButtons();
    return true;
  }
  return PropertyPage::OnCommand(id, code);
}

int CChooseTargetPage::OnWizardNext() {
  // The run pumps messages while it works. With page and sheet disabled, a second click on Next
  // cannot start another run inside this one.
  EnableWindow(false);
  sheet_.EnableWindow(false);
  ReadBoxes();
  CDeploymentRun run(sheet_.app().rapi(), sheet_.app().log(), sheet_.app().Builds());
  // Run takes this object as its user interface whatever the targets are; only the window behind
  // it depends on the choice below.
  CDeployProgressDlg progress(&sheet_);
  // The dialog lives only while the Pocket PC is being reached.
  const bool withDialog = flags_.pocketChosen;
  if (withDialog) (void)progress.Create(nullptr);
  // The same flags give the run its targets and are read by the report page afterwards.
  const CDeploymentRun::Outcome outcome = run.Run(sheet_.app().files().files(), progress, flags_);
  if (withDialog) (void)progress.DestroyWindow();
  EnableWindow(true);
  sheet_.EnableWindow(true);
  // For a wizard page -1 means stay here and 0 means go on to the next page.
  return outcome == CDeploymentRun::Outcome::StayOnTargets ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Report page

CReportPage::CReportPage(CDeployerSheet& sheet)
    : PropertyPage(plat::ui::UiTemplate<Ui::DeployReportPage>(CDeployerSheet::kReportPage)), sheet_(sheet) {}

bool CReportPage::OnSetActive() {
  sheet_.RequestButtons(plat::ui::PSWIZB_BACK | plat::ui::PSWIZB_FINISH);
  // Read on every visit, so going Back and deploying again brings up the lines for the latest
  // flags.
  const auto [first, second] = ReportLines(sheet_.targetPage().flags());
  SetDlgItemText(kFirstLine, first);
  SetDlgItemText(kSecondLine, second);
  return true;
}

// ---------------------------------------------------------------------------
// Sheet

CDeployerSheet::CDeployerSheet(CDeployerApp& app)
    : PropertySheet(DeployerText(kSheetTitle)),
      app_(app),
      filePage_(*this),
      targetPage_(*this),
      reportPage_(*this) {
  SetWizardMode();
  // The order of adding is the order of the steps. The sheet is given pointers to its own members,
  // which live as long as it does.
  AddPage(&filePage_);
  AddPage(&targetPage_);
  AddPage(&reportPage_);
  // Done last, when the pages exist, because the list's calls to its host lead to the file page.
  app_.files().SetHost(this);
}

// The list belongs to the application, so it must not keep a pointer to a sheet that is gone.
CDeployerSheet::~CDeployerSheet() { app_.files().SetHost(nullptr); }

bool CDeployerSheet::WizardRunning() const { return IsWindow(); }

// The window is checked first, so the active page is asked for only while the wizard exists.
bool CDeployerSheet::OnFilePage() const { return WizardRunning() && GetActivePage() == &filePage_; }

void CDeployerSheet::RefillFileList() { filePage_.FillList(); }

// Posted and not sent, so the request is handled after the current handler returns. Pages call
// this from OnSetActive, while the sheet is still in the middle of changing pages.
void CDeployerSheet::RequestButtons(unsigned flags) {
  (void)PostMessage(kSetWizardButtons, 0, static_cast<plat::LParam>(flags));
}

}  // namespace deployer
