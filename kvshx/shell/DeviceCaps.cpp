/*
 * Holds a copy of one phone's capabilities and judges media files against it: taken, to be
 * converted, or refused with a reason. IsFormatSupported chooses a format record by the file's
 * extension, then passes it to JudgePicture, JudgeVideo or JudgeSound, which settle status and
 * reason. Pictures are measured with Qt or from a WBMP header, while sounds and videos are
 * described by an installed probe. The device lookup and that probe are process-wide hooks sharing
 * one mutex; each is copied under the lock and called after its release. The remaining queries
 * walk the same copied tables.
 */
#include "kvshx/shell/DeviceCaps.h"

#include <QImageReader>
#include <QString>
#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>

#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/image/Decoders.h"

namespace kvshx {
namespace {

constexpr std::int32_t kCategoryPictures = 1, kCategorySounds = 2, kCategoryVideos = 8;
// These three tables turn the indexes of a CSoundFormat into real values: rateIndex 3 is 22050,
// sampleSizeIndex 2 is 16 bits, channelIndex 1 is two channels. Their order must match those
// indexes.
constexpr std::uint32_t kSampleRates[] = {8000, 11025, 16000, 22050, 44100};
constexpr std::uint32_t kSampleSizes[] = {4, 8, 16};
constexpr std::uint32_t kChannelCounts[] = {1, 2};

// One mutex guards both hooks. As a function's static it is built on first use, so a hook can be
// set even while other statics are being initialised.
std::mutex& DeviceLookupLock() {
  static std::mutex lock;
  return lock;
}
// Returns a reference to the shared hook, so callers hold DeviceLookupLock for as long as they
// touch it.
DeviceLookup& CurrentDeviceLookup() {
  static DeviceLookup lookup;
  return lookup;
}
MediaFileProbe& CurrentMediaFileProbe() {
  static MediaFileProbe probe;
  return probe;
}

// The probe runs on a copy, outside the lock, so a slow probe does not hold up other threads and
// one that sets a hook itself does not deadlock. Having no probe gives false, just as a failing
// probe does.
bool AskMediaFileProbe(std::u16string_view path, CMediaFileFacts& facts) {
  MediaFileProbe probe;
  {
    std::lock_guard<std::mutex> guard(DeviceLookupLock());
    probe = CurrentMediaFileProbe();
  }
  return probe && probe(path, facts);
}

// Little-endian values of a media information block; 0 past its end.
std::uint32_t BlockLe32(const std::vector<std::uint8_t>& block, std::size_t at) {
  // A value that fits only in part counts as past the end: offset 4 in a 7-byte block gives 0.
  // Callers that must tell a real 0 from a missing value check the size themselves.
  if (block.size() < at + 4) return 0;
  return std::uint32_t(block[at]) | std::uint32_t(block[at + 1]) << 8 | std::uint32_t(block[at + 2]) << 16 |
         std::uint32_t(block[at + 3]) << 24;
}
std::uint32_t BlockLe16(const std::vector<std::uint8_t>& block, std::size_t at) {
  if (block.size() < at + 2) return 0;
  return std::uint32_t(block[at]) | std::uint32_t(block[at + 1]) << 8;
}

// Only the first `count` entries are searched; otherwise the zeros in unused slots would match a
// value of 0. A negative count searches nothing, and one above N stops at N.
template <std::size_t N>
bool ListHolds(const std::array<std::int32_t, N>& list, std::int32_t count, std::int32_t value) {
  const std::size_t n = std::size_t(std::clamp<std::int32_t>(count, 0, std::int32_t(N)));
  return std::find(list.begin(), list.begin() + std::ptrdiff_t(n), value) != list.begin() + std::ptrdiff_t(n);
}

// A frame within the record's frame sizes (largest first, `count` of them).
bool FrameFits(const CMediaFormat& f, std::uint32_t width, std::uint32_t height) {
  // The first entry gives the upper limits and the last used one the lower, each side tested
  // apart. With 176x144 and 128x96 listed, 150x100 passes although it is not in the list. An empty
  // list admits no frame.
  const std::int32_t count = std::clamp<std::int32_t>(f.frameSizeCount, 0, 10);
  if (count == 0) return false;
  const auto within = [](std::uint32_t v, std::int32_t low, std::int32_t high) {
    return std::int64_t(v) >= low && std::int64_t(v) <= high;
  };
  return within(width, f.frameWidths[std::size_t(count - 1)], f.frameWidths[0]) &&
         within(height, f.frameHeights[std::size_t(count - 1)], f.frameHeights[0]);
}

// Raises only a to z and leaves other characters as they are, so the result does not depend on the
// locale.
std::u16string UpperExtension(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return upper;
}

template <std::size_t N>
std::u16string_view CapsTextOf(const std::array<char16_t, N>& field) {
  const auto end = std::find(field.begin(), field.end(), u'\0');
  return std::u16string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

// The field is cleared before the copy, so the text must not be a view into the same field. Longer
// text is cut to leave a closing zero.
template <std::size_t N>
void SetCapsText(std::array<char16_t, N>& field, std::u16string_view text) {
  field.fill(u'\0');
  std::copy_n(text.data(), std::min(text.size(), N - 1), field.data());
}

// The extension of a path, with its dot, upper case; empty when none.
std::u16string PathExtension(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  const std::size_t dot = path.find_last_of(u'.');
  // A dot before the last slash belongs to a folder name: "a.b/c" has no extension, while
  // "a.b/c.jpg" gives ".JPG".
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return UpperExtension(path.substr(dot));
}

// The pixel size a WBMP file's header gives, for a file named .WBMP.
std::optional<QSize> WbmpSize(std::u16string_view path) {
  // The name is tested first because a WBMP header has no signature that would tell it from other
  // data.
  if (PathExtension(path) != u".WBMP") return std::nullopt;
  std::ifstream in(ShellPath(path), std::ios::binary);
  std::array<std::uint8_t, 16> head{};
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // Only the bytes really read are passed on: a file shorter than 16 bytes gives its own length,
  // and one that did not open gives none.
  const std::optional<plat::ImageHeaderInfo> info =
      plat::ReadImageHeader(std::span<const std::uint8_t>(head.data(), std::size_t(in.gcount())), true);
  if (!info || info->type != plat::ImageFileType::Wbmp) return std::nullopt;
  return QSize(int(info->width), int(info->height));
}

// Pictures that may be converted when no record of the phone lists them. Expects the form
// PathExtension gives: upper case, with the dot.
bool IsStillPictureExtension(std::u16string_view upper) {
  for (std::u16string_view still : {u".BMP", u".JPG", u".JPEG", u".PNG", u".GIF", u".TIF", u".TIFF"}) {
    if (upper == still) return true;
  }
  return false;
}

// The range is checked before the table is read, since the index comes from the phone's driver
// data. An index outside the table simply does not match.
template <std::size_t N>
bool IndexGives(std::int32_t index, const std::uint32_t (&table)[N], std::uint32_t value) {
  return index >= 0 && static_cast<std::size_t>(index) < N && table[index] == value;
}

}  // namespace

// Hands back the lookup set before, so a caller can put it back later.
DeviceLookup SetDeviceLookup(DeviceLookup lookup) {
  std::lock_guard<std::mutex> guard(DeviceLookupLock());
  return std::exchange(CurrentDeviceLookup(), std::move(lookup));
}

bool ProbeMediaFile(std::u16string_view path, CMediaFileFacts& facts) { return AskMediaFileProbe(path, facts); }

MediaFileProbe SetMediaFileProbe(MediaFileProbe probe) {
  std::lock_guard<std::mutex> guard(DeviceLookupLock());
  return std::exchange(CurrentMediaFileProbe(), std::move(probe));
}

// The device remains the lookup's: the caller gets a plain pointer and no ownership. An empty name
// gives null without calling the lookup.
const CDevice* FindDetectedDevice(std::u16string_view screenName) {
  if (screenName.empty()) return nullptr;
  DeviceLookup lookup;
  {
    std::lock_guard<std::mutex> guard(DeviceLookupLock());
    lookup = CurrentDeviceLookup();
  }
  return lookup ? lookup(screenName) : nullptr;
}

// Compares whole entries and is case-sensitive, so callers pass upper case. ".JPG;.JPEG" holds
// ".JPEG" but not ".JP".
bool ExtensionListHas(std::u16string_view list, std::u16string_view extension) {
  if (extension.empty()) return false;
  std::size_t start = 0;
  while (start <= list.size()) {
    // With no further semicolon, find gives npos and min turns that into the list's end. For
    // ".JPG;.JPEG" the pieces are 0 to 4 and 5 to 10; start then becomes 11 and the loop ends.
    const std::size_t end = std::min(list.find(u';', start), list.size());
    if (list.substr(start, end - start) == extension) return true;
    start = end + 1;
  }
  return false;
}

// The size is in bytes, and the search for the zero stays inside it, so the buffer need not be
// terminated. A null buffer counts as an empty name. A name the lookup does not know is still
// stored, but no capabilities are copied.
CDeviceCaps::CDeviceCaps(const char16_t* screenName, std::size_t bytes) {
  const std::size_t units = screenName != nullptr ? bytes / sizeof(char16_t) : 0;
  std::u16string_view name(screenName != nullptr ? screenName : u"", 0);
  if (units > 0) name = std::u16string_view(screenName, std::find(screenName, screenName + units, u'\0') - screenName);
  SetCapsText(m_szScreenName, name);
  if (name.empty()) return;
  DeviceLookup lookup;
  {
    std::lock_guard<std::mutex> guard(DeviceLookupLock());
    lookup = CurrentDeviceLookup();
  }
  if (const CDevice* device = lookup ? lookup(name) : nullptr; device != nullptr) CopyFrom(*device);
}

CDeviceCaps::CDeviceCaps(const CDevice* device) {
  if (device == nullptr) return;
  SetCapsText(m_szScreenName, device->GetScreenName());
  CopyFrom(*device);
}

// Everything but m_pDevice is copied by value, so later changes to the device do not reach these
// tables. m_pDevice is only an address, so the device must live as long as it is used.
void CDeviceCaps::CopyFrom(const CDevice& device) {
  m_pDevice = &device;
  m_nDriverValue = device.GetDriverValue();
  m_WallpaperSize = device.GetWallpaperSize();
  m_ScreenSize = device.GetScreenSize();
  m_ScreenOrigin = device.GetScreenOrigin();
  m_szPictureFile = std::u16string(device.GetPictureFile());
  m_nResolutionCount = device.GetResolutionCount();
  // The whole table: the kinds stand at their own indexes, past the count.
  for (int kind = 0; kind < kDeviceResolutions; ++kind) m_Resolutions[std::size_t(kind)] = device.GetResolution(kind);
  // Limiting the count to the table also means that each index passed below is valid for the
  // device's getter, so its result can be ignored.
  m_nSoundFormatCount = std::min(device.GetSoundFormatCount(), kMaxDeviceFormats);
  for (int i = 0; i < m_nSoundFormatCount; ++i) (void)device.GetSoundFormat(i, m_SoundFormats[std::size_t(i)]);
  m_nFormatCount = std::min(device.GetFormatCount(), kMaxDeviceFormats);
  for (int i = 0; i < m_nFormatCount; ++i) (void)device.GetMediaFormat(i, m_Formats[std::size_t(i)]);
}

CResolution CDeviceCaps::Resolution(int kind) const {
  if (kind < 0 || kind >= kDeviceResolutions) return m_Resolutions[0];
  return m_Resolutions[std::size_t(kind)];
}

// The argument is a category, not a formatCode. The record marked as default wins wherever it
// stands; without one, the category's first record is taken. The answer keeps only the first
// extension, so ".JPG;.JPEG" becomes ".JPG". The reason is left as the caller had it.
bool CDeviceCaps::GetFormatByCode(std::int32_t category, CFormatAnswer& out) const {
  out.status = kFormatRefused;
  const CMediaFormat* found = nullptr;
  for (int i = 0; i < m_nFormatCount; ++i) {
    const CMediaFormat& format = m_Formats[std::size_t(i)];
    if (format.category != category) continue;
    if (format.isDefault == 1) {
      found = &format;
      break;
    }
    if (found == nullptr) found = &format;
  }
  if (found == nullptr) return false;
  out.format = *found;
  out.status = kFormatAccepted;
  const std::u16string_view list = CapsTextOf(out.format.extensions);
  // Needs its own string: list is a view into the very field that SetCapsText clears before
  // copying.
  const std::u16string first(list.substr(0, list.find(u';')));
  SetCapsText(out.format.extensions, first);
  return true;
}

// Takes the first record that lists the extension, whatever its category, and narrows the answer's
// list to that one extension. The extension must include its dot.
bool CDeviceCaps::GetFormatByExtension(std::u16string_view extension, CFormatAnswer& out) const {
  const std::u16string upper = UpperExtension(extension);
  out.status = kFormatRefused;
  out.reason = kReasonNone;
  for (int i = 0; i < m_nFormatCount; ++i) {
    const CMediaFormat& format = m_Formats[std::size_t(i)];
    if (!ExtensionListHas(CapsTextOf(format.extensions), upper)) continue;
    out.format = format;
    SetCapsText(out.format.extensions, upper);
    out.status = kFormatAccepted;
    return true;
  }
  return false;
}

// The first record listing the extension is taken, except for .GIF, where animated and still files
// need different records. The extension is not raised here, so it must come in upper case. The
// result points into m_Formats.
const CMediaFormat* CDeviceCaps::MatchExtension(std::u16string_view extension, bool animatedGif) const {
  for (int i = 0; i < m_nFormatCount; ++i) {
    const CMediaFormat& format = m_Formats[std::size_t(i)];
    if (!ExtensionListHas(CapsTextOf(format.extensions), extension)) continue;
    if (extension == u".GIF") {
      const bool animatedRecord = format.formatCode == 14 && format.videoCodecs[0] == 205 && format.category == kCategoryVideos;
      const bool stillRecord = format.formatCode == 104 && format.videoCodecs[0] == 203 && format.category == kCategoryPictures;
      // Goes on instead of giving up, since a later record may list .GIF for the right kind. If
      // none does, IsFormatSupported treats the file as a picture to convert.
      if (animatedGif ? !animatedRecord : !stillRecord) continue;
    }
    return &format;
  }
  return nullptr;
}

// True means that `out` holds a record and a judgement, not that the phone takes the file: the
// status may still be refused. False means that no record fits and no conversion is on offer.
bool CDeviceCaps::IsFormatSupported(std::u16string_view path, CFormatAnswer& out) const {
  out.status = kFormatRefused;
  out.reason = kReasonNone;
  if (m_nFormatCount == 0) return false;
  const std::u16string extension = PathExtension(path);
  std::uint32_t fileSize = 0;
  GetFileSizeByName(path, &fileSize);
  // Only a .GIF is opened here to look for animation; other names skip that cost.
  const bool animatedGif = extension == u".GIF" && IsAnimatedPicture(path);
  bool toConvert = false;
  if (const CMediaFormat* match = MatchExtension(extension, animatedGif); match != nullptr) {
    out.format = *match;
    SetCapsText(out.format.extensions, extension);
    out.status = kFormatAccepted;
  } else if (IsStillPictureExtension(extension)) {
    // An unlisted still picture is measured against the phone's default picture record, the target
    // of the conversion. The convert status must be set afterwards, as GetFormatByCode sets
    // accepted.
    if (!GetFormatByCode(kCategoryPictures, out)) return false;
    out.status = kFormatConvert;
    toConvert = true;
  } else {
    return false;
  }
  // A separate answer keeps the chosen record from being overwritten. Only the default's first
  // extension is taken from it: a listed .PNG whose category default is ".JPG;.JPEG" gets .JPG as
  // its target.
  CFormatAnswer byDefault;
  if (GetFormatByCode(out.format.category, byDefault)) SetCapsText(out.format.targetExtension, CapsTextOf(byDefault.format.extensions));
  switch (out.format.category) {
    case kCategoryPictures: JudgePicture(path, fileSize, toConvert, out); break;
    case kCategoryVideos: JudgeVideo(path, fileSize, out); break;
    case kCategorySounds: JudgeSound(path, fileSize, out); break;
    // A record of another category keeps the accepted status from the match.
    default: break;
  }
  return true;
}

// Starts from the status the caller set, and later checks override earlier ones. Too large a width
// or height alone changes only the reason, not the status; the file size, animation and a needed
// conversion change both.
void CDeviceCaps::JudgePicture(std::u16string_view path, std::uint32_t fileSize, bool toConvert, CFormatAnswer& out) const {
  QImageReader reader(QString::fromUtf16(path.data(), qsizetype(path.size())));
  // The content decides the decoder, so a PNG file named .jpg is still measured.
  reader.setDecideFormatFromContent(true);
  // Qt reads WBMP only through an image plugin many desktops lack, while the
  // wizard decodes it itself: its header gives the size.
  const std::optional<QSize> wbmp = reader.canRead() ? std::nullopt : WbmpSize(path);
  if (!reader.canRead() && !wbmp) {
    out.status = kFormatRefused;
    out.reason = kReasonCannotOpen;
    return;
  }
  QSize size = wbmp ? *wbmp : reader.size();
  if (!size.isValid()) {
    // The header did not tell: the picture must at least load.
    const QImage picture = reader.read();
    if (picture.isNull()) {
      out.status = kFormatRefused;
      out.reason = kReasonCannotOpen;
      return;
    }
    size = picture.size();
  }
  const CMediaFormat& f = out.format;
  // Reached by a picture with a zero side. Two format codes are then judged by file size alone;
  // the others are refused.
  if (size.width() <= 0 || size.height() <= 0) {
    if (f.formatCode == 107 || f.formatCode == 108) {
      const bool fits = fileSize <= std::uint32_t(f.maxFileSize);
      out.status = fits ? kFormatAcceptedAsIs : kFormatRefused;
      out.reason = fits ? kReasonNone : kReasonTooLarge;
    } else {
      out.status = kFormatRefused;
      out.reason = kReasonNotSupported;
    }
    return;
  }
  // A record without picture sides (a WBMP's, an EMS picture's) limits
  // only the file's size.
  const bool wide = f.maxWidth > 0 && size.width() > f.maxWidth;
  const bool high = f.maxHeight > 0 && size.height() > f.maxHeight;
  if (wide && high) {
    out.reason = kReasonTooWideAndHigh;
  } else if (wide) {
    out.reason = kReasonTooWide;
  } else if (high) {
    out.reason = kReasonTooHigh;
  }
  // The file size outranks the sides: its reason replaces one set above. A file of exactly
  // maxFileSize still passes.
  if (fileSize > std::uint32_t(f.maxFileSize)) {
    out.reason = kReasonTooLarge;
    out.status = kFormatConvert;
  }
  // An animated GIF gets here when the phone has no record for animated ones and conversion was
  // chosen. The early return keeps it refused; otherwise the step below would set it back to
  // convert.
  if (PathExtension(path) == u".GIF" && IsAnimatedPicture(path)) {
    out.status = kFormatRefused;
    out.reason = kReasonNotSupported;
    return;
  }
  if (toConvert) {
    out.status = kFormatConvert;
    out.reason = kReasonMustConvert;
  }
}

// Begins as refused, and a file the probe cannot describe stays so without a reason. The file's
// codec is then compared with the record's first sound codec or with the phone's sound format
// table.
void CDeviceCaps::JudgeSound(std::u16string_view path, std::uint32_t fileSize, CFormatAnswer& out) const {
  out.status = kFormatRefused;
  out.reason = kReasonNone;
  CMediaFileFacts facts;
  if (!AskMediaFileProbe(path, facts)) return;
  const CMediaFormat& f = out.format;
  // A negative limit becomes 0 before the cast, where it would turn into a huge number. The test
  // is strict: a file of exactly maxFileSize does not fit, unlike in JudgePicture.
  const bool fits = fileSize < std::uint32_t(std::max(0, f.maxFileSize));
  // Decodable files can still be converted to fit; the others go as they are or not at all.
  const auto byDecoding = [&] {
    if (facts.decodable) {
      out.status = fits ? kFormatAccepted : kFormatConvert;
    } else {
      out.status = fits ? kFormatAcceptedAsIs : kFormatRefused;
    }
    out.reason = fits ? kReasonNone : kReasonTooLarge;
  };
  const auto asItIs = [&] {
    out.status = fits ? kFormatAcceptedAsIs : kFormatRefused;
    out.reason = fits ? kReasonNone : kReasonTooLarge;
  };
  // A file that is neither supported nor decodable keeps the refused status and the reason set
  // before the switch.
  const auto unlessConverted = [&](bool supported) {
    if (supported) {
      byDecoding();
    } else if (facts.decodable) {
      out.status = kFormatConvert;
      out.reason = kReasonMustConvert;
    }
  };
  const std::int32_t own = f.soundCodecs[0];
  // Set in advance, so a case below whose conditions fail can simply break and leave the file
  // refused as not supported.
  out.reason = kReasonNotSupported;
  // Without stream information the record alone decides: two pairs of format code and codec pass
  // if the size fits, and the rest stay refused.
  if (!facts.hasInfo) {
    if ((f.formatCode == 23 && own == 40) || (f.formatCode == 24 && own == 41)) asItIs();
    return;
  }
  const std::vector<std::uint8_t>& data = facts.audioData;
  const std::int32_t codec = std::int32_t(facts.audioCodec);
  switch (codec) {
    case 20:
      if (!data.empty() && own == 20) byDecoding();
      break;
    case 22:
    case 24:
      if (own == codec) byDecoding();
      break;
    case 26: case 27: case 28: case 29: case 30: case 31:
      // The block gives the rate in bytes 0 to 3, the bits in 4 and 5 and the channels in 6 and 7.
      // A shorter block leaves the file refused instead of comparing zeros.
      if (data.size() >= 8)
        unlessConverted(IsSoundFormatSupported(1, codec, BlockLe32(data, 0), BlockLe16(data, 4), BlockLe16(data, 6)));
      break;
    case 32:
      // Here the rate stands at offset 4. Bits and channels are passed as 0 because the kind 6
      // branch compares only the rate.
      if (data.size() >= 8) unlessConverted(IsSoundFormatSupported(6, codec, BlockLe32(data, 4), 0, 0));
      break;
    case 33:
      if (own == 33 && ListHolds(f.midiValues, f.midiValueCount, std::int32_t(BlockLe16(data, 0)))) asItIs();
      break;
    case 34:
    case 37: {
      const std::int32_t first = std::int32_t(BlockLe16(data, 0)), second = std::int32_t(BlockLe16(data, 2));
      bool paired = false;
      // Both numbers must match at the same index: with pairs 1/0 and 2/1 listed, 1/1 is not
      // taken.
      for (int i = 0; i < std::clamp(f.pairCount, 0, 10) && !paired; ++i)
        paired = f.pairFirst[std::size_t(i)] == first && f.pairSecond[std::size_t(i)] == second;
      // The size is tested as well, because a short block reads as 0/0 and could match a listed
      // pair of zeros.
      if (own == codec && data.size() >= 4 && paired) asItIs();
      break;
    }
    case 35: asItIs(); break;
    default: break;
  }
}

// Videos are never marked for conversion here: they go as they are or are refused.
void CDeviceCaps::JudgeVideo(std::u16string_view path, std::uint32_t fileSize, CFormatAnswer& out) const {
  out.status = kFormatRefused;
  out.reason = kReasonNone;
  CMediaFileFacts facts;
  if (!AskMediaFileProbe(path, facts)) return;
  const CMediaFormat& f = out.format;
  // The size is judged before the streams, so a clip that is too large gets that reason even if
  // its codecs would not be taken either. A size equal to the limit is too large.
  if (fileSize >= std::uint32_t(std::max(0, f.maxFileSize))) {
    out.reason = kReasonTooLarge;
    return;
  }
  out.reason = kReasonNotSupported;
  const auto asItIs = [&] {
    out.status = kFormatAcceptedAsIs;
    out.reason = kReasonNone;
  };
  if (facts.hasInfo) {
    const std::int32_t sound = std::int32_t(facts.audioCodec), video = std::int32_t(facts.videoCodec);
    const std::vector<std::uint8_t>& data = facts.videoData;
    const bool soundTaken = sound >= 20 && sound <= 25 && ListHolds(f.soundCodecs, f.soundCodecCount, sound);
    bool videoTaken = false;
    if ((video == 16 || video == 18) && ListHolds(f.videoCodecs, f.videoCodecCount, video)) {
      // The frame size starts at byte 0 for codec 16 and at byte 4 for codec 18. The height comes
      // first and the width two bytes later, hence the swapped offsets in the call.
      const std::size_t at = video == 16 ? 0 : 4;
      videoTaken = data.size() >= at + 4 && FrameFits(f, BlockLe16(data, at + 2), BlockLe16(data, at));
    }
    // Every stream the clip holds must be one the phone plays: a phone sent
    // a clip whose sound it takes but whose pictures it cannot show (or the
    // other way round) plays it wrongly or not at all.
    const bool hasSound = sound != 0, hasVideo = facts.hasVideo || video != 0;
    // A silent clip passes on its video alone and a clip without pictures on its sound alone, but
    // one with neither is refused. Sound 20 with video 17 fails even if the sound is listed, since
    // only videos 16 and 18 can be taken.
    if ((hasSound || hasVideo) && (!hasSound || soundTaken) && (!hasVideo || videoTaken)) asItIs();
    return;
  }
  // The same pair MatchExtension asks for with an animated GIF. Only the upper limits, those of
  // the first frame size, apply; an unreadable size gets the same reason as one that is too big.
  if (f.formatCode == 14 && f.videoCodecs[0] == 205) {
    QImageReader reader(QString::fromUtf16(path.data(), qsizetype(path.size())));
    const QSize size = reader.size();
    if (size.isValid() && size.width() <= f.frameWidths[0] && size.height() <= f.frameHeights[0]) {
      asItIs();
    } else {
      out.reason = kReasonTooWideAndHigh;
    }
    return;
  }
  const std::int32_t first = f.videoCodecs[0];
  // With no stream information these pairs pass on the record alone, the size having been checked
  // above.
  if ((f.formatCode == 12 && first == 36) || (f.formatCode == 21 && first == 38) || (f.formatCode == 22 && first == 39) ||
      (f.formatCode == 109 && first == 42))
    asItIs();
}

// Needs one table entry that matches in full. For kind 1 with codecs 26 to 30, rate 16000 with 16
// bits and one channel needs the indexes 2, 2 and 0. Codec 31, and kind 6 with codec 32, compare
// only the rate; other combinations are not supported.
bool CDeviceCaps::IsSoundFormatSupported(int kind, std::int32_t codec, std::uint32_t rate, std::uint32_t bits,
                                         std::uint32_t channels) const {
  bool supported = false;
  LogVerbose("CDevice::IsFormatSupported()  NbSound=%d", m_nSoundFormatCount);
  for (int i = 0; i < m_nSoundFormatCount && !supported; ++i) {
    const CSoundFormat& sound = m_SoundFormats[std::size_t(i)];
    if (sound.codec != codec) continue;
    if (kind == 1 && codec >= 26 && codec <= 30) {
      supported = IndexGives(sound.rateIndex, kSampleRates, rate) && IndexGives(sound.sampleSizeIndex, kSampleSizes, bits) &&
                  IndexGives(sound.channelIndex, kChannelCounts, channels);
    } else if (kind == 1 && codec == 31) {
      supported = IndexGives(sound.rateIndex, kSampleRates, rate);
    } else if (kind == 6 && codec == 32) {
      supported = IndexGives(sound.rateIndex, kSampleRates, rate);
    }
  }
  LogVerbose("CDevice::IsFormatSupported()=%d", supported ? 1 : 0);
  return supported;
}

bool CDeviceCaps::Get_Best_FormatSound(std::uint32_t encoder, std::uint32_t& rate, std::uint32_t& bits,
                                       std::uint32_t& channels) const {
  LogVerbose("CDevice::Get_Best_FormatSound()  dwEncoderID=%ld", static_cast<long>(encoder));
  const std::int32_t codec = encoder == 8 ? 26 : (encoder == 16 ? 27 : -1);
  if (codec < 0) return false;
  const CSoundFormat* best = nullptr;
  // The zero floor keeps out an entry with a negative index, which is why the check after the loop
  // tests only the upper ends.
  CSoundFormat floor{};
  for (int i = 0; i < m_nSoundFormatCount; ++i) {
    const CSoundFormat& sound = m_SoundFormats[std::size_t(i)];
    if (sound.codec != codec) continue;
    const CSoundFormat& than = best != nullptr ? *best : floor;
    // An entry replaces the best only if none of its three indexes is lower. After 22050 Hz, 8
    // bits, mono, an entry of 44100, 8, mono wins, but one of 44100, 4, stereo does not. Among
    // equals the last one stays.
    if (sound.rateIndex >= than.rateIndex && sound.sampleSizeIndex >= than.sampleSizeIndex &&
        sound.channelIndex >= than.channelIndex)
      best = &sound;
  }
  // The caller's own values stay when nothing matched, and for an index past the tables.
  if (best == nullptr || best->rateIndex > 4 || best->sampleSizeIndex > 2 || best->channelIndex > 1) return false;
  rate = kSampleRates[best->rateIndex];
  bits = kSampleSizes[best->sampleSizeIndex];
  channels = kChannelCounts[best->channelIndex];
  return true;
}

// Unlike IsSoundFormatSupported, this accepts rate indexes only up to 3, so 44100 is not supported
// here even if the phone lists it. An encoder other than 8 or 16 gives codec -1, and the loop does
// not run.
bool CDeviceCaps::IsFormatSoundSupported(std::uint32_t encoder, std::uint32_t rate, std::uint32_t bits,
                                         std::uint32_t channels) const {
  const std::int32_t codec = encoder == 8 ? 26 : (encoder == 16 ? 27 : -1);
  bool supported = false;
  LogVerbose("CDevice::IsFormatSoundSupported()  NbSound=%d", m_nSoundFormatCount);
  for (int i = 0; i < m_nSoundFormatCount && !supported && codec > 0; ++i) {
    const CSoundFormat& sound = m_SoundFormats[std::size_t(i)];
    supported = sound.codec == codec && sound.rateIndex >= 0 && sound.rateIndex <= 3 &&
                kSampleRates[sound.rateIndex] == rate && IndexGives(sound.sampleSizeIndex, kSampleSizes, bits) &&
                IndexGives(sound.channelIndex, kChannelCounts, channels);
  }
  LogVerbose("CDevice::IsFormatSoundSupported()=%d", supported ? 1 : 0);
  return supported;
}

bool CDeviceCaps::HasAdpcmSoundFormat() const {
  for (int i = 0; i < m_nSoundFormatCount; ++i) {
    if (m_SoundFormats[std::size_t(i)].codec == 27) return true;
  }
  return false;
}

// Looks only at enabled picture records. A nonzero code decides alone; the extension counts only
// when the code is 0 and the extension is not empty.
bool CDeviceCaps::IsFormatEnabled(std::int32_t code, std::u16string_view extension) const {
  const std::u16string upper = UpperExtension(extension);
  for (int i = 0; i < m_nFormatCount; ++i) {
    const CMediaFormat& format = m_Formats[std::size_t(i)];
    if (format.category != kCategoryPictures || format.enabled == 0) continue;
    if (code == 0 && !upper.empty() ? ExtensionListHas(CapsTextOf(format.extensions), upper) : format.formatCode == code)
      return true;
  }
  return false;
}

// True only when the phone lists the given extension nowhere and a shorter spelling exists, as
// with .JPEG to .JPG. Otherwise the target is left unchanged.
bool CDeviceCaps::GetTargetExtension(std::u16string_view extension, std::u16string& target) const {
  const std::u16string upper = UpperExtension(extension);
  for (int i = 0; i < m_nFormatCount; ++i) {
    if (ExtensionListHas(CapsTextOf(m_Formats[std::size_t(i)].extensions), upper)) return false;
  }
  if (upper == u".MIDI") {
    target = u".MID";
    return true;
  }
  if (upper == u".JPEG") {
    target = u".JPG";
    return true;
  }
  return false;
}

// Made for walking: start at 0 and pass each result back as the next index until -1. With
// categories 1, 2, 1 and a search for 1, the results are 1, 3 and -1. The extensions are untouched
// on -1, and a start above 27 ends the walk.
int CDeviceCaps::NextFormat(std::int32_t category, int index, std::u16string& extensions) const {
  if (index < 0 || index > 27 || index >= m_nFormatCount) return -1;
  for (int i = index; i < m_nFormatCount; ++i) {
    const CMediaFormat& format = m_Formats[std::size_t(i)];
    if (format.category != category) continue;
    extensions = std::u16string(CapsTextOf(format.extensions));
    return i + 1;
  }
  return -1;
}

int CDeviceCaps::GetNextPictureFormat(int index, std::u16string& extensions) const {
  return NextFormat(kCategoryPictures, index, extensions);
}
int CDeviceCaps::GetNextSoundFormat(int index, std::u16string& extensions) const {
  return NextFormat(kCategorySounds, index, extensions);
}
int CDeviceCaps::GetNextVideoFormat(int index, std::u16string& extensions) const {
  return NextFormat(kCategoryVideos, index, extensions);
}

// A nonzero codec decides alone, so codec 32 gives false even with .WAV; the extension is read
// only when the codec is 0.
bool CDeviceCaps::IsStillImageOrWave(std::u16string_view extension, std::int32_t codec) {
  if (codec != 0) return codec == 26 || codec == 27;
  const std::u16string upper = UpperExtension(extension);
  for (std::u16string_view still : {u".BMP", u".GIF", u".PNG", u".JPG", u".JPEG", u".WAV"}) {
    if (upper == still) return true;
  }
  return false;
}

bool CDeviceCaps::IsStillImageOrWaveOrMp3(std::u16string_view extension, std::int32_t codec) {
  if (codec != 0) return codec == 26 || codec == 27 || codec == 32;
  // The codec is 0 by now, and passing 0 makes the shared test go by extension.
  return IsStillImageOrWave(extension, 0) || UpperExtension(extension) == u".MP3";
}

// A file that cannot be read, or whose frame count Qt cannot tell, counts as not animated.
bool CDeviceCaps::IsAnimatedPicture(std::u16string_view path) {
  QImageReader reader(QString::fromUtf16(path.data(), qsizetype(path.size())));
  reader.setDecideFormatFromContent(true);
  return reader.canRead() && reader.imageCount() > 1;
}

// Indexes 0 to 15 become 1 to 16, which leaves 0 free to mean out of range.
std::int32_t CDeviceCaps::FormatIdentifier(int index) { return index >= 0 && index < 16 ? index + 1 : 0; }

CCodecRow CDeviceCaps::CodecRow(int index) {
  static constexpr CCodecRow kRows[] = {{1, 16, 9751}, {1, 18, 9750}, {2, 20, 9702}, {2, 22, 9700}, {2, 24, 9701},
                                        {2, 26, 9703}, {2, 27, 9704}, {2, 28, 9707}, {2, 29, 9708}, {2, 30, 9706},
                                        {2, 31, 9705}, {2, 32, 9711}, {2, 33, 9709}, {2, 34, 9710}};
  // The bound must follow the number of rows above: index 13 gives the last one, and 14 or a
  // negative index gives an empty row.
  return index >= 0 && index < 14 ? kRows[index] : CCodecRow{};
}

}  // namespace kvshx
