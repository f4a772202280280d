// The conversion catalogue's lists against a chosen set of installed filters
// (the engine's real managers over them) and a phone given as its sound
// format records: which encoders and settings the dialog's combo boxes
// show, in which order, and how a stored preference is resolved.
#include <gtest/gtest.h>

#include <cstring>

#include <QComboBox>
#include <QWidget>
#include <memory>

#include "kvshx/media/engine/FilterTables.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/tests/ChosenFilters.h"
#include "kvshx/media/engine/tests/ConvertFixtures.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/media/SystemFilters.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using converttest::ConvertPhone;
using converttest::ListLines;
using converttest::SoundRecord;

// The fields stand in the order in which `OfferWave` takes them: rate, bits, channels.
struct OfferedWave {
  std::uint32_t rate;
  std::uint16_t bits;
  std::uint16_t channels;
};

// Fixture for the list tests. A test installs filters, calls `MakeConvert`, sets `formatType`,
// fills an encoder list and then refreshes the settings list. Each step reads what the one before
// it left, so the order matters.
class MediaConvertListsTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    lists_ = std::make_unique<converttest::ConvertLists>();
  }
  void TearDown() override {
    // The catalogue goes first because it was given raw pointers to the probe and the converter
    // and is bound to the list windows; those may only go once it no longer exists.
    convert_.reset();
    converter_.reset();
    probe_.reset();
    lists_.reset();
    VirtualTimeTest::TearDown();
  }

  // The WAV writer's filters, the wrapper offering `offered` in that order.
  void InstallWavWriter(const std::vector<OfferedWave>& offered, bool withDestination = true) {
    // The wrapper must be installed for its offers to have a filter to belong to. The offers
    // follow in the caller's order, which is the order the engine's list starts from.
    filters_.Install(plat::CLSID_ACMWrapper);
    filters_.Install(plat::CLSID_FileWriter);
    if (withDestination) filters_.Install(kvshx::CLSID_ZRQ_ZRQWavDest);
    for (const OfferedWave& w : offered) filters_.OfferWave(plat::CLSID_ACMWrapper, w.rate, w.bits, w.channels);
  }
  void InstallContainerFilters(bool withH263Encoder = true) {
    for (const kvshx::CodecFilterDesc& row : kvshx::Mpeg4ContainerCodecTable()) {
      filters_.Install(row.decoderClsid);
      // Without H.263 only that encoder is left out; the decoder of the same row is still
      // installed, so the type can lose an encoder while its decoders stay.
      if (withH263Encoder || row.encoderClsid != kvshx::CLSID_ZRQ_H263VidEncFilter) filters_.Install(row.encoderClsid);
    }
    for (const kvshx::FileFilterDesc& row : kvshx::Mpeg4ContainerFileTable()) filters_.Install(row.clsid);
  }

  // Replaces the probe, the converter and the catalogue and binds the new catalogue to the same
  // list windows. The returned reference is valid only until the next call, so the loops below
  // fetch a new one for each case.
  kvshx::CMediaConvert& MakeConvert(const std::vector<SoundRecord>& phone) {
    probe_ = std::make_unique<kvshx::CMediaProbe>(&filters_, nullptr);
    converter_ = std::make_unique<kvshx::CMediaConverter>(&filters_, nullptr);
    auto context = converttest::ConvertContext(probe_.get(), converter_.get(), phone);
    convert_ = std::make_unique<kvshx::CMediaConvert>(std::move(context));
    lists_->BindTo(*convert_);
    return *convert_;
  }

  // Only the name is looked up, so `x.wav` need not exist as a file. The answer is -1 when no
  // manager matches.
  [[nodiscard]] std::int32_t TypeOf(std::u16string_view name) const {
    const kvshx::CMediaTypeManager* manager = converter_->FindManager(name);
    return manager != nullptr ? manager->GetType() : -1;
  }

  nuvtest::TempDir dir_{"convert-lists"};
  // The probe and the converter keep this object's address. It is declared before them and so is
  // destroyed after them.
  enginetest::ChosenFilters filters_;
  std::unique_ptr<kvshx::CMediaProbe> probe_;
  std::unique_ptr<kvshx::CMediaConverter> converter_;
  std::unique_ptr<kvshx::CMediaConvert> convert_;
  std::unique_ptr<converttest::ConvertLists> lists_;
};

