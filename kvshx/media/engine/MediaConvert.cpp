/*
 * Fills the format, encoder and attribute lists for a conversion, turns the chosen lines back into
 * an encoder settings record, and runs one conversion while the thread's messages keep moving.
 * Encoders come from a fixed codec table, narrowed to what the converter offers for formatType, so
 * that field must be set before the encoder lists are filled. Entries in formats_ point into
 * attributes_ by index, and so do the attribute lines, so changing attributes_ makes both stale. A
 * search for a list position must skip the same rows as the code that filled the list.
 */
#include "kvshx/media/engine/MediaConvert.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cstring>

#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Window.h"

namespace kvshx {

namespace {

// Each row holds the kind (1 video, 2 audio), the codec and the text id of its name. Row order is
// the order in which encoders are offered, and FindEncoderIndex counts along it.
constexpr std::array<CodecInfo, 14> kConvertCodecRows{{
    {1, codec::kMpeg4Visual, 9751},
    {1, codec::kH263, 9750},
    {2, codec::kAac, 9702},
    {2, codec::kAmrNarrowband, 9700},
    {2, codec::kAmrWideband, 9701},
    {2, codec::kPcm, 9703},
    {2, codec::kPhoneAdpcm, kTextAdpcmEncoder},
    {2, codec::kALaw, 9707},
    {2, codec::kMuLaw, 9708},
    {2, codec::kImaAdpcm, 9706},
    {2, codec::kGsm610, 9705},
    {2, codec::kMp3, 9711},
    {2, codec::kMidi, 9709},
    {2, codec::kIMelody, 9710},
}};

constexpr std::int32_t kConvertFirstFormatType = 1;
constexpr std::int32_t kConvertLastFormatType = 16;
constexpr std::size_t kConvertLineCapacity = 259;
constexpr std::uint32_t kConvertCloseWaitMs = 100;

// The parameters an audio settings record carries in its first block.
struct ConvertAudioParameters {
  std::uint32_t sampleRate = 0;
  std::uint32_t bitrate = 0;
  std::uint32_t bitsPerSample = 0;
  std::uint16_t channels = 0;
};

// These codecs share the 8-byte block layout read below and are compared by bits per sample, not
// by bitrate.
bool IsPcmLayoutCodec(std::uint32_t c) { return c == codec::kPcm || c == codec::kPhoneAdpcm; }

// The record's parameters; false for a codec the catalogue does not read or
// a block too short for its layout.
bool ReadConvertParameters(const CEncoderSettings& record, ConvertAudioParameters& out) {
  // The output is cleared before reading, so a field the layout lacks stays 0: bitrate for the PCM
  // layout, bitsPerSample for AAC. Later code relies on this, taking a bitrate of 0 as the sign of
  // a PCM-style entry.
  const auto block = record.audioFormatBytes();
  out = {};
  if (IsPcmLayoutCodec(record.audioCodec)) {
    // Rate in bytes 0 to 3, bits in 4 to 5, channels in 6 to 7: 8 bytes in all. The fields are
    // copied with memcpy because the byte block need not be aligned for them.
    if (block.size() < 8) return false;
    // The block stores 16 bits but the output field has 32, so the value passes through a local of
    // the stored size.
    std::uint16_t bits = 0;
    std::memcpy(&out.sampleRate, block.data(), 4);
    std::memcpy(&bits, block.data() + 4, 2);
    std::memcpy(&out.channels, block.data() + 6, 2);
    out.bitsPerSample = bits;
    return true;
  }
  if (record.audioCodec == codec::kAac) {
    // The last field read is the channel count at bytes 12 and 13, hence the minimum of 14.
    if (block.size() < 14) return false;
    std::memcpy(&out.bitrate, block.data() + 4, 4);
    std::memcpy(&out.sampleRate, block.data() + 8, 4);
    std::memcpy(&out.channels, block.data() + 12, 2);
    return true;
  }
  return false;
}

std::string ConvertUtf8(std::u16string_view text) { return plat::WideToUtf8(text); }

// Dispatches what waits for this thread: the windowed layer's events (the
// wait dialog, the caller's dialogs) and the platform's messages (the
// converter's notification window).
void PumpConvertMessages() {
  // The windowed layer's events are pumped only when an application object exists, so a conversion
  // can also run without one.
  if (QCoreApplication::instance() != nullptr) plat::ui::PumpWaitingMessages();
  plat::Message message;
  while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) {
    if (message.message == plat::WM_QUIT) {
      // The quit message is posted again so that the outer message loop still receives it. The
      // return has to follow at once, or this loop would fetch the same message again and never
      // end.
      plat::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    (void)plat::DispatchMessage(message);
  }
}

}  // namespace

int GetCodecCount() { return static_cast<int>(kConvertCodecRows.size()); }

CodecInfo GetCodecInfo(int index) {
  // An index outside the table gives an empty record instead of an error.
  if (index < 0 || index >= GetCodecCount()) return {};
  return kConvertCodecRows[static_cast<std::size_t>(index)];
}

CMediaConvert::CMediaConvert() : CMediaConvert(MediaConvertContext::FromApplication()) {}

CMediaConvert::CMediaConvert(MediaConvertContext context) : context_(std::move(context)) {}

CMediaConvert::~CMediaConvert() = default;

void CMediaConvert::BindLists(plat::ui::Window& dialog) {
  auto take = [&dialog](int id) -> plat::ui::ComboBox* {
    // Item returns a reference, so the control is looked up first. A dialog without one of the
    // lists gets a null pointer for it, which the list code accepts.
    return dialog.FindControl(id) != nullptr ? &dialog.Item<plat::ui::ComboBox>(id) : nullptr;
  };
  SetLists(take(kFormatListId), take(kAudioEncoderListId), take(kVideoEncoderListId), take(kAttributesListId));
}

// The lists are kept as plain pointers and not owned, so they must outlive their use here. Any of
// them may be null.
void CMediaConvert::SetLists(plat::ui::ComboBox* formats, plat::ui::ComboBox* audioEncoders,
                             plat::ui::ComboBox* videoEncoders, plat::ui::ComboBox* attributes) {
  formatList_ = formats;
  audioEncoderList_ = audioEncoders;
  videoEncoderList_ = videoEncoders;
  attributesList_ = attributes;
}

// Returns null when the context has no factory. Each caller makes its own object from the current
// deviceKey, so a changed key takes effect on the next call.
std::unique_ptr<ISoundCapabilities> CMediaConvert::MakeCapabilities() const {
  return context_.makeCapabilities ? context_.makeCapabilities(deviceKey) : nullptr;
}

std::u16string CMediaConvert::Text(std::uint32_t id) const {
  return context_.loadString ? context_.loadString(id) : std::u16string{};
}

// An emptied list is also disabled; AddListLine enables it again with the first line, so a list
// that receives nothing stays disabled.
void CMediaConvert::ResetList(plat::ui::ComboBox* list) {
  if (list == nullptr) return;
  list->ResetContent();
  list->EnableWindow(false);
}

void CMediaConvert::AddListLine(plat::ui::ComboBox* list, std::u16string_view text, std::uintptr_t value) {
  if (list == nullptr) return;
  // The value is attached at the index AddString returns, not at an assumed last place. A negative
  // index means the line was not added, and the list then keeps its state.
  const int index = list->AddString(ConvertUtf8(text));
  if (index < 0) return;
  (void)list->SetItemData(index, value);
  list->EnableWindow(true);
}

// --- the catalogue -------------------------------------------------------------

bool CMediaConvert::AddFilter(std::u16string_view text, std::int32_t formatType) {
  // The same text is stored in both text fields of the entry. Get_Encoder_Parameters later
  // compares keyText with it exactly, including the dot and the capitals.
  filters_.push_back(FilterEntry{formatType, std::u16string(text), std::u16string(text)});
  LogVerbose("CMediaConvert::AddFilter( %ld, %s )", static_cast<long>(formatType), ConvertUtf8(text).c_str());
  return true;
}

// Lists the types of one kind that the converter can decode from sourcePath, so sourcePath must be
// set first. RefreshAudioAttributs uses the selected line as an index into filters_, so the lines
// and filters_ have to stay in the same order.
void CMediaConvert::FillFormatList(std::uint32_t kind) {
  filters_.clear();
  const auto caps = MakeCapabilities();
  if (!caps || context_.probe == nullptr) return;
  for (std::int32_t type = kConvertFirstFormatType; type <= kConvertLastFormatType; ++type) {
    MediaTypeDescriptor descriptor;
    context_.probe->GetTypeDescriptor(descriptor, type, true);
    // A descriptor whose type is 0 describes nothing and is passed over.
    if (descriptor.type == 0 || descriptor.kind != kind) continue;
    if (context_.converter == nullptr || !context_.converter->IsDecodable(sourcePath, type)) continue;
    // An extension of "wav" becomes ".WAV".
    const std::u16string text = u"." + plat::WideUpper(std::u16string_view(descriptor.extension));
    if (!AddFilter(text, type)) continue;
    if (formatList_ != nullptr) (void)formatList_->AddString(ConvertUtf8(text));
  }
}

// Returns the converter's format id for a table row, or 0 when the row must not be offered. Both
// encoder lists and FindEncoderIndex go through it, which keeps their choice of rows the same.
std::uint32_t CMediaConvert::ListedFormatId(const CodecInfo& row, std::int32_t type,
                                            const ISoundCapabilities& caps) const {
  if (context_.converter == nullptr) return 0;
  const std::uint32_t id = context_.converter->FindEncodingFormat(type, row.codec);
  if (id == 0) return 0;
  // The phone ADPCM row also needs a device that reports an ADPCM sound format, even if the
  // converter can encode it.
  if (row.kind == 2 && row.nameId == kTextAdpcmEncoder && !caps.HasAdpcmSoundFormat()) return 0;
  return id;
}

// Without a converter or capabilities this returns before the reset, so the old lines stay.
// FillVideoEncoderList differs: it empties its list first in each case.
void CMediaConvert::FillAudioEncoderList() {
  if (context_.converter == nullptr) return;
  const auto caps = MakeCapabilities();
  if (!caps) return;
  ResetList(audioEncoderList_);
  bool added = false;
  for (int i = 0; i < GetCodecCount(); ++i) {
    const CodecInfo row = GetCodecInfo(i);
    if (row.kind != 2) continue;
    const std::uint32_t id = ListedFormatId(row, formatType, *caps);
    if (id == 0) continue;
    // The format id travels as the line's item data, and RefreshAudioAttributs reads it back from
    // there.
    AddListLine(audioEncoderList_, Text(row.nameId), id);
    added = true;
  }
  if (added && audioEncoderList_ != nullptr) (void)audioEncoderList_->SetCurSel(0);
}

void CMediaConvert::FillVideoEncoderList() {
  ResetList(videoEncoderList_);
  if (context_.converter == nullptr) return;
  const auto caps = MakeCapabilities();
  if (!caps) return;
  bool added = false;
  for (int i = 0; i < GetCodecCount(); ++i) {
    const CodecInfo row = GetCodecInfo(i);
    if (row.kind != 1) continue;
    const std::uint32_t id = ListedFormatId(row, formatType, *caps);
    if (id == 0) continue;
    AddListLine(videoEncoderList_, Text(row.nameId), id);
    added = true;
  }
  if (added && videoEncoderList_ != nullptr) (void)videoEncoderList_->SetCurSel(0);
}

// Finds the line of an encoder by repeating the walk that fills the list, without reading the list
// itself. Rows that are not offered do not count: if the first audio row is offered, the second is
// not and the third is, the third gets position 1. On false, position is left unchanged.
bool CMediaConvert::FindEncoderIndex(std::uint32_t kind, std::uint32_t formatId, int& position) {
  const auto caps = MakeCapabilities();
  if (!caps) return false;
  int count = 0;
  for (int i = 0; i < GetCodecCount(); ++i) {
    const CodecInfo row = GetCodecInfo(i);
    if (row.kind != kind) continue;
    const std::uint32_t id = ListedFormatId(row, formatType, *caps);
    if (id == 0) continue;
    if (id == formatId) {
      position = count;
      return true;
    }
    ++count;
  }
  return false;
}

// Asks for the count, makes room for that many records, then fetches them. The list is cut to the
// number delivered, and min keeps it from growing if the second call reports more than the first.
std::vector<CEncoderSettings> CMediaConvert::EngineSettings(std::int32_t type, std::uint32_t formatId) const {
  std::vector<CEncoderSettings> list;
  if (context_.converter == nullptr) return list;
  const std::uint32_t count = context_.converter->GetEncoderSettingsCount(type, formatId);
  if (count == 0) return list;
  list.resize(count);
  const std::uint32_t got = context_.converter->GetEncoderSettings(type, formatId, list.data(), count);
  list.resize(std::min(got, count));
  return list;
}

// Decides whether a setting may be listed. A record that cannot be read fails, even with both
// checks turned off.
bool CMediaConvert::PassesPhone(const CEncoderSettings& setting, std::uint32_t formatId,
                                const ISoundCapabilities& caps) const {
  ConvertAudioParameters p;
  if (!ReadConvertParameters(setting, p)) return false;
  if (checkPhone != 0) {
    const bool aac = setting.audioCodec == codec::kAac;
    // Only the value that belongs to the codec is passed: the bitrate for AAC with 0 bits, or the
    // bits for the other codecs with a bitrate of 0.
    if (!caps.IsFormatSoundSupported(formatId, setting.audioCodec, p.sampleRate, aac ? p.bitrate : 0,
                                     static_cast<std::uint16_t>(aac ? 0 : p.bitsPerSample), p.channels))
      return false;
  }
  return !(skip8kHz != 0 && p.sampleRate == 8000);
}

// Rebuilds the attribute list for the chosen format and encoder. The engine's records go into
// attributes_, those the phone accepts are sorted into formats_, and formats_ then becomes the
// lines. It ends by choosing the first line and copying its record to selectedSettings.
void CMediaConvert::RefreshAudioAttributs() {
  const int selection = formatList_ != nullptr ? formatList_->GetCurSel() : storedSelection;
  // A selection outside filters_, including none at all, falls back to formatType.
  const std::int32_t type =
      selection >= 0 && static_cast<std::size_t>(selection) < filters_.size() ? filters_[selection].formatType
                                                                              : formatType;
  audioFormatId = 0;
  if (audioEncoderList_ != nullptr) {
    const int encoder = audioEncoderList_->GetCurSel();
    if (encoder >= 0) audioFormatId = static_cast<std::uint32_t>(audioEncoderList_->GetItemData(encoder));
  }
  attributes_.clear();
  formats_.clear();
  ResetList(attributesList_);
  if (context_.converter == nullptr || audioFormatId == 0) {
    // Nothing is listed, so nothing stays chosen.
    selectedValid = 0;
    return;
  }

  const auto caps = MakeCapabilities();
  for (CEncoderSettings& setting : EngineSettings(type, audioFormatId)) {
    ConvertAudioParameters p;
    if (!ReadConvertParameters(setting, p)) continue;
    // The index is taken before the push, so it is the place the record is about to get. It stays
    // right after sorting, because only formats_ is reordered.
    const auto index = static_cast<std::uint32_t>(attributes_.size());
    attributes_.push_back(std::move(setting));
    // A record the phone refuses still stays in attributes_ but gets no line. Without capabilities
    // no record gets one.
    if (caps && PassesPhone(attributes_.back(), audioFormatId, *caps))
      AddFormat(p.sampleRate, p.bitrate, p.bitsPerSample, p.channels, index);
  }

  for (const FormatEntry& entry : formats_) {
    // Rates are divided as whole numbers, so 44100 shows as 44 and 22050 as 22. Lines with equal
    // text still lead to different records, because each carries its own attribute index.
    std::u16string line =
        entry.bitrate == 0
            ? plat::FormatWide(Text(kTextRateAndBits), static_cast<int>(entry.sampleRate / 1000),
                               static_cast<int>(entry.bitsPerSample))
            : plat::FormatWide(Text(kTextRateAndBitrate), static_cast<int>(entry.sampleRate / 1000),
                               static_cast<int>(entry.bitrate / 1000));
    line += Text(entry.channels == 1 ? kTextMono : kTextStereo);
    if (line.size() > kConvertLineCapacity) line.resize(kConvertLineCapacity);
    AddAudioAttributs(line, entry.attributeIndex);
  }
  if (attributesList_ != nullptr && attributesList_->GetCount() > 0) (void)attributesList_->SetCurSel(0);
  UpdateSelectedSettings();
}

void CMediaConvert::AddAudioAttributs(std::u16string_view text, std::uint32_t attributeIndex) {
  if (attributesList_ == nullptr) return;
  LogVerbose("CMediaConvert::AddAudioAttributs(%s,%ld)", ConvertUtf8(text).c_str(),
             static_cast<long>(attributeIndex));
  AddListLine(attributesList_, text, attributeIndex);
}

// Copies the record behind the chosen line. When nothing valid is chosen, selectedSettings keeps
// its old content, so selectedValid has to be checked before it is used.
void CMediaConvert::UpdateSelectedSettings() {
  const int selection = attributesList_ != nullptr ? attributesList_->GetCurSel() : -1;
  if (selection < 0) {
    selectedValid = 0;
    return;
  }
  const auto index = static_cast<std::size_t>(attributesList_->GetItemData(selection));
  // An index beyond attributes_, as after that vector was cleared, counts as no choice.
  if (index >= attributes_.size()) {
    selectedValid = 0;
    return;
  }
  selectedValid = 1;
  selectedSettings = attributes_[index];
}

// Inserts an entry in sorted order by walking from the back to the first entry it must follow. The
// entry met, not the new one, decides which of the two orders applies, so one list should hold one
// style of codec.
void CMediaConvert::AddFormat(std::uint32_t sampleRate, std::uint32_t bitrate, std::uint32_t bitsPerSample,
                              std::uint16_t channels, std::uint32_t attributeIndex) {
  const FormatEntry entry{sampleRate, bitrate, bitsPerSample, channels, attributeIndex};
  std::size_t at = 0;  // the front when the walk ends without a stop
  for (std::size_t i = formats_.size(); i-- > 0;) {
    const FormatEntry& met = formats_[i];
    if (met.bitrate == 0) {
      // PCM-style entries ascend by rate, then bits, then channels. With 8000, 11025 and 44100
      // listed, a new 22050 passes 44100, stops at 11025 and is inserted at index 2.
      if (met.sampleRate < sampleRate || (met.sampleRate == sampleRate && met.bitsPerSample < bitsPerSample) ||
          (met.sampleRate == sampleRate && met.bitsPerSample == bitsPerSample && met.channels < channels)) {
        at = i + 1;
        break;
      }
    } else {
      // Compressed settings go by descending rate: the new entry follows
      // the last one of a higher rate.
      if (met.sampleRate > sampleRate ||
          (met.sampleRate == sampleRate && met.bitrate < bitrate) ||
          (met.sampleRate == sampleRate && met.bitrate == bitrate && met.channels < channels)) {
        at = i + 1;
        break;
      }
    }
  }
  formats_.insert(formats_.begin() + static_cast<std::ptrdiff_t>(at), entry);
  LogVerbose("CMediaConvert::AddFormat( %ld, %ld, %ld, %d )", static_cast<long>(sampleRate),
             static_cast<long>(bitrate), static_cast<long>(bitsPerSample), static_cast<int>(channels));
}

// All four values must match. Returns the place in formats_, which is also the line in the
// attribute list, or -1.
int CMediaConvert::FindFormat(std::uint32_t sampleRate, std::uint32_t bitrate, std::uint32_t bitsPerSample,
                              std::uint16_t channels) const {
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    const FormatEntry& f = formats_[i];
    if (f.sampleRate == sampleRate && f.bitrate == bitrate && f.bitsPerSample == bitsPerSample &&
        f.channels == channels)
      return static_cast<int>(i);
  }
  return -1;
}

