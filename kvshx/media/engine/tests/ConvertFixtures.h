/*
 * Lets a test run the conversion catalogue on objects it controls: ConvertContext fills a
 * MediaConvertContext with the test's probe and converter, plus factories that make a ConvertPhone
 * or a RecordingWaitDialog on demand. The dialog writes into a WaitRecord owned by the test, so
 * its history can still be read once the dialog is gone. ConvertLists supplies the combo boxes,
 * and ListLines reads back what they were filled with. The record, the message list and the boxes
 * are passed by address and must outlive whatever uses them.
 */
#pragma once
// What the conversion catalogue's tests share: the dialog's four combo
// boxes on real widgets, a phone given as its sound format records (the
// capability snapshot's rules), the extension's own language texts, and a
// wait dialog that records what Convert did with it.
#include <QComboBox>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvshx/shell/EncoderSettings.h"
#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/clock/Clock.h"
#include "platform/text/Unicode.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/MessagePump.h"

namespace converttest {

// One of the phone's sound formats: codec code and the indexes of its
// rate (8000, 11025, 16000, 22050, 44100), bits (4, 8, 16) and channels (1, 2).
struct SoundRecord {
  std::uint32_t codec;
  std::uint32_t rateIndex;
  std::uint32_t bitsIndex;
  std::uint32_t channelsIndex;
};

class ConvertPhone final : public kvshx::ISoundCapabilities {
 public:
  explicit ConvertPhone(std::vector<SoundRecord> records) : records_(std::move(records)) {}
  // One record with codec 27 is enough, whatever its indexes, even a record that
  // IsFormatSoundSupported would pass over.
  [[nodiscard]] bool HasAdpcmSoundFormat() const override {
    for (const SoundRecord& r : records_)
      if (r.codec == 27) return true;
    return false;
  }
  // One record has to match codec, rate, bits and channels together. Record {26, 1, 2, 0} accepts
  // encoder 8 at 11025 Hz, 16 bits, 1 channel, and refuses the same format with 2 channels.
  [[nodiscard]] bool IsFormatSoundSupported(std::uint32_t encoderId, std::uint32_t, std::uint32_t sampleRate,
                                            std::uint32_t, std::uint16_t bits, std::uint16_t channels) const override {
    static constexpr std::uint32_t kRates[] = {8000, 11025, 16000, 22050};
    static constexpr std::uint16_t kBits[] = {4, 8, 16};
    const std::uint32_t codec = encoderId == 8 ? 26 : encoderId == 16 ? 27 : 0;
    for (const SoundRecord& r : records_) {
      // The index checks come before the table lookups: rate index 4 (44100) has no entry in
      // kRates, so such a record matches nothing.
      if (codec == 0 || r.codec != codec || r.rateIndex > 3 || r.bitsIndex > 2 || r.channelsIndex > 1) continue;
      if (kRates[r.rateIndex] == sampleRate && kBits[r.bitsIndex] == bits && r.channelsIndex + 1 == channels)
        return true;
    }
    return false;
  }

 private:
  std::vector<SoundRecord> records_;
};

// Records the bar and answers Cancel once the bar reaches `cancelAt`.
struct WaitRecord {
  std::vector<int> positions;
  // Tick count of the latest SetProgress at the range's end, 0 if the bar did not get there.
  // Together with closedAt it tells how long the full bar stayed up.
  std::uint64_t fullAt = 0;
  std::uint64_t closedAt = 0;
  bool closed = false;
  // Negative means no cancel. With 0 the dialog answers Cancel at once, since its position starts
  // at 0.
  int cancelAt = -1;
  int made = 0;
};

class RecordingWaitDialog final : public kvshx::IConversionWaitDialog {
 public:
  explicit RecordingWaitDialog(WaitRecord& record) : record_(record) { ++record_.made; }
  ~RecordingWaitDialog() override {
    record_.closed = true;
    record_.closedAt = plat::TickCount64();
  }
  void SetProgress(int position) override {
    position_ = position;
    record_.positions.push_back(position);
    if (position == kvshx::kWaitDialogRangeEnd) record_.fullAt = plat::TickCount64();
  }
  [[nodiscard]] int GetProgress() const override { return position_; }
  [[nodiscard]] bool IsCancelled() const override { return record_.cancelAt >= 0 && position_ >= record_.cancelAt; }

