// The capability records of the phone models: each model's fill, from the
// header values of its row and the format records of its group.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "commserver/frameworklib/StrlCpy.h"
#include "kvcomml/drivers/ModelDriver.h"

namespace kvcomml {

namespace {

// Selects the sound list that PutSounds builds. S33 gives 33 entries (8 + 4 + 8 + 8 + 1 + 4); S38
// adds five for codec 32, which makes 38. S38Mp3Last holds the same 38 with the codec 32 entries
// moved to the end, since the order of the list differs by model.
enum class ModelSounds { None, S33, S38, S38Mp3Last };

// The format groups of the models (the columns of the format table).
enum ModelFormatGroup { ModelG1, ModelG2, ModelG3, ModelG4, ModelG5, ModelG6, ModelG7, ModelG8, ModelG9, kModelFormatGroups };

// One model's row, filled by position from the braces in the FillCapabilities methods, so a new or
// reordered field shifts every such list. It lives just for the call: FillModelRecord copies what
// it needs and must not keep a pointer to the size list, whose array may be a temporary.
struct ModelHeader {
  const char* picture;
  int left, top, right, bottom;
  std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> sizes;  // width, height
  // Copied unchanged into the record. In all rows here the four values are valid positions in
  // `sizes`: {0, 3, 0, 4} goes with five sizes. Whoever shortens a size list must check them
  // again.
  std::uint32_t indexes[4];
  std::uint32_t categories;
  ModelSounds sounds;
  ModelFormatGroup formats;
  std::uint32_t modelValue;
};

// Single bits, so that one cell can carry both: a cell with flags 3 is default and convertible.
constexpr std::uint8_t kCellDefault = 1;
constexpr std::uint8_t kCellConvertible = 2;

// What one group says about one format row. Absence is told by `kib` alone, so a record with a
// limit of zero bytes cannot be expressed.
struct FormatCell {
  std::uint32_t kib = 0;  // 0: the group has no such record
  // Serves as both the maximum width and the maximum height; 0 in the cells made with Kib.
  std::uint32_t side = 0;
  std::uint8_t flags = 0;
};

// One possible format record. An extension may fill several rows, one per codec, as ".WAV" does
// with codecs 26 to 31. The codec lists stay valid because the table they belong to is a static
// constant.
struct FormatRow {
  const char* extension;
  std::uint32_t formatId;
  std::uint32_t category;
  std::initializer_list<std::uint32_t> imageCodecs;
  std::initializer_list<std::uint32_t> audioCodecs;
  // Indexed by ModelFormatGroup, so the cells must stand in the order of that enum. A row with too
  // few cells still compiles: the last groups then silently get kib 0 and lose the record.
  FormatCell cells[kModelFormatGroups];
};

constexpr FormatCell kNo{};
// For rows limited by file size alone; Pic also sets the picture's side.
constexpr FormatCell Kib(std::uint32_t kib, std::uint8_t flags = 0) { return {kib, 0, flags}; }
constexpr FormatCell Pic(std::uint32_t kib, std::uint32_t side, std::uint8_t flags = 0) { return {kib, side, flags}; }
constexpr std::uint8_t kCellDefConv = kCellDefault | kCellConvertible;

// The rows in the order every model lists them (but see MARVO_M12).
const FormatRow kFormatRows[] = {
    {".WAV", 1, 2, {}, {26}, {kNo, Kib(2000, kCellDefault), Kib(2000, kCellDefault), Kib(2000, kCellDefault), Kib(2000, kCellDefault), Kib(2000, kCellDefault), Kib(2000, kCellDefault), Kib(2000, kCellDefault), Kib(2000, kCellDefault)}},
    {".WAV", 1, 2, {}, {27}, {kNo, Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000)}},
    {".MID", 11, 2, {}, {33}, {kNo, Kib(64), Kib(64), Kib(64), Kib(2000), Kib(64), Kib(64), Kib(64), Kib(64)}},
    {".MIDI", 10, 2, {}, {33}, {kNo, Kib(64), Kib(64), Kib(64), Kib(2000), Kib(64), Kib(64), Kib(64), Kib(64)}},
    {".AMR", 2, 2, {}, {22}, {kNo, Kib(512), Kib(512), Kib(512), Kib(5000), Kib(512), Kib(512), Kib(512), Kib(512)}},
    {".AMR", 2, 2, {}, {24}, {kNo, kNo, kNo, kNo, Kib(5000), kNo, kNo, kNo, kNo}},
    {".AWB", 2, 2, {}, {24}, {kNo, kNo, kNo, kNo, kNo, Kib(36000), kNo, kNo, kNo}},
    {".AAC", 3, 2, {}, {20}, {kNo, kNo, kNo, kNo, kNo, Kib(36000), Kib(36000), kNo, kNo}},
    {".AAC", 3, 2, {}, {21}, {kNo, kNo, kNo, kNo, kNo, Kib(36000), Kib(36000), kNo, kNo}},
    {".MP3", 6, 2, {}, {32}, {kNo, kNo, Kib(36000), kNo, Kib(10000), Kib(36000), Kib(36000), kNo, Kib(36000)}},
    {".IMY", 13, 2, {}, {34}, {kNo, Kib(5), Kib(5), Kib(5), Kib(5), Kib(5), Kib(5), Kib(5), Kib(5)}},
    {".WAV", 1, 2, {}, {28}, {kNo, Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000)}},
    {".WAV", 1, 2, {}, {29}, {kNo, Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000)}},
    {".WAV", 1, 2, {}, {31}, {kNo, Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000)}},
    {".WAV", 1, 2, {}, {30}, {kNo, Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000), Kib(2000)}},
    {".M4A", 18, 2, {}, {20}, {kNo, kNo, kNo, kNo, kNo, Kib(36000), kNo, kNo, kNo}},
    {".M4A", 18, 2, {}, {21}, {kNo, kNo, kNo, kNo, kNo, Kib(36000), kNo, kNo, kNo}},
    {".AQV1", 23, 2, {}, {40}, {kNo, Kib(1), Kib(1), Kib(1), Kib(1), Kib(1), Kib(1), Kib(1), Kib(1)}},
    {".AQV2", 24, 2, {}, {41}, {kNo, Kib(5), Kib(5), Kib(5), Kib(5), Kib(5), Kib(5), Kib(5), Kib(5)}},
    {".BMP", 102, 1, {201}, {}, {Pic(256, 640), Pic(256, 640), Pic(256, 640), Pic(256, 640), kNo, Pic(256, 640), Pic(256, 640), Pic(256, 640), Pic(256, 640)}},
    {".JPG", 100, 1, {200}, {}, {Pic(128, 640, kCellDefault), Pic(128, 640, kCellDefConv), Pic(512, 1280, kCellDefConv), Pic(128, 640, kCellDefConv), Pic(600, 1280, kCellDefConv), Pic(512, 1280, kCellDefConv), Pic(512, 1280, kCellDefConv), Pic(128, 640, kCellDefConv), Pic(512, 1280, kCellDefConv)}},
    {".JPEG", 101, 1, {200}, {}, {Pic(128, 640), Pic(128, 640, kCellConvertible), Pic(512, 1280, kCellConvertible), Pic(128, 640, kCellConvertible), Pic(600, 1280, kCellConvertible), Pic(512, 1280, kCellConvertible), Pic(512, 1280, kCellConvertible), Pic(128, 640, kCellConvertible), Pic(512, 1280, kCellConvertible)}},
    {".PNG", 103, 1, {202}, {}, {Pic(256, 640), Pic(256, 640, kCellConvertible), Pic(2000, 1280, kCellConvertible), Pic(256, 640, kCellConvertible), kNo, Pic(2000, 1280, kCellConvertible), Pic(2048, 1280, kCellConvertible), Pic(256, 640, kCellConvertible), Pic(2000, 1280, kCellConvertible)}},
    {".GIF", 104, 1, {203}, {}, {kNo, Pic(256, 640, kCellConvertible), Pic(256, 640, kCellConvertible), Pic(256, 640, kCellConvertible), kNo, Pic(256, 640, kCellConvertible), Pic(256, 640, kCellConvertible), Pic(256, 640, kCellConvertible), Pic(256, 640, kCellConvertible)}},
    {".WBMP", 107, 1, {206}, {}, {kNo, Kib(8), Kib(8), Kib(8), Kib(8), Kib(8), Kib(50), Kib(8), Kib(50)}},
    {".EMS_GR", 108, 1, {207}, {}, {kNo, Kib(64), Kib(48), Kib(16), Kib(48), Kib(48), Kib(64), Kib(64), Kib(64)}},
    {".3GP", 4, 8, {16, 18}, {20, 22, 24}, {kNo, kNo, Kib(36000), kNo, Kib(40000), Kib(36000), Kib(36000), kNo, kNo}},
    {".3GPP", 20, 8, {16, 18}, {20, 22, 24}, {kNo, kNo, Kib(36000), kNo, Kib(36000), Kib(36000), Kib(36000), kNo, kNo}},
    {".MP4", 19, 8, {16, 18}, {20, 22, 24}, {kNo, kNo, Kib(36000), kNo, kNo, Kib(36000), Kib(36000), kNo, kNo}},
    {".GIF", 14, 8, {205}, {}, {kNo, kNo, Kib(256), Kib(256), Kib(256), Kib(256), Kib(256), Kib(256), Kib(256)}},
    {".SVG", 21, 8, {38}, {}, {kNo, kNo, kNo, kNo, Kib(300), Kib(300), kNo, kNo, kNo}},
    {".SVGZ", 21, 8, {38}, {}, {kNo, kNo, kNo, kNo, Kib(300), Kib(300), kNo, kNo, kNo}},
    {".MNG", 22, 8, {39}, {}, {kNo, kNo, kNo, kNo, Kib(512), Kib(512), Kib(512), Kib(80), Kib(512)}},
    {".EMS_AN", 109, 8, {42}, {}, {kNo, kNo, Kib(96), Kib(96), Kib(96), Kib(96), Kib(96), Kib(64), Kib(96)}},
};