// Finds the attribute line that shows a wanted audio record. It searches formats_, so
// RefreshAudioAttributs must have run for the same format and encoder first. On false, position is
// left unchanged.
bool CMediaConvert::FindAudioEncoderFromID(std::uint32_t kind, std::uint32_t formatId, const CEncoderSettings& wanted,
                                           int& position) {
  const auto caps = MakeCapabilities();
  if (!caps || kind != 2 || context_.converter == nullptr) return false;
  const auto settings = EngineSettings(formatType, formatId);
  ConvertAudioParameters want;
  // The wanted record's layout is that of its own codec.
  if (wanted.audioFormatSize == 0 || !ReadConvertParameters(wanted, want)) return false;
  int count = 0;
  for (const CEncoderSettings& setting : settings) {
    // Settings the phone refuses have no line and are skipped, just as when the list was filled.
    if (!PassesPhone(setting, formatId, *caps)) continue;
    ConvertAudioParameters p;
    (void)ReadConvertParameters(setting, p);
    bool match = false;
    if (IsPcmLayoutCodec(setting.audioCodec)) {
      match = p.sampleRate == want.sampleRate && p.bitsPerSample == want.bitsPerSample && p.channels == want.channels;
    } else if (setting.audioCodec == codec::kAac) {
      match = p.sampleRate == want.sampleRate && p.bitrate == want.bitrate && p.channels == want.channels;
    }
    // The position is the line of the attributes list that shows the
    // setting: the list holds the format entries in their sorted order
    // and nothing else, whatever the engine's order or flags.
    const int at = match ? FindFormat(p.sampleRate, p.bitrate, p.bitsPerSample, p.channels) : -1;
    // A setting that matches but has no entry in formats_ is not taken as found, and the search
    // goes on.
    if (match && at < 0) match = false;
    if (match) {
      position = at;
      LogVerbose("CMediaConvert::FindAudioEncoderFromID   dwSelectedEncoderID=%ld   IndexAttributs=%d",
                 static_cast<long>(formatId), count);
      return true;
    }
    ++count;
  }
  return false;
}

