#include "kvshx/media/picture/editor/PictureHolder.h"

#include "kvshx/media/picture/editor/PictureFileWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/image/Decoders.h"

namespace kvshx {

namespace {

// A picture file larger than this is not one a phone picture is made from.
constexpr std::size_t kMaxPictureFileBytes = std::size_t(256) << 20;
// Each side; the bitmap allocation limit bounds the pixels as a whole.
constexpr std::uint32_t kMaxPictureSide = 65535;

std::unique_ptr<plat::Bitmap> ReadPictureFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxPictureFileBytes) return nullptr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  {
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return nullptr;
  }  // closed here: the file is not held while the picture is edited
  plat::DecodeLimits limits;
  limits.maxBytes = kMaxPictureFileBytes;
  limits.maxWidth = kMaxPictureSide;
  limits.maxHeight = kMaxPictureSide;
  plat::DecodedImage decoded = plat::DecodeImage(bytes, limits);
  if (decoded.status != plat::DecodeStatus::Ok || !decoded.bitmap) return nullptr;
  // The picture as 32-bit ARGB: the decoder's own bitmap when it is one
  // already (a second copy of a 12-megapixel photo is 48 MB written for
  // nothing), a converted copy otherwise.
  std::unique_ptr<plat::Bitmap> argb = std::move(decoded.bitmap);
  if (argb->Format() != plat::PixelFormat::Argb32) argb = argb->ConvertedTo(plat::PixelFormat::Argb32);
  if (!argb) return nullptr;
  // The in-memory copy's resolution is a new bitmap's, not the file's.
  (void)argb->SetResolution(96.0f, 96.0f);
  // Transparency is shown, cropped and written as it looks on white: the
  // canvas, the phone's preview and the saved files then agree.
  ComposeOnWhite(*argb);
  return argb;
}

}  // namespace

plat::DrawOptions PictureDrawOptions() {
  plat::DrawOptions options;
  options.interpolation = plat::InterpolationMode::HighQualityBilinear;
  options.wrap = plat::WrapMode::TileFlipXY;
  return options;
}

CPictureHolder::CPictureHolder() { Reset(); }

CPictureHolder::~CPictureHolder() = default;

void CPictureHolder::Reset() {
  bitmap_.reset();
  picture_ = false;
  hit_ = {};
  offsetX_ = offsetY_ = 0.0f;
  zoom_ = 1.0f;
  drawn_ = {};
  BitmapChanged();
}

bool CPictureHolder::Load(const std::filesystem::path& path) {
  Unload();
  path_ = path;
  bitmap_ = ReadPictureFile(path);
  picture_ = true;
  if (!bitmap_) return false;
  // The in-memory copy's resolution, as a new bitmap has it, not the file's.
  resolutionX_ = bitmap_->HorizontalResolution();
  resolutionY_ = bitmap_->VerticalResolution();
  return true;
}

void CPictureHolder::Unload() {
  bitmap_.reset();
  picture_ = false;
  BitmapChanged();
}

void CPictureHolder::BitmapChanged() {
  reduced_.reset();
  shown_.reset();
  reducedTried_ = false;
}

double CPictureHolder::GetWidth() const { return bitmap_ ? double(bitmap_->Width()) : 0.0; }
double CPictureHolder::GetHeight() const { return bitmap_ ? double(bitmap_->Height()) : 0.0; }
double CPictureHolder::GetZoomedWidth() const { return GetWidth() * zoom_; }
double CPictureHolder::GetZoomedHeight() const { return GetHeight() * zoom_; }

double CPictureHolder::GetAspect() const {
  const double h = GetZoomedHeight();
  return h == 0.0 ? 0.0 : GetZoomedWidth() / h;
}

void CPictureHolder::SetZoom(float zoom) {
  if (zoom != zoom_) BitmapChanged();
  zoom_ = zoom;
}

bool CPictureHolder::HitTest(float px, float py) const {
  return hit_.x <= px && px < hit_.x + hit_.width && hit_.y <= py && py < hit_.y + hit_.height;
}

void CPictureHolder::Pan(float dx, float dy, int /*mode*/, float scale) {
  offsetX_ += dx / scale;
  offsetY_ += dy / scale;
}

void CPictureHolder::Layout(float scale, float /*x*/, float /*y*/, float width, float height) {
  drawn_.width = float(GetZoomedWidth() * scale);
  drawn_.height = float(GetZoomedHeight() * scale);
  drawn_.x = width * 0.5f + scale * offsetX_ - drawn_.width * 0.5f;
  drawn_.y = height * 0.5f + scale * offsetY_ - drawn_.height * 0.5f;
  hit_ = drawn_;
}

const plat::Bitmap* CPictureHolder::GetRenderSource() const {
  if (!bitmap_) return nullptr;
  if (!(zoom_ < 1.0f)) return bitmap_.get();
  if (!reducedTried_) {
    reducedTried_ = true;
    const double w = std::round(GetZoomedWidth()), h = std::round(GetZoomedHeight());
    if (w >= 1.0 && h >= 1.0) {
      auto reduced = plat::Bitmap::Create(std::uint32_t(w), std::uint32_t(h), plat::PixelFormat::Argb32);
      const plat::ImageRectF whole{0, 0, float(bitmap_->Width()), float(bitmap_->Height())};
      if (reduced && plat::DrawImage(*reduced, {0, 0, int(w), int(h)}, *bitmap_, whole, PictureDrawOptions()) ==
                         plat::ImageStatus::Ok)
        reduced_ = std::move(reduced);
    }
  }
  return reduced_ ? reduced_.get() : bitmap_.get();
}

plat::ImageStatus CPictureHolder::Draw(plat::Bitmap& target) const {
  const plat::Bitmap* source = GetRenderSource();
  if (source == nullptr) return target.Fail(plat::ImageStatus::InvalidParameter);
  if (!(drawn_.width > 0.0f) || !(drawn_.height > 0.0f)) return plat::ImageStatus::Ok;  // nothing to show
  const double w = std::round(drawn_.width), h = std::round(drawn_.height);
  const double sw = source->Width(), sh = source->Height();
  // Shown smaller than the render source: drawn from a copy at the shown
  // size, made once per size, at whole pixels, so that a pan repaints
  // without resampling.
  if (w >= 1.0 && h >= 1.0 && w <= sw && h <= sh && (w < sw || h < sh)) {
    if (!shown_ || shown_->Width() != std::uint32_t(w) || shown_->Height() != std::uint32_t(h)) {
      shown_ = plat::Bitmap::Create(std::uint32_t(w), std::uint32_t(h), plat::PixelFormat::Argb32);
      if (shown_ && plat::DrawImage(*shown_, {0, 0, int(w), int(h)}, *source, {0, 0, float(sw), float(sh)},
                                    PictureDrawOptions()) != plat::ImageStatus::Ok)
        shown_.reset();
    }
    if (shown_)
      return plat::DrawImageAt(target, {std::round(drawn_.x), std::round(drawn_.y), float(w), float(h)}, *shown_,
                               {0, 0, float(w), float(h)}, PictureDrawOptions());
  }
  const plat::ImageRectF whole{0, 0, float(sw), float(sh)};
  return plat::DrawImageAt(target, drawn_, *source, whole, PictureDrawOptions());
}

}  // namespace kvshx
