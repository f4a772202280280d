#pragma once
// The fixed descriptions of the filters that serve the phone's formats: per
// codec, which decoder and encoder filter (and which stream subtype a source
// offers for it); per container, which reader, writer, multiplexer or
// wrapper. Each manager family owns one codec table and one file table;
// lookups walk the rows in order and take the first match. A CLSID of all
// zeros means no filter is created for that row.
#include <cstdint>
#include <span>

#include "platform/com/Guid.h"
#include "platform/media/PhoneClipFilters.h"

namespace kvshx {

// Encoding-format identifiers: one bit each.
namespace encodingformat {
inline constexpr std::uint32_t kAmrNarrowband = 0x1;
inline constexpr std::uint32_t kAmrWideband = 0x2;
inline constexpr std::uint32_t kAac = 0x4;
inline constexpr std::uint32_t kPcm = 0x8;
inline constexpr std::uint32_t kPhoneAdpcm = 0x10;
inline constexpr std::uint32_t kH263 = 0x200;
inline constexpr std::uint32_t kMpeg4Visual = 0x400;
}  // namespace encodingformat

// Roles of the file filters.
namespace filterrole {
inline constexpr std::uint32_t kFileReader = 1;
inline constexpr std::uint32_t kFileWriter = 2;
inline constexpr std::uint32_t kMultiplexer = 3;
inline constexpr std::uint32_t kAudioWrapper = 4;
inline constexpr std::uint32_t kWavDestination = 5;
}  // namespace filterrole

struct CodecFilterDesc {
  std::uint32_t kind;  // 1 video, 2 audio
  std::uint32_t codec;
  plat::GUID subtype;
  std::uint32_t hasDecoder;
  plat::CLSID decoderClsid;
  char16_t decoderName[64];
  std::uint32_t hasEncoder;
  std::uint32_t settingsFlag;
  plat::CLSID encoderClsid;
  char16_t encoderName[64];
  std::uint32_t formatId;
};

struct FileFilterDesc {
  std::uint32_t role;
  std::uint32_t forDecoding;
  std::uint32_t forEncoding;
  plat::CLSID clsid;
  char16_t name[64];
};

// The encoder half of a codec row.
struct EncoderFilterDesc {
  std::uint32_t hasEncoder;
  std::uint32_t settingsFlag;
  plat::CLSID encoderClsid;
  const char16_t* encoderName;
};

// The eight tables, built when the module is loaded and never changed.
[[nodiscard]] std::span<const CodecFilterDesc> Mpeg4ContainerCodecTable();  // 10 rows
[[nodiscard]] std::span<const FileFilterDesc> Mpeg4ContainerFileTable();    // 3 rows
[[nodiscard]] std::span<const CodecFilterDesc> AacCodecTable();             // 2 rows
[[nodiscard]] std::span<const FileFilterDesc> AacFileTable();               // 3 rows
[[nodiscard]] std::span<const CodecFilterDesc> AmrCodecTable();             // 4 rows
[[nodiscard]] std::span<const FileFilterDesc> AmrFileTable();               // 2 rows
[[nodiscard]] std::span<const CodecFilterDesc> WavCodecTable();             // 2 rows
[[nodiscard]] std::span<const FileFilterDesc> WavFileTable();               // 4 rows

// The filters' CLSIDs that other parts of the engine name (the filters are the platform's).
using plat::CLSID_ZRQ_Mp4FileReaderFilter;
using plat::CLSID_ZRQ_Mp4FileWriterFilter;
using plat::CLSID_ZRQ_Mp4Mux;
using plat::CLSID_ZRQ_ZRQWavDest;
using plat::CLSID_ZRQ_Mp4VidDecFilter;
using plat::CLSID_ZRQ_Mp4VidEncFilter;
using plat::CLSID_ZRQ_H263VidEncFilter;
using plat::CLSID_ZRQ_AmrNbAudDecFilter;
// One AMR encoder class serves narrowband and wideband.
inline constexpr plat::CLSID CLSID_ZRQ_AmrNbAudEncFilter = plat::CLSID_ZRQ_AmrAudEncFilter;
using plat::CLSID_ZRQ_Mp4AACAudDecFilter;
using plat::CLSID_ZRQ_Mp4AACAudEncFilter;
// The stream subtypes (the platform's clip reader offers them): AMR
// narrowband and wideband share theirs.
using plat::kSubtypeAmr;
using plat::kSubtypeAmrSecond;

// The first row whose subtype is `subtype` (decoding), or null.
[[nodiscard]] const CodecFilterDesc* FindCodecRowBySubtype(std::span<const CodecFilterDesc> table,
                                                           const plat::GUID& subtype);
// The first row of `role`, or null.
[[nodiscard]] const FileFilterDesc* FindFileRowByRole(std::span<const FileFilterDesc> table, std::uint32_t role);
// The first row whose formatId is `formatId`, or null.
[[nodiscard]] const CodecFilterDesc* FindCodecRowByFormat(std::span<const CodecFilterDesc> table,
                                                          std::uint32_t formatId);

}  // namespace kvshx
