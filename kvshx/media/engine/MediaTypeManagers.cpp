/*
 * Builds, for each sound or video format, the object that opens a file, the media information read
 * from a path, and the lists of encoder settings a caller may choose from. A manager gets its
 * kind, type number and extension at construction and hands them to the readers, AAC's aside, and
 * to the settings entries it fills. Callers ask for the size of a settings list first, then pass
 * an array of at least that size. AMR and AAC entries come from fixed rate tables, while the WAV
 * lists follow the media types that the audio wrapper filter has in the filter snapshot.
 */
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/BlockBytes.h"

#include <array>
#include <cstring>

#include "kvshx/media/engine/MediaInfoReaders.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "platform/registry/RegKey.h"
#include "platform/sound/WaveFormat.h"
#include "kvshx/media/engine/ClipMediaObject.h"
#include "kvshx/media/engine/WavMediaObject.h"

namespace kvshx {
namespace {


// The position in an AMR table is also the entry's index in the settings list, so inserting or
// reordering a rate renumbers the entries callers see.
constexpr std::array<std::uint32_t, 8> kAmrNbBitRates{4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
constexpr std::array<std::uint32_t, 9> kAmrWbBitRates{6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850};
constexpr std::array<std::uint32_t, 8> kAacBitRates{16000, 24000, 32000, 40000, 48000, 56000, 64000, 96000};
constexpr std::array<std::uint32_t, 8> kAacSampleRates{9600, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

constexpr std::uint32_t kAacCodecList[] = {codec::kAac, codec::kPcm, codec::kPhoneAdpcm, codec::kMp3};
constexpr std::uint32_t kWavCodecList[] = {codec::kPcm, codec::kPhoneAdpcm, codec::kMp3};

// A rate and channel count at which phone ADPCM can be offered. A row counts only when the wrapper
// filter has a type of the same rate and channels, because the sound is first written as PCM and
// encoded afterwards.
struct PhoneAdpcmRow {
  std::uint32_t rate;
  std::uint16_t channels;
};
constexpr std::array<PhoneAdpcmRow, 3> kPhoneAdpcmRows{{{8000, 1}, {11025, 1}, {22050, 1}}};

// Gives 8 entries for narrowband AMR, 9 for wideband and 8 * 8 * 2 = 128 for AAC, one per
// combination of bit rate, sample rate and channel count. Zero means a format without a list, for
// which GetEncoderSettings writes nothing.
std::uint32_t CompressedListCount(std::uint32_t formatId) {
  switch (formatId) {
    case encodingformat::kAmrNarrowband: return kAmrNbBitRates.size();
    case encodingformat::kAmrWideband: return kAmrWbBitRates.size();
    case encodingformat::kAac: return kAacBitRates.size() * kAacSampleRates.size() * 2;
    default: return 0;
  }
}

// Entry i of the AMR or AAC list, with the manager's identity.
void MakeCompressedEntry(const CMediaTypeManager& manager, std::uint32_t formatId, std::uint32_t i,
                         CEncoderSettings& entry) {
  entry.Clear();
  entry.SetManager(manager.GetKind(), manager.GetType(), manager.GetExtension());
  if (formatId == encodingformat::kAac) {
    // The index runs through channels fastest, then sample rates, then bit rates. Entry 37 gives
    // 37 % 2 + 1 = 2 channels; 37 / 2 = 18, so the rate is number 18 % 8 = 2 (16000) and the bit
    // rate number 18 / 8 = 2 (32000).
    const std::uint32_t channels = i % 2 + 1;
    const std::uint32_t rate = kAacSampleRates[(i / 2) % kAacSampleRates.size()];
    const std::uint32_t bitRate = kAacBitRates[i / 2 / kAacSampleRates.size()];
    // The AAC fields start at offset 4 and the AMR fields below at offset 8, so the two blocks
    // cannot be read alike. Bytes not written stay zero.
    std::uint8_t block[16] = {};
    PutBlock32(block + 4, bitRate);
    PutBlock32(block + 8, rate);
    PutBlock16(block + 12, channels);
    entry.audioCodec = codec::kAac;
    entry.SetAudioFormat(block);
    return;
  }
  // Whatever is neither AAC nor narrowband is filled as wideband, and i indexes the table
  // unchecked. Both rely on GetEncoderSettings calling this only for formats with a non-zero count
  // and for i below that count.
  const bool narrow = formatId == encodingformat::kAmrNarrowband;
  std::uint8_t block[20] = {};
  PutBlock32(block + 8, narrow ? kAmrNbBitRates[i] : kAmrWbBitRates[i]);
  PutBlock32(block + 12, narrow ? 8000 : 16000);
  PutBlock16(block + 16, 1);
  entry.audioCodec = narrow ? codec::kAmrNarrowband : codec::kAmrWideband;
  entry.SetAudioFormat(block);
}

// The WAVEFORMATEX of a wrapper media type, or null when it has none of 18 bytes.
const plat::WaveFormatEx* WrapperWaveFormat(const DSMediaTypeRecord& record) {
  const plat::MediaType& mt = record.mediaType;
  // Only a block of exactly the structure's size passes, so a longer one with extra bytes behind
  // the structure is refused too. The returned pointer refers to the record's own format bytes and
  // must not outlive them.
  if (mt.pbFormat == nullptr || mt.cbFormat != sizeof(plat::WaveFormatEx)) return nullptr;
  return reinterpret_cast<const plat::WaveFormatEx*>(mt.pbFormat);
}

// A type of 11025 Hz, mono, 16 bits feeds the second row, while the same rate in stereo feeds
// none.
bool FeedsPhoneAdpcmRow(const plat::WaveFormatEx& wf, const PhoneAdpcmRow& row) {
  return wf.nChannels == row.channels && wf.nSamplesPerSec == row.rate &&
         (wf.wBitsPerSample == 8 || wf.wBitsPerSample == 16);
}

}  // namespace

// A missing key, a missing value and empty data all count as switched off, so the 3GP family stays
// closed unless the user has turned it on.
bool ReadEnableDXCodecs() {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kMultimediaSettingsKey, plat::regaccess::Read);
  if (!key) return false;
  plat::RegValueType type{};
  plat::RegBytes data;
  if (key.Query(kEnableDXCodecsValue, &type, &data) != plat::err::Success) return false;
  // Read into 4 bytes: a longer value does not fit and reads as absent.
  if (data.empty() || data.size() > 4) return false;
  // One to four bytes are copied over the start of a zeroed integer, so the bytes a shorter value
  // lacks are zero and not left undefined.
  std::uint32_t value = 0;
  std::memcpy(&value, data.data(), data.size());
  return value != 0;
}

// --- 3GP family ----------------------------------------------------------------------

C3GPTypeManager::C3GPTypeManager(const IFilterSnapshot* filters) : C3GPTypeManager(filters, 4, u"3gp") {}

// The user's switch is read while the manager is constructed, so a change in the registry reaches
// managers built afterwards.
C3GPTypeManager::C3GPTypeManager(const IFilterSnapshot* filters, std::int32_t type, std::u16string_view extension)
    : CMediaTypeManager(filters, ReadEnableDXCodecs(), false, 1, type, extension) {
  SetRequirements(0x103, 0x130);
}

// The caller owns the result and must expect null, which is what every support level other than 1
// and 2 gives. The clip object takes a manager of its own, rebuilt from the type number, so its
// lifetime does not depend on this one.
std::unique_ptr<CMediaObject> C3GPTypeManager::CreateMediaObject(int direction, nuvgprs::CLogClient* trace) {
  switch (GetSupportLevel(direction)) {
    case 1: return MakeGenericObject(trace);
    case 2: return std::make_unique<CZRQ_3GPManager>(MakeClipFamilyManager(GetType(), filterEnumerator()), trace);
    default: return nullptr;
  }
}

void C3GPTypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  Read3gpMediaInfo(ManagerIdentity{GetKind(), GetType(), GetExtension()}, path, info);
}

bool C3GPTypeManager::FindCodecs(std::u16string_view path, std::uint32_t& audioCodec,
                                 std::uint32_t& videoCodec) const {
  return FindMediaCodecs(path, GetKind(), audioCodec, videoCodec);
}

std::uint32_t C3GPTypeManager::GetEncoderSettingsCount(std::uint32_t formatId) const {
  return CompressedListCount(formatId);
}

std::uint32_t C3GPTypeManager::GetEncoderSettings(std::uint32_t formatId, CEncoderSettings* list,
                                                  std::uint32_t capacity) const {
  const std::uint32_t count = CompressedListCount(formatId);
  // The list is filled completely or not at all: for AAC a capacity of 127 writes nothing and
  // returns 0, while 128 writes every entry.
  if (count == 0 || count > capacity || list == nullptr) return 0;
  for (std::uint32_t i = 0; i < count; ++i) MakeCompressedEntry(*this, formatId, i, list[i]);
  return count;
}

// The pointer and the count must describe the same table. A subclass that overrides one getter has
// to override the other as well, as the AAC and AMR managers do for both of their tables.
const CodecFilterDesc* C3GPTypeManager::GetCodecTable() const { return Mpeg4ContainerCodecTable().data(); }
std::uint32_t C3GPTypeManager::GetCodecTableSize() const {
  return static_cast<std::uint32_t>(Mpeg4ContainerCodecTable().size());
}
const FileFilterDesc* C3GPTypeManager::GetFileFilterTable() const { return Mpeg4ContainerFileTable().data(); }
std::uint32_t C3GPTypeManager::GetFileFilterTableSize() const {
  return static_cast<std::uint32_t>(Mpeg4ContainerFileTable().size());
}

// The base constructor has already set the 3GP family's kind and the user's switch, so the body
// has to replace them afterwards. Both switches end up off whatever the registry holds, though the
// registry is still read.
CAACTypeManager::CAACTypeManager(const IFilterSnapshot* filters) : C3GPTypeManager(filters, 3, u"aac") {
  SetIdentity(2, 3, u"aac");
  SetSwitches(false, false);
  SetRequirements(0x102, 0x120);
}

void CAACTypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  ReadAacMediaInfo(path, info);
}

