#pragma once
// The language dialog (template 544) and the preferences dialog (615).
//
// Both list the language bundles of the language folder in their combo box
// 1090: every "*.Dll" file (in name order) that is a data bundle with the
// extension's version numbers and whose name carries a language number
// between its first "_" and its last "." that names a known language;
// anything else is left out (with a verbose trace for a bundle of other
// version numbers). The entry of the current language is selected.
//
// CLangue: OK on another language stores it (m_wLangId, Write_Registry) and
// ends with 1; OK on the current one ends with 0 and writes nothing;
// Cancel ends with 2. Without any listed language OK is disabled.
//
// CPrefs edits copies its creator fills from the application context and
// takes back after a result of 1: the language, the two confirmations (a
// checked row asks, so an unchecked one stores 1 in the no-confirmation
// flag), the arbitration (0 PC, 1 phone, 2 ask) and the archive flag.
// Cancel ends with 2 and the copies are to be dropped. Command 3 (an apply
// button a template may carry) loads the chosen language at once.
#include <cstdint>
#include <memory>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSWindow.h"

namespace plat {
class Bitmap;
}

namespace kvshx {

inline constexpr std::uint16_t IDD_NS_LANGUAGE = 544;
inline constexpr std::uint16_t IDD_NS_PREFERENCES = 615;

inline constexpr int IDC_NS_LANGUAGE_LIST = 1090;
inline constexpr int IDC_NS_LANGUAGE_TEXT = 1091;
inline constexpr int IDC_NS_PREFS_APPLY = 3;
inline constexpr int IDC_NS_PREFS_ARBITRATION = 1142;
inline constexpr int IDC_NS_PREFS_CONFIRMATIONS = 1146;
inline constexpr int IDC_NS_PREFS_ARCHIVE = 1153;
inline constexpr int IDC_NS_PREFS_BUILTIN_PORTS = 1154;

inline constexpr std::uint32_t IDS_NS_ASK_SAVE = 7001;
inline constexpr std::uint32_t IDS_NS_ASK_DELETE = 7002;
inline constexpr std::uint32_t IDS_NS_ARBITRATION_PC = 7030;

class CLangue : public CNSWindow {
 public:
  // The pictures are the creator's; any may be null.
  CLangue(plat::Bitmap* background, plat::Bitmap* band, plat::Bitmap* logo);
  ~CLangue() override;
  // 0, 1 or 2; -1 when the template cannot be opened.
  std::intptr_t DoModal(NSWindowHandle parent);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  plat::Bitmap* m_pBackground;
  plat::Bitmap* m_pBand;
  plat::Bitmap* m_pLogo;
};

class CPrefs : public CNSWindow {
 public:
  CPrefs(plat::Bitmap* band, plat::Bitmap* logo);
  ~CPrefs() override;
  // 1 or 2; -1 when the template cannot be opened.
  std::intptr_t DoModal(NSWindowHandle parent);
  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  std::uint16_t m_wLangId = 0;
  std::int32_t m_bNoSaveConfirmation = 0;
  std::int32_t m_bNoDeleteConfirmation = 0;
  std::int32_t m_nArbitration = 2;
  std::int32_t m_bArchive = 1;
  // Phones are looked for on the built-in serial ports and IrDA too.
  std::int32_t m_bProbeBuiltInPorts = 0;
  plat::Bitmap* m_pBand;
  plat::Bitmap* m_pLogo;

 private:
  std::unique_ptr<CNSBrush> m_hBrush;
};

// Fills a dialog's combo box 1090 with the usable bundles and selects
// `current`; the number of entries, or -1 when no file matched at all (the
// box is then left as it was). `origin` names the dialog in the traces.
int FillNSLanguageList(NSWindowHandle hDlg, std::uint16_t current, const char* origin);

}  // namespace kvshx
