#pragma once
// The filters that read and decode the phone's clips (3GP, 3GPP, MP4, M4A):
//
//   CLSID_ZRQ_Mp4FileReaderFilter  the file source (libavformat): one output
//       pin per stream the decoders below take (MPEG-4 visual, H.263, H.264,
//       AAC, AMR narrowband and wideband), carrying the compressed frames
//       with the stream subtypes below; other streams are left out. Seekable.
//   CLSID_ZRQ_Mp4VidDecFilter      MPEG-4 visual and H.263 to RGB32 pictures
//       (top row first), scaled by libswscale with accurate rounding.
//   CLSID_ZRQ_AmrNbAudDecFilter    AMR narrowband and wideband to 16-bit PCM.
//   CLSID_ZRQ_Mp4AACAudDecFilter   AAC to 16-bit PCM.
//   CLSID_H264VideoDecoder         the system's H.264 decoder (no phone
//       maker's filter takes H.264, the video of most cameras' and
//       browsers' MP4 files): to RGB32 pictures as the video decoder above;
//       in the catalogue, so that the graph puts it in front of a renderer
//       or an encoder.
//
//   CLSID_ZRQ_ZRQWavDest           PCM in, a whole WAVE file out as a byte
//       stream for the file writer: the sound is kept to the end of the
//       stream, then handed on after a plain 44-byte RIFF header.
//
// A compressed stream's format block is the usual one (VideoInfoHeader or
// WaveFormatEx) followed by the codec's own set-up bytes, which its cbSize
// (audio) or the block's length (video) counts.
//
// The encoding side (an encoding graph: decoded pictures and sound, the
// encoders, the multiplexer, the writer):
//
//   CLSID_ZRQ_Mp4VidEncFilter      RGB32 or RGB24 pictures to MPEG-4 visual.
//   CLSID_ZRQ_H263VidEncFilter     the same to H.263 as phones play it: at
//       the largest of 352 x 288, 176 x 144 and 128 x 96 that the pictures
//       cover (smaller ones are enlarged to 128 x 96), scaled, and at most
//       15 pictures a second (the others are left out).
//   CLSID_ZRQ_AmrAudEncFilter      16-bit PCM to AMR: wideband when added
//       under a name with "Wb" in it ("ZRQ_AmrWbAudEncFilter") or fed at
//       16 kHz, else narrowband (resampled to 8 kHz mono as needed).
//   CLSID_ZRQ_Mp4AACAudEncFilter   16-bit PCM to AAC, set through IMpeg4AudEnc.
//   CLSID_ZRQ_Mp4Mux               one video and one audio input, a whole
//       3GP (with AMR or H.263) or MP4 file out as a byte stream at the end.
//   CLSID_ZRQ_Mp4FileWriterFilter  the file writer for the multiplexer's
//       stream (IFileSinkFilter; the target is replaced whole at the end).
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