// Checks stored parameters against what the converter offers now, and on success sets formatType,
// the format id and, for audio, the selected record. The steps narrow from the type by its
// extension text, to the codec row, to the exact setting. It works from its own arguments and
// needs no list selection.
bool CMediaConvert::Get_Encoder_Parameters(std::uint32_t kind, std::u16string_view keyText, std::uint32_t formatId,
                                           std::uint32_t sampleRate, std::uint32_t bitrate,
                                           std::uint16_t bitsPerSample, std::uint16_t channels) {
  // The old choice is dropped first, so after a failure formatType is -1, both format ids are 0
  // and selectedValid is 0.
  formatType = -1;
  videoFormatId = 0;
  audioFormatId = 0;
  selectedValid = 0;
  bool result = false;
  std::int32_t chosenType = -1;
  // Each exit goes through here, so the result is logged once and the fields are set only on
  // success.
  const auto finish = [&](bool ok) {
    if (ok) {
      formatType = chosenType;
      if (kind == 1) {
        videoFormatId = formatId;
      } else {
        audioFormatId = formatId;
      }
    }
    LogVerbose("CMediaConvert::Get_Encoder_Parameters()  bCodeRet=%d", ok ? 1 : 0);
    return ok;
  };
  if (context_.converter == nullptr || (kind != 1 && kind != 2)) return finish(false);
  const auto caps = MakeCapabilities();
  if (!caps) return finish(false);

  filters_.clear();
  if (context_.probe != nullptr) {
    for (std::int32_t type = kConvertFirstFormatType; type <= kConvertLastFormatType; ++type) {
      MediaTypeDescriptor descriptor;
      context_.probe->GetTypeDescriptor(descriptor, type, true);
      if (descriptor.type == 0 || descriptor.kind != kind) continue;
      const std::u16string text = u"." + plat::WideUpper(std::u16string_view(descriptor.extension));
      // Unlike FillFormatList, this does not ask whether the source can be decoded; each described
      // type of the kind is taken.
      if (!AddFilter(text, type)) continue;
      if (formatList_ != nullptr) (void)formatList_->AddString(ConvertUtf8(text));
    }
  }
  const auto filter = std::find_if(filters_.begin(), filters_.end(),
                                   [&](const FilterEntry& f) { return f.keyText == keyText; });
  if (filter == filters_.end()) return finish(false);
  chosenType = filter->formatType;

  bool rowFound = false;
  for (int i = 0; i < GetCodecCount() && !rowFound; ++i) {
    const CodecInfo row = GetCodecInfo(i);
    if (row.kind != kind) continue;
    // The converter is asked directly, so the ADPCM capability check of ListedFormatId does not
    // apply here.
    const std::uint32_t id = context_.converter->FindEncodingFormat(chosenType, row.codec);
    rowFound = id != 0 && id == formatId;
  }
  if (!rowFound) return finish(false);
  // Video has no parameters to compare, so a matching format id is enough.
  if (kind == 1) return finish(true);

  attributes_.clear();
  for (CEncoderSettings& setting : EngineSettings(chosenType, formatId)) {
    ConvertAudioParameters p;
    if (!ReadConvertParameters(setting, p)) continue;
    attributes_.push_back(std::move(setting));
    // AAC is compared by bitrate and the other readable codecs by bits per sample; the value that
    // is not compared may be anything.
    const bool equal = attributes_.back().audioCodec == codec::kAac
                           ? (p.sampleRate == sampleRate && p.bitrate == bitrate && p.channels == channels)
                           : (p.sampleRate == sampleRate && p.bitsPerSample == bitsPerSample && p.channels == channels);
    if (equal) {
      selectedSettings = attributes_.back();
      selectedValid = 1;
      result = true;
      break;
    }
  }
  // The vector served only as working space; the match was already copied to selectedSettings.
  attributes_.clear();
  return finish(result);
}

