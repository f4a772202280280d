#pragma once
// The system's source for the files the WAVE parser and the phone clip
// reader leave (MP3, AVI, MPEG, WMV/ASF, animated GIF, Ogg, FLAC…): libavformat
// reads the container and libavcodec decodes, inside the source, so that it
// offers what the system's decoders would: one "Audio" pin of 16-bit PCM at
// the stream's own rate and channels, and one "Video" pin of RGB32 pictures
// (top row first) at the stream's own size. Streams no decoder takes are
// left out; a file with none is refused (VFW_E_UNSUPPORTED_STREAM).
//
// The same source, made with a range, is what the editing services' render
// engine puts in front of each group (EditingServices.h): one stream of one
// kind, cut to a part of the file, its times moved so that the part starts
// at a given time, its sound converted to the group's exact PCM format or
// its pictures scaled to the group's size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/media/MediaInterfaces.h"

namespace plat {

inline constexpr CLSID CLSID_MediaFileSource = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-0000000002A0}");

HRESULT CreateMediaFileSource(const IID& iid, void** out);

// One part of a file on the output's time line.
struct MediaFileSegment {
  std::u16string file;
  ReferenceTime mediaStart = 0;  // in the file
  ReferenceTime mediaStop = 0;   // in the file, one past; <= mediaStart: to the end
  ReferenceTime outputStart = 0; // where the part starts on the output
};

struct MediaFileRange {
  GUID major{};  // kMediaTypeAudio or kMediaTypeVideo: the first stream of that kind
  std::vector<MediaFileSegment> segments;  // in output order
  // The output's type: PCM (the exact format) for sound, RGB24/RGB32 with a
  // size for pictures; an empty type (or one with only the major type):
  // the first segment's own rate and channels, or size, in 16-bit PCM or RGB32.
  MediaTypeHolder format;
};

// A source filter (not yet in a graph) with one output pin "Output".
HRESULT CreateMediaRangeSource(const MediaFileRange& range, IBaseFilter** out);

// What a media detector says of a file's streams: those the source
// decodes, in the file's order. The type is the stream's own (compressed) one: PCM keeps its exact
// format; another codec has the major type, a subtype made from its tag and
// the usual format block.
struct MediaFileStream {
  MediaTypeHolder type;
  double seconds = 0;  // the stream's length
};
HRESULT ProbeMediaFileStreams(const std::u16string& file, std::vector<MediaFileStream>* streams);

}  // namespace plat