namespace plat {

inline constexpr CLSID CLSID_ZRQ_Mp4FileReaderFilter = ParseGuid("{1C7E18D0-1013-4E15-A88B-B5C084702B15}");
inline constexpr CLSID CLSID_ZRQ_Mp4VidDecFilter = ParseGuid("{6AFE9520-CA9A-4C1A-905A-FF6953F4A07E}");
inline constexpr CLSID CLSID_ZRQ_AmrNbAudDecFilter = ParseGuid("{7B81B7C7-D8DD-4F3A-AB3F-B0787C688C8C}");
inline constexpr CLSID CLSID_ZRQ_ZRQWavDest = ParseGuid("{552FFB50-67A6-45F1-A511-CD706C791032}");
inline constexpr CLSID CLSID_ZRQ_Mp4AACAudDecFilter = ParseGuid("{F2F60893-824C-4C43-8E24-67F1A6A590D3}");
inline constexpr CLSID CLSID_H264VideoDecoder = ParseGuid("{6C3A0F5E-2B8D-4E71-9A44-0D7C5B1E8F26}");

inline constexpr CLSID CLSID_ZRQ_Mp4VidEncFilter = ParseGuid("{899C813C-4DFF-4CB8-871A-743CE1EA5269}");
inline constexpr CLSID CLSID_ZRQ_H263VidEncFilter = ParseGuid("{4476EC83-05F9-4DFD-9A08-11080E1A044D}");
inline constexpr CLSID CLSID_ZRQ_AmrAudEncFilter = ParseGuid("{0CF937BE-DCD1-410B-9CD5-FB4B622EFED6}");
inline constexpr CLSID CLSID_ZRQ_Mp4AACAudEncFilter = ParseGuid("{C440401B-2619-461B-A49E-3F712CD98600}");
inline constexpr CLSID CLSID_ZRQ_Mp4FileWriterFilter = ParseGuid("{7ABA6693-E589-4F58-A395-217EAE330C61}");
inline constexpr CLSID CLSID_ZRQ_Mp4Mux = ParseGuid("{59278C2B-68E9-4697-90FA-60F8448B0091}");

// The multiplexer's output stream (major type MEDIATYPE_Stream).
inline constexpr GUID kSubtypePhoneClipStream = ParseGuid("{59278C2B-68E9-4697-90FA-60F8448B0092}");

inline constexpr GUID kSubtypeMpeg4Visual = ParseGuid("{01D583CC-F967-462B-982E-7BAB1013D2A9}");
inline constexpr GUID kSubtypeMpeg4VisualSecond = ParseGuid("{540C8F44-CDE0-4260-B500-2622897C9355}");
inline constexpr GUID kSubtypeH263 = ParseGuid("{22B252B7-0A07-43C3-BC07-E559C05EF47F}");
inline constexpr GUID kSubtypeH263Second = ParseGuid("{F06DDF61-B151-4AFC-981D-E578E572C7A0}");
inline constexpr GUID kSubtypeAmr = ParseGuid("{44162B9D-2E60-4771-B9E7-CCF6F4BDE51A}");
inline constexpr GUID kSubtypeAmrSecond = ParseGuid("{068261D3-A81B-4D9E-B6C5-A90379FC9CFD}");
// H.264 as the system's media types name it (its FOURCC "H264").
inline constexpr GUID kSubtypeH264 = ParseGuid("{34363248-0000-0010-8000-00AA00389B71}");
inline constexpr GUID kSubtypeAac = ParseGuid("{CC9F8A95-6234-4E97-B261-4C78B52CFA47}");
inline constexpr GUID kSubtypeAacSecond = ParseGuid("{118D37AF-615F-4EAF-A471-8B4CA37B3D3C}");

// The AAC encoder's settings. The order of the operations is the
// interface's layout, which callers rely on. A setting takes effect at the
// next connection of the encoder's output (a reconnection after a change).
struct IMpeg4AudEnc : IUnknown {
  static constexpr IID kIid = ParseGuid("{FE6241A1-C015-4755-BA43-502B86C04ADE}");
  virtual HRESULT setBitrate(std::uint32_t bitsPerSecond) = 0;
  virtual HRESULT getBitrate(std::uint32_t* bitsPerSecond) = 0;
  virtual HRESULT setChannels(std::uint16_t channels) = 0;
  virtual HRESULT getChannels(std::uint16_t* channels) = 0;
  virtual HRESULT setSamplesPerSec(std::uint32_t samplesPerSec) = 0;
  virtual HRESULT getSamplesPerSec(std::uint32_t* samplesPerSec) = 0;
  virtual HRESULT setBlockAlign(std::uint32_t blockAlign) = 0;
  // The block unit (channels x bits per sample) the caller derived; the
  // encoder takes it as it is and leaves the value unchanged.
  virtual HRESULT exchangeBlockUnit(std::uint32_t* unit) = 0;
  virtual HRESULT setBitsPerSample(std::uint16_t bits) = 0;
  virtual HRESULT getBitsPerSample(std::uint16_t* bits) = 0;
  virtual HRESULT setAvgBytesPerSec(std::uint32_t bytesPerSecond) = 0;
};

HRESULT CreatePhoneClipReaderFilter(const IID& iid, void** out);
HRESULT CreatePhoneVideoDecoderFilter(const IID& iid, void** out);
HRESULT CreateH264DecoderFilter(const IID& iid, void** out);
HRESULT CreateAmrDecoderFilter(const IID& iid, void** out);
HRESULT CreateAacDecoderFilter(const IID& iid, void** out);
HRESULT CreateWavDestFilter(const IID& iid, void** out);
HRESULT CreatePhoneVideoEncoderFilter(const IID& iid, void** out);
HRESULT CreateH263EncoderFilter(const IID& iid, void** out);
HRESULT CreateAmrEncoderFilter(const IID& iid, void** out);
HRESULT CreateAacEncoderFilter(const IID& iid, void** out);
HRESULT CreatePhoneClipMuxFilter(const IID& iid, void** out);
HRESULT CreatePhoneClipWriterFilter(const IID& iid, void** out);

}  // namespace plat