// --- one conversion ----------------------------------------------------------------

int CMediaConvert::Convert(plat::ui::Window* parent, bool showWaitDialog, const char16_t* source,
                           const char16_t* target, CEncoderSettings settings, std::int64_t selectionStart,
                           std::int64_t selectionEnd, std::int64_t length) {
  CMediaConverter* converter = context_.converter;
  if (converter == nullptr) return 0;
  // With a length of 10000, a selection of 0 to 10000 passes -1 for both ends. A selection of 2000
  // to 5000 is passed as it stands if rangeEditing is on, and as -1 and -1 if it is off.
  const bool wholeFile = selectionStart == 0 && selectionEnd == length;
  const std::int64_t start = context_.rangeEditing && !wholeFile ? selectionStart : -1;
  const std::int64_t end = context_.rangeEditing && !wholeFile ? selectionEnd : -1;
  // Read before settings is moved into PrepareConversion; afterwards its content can no longer be
  // relied on.
  const bool hasAudioBlock = settings.audioFormatSize != 0;
  // Pictures without a sound track aimed at a sound: the conversion could
  // only fail at its settings, so the user is told what is really missing.
  if (settings.kind == 2 && context_.probe != nullptr) {
    CEncoderSettings facts;
    context_.probe->GetMediaInfo(facts, source);
    if (facts.kind == 1 && facts.audioCodec == 0) {
      LogError("CMediaConvert::Convert - the source holds no sound");
      if (context_.showMessage) context_.showMessage(parent, Text(kTextSourceWithoutSound));
      return 0;
    }
  }
  // This copy is for SetEncodingParameters, which runs after settings has been moved away.
  const CEncoderSettings encoding = settings;
  if (!converter->PrepareConversion(source, target, std::move(settings), start, end)) return 0;
  if (hasAudioBlock && !converter->SetEncodingParameters(encoding)) {
    if (context_.showMessage) context_.showMessage(parent, Text(kTextBadEncodingParameters));
    return 0;
  }
  if (!converter->StartConversion()) return 0;

  std::unique_ptr<IConversionWaitDialog> wait;
  if (showWaitDialog && context_.makeWaitDialog) wait = context_.makeWaitDialog(parent);

  std::uint64_t lastStep = plat::TickCount64();
  std::uint64_t lastAdvance = lastStep;
  // Starts at -1 so that a first position of 0 already counts as progress.
  std::int64_t lastPosition = -1;
  bool stopped = false;
  while (converter->running()) {
    PumpConvertMessages();
    // The messages just dispatched may have ended the conversion, so the state is read again
    // before the cancel and stall checks.
    if (!converter->running()) break;
    if (wait && wait->IsCancelled()) {
      stopped = true;
      break;
    }
    plat::Sleep(1);
    const std::uint64_t now = plat::TickCount64();
    std::int64_t position = 0;
    // Any change of position counts as progress. A failed query counts as none, so a converter
    // that cannot give its position is stopped after kConvertStallMs as well.
    if (converter->GetConversionPosition(&position) && position != lastPosition) {
      lastPosition = position;
      lastAdvance = now;
    } else if (now - lastAdvance >= kConvertStallMs) {
      LogError("CMediaConvert::Convert - no progress for %u ms, conversion stopped", kConvertStallMs);
      stopped = true;
      break;
    }
    if (wait && now - lastStep >= kWaitDialogStepMs) {
      lastStep = now;
      // The bar moves one step per kWaitDialogStepMs of elapsed time, not by the position, and
      // holds at the end of its range if the conversion takes longer.
      wait->SetProgress(std::min(wait->GetProgress() + 1, kWaitDialogRangeEnd));
    }
  }
  if (wait) {
    // The full bar stays visible for 100 ms before the dialog closes, with messages still pumped
    // so that it can be drawn. This also happens after a cancel or a stall.
    wait->SetProgress(kWaitDialogRangeEnd);
    const std::uint64_t until = plat::TickCount64() + kConvertCloseWaitMs;
    while (plat::TickCount64() < until) {
      PumpConvertMessages();
      plat::Sleep(1);
    }
    wait.reset();
  }
  if (stopped) {
    converter->AbortConversion();
    return 0;
  }
  return converter->StopConversion();
}