 private:
  WaitRecord& record_;
  int position_ = 0;
};

inline std::u16string ConvertText(std::uint32_t id) {
  static const std::unique_ptr<kvshx::CResourceModule> own = kvshx::CResourceModule::LoadOwn();
  return own ? own->LoadStringW(id).value_or(u"") : u"";
}

inline kvshx::MediaConvertContext ConvertContext(kvshx::CMediaProbe* probe, kvshx::CMediaConverter* converter,
                                                 std::vector<SoundRecord> phone, WaitRecord* wait = nullptr,
                                                 std::vector<std::u16string>* messages = nullptr) {
  kvshx::MediaConvertContext context;
  context.probe = probe;
  context.converter = converter;
  context.loadString = &ConvertText;
  // The records are captured by value, so the factory still works after ConvertContext has
  // returned. The phone name it is called with is ignored.
  context.makeCapabilities = [phone](std::u16string_view) -> std::unique_ptr<kvshx::ISoundCapabilities> {
    return std::make_unique<ConvertPhone>(phone);
  };
  if (wait != nullptr) {
    context.makeWaitDialog = [wait](plat::ui::Window*) -> std::unique_ptr<kvshx::IConversionWaitDialog> {
      return std::make_unique<RecordingWaitDialog>(*wait);
    };
  }
  if (messages != nullptr) {
    context.showMessage = [messages](plat::ui::Window*, std::u16string_view text) {
      messages->emplace_back(text);
    };
  }
  return context;
}

// The four combo boxes of the parameters dialog.
struct ConvertLists {
  ConvertLists() {
    plat::ui::EnsureQtApplication();
    parent = std::make_unique<QWidget>();
    for (plat::ui::ComboBox* box : {&formats, &audioEncoders, &videoEncoders, &attributes})
      box->Attach(new QComboBox(parent.get()));
  }
  void BindTo(kvshx::CMediaConvert& convert) { convert.SetLists(&formats, &audioEncoders, &videoEncoders, &attributes); }

  // Declared before the boxes and so destroyed after them. As their Qt parent it deletes the four
  // QComboBox widgets.
  std::unique_ptr<QWidget> parent;
  plat::ui::ComboBox formats, audioEncoders, videoEncoders, attributes;
};

inline std::vector<std::string> ListLines(const plat::ui::ComboBox& box) {
  std::vector<std::string> lines;
  for (int i = 0; i < box.GetCount(); ++i) lines.push_back(box.GetLBText(i));
  return lines;
}

// The sample rate of a PCM or phone-format settings record.
inline std::uint32_t BlockRate(const kvshx::CEncoderSettings& s) {
  std::uint32_t rate = 0;
  if (s.audioFormatSize >= 4) std::memcpy(&rate, s.audioFormat.get(), 4);
  return rate;
}

// The 16-byte block holds the bitrate at offset 4, the rate at 8 and the channels at 12, the rest
// zero. BlockRate reads offset 0 and so gives 0 for these settings.
inline kvshx::CEncoderSettings AacSettings(std::uint32_t bitrate, std::uint32_t rate, std::uint16_t channels) {
  kvshx::CEncoderSettings s;
  s.audioCodec = kvshx::codec::kAac;
  std::uint8_t block[16] = {};
  std::memcpy(block + 4, &bitrate, 4);
  std::memcpy(block + 8, &rate, 4);
  std::memcpy(block + 12, &channels, 2);
  s.SetAudioFormat(block);
  return s;
}

}  // namespace converttest