// Fills one record from a row and the group's cell. Codecs are appended at the current counts, so
// `out` must be zeroed beforehand, as FillModelRecord does.
void PutFormatRecord(KvsFormatRecord& out, const FormatRow& row, const FormatCell& cell) {
  out.FormatId = row.formatId;
  for (std::uint32_t codec : row.imageCodecs) out.ImageCodecs[out.ImageCodecCount++] = codec;
  for (std::uint32_t codec : row.audioCodecs) out.AudioCodecs[out.AudioCodecCount++] = codec;
  System::strlcpy(out.Extension, row.extension, sizeof out.Extension);
  // Set just for a row whose sole audio codec is 27. The size is tested first because the picture
  // rows have an empty list with no first element to read.
  out.OwnCodecFlag = row.audioCodecs.size() == 1 && *row.audioCodecs.begin() == 27 ? 1 : 0;
  out.Category = row.category;
  out.IsDefault = (cell.flags & kCellDefault) != 0 ? 1 : 0;
  // The product is 32 bits wide: the largest cell, 40000 KiB, gives 40960000 bytes, and a cell
  // must stay below 4194304 KiB to fit.
  out.MaxBytes = cell.kib * 1024;
  out.MaxWidth = cell.side;
  out.MaxHeight = cell.side;
  // The ".3GP", ".3GPP" and ".MP4" rows list three frame sizes, largest first.
  if (row.formatId == 4 || row.formatId == 20 || row.formatId == 19) {
    const std::uint32_t frames[3][2] = {{352, 288}, {176, 144}, {128, 96}};
    for (const auto& frame : frames) {
      out.FrameWidths[out.FrameSizeCount] = frame[0];
      out.FrameHeights[out.FrameSizeCount++] = frame[1];
    }
  } else if (row.formatId == 14) {
    // The GIF of category 8 carries its 640 limit here as a frame size; its MaxWidth and MaxHeight
    // stay 0, because its cells are made with Kib. The GIF of category 1 has id 104 and does the
    // reverse.
    out.FrameWidths[0] = 640;
    out.FrameHeights[0] = 640;
    out.FrameSizeCount = 1;
  } else if (row.formatId == 13) {
    out.VersionMajors[0] = 1;
    out.VersionMinors[0] = 2;
    out.VersionCount = 1;
  } else if (row.formatId == 10 || row.formatId == 11) {
    out.MidiFileTypes[0] = 0;
    out.MidiFileTypes[1] = 1;
    out.MidiFileTypeCount = 2;
  }
  out.Convertible = (cell.flags & kCellConvertible) != 0 ? 1 : 0;
}

