/*
 * Fills the About box from the edition's texts when the dialog opens, then closes the gap if there
 * are no credits to show. The constructor only keeps a reference to those texts, so they must
 * outlive the dialog. The credits go into m_strCredits before the base class initialises, so that
 * an exchange run there through DoDataExchange finds the text in place. The layout change comes
 * last and depends on the same member being empty.
 */
#include "phonemanager/shell/frame/AboutDlg.h"

#include "connect/app/edition/EditionTexts.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/ResourceImages.h"
#include "ui_AboutDlg.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kCaption = 21603;
constexpr std::uint32_t kProductText = 21604;
constexpr std::uint32_t kWebText = 21605;
constexpr std::uint32_t kCreditsText = 800;
constexpr std::uint32_t kProgramIcon = 128;

}  // namespace

CAboutDlg::CAboutDlg(const nuvedition::CEditionTexts& edition, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::AboutDlg>(100), parent), edition_(edition) {}

bool CAboutDlg::OnInitDialog() {
  m_strCredits = edition_.LoadString(kCreditsText);
  Dialog::OnInitDialog();
  version_.SetParentWindow(this);
  version_.Attach(&Control(kVersionLabel));
  version_.ShowVersion(false);
  // The product and web address controls may be absent from the template, so each is looked up
  // first. The version label above is fetched without such a test and has to exist.
  if (FindControl(kProduct) != nullptr) SetDlgItemText(kProduct, edition_.LoadString(kProductText));
  if (FindControl(kWebAddress) != nullptr) SetDlgItemText(kWebAddress, edition_.Substitute(edition_.LoadString(kWebText)));  // none: empty
  SetWindowText(edition_.LoadString(kCaption));
  if (QWidget* icon = FindControl(1120)) {
    const QImage image = plat::ui::LoadIconResource(kProgramIcon);
    if (!image.isNull()) Item<plat::ui::StaticControl>(1120).SetBitmap(image);
    (void)icon;
  }
  if (m_strCredits.empty() && FindControl(kCreditsFrame) != nullptr && FindControl(plat::ui::IDOK) != nullptr) {
    QWidget& ok = Control(plat::ui::IDOK);
    QWidget& frame = Control(kCreditsFrame);
    // The distance must be taken before the button moves. With OK at y 200 and the frame at y 120
    // it is 80: OK goes to 120 and the dialog becomes 80 lower.
    const int distance = ok.y() - frame.y();
    ok.move(ok.x(), frame.y());
    frame.hide();
    Control(kCredits).hide();
    if (QWidget* self = widget()) self->setFixedHeight(self->height() - distance);
  }
  return true;
}

void CAboutDlg::DoDataExchange(plat::ui::DataExchange& dx) { plat::ui::DDX_Text(dx, kCredits, m_strCredits); }

}  // namespace dravinsel
