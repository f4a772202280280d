// The MIDI file source and the MIDI renderer (MidiFilters.h).
#include "platform/media/MidiFilters.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/media/FilterBase.h"
#include "platform/media/PresentationGate.h"
#include "platform/media/SourcePositions.h"
#include "platform/sound/MidiOut.h"
#include "platform/sync/Thread.h"
#include "platform/text/Unicode.h"

namespace plat {
namespace {

// A file larger than this is no phone melody nor any song a user keeps.
constexpr std::uintmax_t kLargestMidiFile = 16u * 1024u * 1024u;

// The source's output offers a single media type at index 0 and accepts any type whose major type
// is MIDI.
class MidiOutputPin final : public BasePin {
 public:
  explicit MidiOutputPin(BaseFilter& filter) : BasePin(filter, PINDIR_OUTPUT, u"MIDI") {}
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    MediaType midi;
    midi.majortype = kMediaTypeMidi;
    midi.formattype = kFormatNone;
    return CopyMediaType(*mt, midi);
  }
  HRESULT CheckMediaType(const MediaType& mt) override { return mt.majortype == kMediaTypeMidi ? S_OK : S_FALSE; }
};

// Plays one loaded file. Load parses it and creates the output pin; from a pause out of the
// stopped state until the stop, a thread of its own runs Stream over contents_, which no longer
// changes after loading.
class MidiFileSourceFilter final : public RefCounted<FileSourceBase, IFileSourceFilter> {
 public:
  MidiFileSourceFilter() { SetClassId(CLSID_MidiFileSource); }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IFileSourceFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Load(const char16_t* file, const MediaType* /*mt*/) override {
    if (file == nullptr) return E_POINTER;
    // The pin exists once a file has loaded, so a filter takes one file in its life. A failed Load
    // leaves output_ null and may be tried again.
    if (output_ != nullptr) return E_UNEXPECTED;
    const auto path = std::filesystem::u8path(WideToUtf8(file));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return HResultFromWin32(2);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // 14 bytes is also the least that ReadStandardMidiFile accepts.
    if (ec || size < 14 || size > kLargestMidiFile) return VFW_E_UNSUPPORTED_STREAM;
    std::ifstream in(path, std::ios::binary);
    if (!in) return E_ACCESSDENIED;
    // Every file given to the graph passes here: a look at the first four
    // bytes spares reading a whole video for nothing.
    char head[4] = {};
    if (!in.read(head, sizeof head) || std::memcmp(head, "MThd", 4) != 0) return VFW_E_UNSUPPORTED_STREAM;
    // The four bytes already taken from the stream go back in front, since the parser expects the
    // file from its first byte.
    std::vector<std::uint8_t> bytes(head, head + sizeof head);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    MidiFileContents contents;
    if (!ReadStandardMidiFile(bytes, contents)) return VFW_E_UNSUPPORTED_STREAM;
    if (contents.length <= 0) return VFW_E_FILE_TOO_SHORT;
    // The members change only after the checks above have passed, so a refused file leaves the
    // filter as it was.
    contents_ = std::move(contents);
    positions_.SetDuration(contents_.length);
    output_ = static_cast<MidiOutputPin*>(&AddPin(std::make_unique<MidiOutputPin>(*this)));
    file_ = file;
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* file) override {
    if (file == nullptr) return E_POINTER;
    *file = file_;
    return S_OK;
  }

  [[nodiscard]] bool HasFile() const override { return output_ != nullptr; }

 protected:
  HRESULT OnPause(FilterState from) override {
    // Pausing a running graph leaves the thread as it is; the renderer holds the samples back. A
    // new thread is started only when coming from the stopped state.
    if (from != State_Stopped || output_ == nullptr || !output_->IsConnected()) return S_OK;
    ReferenceTime start = 0, stop = 0;
    positions_.Range(start, stop);
    (void)output_->DeliverNewSegment(start, stop, 1.0);
    streaming_ = std::make_unique<Thread>([this, start, stop](StopToken token) { Stream(token, start, stop); },
                                          "midi source");
    return S_OK;
  }
  HRESULT OnStop() override {
    if (!streaming_) return S_OK;
    // The order matters: the stop request keeps Stream from going on, the flush lets go a delivery
    // waiting in the renderer, and only then can Join return. The flush ends after the thread is
    // gone, so no old sample follows it.
    streaming_->RequestStop();
    (void)output_->DeliverBeginFlush();
    (void)streaming_->Join();
    streaming_.reset();
    (void)output_->DeliverEndFlush();
    return S_OK;
  }

 private:
  ~MidiFileSourceFilter() override {
    if (streaming_) {
      // The thread uses contents_ and output_, so it has to be ended before the members go. The
      // flush comes first for the same reason as in OnStop.
      streaming_->RequestStop();
      if (output_ != nullptr) (void)output_->DeliverBeginFlush();
      streaming_.reset();
    }
  }

