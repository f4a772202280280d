#pragma once
// Adding files from disk: the title bar's add button asks for files with
// the system's open dialog, filtered on what the view's phone takes or the
// PC converts, copies each chosen file into the media cache's temporary
// folder under generated names ("O" + base as imported, "W" + base to work
// on; base "%03X-%X%s" of a counter, the time in seconds and the upper-case
// extension), makes its import item and opens the import wizard on them.
//
// Nothing happens while a wizard is open or an operation runs. The folder
// of the first file added becomes the next dialog's initial folder. A file
// that cannot be copied, a folder, and a path of 260 characters or more
// (the names this extension keeps hold 259) are left out; the others go
// on. Nothing is added without the cache's temporary folder, and the wizard
// opens only when something was added.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/shell/ImportWizardHost.h"
#include "kvshx/shell/window/NSWindow.h"

namespace kvshx {

class CTitlePanel;

inline constexpr std::uint32_t kTextImportFilter = 5103, kTextOverwrite = 9003;

class CImportFiles {
 public:
  // The whole flow, the title bar's window as the owner; the view's folder
  // kind chooses the filter shown first (sounds 2, videos 3, else pictures).
  int AddFiles(NSWindowHandle owner, std::uint32_t folderKind);
  // One file into the cache and the pending list; non-zero when its work copy was made.
  int AddOneFile(std::u16string_view path);
  // The open dialog's filter (framework form, "|" between fields) for the phone of that screen name.
  [[nodiscard]] static std::string BuildFilter(std::u16string_view screenName);
  [[nodiscard]] static int FilterIndexFor(std::uint32_t folderKind);

  std::int32_t m_nKeyCounter = 0;
};

// The import flow of the module: the context's wizard is CDropWizard (its
// end is the context's onCloseWizard), and the title bar's add button runs
// the flow of this process's one CImportFiles.
void InstallImportFlow();
// The context's face of a CDropWizard.
[[nodiscard]] std::unique_ptr<IImportWizard> MakeDropWizardForContext();

}  // namespace kvshx
