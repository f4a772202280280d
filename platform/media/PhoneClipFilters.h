#pragma once
// The filters that read and decode the phone's clips (3GP, 3GPP, MP4, M4A):
//
//   CLSID_ZRQ_Mp4FileReaderFilter  the file source (libavformat): one output
//       pin per stream the decoders below take (MPEG-4 visual, H.263, AAC,
//       AMR narrowband and wideband), carrying the compressed frames with
//       the stream subtypes below; other streams are left out. Seekable.
//   CLSID_ZRQ_Mp4VidDecFilter      MPEG-4 visual and H.263 to RGB32 pictures
//       (top row first), scaled by libswscale with accurate rounding.
//   CLSID_ZRQ_AmrNbAudDecFilter    AMR narrowband and wideband to 16-bit PCM.
//   CLSID_ZRQ_Mp4AACAudDecFilter   AAC to 16-bit PCM.
//
//   CLSID_ZRQ_ZRQWavDest           PCM in, a whole WAVE file out as a byte
//       stream for the file writer: the sound is kept to the end of the
//       stream, then handed on after a plain 44-byte RIFF header.
//
// A compressed stream's format block is the usual one (VideoInfoHeader or
// WaveFormatEx) followed by the codec's own set-up bytes, which its cbSize
// (audio) or the block's length (video) counts. The encoders, the writer
// and the multiplexer are not built.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace plat {

inline constexpr CLSID CLSID_ZRQ_Mp4FileReaderFilter = ParseGuid("{1C7E18D0-1013-4E15-A88B-B5C084702B15}");
inline constexpr CLSID CLSID_ZRQ_Mp4VidDecFilter = ParseGuid("{6AFE9520-CA9A-4C1A-905A-FF6953F4A07E}");
inline constexpr CLSID CLSID_ZRQ_AmrNbAudDecFilter = ParseGuid("{7B81B7C7-D8DD-4F3A-AB3F-B0787C688C8C}");
inline constexpr CLSID CLSID_ZRQ_ZRQWavDest = ParseGuid("{552FFB50-67A6-45F1-A511-CD706C791032}");
inline constexpr CLSID CLSID_ZRQ_Mp4AACAudDecFilter = ParseGuid("{F2F60893-824C-4C43-8E24-67F1A6A590D3}");

inline constexpr GUID kSubtypeMpeg4Visual = ParseGuid("{01D583CC-F967-462B-982E-7BAB1013D2A9}");
inline constexpr GUID kSubtypeMpeg4VisualSecond = ParseGuid("{540C8F44-CDE0-4260-B500-2622897C9355}");
inline constexpr GUID kSubtypeH263 = ParseGuid("{22B252B7-0A07-43C3-BC07-E559C05EF47F}");
inline constexpr GUID kSubtypeH263Second = ParseGuid("{F06DDF61-B151-4AFC-981D-E578E572C7A0}");
inline constexpr GUID kSubtypeAmr = ParseGuid("{44162B9D-2E60-4771-B9E7-CCF6F4BDE51A}");
inline constexpr GUID kSubtypeAmrSecond = ParseGuid("{068261D3-A81B-4D9E-B6C5-A90379FC9CFD}");
inline constexpr GUID kSubtypeAac = ParseGuid("{CC9F8A95-6234-4E97-B261-4C78B52CFA47}");
inline constexpr GUID kSubtypeAacSecond = ParseGuid("{118D37AF-615F-4EAF-A471-8B4CA37B3D3C}");

HRESULT CreatePhoneClipReaderFilter(const IID& iid, void** out);
HRESULT CreatePhoneVideoDecoderFilter(const IID& iid, void** out);
HRESULT CreateAmrDecoderFilter(const IID& iid, void** out);
HRESULT CreateAacDecoderFilter(const IID& iid, void** out);
HRESULT CreateWavDestFilter(const IID& iid, void** out);

}  // namespace plat