const std::uint32_t* CAACTypeManager::GetCodecList() const { return kAacCodecList; }
std::uint32_t CAACTypeManager::GetCodecListSize() const { return static_cast<std::uint32_t>(std::size(kAacCodecList)); }
const CodecFilterDesc* CAACTypeManager::GetCodecTable() const { return AacCodecTable().data(); }
std::uint32_t CAACTypeManager::GetCodecTableSize() const { return static_cast<std::uint32_t>(AacCodecTable().size()); }
const FileFilterDesc* CAACTypeManager::GetFileFilterTable() const { return AacFileTable().data(); }
std::uint32_t CAACTypeManager::GetFileFilterTableSize() const {
  return static_cast<std::uint32_t>(AacFileTable().size());
}

// Works like the AAC constructor, but passes type and extension through so that the "awb" variant
// keeps its own identity.
CAMRTypeManager::CAMRTypeManager(const IFilterSnapshot* filters, std::int32_t type, std::u16string_view extension)
    : C3GPTypeManager(filters, type, extension) {
  SetIdentity(2, type, extension);
  SetSwitches(false, false);
  SetRequirements(0x102, 0x120);
}

const CodecFilterDesc* CAMRTypeManager::GetCodecTable() const { return AmrCodecTable().data(); }
std::uint32_t CAMRTypeManager::GetCodecTableSize() const { return static_cast<std::uint32_t>(AmrCodecTable().size()); }
const FileFilterDesc* CAMRTypeManager::GetFileFilterTable() const { return AmrFileTable().data(); }
std::uint32_t CAMRTypeManager::GetFileFilterTableSize() const {
  return static_cast<std::uint32_t>(AmrFileTable().size());
}