// Builds the list in a vector first, so that the count and the entries come from one source.
// SoundFormats must have room for 38 entries. With None the count is 0 and the array stays as the
// caller zeroed it.
void PutSounds(KvsDrvInfoRecord& record, ModelSounds sounds) {
  std::vector<KvsSoundFormat> list;
  auto add = [&list](std::uint32_t codec, std::uint32_t rate, std::uint32_t bits) {
    list.push_back(KvsSoundFormat{codec, rate, bits, 0});
  };
  // Eight entries for a codec: rates 0 to 3, each with bits 1 and then 2.
  auto pcmLike = [&add](std::uint32_t codec) {
    for (std::uint32_t rate = 0; rate < 4; ++rate) {
      add(codec, rate, 1);
      add(codec, rate, 2);
    }
  };
  auto mp3 = [&add] {
    for (std::uint32_t rate = 0; rate < 5; ++rate) add(32, rate, 0);
  };
  if (sounds != ModelSounds::None) {
    pcmLike(26);
    for (std::uint32_t rate = 0; rate < 4; ++rate) add(27, rate, 0);
    // The place of the codec 32 entries is the one difference between S38 (here, after codec 27)
    // and S38Mp3Last (at the end).
    if (sounds == ModelSounds::S38) mp3();
    pcmLike(28);
    pcmLike(29);
    add(31, 0, 0);
    for (std::uint32_t rate = 0; rate < 4; ++rate) add(30, rate, 0);
    if (sounds == ModelSounds::S38Mp3Last) mp3();
  }
  record.SoundFormatCount = static_cast<std::uint32_t>(list.size());
  std::copy(list.begin(), list.end(), record.SoundFormats);
}