// --- the list accessors ----------------------------------------------------------------

int CMediaConvert::FindFormatText(std::u16string_view prefix) const {
  if (formatList_ == nullptr) return -1;
  for (int i = 0; i < formatList_->GetCount(); ++i) {
    if (plat::Utf8ToWide(formatList_->GetLBText(i)).starts_with(prefix)) return i;
  }
  return -1;
}

void CMediaConvert::SetFormat(int position) {
  if (formatList_ != nullptr) (void)formatList_->SetCurSel(position);
}

// Without a list the stored selection answers, as in RefreshAudioAttributs; the other getters
// answer -1.
int CMediaConvert::GetFormat() const { return formatList_ != nullptr ? formatList_->GetCurSel() : storedSelection; }

void CMediaConvert::AddAudioEncoder(std::u16string_view text, std::uintptr_t value) {
  AddListLine(audioEncoderList_, text, value);
}

void CMediaConvert::SetAudioEncoder(int position) {
  if (audioEncoderList_ != nullptr) (void)audioEncoderList_->SetCurSel(position);
}

int CMediaConvert::GetAudioEncoder() const {
  return audioEncoderList_ != nullptr ? audioEncoderList_->GetCurSel() : -1;
}

void CMediaConvert::AddVideoEncoder(std::u16string_view text, std::uintptr_t value) {
  AddListLine(videoEncoderList_, text, value);
}

int CMediaConvert::GetVideoEncoder() const {
  return videoEncoderList_ != nullptr ? videoEncoderList_->GetCurSel() : -1;
}

void CMediaConvert::SetAttribute(int position) {
  if (attributesList_ != nullptr) (void)attributesList_->SetCurSel(position);
}

int CMediaConvert::GetAttribute() const { return attributesList_ != nullptr ? attributesList_->GetCurSel() : -1; }

// With a list but no selection the id becomes 0; without a list it keeps its value, so an id set
// by Get_Encoder_Parameters survives.
void CMediaConvert::ReadVideoFormatId() {
  if (videoEncoderList_ == nullptr) return;
  videoFormatId = 0;
  const int selection = videoEncoderList_->GetCurSel();
  if (selection >= 0) videoFormatId = static_cast<std::uint32_t>(videoEncoderList_->GetItemData(selection));
}

}  // namespace kvshx