// The rates are out of order and one offer is 8-bit stereo, so a settings list that merely copied
// the engine's order would be noticed.
const std::vector<OfferedWave> kMixedPcmOffer = {
    {16000, 16, 1}, {8000, 16, 1}, {11025, 16, 1}, {11025, 8, 2}, {22050, 16, 1}};
// The first field is the codec, 27 for phone ADPCM and 26 for PCM. The second is a code for the
// rate and not the rate itself: 3 stands for 22050 Hz further down.
const std::vector<SoundRecord> kPhoneWithAdpcm = {{27, 1, 0, 0}, {26, 0, 2, 0}};
const std::vector<SoundRecord> kPhoneWithoutAdpcm = {{26, 0, 2, 0}, {26, 1, 2, 0}};

// --- the encoder lists ------------------------------------------------------------

struct EncoderListCase {
  const char* name;
  bool wavDestination;
  std::vector<SoundRecord> phone;
  std::vector<std::string> lines;
  // Whether the ADPCM encoder should be found, which here depends on the phone's records and not
  // on the filters.
  bool adpcmListed;
};

TEST_F(MediaConvertListsTest, TheAudioEncoderListShowsWhatTheTypeEncodesAndThePhoneTakes) {
  const EncoderListCase cases[] = {
      {"phone with the ADPCM format", true, kPhoneWithAdpcm, {"PCM", "ADPCM MARVO"}, true},
      {"phone without it", true, kPhoneWithoutAdpcm, {"PCM"}, false},
      {"phone not detected", true, {}, {"PCM"}, false},
  };
  for (const EncoderListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Offers add up in `filters_`, so each case starts from an empty set; otherwise it would also
    // see the filters of the case before.
    filters_ = {};
    InstallWavWriter({{8000, 16, 1}, {11025, 16, 1}}, c.wavDestination);
    kvshx::CMediaConvert& convert = MakeConvert(c.phone);
    // Must be set before the list is filled, since the encoders are those of this type.
    convert.formatType = TypeOf(u"x.wav");
    convert.FillAudioEncoderList();
    EXPECT_EQ(ListLines(lists_->audioEncoders), c.lines);
    EXPECT_TRUE(lists_->audioEncoders.IsWindowEnabled());
    EXPECT_EQ(lists_->audioEncoders.GetCurSel(), 0);
    // Every listed encoder is found at the line that shows it.
    for (int i = 0; i < lists_->audioEncoders.GetCount(); ++i) {
      int position = -1;
      // The item data carries the encoder's id, so looking an encoder up does not depend on the
      // wording of its line.
      const auto id = static_cast<std::uint32_t>(lists_->audioEncoders.GetItemData(i));
      ASSERT_TRUE(convert.FindEncoderIndex(2, id, position));
      EXPECT_EQ(position, i);
    }
    // -7 is no position a lookup can return. When the encoder is not found the value must still be
    // there, because a failed lookup leaves the caller's variable alone.
    int position = -7;
    EXPECT_EQ(convert.FindEncoderIndex(2, kvshx::encodingformat::kPhoneAdpcm, position), c.adpcmListed);
    if (!c.adpcmListed) EXPECT_EQ(position, -7);
  }
}

TEST_F(MediaConvertListsTest, ATypeWithoutAnAudioEncoderLeavesBothSoundListsEmptyAndDisabled) {
  InstallWavWriter(kMixedPcmOffer);
  kvshx::CMediaConvert& convert = MakeConvert(kPhoneWithAdpcm);
  // Lists from an earlier fill are emptied.
  convert.formatType = TypeOf(u"x.wav");
  convert.FillAudioEncoderList();
  convert.RefreshAudioAttributs();
  // Makes sure there is something to empty; without lines here the zero counts below would prove
  // nothing.
  ASSERT_GT(lists_->attributes.GetCount(), 0);

  // This type has a manager, as the assertion on the next line shows, but no audio encoder to
  // list.
  convert.formatType = TypeOf(u"x.mp3");
  ASSERT_GT(convert.formatType, 0);
  convert.FillAudioEncoderList();
  EXPECT_EQ(lists_->audioEncoders.GetCount(), 0);
  EXPECT_FALSE(lists_->audioEncoders.IsWindowEnabled());
  // With no encoder line to select, the refresh sets the format id to 0, empties and disables the
  // settings list and withdraws the earlier choice through `selectedValid`.
  convert.RefreshAudioAttributs();
  EXPECT_EQ(convert.audioFormatId, 0u);
  EXPECT_EQ(lists_->attributes.GetCount(), 0);
  EXPECT_FALSE(lists_->attributes.IsWindowEnabled());
  EXPECT_EQ(convert.selectedValid, 0);
  int position = 0;
  EXPECT_FALSE(convert.FindEncoderIndex(2, kvshx::encodingformat::kPcm, position));
}

