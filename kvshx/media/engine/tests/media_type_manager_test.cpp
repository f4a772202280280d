// The media type managers: the filter tables and their lookups, the support
// levels worked out from the installed filters (requirement masks with and
// without the strict bit, the file filters, the 3GP family's user switch),
// the encoding-format search and the extension match.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/engine/tests/ChosenFilters.h"
#include "platform/media/MediaInterfaces.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace {

using enginetest::ChosenFilters;
using kvshx::kDecoding;
using kvshx::kEncoding;

// The MPEG-4 container's filters, all of them.
ChosenFilters AllContainerFilters() {
  // With every decoder, encoder and file filter of the tables installed, missing filters can never
  // be the reason for a low level. The tests can then put a refusal down to the user's switch.
  ChosenFilters filters;
  for (const kvshx::CodecFilterDesc& row : kvshx::Mpeg4ContainerCodecTable()) {
    filters.Install(row.decoderClsid);
    filters.Install(row.encoderClsid);
  }
  for (const kvshx::FileFilterDesc& row : kvshx::Mpeg4ContainerFileTable()) filters.Install(row.clsid);
  return filters;
}

// A manager with tables and masks of the test's choosing.
class TableManager final : public kvshx::CMediaTypeManager {
 public:
  TableManager(const kvshx::IFilterSnapshot* filters, std::vector<kvshx::CodecFilterDesc> codecs,
               std::vector<kvshx::FileFilterDesc> files, std::uint32_t decodeRequirements)
      : CMediaTypeManager(filters, true, true, 1, 99, u"tst"), codecs_(std::move(codecs)), files_(std::move(files)) {
    // The decoding bits lie four places above the encoding bits, so one test value gives both
    // masks: 0x30 for decoding becomes 0x3 for encoding. The masks are set in the body, after the
    // tables have been stored.
    SetRequirements(decodeRequirements >> 4, decodeRequirements);
  }
  // The pointer leads into the manager's own vector, so a row found through it is valid only as
  // long as the manager lives. An empty table may give a null pointer, and the size of 0 keeps it
  // from being read.
  [[nodiscard]] const kvshx::CodecFilterDesc* GetCodecTable() const override { return codecs_.data(); }
  [[nodiscard]] std::uint32_t GetCodecTableSize() const override { return static_cast<std::uint32_t>(codecs_.size()); }
  [[nodiscard]] const kvshx::FileFilterDesc* GetFileFilterTable() const override { return files_.data(); }
  [[nodiscard]] std::uint32_t GetFileFilterTableSize() const override {
    return static_cast<std::uint32_t>(files_.size());
  }

 private:
  std::vector<kvshx::CodecFilterDesc> codecs_;
  std::vector<kvshx::FileFilterDesc> files_;
};

// Made-up identifiers that only have to differ from each other and from the zero GUID, since a row
// with a zero GUID needs no filter and always counts as usable.
constexpr plat::CLSID kVideoDecoder = plat::ParseGuid("{11111111-0000-0000-0000-000000000001}");
constexpr plat::CLSID kAudioDecoder = plat::ParseGuid("{11111111-0000-0000-0000-000000000002}");
constexpr plat::CLSID kReader = plat::ParseGuid("{11111111-0000-0000-0000-000000000003}");

kvshx::CodecFilterDesc TestCodecRow(std::uint32_t kind, std::uint32_t codec, const plat::CLSID& decoder,
                                    const plat::CLSID& encoder, std::uint32_t formatId) {
  // Each row claims both a decoder and an encoder. A test passes {} for a side it does not care
  // about, which makes that side usable without installing anything.
  return kvshx::CodecFilterDesc{kind, codec, {}, 1, decoder, u"dec", 1, 1, encoder, u"enc", formatId};
}

