#pragma once
// CPhonePicture: the picture of a phone model, as the phone status panel and
// the profile dialogs show it in an owner-drawn button.
//
// The picture is chosen through the index file "logo.inf" of the program's
// folder (the install folder): its sections are manufacturer names plus
// "Default"; in a manufacturer's section a key is a model name (a key that
// the model's name contains matches) and its value a picture file of the
// program's folder; the key "Default" of a section is the picture of that
// maker's other models, and "Default" of section "Default" the picture of
// makers without a section. A manufacturer containing "TCL" or "Jackson"
// uses that section whatever the rest of its name says.
//
// Failure modes: a missing index file, a name found nowhere, a file that
// does not load or a value that would leave the program's folder gives the
// built-in picture (bitmap 140); the failed file is forgotten, so the next
// selection of that model tries it again. Nothing throws.
//
// Threads: main thread only.
#include <QPointer>
#include <filesystem>
#include <string>
#include <string_view>

#include "phonemanager/data/picture/Dib.h"
#include "platform/ui/DeviceContext.h"

namespace plat::ui {
class Window;
}

namespace dravinsel {

class CIniFile;

class CPhonePicture {
 public:
  static constexpr std::uint32_t kBuiltInPicture = 140;
  static constexpr std::uint32_t kTransparent = 0x00FF00FF;  // magenta

  // The program's folder and its logo.inf; chooses the default picture.
  CPhonePicture();
  // Another folder (tests, a second program).
  explicit CPhonePicture(std::filesystem::path folder);
  ~CPhonePicture();
  CPhonePicture(const CPhonePicture&) = delete;
  CPhonePicture& operator=(const CPhonePicture&) = delete;

  // Empty texts count as not given.
  void Select(std::string_view manufacturer, std::string_view model);
  // Nothing is drawn until the next Select.
  void Clear();

  // The file shown now (empty for the built-in picture or none).
  [[nodiscard]] const std::filesystem::path& LoadedPath() const { return loadedPath_; }
  [[nodiscard]] bool IsBuiltIn() const { return builtIn_; }
  [[nodiscard]] bool HasPicture() const { return dib_.IsValid(); }
  [[nodiscard]] const CDib& Picture() const { return dib_; }
  [[nodiscard]] const std::filesystem::path& IndexPath() const { return indexPath_; }

  // Fills the rectangle with the 3D face colour and draws the picture
  // centred on it.
  void Draw(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect);
  // Paints the control (an owner-drawn button of a template) with Draw from
  // now on; the picture must outlive the control's window.
  void Attach(plat::ui::Window& control);

 private:
  void UseBuiltIn();
  void Repaint();
  bool LoadPictureFile(const std::filesystem::path& path);

  std::filesystem::path folder_;
  std::filesystem::path indexPath_;
  std::filesystem::path loadedPath_;
  CDib dib_;
  bool builtIn_ = false;
  // The attached control's paint filter (owned by the control).
  QPointer<QObject> painter_;
};

// The section of logo.inf for a manufacturer (already trimmed): "TCL" or
// "Jackson" when the name contains it, else the name itself.
[[nodiscard]] std::string LogoSectionFor(std::string_view manufacturer);
// The picture file logo.inf gives for a manufacturer and model (both may be
// empty: not given), empty when it gives none.
[[nodiscard]] std::string FindLogoFile(CIniFile& index, std::string_view manufacturer, std::string_view model);

}  // namespace dravinsel