TEST_F(MediaConvertListsTest, TheVideoEncoderListFollowsTheInstalledEncoders) {
  struct VideoListCase {
    const char* name;
    bool h263;
    std::vector<std::string> lines;
    // -1 stands for an encoder that must not be listed; the position is compared only when one is
    // expected.
    int h263Position;
  };
  const VideoListCase cases[] = {
      {"both encoders", true, {"MP4 Visual Simple Profile Level 0", "H263 Profile 0 Level 10"}, 1},
      {"no H.263 encoder", false, {"MP4 Visual Simple Profile Level 0"}, -1},
  };
  for (const VideoListCase& c : cases) {
    SCOPED_TRACE(c.name);
    filters_ = {};
    InstallContainerFilters(c.h263);
    kvshx::CMediaConvert& convert = MakeConvert({});
    convert.formatType = TypeOf(u"x.3gp");
    convert.FillVideoEncoderList();
    EXPECT_EQ(ListLines(lists_->videoEncoders), c.lines);
    int position = -1;
    EXPECT_EQ(convert.FindEncoderIndex(1, kvshx::encodingformat::kH263, position), c.h263Position >= 0);
    if (c.h263Position >= 0) EXPECT_EQ(position, c.h263Position);
    // Takes the id from the selected line. That is the first line, so the answer is MPEG-4 Visual
    // in both cases.
    convert.ReadVideoFormatId();
    EXPECT_EQ(convert.videoFormatId, kvshx::encodingformat::kMpeg4Visual);
  }
}

// --- the settings list ---------------------------------------------------------------

struct AttributeCase {
  const char* name;
  std::uint32_t formatId;
  std::vector<OfferedWave> offered;
  std::vector<SoundRecord> phone;
  // Turns on the filter by the phone's records. With it off, `phone` still decides whether the
  // ADPCM encoder is listed, but removes no settings.
  bool checkPhone;
  bool skip8kHz;
  std::vector<std::string> lines;
};

