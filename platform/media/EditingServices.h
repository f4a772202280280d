#pragma once
// The editing services: a timeline of groups (one per output stream kind,
// each with its media type), their tracks and the sources on them (a part of
// a file placed at a time of the timeline); the render engine that builds
// the front end of a graph delivering each group's decoded, trimmed stream
// on one output pin; the media detector that tells a file's streams.
//
// Made through the class registry with the identifiers below. Times are
// media times (100 ns). Only what this system uses is offered: one track of
// sources per group, played at their own speed (a source placed on a longer
// stretch of the timeline than its media times plays its media times only);
// transitions and effects are not part of it (CreateEmptyNode refuses them
// with E_NOTIMPL).
//
// The render engine puts a range source (MediaFileSource.h) per group into
// the graph. A group whose media type has a PCM format delivers exactly that
// format; one with only a major type delivers 16-bit PCM at the first
// source's rate and channels, or RGB32 pictures at its size.
#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/media/MediaInterfaces.h"

namespace plat {

inline constexpr CLSID CLSID_AMTimeline = ParseGuid("{78530B75-61F9-11D2-8CAD-00A024580902}");
inline constexpr CLSID CLSID_RenderEngine = ParseGuid("{64D8A8E0-80A2-11D2-8CF3-00A0C9441E20}");
inline constexpr CLSID CLSID_MediaDet = ParseGuid("{65BD0711-24D2-4FF7-9324-ED2E5D3ABAFA}");

// ConnectFrontEnd on an engine whose graph was built before: the group
// output pins are new.
inline constexpr HRESULT S_WARN_OUTPUTRESET = 40404;

enum TimelineMajorType : std::int32_t {
  TIMELINE_MAJOR_TYPE_COMPOSITE = 1,
  TIMELINE_MAJOR_TYPE_TRACK = 2,
  TIMELINE_MAJOR_TYPE_SOURCE = 4,
  TIMELINE_MAJOR_TYPE_TRANSITION = 8,
  TIMELINE_MAJOR_TYPE_EFFECT = 16,
  TIMELINE_MAJOR_TYPE_GROUP = 128,
};

struct IAMTimelineObj : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000130}");
  virtual HRESULT GetStartStop(ReferenceTime* start, ReferenceTime* stop) = 0;
  virtual HRESULT SetStartStop(ReferenceTime start, ReferenceTime stop) = 0;
  virtual HRESULT GetTimelineType(TimelineMajorType* type) = 0;
};

struct IAMTimelineGroup : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000131}");
  virtual HRESULT SetMediaType(const MediaType* mt) = 0;
  // A copy for the caller (FreeMediaType frees its block).
  virtual HRESULT GetMediaType(MediaType* mt) = 0;
};

struct IAMTimelineComp : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000132}");
  // Inserts a track before the one at `priority` (-1 or past the end: last).
  virtual HRESULT VTrackInsBefore(IAMTimelineObj* track, std::int32_t priority) = 0;
  virtual HRESULT VTrackGetCount(std::int32_t* count) = 0;
  virtual HRESULT GetVTrack(IAMTimelineObj** track, std::int32_t priority) = 0;
};

struct IAMTimelineTrack : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000133}");
  // Sources keep their order by start time; two may not overlap.
  virtual HRESULT SrcAdd(IAMTimelineObj* source) = 0;
  virtual HRESULT GetSourcesCount(std::int32_t* count) = 0;
};

struct IAMTimelineSrc : IUnknown {
  static constexpr IID kIid = ParseGuid("{7A5E0000-5C1B-4E0F-9D2E-000000000134}");
  virtual HRESULT GetMediaTimes(ReferenceTime* start, ReferenceTime* stop) = 0;
  virtual HRESULT SetMediaTimes(ReferenceTime start, ReferenceTime stop) = 0;
  virtual HRESULT GetMediaName(std::u16string* name) = 0;
  virtual HRESULT SetMediaName(const char16_t* name) = 0;
  virtual HRESULT GetMediaLength(ReferenceTime* length) = 0;
  virtual HRESULT SetMediaLength(ReferenceTime length) = 0;
};

struct IAMTimeline : IUnknown {
  static constexpr IID kIid = ParseGuid("{78530B74-61F9-11D2-8CAD-00A024580902}");
  virtual HRESULT CreateEmptyNode(IAMTimelineObj** node, TimelineMajorType type) = 0;
  virtual HRESULT AddGroup(IAMTimelineObj* group) = 0;
  virtual HRESULT GetGroupCount(std::int32_t* count) = 0;
  virtual HRESULT GetGroup(IAMTimelineObj** group, std::int32_t index) = 0;
  virtual HRESULT ClearAllGroups() = 0;
};

struct IRenderEngine : IUnknown {
  static constexpr IID kIid = ParseGuid("{6BEE3A81-66C9-11D2-918F-00C0DF10D434}");
  virtual HRESULT SetTimelineObject(IAMTimeline* timeline) = 0;
  virtual HRESULT GetTimelineObject(IAMTimeline** timeline) = 0;
  // Builds (again) the graph's front end from the timeline as it is now.
  virtual HRESULT ConnectFrontEnd() = 0;
  virtual HRESULT GetFilterGraph(IGraphBuilder** graph) = 0;
  virtual HRESULT GetGroupOutputPin(std::int32_t group, IPin** pin) = 0;
  // Stops and drops the graph; the timeline stays.
  virtual HRESULT ScrapIt() = 0;
};

struct IMediaDet : IUnknown {
  static constexpr IID kIid = ParseGuid("{65BD0710-24D2-4FF7-9324-ED2E5D3ABAFA}");
  virtual HRESULT put_Filename(const char16_t* file) = 0;
  virtual HRESULT get_OutputStreams(std::int32_t* count) = 0;
  virtual HRESULT put_CurrentStream(std::int32_t stream) = 0;
  virtual HRESULT get_CurrentStream(std::int32_t* stream) = 0;
  virtual HRESULT get_StreamLength(double* seconds) = 0;
  // A copy for the caller (FreeMediaType frees its block).
  virtual HRESULT get_StreamMediaType(MediaType* mt) = 0;
};

HRESULT CreateTimeline(const IID& iid, void** out);
HRESULT CreateRenderEngine(const IID& iid, void** out);
HRESULT CreateMediaDet(const IID& iid, void** out);

}  // namespace plat
