/*
 * Draws a contact's photo into a label, and runs the dialog that replaces or deletes it.
 * OnInitDialog copies the photo, its type and two picture texts from the contact; OnChange and
 * OnDelete alter these copies, and Show redraws the frame from them after each step. The contact
 * itself is written in OnOK alone, so closing the dialog any other way leaves it unchanged.
 */
#include "phonemanager/ui/contacts/ContactPhotoDlg.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/contacts/ContactPhoto.h"
#include "platform/text/Format.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/QtConvert.h"
#include "ui_ContactPhotoDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kCaption = 1258;
constexpr int kFrame = 7703;
constexpr int kChange = 7700;
constexpr int kDelete = 7701;

QImage PhotoImage(const plat::Bitmap& bitmap) {
  const bool alpha = bitmap.Format() == plat::PixelFormat::Argb32;
  // Both formats hold 32 bits a pixel, so a scan line can be written as QRgb values; Format_RGB32
  // ignores the alpha byte and draws opaque.
  QImage image(static_cast<int>(bitmap.Width()), static_cast<int>(bitmap.Height()),
               alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (std::uint32_t x = 0; x < bitmap.Width(); ++x) line[x] = bitmap.PixelArgb(x, y);
  }
  return image;
}

}  // namespace

void DrawContactPhoto(Window& frame, std::string_view base64, int type, bool hasFurtherTexts) {
  auto* label = qobject_cast<QLabel*>(frame.widget());
  // A frame that is no QLabel is left undrawn.
  if (label == nullptr) return;
  const ShownPhoto shown = ReadContactPhoto(base64, type, hasFurtherTexts);
  if (shown.state != PhotoState::Picture) {
    label->setPixmap(QPixmap());
    label->setText(ToQString(nuvedition::GetEditionTexts().SubstituteString(PhotoStateText(shown.state))));
    return;
  }
  const QSize room = label->size();
  QPixmap canvas(room);
  canvas.fill(label->palette().color(QPalette::Window));
  QPainter painter(&canvas);
  painter.setPen(Qt::black);
  // The pen adds one pixel at the right and the bottom, so the rectangle is one less than the room
  // to keep the border inside.
  painter.drawRect(0, 0, room.width() - 1, room.height() - 1);
  const QImage image = PhotoImage(*shown.bitmap);
  const QSize inner(room.width() - 2, room.height() - 2);
  // A label of 102 by 82 leaves 100 by 80 inside; a picture of 200 by 100 becomes 100 by 50 and is
  // drawn at (1, 16). Smaller pictures are enlarged the same way.
  const QSize fitted = image.size().scaled(inner, Qt::KeepAspectRatio);
  const QPoint at(1 + (inner.width() - fitted.width()) / 2, 1 + (inner.height() - fitted.height()) / 2);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(at, fitted), image);
  painter.end();
  // The text goes first: QLabel shows either text or pixmap, and setting the text afterwards would
  // remove the picture.
  label->setText(QString());
  label->setPixmap(canvas);
}

CContactPhotoDlg::CContactPhotoDlg(CContact& contact, const ContactPhoneFormat& phone, Window* parent)
    : Dialog(UiTemplate<Ui::ContactPhotoDlg>(7702), parent), contact_(contact), phone_(phone) {
  messageMap().OnCommand(kChange, [this] { OnChange(); });
  messageMap().OnCommand(kDelete, [this] { OnDelete(); });
}

bool CContactPhotoDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  base64_ = contact_.GetPhoto();
  type_ = contact_.GetPhotoType();
  reference_ = contact_.GetText(ContactField::PhotoReference);
  picture_ = contact_.GetText(ContactField::PhonePicture);
  SetDlgItemText(kCaption, "Photo associated with contact " + contact_.GetFullName());
  GetDlgItem(kChange)->EnableWindow(phone_.photosEditable && !phone_.smsOnly);
  GetDlgItem(kDelete)->EnableWindow(phone_.photosEditable && !phone_.smsOnly);
  Show();
  return true;
}

void CContactPhotoDlg::Show() {
  // Either reference text makes an empty photo read as CannotBeShown instead of NoPhoto.
  DrawContactPhoto(*GetDlgItem(kFrame), base64_, type_, !reference_.empty() || !picture_.empty());
}

void CContactPhotoDlg::OnChange() {
  FileDialog dialog(true, kPhotoFileFilter, this);
  if (dialog.DoModal() != IDOK) return;
  // The current photo goes whatever the file turns out to be.
  base64_.clear();
  type_ = -1;
  reference_.clear();
  picture_.clear();
  const std::optional<ChosenPhoto> photo = LoadPhotoFile(dialog.GetPathName(), phone_.maxPhotoWidth, phone_.maxPhotoHeight);
  // On failure the copies stay cleared, so OK would then store no photo.
  if (photo) {
    base64_ = photo->base64;
    type_ = photo->type;
  } else {
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(),
                                PhotoLimitMessage(phone_.maxPhotoWidth, phone_.maxPhotoHeight), MB_ICONEXCLAMATION);
  }
  Show();
}

void CContactPhotoDlg::OnDelete() {
  base64_.clear();
  type_ = -1;
  reference_.clear();
  picture_.clear();
  Show();
}

// After a change or a deletion the two texts are empty, so saving also clears the contact's old
// references.
void CContactPhotoDlg::OnOK() {
  contact_.SetPhoto(base64_, type_);
  contact_.SetText(ContactField::PhotoReference, reference_);
  contact_.SetText(ContactField::PhonePicture, picture_);
  EndDialog(IDOK);
}

}  // namespace dravinsel