// --- WAV -----------------------------------------------------------------------------

CWAVTypeManager::CWAVTypeManager(const IFilterSnapshot* filters)
    : CMediaTypeManager(filters, true, true, 2, 1, u"wav") {
  SetRequirements(0x102, 0x120);
}

// Only the filter snapshot is handed over at level 2, since the WAV object constructs its own
// CWAVTypeManager from it. Other levels than 1 and 2 give null.
std::unique_ptr<CMediaObject> CWAVTypeManager::CreateMediaObject(int direction, nuvgprs::CLogClient* trace) {
  switch (GetSupportLevel(direction)) {
    case 1: return MakeGenericObject(trace);
    case 2: return std::make_unique<CZRQ_WAVManager>(filterEnumerator(), trace);
    default: return nullptr;
  }
}

void CWAVTypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  ReadWavMediaInfo(ManagerIdentity{GetKind(), GetType(), GetExtension()}, path, info);
}

// Visits the records in snapshot order with their index, including those that hold no wave format.
// The records belong to the snapshot. Callers here ignore the result, because without a wrapper
// there are no visits and their counts stay zero.
template <class Visit>
bool CWAVTypeManager::ForEachWrapperType(Visit visit) const {
  const IFilterSnapshot* filters = filterEnumerator();
  const FileFilterDesc* wrapper = FindFileFilter(filterrole::kAudioWrapper);
  if (filters == nullptr || wrapper == nullptr) return false;
  const DSMediaTypeRecord* types = nullptr;
  const std::uint32_t count = filters->GetFilterMediaTypes(wrapper->clsid, &types);
  for (std::uint32_t i = 0; i < count; ++i) visit(i, types[i]);
  return true;
}

// PCM counts every wrapper type, while phone ADPCM counts each row once however many types feed
// it. With wrapper types of 8000 Hz mono at 8 and at 16 bits and 22050 Hz mono at 16 bits, PCM has
// 3 entries and phone ADPCM has 2.
std::uint32_t CWAVTypeManager::GetEncoderSettingsCount(std::uint32_t formatId) const {
  std::uint32_t count = 0;
  if (formatId == encodingformat::kPcm) {
    (void)ForEachWrapperType([&](std::uint32_t, const DSMediaTypeRecord&) { ++count; });
  } else if (formatId == encodingformat::kPhoneAdpcm) {
    for (const PhoneAdpcmRow& row : kPhoneAdpcmRows) {
      bool fed = false;
      (void)ForEachWrapperType([&](std::uint32_t, const DSMediaTypeRecord& t) {
        const plat::WaveFormatEx* wf = WrapperWaveFormat(t);
        fed = fed || (wf != nullptr && FeedsPhoneAdpcmRow(*wf, row));
      });
      if (fed) ++count;
    }
  }
  return count;
}