TEST(MediaFilterTables, RowsAndLookupsTakeTheFirstMatch) {
  // The sizes are fixed here because a lookup returns the first match: an added or moved row can
  // change which filter is found, and this makes such a change show.
  EXPECT_EQ(kvshx::Mpeg4ContainerCodecTable().size(), 10u);
  EXPECT_EQ(kvshx::Mpeg4ContainerFileTable().size(), 3u);
  EXPECT_EQ(kvshx::AacCodecTable().size(), 2u);
  EXPECT_EQ(kvshx::AacFileTable().size(), 3u);
  EXPECT_EQ(kvshx::AmrCodecTable().size(), 4u);
  EXPECT_EQ(kvshx::AmrFileTable().size(), 2u);
  EXPECT_EQ(kvshx::WavCodecTable().size(), 2u);
  EXPECT_EQ(kvshx::WavFileTable().size(), 4u);
  for (const auto table : {kvshx::Mpeg4ContainerCodecTable(), kvshx::AacCodecTable(), kvshx::AmrCodecTable(),
                           kvshx::WavCodecTable()})
    for (const kvshx::CodecFilterDesc& row : table) {
      EXPECT_EQ(row.hasDecoder, 1u);
      EXPECT_EQ(row.hasEncoder, 1u);
    }

  // AMR narrowband and wideband share a subtype: decoding finds the narrowband row.
  const kvshx::CodecFilterDesc* amr = kvshx::FindCodecRowBySubtype(kvshx::AmrCodecTable(), kvshx::kSubtypeAmr);
  ASSERT_NE(amr, nullptr);
  EXPECT_EQ(amr->codec, 22u);
  // The format id tells the two apart where the subtype cannot: 0x2 leads to the wideband row with
  // codec 24. Both rows name the same decoder filter under different display names.
  const kvshx::CodecFilterDesc* wide = kvshx::FindCodecRowByFormat(kvshx::AmrCodecTable(), 0x2);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->codec, 24u);
  EXPECT_EQ(wide->decoderClsid, amr->decoderClsid);
  EXPECT_EQ(std::u16string(wide->decoderName), u"ZRQ_AmrWbAudDecFilter");

  // The WAV rows need no filter at all.
  for (const kvshx::CodecFilterDesc& row : kvshx::WavCodecTable()) {
    EXPECT_EQ(row.decoderClsid, plat::GUID{});
    EXPECT_EQ(row.encoderClsid, plat::GUID{});
  }
  // In the WAV table, role 4 is the wrapper and role 1 the reader, and a role with no row gives
  // null. The reader has a zero GUID, so reading WAV files never depends on an installed filter.
  const kvshx::FileFilterDesc* wrapper = kvshx::FindFileRowByRole(kvshx::WavFileTable(), 4);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->clsid, plat::CLSID_ACMWrapper);
  EXPECT_EQ(kvshx::FindFileRowByRole(kvshx::WavFileTable(), 3), nullptr);
  const kvshx::FileFilterDesc* reader = kvshx::FindFileRowByRole(kvshx::WavFileTable(), 1);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->clsid, plat::GUID{});
}

// One row of the level table. In the decoding mask 0x10 and 0x20 ask for some video and some audio
// row, 0x40 and 0x80 for every one, and 0x100 makes the requirements strict. Level 2 is full
// support, 1 partial and 0 none.
struct LevelCase {
  const char* name;
  std::uint32_t decodeRequirements;
  bool videoDecoder;
  bool audioDecoder;
  bool reader;
  int level;
};

// With 0x30 and no audio decoder, the usable rows give 0x50, which lacks 0x20, so the level drops
// to 1. The strict bit turns any such gap, or a missing reader, into 0. A mask of 0 asks for no
// decoder, so only the reader counts there.
TEST(MediaTypeManagerLevels, TheRequirementsAndTheInstalledFiltersGiveTheLevel) {
  const std::vector<kvshx::CodecFilterDesc> codecs{TestCodecRow(1, 16, kVideoDecoder, {}, 0x400),
                                                   TestCodecRow(2, 22, kAudioDecoder, {}, 0x1)};
  const std::vector<kvshx::FileFilterDesc> files{{1, 1, 0, kReader, u"reader"}};
  const LevelCase cases[] = {
      {"no requirements, everything there", 0, true, true, true, 2},
      {"no requirements, the reader missing", 0, true, true, false, 1},
      {"no requirements, no decoders", 0, false, false, true, 2},
      {"some video and audio, all there", 0x30, true, true, true, 2},
      {"some video and audio, no audio", 0x30, true, false, true, 1},
      {"strict, all there", 0x130, true, true, true, 2},
      {"strict, no video decoder", 0x130, false, true, true, 0},
      {"strict, the reader missing", 0x130, true, true, false, 0},
      {"strict every audio row, there", 0x1A0, false, true, true, 2},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChosenFilters filters;
    if (c.videoDecoder) filters.Install(kVideoDecoder);
    if (c.audioDecoder) filters.Install(kAudioDecoder);
    if (c.reader) filters.Install(kReader);
    const TableManager manager(&filters, codecs, files, c.decodeRequirements);
    EXPECT_EQ(manager.GetSupportLevel(kDecoding), c.level);
    // Partial support is enough to decode: level 1 passes CanDecode but not IsFullySupported.
    EXPECT_EQ(manager.CanDecode(), c.level != 0);
    EXPECT_EQ(manager.IsFullySupported(kDecoding), c.level == 2);
  }
}

