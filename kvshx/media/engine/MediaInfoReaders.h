#pragma once
// The readers behind the managers' media information: they look into a
// file's bytes through the mapped file reader, without any filter, so they
// work for formats this PC cannot play. Each starts from an all-zero record
// and gives it back all zero for a missing, unmappable or unrecognised file;
// a codec found without its sample entry is recorded without its block.
// Nothing is read outside the file.
//
// Where a manager's kind, type and extension go into the record they are
// the reading manager's (`ManagerIdentity`).
#include <cstdint>
#include <string_view>

#include "kvshx/shell/EncoderSettings.h"

namespace kvshx {

struct ManagerIdentity {
  std::uint32_t kind = 0;
  std::int32_t type = 0;
  std::u16string_view extension;
};

// The 3GP scan: sample-entry and stream-header tags anywhere in the file,
// stopping once a sound manager (kind 2) has its audio code or a video
// manager (kind 1) both codes. False when neither code was found.
bool FindMediaCodecs(std::u16string_view path, std::uint32_t managerKind, std::uint32_t& audioCodec,
                     std::uint32_t& videoCodec);

void Read3gpMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info);
void ReadAacMediaInfo(std::u16string_view path, CEncoderSettings& info);
// The RIFF chunks are walked to "fmt " (a LIST or other chunk before it is passed over).
void ReadWavMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info);
// An ID3v2 tag is skipped by its size; a frame header counts only when its
// fields are valid and the next frame, when there is room for one, starts
// where this one ends.
void ReadMp3MediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info);
void ReadMidiMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info);
void ReadIMelodyMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info);
void ReadSmafMediaInfo(const ManagerIdentity& manager, std::u16string_view path, CEncoderSettings& info);

// The codec of a WAVE file's format tag (26 PCM, 27 the phone's ADPCM, 28 A-law,
// 29 µ-law, 30 IMA ADPCM, 31 GSM 6.10), 0 for any other or an unreadable file.
[[nodiscard]] std::uint32_t GetWaveCodec(std::u16string_view path);

}  // namespace kvshx