std::uint32_t CWAVTypeManager::GetEncoderSettings(std::uint32_t formatId, CEncoderSettings* list,
                                                  std::uint32_t capacity) const {
  // Counting first checks the capacity before anything is written. For PCM the index i of a
  // wrapper type is also its place in the list, so a type without a wave format leaves a gap that
  // the returned count includes.
  const std::uint32_t count = GetEncoderSettingsCount(formatId);
  if (count == 0 || count > capacity || list == nullptr) return 0;
  if (formatId == encodingformat::kPcm) {
    (void)ForEachWrapperType([&](std::uint32_t i, const DSMediaTypeRecord& t) {
      const plat::WaveFormatEx* wf = WrapperWaveFormat(t);
      if (wf == nullptr) return;  // not a wave format: the caller's entry stays as it was
      CEncoderSettings& entry = list[i];
      entry.Clear();
      entry.SetManager(GetKind(), GetType(), GetExtension());
      // SetEncodingParameters of the WAV object reads this block back: rate at 0, bits at 4,
      // channels at 6. A change of the layout has to be made in both places.
      std::uint8_t block[12] = {};
      PutBlock32(block, wf->nSamplesPerSec);
      PutBlock16(block + 4, wf->wBitsPerSample);
      PutBlock16(block + 6, wf->nChannels);
      PutBlock16(block + 8, wf->nBlockAlign);
      PutBlock16(block + 10, wf->nAvgBytesPerSec);
      entry.audioCodec = codec::kPcm;
      entry.SetAudioFormat(block);
    });
    return count;
  }
  // Applies the same row test as GetEncoderSettingsCount, which keeps written within the capacity
  // checked above. Unlike the PCM list, skipped rows leave no gap.
  std::uint32_t written = 0;
  for (const PhoneAdpcmRow& row : kPhoneAdpcmRows) {
    bool fed = false;
    (void)ForEachWrapperType([&](std::uint32_t, const DSMediaTypeRecord& t) {
      const plat::WaveFormatEx* wf = WrapperWaveFormat(t);
      fed = fed || (wf != nullptr && FeedsPhoneAdpcmRow(*wf, row));
    });
    if (!fed) continue;
    CEncoderSettings& entry = list[written++];
    entry.Clear();
    entry.SetManager(GetKind(), GetType(), GetExtension());
    std::uint8_t block[12] = {};
    PutBlock32(block, row.rate);
    // Phone ADPCM has 4 bits per sample. SetEncodingParameters replaces this number in its block
    // when the intermediate PCM file is configured.
    PutBlock16(block + 4, 4);
    PutBlock16(block + 6, 1);
    entry.audioCodec = codec::kPhoneAdpcm;
    entry.SetAudioFormat(block);
  }
  return written;
}

const std::uint32_t* CWAVTypeManager::GetCodecList() const { return kWavCodecList; }
std::uint32_t CWAVTypeManager::GetCodecListSize() const { return static_cast<std::uint32_t>(std::size(kWavCodecList)); }
const CodecFilterDesc* CWAVTypeManager::GetCodecTable() const { return WavCodecTable().data(); }
std::uint32_t CWAVTypeManager::GetCodecTableSize() const { return static_cast<std::uint32_t>(WavCodecTable().size()); }
const FileFilterDesc* CWAVTypeManager::GetFileFilterTable() const { return WavFileTable().data(); }
std::uint32_t CWAVTypeManager::GetFileFilterTableSize() const {
  return static_cast<std::uint32_t>(WavFileTable().size());
}

// --- the described-only and system-rendered sounds ----------------------------------------

void CMP3TypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  ReadMp3MediaInfo(ManagerIdentity{GetKind(), GetType(), GetExtension()}, path, info);
}
void CSMAFTypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  ReadSmafMediaInfo(ManagerIdentity{GetKind(), GetType(), GetExtension()}, path, info);
}
// One reader serves both "imy" and "emy"; the getters supply the type and extension the object was
// constructed with. The MIDI manager does the same for "midi" and "mid".
void CIMelodyTypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  ReadIMelodyMediaInfo(ManagerIdentity{GetKind(), GetType(), GetExtension()}, path, info);
}
void CMIDITypeManager::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  ReadMidiMediaInfo(ManagerIdentity{GetKind(), GetType(), GetExtension()}, path, info);
}

}  // namespace kvshx
