/*
 * Loads a tune from text and plays it on a thread of its own. The file and resource loaders both
 * end in LoadFromText, which replaces the tune only after a successful parse. The player thread
 * reads the tune without a lock, so Stop joins it before the tune changes, before a new playback
 * and on destruction.
 */
#include "phonemanager/ui/ems/EMSMelody.h"

#include "phonemanager/ui/ems/EmsMediaFiles.h"
#include "phonemanager/ui/ems/EmsResources.h"
#include "platform/clock/Clock.h"

namespace dravinsel {

CEMSMelody::~CEMSMelody() { Stop(); }

bool CEMSMelody::LoadFromText(std::string_view text, std::string defaultName) {
  auto tune = ParseEmsMelodyText(text, std::move(defaultName));
  if (!tune) return false;
  // The player may still be reading the tune, so it must end before the move below; a text that
  // fails to parse leaves a running playback alone.
  Stop();
  tune_ = std::move(*tune);
  text_.assign(text);
  return true;
}

bool CEMSMelody::LoadFromFile(const std::filesystem::path& path, std::string title) {
  std::string text;
  return ReadEmsMediaFile(path, text) && LoadFromText(text, std::move(title));
}

bool CEMSMelody::LoadFromResource(std::uint32_t resourceId) {
  const auto text = FindEmsMelodyResource(resourceId);
  return text && LoadFromText(*text, {});
}

EmsMelodyInfo CEMSMelody::Info() const {
  if (tune_.predefined) return {0, tune_.predefinedNumber, {}};
  return {1, 0, text_};
}

void CEMSMelody::Play(plat::MidiOutHandle output) {
  Stop();
  output_ = output;
  // Cleared before the thread starts, or the player's loop would see the old stop and end at once.
  stop_ = 0;
  player_ = std::make_unique<plat::Thread>();
  if (!player_->Start([this, output] { RunPlayer(output); }, "ems melody")) {
    player_.reset();
    stop_ = 1;
  }
}

void CEMSMelody::Stop() {
  if (player_ == nullptr) return;
  stop_ = 1;
  (void)player_->Join();
  player_.reset();
  output_ = nullptr;
}

void CEMSMelody::RunPlayer(plat::MidiOutHandle output) {
  const auto channel = static_cast<std::uint8_t>(tune_.channel & 0x0F);
  (void)plat::MidiOutShortMessage(output, plat::MidiShortMessage(0xC0 | channel, static_cast<std::uint8_t>(tune_.program & 0x7F)));
  const std::string melody = tune_.melody.value_or(std::string());
  EmsMelodyCursor cursor(melody, tune_.beat);
  const auto wait = [this](std::uint16_t length) {
    // A length of 120 ms is slept as 50, 50 and 20, with the flag read after each full slice.
    while (length > 50) {
      plat::Sleep(50);
      length = static_cast<std::uint16_t>(length - 50);
      if (stop_ != 0) return;
    }
    plat::Sleep(length);
  };
  while (stop_ == 0) {
    const EmsMelodyStep step = cursor.Next();
    if (step.kind == EmsMelodyStep::Kind::End) break;
    if (step.kind == EmsMelodyStep::Kind::Rest) {
      wait(step.lengthMs);
      continue;
    }
    if (step.kind != EmsMelodyStep::Kind::Note || step.key > 127) continue;
    const auto key = static_cast<std::uint8_t>(step.key);
    if (plat::MidiOutShortMessage(output, plat::MidiShortMessage(0x90 | channel, key, 64)) != plat::kMidiOk) break;
    wait(step.lengthMs);
    if (plat::MidiOutShortMessage(output, plat::MidiShortMessage(0x80 | channel, key, 64)) != plat::kMidiOk) break;
  }
  // Marks a playback that ended by itself as finished; the thread object stays until the next Stop
  // joins it.
  stop_ = 1;
}

}  // namespace dravinsel
