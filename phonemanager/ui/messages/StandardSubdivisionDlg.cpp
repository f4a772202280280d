/*
 * Ties three edits of a dialog template to string members in one exchange routine, each length
 * check directly after the transfer of its own text.
 */
#include "phonemanager/ui/messages/StandardSubdivisionDlg.h"

#include "platform/ui/DataExchange.h"
#include "ui_StandardSubdivisionDlg.h"

namespace dravinsel {
namespace {

constexpr int kSubdivisionTextLimit = 32;

}  // namespace

CStandardSubdivisionDlg::CStandardSubdivisionDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::StandardSubdivisionDlg>(372), parent) {}

void CStandardSubdivisionDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, 1142, m_first);
  plat::ui::DDV_MaxChars(dx, 1142, m_first, kSubdivisionTextLimit);
  // Control 1144 belongs to m_last and 1143 to m_next, so the ids do not follow the order of the
  // calls.
  plat::ui::DDX_Text(dx, 1144, m_last);
  plat::ui::DDV_MaxChars(dx, 1144, m_last, kSubdivisionTextLimit);
  plat::ui::DDX_Text(dx, 1143, m_next);
  plat::ui::DDV_MaxChars(dx, 1143, m_next, kSubdivisionTextLimit);
}

}  // namespace dravinsel
