#pragma once
// CDroppedFilesDlg: "Connection files to import" (template 238), the
// profile and shortcut files other programs left in the drop folders,
// listed before anything is imported: the file, the name, the number or
// access point, the proxy, the initialisation commands, what a shortcut
// starts, and whether it can be imported (a refused file says why: a
// profile of that name exists, commands that are not allowed). "&Import"
// (IDYES) imports the files that can be; "&Leave them" (IDNO), Escape and
// the close box import nothing. Nothing is importable: Import is disabled.
//
// ConfirmDroppedFiles is the program's answer to the import hook: the
// dialog in a desktop session; without one (no DISPLAY, no WAYLAND_DISPLAY:
// a run nobody watches) nothing is imported and the files stay.
#include <vector>

#include "connect/app/application/AppHost.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CDroppedFilesDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 238;
  static constexpr int kFiles = 1000;
  static constexpr int kText = 1001;
  static constexpr int kImport = 6;
  static constexpr int kLeave = 7;
  // The columns of the list.
  enum Column { kFileColumn, kNameColumn, kAddressColumn, kProxyColumn, kCommandsColumn, kTargetColumn, kStatusColumn };

  CDroppedFilesDlg(const std::vector<DroppedFileSummary>& files, plat::ui::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  const std::vector<DroppedFileSummary>& files_;
};

// Whether the user sits at a desktop that can show the question.
[[nodiscard]] bool IsDesktopSession();
// True: import the files without a refusal.
bool ConfirmDroppedFiles(const std::vector<DroppedFileSummary>& files, plat::ui::Window* parent);

}  // namespace nuvgprs
