/*
 * Joins two sides of one in-memory device: FakePort carries out port calls, and the
 * FakeSerialDevice methods play the hardware. Both work on the same fields under the device's
 * mutex. Three events carry news between them: Feed makes the port readable, stall and CTS changes
 * decide whether it is writable, and line changes wake WaitLineEvents. The events are set and
 * reset under that mutex, so they stay in step with the fields they stand for.
 */
#include "platform/serial/FakeSerialDevice.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/sync/Wait.h"

namespace plat {

// The port side of a fake device.
class FakePort final : public SerialPort {
 public:
  // The base is initialised first, so it reads the name and block through `device` before the
  // pointer is moved into device_.
  explicit FakePort(std::shared_ptr<FakeSerialDevice> device)
      : SerialPort(device->name(), device->dcb()), device_(std::move(device)) {}
  // Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
  // class and device_ is gone.
  ~FakePort() override { Close(); }

 protected:
  long ReadSome(void* buffer, std::uint32_t size, ErrorCode* error) override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    if (d.gone_) {
      *error = err::DeviceNotConnected;
      return -1;
    }
    const std::size_t n = std::min<std::size_t>(size, d.input_.size());
    std::memcpy(buffer, d.input_.data(), n);
    d.input_.erase(0, n);
    // readable_ is a manual-reset event, so it stays set while bytes remain. With 10 bytes
    // buffered, a read of 4 leaves it set and a following read of 6 resets it. Feed appends under
    // the same lock, so no new bytes can slip in between the test and the reset.
    if (d.input_.empty()) d.readable_.Reset();
    return static_cast<long>(n);
  }

  long WriteSome(const void* data, std::uint32_t size, ErrorCode* error) override {
    FakeSerialDevice& d = *device_;
    FakeSerialDevice::WriteHook hook;
    std::string_view bytes(static_cast<const char*>(data), size);
    {
      std::lock_guard lock(d.mutex_);
      ++d.writeCalls_;
      if (d.gone_ || d.writeFailure_) {
        *error = d.gone_ ? err::DeviceNotConnected : d.writeFailure_;
        return -1;
      }
      // A held-back write takes nothing and reports 0 bytes rather than an error. Otherwise the
      // whole buffer is taken; there are no partial writes.
      if (!d.writable_.IsSet()) return 0;
      d.written_.append(bytes);
      // The hook is copied here and called after the lock is released, because it may call Feed,
      // which locks the same non-recursive mutex. The copy also keeps it alive if SetWriteHook
      // replaces it meanwhile.
      hook = d.hook_;
    }
    if (hook) hook(bytes);
    return static_cast<long>(size);
  }

  Waitable& ReadableSignal() override { return device_->readable_; }
  Waitable& WritableSignal() override { return device_->writable_; }

  ErrorCode ApplyDcb(const Dcb& dcb) override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    if (d.gone_) return err::DeviceNotConnected;
    d.dcb_ = dcb;
    ++d.stateChanges_;
    d.dtr_ = dcb.dtrControl != Dcb::DtrDisable;
    d.rts_ = dcb.rtsControl != Dcb::RtsDisable;
    // The new block may switch CTS flow on or off, which can hold or release writes at once.
    d.UpdateWritableLocked();
    return err::Success;
  }

  ErrorCode Escape(std::uint32_t function) override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    if (d.gone_) return err::DeviceNotConnected;
    if (function == escape::SetDtr || function == escape::ClrDtr) d.dtr_ = function == escape::SetDtr;
    if (function == escape::SetRts || function == escape::ClrRts) d.rts_ = function == escape::SetRts;
    return err::Success;
  }

  ErrorCode ModemStatus(std::uint32_t* status) override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    if (d.gone_) return err::DeviceNotConnected;
    *status = d.status_;
    return err::Success;
  }

  ErrorCode Discard(std::uint32_t flags) override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    if (d.gone_) return err::DeviceNotConnected;
    ++d.purgeCalls_;
    if (flags & purge::RxClear) {
      d.input_.clear();
      d.readable_.Reset();
    }
    return err::Success;
  }

  ErrorCode TakeErrors(std::uint32_t* errors, ComStat* stat) override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    *errors = std::exchange(d.errors_, 0);
    *stat = ComStat{};
    stat->inQueue = static_cast<std::uint32_t>(d.input_.size());
    stat->ctsHold = d.dcb_.outxCtsFlow && (d.status_ & modem::CtsOn) == 0;
    return err::Success;
  }

  LineState CaptureLines() override {
    FakeSerialDevice& d = *device_;
    std::lock_guard lock(d.mutex_);
    if (d.gone_) return LineState{.error = err::DeviceNotConnected};
    return LineState{d.status_, true, d.counts_.cts, d.counts_.dsr, d.counts_.rlsd, d.counts_.ring};
  }

  // The lines are compared with `since` before each wait, so a change made before the call is
  // found without waiting. A wake-up that brings no event in `mask` just goes round again.
  LineWait WaitLineEvents(std::uint32_t mask, const LineState& since, const StopToken& stop) override {
    FakeSerialDevice& d = *device_;
    for (;;) {
      const LineState now = CaptureLines();
      if (now.error) return {0, now.error};
      const std::uint32_t events = LineEventsBetween(since, now) & mask;
      if (events != 0) return {events, err::Success};
      // The stop event is at index 0 and the line change at index 1, so any result but index 1
      // ends the wait with an empty answer. Unplug also sets lineChanged_, and the next
      // CaptureLines then returns the error.
      if (WaitAny({&stop.StopEvent(), &d.lineChanged_}, kInfinite) != kWaitObject0 + 1) return {};
    }
  }

  void CloseDevice() override { device_->Closed(); }

 private:
  std::shared_ptr<FakeSerialDevice> device_;
};

