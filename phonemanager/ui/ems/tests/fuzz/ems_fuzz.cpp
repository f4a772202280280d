// The readers of the EMS media files (".anim" texts, iMelody texts with
// the melody walked as the player walks it, bitmap files), on any bytes.
// The first byte picks the reader. What must hold: every reader ends, the
// melody walk never stalls (each step returns), keys and lengths stay in
// their ranges, and an unpacked bitmap has exactly its rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "phonemanager/ui/ems/EmsAnimationText.h"
#include "phonemanager/ui/ems/EmsBitmapFile.h"
#include "phonemanager/ui/ems/EmsMelodyText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace dravinsel;
  switch (data[0] % 3) {
    case 0: {
      const auto anim = ParseEmsAnimationText(bytes, "title");
      if (anim && anim->predefined && (anim->predefinedNumber < 0 || anim->predefinedNumber > 15)) std::abort();
      break;
    }
    case 1: {
      const auto tune = ParseEmsMelodyText(bytes, "title");
      if (!tune) break;
      if (tune->channel < 0 || tune->channel > 15 || tune->program < 0 || tune->program > 127) std::abort();
      if (tune->beat < 25 || tune->beat > 900) std::abort();
      const std::string melody = tune->melody.value_or(std::string());
      EmsMelodyCursor cursor(melody, tune->beat);
      for (int step = 0; step < 20000; ++step) {
        const EmsMelodyStep s = cursor.Next();
        if (s.kind == EmsMelodyStep::Kind::End) break;
        if (s.kind == EmsMelodyStep::Kind::Note && (s.key < 0 || s.key > 131)) std::abort();
      }
      break;
    }
    default: {
      const auto bitmap = ReadEmsBitmapFile(bytes);
      if (!bitmap || bitmap->mono.bits.empty()) break;
      const std::size_t row = (static_cast<std::size_t>(bitmap->mono.width) + 7) / 8;
      if (bitmap->mono.bits.size() != row * bitmap->mono.height) std::abort();
      break;
    }
  }
  return 0;
}
