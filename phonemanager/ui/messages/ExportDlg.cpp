/*
 * Runs the export command: OnFileExport presets a save dialog from the remembered choices, shows
 * it and hands the result to the document, which writes the file. Inside the dialog the file type
 * and the element buttons limit each other. UpdateChoice reads the controls into m_choice, m_range
 * and m_position, and ApplyTypeRules then enables or moves the buttons to suit the type. Those
 * three members are both input and result, so they are set before DoModal and read after it.
 */
#include "phonemanager/ui/messages/ExportDlg.h"

#include <cstdlib>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/resources/ResourceTable.h"
#include "ui_ExportDlgExtended.h"
#include "ui_ExportDlgSimple.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kCalendarFilter = 17038;
constexpr std::uint32_t kSimpleFilter = 203;

plat::ui::DialogTemplate ExportChildTemplate(bool extended) {
  if (extended) return plat::ui::UiTemplate<Ui::ExportDlgExtended>(CExportDlg::kExtendedTemplate);
  return plat::ui::UiTemplate<Ui::ExportDlgSimple>(CExportDlg::kSimpleTemplate);
}

// The address book and the plain texts of a kind that holds only it.
bool HoldsOnlyContacts(int kind) { return kind == exportkind::kVCard || kind == exportkind::kCsv; }

// Where an export opens without a folder of its own: the user's documents.
std::filesystem::path DocumentsFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  std::error_code ec;
  const std::filesystem::path documents = std::filesystem::path(home) / "Documents";
  // The error_code form keeps a failing check from throwing; the home folder itself is then the
  // answer.
  return std::filesystem::is_directory(documents, ec) ? documents : std::filesystem::path(home);
}

}  // namespace

CExportDlg::CExportDlg(plat::ui::Window* parent, std::string_view filter, bool extended)
    : TemplateFileDialog(false, "dvz", {}, plat::ui::OFN_HIDEREADONLY | plat::ui::OFN_OVERWRITEPROMPT, filter,
                         ExportChildTemplate(extended), parent),
      extended_(extended) {}

int CExportDlg::KindAtPosition(int position, bool extended) {
  return CGSMSyncDoc::ExportKindOf(position, extended);
}

int CExportDlg::PositionOfKind(int kind, bool extended) {
  // In the extended list a kind's number is its position. The simple list has no vCalendar, so
  // text and CSV move up to 3 and 4, and a remembered vCalendar kind falls back to 1.
  if (extended) return kind >= exportkind::kOwn && kind <= exportkind::kCsv ? kind : exportkind::kOwn;
  switch (kind) {
    case exportkind::kVCard: return 2;
    case exportkind::kText: return 3;
    case exportkind::kCsv: return 4;
    default: return 1;
  }
}

const char* CExportDlg::ExtensionOfKind(int kind) {
  switch (kind) {
    case exportkind::kVCard: return "vcf";
    case exportkind::kVCalendar: return "vcs";
    case exportkind::kText: return "txt";
    case exportkind::kCsv: return "csv";
    default: return "dvz";
  }
}

void CExportDlg::SetFilterIndex(int position) {
  m_position = position;
  SetFilterIndexValue(position);
  // The extension goes by kind, not by position: position 3 is "vcs" in the extended list but
  // "txt" in the simple one.
  SetDefExt(ExtensionOfKind(KindAtPosition(position, extended_)));
}

bool CExportDlg::Checked(int id) { return IsDlgButtonChecked(id) == plat::ui::BST_CHECKED; }

void CExportDlg::Enable(int id, bool enable) {
  if (QWidget* control = FindControl(id)) control->setEnabled(enable);
}

bool CExportDlg::UpdateChoice() {
  bool changed = false;
  if (filterIndex() != m_position) {
    SetFilterIndex(filterIndex());
    changed = true;
  }
  // Contacts is the starting value, so the address book button needs no test and having no button
  // checked counts as contacts too.
  int choice = exportmode::kContacts;
  if (Checked(kMessages)) {
    choice = exportmode::kMessages;
  } else if (Checked(kAll)) {
    choice = exportmode::kAll;
  } else if (extended_ && Checked(kEvents)) {
    choice = exportmode::kEvents;
  } else if (extended_ && Checked(kTasks)) {
    choice = exportmode::kTasks;
  }
  if (choice != m_choice) {
    m_choice = choice;
    changed = true;
  }
  const int range = Checked(kSelectedElements) ? 1 : 0;
  if (range != m_range) {
    m_range = range;
    changed = true;
  }
  return changed;
}

bool CExportDlg::OnInitDialog() {
  SetFilterIndexValue(m_position);
  (void)TemplateFileDialog::OnInitDialog();
  // Reads the position back once the base class has set up the dialog, so that the member and the
  // default extension agree with the list.
  SetFilterIndex(filterIndex());
  const int lastElement = kAll;
  // Relies on the choices running in the order of the button ids: choice 3 gives 1125 + 3 = 1128,
  // the messages. A remembered choice of events or tasks becomes the address book in the simple
  // dialog, and OnTypeChange below carries that back into m_choice.
  int button = kAddressBook + m_choice;
  if (!extended_ && (button == kEvents || button == kTasks)) button = kAddressBook;
  CheckRadioButton(kAddressBook, lastElement, button);
  CheckRadioButton(kAllElements, kSelectedElements, kAllElements + (m_range == 1 ? 1 : 0));
  OnTypeChange();
  return true;
}

