/*
 * Converts pictures to a phone's size, decides which save commands apply to an object, and makes
 * copies of media files for opening or private use. The functions keep no state between calls and
 * report failure through their results: 0, an empty path or a CopyOpenResult. A conversion runs
 * from the phone's box through decoding, fitting and drawing to encoding, and its target is
 * replaced by a rename. The two copying functions write to the final name directly and remove the
 * file again when copying the data fails.
 */
#include "kvshx/media/picture/editor/PreviewFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kvshx/shell/ShellFiles.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/image/Decoders.h"
#include "platform/image/Draw.h"
#include "platform/image/Encoders.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"

namespace kvshx {

namespace {

constexpr std::uint32_t kPreviewLargestSide = 16384;
constexpr int kPreviewJpegQuality = 90;

// The media types of a phone's objects: pictures, sounds, videos.
constexpr std::array<std::u16string_view, 29> kPreviewMediaExtensions = {
    u".JPG", u".JPEG", u".GIF", u".PNG", u".BMP", u".TIF", u".TIFF", u".WBMP", u".WAV", u".MP3",
    u".MID", u".MIDI", u".AMR", u".AWB", u".AAC", u".M4A", u".MMF", u".IMY", u".EMY", u".3GP",
    u".3GPP", u".MP4", u".AVI", u".WMV", u".MPG", u".MPEG", u".SMAF", u".WMA", u".OGG"};

// The case of the extension does not matter. Anything other than PNG and BMP is encoded as JPEG,
// so a target named x.gif receives JPEG data.
std::string PreviewMimeOf(const std::filesystem::path& target) {
  const std::u16string extension = plat::WideUpper(plat::Utf8ToWide(target.extension().string()));
  if (extension == u".PNG") return "image/png";
  if (extension == u".BMP") return "image/bmp";
  return "image/jpeg";
}

// Writes `bytes` beside `target` and renames them over it: an existing
// target stays as it was unless the whole new file is there.
bool ReplacePreviewFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
  // The temporary name is the target's with .part added, such as a.jpg.part, so it lies in the
  // same folder and the rename does not have to cross file systems.
  const std::filesystem::path temp = target.string() + ".part";
  {
    // The enclosing block closes the stream before the rename. The flush before the check brings
    // write errors such as a full disk to light while the target is still untouched.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

}  // namespace

// The box is the third listed resolution. A phone with two entries, or with a zero side in the
// third, gets the default box.
std::pair<int, int> PhonePictureBox(const PreviewPhone& phone) {
  if (phone.resolutions.size() > 2 && phone.resolutions[2].first > 0 && phone.resolutions[2].second > 0)
    return phone.resolutions[2];
  return {kDefaultPhonePictureWidth, kDefaultPhonePictureHeight};
}

// Keeps the proportions and never enlarges. A 1600x1200 picture in a 240x320 box has the scales
// 0.15 and about 0.267; the smaller one wins and gives 240x180.
std::pair<int, int> FitPhonePicture(int width, int height, std::pair<int, int> box) {
  if (width <= box.first && height <= box.second) return {width, height};
  // The side that needs the stronger reduction sets it, so that both fit.
  const double scale = std::min(static_cast<double>(box.first) / width, static_cast<double>(box.second) / height);
  // The tiny addend keeps a product that rounding left just below a whole number from losing a
  // pixel in the cast, and the minimum keeps the result inside the box.
  const int fittedWidth = std::min(box.first, static_cast<int>(width * scale + 1e-9));
  const int fittedHeight = std::min(box.second, static_cast<int>(height * scale + 1e-9));
  // Very flat pictures would otherwise vanish: 5000x2 in a 240-wide box scales to a height of
  // 0.096, which is cut to 0 and raised to 1.
  return {std::max(fittedWidth, 1), std::max(fittedHeight, 1)};
}

// The phone is looked up first, so an unknown screen name gives 0 without the source being opened.
// The target is reached only after decoding, drawing and encoding have all succeeded.
int MakePhonePicture(const IPreviewPhones& phones, std::u16string_view screenName,
                     const std::filesystem::path& source, const std::filesystem::path& target) {
  const std::optional<PreviewPhone> phone = phones.GetDeviceByScreenName(screenName);
  if (!phone) return 0;
  std::ifstream in(source, std::ios::binary);
  if (!in) return 0;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plat::DecodeLimits limits;
  limits.maxWidth = kPreviewLargestSide;
  limits.maxHeight = kPreviewLargestSide;
  const plat::DecodedImage decoded = plat::DecodeImage(bytes, limits);
  if (decoded.status != plat::DecodeStatus::Ok || !decoded.bitmap) return 0;
  const plat::Bitmap& picture = *decoded.bitmap;
  const auto [width, height] = FitPhonePicture(static_cast<int>(picture.Width()), static_cast<int>(picture.Height()),
                                               PhonePictureBox(*phone));
  // FitPhonePicture passes small sizes through unchanged, zero included, so an empty picture has
  // to be stopped here.
  if (width < 1 || height < 1) return 0;
  auto canvas = plat::Bitmap::Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                     plat::PixelFormat::Argb32);
  if (!canvas) return 0;
  // Transparent parts of the source come out white. JPEG has no alpha channel, so the background
  // has to be settled before encoding.
  if (plat::FillRect(*canvas, {0, 0, width, height}, 0xFFFFFFFFu) != plat::ImageStatus::Ok) return 0;
  plat::DrawOptions options;
  options.interpolation = plat::InterpolationMode::HighQualityBilinear;
  // Mirrored wrapping gives the filter picture pixels to read beyond the edges, so the border does
  // not blend with emptiness when the picture is scaled.
  options.wrap = plat::WrapMode::TileFlipXY;
  if (plat::DrawImage(*canvas, {0, 0, width, height}, picture,
                      {0, 0, static_cast<float>(picture.Width()), static_cast<float>(picture.Height())},
                      options) != plat::ImageStatus::Ok)
    return 0;
  plat::EncoderParameters parameters;
  parameters.quality = kPreviewJpegQuality;
  std::vector<std::uint8_t> encoded;
  if (plat::EncodeImage(*canvas, PreviewMimeOf(target), parameters, encoded) != plat::ImageStatus::Ok) return 0;
  return ReplacePreviewFile(target, encoded) ? 1 : 0;
}

// A codec other than 0 decides alone and the extension is then ignored. The extension has to come
// in upper case with its dot: .JPG matches, .jpg and JPG do not.
bool IsStillImageOrWave(std::u16string_view extension, std::uint32_t codec) {
  if (codec != 0) return codec == 26 || codec == 27;
  static constexpr std::array<std::u16string_view, 6> kStill = {u".BMP", u".GIF", u".PNG", u".JPG", u".JPEG", u".WAV"};
  return std::find(kStill.begin(), kStill.end(), extension) != kStill.end();
}

// Accepts what IsStillImageOrWave accepts, plus .MP3 or codec 32. The same upper-case rule holds
// for the extension.
bool IsStillImageOrWaveOrMp3(std::u16string_view extension, std::uint32_t codec) {
  if (codec != 0) return codec == 26 || codec == 27 || codec == 32;
  return extension == u".MP3" || IsStillImageOrWave(extension, 0);
}

// The first four items are present in every result and are only greyed, while the fifth is added
// or left out. For ring.mp3 in mode 0 the item 2049 is disabled, but 2053 can still be enabled
// through exportAllowed.
std::vector<PreviewMenuItem> PreviewSaveMenuItems(const PreviewMenuInput& input) {
  bool imageOrWave = true;
  bool imageWaveOrMp3 = true;
  const std::size_t dot = input.objectScreenName.rfind(u'.');
  // A name without a dot keeps both type flags true, so its type blocks nothing.
  if (dot != std::u16string::npos) {
    const std::u16string extension = plat::WideUpper(std::u16string_view(input.objectScreenName).substr(dot));
    imageOrWave = IsStillImageOrWave(extension, 0);
    imageWaveOrMp3 = IsStillImageOrWaveOrMp3(extension, 0);
  }
  // Modes 1 and 2 need range editing for 2049 and 2053, whatever the extension; even a .WAV loses
  // both without it. The two save-as items do not depend on this flag.
  if (!input.rangeEditing && (input.paneMode == 1 || input.paneMode == 2)) imageWaveOrMp3 = false;
  const bool free = !input.busy;
  std::vector<PreviewMenuItem> items = {
      {2049, 3302, free && input.saveAllowed && imageOrWave && imageWaveOrMp3},
      {2048, 3303, free && input.saveAsAllowed},
      {2053, 3304, free && input.exportAllowed && imageWaveOrMp3},
      {2052, 3301, free && input.saveAsAllowed},
  };
  const std::int32_t* v = input.itemState;  // v[0] is value 1
  // The values at index 1 and 6 play no part. With index 2 and 5 both 3 and index 0, 3 and 4 all 0
  // the item appears; with 2 against 3 it does not. Being busy greys it but does not hide it.
  if (input.storeFlag && v[5] > 0 && v[0] == 0 && v[3] == 0 && v[2] == v[5] && v[4] == 0)
    items.push_back({2054, 3175, free});
  return items;
}

// Takes the extension in any case, but with its dot, because the table entries carry one.
bool IsPhoneMediaExtension(std::u16string_view extension) {
  const std::u16string upper = plat::WideUpper(extension);
  return std::find(kPreviewMediaExtensions.begin(), kPreviewMediaExtensions.end(), upper) !=
         kPreviewMediaExtensions.end();
}

// Refused means that the name, the file type or the target was not acceptable; CopyFailed means
// that the source or the disk did not cooperate. All name checks come before the first file
// access.
CopyOpenResult CopyAndOpen(std::u16string_view objectScreenName, const std::filesystem::path& source,
                           const std::filesystem::path& targetFolder, const DocumentOpener& opener) {
  std::u16string name;
  (void)CleanFileName(objectScreenName, name, 260);
  // No hidden files, and nothing that climbs out of the folder.
  name.erase(0, name.find_first_not_of(u". "));
  // A name made only of dots and spaces is empty by now and is refused below. The part from the
  // last dot decides the type, so song.mp3.sh is judged as .sh.
  const std::size_t dot = name.rfind(u'.');
  if (name.empty() || dot == std::u16string::npos || dot == 0 ||
      !IsPhoneMediaExtension(std::u16string_view(name).substr(dot)))
    return CopyOpenResult::Refused;
  struct stat info {};
  // stat follows links, so a link to a regular file is accepted as a source, and the execute bits
  // tested next are those of the file it leads to.
  if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return CopyOpenResult::CopyFailed;
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return CopyOpenResult::Refused;

  const std::filesystem::path target = targetFolder / plat::WideToUtf8(name);
  // A separator left in the name would make the parent differ from the folder. The comparison is
  // by path elements, so targetFolder has to be passed without a trailing slash.
  if (target.parent_path() != targetFolder) return CopyOpenResult::Refused;
  // An existing file of that name is replaced only when it is a plain file.
  struct stat existing {};
  // lstat looks at the entry itself, so a link under that name is refused rather than followed.
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return CopyOpenResult::Refused;
    std::error_code ec;
    std::filesystem::remove(target, ec);
    if (ec) return CopyOpenResult::CopyFailed;
  }
  {
    std::ifstream in(source, std::ios::binary);
    // O_EXCL requires that the name is free, which is why the old file was removed first; if
    // another entry appears in between, the open fails. Mode 0600 gives the copy no execute bits
    // and no access for others.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!in || fd < 0) {
      if (fd >= 0) ::close(fd);
      return CopyOpenResult::CopyFailed;
    }
    char buffer[65536];
    bool ok = true;
    while (ok && in) {
      in.read(buffer, sizeof buffer);
      const std::streamsize got = in.gcount();
      // write may take fewer bytes than offered, so the rest is offered again from where it
      // stopped: after 4096 of 65536 bytes the next call starts at 4096.
      for (std::streamsize done = 0; ok && done < got;) {
        const ssize_t wrote = ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
        ok = wrote > 0;
        if (ok) done += wrote;
      }
    }
    // close stands first so that it runs even when ok is already false. The eof test tells a
    // source read to its end from one that broke off with a read error.
    ok = ::close(fd) == 0 && ok && in.eof();
    if (!ok) {
      std::error_code ec;
      std::filesystem::remove(target, ec);
      return CopyOpenResult::CopyFailed;
    }
  }
  // The caller's opener takes precedence over the platform's. When opening fails, the finished
  // copy stays in the folder.
  const bool opened = opener ? opener(target.string()) : plat::OpenDocument(target.string());
  return opened ? CopyOpenResult::Opened : CopyOpenResult::OpenFailed;
}

// Gives the path of the new copy, which then belongs to the caller, or an empty path on failure.
std::filesystem::path MakePrivateCopy(const std::filesystem::path& folder, const std::filesystem::path& source,
                                      std::string_view suffix) {
  std::string pattern = (folder / "XXXXXX").string();
  pattern += suffix;
  // Replaces the six X in place, so pattern holds the real name from here on. The suffix length
  // tells where they end: with .jpg the last 4 characters stay as they are.
  const int out = ::mkstemps(pattern.data(), int(suffix.size()));
  if (out < 0) return {};
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    // A result of 0 is the end of the source and leaves ok true; a negative one is a read error
    // and leads to the removal below.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t wrote = ::write(out, buffer + done, std::size_t(got - done));
      ok = wrote > 0;
      if (ok) done += wrote;
    }
  }
  if (in >= 0) ::close(in);
  // A write error may be reported only at close, so its result counts towards success. The call
  // stands first so that the descriptor is released after a failure too.
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(pattern, ec);
    return {};
  }
  return pattern;
}


}  // namespace kvshx
