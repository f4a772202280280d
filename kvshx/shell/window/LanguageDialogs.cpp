/*
 * Runs the two modal dialogs in which the user chooses the extension's language, alone or among
 * other preferences. On initialisation each scans the language folder into a combo box whose
 * entries carry the language number as item data; the commands read the choice back from there,
 * not from the text shown. The language dialog writes its choice straight to the application
 * context. The preferences dialog works on its own members, which the creator sets before DoModal
 * and collects afterwards, and only its apply command reaches the context, by switching the
 * resource module. Both paint their background first and the band and logo over it.
 */
#include "kvshx/shell/window/LanguageDialogs.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/image/Bitmap.h"
#include "platform/text/Unicode.h"
#include "platform/text/UserLanguage.h"
#include "platform/ui/DeviceContext.h"

namespace kvshx {
namespace {

// The numbers Windows gives to IDOK and IDCANCEL, used by both dialogs.
constexpr int kLanguageIdOk = 1;
constexpr int kLanguageIdCancel = 2;

// The band tiled across the top at its own height, the logo on it at x 5.
void PaintBandAndLogo(plat::ui::DeviceContext& dc, const plat::WindowRect& client, const plat::Bitmap* band,
                      const plat::Bitmap* logo) {
  // Without a band the logo is left out too, because its vertical place is worked out from the
  // band's height.
  if (band == nullptr || band->Width() == 0) return;
  const QImage bandImage = NSPictureImage(*band);
  dc.painter().drawTiledPixmap(QRect(client.left, client.top, client.width(), bandImage.height()),
                               QPixmap::fromImage(bandImage));
  if (logo == nullptr || logo->Width() == 0) return;
  const QImage logoImage = NSPictureImage(*logo);
  dc.painter().setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The logo is centred in the band and then raised by 2 pixels: a band of 60 and a logo of 40
  // give (60 - 40) / 2 - 2 = 8.
  dc.painter().drawImage(QPoint(5, (bandImage.height() - logoImage.height()) / 2 - 2), logoImage);
}

bool EndsWithDll(const std::string& name) {
  // Keeps size() - 4 below from wrapping around for a short name.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // The lambda takes unsigned char because tolower is undefined for the negative values a plain
  // char can have in a non-ASCII name.
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return tail == ".dll";
}

// The number between the first "_" and the last "."; 0 when there is none.
std::uint16_t BundleLanguageOf(const std::string& name) {
  // For "Lang_1036.dll" the underscore is at 4 and the dot at 9, so four characters from position
  // 5 are taken and the result is 1036.
  const std::size_t underscore = name.find('_');
  const std::size_t dot = name.rfind('.');
  // The last test also refuses an empty number: in "Lang_.dll" the dot at 5 directly follows the
  // underscore at 4.
  if (underscore == std::string::npos || dot == std::string::npos || dot <= underscore + 1) return 0;
  const std::string digits = name.substr(underscore + 1, dot - underscore - 1);
  // At most five digits get through, so stoul below can neither overflow nor throw; the largest
  // value it can meet is 99999.
  if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
    return 0;
  const unsigned long value = std::stoul(digits);
  // A language number has 16 bits. 70000 passes the digit test but is turned down here, not cut to
  // a wrong language.
  return value > 0xFFFF ? 0 : std::uint16_t(value);
}

// The flag reports whether an entry is selected at all, so callers need not read a meaning into
// the 0 returned without one.
std::uint16_t SelectedLanguage(NSWindowHandle hDlg, bool& selected) {
  const plat::LResult index = NSSendDlgItemMessage(hDlg, IDC_NS_LANGUAGE_LIST, CB_GETCURSEL, 0, 0);
  selected = index != CB_ERR;
  if (!selected) return 0;
  return std::uint16_t(NSSendDlgItemMessage(hDlg, IDC_NS_LANGUAGE_LIST, CB_GETITEMDATA, plat::WParam(index), 0));
}

}  // namespace

int FillNSLanguageList(NSWindowHandle hDlg, std::uint16_t current, const char* origin) {
  CAppDatas* app = CAppDatas::GetInstance();
  // Both parts come from the application context and are joined as they are, with no separator
  // added.
  const std::filesystem::path folder = ShellPath(app->m_szAppFolder + app->m_szLanguagesPath);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error_code forms keep the scan from throwing. A folder that is missing or cannot be read
  // ends the loop at once, and the function then returns -1 as for an empty folder.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A directory whose name happens to end in ".dll" is not a bundle and is passed over.
    if (EndsWithDll(it->path().filename().string()) && !it->is_directory(ec)) files.push_back(it->path());
  }
  // This return comes before CB_RESETCONTENT, so the box is not touched. When files exist but none
  // is usable, the box has been emptied and the result is 0 instead.
  if (files.empty()) return -1;
  // The file system gives no order of its own here: name order, so the
  // list reads the same every time.
  std::sort(files.begin(), files.end());
  (void)NSSendDlgItemMessage(hDlg, IDC_NS_LANGUAGE_LIST, CB_RESETCONTENT, 0, 0);
  int count = 0;
  for (const std::filesystem::path& file : files) {
    // The version is compared before the bundle is loaded, so a file of another version gets its
    // own message in the trace.
    if (!app->CheckLanguageVersion(file)) {
      LogVerbose("%s - the language %s cannot be loaded (file version doesn't match)", origin, file.string());
      continue;
    }
    // Only a bundle the resource module would load is offered.
    std::string error;
    // The loaded bundle is only tested and not kept; the dialogs need no more than its number and
    // display name.
    if (!CResourceModule::LoadBundle(file, error)) {
      LogVerbose("%s - the language %s cannot be loaded (%s)", origin, file.string(), error);
      continue;
    }
    const std::uint16_t lang = BundleLanguageOf(file.filename().string());
    // A file without a usable number, or one whose number has no display name, is left out without
    // a trace, unlike the two cases above.
    if (lang == 0) continue;
    const std::optional<std::string> name = plat::LanguageDisplayName(lang);
    if (!name || name->empty()) continue;
    // Kept in a named variable because the message carries only a raw pointer to the characters,
    // which must stay valid until the call returns.
    const std::u16string text = plat::Utf8ToWide(*name);
    const plat::LResult index =
        NSSendDlgItemMessage(hDlg, IDC_NS_LANGUAGE_LIST, CB_ADDSTRING, 0, reinterpret_cast<plat::LParam>(text.c_str()));
    (void)NSSendDlgItemMessage(hDlg, IDC_NS_LANGUAGE_LIST, CB_SETITEMDATA, plat::WParam(index), lang);
    // The index is the one CB_ADDSTRING returned, not the running count. If no bundle has the
    // current language, nothing is selected here.
    if (lang == current) (void)NSSendDlgItemMessage(hDlg, IDC_NS_LANGUAGE_LIST, CB_SETCURSEL, plat::WParam(index), 0);
    ++count;
  }
  return count;
}