TEST(MediaTypeManagerLevels, AvailableCodecMasksCountRowsPerKind) {
  const plat::CLSID second = plat::ParseGuid("{11111111-0000-0000-0000-000000000004}");
  const std::vector<kvshx::CodecFilterDesc> codecs{TestCodecRow(2, 22, kAudioDecoder, {}, 0x1),
                                                   TestCodecRow(2, 24, second, {}, 0x2),
                                                   TestCodecRow(7, 99, {}, {}, 0x8)};  // another kind: neither
  // One of the two audio decoders is installed, which sets "some audio" (0x20) but not "every
  // audio" (0x80). The row of kind 7 must not change either count.
  ChosenFilters filters{kAudioDecoder};
  const TableManager manager(&filters, codecs, {}, 0);
  // Some audio rows usable, not all; no video rows at all gives the every-row video bit.
  EXPECT_EQ(manager.GetAvailableCodecMask(kDecoding), 0x20u | 0x50u);
  // The manager keeps no copy of the snapshot's state: installing the second decoder after it was
  // built raises the audio part from 0x20 to 0xA0 on the next call.
  filters.Install(second);
  EXPECT_EQ(manager.GetAvailableCodecMask(kDecoding), 0xA0u | 0x50u);
  // Encoders all zero: every row usable for encoding.
  EXPECT_EQ(manager.GetAvailableCodecMask(kEncoding), 0x0Au | 0x05u);
  // Without a snapshot nothing counts as available, not even rows that need no filter. The level
  // is still 1 and not 0, because the requirements are not strict.
  const TableManager blind(nullptr, codecs, {}, 0);
  EXPECT_EQ(blind.GetAvailableCodecMask(kDecoding), 0u);
  EXPECT_FALSE(blind.AreFileFiltersInstalled(kDecoding));
  EXPECT_EQ(blind.GetSupportLevel(kDecoding), 1);
}

TEST(MediaTypeManagerLevels, FileFiltersForEncodingIncludeTheReader) {
  const plat::CLSID writer = plat::ParseGuid("{11111111-0000-0000-0000-000000000005}");
  // The two numbers after the role say whether the row serves decoding and encoding: the reader is
  // 1, 0 and the writer 0, 1. Encoding still needs the reader, since a conversion has to open its
  // source.
  const std::vector<kvshx::FileFilterDesc> files{{1, 1, 0, kReader, u"reader"}, {2, 0, 1, writer, u"writer"}};
  ChosenFilters filters{writer};
  const TableManager manager(&filters, {}, files, 0);
  EXPECT_FALSE(manager.AreFileFiltersInstalled(kDecoding));
  // The writer is there, yet encoding is refused until the reader is installed as well. Looking
  // only at the rows marked for encoding would give true here.
  EXPECT_FALSE(manager.AreFileFiltersInstalled(kEncoding));
  filters.Install(kReader);
  EXPECT_TRUE(manager.AreFileFiltersInstalled(kEncoding));
  // An empty table asks for nothing, so it passes. The same table with a null snapshot fails, as
  // the mask test shows.
  const TableManager none(&filters, {}, {}, 0);
  EXPECT_TRUE(none.AreFileFiltersInstalled(kDecoding));
}

