/*
 * Builds, copies, checks and describes media type records whose format block is a separate heap
 * allocation. The makers fill a local wave or video header, then copy its bytes into a fresh block
 * that passes to the caller with the record. The readers check the format type and block size
 * before they cast the block, and the PCM and RGB tests build on them. Blocks and records share
 * one allocator pair, so a block made in one function can be freed through another.
 */
#include "platform/media/MediaType.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/Unknown.h"

namespace plat {

// Asks for one byte when given zero, since malloc(0) may return null and callers take null to mean
// that memory ran out.
void* MediaAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void MediaFree(void* p) { std::free(p); }

// Clears the pointers and the size after freeing, so a second call on the same record does
// nothing. The GUIDs and the sample fields keep their values.
void FreeMediaType(MediaType& mt) {
  if (mt.pbFormat != nullptr) MediaFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  if (mt.pUnk != nullptr) mt.pUnk->Release();
  mt.pUnk = nullptr;
}

void DeleteMediaType(MediaType* mt) {
  if (mt == nullptr) return;
  FreeMediaType(*mt);
  MediaFree(mt);
}

HRESULT CopyMediaType(MediaType& target, const MediaType& source) {
  // Overwrites the target without freeing what it held, so the caller frees an old block first, as
  // MediaTypeHolder::Assign does. Source and target must be different records, because the next
  // lines clear the target's block.
  target = source;
  target.pbFormat = nullptr;
  target.cbFormat = 0;
  if (source.cbFormat != 0 && source.pbFormat != nullptr) {
    target.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(source.cbFormat));
    if (target.pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
    // Set only once the bytes are in place, so a non-zero size is not paired with a null block.
    target.cbFormat = source.cbFormat;
  }
  if (target.pUnk != nullptr) target.pUnk->AddRef();
  return S_OK;
}

MediaType* CreateMediaType(const MediaType& source) {
  auto* mt = static_cast<MediaType*>(MediaAlloc(sizeof(MediaType)));
  if (mt == nullptr) return nullptr;
  // The allocation is raw memory; this starts a record with null pointers in it before the copy
  // assigns over it.
  new (mt) MediaType{};
  if (Failed(CopyMediaType(*mt, source))) {
    DeleteMediaType(mt);
    return nullptr;
  }
  return mt;
}

WaveFormatEx MakePcmFormat(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample, std::uint16_t channels) {
  WaveFormatEx wf;
  wf.wFormatTag = kWaveFormatPcm;
  wf.nChannels = channels;
  wf.nSamplesPerSec = samplesPerSec;
  wf.wBitsPerSample = bitsPerSample;
  // Rounds the bits up to whole bytes per sample: 16-bit stereo gives 2 * 2 = 4, and at 22050 Hz
  // the next line gives 88200 bytes per second.
  wf.nBlockAlign = static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8));
  wf.nAvgBytesPerSec = samplesPerSec * wf.nBlockAlign;
  wf.cbSize = 0;
  return wf;
}

MediaType MakePcmMediaType(std::uint32_t samplesPerSec, std::uint16_t bitsPerSample, std::uint16_t channels) {
  const WaveFormatEx wf = MakePcmFormat(samplesPerSec, bitsPerSample, channels);
  MediaType mt;
  mt.majortype = kMediaTypeAudio;
  mt.subtype = kMediaSubtypePcm;
  mt.bFixedSizeSamples = 1;
  mt.lSampleSize = wf.nBlockAlign;
  mt.formattype = kFormatWaveFormatEx;
  mt.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(sizeof wf));
  // When the allocation fails the type comes back without a block, and WaveFormatOf then answers
  // null for it.
  if (mt.pbFormat != nullptr) {
    std::memcpy(mt.pbFormat, &wf, sizeof wf);
    mt.cbFormat = sizeof wf;
  }
  return mt;
}

const WaveFormatEx* WaveFormatOf(const MediaType& mt) {
  // 16 bytes cover the fields before cbSize, so a shorter PCM block passes; check cbFormat before
  // reading cbSize through the result. The pointer looks into the record's own block and dies with
  // it.
  if (mt.formattype != kFormatWaveFormatEx || mt.pbFormat == nullptr || mt.cbFormat < 16) return nullptr;
  return reinterpret_cast<const WaveFormatEx*>(mt.pbFormat);
}

