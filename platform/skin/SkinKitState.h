#pragma once
// The skin kit's state inside the library: the current skin with its
// pictures as Qt images, the generation that makes old handles stale, and
// the windows it draws. Not for callers outside platform/skin.
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "platform/skin/SkinDescription.h"

namespace plat::skinkit {

struct SkinImages {
  QImage normal;
  QImage doubled;  // null without a double-scale form
};

struct CurrentSkin {
  SkinDescription description;
  std::map<std::string, SkinImages> pictures;
  bool builtIn = false;
};

struct SkinnedWindowRecord {
  QPointer<QWidget> widget;
  std::string section;
  QPalette savedPalette;
  QSize savedSize;
  bool resized = false;
};

struct KitState {
  bool started = false;
  std::uint32_t generation = 1;
  std::unique_ptr<CurrentSkin> skin;
  std::string lastError;
  std::string defaultDialogSkin;
  std::map<QWidget*, SkinnedWindowRecord> windows;
};

KitState& Kit();

// The section (top-level object) of that name in the current skin, or null.
const SkinObjectData* FindSection(std::string_view name);
// The button of a section named by a control id, or null.
const SkinObjectData* FindSectionButton(const SkinObjectData& section, int controlId);
// The picture for drawing on a device of that pixel ratio, or null.
const QImage* PictureFor(const std::string& name, qreal devicePixelRatio);

// The renderer (SkinRenderer.cpp).
// Where a skinned button draws its icon and its text: side by side, the
// icon first, as one group placed by the text's alignment (a box's "OK"
// beside its mark, never under it). Pure.
struct SkinButtonFaces {
  QRect icon;
  QRect text;
  int textFlags = 0;
};
[[nodiscard]] SkinButtonFaces LayOutSkinButton(const QRect& area, const QSize& iconSize, int textWidth, int flags);
bool SkinWidget(QWidget* widget, std::string_view section);
void UnskinWidget(QWidget* widget);
void ReapplyAllWindows();
void UnskinAllWindows();
void InstallRenderer();
void RemoveRenderer();

}  // namespace plat::skinkit
