// The application context's interface resources: the icon lists, the
// header marks and the 36 interface pictures.
#include <span>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/files/FileContent.h"
#include "platform/image/Decoders.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {
namespace {

// Two sources feed one decoder here: the extension's own resource module supplies the icons and
// header marks, and the resource folder on disk supplies the interface pictures. The order of this
// table fixes the icon indexes, so an icon that cannot be loaded is replaced by a grey box.
// Interface pictures sit in numbered slots instead, and one that is missing is simply a null slot.
// The functions that fill a list or the slots empty it first, so they can be called again. A
// single missing interface picture leaves m_bImagesLoaded false, though the pictures that did load
// stay available.
constexpr std::array<std::uint32_t, 28> kIconResources{543, 101, 103, 104, 542, 541, 540, 549, 550, 571,
                                                        552, 553, 554, 555, 556, 570, 589, 591, 592, 593,
                                                        594, 595, 596, 597, 598, 599, 604, 600};
constexpr std::uint32_t kHeaderMarksBitmap = 548;
constexpr std::uint32_t kSmallIconSide = 16;
constexpr std::uint32_t kLargeIconSide = 32;
// Opaque, in ARGB order; CreateStateImageList hands it to AddMasked as the mask colour of the
// strip.
constexpr std::uint32_t kMagenta = 0xFFFF00FFu;
// Interface pictures are the installation's own files; anything larger than
// this is not one of them.
constexpr std::size_t kMaxInterfacePictureBytes = 16u << 20;
// The file size alone does not bound the memory used, since a small compressed file can decode to
// a huge bitmap. At four bytes a pixel, 8192 by 8192 is already 256 MB.
constexpr std::uint32_t kMaxInterfacePictureSide = 8192;

std::unique_ptr<plat::Bitmap> DecodePicture(std::span<const std::uint8_t> bytes) {
  // Both loaders end here, so the limits hold for the module's resources as well as for files on
  // disk.
  plat::DecodeLimits limits;
  limits.maxBytes = kMaxInterfacePictureBytes;
  limits.maxWidth = kMaxInterfacePictureSide;
  limits.maxHeight = kMaxInterfacePictureSide;
  plat::DecodedImage decoded = plat::DecodeImage(bytes, limits);
  return decoded.status == plat::DecodeStatus::Ok ? std::move(decoded.bitmap) : nullptr;
}

// Null means the same to the caller whether the module is not set, has no such picture, or holds
// bytes that do not decode.
std::unique_ptr<plat::Bitmap> DecodeResourcePicture(const CResourceModule* module, std::uint32_t id) {
  if (module == nullptr) return nullptr;
  const std::optional<std::string> bytes = module->LoadPicture(id);
  if (!bytes) return nullptr;
  return DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

// A grey box that keeps a missing icon's place, so the indexes of the
// icons after it stay those the folders and files ask for.
std::unique_ptr<plat::Bitmap> PlaceholderIcon() {
  auto picture = plat::Bitmap::Create(kLargeIconSide, kLargeIconSide, plat::PixelFormat::Argb32);
  if (!picture) return nullptr;
  for (std::uint32_t y = 0; y < kLargeIconSide; ++y) {
    for (std::uint32_t x = 0; x < kLargeIconSide; ++x) {
      // The border is two pixels wide: on a side of 32, positions 0, 1, 30 and 31 are opaque grey.
      // The inside has alpha 0x40, about a quarter opaque.
      const bool border = x < 2 || y < 2 || x >= kLargeIconSide - 2 || y >= kLargeIconSide - 2;
      picture->SetPixelArgb(x, y, border ? 0xFF808080u : 0x40C0C0C0u);
    }
  }
  return picture;
}

}  // namespace

const std::array<std::u16string_view, kInterfaceImageCount>& InterfaceImageFiles() {
  // bandbas.png stands in slots 5 and 6, so the 36 slots name 35 files; that file is loaded twice,
  // and a search by name finds slot 5. A list with too few names would still compile and leave
  // empty names at the end.
  static const std::array<std::u16string_view, kInterfaceImageCount> files{
      u"mat_fond.jpg", u"matfdblu.jpg", u"deg.png",      u"matfdvio.jpg", u"bandhaut.png", u"bandbas.png",
      u"bandbas.png",  u"speaker.png",  u"teskor.png",   u"oem.png",      u"fdvolume.png", u"fdvolumd.png",
      u"cur_volu.png", u"cur_vold.png", u"cur_sele.png", u"cur_seld.png", u"tag_lect.png", u"fdaffich.png",
      u"fdaffimg.png", u"barlect2.png", u"barlct2d.png", u"cur_lect.png", u"cur_lctd.png", u"loupes.png",
      u"btsyncdo.png", u"btsyncdi.png", u"btsync.png",   u"btsyncov.png", u"btmuldow.png", u"btmuldis.png",
      u"btmul.png",    u"btmulove.png", u"btaboudo.png", u"btaboudi.png", u"btabouno.png", u"btabouov.png"};
  return files;
}

std::unique_ptr<plat::Bitmap> CAppDatas::LoadResourcePicture(std::uint32_t id) const {
  return DecodeResourcePicture(m_hInstance, id);
}

void CAppDatas::CreateIconLists() {
  DestroyIconLists();
  m_hSmallIcons.Create(kSmallIconSide, kSmallIconSide, kIconResources.size(), 0);
  m_hLargeIcons.Create(kLargeIconSide, kLargeIconSide, kIconResources.size(), 0);
  for (std::uint32_t id : kIconResources) {
    std::unique_ptr<plat::Bitmap> icon = DecodeResourcePicture(m_hInstance, id);
    if (!icon) {
      LogWarning("CAppDatas::CreateIconLists - icon %u is missing", id);
      icon = PlaceholderIcon();
      // Reached when even the grey box could not be created; the icon is then left out of both
      // lists, which keeps their indexes equal to each other.
      if (!icon) continue;
    }
    (void)m_hSmallIcons.Add(*icon);
    (void)m_hLargeIcons.Add(*icon);
  }
}

void CAppDatas::DestroyIconLists() {
  m_hSmallIcons.Destroy();
  m_hLargeIcons.Destroy();
}

void CAppDatas::CreateStateImageList() {
  DestroyStateImageList();
  m_hStateImages.Create(8, 8, 1, 1);
  // Without the strip the list exists but stays empty.
  if (std::unique_ptr<plat::Bitmap> strip = DecodeResourcePicture(m_hInstance, kHeaderMarksBitmap)) {
    (void)m_hStateImages.AddMasked(*strip, kMagenta);
  }
}

void CAppDatas::DestroyStateImageList() { m_hStateImages.Destroy(); }

std::unique_ptr<plat::Bitmap> CAppDatas::LoadInterfaceImage(std::u16string_view name) {
  // The name is appended as it is, so the resource folder has to end in a separator.
  const std::u16string path = GetResourceFolder() + std::u16string(name);
  if (!FileExists(path, nullptr)) return nullptr;
  const std::filesystem::path file = ShellPath(path);
  std::error_code ec;
  // The size is checked before reading, so an oversized file is not taken into memory. When
  // file_size fails it returns the largest possible value, which this comparison rejects too.
  if (std::filesystem::file_size(file, ec) > kMaxInterfacePictureBytes || ec) return nullptr;
  std::string bytes;
  if (!plat::ReadWholeFile(file, bytes)) return nullptr;
  return DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The context owns the pictures: pointers obtained earlier from GetInterfaceImage or
// GetInterfaceImageAt dangle after this call, and so after LoadBitmapsInterface, which starts with
// it.
void CAppDatas::UnLoadBitmapsInterface() {
  LogVerbose("Begin UnLoadBitmapsInterface");
  for (auto& picture : m_Images) picture.reset();
  m_bImagesLoaded = false;
  LogVerbose("End UnLoadBitmapsInterface");
}

void CAppDatas::LoadBitmapsInterface() {
  LogVerbose("Begin LoadBitmapsInterface");
  UnLoadBitmapsInterface();
  // A missing file does not end the loop, so the log names every missing picture in one pass.
  bool all = true;
  for (int slot = 0; slot < kInterfaceImageCount; ++slot) {
    m_Images[slot] = LoadInterfaceImage(InterfaceImageFiles()[slot]);
    if (!m_Images[slot]) {
      LogWarning("CAppDatas::LoadBitmapsInterface - missing picture %s",
                 plat::WideToUtf8(InterfaceImageFiles()[slot]));
      all = false;
    }
  }
  if (all) {
    m_bImagesLoaded = true;
    LogVerbose("End LoadBitmapsInterface");
    return;
  }
  const std::string text = plat::WideToUtf8(LoadString(kErrorMissingResources));
  LogError("CAppDatas::LoadBitmapsInterface - Err: %s ", text);
  // The view shows the text of what is wrong: resources are missing, the
  // software itself is usable.
  m_nLastErrorId = kErrorMissingResources;
  // The error id and this flag are settled before the message box opens, so code that runs while
  // it is shown sees the final state.
  m_bImagesLoaded = false;
  (void)plat::ui::MessageBox(nullptr, text, kMessageBoxCaption, plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
  LogVerbose("End LoadBitmapsInterface");
}

plat::Bitmap* CAppDatas::GetInterfaceImageAt(int slot) const {
  if (slot < 0 || slot >= kInterfaceImageCount) return nullptr;
  return m_Images[slot].get();
}

plat::Bitmap* CAppDatas::GetInterfaceImage(std::u16string_view file) const {
  for (int slot = 0; slot < kInterfaceImageCount; ++slot) {
    // A known name whose picture did not load gives null, just as an unknown name does.
    if (InterfaceImageFiles()[slot] == file) return m_Images[slot].get();
  }
  return nullptr;
}

}  // namespace kvshx
