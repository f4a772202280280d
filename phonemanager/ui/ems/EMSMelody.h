#pragma once
// One EMS tune: an iMelody text (a built-in tune of the program's
// resources or a user's ".imy" file) checked against what a message can
// carry (EmsMelodyText.h), and its player.
//
// The player runs on a thread of its own and sends to the MIDI output given
// to Play: a program change, then for each note a note-on, the note's length
// waited in 50 ms slices on the platform clock (the stop flag looked at after
// each), and a note-off. Keys above 127, which MIDI cannot carry, are
// skipped. It ends at the melody's end, at the first send that fails, or
// when Stop() sets the stop flag (within one slice; the current note still
// gets its note-off). A predefined tune without a melody sends only its
// program change.
//
// Failure modes: the loaders answer false for an unreadable or invalid text;
// a failed send ends the playback silently.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "phonemanager/access/text/EmsMediaLibrary.h"
#include "phonemanager/ui/ems/EmsMelodyText.h"
#include "platform/sound/MidiOut.h"
#include "platform/sync/Thread.h"

namespace dravinsel {

class CEMSMelody {
 public:
  CEMSMelody() = default;
  ~CEMSMelody();
  CEMSMelody(const CEMSMelody&) = delete;
  CEMSMelody& operator=(const CEMSMelody&) = delete;

  [[nodiscard]] bool LoadFromFile(const std::filesystem::path& path, std::string title);
  // The "IMELODY" resource of that number.
  [[nodiscard]] bool LoadFromResource(std::uint32_t resourceId);
  // The checks of both loaders on a text as read.
  [[nodiscard]] bool LoadFromText(std::string_view text, std::string defaultName);

  // Plays from the start (a playback running stops first); returns at once.
  void Play(plat::MidiOutHandle output);
  void Stop();
  [[nodiscard]] bool IsPlaying() const { return stop_ == 0; }

  [[nodiscard]] const std::string& GetName() const { return tune_.name; }
  [[nodiscard]] bool IsPredefined() const { return tune_.predefined; }
  [[nodiscard]] std::int32_t GetPredefinedNumber() const { return tune_.predefinedNumber; }
  [[nodiscard]] const std::string& GetText() const { return text_; }
  [[nodiscard]] std::uint32_t GetTextLength() const { return static_cast<std::uint32_t>(text_.size()); }
  [[nodiscard]] const EmsMelodyText& Tune() const { return tune_; }

  [[nodiscard]] EmsMelodyInfo Info() const;

 private:
  void RunPlayer(plat::MidiOutHandle output);

  EmsMelodyText tune_;
  std::string text_;
  std::atomic<int> stop_{1};
  std::unique_ptr<plat::Thread> player_;
  plat::MidiOutHandle output_ = nullptr;
};

}  // namespace dravinsel
