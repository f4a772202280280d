// The reader of Standard MIDI Files (MidiFilters.h): the header, every
// track chunk with running status, the tempo map, SMPTE time.
#include <algorithm>
#include <cstring>

#include "platform/media/MidiFilters.h"
#include "platform/sound/MidiOut.h"

namespace plat {
namespace {

// Turns the bytes of a Standard MIDI File into one list of channel messages stamped with reference
// times. ReadStandardMidiFile checks the header and walks the chunks; ReadMidiTrack decodes a
// track through the bounds-checking cursor MidiBytes and appends to lists shared by the tracks.
// Times stay in ticks until the last track is read, because a tempo change found in one track
// applies to the others too. Both lists are then sorted and a single forward pass turns ticks into
// seconds.
constexpr std::uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 beats a minute

class MidiBytes {
 public:
  MidiBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The subtraction is unsigned, so it relies on at_ staying within the span. Byte, Peek, Big and
  // Sub do not check for themselves; their callers test Left or AtEnd first.
  [[nodiscard]] bool Left(std::size_t n) const { return bytes_.size() - at_ >= n; }
  [[nodiscard]] bool AtEnd() const { return at_ >= bytes_.size(); }
  std::uint8_t Byte() { return bytes_[at_++]; }
  [[nodiscard]] std::uint8_t Peek() const { return bytes_[at_]; }
  std::uint32_t Big(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | bytes_[at_++];
    return v;
  }
  // A variable-length quantity (at most four bytes); false when cut or too long.
  bool Quantity(std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      if (AtEnd()) return false;
      const std::uint8_t b = Byte();
      // Each byte adds seven bits, highest first, and its top bit says that another follows: 0x81
      // 0x48 gives 1 * 128 + 72 = 200.
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(std::size_t n) {
    if (!Left(n)) return false;
    at_ += n;
    return true;
  }
  [[nodiscard]] std::size_t at() const { return at_; }
  [[nodiscard]] std::span<const std::uint8_t> Sub(std::size_t n) const { return bytes_.subspan(at_, n); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

struct MidiTickEvent {
  std::uint64_t tick;
  // One counter runs through the tracks of a file, so no two entries share a value and sorting by
  // tick and then order has a single outcome.
  std::uint32_t order;  // file order, for ties
  std::uint32_t message;
};

struct MidiTempo {
  std::uint64_t tick;
  std::uint32_t order;
  std::uint32_t micros;
};

// One track's events; ends quietly at anything damaged.
void ReadMidiTrack(std::span<const std::uint8_t> track, std::vector<MidiTickEvent>& events,
                   std::vector<MidiTempo>& tempos, std::uint64_t& lastTick, std::uint32_t& order) {
  MidiBytes in(track);
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  while (!in.AtEnd()) {
    std::uint32_t delta = 0;
    if (!in.Quantity(delta) || in.AtEnd()) return;
    // Deltas count from the previous event of the same track, so tick starts at zero for each
    // track, while lastTick keeps the furthest tick of them all. Meta events count too: an end of
    // track after a rest lengthens the piece.
    tick += delta;
    lastTick = std::max(lastTick, tick);
    std::uint8_t status = in.Peek();
    if ((status & 0x80) != 0) {
      (void)in.Byte();
    } else if (running != 0) {
      // Running status: the byte just peeked is already the first data byte, so it is left unread
      // for the code below.
      status = running;
    } else {
      return;  // data without a status
    }
    if (status == 0xFF) {
      if (!in.Left(1)) return;
      const std::uint8_t type = in.Byte();
      std::uint32_t length = 0;
      if (!in.Quantity(length) || !in.Left(length)) return;
      if (type == 0x51 && length == 3) {
        const auto t = in.Sub(3);
        // Three bytes, highest first: 07 A1 20 gives 500000 microseconds for a quarter note. A
        // tempo of zero is dropped, as it would make time stand still.
        const std::uint32_t micros = (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
        if (micros > 0) tempos.push_back({tick, order++, micros});
      }
      (void)in.Skip(length);
      if (type == 0x2F) return;  // end of track
      running = 0;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      std::uint32_t length = 0;
      if (!in.Quantity(length) || !in.Skip(length)) return;
      running = 0;
      continue;
    }
    if (status >= 0xF0) return;  // system common and real-time bytes have no place in a file
    running = status;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two.
    const int data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    if (!in.Left(static_cast<std::size_t>(data))) return;
    const std::uint8_t d1 = in.Byte();
    const std::uint8_t d2 = data == 2 ? in.Byte() : 0;
    if ((d1 & 0x80) != 0 || (d2 & 0x80) != 0) return;
    events.push_back({tick, order++, MidiShortMessage(status, d1, d2)});
  }
}

}  // namespace

bool ReadStandardMidiFile(std::span<const std::uint8_t> bytes, MidiFileContents& contents) {
  contents = MidiFileContents{};
  MidiBytes in(bytes);
  // 14 bytes are the id (4), the length (4) and the smallest header (6).
  if (!in.Left(14) || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
  (void)in.Skip(4);
  const std::uint32_t headerLength = in.Big(4);
  if (headerLength < 6 || !in.Left(headerLength)) return false;
  const std::uint32_t format = in.Big(2);
  (void)in.Big(2);  // the track count: the chunks themselves are walked
  const std::uint32_t division = in.Big(2);
  (void)in.Skip(headerLength - 6);
  if (format > 1 || division == 0) return false;
  // Ticks per quarter note, or SMPTE frames per second and ticks per frame.
  const bool smpte = (division & 0x8000) != 0;
  double secondsPerSmpteTick = 0;
  if (smpte) {
    const int frames = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
    // Example: division 0xE728 has the high byte 0xE7, which is -25 as a signed byte, so 25 frames
    // of 0x28 = 40 ticks, or one millisecond a tick. A high byte of -29 stands for 29.97 frames.
    const int ticks = static_cast<int>(division & 0xFF);
    if (frames <= 0 || ticks <= 0) return false;
    secondsPerSmpteTick = 1.0 / ((frames == 29 ? 29.97 : frames) * ticks);
  }
  std::vector<MidiTickEvent> events;
  std::vector<MidiTempo> tempos;
  std::uint64_t lastTick = 0;
  std::uint32_t order = 0;
  while (in.Left(8)) {
    const auto id = in.Sub(4);
    (void)in.Skip(4);
    const std::uint32_t length = in.Big(4);
    // A chunk that claims more than the file holds is cut to what is left, so the events of a
    // truncated last track are still read. Chunks with another id are stepped over.
    const std::size_t available = std::min<std::size_t>(length, bytes.size() - in.at());
    if (std::memcmp(id.data(), "MTrk", 4) == 0) ReadMidiTrack(in.Sub(available), events, tempos, lastTick, order);
    if (!in.Skip(available)) break;
  }
  std::stable_sort(events.begin(), events.end(), [](const MidiTickEvent& a, const MidiTickEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::stable_sort(tempos.begin(), tempos.end(), [](const MidiTempo& a, const MidiTempo& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  // Tick to time through the tempo map (one pass: both lists are in order).
  const double quarterTicks = smpte ? 1 : static_cast<double>(division);
  std::size_t nextTempo = 0;
  std::uint64_t mapTick = 0;
  double mapSeconds = 0;
  double micros = kDefaultMicrosPerQuarter;
  const auto timeAt = [&](std::uint64_t tick) {
    if (smpte) return static_cast<double>(tick) * secondsPerSmpteTick;
    // Moves the map up to the last tempo at or before the tick. It cannot go back, so timeAt must
    // be called with rising ticks: the sorted events first, then lastTick. Example with 480 ticks
    // to a quarter and a tempo of 1000000 at tick 480: tick 960 is 0.5 + 1.0 = 1.5 seconds.
    while (nextTempo < tempos.size() && tempos[nextTempo].tick <= tick) {
      mapSeconds += static_cast<double>(tempos[nextTempo].tick - mapTick) * micros / 1e6 / quarterTicks;
      mapTick = tempos[nextTempo].tick;
      micros = tempos[nextTempo].micros;
      ++nextTempo;
    }
    return mapSeconds + static_cast<double>(tick - mapTick) * micros / 1e6 / quarterTicks;
  };
  contents.events.reserve(events.size());
  for (const MidiTickEvent& e : events)
    contents.events.push_back({static_cast<ReferenceTime>(timeAt(e.tick) * kUnitsPerSecond + 0.5), e.message});
  contents.length = static_cast<ReferenceTime>(timeAt(lastTick) * kUnitsPerSecond + 0.5);
  return true;
}

}  // namespace plat