TEST(MediaTypeManagerLevels, EncodingFormatComesFromTheFirstUsableEncoder) {
  const plat::CLSID missing = plat::ParseGuid("{11111111-0000-0000-0000-000000000006}");
  const plat::CLSID present = plat::ParseGuid("{11111111-0000-0000-0000-000000000007}");
  // Codec 20 has two rows. The first one's encoder is not installed, so the search goes on to the
  // second and returns 0x40. Codec 26 needs no encoder filter and gives 0x8 at once, and a codec
  // without a row gives 0.
  const std::vector<kvshx::CodecFilterDesc> codecs{TestCodecRow(2, 20, {}, missing, 0x4),
                                                   TestCodecRow(2, 20, {}, present, 0x40),
                                                   TestCodecRow(2, 26, {}, {}, 0x8)};
  ChosenFilters filters{present};
  const TableManager manager(&filters, codecs, {}, 0);
  EXPECT_EQ(manager.FindEncodingFormat(20), 0x40u);
  EXPECT_EQ(manager.FindEncodingFormat(26), 0x8u);
  EXPECT_EQ(manager.FindEncodingFormat(22), 0u);
  const TableManager blind(nullptr, codecs, {}, 0);
  // A null snapshot refuses even the row that needs no filter, so 0 here does not mean that the
  // codec is missing from the table.
  EXPECT_EQ(blind.FindEncodingFormat(26), 0u);
  kvshx::EncoderFilterDesc encoder{};
  // The record is looked up by format id alone: 0x4 is found although its encoder is not
  // installed. Callers who need a usable encoder have to go through FindEncodingFormat.
  ASSERT_TRUE(manager.GetEncoderRecord(0x4, encoder));
  EXPECT_EQ(encoder.encoderClsid, missing);
  EXPECT_FALSE(manager.GetEncoderRecord(0x10, encoder));
  EXPECT_EQ(manager.NeedsEncoderSettings(0x8), 1u);
  EXPECT_EQ(manager.NeedsEncoderSettings(0x10), 0u);
}

TEST(MediaTypeManagerLevels, TheExtensionIsMatchedAtTheEndOfThePathIgnoringCase) {
  // The match needs no snapshot, since it looks only at the text of the path.
  const kvshx::CMP3TypeManager mp3(nullptr);
  struct {
    std::u16string path;
    // No dot is required: "songmp3" and a bare "mp3" pass because they end in the extension. "p3"
    // is shorter than the extension and has to be refused without reading before its start.
    bool accepted;
  } const cases[] = {{u"/music/Song.MP3", true}, {u"mp3", true}, {u"/music/songmp3", true},
                     {u"p3", false},             {u"", false},   {u"/music/song.mp3x", false}};
  for (const auto& c : cases) EXPECT_EQ(mp3.AcceptsFile(c.path), c.accepted);
}

class MediaTypeCatalogTest : public nuvtest::DataRootFixture {
 protected:
  // Without bytes, only the key is created, which gives the state "key there, value missing".
  // Calling it again opens the same key and overwrites the value, so a test can go through several
  // settings in turn.
  static void SetSwitch(std::optional<plat::RegBytes> bytes) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kvshx::kMultimediaSettingsKey);
    // A failed ASSERT leaves only this helper. The test goes on, and its own expectations then run
    // against the old setting.
    ASSERT_TRUE(key);
    if (bytes) {
      ASSERT_EQ(key.SetBinary(kvshx::kEnableDXCodecsValue, *bytes), plat::err::Success);
    }
  }
};