void CExportDlg::OnTypeChange() {
  (void)UpdateChoice();
  ApplyTypeRules();
}

// Expects m_position to be up to date, hence UpdateChoice first in OnTypeChange. Where it moves
// the checked button it sets m_choice as well, so that the next UpdateChoice does not report the
// move as a change by the user.
void CExportDlg::ApplyTypeRules() {
  const int kind = KindAtPosition(m_position, extended_);
  if (HoldsOnlyContacts(kind)) {
    CheckRadioButton(kAddressBook, kAll, kAddressBook);
    m_choice = exportmode::kContacts;
    Enable(kMessages, false);
    Enable(kAll, false);
    if (extended_) {
      Enable(kEvents, false);
      Enable(kTasks, false);
      // The vCalendar type may have disabled this button earlier, so it has to be enabled again.
      Enable(kAddressBook, true);
    }
    return;
  }
  // What is left in the simple list is the synchronisation file and text, which take the same
  // buttons; the address book is never disabled there.
  if (!extended_) {
    Enable(kMessages, true);
    Enable(kAll, true);
    return;
  }
  if (kind == exportkind::kVCalendar) {
    // Read before the radio group changes. Tasks stay chosen; any other element, such as the
    // address book, becomes events.
    const bool tasks = Checked(kTasks);
    CheckRadioButton(kAddressBook, kAll, tasks ? kTasks : kEvents);
    m_choice = tasks ? exportmode::kTasks : exportmode::kEvents;
    Enable(kAddressBook, false);
    Enable(kMessages, false);
    Enable(kAll, false);
    Enable(kEvents, true);
    Enable(kTasks, true);
    return;
  }
  if (kind == exportkind::kText) {
    if (Checked(kEvents) || Checked(kTasks)) {
      CheckRadioButton(kAddressBook, kAll, kAddressBook);
      m_choice = exportmode::kContacts;
    }
    Enable(kAddressBook, true);
    Enable(kMessages, true);
    Enable(kAll, true);
    Enable(kEvents, false);
    Enable(kTasks, false);
    return;
  }
  // The synchronisation file takes every element. The loop depends on the five ids being
  // consecutive.
  for (int id = kAddressBook; id <= kAll; ++id) Enable(id, true);
}

void CExportDlg::OnElementClicked() {
  (void)UpdateChoice();
  if (m_choice == exportmode::kContacts || !HoldsOnlyContacts(KindAtPosition(m_position, extended_))) return;
  // Position 1 is the synchronisation file in both lists. Positions count from 1 and the combo box
  // from 0, hence the two different numbers for the same entry.
  SetFilterIndex(1);
  SetTypeComboIndex(0);
  ApplyTypeRules();
}

bool CExportDlg::OnFileNameOK() {
  (void)UpdateChoice();
  return false;
}

bool CExportDlg::OnCommand(unsigned id, unsigned code) {
  if (id >= static_cast<unsigned>(kAddressBook) && id <= static_cast<unsigned>(kAll) && code == plat::ui::BN_CLICKED) {
    OnElementClicked();
    return true;
  }
  if ((id == static_cast<unsigned>(kAllElements) || id == static_cast<unsigned>(kSelectedElements)) &&
      code == plat::ui::BN_CLICKED) {
    (void)UpdateChoice();
    return true;
  }
  return TemplateFileDialog::OnCommand(id, code);
}

bool OnFileExport(CGSMSyncDoc& document, bool calendarOffered, plat::ui::Window* parent) {
  const std::string filter = nuvedition::GetEditionTexts().Substitute(
      plat::LoadResourceString(calendarOffered ? kCalendarFilter : kSimpleFilter).value_or(std::string()));
  const ExportChoices choices = CGSMSyncDoc::LoadExportChoices();
  CExportDlg dialog(parent, filter, calendarOffered);
  dialog.SetFolder(!choices.folder.empty() ? choices.folder : DocumentsFolder());
  dialog.m_choice = choices.content;
  dialog.m_range = choices.selectedOnly ? 1 : 0;
  // The kind is stored as the five-kind list numbers it: the list shown
  // may lack the vCalendar kind.
  dialog.m_position = CExportDlg::PositionOfKind(choices.fileKind, calendarOffered);
  // Cancelling leaves before anything is marked, written or saved, so the remembered choices stay
  // as they were.
  if (dialog.DoModal() != plat::ui::IDOK) return false;
  ExportRequest request;
  request.path = dialog.GetPathName();
  request.filterIndex = dialog.m_position;
  request.calendarOffered = calendarOffered;
  request.content = dialog.m_choice;
  request.selectedOnly = dialog.m_range == 1;
  if (request.selectedOnly) document.MarkSelectedItems();
  const bool written = document.ExportByKind(request);
  // Saved whatever ExportByKind returned, so the choices are kept even when no file was written.
  CGSMSyncDoc::SaveExportChoices(request);
  return written;
}

}  // namespace dravinsel
