// The file writer: what it receives goes to a new file beside the target,
// which replaces the target at the end of the stream. PCM audio is written
// as a WAVE file.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include "platform/clock/Clock.h"
#include "platform/files/FileContent.h"
#include "platform/media/FilterBase.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "platform/media/PhoneClipFilters.h"
#include "platform/media/SystemFilters.h"
#include "platform/text/Unicode.h"

namespace plat {
namespace {

// The pin and the filter refer to each other; the pin's streaming methods are therefore defined
// after the filter class.
class FileWriterFilter;

class FileWriterPin final : public BasePin {
 public:
  // `streamSubtype` null: any type; else only that byte stream.
  FileWriterPin(BaseFilter& filter, FileWriterFilter& owner, const GUID& streamSubtype)
      : BasePin(filter, PINDIR_INPUT, u"in"), owner_(owner), streamSubtype_(streamSubtype) {}
  HRESULT CheckMediaType(const MediaType& mt) override {
    // With a subtype given, both the major type and the subtype must match; otherwise a type is
    // refused only when its major type is unset.
    if (streamSubtype_ != kGuidNull) return mt.majortype == kMediaTypeStream && mt.subtype == streamSubtype_ ? S_OK : S_FALSE;
    return mt.majortype == kGuidNull ? S_FALSE : S_OK;
  }
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  FileWriterFilter& owner_;
  const GUID streamSubtype_;
};

// Writes the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void PutLe32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Pausing from stopped opens a temporary file, Write appends to it, and EndOfStream completes it
// and renames it over the target. Stopping earlier, or a write error, deletes it. fd_ is at least
// 0 exactly while such a file is open, and the other methods go by that.
class FileWriterFilter final : public RefCounted<BaseFilter, IFileSinkFilter> {
 public:
  FileWriterFilter(const CLSID& clsid, const GUID& streamSubtype) {
    SetClassId(clsid);
    // The filter's base takes ownership of the pin; pin_ only borrows it.
    pin_ = static_cast<FileWriterPin*>(&AddPin(std::make_unique<FileWriterPin>(*this, *this, streamSubtype)));
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IFileSinkFilter>(iid, out);
  }

  HRESULT SetFileName(const char16_t* file, const MediaType* /*mt*/) override {
    if (file == nullptr) return E_POINTER;
    if (*file == 0) return E_INVALIDARG;
    if (state() != State_Stopped) return VFW_E_NOT_STOPPED;
    std::lock_guard lock(mutex_);
    file_ = file;
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* file) override {
    if (file == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *file = file_;
    return file_.empty() ? E_FAIL : S_OK;
  }

  HRESULT Write(const MediaSample& sample) {
    // Waits before taking the lock, so GetCurFile and the state changes are not held up by a
    // paused stream.
    if (!WaitWhilePaused()) return S_FALSE;
    std::lock_guard lock(mutex_);
    // Checked again under the lock: a stop may have discarded the file after the wait ended, or an
    // earlier write may have failed.
    if (fd_ < 0) return S_FALSE;
    // WAVE sizes have 32 bits. This bound keeps 36 + data + a pad byte within them; other streams
    // have no such limit.
    if (wave_ && dataBytes_ + sample.data.size() > 0xFFFFFFF0ull - 44) return Fail(HResultFromWin32(112));
    // errno is read before Fail runs, since closing and deleting the file could change it.
    if (!WriteAll(sample.data.data(), sample.data.size())) return Fail(HResultFromWin32(errno == ENOSPC ? 112 : 29));
    dataBytes_ += sample.data.size();
    return S_OK;
  }

  HRESULT EndOfStream() {
    if (!WaitWhilePaused()) return S_OK;
    HRESULT result = S_OK;
    {
      std::lock_guard lock(mutex_);
      if (fd_ < 0) return S_OK;
      // The target is in place before EC_COMPLETE goes out, so whoever waits for the event finds
      // the whole file.
      result = Finish();
    }
    NotifyEvent(Succeeded(result) ? EC_COMPLETE : EC_ERRORABORT, result, 0);
    return S_OK;
  }

 protected:
  HRESULT OnRun(ReferenceTime) override {
    changed_.Set();
    return S_OK;
  }

  HRESULT OnPause(FilterState from) override {
    // Cleared before the event is set, so a woken thread sees the new value.
    stopping_ = false;
    changed_.Set();
    // Pausing a running graph keeps the open file and its contents; a new one is started only when
    // coming from stopped.
    if (from != State_Stopped || !pin_->IsConnected()) return S_OK;
    std::lock_guard lock(mutex_);
    if (file_.empty()) return VFW_E_WRONG_STATE;
    target_ = std::filesystem::u8path(WideToUtf8(file_));
    // In the target's own folder, because rename cannot move a file to another file system.
    // mkstemp replaces the six X in place, so temp_ is copied afterwards.
    std::string temp = target_.string() + ".nuvXXXXXX";
    fd_ = mkstemp(temp.data());
    if (fd_ < 0) return HResultFromWin32(errno == ENOENT ? 3 : 5);
    temp_ = temp;
    dataBytes_ = 0;
    const MediaTypeHolder type = pin_->ConnectedType();
    const WaveFormatEx* wf = IsPcmAudio(type.get()) ? WaveFormatOf(type.get()) : nullptr;
    wave_ = wf != nullptr;
    if (wave_) {
      format_ = *wf;
      std::uint8_t header[44] = {};
      // Reserves the 44 bytes with a data size of 0; Finish writes the real sizes over them.
      FillHeader(header, 0);
      if (!WriteAll(header, sizeof header)) {
        Discard();
        return HResultFromWin32(29);
      }
    }
    return S_OK;
  }

  HRESULT OnStop() override {
    // Set before the lock is requested, so a thread waiting in WaitWhilePaused gives up at once.
    stopping_ = true;
    changed_.Set();
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) Discard();  // stopped before the end: the target keeps what it had
    return S_OK;
  }