// Picks the rows in which the group has a cell, in table order, and writes one record for each.
// ModelG1 gets four: ".BMP", ".JPG", ".JPEG" and ".PNG". ModelG6 gets the most, 33 of the 34 rows,
// so Formats must hold at least that many.
void PutFormats(KvsDrvInfoRecord& record, ModelFormatGroup group) {
  std::vector<const FormatRow*> rows;
  for (const FormatRow& row : kFormatRows) {
    if (row.cells[group].kib != 0) rows.push_back(&row);
  }
  if (group == ModelG7) {
    // MARVO_M12 lists its ".AAC" and ".MP3" records right after ".AQV2".
    std::vector<const FormatRow*> moved;
    // Both lists keep the table order, so the two ".AAC" rows still precede ".MP3" after the move.
    std::vector<const FormatRow*> rest;
    for (const FormatRow* row : rows) {
      (row->formatId == 3 || row->formatId == 6 ? moved : rest).push_back(row);
    }
    // Format 24 is the ".AQV2" row. Were a group without it to come here, the moved rows would go
    // to the end; the test below keeps the end iterator from being advanced.
    auto after = std::find_if(rest.begin(), rest.end(), [](const FormatRow* row) { return row->formatId == 24; });
    rest.insert(after == rest.end() ? after : after + 1, moved.begin(), moved.end());
    rows = rest;
  }
  record.FormatCount = static_cast<std::uint32_t>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) PutFormatRecord(record.Formats[i], *rows[i], rows[i]->cells[group]);
}

// Shared by all the models. The arrays are cleared first, then the header values copied, then the
// two lists built from the header's sound and format choices.
void FillModelRecord(KvsDrvInfoRecord* record, const ModelHeader& header) {
  if (record == nullptr) return;
  // cbSize and the reserved bytes are the caller's; the rest is written.
  std::memset(record->SoundFormats, 0, sizeof record->SoundFormats);
  // Needed before PutFormats, which counts codecs and frame sizes upwards from what it finds.
  // Without it, filling the same record twice would append the codecs again.
  std::memset(record->Formats, 0, sizeof record->Formats);
  record->Categories = header.categories;
  System::strlcpy(record->PictureFile, header.picture, sizeof record->PictureFile);
  record->ScreenLeft = header.left;
  record->ScreenTop = header.top;
  record->ScreenRight = header.right;
  record->ScreenBottom = header.bottom;
  // Readers must stop at this count: the loop below writes just these entries and does not clear
  // later ones.
  record->SizeCount = static_cast<std::uint32_t>(header.sizes.size());
  std::uint32_t i = 0;
  for (const auto& [width, height] : header.sizes) {
    record->SizeWidths[i] = width;
    record->SizeHeights[i] = height;
    ++i;
  }
  std::copy(std::begin(header.indexes), std::end(header.indexes), record->SizeIndexes);
  record->ModelValue = header.modelValue;
  PutSounds(*record, header.sounds);
  PutFormats(*record, header.formats);
}

// Named constants have static arrays behind them, so several models can share a list without
// lifetime concerns.
constexpr std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> kM05Sizes = {{128, 160}, {480, 640}};
constexpr std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> kM10Sizes = {
    {176, 220}, {480, 640}, {600, 800}, {960, 1280}, {1280, 1280}};

}  // namespace

// Pictures alone: category 1, no sounds, and the four formats of ModelG1. The screen rectangle is
// 96 wide (122 - 26) and 128 high (175 - 47).
void MARVO_M01::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m01.png", 26, 47, 122, 175, {{120, 160}, {480, 640}, {640, 640}}, {0, 1, 0, 2}, 1,
                           ModelSounds::None, ModelG1, 30});
}

