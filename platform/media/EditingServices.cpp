// The editing services (EditingServices.h): timeline nodes, the render
// engine's front end and the media detector.
#include "platform/media/EditingServices.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/media/MediaFileSource.h"

namespace plat {
namespace {

// One node of a timeline: what it answers depends on its kind.
class TimelineNode final
    : public RefCounted<IAMTimelineObj, IAMTimelineGroup, IAMTimelineComp, IAMTimelineTrack, IAMTimelineSrc> {
 public:
  explicit TimelineNode(TimelineMajorType type) : type_(type) {}

  // The object inherits the interfaces of all kinds, so type_ decides which of them a caller can
  // reach. A track, for example, does not offer IAMTimelineSrc, and a group also answers as a
  // composition because it holds tracks in the same way.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    switch (type_) {
      case TIMELINE_MAJOR_TYPE_GROUP: return QueryOneOf<IAMTimelineObj, IAMTimelineGroup, IAMTimelineComp>(iid, out);
      case TIMELINE_MAJOR_TYPE_COMPOSITE: return QueryOneOf<IAMTimelineObj, IAMTimelineComp>(iid, out);
      case TIMELINE_MAJOR_TYPE_TRACK: return QueryOneOf<IAMTimelineObj, IAMTimelineTrack>(iid, out);
      case TIMELINE_MAJOR_TYPE_SOURCE: return QueryOneOf<IAMTimelineObj, IAMTimelineSrc>(iid, out);
      default: return QueryOneOf<IAMTimelineObj>(iid, out);
    }
  }