// --- Language ------------------------------------------------------------------

CLangue::CLangue(plat::Bitmap* background, plat::Bitmap* band, plat::Bitmap* logo)
    : m_pBackground(background), m_pBand(band), m_pLogo(logo) {}

CLangue::~CLangue() = default;

// The template id is fixed here, so callers give only the parent window; WindowProc below then
// receives the dialog's messages.
std::intptr_t CLangue::DoModal(NSWindowHandle parent) { return CNSWindow::DoModal(parent, IDD_NS_LANGUAGE); }

plat::LResult CLangue::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG: {
      const int count = FillNSLanguageList(hWnd, CAppDatas::GetInstance()->m_wLangId, "CLangue::LangueDlg_OnInitDialog");
      if (count == 0) NSEnableDlgItem(hWnd, kLanguageIdOk, false);
      return 0;
    }
    case WM_NS_COMMAND: {
      const unsigned id = plat::ui::LoWord(wParam);
      if (id == kLanguageIdOk) {
        CAppDatas* app = CAppDatas::GetInstance();
        bool selected = false;
        const std::uint16_t lang = SelectedLanguage(hWnd, selected);
        // With 1033 in use, choosing 1036 stores and writes it and ends with 1. No selection at
        // all is treated like the unchanged language and ends with 0.
        if (selected && lang != app->m_wLangId) {
          // The context must hold the new number before Write_Registry runs, because the call is
          // given no value of its own.
          app->m_wLangId = lang;
          app->Write_Registry();
          NSEndDialog(hWnd, 1);
        } else {
          NSEndDialog(hWnd, 0);
        }
      } else if (id == kLanguageIdCancel) {
        NSEndDialog(hWnd, 2);
      }
      return 0;
    }
    case WM_NS_CTLCOLORSTATIC:
      // Only the text above the list is drawn transparently with a hollow brush, so that the
      // picture painted behind it shows through; other controls get the default answer 0.
      if (NSCtlColorId(lParam) != IDC_NS_LANGUAGE_TEXT) return 0;
      NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(NSHollowBrush());
    case WM_NS_PAINT: {
      plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
      if (dc == nullptr) return 0;
      const plat::WindowRect client = NSGetClientRect(hWnd);
      // Either branch covers the whole client area, with the tiled picture or the plain colour.
      // The band has to follow, or it would be painted over.
      if (m_pBackground != nullptr && m_pBackground->Width() > 0)
        dc->painter().drawTiledPixmap(QRect(client.left, client.top, client.width(), client.height()),
                                      QPixmap::fromImage(NSPictureImage(*m_pBackground)));
      else
        dc->FillSolidRect(plat::ui::Rect{client.left, client.top, client.right, client.bottom}, kNSDialogBackground);
      PaintBandAndLogo(*dc, client, m_pBand, m_pLogo);
      return 0;
    }
    case WM_NS_SYNCPAINT:
      NSRedrawNow(hWnd);
      return 0;
    default:
      return 0;
  }
}