TEST_F(MediaConvertListsTest, TheSettingsListIsSortedFilteredAndWordedFromTheLanguageTexts) {
  // PCM lines go by rate, then bits, so 11025 at 8 bits stands before 11025 at 16 bits. The rate
  // is cut to whole kHz in the text: 22050 shows as 22. For phone ADPCM an 8-bit mono offer at
  // 11025 still gives a line, while 16000 is not one of its three rates and gives none.
  const AttributeCase cases[] = {
      {"PCM, all offered, in ascending order whatever the engine's",
       kvshx::encodingformat::kPcm,
       kMixedPcmOffer,
       {},
       false,
       false,
       {"8 Khz, 16 bits, Mono", "11 Khz, 8 bits, Stéréo", "11 Khz, 16 bits, Mono", "16 Khz, 16 bits, Mono",
        "22 Khz, 16 bits, Mono"}},
      {"PCM without 8 kHz",
       kvshx::encodingformat::kPcm,
       kMixedPcmOffer,
       {},
       false,
       true,
       {"11 Khz, 8 bits, Stéréo", "11 Khz, 16 bits, Mono", "16 Khz, 16 bits, Mono", "22 Khz, 16 bits, Mono"}},
      {"PCM, only what the phone lists",
       kvshx::encodingformat::kPcm,
       kMixedPcmOffer,
       {{26, 1, 2, 0}, {26, 0, 2, 0}, {27, 3, 0, 0}},
       true,
       false,
       {"8 Khz, 16 bits, Mono", "11 Khz, 16 bits, Mono"}},
      {"PCM, the phone's 8 kHz skipped",
       kvshx::encodingformat::kPcm,
       kMixedPcmOffer,
       {{26, 1, 2, 0}, {26, 0, 2, 0}},
       true,
       true,
       {"11 Khz, 16 bits, Mono"}},
      {"a 44.1 kHz record never matches",
       kvshx::encodingformat::kPcm,
       {{44100, 16, 2}, {44100, 16, 1}},
       {{26, 4, 2, 1}, {26, 4, 2, 0}},
       true,
       false,
       {}},
      {"phone ADPCM at its three rates",
       kvshx::encodingformat::kPhoneAdpcm,
       {{22050, 16, 1}, {8000, 16, 1}, {11025, 8, 1}, {16000, 16, 1}},
       {},
       false,
       false,
       {"8 Khz, 4 bits, Mono", "11 Khz, 4 bits, Mono", "22 Khz, 4 bits, Mono"}},
      {"phone ADPCM the phone takes",
       kvshx::encodingformat::kPhoneAdpcm,
       {{22050, 16, 1}, {8000, 16, 1}, {11025, 16, 1}},
       {{27, 1, 0, 0}, {27, 0, 0, 0}},
       true,
       true,
       {"11 Khz, 4 bits, Mono", "22 Khz, 4 bits, Mono"}},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.name);
    filters_ = {};
    InstallWavWriter(c.offered);
    std::vector<SoundRecord> phone = c.phone;
    // Without an ADPCM record the encoder would not be listed and the lookup below would fail for
    // the ADPCM cases. It also adds to what the phone takes: the 22 kHz line of the last case
    // comes from here. It adds no PCM line, since its codec is 27 and not 26.
    phone.push_back({27, 3, 0, 0});  // 22050 Hz: the phone format is in the encoder list
    kvshx::CMediaConvert& convert = MakeConvert(phone);
    convert.formatType = TypeOf(u"x.wav");
    // Both switches are read when the settings list is built, so they have to be set before the
    // refresh.
    convert.checkPhone = c.checkPhone ? 1 : 0;
    convert.skip8kHz = c.skip8kHz ? 1 : 0;
    convert.FillAudioEncoderList();
    int encoder = -1;
    // The encoder's line depends on the case, so it is looked up by id. It must then be selected
    // before the refresh, which builds the settings of the selected encoder.
    ASSERT_TRUE(convert.FindEncoderIndex(2, c.formatId, encoder));
    convert.SetAudioEncoder(encoder);
    convert.RefreshAudioAttributs();
    EXPECT_EQ(convert.audioFormatId, c.formatId);
    EXPECT_EQ(ListLines(lists_->attributes), c.lines);
    // An empty list is disabled and leaves no valid selection; a filled one is enabled with a
    // setting already chosen.
    EXPECT_EQ(lists_->attributes.IsWindowEnabled(), !c.lines.empty());
    EXPECT_EQ(convert.selectedValid, c.lines.empty() ? 0 : 1);
    if (c.lines.empty()) continue;
    // The first line is selected, and its record is the one chosen.
    EXPECT_EQ(lists_->attributes.GetCurSel(), 0);
    // `formats()` is in the order of the lines, while `attributes()` holds the records themselves.
    // `attributeIndex` leads from a line to its record, so it has to stay below the number of
    // records.
    const kvshx::CMediaConvert::FormatEntry& first = convert.formats().front();
    ASSERT_LT(first.attributeIndex, convert.attributes().size());
    EXPECT_EQ(converttest::BlockRate(convert.selectedSettings), first.sampleRate);
    EXPECT_EQ(convert.selectedSettings.audioCodec, c.formatId == kvshx::encodingformat::kPcm
                                                        ? kvshx::codec::kPcm
                                                        : kvshx::codec::kPhoneAdpcm);
    // Choosing another line chooses its record.
    convert.SetAttribute(static_cast<int>(c.lines.size()) - 1);
    // Moving the selection is one step and taking over its record another; the rate is checked
    // after both.
    convert.UpdateSelectedSettings();
    EXPECT_EQ(converttest::BlockRate(convert.selectedSettings), convert.formats().back().sampleRate);
  }
}