bool IsPcmAudio(const MediaType& mt) {
  const WaveFormatEx* wf = WaveFormatOf(mt);
  return mt.majortype == kMediaTypeAudio && mt.subtype == kMediaSubtypePcm && wf != nullptr &&
         wf->wFormatTag == kWaveFormatPcm && wf->nChannels > 0 && wf->nSamplesPerSec > 0 &&
         (wf->wBitsPerSample == 8 || wf->wBitsPerSample == 16 || wf->wBitsPerSample == 24 ||
          wf->wBitsPerSample == 32) &&
         wf->nBlockAlign == wf->nChannels * (wf->wBitsPerSample / 8);
}

MediaType MakeRgbVideoMediaType(std::int32_t width, std::int32_t height, std::uint16_t bitsPerPixel,
                                ReferenceTime frameTime) {
  VideoInfoHeader vi;
  vi.AvgTimePerFrame = frameTime;
  vi.biWidth = width;
  vi.biHeight = height;
  vi.biBitCount = bitsPerPixel;
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16. The
  // 64-bit arithmetic also lets the next line negate the lowest 32-bit height without overflow.
  const std::int64_t stride = ((static_cast<std::int64_t>(width) * bitsPerPixel / 8) + 3) & ~std::int64_t{3};
  vi.biSizeImage = static_cast<std::uint32_t>(stride * (height < 0 ? -static_cast<std::int64_t>(height) : height));
  MediaType mt;
  mt.majortype = kMediaTypeVideo;
  mt.subtype = bitsPerPixel == 24 ? kMediaSubtypeRgb24 : kMediaSubtypeRgb32;
  mt.bFixedSizeSamples = 1;
  mt.lSampleSize = vi.biSizeImage;
  mt.formattype = kFormatVideoInfo;
  mt.pbFormat = static_cast<std::uint8_t*>(MediaAlloc(sizeof vi));
  if (mt.pbFormat != nullptr) {
    std::memcpy(mt.pbFormat, &vi, sizeof vi);
    mt.cbFormat = sizeof vi;
  }
  return mt;
}

const VideoInfoHeader* VideoInfoOf(const MediaType& mt) {
  if (mt.formattype != kFormatVideoInfo || mt.pbFormat == nullptr || mt.cbFormat < sizeof(VideoInfoHeader))
    return nullptr;
  return reinterpret_cast<const VideoInfoHeader*>(mt.pbFormat);
}

bool IsRgbVideo(const MediaType& mt) {
  const VideoInfoHeader* vi = VideoInfoOf(mt);
  if (mt.majortype != kMediaTypeVideo || vi == nullptr || vi->biCompression != 0) return false;
  // Subtype and bit count must agree, so a 16-bit header labelled RGB32 is refused.
  const bool rgb24 = mt.subtype == kMediaSubtypeRgb24 && vi->biBitCount == 24;
  const bool rgb32 = mt.subtype == kMediaSubtypeRgb32 && vi->biBitCount == 32;
  constexpr std::int32_t kLargest = 8192;
  return (rgb24 || rgb32) && vi->biWidth > 0 && vi->biWidth <= kLargest && vi->biHeight != 0 &&
         vi->biHeight >= -kLargest && vi->biHeight <= kLargest;
}

bool MediaTypesEqual(const MediaType& a, const MediaType& b) {
  if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype) return false;
  if (a.cbFormat != b.cbFormat) return false;
  // The zero test comes first so that memcmp is not handed the null pointers of types without a
  // block.
  return a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

std::string DescribeMediaType(const MediaType& mt) {
  if (const WaveFormatEx* wf = WaveFormatOf(mt); wf != nullptr && mt.majortype == kMediaTypeAudio) {
    char text[80];
    std::snprintf(text, sizeof text, "Audio tag %u %u Hz %u bit %u ch", unsigned{wf->wFormatTag},
                  static_cast<unsigned>(wf->nSamplesPerSec), unsigned{wf->wBitsPerSample}, unsigned{wf->nChannels});
    return text;
  }
  if (mt.formattype == kFormatVideoInfo && mt.cbFormat >= sizeof(VideoInfoHeader)) {
    const auto* vi = reinterpret_cast<const VideoInfoHeader*>(mt.pbFormat);
    char text[80];
    std::snprintf(text, sizeof text, "Video %dx%d %u bit", static_cast<int>(vi->biWidth),
                  static_cast<int>(vi->biHeight), unsigned{vi->biBitCount});
    return text;
  }
  // Anything without a readable wave or video header is named by its two GUIDs.
  return "Type " + GuidToString(mt.majortype) + " " + GuidToString(mt.subtype);
}

}  // namespace plat