std::shared_ptr<FakeSerialDevice> FakeSerialDevice::Create(std::string name) {
  // std::make_shared cannot reach the private constructor. The device must be owned by a
  // shared_ptr because Open calls shared_from_this.
  return std::shared_ptr<FakeSerialDevice>(new FakeSerialDevice(std::move(name)));
}

FakeSerialDevice::FakeSerialDevice(std::string name) : name_(std::move(name)) {}

std::unique_ptr<SerialPort> FakeSerialDevice::Open() {
  {
    std::lock_guard lock(mutex_);
    if (gone_ || open_) {
      SetLastError(gone_ ? err::FileNotFound : err::AccessDenied);
      return nullptr;
    }
    open_ = true;
    dtr_ = true;
    rts_ = true;
  }
  SetLastError(err::Success);
  // The lock must be released by now: FakePort's constructor calls dcb(), which takes the same
  // mutex.
  return std::make_unique<FakePort>(shared_from_this());
}

void FakeSerialDevice::Closed() {
  std::lock_guard lock(mutex_);
  open_ = false;
  dtr_ = false;
  rts_ = false;
}

// Callers hold mutex_ and call this after changing the block, the status or the stall. With CTS
// flow on and only DSR on, writes are held; turning CTS on releases them unless the device is
// stalled. An unplugged device counts as writable so that a waiting writer wakes and gets the
// error.
void FakeSerialDevice::UpdateWritableLocked() {
  const bool heldByCts = dcb_.outxCtsFlow && (status_ & modem::CtsOn) == 0;
  if (gone_ || (!stalled_ && !heldByCts)) {
    writable_.Set();
  } else {
    writable_.Reset();
  }
}

void FakeSerialDevice::Feed(std::string_view bytes) {
  // Without this return, an empty feed would signal readable_ with nothing to read.
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  input_.append(bytes);
  readable_.Set();
}

std::string FakeSerialDevice::TakeWritten() {
  std::lock_guard lock(mutex_);
  return std::exchange(written_, {});
}

void FakeSerialDevice::SetWriteHook(WriteHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void FakeSerialDevice::SetModemStatus(std::uint32_t status) {
  std::lock_guard lock(mutex_);
  // Only bits that differ are counted. Going from CTS and DSR to CTS and RING changes DSR and
  // RING, so those two counts rise by one and the CTS count stays.
  const std::uint32_t changed = status_ ^ status;
  if (changed & modem::CtsOn) ++counts_.cts;
  if (changed & modem::DsrOn) ++counts_.dsr;
  if (changed & modem::RlsdOn) ++counts_.rlsd;
  // Ring counts only when it comes on, whereas the other lines count both directions.
  if ((changed & status & modem::RingOn) != 0) ++counts_.ring;
  status_ = status;
  UpdateWritableLocked();
  if (changed != 0) lineChanged_.Set();
}

void FakeSerialDevice::RaiseErrors(std::uint32_t errors) {
  std::lock_guard lock(mutex_);
  // Bits add up over several calls until TakeErrors hands them over and clears them.
  errors_ |= errors;
}

void FakeSerialDevice::SetWriteStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
  UpdateWritableLocked();
}

void FakeSerialDevice::FailWrites(ErrorCode error) {
  std::lock_guard lock(mutex_);
  writeFailure_ = error;
}

void FakeSerialDevice::Unplug() {
  std::lock_guard lock(mutex_);
  gone_ = true;
  // All three events are set so that blocked readers, writers and line waiters wake and find gone_
  // true. ReadSome tests gone_ first, so bytes still buffered can no longer be read.
  readable_.Set();
  writable_.Set();
  lineChanged_.Set();
}

bool FakeSerialDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

Dcb FakeSerialDevice::dcb() const {
  std::lock_guard lock(mutex_);
  return dcb_;
}

bool FakeSerialDevice::dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool FakeSerialDevice::rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

std::uint32_t FakeSerialDevice::writeCalls() const {
  std::lock_guard lock(mutex_);
  return writeCalls_;
}

std::uint32_t FakeSerialDevice::stateChanges() const {
  std::lock_guard lock(mutex_);
  return stateChanges_;
}

std::uint32_t FakeSerialDevice::purgeCalls() const {
  std::lock_guard lock(mutex_);
  return purgeCalls_;
}

std::uint32_t FakeSerialDevice::modemStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace plat