TEST_F(MediaConvertListsTest, FormatsKeepTheirOrderAsTheyAreAdded) {
  struct Added {
    // The AAC rows carry a bit rate and 0 bits, the PCM rows bits and a bit rate of 0.
    std::uint32_t rate, bitrate, bits;
    std::uint16_t channels;
  };
  struct SortCase {
    const char* name;
    std::vector<Added> added;
    std::vector<std::uint32_t> attributeOrder;  // attributeIndex = position added
  };
  // AAC rates go down and PCM rates go up; within one rate both sort upwards. In the third case
  // entry 3 leads with 44100, then entry 1 with the lower bit rate, then mono entry 2 before
  // stereo entry 0. In the PCM case with one rate, 8-bit entry 1 leads, then 16-bit mono entry 2,
  // then stereo entry 0.
  const SortCase cases[] = {
      {"AAC 48000 then 8000", {{48000, 64000, 0, 1}, {8000, 16000, 0, 1}}, {0, 1}},
      {"AAC 8000 then 48000", {{8000, 16000, 0, 1}, {48000, 64000, 0, 1}}, {1, 0}},
      {"AAC one rate: ascending bitrate, then channels",
       {{32000, 64000, 0, 2}, {32000, 32000, 0, 1}, {32000, 64000, 0, 1}, {44100, 96000, 0, 1}},
       {3, 1, 2, 0}},
      {"PCM 8000 then 16000", {{8000, 0, 16, 1}, {16000, 0, 16, 1}}, {0, 1}},
      {"PCM 16000 then 8000", {{16000, 0, 16, 1}, {8000, 0, 16, 1}}, {1, 0}},
      {"PCM one rate: bits, then channels", {{11025, 0, 16, 2}, {11025, 0, 8, 1}, {11025, 0, 16, 1}}, {1, 2, 0}},
      {"an equal entry goes before the ones it equals", {{8000, 0, 16, 1}, {8000, 0, 16, 1}}, {1, 0}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new catalogue for each case, so its format list starts empty and the indices count from 0.
    kvshx::CMediaConvert& convert = MakeConvert({});
    for (std::size_t i = 0; i < c.added.size(); ++i) {
      const Added& a = c.added[i];
      // The position of adding is passed as the attribute index, so reading these indices back in
      // list order shows where each entry went.
      convert.AddFormat(a.rate, a.bitrate, a.bits, a.channels, static_cast<std::uint32_t>(i));
    }
    std::vector<std::uint32_t> order;
    for (const auto& f : convert.formats()) order.push_back(f.attributeIndex);
    EXPECT_EQ(order, c.attributeOrder);
    const Added& last = c.added.back();
    // Only asks that the entry is found: for two equal entries either position would do. A
    // combination that was never added gives -1.
    EXPECT_GE(convert.FindFormat(last.rate, last.bitrate, last.bits, last.channels), 0);
    EXPECT_EQ(convert.FindFormat(12345, 0, 16, 1), -1);
  }
}

// --- a wanted setting --------------------------------------------------------------------

TEST_F(MediaConvertListsTest, AWantedPcmSettingIsFoundAtTheLineThatShowsIt) {
  InstallWavWriter(kMixedPcmOffer);
  kvshx::CMediaConvert& convert = MakeConvert(kPhoneWithAdpcm);
  convert.formatType = TypeOf(u"x.wav");
  convert.FillAudioEncoderList();
  convert.RefreshAudioAttributs();
  // The expected position is taken from the line's text, so the test says which setting must be
  // found and leaves its number to the sorting.
  const auto lines = ListLines(lists_->attributes);
  const auto shown = std::find(lines.begin(), lines.end(), "11 Khz, 16 bits, Mono");
  ASSERT_NE(shown, lines.end());

  // The position is that line, whether or not the format carries the
  // engine's settings flag; selected, it gives that setting.
  int position = -1;
  // The answer is a line of the settings list, so encoder and settings lists must have been filled
  // first.
  ASSERT_TRUE(convert.FindAudioEncoderFromID(2, kvshx::encodingformat::kPcm,
                                             mediaobjecttest::WavSettings(26, 11025, 16, 1), position));
  // With this offer the line is number 2, after 8 kHz 16 bits mono and 11 kHz 8 bits stereo.
  EXPECT_EQ(position, static_cast<int>(shown - lines.begin()));

  // Not offered, wrong kind, or a record without its block: not found.
  EXPECT_FALSE(convert.FindAudioEncoderFromID(2, kvshx::encodingformat::kPcm,
                                              mediaobjecttest::WavSettings(26, 44100, 16, 1), position));
  // The same setting that was found above, now asked for as kind 1, video; the kind alone makes
  // the lookup fail.
  EXPECT_FALSE(convert.FindAudioEncoderFromID(1, kvshx::encodingformat::kPcm,
                                              mediaobjecttest::WavSettings(26, 11025, 16, 1), position));
  // The codec matches, but without the block there is no rate, bit depth or channel count to
  // compare.
  kvshx::CEncoderSettings noBlock;
  noBlock.audioCodec = kvshx::codec::kPcm;
  EXPECT_FALSE(convert.FindAudioEncoderFromID(2, kvshx::encodingformat::kPcm, noBlock, position));
}

TEST_F(MediaConvertListsTest, AWantedAacSettingIsFoundAtTheLineThatShowsIt) {
  InstallContainerFilters();
  kvshx::CMediaConvert& convert = MakeConvert({});
  convert.formatType = TypeOf(u"x.aac");
  // Checks that the `.aac` type can encode AAC at all, so that a failure below is about positions
  // and not about a missing encoder.
  ASSERT_NE(converter_->FindEncodingFormat(convert.formatType, kvshx::codec::kAac), 0u);
  struct AacWanted {
    std::uint32_t bitrate, rate;
    std::uint16_t channels;
    bool skip8kHz;
    bool found;
  };
  // The engine lists bitrates, then rates, then mono and stereo; the
  // dialog's lines go by descending rate: the two orders differ.
  const AacWanted cases[] = {
      {32000, 16000, 1, false, true},  {32000, 16000, 2, true, true}, {16000, 9600, 1, false, true},
      {96000, 48000, 2, false, true},  {32000, 12345, 1, false, false},
  };
  for (const AacWanted& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitrate) + " " + std::to_string(c.rate));
    // The switch changes which lines exist, so it is set first and the lists are rebuilt for each
    // case. A position is only good for the lists it was looked up in.
    convert.skip8kHz = c.skip8kHz ? 1 : 0;
    // The lines as the parameters dialog shows them for AAC.
    convert.FillAudioEncoderList();
    int encoder = -1;
    ASSERT_TRUE(convert.FindEncoderIndex(2, kvshx::encodingformat::kAac, encoder));
    convert.SetAudioEncoder(encoder);
    convert.RefreshAudioAttributs();
    const kvshx::CEncoderSettings wanted = converttest::AacSettings(c.bitrate, c.rate, c.channels);
    int position = -1;
    EXPECT_EQ(convert.FindAudioEncoderFromID(2, kvshx::encodingformat::kAac, wanted, position), c.found);
    // After a failed lookup `position` names no line, so there is nothing to select.
    if (!c.found) continue;
    // The line found is the one whose setting is the wanted one.
    convert.SetAttribute(position);
    convert.UpdateSelectedSettings();
    ASSERT_EQ(convert.selectedValid, 1);
    const auto block = convert.selectedSettings.audioFormatBytes();
    // The last field read is the 2-byte channel count at offset 12, so the block needs at least 14
    // bytes.
    ASSERT_GE(block.size(), 14u);
    std::uint32_t bitrate = 0, rate = 0;
    std::uint16_t channels = 0;
    // Copying the bytes avoids reading a number through a pointer that may not be aligned for it.
    // Offsets 4, 8 and 12 hold bit rate, sample rate and channels.
    std::memcpy(&bitrate, block.data() + 4, 4);
    std::memcpy(&rate, block.data() + 8, 4);
    std::memcpy(&channels, block.data() + 12, 2);
    EXPECT_EQ(bitrate, c.bitrate);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(channels, c.channels);
  }
}