 private:
  ~FileWriterFilter() override {
    if (fd_ >= 0) Discard();
  }

  // A paused graph writes nothing: false when it was stopped instead of run.
  bool WaitWhilePaused() {
    // Loops because the event says only that something changed. It also stays set until a wait
    // takes it, so a change just before the wait is not lost.
    for (;;) {
      if (stopping_ || flushing_ || state() == State_Stopped) return false;
      if (state() == State_Running) return true;
      (void)WaitOne(changed_, kInfinite);
    }
  }

  void FillHeader(std::uint8_t (&h)[44], std::uint64_t data) const {
    const std::uint32_t dataSize = static_cast<std::uint32_t>(data);
    std::memcpy(h, "RIFF", 4);
    // Counts everything after the first 8 bytes, pad included: 5 data bytes give 36 + 5 + 1 = 42
    // in a file of 50, while the data chunk still says 5.
    PutLe32(h + 4, 36 + dataSize + (dataSize & 1));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    // Copies the fields as they lie in memory, so their order and the host's little-endian layout
    // must match the file's.
    std::memcpy(h + 20, &format_, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, dataSize);
  }

  bool WriteAll(const std::uint8_t* data, std::size_t size) {
    // write may take only part of the data, so the rest is offered again; an interrupted call is
    // repeated.
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Called with mutex_ held. S_FALSE tells the sender to stop, while the event carries the actual
  // error.
  HRESULT Fail(HRESULT hr) {
    Discard();
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return S_FALSE;
  }

  // Needs an open file and leaves the target alone.
  void Discard() {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }

  // Closes the file whether it succeeds or fails, so a later stop or second end of stream finds
  // nothing to do.
  HRESULT Finish() {
    if (wave_) {
      if (dataBytes_ & 1) {
        const std::uint8_t pad = 0;
        if (!WriteAll(&pad, 1)) return Discard(), HResultFromWin32(29);
      }
      std::uint8_t header[44];
      FillHeader(header, dataBytes_);
      // Writes at offset 0, over the placeholder header.
      if (::pwrite(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return Discard(), HResultFromWin32(29);
    }
    // Private while it is written; the whole file takes the mode a new file
    // gets (the user's umask), or the mode of the file it replaces.
    struct stat old {};
    const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 0777) : mode_t(NewFileMode());
    // Synced before the rename, so the target's name does not come to point at data that has not
    // reached the disk.
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return Discard(), HResultFromWin32(29);
    ::close(fd_);
    // Discard no longer applies from here on, so a failed rename deletes the temporary file
    // itself.
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      ::unlink(temp_.c_str());
      return HResultFromWin32(5);
    }
    return S_OK;
  }

  FileWriterPin* pin_ = nullptr;
  Event changed_{EventReset::Auto};
  std::atomic<bool> stopping_{false};

 public:
  std::atomic<bool> flushing_{false};
  Event& changed() { return changed_; }

 private:
  std::mutex mutex_;  // guards everything below
  std::u16string file_;
  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
  bool wave_ = false;
  WaveFormatEx format_{};
  std::uint64_t dataBytes_ = 0;
};

HRESULT FileWriterPin::Receive(const MediaSample& sample) { return owner_.Write(sample); }
HRESULT FileWriterPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT FileWriterPin::BeginFlush() {
  // Set before the event, so that a Write waiting in a paused graph wakes, sees it and returns.
  owner_.flushing_ = true;
  owner_.changed().Set();
  return S_OK;
}
HRESULT FileWriterPin::EndFlush() {
  owner_.flushing_ = false;
  return S_OK;
}

}  // namespace

HRESULT CreateFileWriterFilter(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<FileWriterFilter>(CLSID_FileWriter, kGuidNull), iid, out);
}

// The phone clip writer is the same writer, for the clip multiplexer's stream only.
HRESULT CreatePhoneClipWriterFilter(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<FileWriterFilter>(CLSID_ZRQ_Mp4FileWriterFilter, kSubtypePhoneClipStream), iid, out);
}

}  // namespace plat
