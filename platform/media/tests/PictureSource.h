#pragma once
// A source of uncompressed pictures for the video renderer's tests: a
// filter with one RGB24 or RGB32 output pin that delivers `count` pictures
// of `frameTime` each on a streaming thread of its own, then the end of
// the stream. Picture i has, at column x and row y counted from the top,
// blue x, green y and red 10 * i (each modulo 256), so a picture shown
// upside down, mirrored or with its channels swapped is told apart.
#include <memory>
#include <vector>

#include "platform/media/FilterBase.h"
#include "platform/sync/Thread.h"

namespace mediatest {

[[nodiscard]] inline std::uint32_t PictureSourcePixel(int index, int x, int y) {
  return 0xFF000000u | (static_cast<std::uint32_t>((10 * index) & 0xFF) << 16) |
         (static_cast<std::uint32_t>(y & 0xFF) << 8) | static_cast<std::uint32_t>(x & 0xFF);
}

class PictureSourcePin final : public plat::BasePin {
 public:
  PictureSourcePin(plat::BaseFilter& filter, const plat::MediaType& type)
      : BasePin(filter, plat::PINDIR_OUTPUT, u"Output"), type_(type) {}
  plat::HRESULT GetMediaType(int index, plat::MediaType* mt) override {
    if (index != 0) return plat::VFW_S_NO_MORE_ITEMS;
    return plat::CopyMediaType(*mt, type_.get());
  }
  plat::HRESULT CheckMediaType(const plat::MediaType& mt) override {
    return plat::MediaTypesEqual(mt, type_.get()) ? plat::S_OK : plat::S_FALSE;
  }

 private:
  plat::MediaTypeHolder type_;
};

class PictureSourceFilter final : public plat::RefCounted<plat::BaseFilter> {
 public:
  // A negative height gives top-down rows.
  PictureSourceFilter(std::int32_t width, std::int32_t height, std::uint16_t bits, int count,
                      plat::ReferenceTime frameTime)
      : width_(width), height_(height), bits_(bits), count_(count), frameTime_(frameTime) {
    plat::MediaType mt = plat::MakeRgbVideoMediaType(width, height, bits, frameTime);
    output_ = &AddPin(std::make_unique<PictureSourcePin>(*this, mt));
    plat::FreeMediaType(mt);
  }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IBaseFilter, plat::IMediaFilter>(iid, out);
  }

  // The bytes of picture i as the pin delivers them.
  [[nodiscard]] std::vector<std::uint8_t> Picture(int index) const {
    const int rows = height_ < 0 ? -height_ : height_;
    const std::size_t bytes = bits_ / 8;
    const std::size_t stride = (static_cast<std::size_t>(width_) * bytes + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> data(stride * static_cast<std::size_t>(rows), 0xEE);
    for (int y = 0; y < rows; ++y) {
      const int memoryRow = height_ < 0 ? y : rows - 1 - y;
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t p = PictureSourcePixel(index, x, y);
        std::uint8_t* at = data.data() + stride * static_cast<std::size_t>(memoryRow) + static_cast<std::size_t>(x) * bytes;
        at[0] = static_cast<std::uint8_t>(p);
        at[1] = static_cast<std::uint8_t>(p >> 8);
        at[2] = static_cast<std::uint8_t>(p >> 16);
        if (bytes == 4) at[3] = 0;
      }
    }
    return data;
  }

 protected:
  plat::HRESULT OnPause(plat::FilterState from) override {
    if (from != plat::State_Stopped || !output_->IsConnected()) return plat::S_OK;
    streaming_ = std::make_unique<plat::Thread>(
        [this](plat::StopToken token) {
          for (int i = 0; i < count_ && !token.StopRequested(); ++i) {
            const std::vector<std::uint8_t> data = Picture(i);
            plat::MediaSample sample;
            sample.data = data;
            sample.start = frameTime_ * i;
            sample.stop = frameTime_ * (i + 1);
            sample.hasTime = true;
            if (output_->Deliver(sample) != plat::S_OK) return 0u;
          }
          if (!token.StopRequested()) (void)output_->DeliverEndOfStream();
          return 0u;
        },
        "picture source");
    return plat::S_OK;
  }
  plat::HRESULT OnStop() override {
    if (!streaming_) return plat::S_OK;
    streaming_->RequestStop();
    (void)output_->DeliverBeginFlush();
    (void)streaming_->Join();
    streaming_.reset();
    (void)output_->DeliverEndFlush();
    return plat::S_OK;
  }

 private:
  ~PictureSourceFilter() override {
    if (streaming_) {
      streaming_->RequestStop();
      (void)output_->DeliverBeginFlush();
      streaming_.reset();
    }
  }

  std::int32_t width_;
  std::int32_t height_;
  std::uint16_t bits_;
  int count_;
  plat::ReferenceTime frameTime_;
  plat::BasePin* output_ = nullptr;
  std::unique_ptr<plat::Thread> streaming_;
};

}  // namespace mediatest
