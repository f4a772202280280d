#pragma once
// CColorSettingsDlg: the picture editor's colour settings (template 524,
// "Réglages des couleurs"): four trackbars (brightness, contrast,
// saturation, gamma), a value text beside each, a preview of the crop
// buffer recomputed with the colour-adjustment transform at every move, and
// "Appliquer" (1), "Annuler" (2) and "Neutre" (1043, every trackbar back to
// its default). DoModal gives the button that ended it; the values are those
// of the last computation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/image/Bitmap.h"
#include "platform/ui/Dialog.h"

namespace kvshx {

// One row of the trackbar table.
struct ColorSliderRow {
  int trackbarId;
  int valueTextId;
  int low, high, defaultPosition;
  float factor;
  int decimals;
};

class CColorSettingsDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 524;
  static constexpr int kBrightness = 1034, kContrast = 1037, kSaturation = 1041, kGamma = 1040;
  static constexpr int kNeutral = 1043, kPreviewArea = 1021;

  explicit CColorSettingsDlg(plat::ui::Window* parent = nullptr);
  // Its template, in the language in use when it is built.
  [[nodiscard]] static plat::ui::DialogTemplate Template();
  ~CColorSettingsDlg() override;

  // The working copy: a 32-bit ARGB clone of the whole picture; the
  // rectangle (left, top, right, bottom) is the part previewed.
  void SetSourcePicture(const plat::Bitmap& picture, int left, int top, int right, int bottom);
  void SetImages(const plat::Bitmap* background, const plat::Bitmap* header, const plat::Bitmap* logo);

  float brightness = 0.0f;
  float contrast = 0.0f;
  float saturation = 0.0f;
  float gamma = 0.0f;

  // Position × factor of a trackbar of the dialog; 0 for an id not in the table.
  [[nodiscard]] static float GetSliderValue(plat::ui::Window& dialog, int trackbarId);
  // Default position × factor: 0, 1, 1, 1.
  [[nodiscard]] static float GetSliderDefault(int trackbarId);
  [[nodiscard]] static const ColorSliderRow* FindSliderRow(int trackbarId);
  // The value text of a trackbar's value: "%0.*f" with the row's decimals.
  [[nodiscard]] static std::string FormatSliderValue(int trackbarId, float value);
  // The preview area's size for a source rectangle: the rectangle's aspect
  // within the area.
  [[nodiscard]] static plat::ui::Size PreviewAreaFor(int rectWidth, int rectHeight, int areaWidth, int areaHeight);

  // The preview, recomputed from the trackbars.
  void Compute();
  [[nodiscard]] const plat::Bitmap* GetAdjustedImage() const { return adjusted_.get(); }

 protected:
  bool OnInitDialog() override;
  bool OnEraseBackground(plat::ui::DeviceContext& dc) override;

 private:
  void OnSliderMoved(int trackbarId);
  void OnNeutral();
  void SetToDefaults();
  void WriteValueText(int trackbarId);
  void RedrawPreview();

  std::unique_ptr<plat::Bitmap> adjusted_;
  std::unique_ptr<plat::Bitmap> working_;
  plat::ImageRect sourceRect_;  // x, y, width, height of (left, top, right, bottom)
  const plat::Bitmap* background_ = nullptr;
  const plat::Bitmap* header_ = nullptr;
  const plat::Bitmap* logo_ = nullptr;
};

}  // namespace kvshx
