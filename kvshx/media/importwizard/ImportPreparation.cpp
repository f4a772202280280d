// The preparation pass: one item per posted message, each turned into the
// work, source copy, transfer and (for pictures) preview files of the cache.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/picture/ImageWriter.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/image/Decoders.h"
#include "platform/image/Draw.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"
#include "platform/ui/UiTypes.h"

namespace kvshx {
namespace {

// What a picture file may claim before it is decoded: the decoders' own
// bounds; the bitmap allocation limit then refuses what memory cannot hold.
constexpr std::size_t kPictureMaxBytes = 256u << 20;
// Bound for each side, handed to the decoder together with the byte limit.
constexpr std::uint32_t kPictureMaxSide = 65535;
// A picture above this resolution in both directions gets a preview marked with this one instead.
constexpr float kPreviewDpi = 96.0f;
// A phone that lists no picture sizes: a landscape work picture and a
// preview of a small handset's screen.
constexpr CResolution kNoListWorkLimit{1280, 960};
// Portrait, unlike the work limit above.
constexpr CResolution kNoListPreviewLimit{240, 320};

// Replaces an existing target and reports failure as false; with the error_code form a file system
// error does not throw into the message handler.
bool CopyInFolder(const std::u16string& from, const std::u16string& to) {
  std::error_code ec;
  return std::filesystem::copy_file(ShellPath(from), ShellPath(to), std::filesystem::copy_options::overwrite_existing,
                                    ec);
}

// Failures are ignored and a missing file is no error, so callers may name files that were perhaps
// never made.
void RemoveInFolder(std::initializer_list<const std::u16string*> paths) {
  std::error_code ec;
  for (const std::u16string* path : paths) std::filesystem::remove(ShellPath(*path), ec);
}

// The size starts at 0, and PrepareSound treats 0 as a failed conversion, not as a small file.
std::uint32_t SizeOf(const std::u16string& path) {
  std::uint32_t size = 0;
  GetFileSizeByName(path, &size);
  return size;
}

// The extension the new files get: the target one for a file to convert.
std::u16string UsedExtension(const CImportItem& item) {
  return item.m_bMustConvert != 0 ? item.m_szTargetExtension : item.m_szExtension;
}

// Reads the whole file into memory and decodes it; null stands for every failure, whether the file
// cannot be opened, is empty or too long, or is not a picture within the limits.
std::unique_ptr<plat::Bitmap> DecodePictureFile(const std::u16string& path) {
  std::ifstream in(ShellPath(path), std::ios::binary);
  if (!in) return nullptr;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  // Tested before the buffer is allocated. A failed tellg gives -1 and is caught here too.
  if (length <= 0 || std::uint64_t(length) > kPictureMaxBytes) return nullptr;
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return nullptr;
  plat::DecodeLimits limits;
  limits.maxBytes = kPictureMaxBytes;
  limits.maxWidth = kPictureMaxSide;
  limits.maxHeight = kPictureMaxSide;
  // WBMP has no signature: its name tells it, as it told the phone's format.
  std::string extension = ShellPath(path).extension().string();
  // Lower-cased first, so ".WBMP" is recognised as well.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  limits.allowWbmp = extension == ".wbmp";
  plat::DecodedImage decoded = plat::DecodeImage(bytes, limits);
  if (decoded.status != plat::DecodeStatus::Ok) return nullptr;
  // The bitmap is a member of a local object, which a plain return would not move, so the move has
  // to be written out.
  return std::move(decoded.bitmap);
}

// The source drawn over opaque white at `size`, at the resolution given.
std::unique_ptr<plat::Bitmap> DrawFitted(const plat::Bitmap& source, CResolution size, float dpiX, float dpiY) {
  auto image = plat::Bitmap::Create(std::uint32_t(size.width), std::uint32_t(size.height), plat::PixelFormat::Argb32);
  if (!image) return nullptr;
  (void)image->SetResolution(dpiX, dpiY);
  // Filled first, so that transparent parts of the source come out white.
  if (plat::FillRect(*image, {0, 0, size.width, size.height}, 0xFFFFFFFFu) != plat::ImageStatus::Ok) return nullptr;
  plat::DrawOptions options;
  options.interpolation = plat::InterpolationMode::HighQualityBilinear;
  // Mirrors the source at its edges, so that interpolation there does not mix in anything from
  // outside the picture.
  options.wrap = plat::WrapMode::TileFlipXY;
  if (plat::DrawImage(*image, {0, 0, size.width, size.height}, source,
                      {0, 0, float(source.Width()), float(source.Height())}, options) != plat::ImageStatus::Ok)
    return nullptr;
  return image;
}

// The item now names the new files of its key.
void TakePreparedFiles(CImportItem& item, const std::u16string& key, const std::u16string& extension,
                       std::uint32_t size) {
  // Called as the last step of a sound or picture, since from here on the item refers to the new
  // files. Until then m_szWorkName still names the old work file that the pass reads from.
  item.m_szKey = key;
  item.m_szWorkName = u"W" + key + extension;
  item.m_szSourceName = u"O" + key + extension;
  item.m_nFileSize = std::int32_t(size);
  // PrepareItem passes over items with this flag, so a second pass does not make their files
  // again.
  item.m_bPrepared = 1;
  item.m_bEdited = 1;
  item.m_szExtension = extension;
}

}  // namespace

// Handles one item and posts the message for the next, so other messages get their turn in
// between. With three items the indexes 0, 1 and 2 are handled and the last one ends the pass. An
// empty list ends it at once: index 0 is not below 0, and 1 is not either.
void CDropWizard::PrepareItem(std::size_t index) {
  // A message still queued when the wizard closes does nothing and posts no successor, which ends
  // the chain.
  if (m_bClosed) return;
  if (m_pUi) m_pUi->StepWaitDialog();
  // Counted again for each message, so the index is tested against the list as it is now.
  const std::size_t n = FileCount();
  if (index < n) {
    CImportItem& item = *(*m_pImportList)[index];
    if (item.m_bAccepted != 0 && item.m_bPrepared == 0) {
      switch (item.m_nCategory) {
        case kImportVideo: PrepareVideo(item); break;
        case kImportSound: PrepareSound(item); break;
        case kImportPicture: PreparePicture(item); break;
        default: break;
      }
    }
  }
  if (index + 1 < n) {
    (void)plat::PostMessage(m_hPassWnd, WM_DW_PREPARE_ITEM, plat::WParam(index + 1), 0);
  } else {
    EndPass();
  }
}

// The flag is set before EndWizard, so a preparation message handled during or after it returns at
// once.
void CDropWizard::EndPass() {
  m_bClosed = true;
  EndWizard(1);
}

// Keeps the item's key and makes only the transfer file from the existing work file. The item
// counts as prepared exactly when that copy succeeds.
void CDropWizard::PrepareVideo(CImportItem& item) {
  const std::u16string extension = UsedExtension(item);
  const std::u16string work = item.m_szFolder + u"W" + item.m_szKey + extension;
  const std::u16string transfer = item.m_szFolder + u"T" + item.m_szKey + extension;
  item.m_bPrepared = CopyInFolder(work, transfer) ? 1 : 0;
}

// Makes a new work file under a fresh key, by conversion or by copy, and compares its size with
// the phone's limit. Only then does the item take the new names. A file that was not made or is
// too large loses its accepted mark.
void CDropWizard::PrepareSound(CImportItem& item) {
  // The length is in bytes and includes the terminator: a name of 9 characters gives 2 * (9 + 1) =
  // 20.
  const CDeviceCaps caps(m_szPhoneName.c_str(), 2 * (m_szPhoneName.size() + 1));
  const std::u16string extension = UsedExtension(item);
  // The key is new because the current work file is the input while the new one is being written.
  const std::u16string key = MakeNewKey(item.m_szFolder, extension);
  const std::u16string work = item.m_szFolder + u"W" + key + extension;
  const std::u16string source = item.m_szFolder + u"O" + key + extension;
  const std::u16string transfer = item.m_szFolder + u"T" + key + extension;
  const std::u16string current = item.m_szFolder + item.m_szWorkName;

  bool made = false;
  if (item.m_bMustConvert != 0) {
    CMediaConvert convert(MediaConvertContext::FromApplication());
    convert.deviceKey = m_szPhoneName;
    // Only the result 1 counts as success. The selection's start and end go along, so the new file
    // can hold just the chosen part.
    made = convert.Convert(nullptr, false, current.c_str(), work.c_str(), item.m_EncoderSettings,
                           item.m_llSelectionStart, item.m_llSelectionEnd, item.m_llLength) == 1;
    if (!made) {
      Message(importtext::kConversionError, current, plat::ui::MB_ICONERROR);
      LogError("CDropWizard::OnNeedConversion Erreur Conversion %s", plat::WideToUtf8(current).c_str());
      LogError("en %s", plat::WideToUtf8(work).c_str());
    }
  } else {
    made = CopyInFolder(current, work);
  }
  if (!made) {
    item.m_bAccepted = 0;
    return;
  }

  const std::uint32_t size = SizeOf(work);
  std::int64_t limit = item.m_nMaxSize;
  // The phone's own limit for this extension goes before the one stored in the item.
  if (CFormatAnswer format; caps.GetFormatByExtension(extension, format)) limit = format.format.maxFileSize;
  // A file exactly as large as the limit is still taken; an empty one is not.
  if (size > 0 && std::int64_t(size) <= limit) {
    if (!CopyInFolder(work, source)) {
      RemoveInFolder({&work});
      return;
    }
    if (!CopyInFolder(work, transfer))
      LogError("Erreur copie %s vers fichier Transfert %s", plat::WideToUtf8(work).c_str(),
               plat::WideToUtf8(transfer).c_str());
    TakePreparedFiles(item, key, extension, size);
    return;
  }
  // What this pass made of a file the phone cannot take goes again.
  RemoveInFolder({&work});
  item.m_bAccepted = 0;
  // A size above 0 means the limit was the reason, shown in whole units of 1024 bytes: 2,000,000
  // is shown as 1953. A negative limit is shown as 0.
  if (size > 0) {
    Message(importtext::kTooLargeForPhone, plat::Utf8ToWide(std::to_string(std::max<std::int64_t>(0, limit) / 1024)),
            plat::ui::MB_ICONEXCLAMATION);
  } else {
    Message(importtext::kConversionError, item.m_szTitle, plat::ui::MB_ICONEXCLAMATION);
  }
}

// Decodes the current work file and writes the new work, transfer, source and preview files under
// a fresh key. The item takes the new names at the very end; failures on the way return before
// that.
void CDropWizard::PreparePicture(CImportItem& item) {
  if (item.m_bMustConvert != 0) {
    CFormatAnswer format;
    if (m_pCaps && m_pCaps->GetFormatByCode(kImportPicture, format)) {
      // The target extension must be set before UsedExtension is asked below, since it names all
      // four new files.
      item.m_szTargetExtension = std::u16string(format.format.extensions.data());
      item.m_szExtension = item.m_szTargetExtension;
      item.m_nMaxSize = format.format.maxFileSize;
      item.m_nFormatId = format.format.formatCode;
    } else {
      item.m_bAccepted = 0;
      item.m_bPrepared = 0;
    }
  }
  const std::u16string extension = UsedExtension(item);
  const std::u16string key = MakeNewKey(item.m_szFolder, extension);
  const std::u16string work = item.m_szFolder + u"W" + key + extension;
  const std::u16string source = item.m_szFolder + u"O" + key + extension;
  const std::u16string transfer = item.m_szFolder + u"T" + key + extension;
  const std::u16string preview = item.m_szFolder + u"M" + key + extension;
  const std::u16string current = item.m_szFolder + item.m_szWorkName;

  const CDevice* device = FindDetectedDevice(m_szPhoneName);
  // Also catches the refusal just above, where the phone names no picture format to convert to.
  if (item.m_bAccepted == 0 || device == nullptr || !m_pCaps) return;
  const std::unique_ptr<plat::Bitmap> picture = DecodePictureFile(current);
  if (!picture) {
    // A file that is no picture (or one too large to hold) is dropped with its message.
    item.m_bAccepted = 0;
    Message(importtext::kConversionError, current, plat::ui::MB_ICONEXCLAMATION);
    return;
  }

  // The phone's first and second picture sizes; one default pair for a phone that lists none.
  const auto isSize = [](CResolution r) { return r.width >= 1 && r.height >= 1; };
  // The defaults stand only if nothing below replaces them. Entries 1 and 2 of the phone's sizes
  // come first, entry 0 stands in for either that has a side below 1, and the default for an
  // unusable entry 0.
  CResolution workLimit = kNoListWorkLimit, previewLimit = kNoListPreviewLimit;
  if (device->GetResolutionCount() > 0) {
    const CResolution first = m_pCaps->Resolution(0);
    workLimit = m_pCaps->Resolution(1);
    previewLimit = m_pCaps->Resolution(2);
    if (!isSize(workLimit)) workLimit = isSize(first) ? first : kNoListWorkLimit;
    if (!isSize(previewLimit)) previewLimit = isSize(first) ? first : kNoListPreviewLimit;
  }
  // The format's own picture sides go before the phone's sizes, but only for the work picture; the
  // preview limit stays.
  if (CFormatAnswer format; m_pCaps->GetFormatByExtension(extension, format)) {
    // A record without picture sides (0 × 0) sets no size: taken as it
    // stands it would shrink every picture to one pixel.
    if (const CResolution sides{format.format.maxWidth, format.format.maxHeight}; isSize(sides)) workLimit = sides;
    item.m_nMaxSize = format.format.maxFileSize;
  }

  const CResolution size{std::int32_t(picture->Width()), std::int32_t(picture->Height())};
  const float dpiX = picture->HorizontalResolution(), dpiY = picture->VerticalResolution();
  // Drawn even when the file is going to be copied unchanged, because the preview is made from
  // this image.
  const std::unique_ptr<plat::Bitmap> workImage = DrawFitted(*picture, FitPictureInto(size, workLimit), dpiX, dpiY);
  if (!workImage) {
    item.m_bAccepted = 0;
    Message(importtext::kConversionError, current, plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  // Both sides must fit. For a limit of 240 × 320, a picture of 200 × 150 that needs no conversion
  // is copied byte for byte, while one of 3000 × 2000 is drawn smaller and encoded again.
  const bool fits = size.width <= workLimit.width && size.height <= workLimit.height;
  // Clamped before the cast, as a negative limit would turn into a huge unsigned one. The value 0
  // never counts as exceeded below.
  const std::uint32_t maxBytes = std::uint32_t(std::max(0, item.m_nMaxSize));
  bool written = false;
  if (fits && item.m_bMustConvert == 0) {
    written = CopyInFolder(current, work);
  } else {
    CImageWriter writer(work);
    written = writer.SaveAs(workImage.get(), dpiX, dpiY, maxBytes);
  }
  if (!written) {
    // Stored nowhere: the phone would never get it, so the user is told.
    const std::uint32_t left = SizeOf(work);
    // The size was read just before, as it decides which message is shown and is gone with the
    // file.
    RemoveInFolder({&work});
    item.m_bAccepted = 0;
    if (maxBytes != 0 && left > maxBytes) {
      Message(importtext::kTooLargeForPhone, plat::Utf8ToWide(std::to_string(maxBytes / 1024)),
              plat::ui::MB_ICONEXCLAMATION);
    } else {
      Message(importtext::kConversionError, current, plat::ui::MB_ICONEXCLAMATION);
    }
    return;
  }
  const std::uint32_t workSize = SizeOf(work);
  // If either copy fails, all three files go, so no partial set stays in the folder.
  if (!CopyInFolder(work, transfer) || !CopyInFolder(work, source)) {
    RemoveInFolder({&work, &transfer, &source});
    return;
  }

  // Scaled from the work image and not from the original, so there are usually far fewer pixels to
  // read.
  const CResolution previewSize = FitPictureInto(
      {std::int32_t(workImage->Width()), std::int32_t(workImage->Height())}, previewLimit);
  // Both directions must be above 96: 300 × 300 becomes 96 × 96, while 300 × 72 is kept as it is.
  const bool highDpi = dpiX > kPreviewDpi && dpiY > kPreviewDpi;
  const std::unique_ptr<plat::Bitmap> previewImage =
      DrawFitted(*workImage, previewSize, highDpi ? kPreviewDpi : dpiX, highDpi ? kPreviewDpi : dpiY);
  // A format that is not enabled gets no preview file, and the item is still taken as prepared.
  if (m_pCaps->IsFormatEnabled(item.m_nFormatId, u"")) {
    CImageWriter writer(preview);
    // The null test comes first, since the picture's resolution is read in the same condition.
    if (!previewImage || !writer.SaveAs(previewImage.get(), previewImage->HorizontalResolution(),
                                        previewImage->VerticalResolution(), 0)) {
      RemoveInFolder({&work, &transfer, &source, &preview});
      return;
    }
  }
  TakePreparedFiles(item, key, extension, workSize);
}

}  // namespace kvshx