// Categories 3 is 1 + 2, pictures and sounds. MARVO_M02 inherits this fill, so a change here
// alters both models.
void MARVO_M03::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m03.png", 28, 64, 122, 182, {{128, 160}, {480, 640}}, {0, 1, 0, 1}, 3, ModelSounds::S33,
                           ModelG2, 30});
}

// The one model whose last value is 15; the others pass 30.
void MARVO_M04::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m04.png", 36, 60, 132, 182, {{120, 160}, {480, 640}}, {0, 1, 0, 1}, 1, ModelSounds::None,
                           ModelG1, 15});
}

// Categories 11 is 1 + 2 + 8: pictures, sounds and animations.
void MARVO_M05::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m05.png", 28, 61, 114, 167, kM05Sizes, {0, 1, 0, 1}, 11, ModelSounds::S38, ModelG3, 30});
}

void MARVO_M06::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m06.png", 20, 56, 94, 156, kM05Sizes, {0, 1, 0, 1}, 11, ModelSounds::S38, ModelG3, 30});
}

// Equal to MARVO_M05 but for the picture file.
void MARVO_M07::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m07.png", 28, 61, 114, 167, kM05Sizes, {0, 1, 0, 1}, 11, ModelSounds::S38, ModelG3, 30});
}

// Derives from MARVO_M09 for the way it is found and how its object write ends, so it needs this
// fill to avoid that model's larger sizes and its ModelG5 formats.
void MARVO_M08::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m08.png", 29, 66, 112, 168, {{128, 160}, {480, 640}}, {0, 1, 0, 1}, 11, ModelSounds::S38,
                           ModelG4, 30});
}

// Categories 63 sets the six bits from 1 to 32, leaving out 64, "VTODO". ModelG5 has no ".BMP",
// ".PNG" or category 1 ".GIF" record.
void MARVO_M09::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m09.png", 30, 48, 130, 182, {{240, 320}, {480, 600}, {600, 800}, {960, 1280}, {1280, 1280}},
                           {0, 3, 0, 4}, 63, ModelSounds::S38, ModelG5, 30});
}

void MARVO_M10::FillCapabilities(KvsDrvInfoRecord* record) {
  // MARVO_M11 shares this fill: only its picture and the screen's bottom differ.
  const bool m11 = m_Designation == "M11 GPRS";
  FillModelRecord(record, {m11 ? "m11.png" : "m10.png", 28, 53, 128, m11 ? 175 : 181, kM10Sizes, {0, 3, 0, 4}, 63,
                           ModelSounds::S38, ModelG6, 30});
}

// Both lists have an order of their own here: S38Mp3Last puts codec 32 last, and ModelG7 triggers
// the reordering in PutFormats.
void MARVO_M12::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m12.png", 29, 139, 119, 251, {{128, 160}, {240, 320}, {480, 640}}, {0, 2, 0, 2}, 11,
                           ModelSounds::S38Mp3Last, ModelG7, 30});
}

// No MP3 at all: S33 omits codec 32 and ModelG8 has no ".MP3" cell.
void MARVO_M13::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m13.png", 32, 148, 122, 260, {{128, 160}, {240, 320}, {480, 640}}, {0, 2, 0, 2}, 11,
                           ModelSounds::S33, ModelG8, 30});
}

void MARVO_M14::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m14.png", 34, 88, 136, 190, {{128, 128}, {120, 128}, {480, 512}}, {0, 2, 0, 2}, 11,
                           ModelSounds::S38, ModelG9, 30});
}

// Takes the sizes, sounds and formats of MARVO_M10, with its own picture and screen rectangle.
void MARVO_M15::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m15.png", 26, 44, 114, 152, kM10Sizes, {0, 3, 0, 4}, 63, ModelSounds::S38, ModelG6, 30});
}

void MARVO_M16::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m16.png", 27, 49, 123, 164, kM10Sizes, {0, 3, 0, 4}, 63, ModelSounds::S38, ModelG6, 30});
}

// Same lists as MARVO_M05, its base; the picture and the screen rectangle differ.
void MARVO_M17::FillCapabilities(KvsDrvInfoRecord* record) {
  FillModelRecord(record, {"m17.png", 29, 75, 122, 190, kM05Sizes, {0, 1, 0, 1}, 11, ModelSounds::S38, ModelG3, 30});
}

}  // namespace kvcomml
