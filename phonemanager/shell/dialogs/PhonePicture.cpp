/*
 * Finds, loads and paints the picture of a phone model. Select asks the index file for a file
 * name, confines it to the program's folder and loads it into dib_, falling back to the built-in
 * bitmap when any of these steps gives nothing. Attach puts an event filter on a control, and that
 * filter calls Draw at each paint, so a later Select or Clear needs only Repaint to show its
 * effect. The control owns the filter while painter_ watches it, so either side can be destroyed
 * first.
 */
#include "phonemanager/shell/dialogs/PhonePicture.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/shell/dialogs/DibPainter.h"
#include "phonemanager/shell/settings/ProgramFolder.h"
#include "platform/files/Confinement.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

namespace dravinsel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogoIndexName = "logo.inf";
constexpr std::string_view kLogoDefault = "Default";

// Paints an owner-drawn control of a template with its picture.
class PhonePicturePaintFilter final : public QObject {
 public:
  // The control is the filter's parent and deletes it with itself; the picture is held by
  // reference only.
  PhonePicturePaintFilter(QWidget& target, CPhonePicture& picture) : QObject(&target), picture_(picture) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QPainter painter(widget);
    plat::ui::DeviceContext dc(painter);
    picture_.Draw(dc, plat::ui::Rect{0, 0, widget->width(), widget->height()});
    // Returning true ends the event here, so the control's own painting cannot cover the picture.
    return true;
  }

 private:
  CPhonePicture& picture_;
};

}  // namespace

// The search is case-sensitive and the order decides: "TCL Jackson" gives "TCL", while "tcl" comes
// back unchanged.
std::string LogoSectionFor(std::string_view manufacturer) {
  if (manufacturer.find("TCL") != std::string_view::npos) return "TCL";
  if (manufacturer.find("Jackson") != std::string_view::npos) return "Jackson";
  return std::string(manufacturer);
}

std::string FindLogoFile(CIniFile& index, std::string_view manufacturer, std::string_view model) {
  std::string file;
  const std::string maker = plat::Trim(manufacturer, " ");
  if (!maker.empty()) {
    const std::string section = LogoSectionFor(maker);
    const std::string name = plat::Trim(model, " ");
    // The lookup goes from narrow to wide: the model in the maker's section, then that section's
    // "Default", then "Default" in section "Default". An empty value counts as not found, and
    // without a maker the model is ignored.
    if (!name.empty()) file = index.GetString(section, name, "", IniLookup::Contained);
    if (file.empty()) file = index.GetString(section, kLogoDefault, "");
  }
  if (file.empty()) file = index.GetString(kLogoDefault, kLogoDefault, "");
  return file;
}

CPhonePicture::CPhonePicture() : CPhonePicture(ProgramFilesFolder()) {}

CPhonePicture::CPhonePicture(fs::path folder) : folder_(std::move(folder)), indexPath_(folder_ / kLogoIndexName) {
  // Two empty texts lead straight to the general default, so a new object already has its picture
  // chosen.
  Select({}, {});
}

CPhonePicture::~CPhonePicture() {
  // The control may outlive the picture (a dialog destroyed later): it then
  // paints nothing of ours.
  delete painter_.data();
}

void CPhonePicture::Select(std::string_view manufacturer, std::string_view model) {
  CIniFile index(indexPath_);
  std::string file;
  if (index.Open(false)) {
    file = FindLogoFile(index, manufacturer, model);
    index.Close();
  }
  // The value comes from a file: it names a picture inside the program's
  // folder or none.
  const plat::ConfinedPath confined =
      file.empty() ? plat::ConfinedPath{{}, plat::err::FileNotFound, {}} : plat::ConfineToFolder(folder_, file);
  // A file that is already shown is not read again; paths are compared without regard to case.
  // After Clear, dib_ is invalid, so even the same file is loaded anew.
  if (!confined) {
    UseBuiltIn();
  } else if (builtIn_ || !dib_.IsValid() ||
             plat::AnsiCompareNoCase(loadedPath_.string(), confined.path.string()) != 0) {
    if (LoadPictureFile(confined.path)) {
      loadedPath_ = confined.path;
      builtIn_ = false;
      dib_.FindTransparentIndex(kTransparent);
    } else {
      UseBuiltIn();
    }
  }
  Repaint();
}

void CPhonePicture::Repaint() {
  // painter_ becomes null by itself when the control deletes the filter, so a vanished control is
  // skipped.
  if (painter_ != nullptr) {
    if (auto* widget = qobject_cast<QWidget*>(painter_->parent())) widget->update();
  }
}

bool CPhonePicture::LoadPictureFile(const fs::path& path) {
  if (dib_.LoadFile(path)) return true;
  // Pictures other than ".bmp" files go through the user-interface layer's
  // readers.
  QImage image;
  if (!image.load(QString::fromStdString(path.string()))) return false;
  return dib_.FromBitmap(BitmapSourceOf(image));
}

void CPhonePicture::UseBuiltIn() {
  // Forgetting the path and setting builtIn_ makes the next Select try its file again, even one
  // that has just failed.
  loadedPath_.clear();
  builtIn_ = true;
  const QImage image = plat::ui::LoadBitmapResource(kBuiltInPicture);
  if (image.isNull() || !dib_.FromBitmap(BitmapSourceOf(image))) {
    dib_.Reset();
    return;
  }
  dib_.FindTransparentIndex(kTransparent);
}

void CPhonePicture::Clear() {
  dib_.Reset();
  loadedPath_.clear();
  builtIn_ = false;
  Repaint();
}

void CPhonePicture::Draw(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) {
  // The background is filled even without a picture, so Clear leaves a plain face instead of the
  // old image.
  dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  if (!dib_.IsValid()) return;
  CDibPainter canvas(dc);
  const DibRect area{rect.left, rect.top, rect.right, rect.bottom};
  (void)dib_.DrawCentered(canvas, &area);
}

void CPhonePicture::Attach(plat::ui::Window& control) {
  QWidget* widget = control.widget();
  if (widget == nullptr) return;
  // Only one control is served at a time: deleting the old filter detaches the picture from the
  // earlier control.
  delete painter_.data();
  auto* filter = new PhonePicturePaintFilter(*widget, *this);
  widget->installEventFilter(filter);
  painter_ = filter;
  widget->update();
}

}  // namespace dravinsel