// --- a stored preference --------------------------------------------------------------------

TEST_F(MediaConvertListsTest, AStoredPreferenceIsResolvedWithoutADialog) {
  InstallWavWriter(kMixedPcmOffer);
  struct PreferenceCase {
    const char* name;
    std::uint32_t kind;
    // The output type's key, a dot and the extension in capitals. It is compared exactly: the case
    // that asks for `.wav` is not resolved.
    std::u16string key;
    std::uint32_t formatId;
    std::uint32_t rate;
    std::uint16_t bits, channels;
    bool resolved;
  };
  // The two resolved cases come from the mixed offer: PCM at 11025 is offered as it stands, and
  // the ADPCM setting at 8000 with 4 bits is fed by the 16-bit mono offer at 8000. Each other case
  // spoils one part of the request: the key, the setting, the encoder or the kind.
  const PreferenceCase cases[] = {
      {"PCM 11 kHz 16 bits mono", 2, u".WAV", kvshx::encodingformat::kPcm, 11025, 16, 1, true},
      {"the phone format at 8 kHz", 2, u".WAV", kvshx::encodingformat::kPhoneAdpcm, 8000, 4, 1, true},
      {"the key differs in case", 2, u".wav", kvshx::encodingformat::kPcm, 11025, 16, 1, false},
      {"a setting the engine does not offer", 2, u".WAV", kvshx::encodingformat::kPcm, 44100, 16, 2, false},
      {"an encoder the type does not have", 2, u".WAV", kvshx::encodingformat::kAac, 16000, 0, 1, false},
      {"no such kind", 3, u".WAV", kvshx::encodingformat::kPcm, 11025, 16, 1, false},
      {"a sound type asked as video", 1, u".WAV", kvshx::encodingformat::kPcm, 11025, 16, 1, false},
  };
  for (const PreferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvshx::CMediaConvert& convert = MakeConvert(kPhoneWithAdpcm);
    // Values that no lookup gives, so the checks below can tell a field that was reset or set from
    // one that was never touched.
    convert.formatType = 99;
    convert.audioFormatId = 99;
    EXPECT_EQ(convert.Get_Encoder_Parameters(c.kind, c.key, c.formatId, c.rate, 0, c.bits, c.channels), c.resolved);
    EXPECT_EQ(convert.selectedValid, c.resolved ? 1 : 0);
    // The preference is resolved without filling the records behind the settings list, whether or
    // not it succeeds.
    EXPECT_TRUE(convert.attributes().empty());
    if (!c.resolved) {
      // A failed request does not keep the old values: the type becomes -1 and the format id 0, so
      // a caller cannot go on with a half-resolved setting.
      EXPECT_EQ(convert.formatType, -1);
      EXPECT_EQ(convert.audioFormatId, 0u);
      continue;
    }
    EXPECT_EQ(convert.formatType, TypeOf(u"x.wav"));
    EXPECT_EQ(convert.audioFormatId, c.formatId);
    // The chosen record is checked by the rate inside its block, which shows that the setting
    // itself was taken over and not just the format id.
    EXPECT_EQ(converttest::BlockRate(convert.selectedSettings), c.rate);
    // The types of the kind went into the output type list.
    EXPECT_GE(convert.FindFormatText(u".WAV"), 0);
  }
}