  // --- IAMTimelineObj -------------------------------------------------------------
  HRESULT GetStartStop(ReferenceTime* start, ReferenceTime* stop) override {
    if (start == nullptr || stop == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *start = start_;
    *stop = stop_;
    return S_OK;
  }
  HRESULT SetStartStop(ReferenceTime start, ReferenceTime stop) override {
    // Equal times are accepted and give an empty stretch, which RangeOfGroup later passes over.
    if (start < 0 || stop < start) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    start_ = start;
    stop_ = stop;
    return S_OK;
  }
  HRESULT GetTimelineType(TimelineMajorType* type) override {
    if (type == nullptr) return E_POINTER;
    *type = type_;
    return S_OK;
  }

  // --- IAMTimelineGroup -------------------------------------------------------------
  HRESULT SetMediaType(const MediaType* mt) override {
    if (mt == nullptr) return E_POINTER;
    // Only the major type is checked here, so a type without a format block gets this far too.
    if (mt->majortype != kMediaTypeAudio && mt->majortype != kMediaTypeVideo) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    return mediaType_.Assign(*mt);
  }
  HRESULT GetMediaType(MediaType* mt) override {
    if (mt == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    // Fails until SetMediaType has stored a type; RangeOfGroup treats a group without one as an
    // error as well.
    if (mediaType_.empty()) return E_UNEXPECTED;
    return CopyMediaType(*mt, mediaType_.get());
  }

  // --- IAMTimelineComp --------------------------------------------------------------
  HRESULT VTrackInsBefore(IAMTimelineObj* track, std::int32_t priority) override {
    TimelineNode* node = NodeOf(track);
    // The type test alone would let a composition be inserted into itself, so that case is refused
    // first.
    if (node == nullptr || node == this) return E_INVALIDARG;
    if (node->type_ != TIMELINE_MAJOR_TYPE_TRACK && node->type_ != TIMELINE_MAJOR_TYPE_COMPOSITE) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // A node may stand only once in the same parent; a second insertion is refused, not treated as
    // a move.
    if (std::find(children_.begin(), children_.end(), ComPtr<TimelineNode>(node)) != children_.end())
      return E_INVALIDARG;
    // With three children, priority 1 puts the new one between the first and the second, while -1
    // or 3 appends it. The position is worked out under the lock, because another insertion would
    // invalidate the iterator.
    const auto at = priority < 0 || static_cast<std::size_t>(priority) >= children_.size()
                        ? children_.end()
                        : children_.begin() + priority;
    children_.insert(at, ComPtr<TimelineNode>(node));
    return S_OK;
  }
  HRESULT VTrackGetCount(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *count = static_cast<std::int32_t>(children_.size());
    return S_OK;
  }
  HRESULT GetVTrack(IAMTimelineObj** track, std::int32_t priority) override {
    if (track == nullptr) return E_POINTER;
    *track = nullptr;
    std::lock_guard lock(mutex_);
    // Reading is stricter than inserting: a priority outside the list fails here and leaves the
    // caller's pointer null, where VTrackInsBefore would append.
    if (priority < 0 || static_cast<std::size_t>(priority) >= children_.size()) return E_INVALIDARG;
    *track = ComPtr<IAMTimelineObj>(children_[static_cast<std::size_t>(priority)].Get()).Detach();
    return S_OK;
  }

  // --- IAMTimelineTrack -------------------------------------------------------------
  HRESULT SrcAdd(IAMTimelineObj* source) override {
    TimelineNode* node = NodeOf(source);
    if (node == nullptr || node->type_ != TIMELINE_MAJOR_TYPE_SOURCE) return E_INVALIDARG;
    // The source's place on the timeline is read once, now. Set it with SetStartStop before
    // adding: a later change is neither checked for overlap nor sorted again.
    ReferenceTime start = 0, stop = 0;
    (void)node->GetStartStop(&start, &stop);
    // The track's lock is held while GetStartStop takes each child's lock, so the order is parent
    // first, then child. Code that locks a child and then its parent could deadlock with this.
    std::lock_guard lock(mutex_);
    for (const ComPtr<TimelineNode>& other : children_) {
      if (other.Get() == node) return E_INVALIDARG;
      ReferenceTime s = 0, e = 0;
      (void)other->GetStartStop(&s, &e);
      // Stretches are half open: beside a source at 0 to 10, one at 10 to 20 fits because 10 < 10
      // is false, while one at 5 to 15 is refused.
      if (start < e && s < stop) return E_INVALIDARG;  // sources of one track do not overlap
    }
    // Goes before the first source that starts later, which keeps children_ sorted by start. With
    // starts 0 and 20 present, a source at 10 lands between them; without a later one it goes
    // last.
    const auto at = std::find_if(children_.begin(), children_.end(), [start](const ComPtr<TimelineNode>& other) {
      ReferenceTime s = 0, e = 0;
      (void)other->GetStartStop(&s, &e);
      return s > start;
    });
    children_.insert(at, ComPtr<TimelineNode>(node));
    return S_OK;
  }
  // Tracks keep their sources in the same children_ list that groups use for tracks, so one count
  // serves both.
  HRESULT GetSourcesCount(std::int32_t* count) override { return VTrackGetCount(count); }

  // --- IAMTimelineSrc ---------------------------------------------------------------
  HRESULT GetMediaTimes(ReferenceTime* start, ReferenceTime* stop) override {
    if (start == nullptr || stop == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *start = mediaStart_;
    *stop = mediaStop_;
    return S_OK;
  }
  HRESULT SetMediaTimes(ReferenceTime start, ReferenceTime stop) override {
    // Equal times, such as the initial 0 and 0, mean that no media range is given; RangeOfGroup
    // then goes by the timeline stretch.
    if (start < 0 || stop < start) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    mediaStart_ = start;
    mediaStop_ = stop;
    return S_OK;
  }
  HRESULT GetMediaName(std::u16string* name) override {
    if (name == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *name = name_;
    return S_OK;
  }
  HRESULT SetMediaName(const char16_t* name) override {
    if (name == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    name_ = name;
    return S_OK;
  }
  HRESULT GetMediaLength(ReferenceTime* length) override {
    if (length == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *length = mediaLength_;
    return S_OK;
  }
  HRESULT SetMediaLength(ReferenceTime length) override {
    // RangeOfGroup does not use this length; it works from the media times and the timeline
    // stretch.
    if (length < 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    mediaLength_ = length;
    return S_OK;
  }

  // Gives null both for a null pointer and for an object of another class, so callers need a
  // single test to refuse either.
  static TimelineNode* NodeOf(IAMTimelineObj* obj) { return dynamic_cast<TimelineNode*>(obj); }
  [[nodiscard]] TimelineMajorType type() const { return type_; }
  // Returns a copy whose pointers keep the nodes alive. The caller can walk it without holding
  // this node's lock, and does not see children added afterwards.
  [[nodiscard]] std::vector<ComPtr<TimelineNode>> Children() const {
    std::lock_guard lock(mutex_);
    return children_;
  }
  [[nodiscard]] MediaTypeHolder Type() const {
    std::lock_guard lock(mutex_);
    return mediaType_;
  }

 private:
  // Fixed at construction, so other nodes read it without taking the lock.
  const TimelineMajorType type_;
  mutable std::mutex mutex_;  // guards everything below
  ReferenceTime start_ = 0, stop_ = 0;
  ReferenceTime mediaStart_ = 0, mediaStop_ = 0, mediaLength_ = 0;
  std::u16string name_;
  MediaTypeHolder mediaType_;
  std::vector<ComPtr<TimelineNode>> children_;  // tracks of a group, sources of a track
};

// Holds the groups, the top level of the tree. Tracks and sources are reached through their parent
// nodes and are not recorded here.
class Timeline final : public RefCounted<IAMTimeline> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IAMTimeline>(iid, out); }

  // The new node belongs to the caller and is not yet part of the timeline. It joins through
  // AddGroup, VTrackInsBefore or SrcAdd.
  HRESULT CreateEmptyNode(IAMTimelineObj** node, TimelineMajorType type) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    switch (type) {
      case TIMELINE_MAJOR_TYPE_GROUP:
      case TIMELINE_MAJOR_TYPE_COMPOSITE:
      case TIMELINE_MAJOR_TYPE_TRACK:
      case TIMELINE_MAJOR_TYPE_SOURCE: break;
      case TIMELINE_MAJOR_TYPE_TRANSITION:
      case TIMELINE_MAJOR_TYPE_EFFECT: return E_NOTIMPL;
      default: return E_INVALIDARG;
    }
    *node = MakeComObject<TimelineNode>(type).Detach();
    return S_OK;
  }
  HRESULT AddGroup(IAMTimelineObj* group) override {
    TimelineNode* node = TimelineNode::NodeOf(group);
    if (node == nullptr || node->type() != TIMELINE_MAJOR_TYPE_GROUP) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // A group's position in this list is the index GetGroupOutputPin takes, so a group listed
    // twice would get two pins.
    if (std::find(groups_.begin(), groups_.end(), ComPtr<TimelineNode>(node)) != groups_.end()) return E_INVALIDARG;
    groups_.emplace_back(node);
    return S_OK;
  }
  HRESULT GetGroupCount(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *count = static_cast<std::int32_t>(groups_.size());
    return S_OK;
  }
  HRESULT GetGroup(IAMTimelineObj** group, std::int32_t index) override {
    if (group == nullptr) return E_POINTER;
    *group = nullptr;
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= groups_.size()) return E_INVALIDARG;
    *group = ComPtr<IAMTimelineObj>(groups_[static_cast<std::size_t>(index)].Get()).Detach();
    return S_OK;
  }
  HRESULT ClearAllGroups() override {
    std::lock_guard lock(mutex_);
    // Drops only the timeline's references: nodes the caller still holds live on. A front end
    // already built keeps its sources until ConnectFrontEnd or ScrapIt.
    groups_.clear();
    return S_OK;
  }

  [[nodiscard]] std::vector<ComPtr<TimelineNode>> Groups() const {
    std::lock_guard lock(mutex_);
    return groups_;
  }

 private:
  mutable std::mutex mutex_;  // guards groups_
  std::vector<ComPtr<TimelineNode>> groups_;
};

// The range of one group: its first track's sources, in timeline order.
HRESULT RangeOfGroup(const TimelineNode& group, MediaFileRange& range) {
  // Type() and Children() return copies, so no node lock is held while the range is put together.
  const MediaTypeHolder type = group.Type();
  // A missing media type is an error that stops ConnectFrontEnd, whereas a group without usable
  // sources is a normal case and answers S_FALSE.
  if (type.empty()) return E_UNEXPECTED;
  range.major = type.get().majortype;
  range.format = type;
  range.segments.clear();
  const std::vector<ComPtr<TimelineNode>> tracks = group.Children();
  if (tracks.empty()) return S_FALSE;
  // SrcAdd keeps these sorted and apart, so the segments come out in order without sorting here.
  for (const ComPtr<TimelineNode>& source : tracks.front()->Children()) {
    ReferenceTime start = 0, stop = 0, mediaStart = 0, mediaStop = 0;
    std::u16string name;
    (void)source->GetStartStop(&start, &stop);
    (void)source->GetMediaTimes(&mediaStart, &mediaStop);
    (void)source->GetMediaName(&name);
    // A source without a file name or without a stretch on the timeline has nothing to deliver and
    // is left out; the rest of the track still counts.
    if (name.empty() || stop <= start) continue;
    // Played at its own speed: the shorter of its stretch and its media times.
    const ReferenceTime length = mediaStop > mediaStart ? std::min(stop - start, mediaStop - mediaStart) : stop - start;
    // A stretch of 0 to 50 with media times 20 to 50 gives min(50, 30) = 30, so media 20 to 50
    // plays at 0. With media times 0 and 0 the length is the whole stretch, and media 0 to 50
    // plays.
    range.segments.push_back({name, mediaStart, mediaStart + length, start});
  }
  return range.segments.empty() ? S_FALSE : S_OK;
}

// Turns a timeline into a filter graph. SetTimelineObject comes first, then ConnectFrontEnd, and
// only then are there output pins to ask for. It has no lock, so callers must not use one engine
// from two threads at once.
class RenderEngine final : public RefCounted<IRenderEngine> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IRenderEngine>(iid, out); }
  ~RenderEngine() override { (void)ScrapIt(); }

  HRESULT SetTimelineObject(IAMTimeline* timeline) override {
    if (timeline == nullptr) return E_POINTER;
    // Groups() is not part of IAMTimeline, so only timelines of this class can be rendered.
    auto* ours = dynamic_cast<Timeline*>(timeline);
    if (ours == nullptr) return E_INVALIDARG;
    // A graph already built stays as it is; the new timeline counts from the next ConnectFrontEnd.
    timeline_ = ComPtr<Timeline>(ours);
    return S_OK;
  }
  HRESULT GetTimelineObject(IAMTimeline** timeline) override {
    if (timeline == nullptr) return E_POINTER;
    *timeline = ComPtr<IAMTimeline>(timeline_.Get()).Detach();
    return timeline_ ? S_OK : S_FALSE;
  }

  HRESULT ConnectFrontEnd() override {
    if (!timeline_) return E_UNEXPECTED;
    // Noted before the graph is created, since graph_ is set in both cases afterwards. After
    // ScrapIt the next call counts as a first build again.
    const bool rebuilt = static_cast<bool>(graph_);
    if (!graph_) {
      const HRESULT hr = CreateInstance(CLSID_FilterGraph, graph_);
      if (Failed(hr)) return hr;
    } else {
      // The graph itself is kept; only the old sources leave it, so pins obtained earlier no
      // longer belong to it.
      RemoveSources();
    }
    const std::vector<ComPtr<TimelineNode>> groups = timeline_->Groups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
      MediaFileRange range;
      HRESULT hr = RangeOfGroup(*groups[i].Get(), range);
      // Sources of earlier groups stay in sources_ and in the graph after a failure; the next
      // ConnectFrontEnd or ScrapIt removes them.
      if (Failed(hr)) return hr;
      ComPtr<IBaseFilter> source;
      // Succeeded would not do here: S_FALSE is a success code too, but it means the range is
      // empty and no source is to be made.
      if (hr == S_OK) {
        hr = CreateMediaRangeSource(range, source.Put());
        if (Failed(hr)) return hr;
        const std::u16string name = u"Group " + std::u16string(1, static_cast<char16_t>(u'0' + (i % 10)));
        hr = graph_->AddFilter(source.Get(), name.c_str());
        if (Failed(hr)) return hr;
      }
      sources_.push_back(std::move(source));  // null: a group with nothing on it has no pin
    }
    return rebuilt ? S_WARN_OUTPUTRESET : S_OK;
  }