  void Stream(const StopToken& token, ReferenceTime start, ReferenceTime stop) {
    const auto& events = contents_.events;
    // The events are in time order, so a binary search finds the first one at or after the start.
    // The stop position itself is excluded.
    auto it = std::lower_bound(events.begin(), events.end(), start,
                               [](const MidiFileEvent& e, ReferenceTime t) { return e.at < t; });
    for (; it != events.end() && it->at < stop; ++it) {
      if (token.StopRequested()) return;
      std::uint8_t bytes[4];
      std::memcpy(bytes, &it->message, 4);
      MediaSample sample;
      sample.data = bytes;
      sample.hasTime = true;
      // Sample times count from the start of the segment: an event at 12 seconds played from 10 is
      // due at 2. The bytes live on this loop's stack and are lent to the receiver for the call.
      sample.start = it->at - start;
      sample.stop = sample.start + 1;
      if (output_->Deliver(sample) != S_OK) break;
    }
    if (token.StopRequested()) return;
    // The renderer holds the end until the file's own end (a last note's
    // release, a closing rest).
    std::uint8_t none[4] = {};
    MediaSample last;
    last.data = std::span<const std::uint8_t>(none, 0);
    last.hasTime = true;
    // With a file of 30 seconds and a range from 10 to 40, this sample is due at 20. It holds no
    // data, so Render waits for its time and sends no message.
    last.start = std::min(stop, contents_.length) - start;
    last.stop = last.start;
    (void)output_->Deliver(last);
    if (!token.StopRequested()) (void)output_->DeliverEndOfStream();
  }

  MidiFileContents contents_;
  // Owned by the filter's pin list through AddPin; null until a file is loaded.
  MidiOutputPin* output_ = nullptr;
  std::u16string file_;
  std::unique_ptr<Thread> streaming_;
};

class MidiRendererFilter;

// Passes the stream calls on to the filter. Their bodies stand below MidiRendererFilter because
// they need its full definition.
class MidiRendererPin final : public BasePin {
 public:
  MidiRendererPin(BaseFilter& filter, MidiRendererFilter& owner) : BasePin(filter, PINDIR_INPUT, u"MIDI In"), owner_(owner) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return mt.majortype == kMediaTypeMidi ? S_OK : S_FALSE; }
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  MidiRendererFilter& owner_;
};

class MidiRendererFilter final : public RefCounted<BaseFilter> {
 public:
  MidiRendererFilter() {
    SetClassId(CLSID_MidiRenderer);
    pin_ = static_cast<MidiRendererPin*>(&AddPin(std::make_unique<MidiRendererPin>(*this, *this)));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking>(iid, out);
  }

  HRESULT Render(const MediaSample& sample) {
    // The wait comes before the lock is taken; otherwise Silence and OnStop would be held up by a
    // message whose time is still to come.
    if (!gate_.WaitFor(*this, sample.hasTime ? sample.start : -1)) return S_FALSE;
    if (sample.hasTime) gate_.Presented(sample.stop);
    if (sample.data.size() < 4) return S_OK;
    std::uint32_t message = 0;
    std::memcpy(&message, sample.data.data(), 4);
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr) (void)MidiOutShortMessage(handle_, message);
    return S_OK;
  }
  HRESULT EndOfStream() {
    if (!gate_.WaitForEnd(*this)) return S_OK;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
  }
  void BeginFlush() {
    // The gate is told first so that a waiting Render gives up, then the notes still sounding are
    // cut off.
    gate_.BeginFlush();
    Silence();
  }
  void EndFlush() { gate_.EndFlush(); }

 protected:
  HRESULT OnPause(FilterState from) override {
    if (from == State_Stopped) {
      gate_.Starting();
      std::lock_guard lock(mutex_);
      // No device: the file plays in silence.
      if (handle_ == nullptr && MidiOutOpen(&handle_) != kMidiOk) handle_ = nullptr;
    } else {
      Silence();  // a running graph paused: the notes that sound stop
    }
    gate_.Wake();
    return S_OK;
  }
  HRESULT OnRun(ReferenceTime) override {
    gate_.Wake();
    return S_OK;
  }
  HRESULT OnStop() override {
    // The gate is told before the device is reset and closed, so a Render waiting there does not
    // hold up the stop.
    gate_.Stopping();
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr) {
      (void)MidiOutReset(handle_);
      // If closing fails the handle is kept, and the next OnPause goes on with it instead of
      // opening a second one.
      if (MidiOutClose(handle_) == kMidiOk) handle_ = nullptr;
    }
    return S_OK;
  }

 private:
  ~MidiRendererFilter() override {
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr) {
      (void)MidiOutReset(handle_);
      (void)MidiOutClose(handle_);
    }
  }
  // Resets the device without closing it, so playing can go on with the same handle.
  void Silence() {
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr) (void)MidiOutReset(handle_);
  }

  MidiRendererPin* pin_ = nullptr;
  PresentationGate gate_;
  std::mutex mutex_;  // guards handle_
  MidiOutHandle handle_ = nullptr;
};

HRESULT MidiRendererPin::Receive(const MediaSample& sample) { return owner_.Render(sample); }
HRESULT MidiRendererPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT MidiRendererPin::BeginFlush() {
  owner_.BeginFlush();
  return S_OK;
}
HRESULT MidiRendererPin::EndFlush() {
  owner_.EndFlush();
  return S_OK;
}

}  // namespace

HRESULT CreateMidiFileSource(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<MidiFileSourceFilter>(), iid, out);
}
HRESULT CreateMidiRenderer(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<MidiRendererFilter>(), iid, out);
}

}  // namespace plat