TEST_F(MediaConvertListsTest, TheOutputTypesAreThoseThatCanTakeTheSource) {
  InstallWavWriter(kMixedPcmOffer);
  const auto wav = dir_ / "tone.wav";
  mediaobjecttest::MakeTone(wav, 11025, 16, 1, 0.5, dir_.path());
  const auto text = dir_ / "notes.wav";
  // Eleven bytes of plain text under a `.wav` name, so that only the content can tell it from a
  // sound.
  nuvtest::WriteWholeFile(text, "not a sound", 11);

  kvshx::CMediaConvert& convert = MakeConvert(kPhoneWithAdpcm);
  // The list is made for this source, so the path has to be set before `FillFormatList`.
  convert.sourcePath = mediaobjecttest::WidePath(wav);
  convert.FillFormatList(2);
  std::vector<std::u16string> keys;
  for (const auto& f : convert.filters()) keys.push_back(f.keyText);
  EXPECT_NE(std::find(keys.begin(), keys.end(), u".WAV"), keys.end());
  // The combo box and `filters()` have the same length, so a position in one can be used in the
  // other, as the next lines do.
  EXPECT_EQ(lists_->formats.GetCount(), static_cast<int>(keys.size()));
  const int at = convert.FindFormatText(u".WAV");
  ASSERT_GE(at, 0);
  EXPECT_EQ(convert.GetFilterAt(at).formatType, TypeOf(u"x.wav"));

  // The settings follow the type chosen in the list, not the field.
  convert.SetFormat(at);
  // Field and list now disagree: the list is on WAV, the field says MP3. If the refresh followed
  // the field, there would be no settings, since the MP3 type has no audio encoder here.
  convert.formatType = TypeOf(u"x.mp3");
  // Added by hand because filling the encoder list would go through the type; the refresh needs a
  // selected encoder to start from.
  convert.AddAudioEncoder(u"PCM", kvshx::encodingformat::kPcm);
  convert.SetAudioEncoder(0);
  convert.RefreshAudioAttributs();
  EXPECT_GT(lists_->attributes.GetCount(), 0);

  convert.sourcePath = mediaobjecttest::WidePath(text);
  // Filling again replaces the earlier entries: no type can take the text file, so the WAV entry
  // from the first call must be gone.
  convert.FillFormatList(2);
  EXPECT_TRUE(convert.filters().empty());
  // Emptying a list that is already empty must be harmless.
  convert.RemoveAllFilters();
  EXPECT_TRUE(convert.filters().empty());
}