TEST_F(MediaTypeCatalogTest, The3gpFamilyOpensFilesOnlyWithTheUsersSwitch) {
  const ChosenFilters filters = AllContainerFilters();
  // No key, no value.
  EXPECT_FALSE(kvshx::C3GPTypeManager(&filters).CanDecode());
  SetSwitch(std::nullopt);
  EXPECT_FALSE(kvshx::C3GPTypeManager(&filters).CanDecode());
  // The value is four bytes with the lowest first, so this is the number 1. A new manager is built
  // after each change of the switch, so the checks hold whether it is read at construction or
  // later.
  SetSwitch(plat::RegBytes{1, 0, 0, 0});
  const kvshx::C3GPTypeManager on(&filters);
  EXPECT_EQ(on.GetSupportLevel(kDecoding), 2);
  EXPECT_EQ(on.GetSupportLevel(kEncoding), 0);  // never a conversion target
  EXPECT_EQ(kvshx::CMP4TypeManager(&filters).GetSupportLevel(kDecoding), 2);
  EXPECT_EQ(kvshx::CMP4TypeManager(&filters).GetType(), 19);
  // The AAC and AMR managers hold a 3GP manager but switch it off again.
  EXPECT_EQ(kvshx::CAACTypeManager(&filters).GetSupportLevel(kDecoding), 0);
  EXPECT_EQ(kvshx::CAWBTypeManager(&filters).GetSupportLevel(kDecoding), 0);
  EXPECT_EQ(kvshx::CAWBTypeManager(&filters).GetKind(), 2u);
  // The switch on, the reader missing: strict, so level 0.
  ChosenFilters noReader;
  // All ten decoder rows are covered but no file filter is. A manager without the strict bit would
  // still get level 1 from this.
  for (const kvshx::CodecFilterDesc& row : kvshx::Mpeg4ContainerCodecTable()) noReader.Install(row.decoderClsid);
  EXPECT_EQ(kvshx::C3GPTypeManager(&noReader).GetSupportLevel(kDecoding), 0);
  EXPECT_FALSE(kvshx::C3GPTypeManager(&noReader).CanDecode());
  // A zero value, and one too long for its four bytes, leave it off.
  SetSwitch(plat::RegBytes{0, 0, 0, 0});
  EXPECT_FALSE(kvshx::C3GPTypeManager(&filters).CanDecode());
  // The first four bytes alone would read as 1, so this case shows that the length is checked and
  // not only the leading bytes.
  SetSwitch(plat::RegBytes{1, 0, 0, 0, 0});
  EXPECT_FALSE(kvshx::C3GPTypeManager(&filters).CanDecode());
}

TEST_F(MediaTypeCatalogTest, WavFilesAreWrittenOnlyWithTheWrapperWriterAndDestination) {
  // Only the destination filter is missing. Decoding is at level 2 all the same, because the WAV
  // codec rows and the reader have zero GUIDs, while encoding is strict and falls to 0.
  ChosenFilters filters{plat::CLSID_ACMWrapper, plat::CLSID_FileWriter};
  const kvshx::CWAVTypeManager wav(&filters);
  EXPECT_EQ(wav.GetSupportLevel(kDecoding), 2);
  EXPECT_EQ(wav.GetSupportLevel(kEncoding), 0);
  EXPECT_FALSE(wav.SupportsCodec(26));
  // The same manager now reports full encoding, and with it both codecs of the WAV table, 26 and
  // 27. Codec 20 stays refused because the table has no row for it.
  filters.Install(kvshx::CLSID_ZRQ_ZRQWavDest);
  EXPECT_EQ(wav.GetSupportLevel(kEncoding), 2);
  EXPECT_TRUE(wav.SupportsCodec(26));
  EXPECT_TRUE(wav.SupportsCodec(27));
  EXPECT_FALSE(wav.SupportsCodec(20));
  // These filters complete only the WAV manager. Support for codec 26 does not carry over to
  // another manager that shares the same snapshot.
  EXPECT_FALSE(kvshx::CAACTypeManager(&filters).SupportsCodec(26));
  EXPECT_FALSE(kvshx::CAACTypeManager(&filters).SupportsCodec(20));
  // Described only: neither opened nor written here.
  EXPECT_FALSE(kvshx::CSMAFTypeManager(&filters).CanDecode());
  EXPECT_FALSE(kvshx::CEMYTypeManager(&filters).CanEncode());
  EXPECT_EQ(kvshx::CEMYTypeManager(&filters).GetType(), 17);
  EXPECT_TRUE(kvshx::CMIDTypeManager(&filters).CanDecode());
  EXPECT_TRUE(kvshx::CMP3TypeManager(&filters).CanDecode());
  EXPECT_FALSE(kvshx::CMP3TypeManager(&filters).CanEncode());
  // Described or rendered by the system: a generic object of the type, whatever the level.
  const auto object = kvshx::CMIDTypeManager(&filters).CreateMediaObject(kDecoding, nullptr);
  ASSERT_NE(object, nullptr);
  // The object takes its type and kind from the manager that made it, so one generic class can
  // serve several formats.
  EXPECT_EQ(object->GetType(), 11);
  EXPECT_EQ(object->GetKind(), 2u);
}

}  // namespace
