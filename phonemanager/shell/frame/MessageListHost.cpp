/*
 * Carries the message lists' requests to the main frame and to the synchronisation manager. The
 * manager is fetched from the application at each call and may be null, in which case the request
 * is dropped or gets a default answer.
 */
#include "phonemanager/shell/frame/MessageListHost.h"

#include <stdexcept>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/messages/MessageComposer.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kEmsProcessError = 10047;  // "An error occurs during EMS process : %s"
constexpr std::uint32_t kEmsErrorBox = 11000;
constexpr unsigned kInformationPanelCommand = 32812;

}  // namespace

// Returns -1 without a document, 2 when the composer hands back no result, and 1 when the message
// and its recipient numbers have been moved into the composition.
int CFrameMessageHost::RunComposer(MessageComposition& composition) {
  if (app_.GetDocument() == nullptr) return -1;
  ComposerRequest request;
  request.kind = composition.ems ? composerkind::kEms : composerkind::kSms;
  request.caption = composition.caption;
  request.text = composition.text;
  for (const auto& recipient : composition.recipients) request.recipients.push_back(*recipient);
  // The request holds copies by now. The list is emptied before the composer runs, so it stays
  // empty on a return of 2 as well.
  composition.recipients.clear();
  std::optional<ComposerResult> composed = frame_.ComposeMessage(request);
  if (!composed) return 2;
  composition.message = std::move(composed->message);
  composition.recipientNumbers = std::move(composed->recipients);
  return 1;
}

void CFrameMessageHost::Synchronize(int category) {
  if (CSyncManager* manager = app_.GetSyncManager()) (void)manager->Synchronize(false, category);
}

void CFrameMessageHost::RemoveMultipartGroup(int key, int memory) {
  if (CSyncManager* manager = app_.GetSyncManager()) manager->RemoveMultipartGroup(key, memory);
}

std::vector<int> CFrameMessageHost::GetMultipartPositions(int key, int memory) {
  CSyncManager* manager = app_.GetSyncManager();
  const std::vector<MultipartGroup>* groups = manager != nullptr ? manager->GetMultipartGroups(memory) : nullptr;
  if (groups == nullptr) return {};
  for (const MultipartGroup& group : *groups) {
    // A copy of the first matching group's parts. An unknown key gives the same empty list as a
    // missing manager.
    if (group.key == key) return group.parts;
  }
  return {};
}

void CFrameMessageHost::Dial(CContactNumber& entry) {
  if (CSyncManager* manager = app_.GetSyncManager()) manager->Dial(&entry);
}

bool CFrameMessageHost::HasFreeSmsSlot(int memory) {
  const CSyncManager* manager = app_.GetSyncManager();
  // With no manager to ask, a slot counts as free and the caller is not held back.
  return manager == nullptr || manager->HasFreeSmsSlot(memory);
}

bool CFrameMessageHost::IsInfoPanelShown() {
  return frame_.GetTabView() != nullptr && frame_.GetTabView()->IsInfoPanelShown();
}

void CFrameMessageHost::ShowInfoPanel() {
  // Without a tab view the panel counts as hidden, so the command is sent then too.
  if (!IsInfoPanelShown()) frame_.SendCommand(kInformationPanelCommand);
}

void CFrameMessageHost::SendCommand(unsigned id) { frame_.SendCommand(id); }

void CFrameMessageHost::RearmMemoryFullWarning() { frame_.RearmMemoryWarning(); }

void CFrameMessageHost::ReportEmsFailure(std::string_view place, std::string_view what) {
  std::string text(place);
  // "Send" with "no memory" gives "Send (no memory)"; an empty reason leaves the place alone. The
  // text goes to the trace only, written before the box opens.
  if (!what.empty()) text += std::string(" (") + std::string(what) + ")";
  nuvgprs::LogTraceRes(app_.GetLog(), 'E', 0, kEmsProcessError, text);
  (void)frame_.MessageBoxRes(kEmsErrorBox, plat::ui::MB_OK | plat::ui::MB_ICONERROR);
}

std::filesystem::path CFrameMessageHost::ProgramFolder() { return CGSMSync::GetProgramFolder(); }

plat::ui::Window* CFrameMessageHost::MenuOwner() { return &frame_; }

}  // namespace dravinsel