TEST_F(MediaConvertListsTest, WithoutListWindowsTheAccessorsAnswerMinusOne) {
  InstallWavWriter(kMixedPcmOffer);
  // Built by hand because `MakeConvert` would bind the list windows, and this test is about a
  // catalogue that has none.
  probe_ = std::make_unique<kvshx::CMediaProbe>(&filters_, nullptr);
  converter_ = std::make_unique<kvshx::CMediaConverter>(&filters_, nullptr);
  kvshx::CMediaConvert convert(converttest::ConvertContext(probe_.get(), converter_.get(), kPhoneWithAdpcm));
  convert.storedSelection = 3;
  // Without a combo box the output type comes from `storedSelection`; the other three accessors
  // have no such stored value and answer -1.
  EXPECT_EQ(convert.GetFormat(), 3);
  EXPECT_EQ(convert.GetAudioEncoder(), -1);
  EXPECT_EQ(convert.GetVideoEncoder(), -1);
  EXPECT_EQ(convert.GetAttribute(), -1);
  EXPECT_EQ(convert.FindFormatText(u".WAV"), -1);
  convert.formatType = TypeOf(u"x.wav");
  // Filling and refreshing must also run without windows. No encoder line can be selected, so the
  // format id ends at 0 and no setting is valid.
  convert.FillAudioEncoderList();
  convert.RefreshAudioAttributs();
  EXPECT_EQ(convert.audioFormatId, 0u);
  EXPECT_EQ(convert.selectedValid, 0);
  // The preference needs no list either.
  EXPECT_TRUE(convert.Get_Encoder_Parameters(2, u".WAV", kvshx::encodingformat::kPcm, 8000, 0, 16, 1));
  // The request goes straight to the engine's offer, where 8000 Hz 16 bits mono exists, so a
  // setting is chosen although there was no list to select it in.
  EXPECT_EQ(convert.selectedValid, 1);
}

TEST(MediaConvertCodecTable, FourteenRowsInTheListsOrder) {
  // Fourteen rows make 0 to 13 the valid indices; the checks on 14 and -1 below rest on this.
  ASSERT_EQ(kvshx::GetCodecCount(), 14);
  EXPECT_EQ(kvshx::GetCodecInfo(0).codec, kvshx::codec::kMpeg4Visual);
  EXPECT_EQ(kvshx::GetCodecInfo(0).kind, 1u);
  EXPECT_EQ(kvshx::GetCodecInfo(6).nameId, 9704u);
  EXPECT_EQ(kvshx::GetCodecInfo(13).codec, kvshx::codec::kIMelody);
  // An index past either end gives a row whose fields read 0, so a caller can recognise it by its
  // kind, which is 1 for the video row checked above.
  EXPECT_EQ(kvshx::GetCodecInfo(14).kind, 0u);
  EXPECT_EQ(kvshx::GetCodecInfo(-1).nameId, 0u);
}

}  // namespace