// --- Preferences ---------------------------------------------------------------

CPrefs::CPrefs(plat::Bitmap* band, plat::Bitmap* logo)
    : m_pBand(band), m_pLogo(logo), m_hBrush(NSCreateSolidBrush(kNSDialogBackground)) {}

CPrefs::~CPrefs() = default;

std::intptr_t CPrefs::DoModal(NSWindowHandle parent) { return CNSWindow::DoModal(parent, IDD_NS_PREFERENCES); }

plat::LResult CPrefs::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                 plat::LParam lParam) {
  CAppDatas* app = CAppDatas::GetInstance();
  switch (message) {
    case WM_NS_INITDIALOG: {
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_ICON, STM_SETICON, 0, 32514);  // IDI_QUESTION
      // The preferences stay editable whatever the language folder holds:
      // an empty list only leaves the language as it is.
      (void)FillNSLanguageList(hWnd, m_wLangId, "CPrefs::PrefsDlg_OnInitDialog");
      (void)NSCheckListAddItem(hWnd, IDC_NS_PREFS_CONFIRMATIONS, app->LoadString(IDS_NS_ASK_SAVE),
                               m_bNoSaveConfirmation == 0);
      (void)NSCheckListAddItem(hWnd, IDC_NS_PREFS_CONFIRMATIONS, app->LoadString(IDS_NS_ASK_DELETE),
                               m_bNoDeleteConfirmation == 0);
      // The three texts have consecutive ids, 7030 to 7032, and are added in that order, so the
      // row index is the arbitration value itself: m_nArbitration 2 selects the text of 7032.
      for (std::uint32_t i = 0; i < 3; ++i) {
        const std::u16string text = app->LoadString(IDS_NS_ARBITRATION_PC + i);
        (void)NSSendDlgItemMessage(hWnd, IDC_NS_PREFS_ARBITRATION, CB_ADDSTRING, 0,
                                   reinterpret_cast<plat::LParam>(text.c_str()));
      }
      (void)NSSendDlgItemMessage(hWnd, IDC_NS_PREFS_ARBITRATION, CB_SETCURSEL, plat::WParam(m_nArbitration), 0);
      NSCheckDlgButton(hWnd, IDC_NS_PREFS_ARCHIVE, m_bArchive != 0 ? 1 : 0);
      NSCheckDlgButton(hWnd, IDC_NS_PREFS_BUILTIN_PORTS, m_bProbeBuiltInPorts != 0 ? 1 : 0);
      // Nothing differs from the language in use until the user picks another entry, so there is
      // nothing to apply yet.
      NSEnableDlgItem(hWnd, IDC_NS_PREFS_APPLY, false);
      return 0;
    }
    case WM_NS_COMMAND: {
      const unsigned id = plat::ui::LoWord(wParam);
      const unsigned code = plat::ui::HiWord(wParam);
      if (id == IDC_NS_LANGUAGE_LIST && code == NS_CBN_SELCHANGE) {
        bool selected = false;
        const std::uint16_t lang = SelectedLanguage(hWnd, selected);
        if (selected) {
          // The choice is taken as it is, also back to the language in
          // use; applying only makes sense for another one.
          m_wLangId = lang;
          // Going from 1033 to 1036 enables the button, and going back to 1033 disables it again.
          // The comparison is with the context's language, not with the previous choice.
          NSEnableDlgItem(hWnd, IDC_NS_PREFS_APPLY, lang != app->m_wLangId);
        }
      } else if (id == IDC_NS_PREFS_ARBITRATION && code == NS_CBN_SELCHANGE) {
        const plat::LResult index = NSSendDlgItemMessage(hWnd, IDC_NS_PREFS_ARBITRATION, CB_GETCURSEL, 0, 0);
        // Without a selection the earlier value stays, so CB_ERR does not end up in the member.
        if (index != CB_ERR) m_nArbitration = std::int32_t(index);
      } else if (id == IDC_NS_PREFS_ARCHIVE) {
        // The check boxes are copied at each click, whereas the two confirmation rows are read
        // only on OK.
        m_bArchive = NSIsDlgButtonChecked(hWnd, IDC_NS_PREFS_ARCHIVE) != 0 ? 1 : 0;
      } else if (id == IDC_NS_PREFS_BUILTIN_PORTS) {
        m_bProbeBuiltInPorts = NSIsDlgButtonChecked(hWnd, IDC_NS_PREFS_BUILTIN_PORTS) != 0 ? 1 : 0;
      } else if (id == kLanguageIdOk) {
        // Rows 0 and 1 are the save and delete questions in the order initialisation added them.
        // If they are not both there, the flags keep the values the creator gave them.
        if (NSCheckListCount(hWnd, IDC_NS_PREFS_CONFIRMATIONS) >= 2) {
          m_bNoSaveConfirmation = NSCheckListIsChecked(hWnd, IDC_NS_PREFS_CONFIRMATIONS, 0) ? 0 : 1;
          m_bNoDeleteConfirmation = NSCheckListIsChecked(hWnd, IDC_NS_PREFS_CONFIRMATIONS, 1) ? 0 : 1;
        }
        NSEndDialog(hWnd, 1);
      } else if (id == kLanguageIdCancel) {
        NSEndDialog(hWnd, 2);
      } else if (id == IDC_NS_PREFS_APPLY) {
        // Disabled before loading, so the same choice is not applied twice; choosing a language
        // other than the context's enables it again.
        NSEnableDlgItem(hWnd, IDC_NS_PREFS_APPLY, false);
        const CResourceModule* module = app->LoadLanguageLibrary(m_wLangId);
        // When the language cannot be loaded, the extension's own module takes over, so a null
        // module is not set. The context's m_wLangId is not assigned here; that is left to the
        // creator after OK.
        app->SetResourceModule(module != nullptr ? module : app->GetModuleInstance());
      }
      return 0;
    }
    case WM_NS_CTLCOLORSTATIC: {
      switch (NSCtlColorId(lParam)) {
        // These controls are drawn transparently on the same brush WM_NS_PAINT fills the dialog
        // with, so they show no box of another colour. A new label or check box on this dialog has
        // to be added here to blend in.
        case 1091: case 1147: case 1148: case 1149: case 1150: case 1151: case 1153: case 1154: case 1107: case 550:
          NSSetBkMode(wParam, plat::ui::TRANSPARENT);
          return NSBrushResult(m_hBrush.get());
        default:
          return 0;
      }
    }
    case WM_NS_PAINT: {
      plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
      if (dc == nullptr) return 0;
      const plat::WindowRect client = NSGetClientRect(hWnd);
      NSFillRect(*dc, client, *m_hBrush);
      PaintBandAndLogo(*dc, client, m_pBand, m_pLogo);
      return 0;
    }
    case WM_NS_SYNCPAINT:
      NSRedrawNow(hWnd);
      return 0;
    default:
      return 0;
  }
}

}  // namespace kvshx
