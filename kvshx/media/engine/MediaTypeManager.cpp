/*
 * Works out how far a media type can be decoded or encoded by matching its filter tables against a
 * snapshot of installed filters. The tables come from virtual getters that are empty here, so a
 * derived class supplies the rows and the queries below read them. CanDecode, CanEncode and
 * IsFullySupported all go through GetSupportLevel, which combines the switches and requirement
 * bits with GetAvailableCodecMask and AreFileFiltersInstalled. Identity, switches and requirements
 * are plain state to be set before asking, since no result is cached.
 */
#include "kvshx/media/engine/MediaTypeManager.h"

#include <algorithm>

#include "kvshx/media/engine/GenericMediaObject.h"
#include "kvshx/media/graph/DSSysDevEnum.h"

namespace kvshx {
namespace {

// Folds only A to Z (65 becomes 97); accented and other letters must match exactly.
char16_t FoldManagerCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

// The snapshot is neither copied nor freed here, so it must outlive the manager. Both switches
// stay off, which means level 0 until SetSwitches is called.
CMediaTypeManager::CMediaTypeManager(const IFilterSnapshot* filters) : filters_(filters) {}

CMediaTypeManager::CMediaTypeManager(const IFilterSnapshot* filters, bool decodeEnabled, bool encodeEnabled,
                                     std::uint32_t kind, std::int32_t type, std::u16string_view extension)
    : filters_(filters), decodeEnabled_(decodeEnabled), encodeEnabled_(encodeEnabled) {
  SetIdentity(kind, type, extension);
}

CMediaTypeManager::~CMediaTypeManager() = default;

void CMediaTypeManager::SetIdentity(std::uint32_t kind, std::int32_t type, std::u16string_view extension) {
  kind_ = kind;
  type_ = type;
  // Clears the old text first: setting "wav" over "midi" would otherwise read back as "wavi".
  std::fill(std::begin(extension_), std::end(extension_), u'\0');
  // At most 9 of the 10 characters are filled, so a terminating zero remains for GetExtension to
  // find; longer extensions are cut.
  std::copy_n(extension.begin(), std::min<std::size_t>(extension.size(), 9), extension_);
}

std::u16string_view CMediaTypeManager::GetExtension() const {
  const auto* end = std::find(std::begin(extension_), std::end(extension_), u'\0');
  return {extension_, static_cast<std::size_t>(end - extension_)};
}

bool CMediaTypeManager::CanDecode() const {
  const int level = GetSupportLevel(kDecoding);
  return level == 1 || level == 2;
}

bool CMediaTypeManager::CanEncode() const {
  const int level = GetSupportLevel(kEncoding);
  return level == 1 || level == 2;
}

bool CMediaTypeManager::IsFullySupported(int direction) const { return GetSupportLevel(direction) == 2; }

bool CMediaTypeManager::AcceptsFile(std::u16string_view path) const {
  const std::u16string_view ext = GetExtension();
  // Keeps the subtraction below from wrapping when the path is shorter than the extension.
  if (path.size() < ext.size()) return false;
  const std::u16string_view tail = path.substr(path.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(), ext.end(),
                    [](char16_t a, char16_t b) { return FoldManagerCase(a) == FoldManagerCase(b); });
}

std::unique_ptr<CMediaObject> CMediaTypeManager::CreateMediaObject(int, nuvgprs::CLogClient* trace) {
  return MakeGenericObject(trace);
}

std::unique_ptr<CMediaObject> CMediaTypeManager::MakeGenericObject(nuvgprs::CLogClient* trace) const {
  return std::make_unique<CZRQ_GenericManager>(filters_, trace, decodeEnabled_, encodeEnabled_, kind_, type_,
                                               GetExtension());
}

// Uses filters_ without a null test, so callers check it first.
bool CMediaTypeManager::FilterUsable(const plat::CLSID& clsid) const {
  return clsid == plat::GUID{} || filters_->IsFilterRegistered(clsid);
}

// Table order is the preference: with two usable encoders for one codec, the earlier row wins.
std::uint32_t CMediaTypeManager::FindEncodingFormat(std::uint32_t codec) const {
  if (filters_ == nullptr) return 0;
  for (const CodecFilterDesc& row : CodecRows())
    if (row.codec == codec && row.hasEncoder != 0 && FilterUsable(row.encoderClsid)) return row.formatId;
  return 0;
}

std::uint32_t CMediaTypeManager::GetEncoderSettingsCount(std::uint32_t) const { return 0; }

std::uint32_t CMediaTypeManager::GetEncoderSettings(std::uint32_t, CEncoderSettings*, std::uint32_t) const {
  return 0;
}

void CMediaTypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view) const { info.Clear(); }

// Being listed is not enough: encoding must also reach level 1 or 2.
bool CMediaTypeManager::SupportsCodec(std::uint32_t codec) const {
  const std::uint32_t* list = GetCodecList();
  const std::uint32_t* end = list + GetCodecListSize();
  if (list == nullptr || std::find(list, end, codec) == end) return false;
  return CanEncode();
}

std::uint32_t CMediaTypeManager::NeedsEncoderSettings(std::uint32_t formatId) const {
  const CodecFilterDesc* row = FindCodecRowByFormat(CodecRows(), formatId);
  return row != nullptr ? row->settingsFlag : 0;
}

// An empty table passes, but a missing snapshot fails.
bool CMediaTypeManager::AreFileFiltersInstalled(int direction) const {
  if (filters_ == nullptr) return false;
  for (const FileFilterDesc& row : FileRows()) {
    // The reader of a family is needed for encoding too.
    const bool checked = direction == kDecoding ? row.forDecoding != 0 : (row.forEncoding != 0 || row.forDecoding != 0);
    if (checked && !FilterUsable(row.clsid)) return false;
  }
  return true;
}

std::uint32_t CMediaTypeManager::GetAvailableCodecMask(int direction) const {
  if (filters_ == nullptr) return 0;
  std::uint32_t videoRows = 0, videoUsable = 0, audioRows = 0, audioUsable = 0;
  for (const CodecFilterDesc& row : CodecRows()) {
    // Rows of any other kind count neither as present nor as usable.
    if (row.kind != 1 && row.kind != 2) continue;
    // A row lacking this direction's filter still adds to the total, so it rules out the "all"
    // bits.
    const bool has = direction == kDecoding ? row.hasDecoder != 0 : row.hasEncoder != 0;
    const bool usable = has && FilterUsable(direction == kDecoding ? row.decoderClsid : row.encoderClsid);
    if (row.kind == 2) {
      ++audioRows;
      if (usable) ++audioUsable;
    } else {
      ++videoRows;
      if (usable) ++videoUsable;
    }
  }
  std::uint32_t mask = 0;
  if (audioUsable > 0) mask |= codecmask::kSomeAudio;
  // With no audio rows, 0 equals 0 and both audio bits are set. One usable video row out of two
  // and no audio gives 0x1 | 0xA = 0xB, or 0xB0 for decoding.
  if (audioUsable == audioRows) mask |= codecmask::kAllAudio;
  if (videoUsable > 0) mask |= codecmask::kSomeVideo;
  if (videoUsable == videoRows) mask |= codecmask::kAllVideo;
  return direction == kDecoding ? mask << 4 : mask;
}

int CMediaTypeManager::GetSupportLevel(int direction) const {
  const bool enabled = direction == kDecoding ? decodeEnabled_ : encodeEnabled_;
  if (!enabled) return 0;
  const std::uint32_t required = direction == kDecoding ? decodeRequirements_ : encodeRequirements_;
  const std::uint32_t available = GetAvailableCodecMask(direction);
  const int shift = direction == kDecoding ? 4 : 0;
  const auto bit = [shift](std::uint32_t encodingBit) { return encodingBit << shift; };
  const auto has = [](std::uint32_t mask, std::uint32_t bits) { return (mask & bits) == bits; };
  bool ok = true;
  if (has(required, bit(0x1)) && !has(available, bit(0x1))) ok = false;
  if (has(required, bit(0x2)) && !has(available, bit(0x2))) ok = false;
  // The "all" masks contain the "some" bit, so has() must match every bit. If decoding requires
  // 0xA0 and only some audio rows are usable, available holds 0x20 and the check fails.
  if (has(required, bit(0x5)) && !has(available, bit(0x5))) ok = false;
  if (has(required, bit(0xA)) && !has(available, bit(0xA))) ok = false;
  if (!AreFileFiltersInstalled(direction)) ok = false;
  // The strict bit is not shifted for decoding; at 0x100 it lies above both directions' codec
  // bits.
  if ((required & codecmask::kStrict) != 0) return ok ? 2 : 0;
  return ok ? 2 : 1;
}

const FileFilterDesc* CMediaTypeManager::FindFileFilter(std::uint32_t role) const {
  return FindFileRowByRole(FileRows(), role);
}

const CodecFilterDesc* CMediaTypeManager::FindCodecBySubtype(const plat::GUID& subtype) const {
  return FindCodecRowBySubtype(CodecRows(), subtype);
}

// Leaves the record untouched when no row matches. A matching row may have no encoder, so check
// the copied hasEncoder.
bool CMediaTypeManager::GetEncoderRecord(std::uint32_t formatId, EncoderFilterDesc& record) const {
  const CodecFilterDesc* row = FindCodecRowByFormat(CodecRows(), formatId);
  if (row == nullptr) return false;
  record = EncoderFilterDesc{row->hasEncoder, row->settingsFlag, row->encoderClsid, row->encoderName};
  return true;
}

}  // namespace kvshx
