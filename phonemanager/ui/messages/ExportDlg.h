#pragma once
// CExportDlg: the save dialog of File > Export - a file name, a file type
// and which elements go into the file (the address book, the events, the
// tasks, the messages or all of them; all or only the selected ones). The
// elements are the child template below the standard controls: 342 when the
// phone exchanges both events and tasks (the extended dialog, with a
// vCalendar type), else 185.
//
//   choice    1125 + choice checked: 0 address book, 1 events, 2 tasks,
//             3 messages, 4 all
//   range     1130 + range checked: 0 all the elements, 1 the selected ones
//   position  the 1-based position of the type in the list shown:
//             extended  1 .dvz  2 .vcf  3 .vcs  4 .txt  5 .csv
//             simple    1 .dvz  2 .vcf  3 .txt  4 .csv
//
// The buttons follow the type: vCard and delimited text hold only the
// address book, vCalendar only events or tasks, text everything but events
// and tasks; an element the type cannot hold, chosen anyway, takes the type
// back to the synchronisation file. The default extension is always the
// type's. The caller presets choice, range and position and reads them after
// OK (CExportDlg::UpdateChoice has taken the user's last choices).
//
// OnFileExport is the whole command: the dialog on the last choices and
// folder, the export writer of the type, and the choices remembered.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/TemplateFileDialog.h"

namespace dravinsel {

class CGSMSyncDoc;

class CExportDlg : public plat::ui::TemplateFileDialog {
 public:
  static constexpr std::uint32_t kSimpleTemplate = 185;
  static constexpr std::uint32_t kExtendedTemplate = 342;
  static constexpr int kAddressBook = 1125;
  static constexpr int kEvents = 1126;
  static constexpr int kTasks = 1127;
  static constexpr int kMessages = 1128;
  static constexpr int kAll = 1129;
  static constexpr int kAllElements = 1130;
  static constexpr int kSelectedElements = 1131;

  CExportDlg(plat::ui::Window* parent, std::string_view filter, bool extended);

  [[nodiscard]] bool IsExtended() const { return extended_; }
  // Takes the user's choices into the members; true when one changed.
  bool UpdateChoice();
  // The position, in the member and in the dialog structure; the default
  // extension follows.
  void SetFilterIndex(int position);
  // The file kind (exportkind::) a position of the list means.
  [[nodiscard]] static int KindAtPosition(int position, bool extended);
  // The position of a kind in the list, 1 for a kind it lacks.
  [[nodiscard]] static int PositionOfKind(int kind, bool extended);
  [[nodiscard]] static const char* ExtensionOfKind(int kind);

  int m_choice = 0;
  int m_range = 0;
  int m_position = 1;

 protected:
  bool OnInitDialog() override;
  void OnTypeChange() override;
  bool OnFileNameOK() override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  void ApplyTypeRules();
  void OnElementClicked();
  void Enable(int id, bool enable);
  [[nodiscard]] bool Checked(int id);

  bool extended_;
};

// File > Export on the document: true when a file was written. The
// calendar types are offered when the phone exchanges both events and
// tasks.
bool OnFileExport(CGSMSyncDoc& document, bool calendarOffered, plat::ui::Window* parent);

}  // namespace dravinsel