  HRESULT GetFilterGraph(IGraphBuilder** graph) override {
    if (graph == nullptr) return E_POINTER;
    *graph = ComPtr<IGraphBuilder>(graph_).Detach();
    return graph_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT GetGroupOutputPin(std::int32_t group, IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    // Also refuses every index before the first ConnectFrontEnd and after ScrapIt, as the list is
    // empty then.
    if (group < 0 || static_cast<std::size_t>(group) >= sources_.size()) return E_INVALIDARG;
    const ComPtr<IBaseFilter>& source = sources_[static_cast<std::size_t>(group)];
    // The group exists but had nothing to play when the front end was built.
    if (!source) return E_FAIL;
    return source->FindPin(u"Output", pin);
  }
  HRESULT ScrapIt() override {
    // Sources exist only together with a graph, so without one there is nothing to undo and a
    // repeated call is harmless.
    if (graph_) {
      ComPtr<IMediaControl> control;
      if (Succeeded(graph_.As(control))) (void)control->Stop();
      // Has to come before the reset below, because RemoveSources calls into graph_.
      RemoveSources();
    }
    graph_.Reset();
    return S_OK;
  }

 private:
  // Needs graph_ to be set. Null entries stand for empty groups that were never added to the
  // graph.
  void RemoveSources() {
    for (const ComPtr<IBaseFilter>& source : sources_)
      if (source) (void)graph_->RemoveFilter(source.Get());
    sources_.clear();
  }

  ComPtr<Timeline> timeline_;
  ComPtr<IGraphBuilder> graph_;
  std::vector<ComPtr<IBaseFilter>> sources_;  // one per group, in group order
};

// Reads a file's streams once in put_Filename and answers the other calls from that list, for the
// stream selected by current_.
class MediaDet final : public RefCounted<IMediaDet> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IMediaDet>(iid, out); }

  HRESULT put_Filename(const char16_t* file) override {
    if (file == nullptr) return E_POINTER;
    // Probed into a local list, so when a file cannot be read the previous file's streams and
    // selection remain.
    std::vector<MediaFileStream> streams;
    const HRESULT hr = ProbeMediaFileStreams(file, &streams);
    if (Failed(hr)) return hr;
    streams_ = std::move(streams);
    // The old index might lie past the end of the new list.
    current_ = 0;
    return S_OK;
  }
  HRESULT get_OutputStreams(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(streams_.size());
    return S_OK;
  }
  HRESULT put_CurrentStream(std::int32_t stream) override {
    if (stream < 0 || static_cast<std::size_t>(stream) >= streams_.size()) return E_INVALIDARG;
    current_ = static_cast<std::size_t>(stream);
    return S_OK;
  }
  HRESULT get_CurrentStream(std::int32_t* stream) override {
    if (stream == nullptr) return E_POINTER;
    *stream = static_cast<std::int32_t>(current_);
    return S_OK;
  }
  HRESULT get_StreamLength(double* seconds) override {
    if (seconds == nullptr) return E_POINTER;
    // True while no file is set, since current_ and the size are both 0, and for a file that
    // yielded no streams.
    if (current_ >= streams_.size()) return E_INVALIDARG;
    *seconds = streams_[current_].seconds;
    return S_OK;
  }
  HRESULT get_StreamMediaType(MediaType* mt) override {
    if (mt == nullptr) return E_POINTER;
    if (current_ >= streams_.size()) return E_INVALIDARG;
    return CopyMediaType(*mt, streams_[current_].type.get());
  }

 private:
  std::vector<MediaFileStream> streams_;
  std::size_t current_ = 0;
};

}  // namespace

HRESULT CreateTimeline(const IID& iid, void** out) { return QueryNewObject(MakeComObject<Timeline>(), iid, out); }
HRESULT CreateRenderEngine(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<RenderEngine>(), iid, out);
}
HRESULT CreateMediaDet(const IID& iid, void** out) { return QueryNewObject(MakeComObject<MediaDet>(), iid, out); }

}  // namespace plat
