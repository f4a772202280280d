/*
 * Holds the constant filter rows for the MPEG-4 container, AAC, AMR and WAV families, and the
 * searches over them. Rows that several families need are defined once and copied into each table,
 * so a change to a shared row reaches all its tables. The table functions return views of these
 * arrays, and the three Find functions return pointers into whichever table they are given.
 * Because a search stops at its first match, the order of rows that share a subtype or format is
 * part of the data.
 */
#include "kvshx/media/engine/FilterTables.h"

#include <array>

#include "platform/media/MediaInterfaces.h"

namespace kvshx {
namespace {

using plat::ParseGuid;

// Marks a row whose filter has a name but no class to create; CZRQ_3GPManager refuses an encoder
// with this CLSID.
constexpr plat::GUID kNoFilterGuid{};

constexpr plat::CLSID kH263VidDec = CLSID_ZRQ_Mp4VidDecFilter;  // one decoder serves both
constexpr plat::CLSID kAmrWbAudDec = CLSID_ZRQ_AmrNbAudDecFilter;  // narrowband and wideband
constexpr plat::CLSID kAmrWbAudEnc = ParseGuid("{0CF937BE-DCD1-410B-9CD5-FB4B622EFED6}");

// This row and the next differ only in codec number and subtype. Either subtype leads to the same
// filters and to format 0x400, while a search by that format always stops at codec 16 when this
// row comes first.
constexpr CodecFilterDesc kMpeg4VisualRow{1, 16, plat::kSubtypeMpeg4Visual,
                                          1, CLSID_ZRQ_Mp4VidDecFilter, u"ZRQ_Mp4VidDecFilter",
                                          1, 0, CLSID_ZRQ_Mp4VidEncFilter, u"ZRQ_Mp4VidEncFilter", 0x400};
constexpr CodecFilterDesc kMpeg4VisualSecondRow{1, 17, plat::kSubtypeMpeg4VisualSecond,
                                                1, CLSID_ZRQ_Mp4VidDecFilter, u"ZRQ_Mp4VidDecFilter",
                                                1, 0, CLSID_ZRQ_Mp4VidEncFilter, u"ZRQ_Mp4VidEncFilter", 0x400};
// The decoder class is the MPEG-4 one under a different filter name, but the encoder is a class of
// its own.
constexpr CodecFilterDesc kH263Row{1, 18, plat::kSubtypeH263,
                                   1, kH263VidDec, u"ZRQ_H263VidDecFilter",
                                   1, 0, CLSID_ZRQ_H263VidEncFilter, u"ZRQ_H263VidEncFilter", 0x200};
constexpr CodecFilterDesc kH263SecondRow{1, 19, plat::kSubtypeH263Second,
                                         1, kH263VidDec, u"ZRQ_H263VidDecFilter",
                                         1, 0, CLSID_ZRQ_H263VidEncFilter, u"ZRQ_H263VidEncFilter", 0x200};
constexpr CodecFilterDesc kAmrNbRow{2, 22, kSubtypeAmr, 1, CLSID_ZRQ_AmrNbAudDecFilter, u"ZRQ_AmrNbAudDecFilter",
                                    1, 1, CLSID_ZRQ_AmrNbAudEncFilter, u"ZRQ_AmrNbAudEncFilter", 0x1};
constexpr CodecFilterDesc kAmrNbSecondRow{2, 23, kSubtypeAmrSecond, 1, CLSID_ZRQ_AmrNbAudDecFilter,
                                          u"ZRQ_AmrNbAudDecFilter", 1, 1, CLSID_ZRQ_AmrNbAudEncFilter,
                                          u"ZRQ_AmrNbAudEncFilter", 0x1};
// The wideband rows repeat the narrowband subtypes. In the tables below the narrowband rows come
// first, so a search by subtype yields format 0x1 and the shared decoder class; the wideband rows
// are reached by format 0x2, which selects their own encoder.
constexpr CodecFilterDesc kAmrWbRow{2, 24, kSubtypeAmr, 1, kAmrWbAudDec, u"ZRQ_AmrWbAudDecFilter",
                                    1, 1, kAmrWbAudEnc, u"ZRQ_AmrWbAudEncFilter", 0x2};
constexpr CodecFilterDesc kAmrWbSecondRow{2, 25, kSubtypeAmrSecond, 1, kAmrWbAudDec, u"ZRQ_AmrWbAudDecFilter",
                                          1, 1, kAmrWbAudEnc, u"ZRQ_AmrWbAudEncFilter", 0x2};
constexpr CodecFilterDesc kAacRow{2, 20, plat::kSubtypeAac,
                                  1, CLSID_ZRQ_Mp4AACAudDecFilter, u"ZRQ_Mp4AACAudDecFilter",
                                  1, 1, CLSID_ZRQ_Mp4AACAudEncFilter, u"ZRQ_Mp4AACAudEncFilter", 0x4};
constexpr CodecFilterDesc kAacSecondRow{2, 21, plat::kSubtypeAacSecond,
                                        1, CLSID_ZRQ_Mp4AACAudDecFilter, u"ZRQ_Mp4AACAudDecFilter",
                                        1, 1, CLSID_ZRQ_Mp4AACAudEncFilter, u"ZRQ_Mp4AACAudEncFilter", 0x4};

// A search for format 0x4 passes the eight video and AMR rows and returns kAacRow.
constexpr std::array<CodecFilterDesc, 10> kMpeg4ContainerCodecs{
    kMpeg4VisualRow, kMpeg4VisualSecondRow, kH263Row, kH263SecondRow, kAmrNbRow,
    kAmrNbSecondRow, kAmrWbRow,             kAmrWbSecondRow, kAacRow, kAacSecondRow};
// After the role come the decoding and encoding marks: the reader is for decoding only, the writer
// and multiplexer for encoding only.
constexpr std::array<FileFilterDesc, 3> kMpeg4ContainerFiles{{
    {1, 1, 0, CLSID_ZRQ_Mp4FileReaderFilter, u"ZRQ_Mp4FileReaderFilter"},
    {2, 0, 1, CLSID_ZRQ_Mp4FileWriterFilter, u"ZRQ_Mp4FileWriterFilter"},
    {3, 0, 1, CLSID_ZRQ_Mp4Mux, u"ZRQ_Mp4Mux"},
}};
// The AAC family lists the same three file filters in a copy of its own.
constexpr std::array<FileFilterDesc, 3> kAacFiles = kMpeg4ContainerFiles;
constexpr std::array<CodecFilterDesc, 2> kAacCodecs{kAacRow, kAacSecondRow};
constexpr std::array<CodecFilterDesc, 4> kAmrCodecs{kAmrNbRow, kAmrNbSecondRow, kAmrWbRow, kAmrWbSecondRow};
// Both rows carry names without a class, and there is no multiplexer row, so a search for that
// role returns null here.
constexpr std::array<FileFilterDesc, 2> kAmrFiles{{
    {1, 1, 0, kNoFilterGuid, u"ZRQ_AmrFileReaderFilter"},
    {2, 0, 1, kNoFilterGuid, u"ZRQ_AmrFileWriterFilter"},
}};
// Neither format names a filter, so these rows serve to describe the formats: 0x8 finds codec 26
// and 0x10 finds codec 27. Only the first has its settings flag set.
constexpr std::array<CodecFilterDesc, 2> kWavCodecs{{
    {2, 26, kNoFilterGuid, 1, kNoFilterGuid, u"ZRQ_NoFilterAtTheMoment", 1, 1, kNoFilterGuid,
     u"ZRQ_NoFilterAtTheMoment", 0x8},
    {2, 27, kNoFilterGuid, 1, kNoFilterGuid, u"ZRQ_NoFilterAtTheMoment", 1, 0, kNoFilterGuid,
     u"ZRQ_NoFilterAtTheMoment", 0x10},
}};
// The rows are not in role order, which does no harm because each role occurs once and the search
// compares roles.
constexpr std::array<FileFilterDesc, 4> kWavFiles{{
    {4, 0, 1, plat::CLSID_ACMWrapper, u"ZRQ_ACMWrapper"},
    {2, 0, 1, plat::CLSID_FileWriter, u"ZRQ_FileWriter"},
    {5, 0, 1, CLSID_ZRQ_ZRQWavDest, u"ZRQ_ZRQWavDest"},
    {1, 1, 1, kNoFilterGuid, u"ZRQ_FileReader"},
}};

}  // namespace

// The arrays have static storage, so these views and pointers to their rows stay valid while the
// module is loaded.
std::span<const CodecFilterDesc> Mpeg4ContainerCodecTable() { return kMpeg4ContainerCodecs; }
std::span<const FileFilterDesc> Mpeg4ContainerFileTable() { return kMpeg4ContainerFiles; }
std::span<const CodecFilterDesc> AacCodecTable() { return kAacCodecs; }
std::span<const FileFilterDesc> AacFileTable() { return kAacFiles; }
std::span<const CodecFilterDesc> AmrCodecTable() { return kAmrCodecs; }
std::span<const FileFilterDesc> AmrFileTable() { return kAmrFiles; }
std::span<const CodecFilterDesc> WavCodecTable() { return kWavCodecs; }
std::span<const FileFilterDesc> WavFileTable() { return kWavFiles; }

const CodecFilterDesc* FindCodecRowBySubtype(std::span<const CodecFilterDesc> table, const plat::GUID& subtype) {
  for (const CodecFilterDesc& row : table)
    if (row.subtype == subtype) return &row;
  return nullptr;
}

// Only the role is compared; the decoding and encoding marks are left for the caller to check.
const FileFilterDesc* FindFileRowByRole(std::span<const FileFilterDesc> table, std::uint32_t role) {
  for (const FileFilterDesc& row : table)
    if (row.role == role) return &row;
  return nullptr;
}

const CodecFilterDesc* FindCodecRowByFormat(std::span<const CodecFilterDesc> table, std::uint32_t formatId) {
  for (const CodecFilterDesc& row : table)
    if (row.formatId == formatId) return &row;
  return nullptr;
}

}  // namespace kvshx
