/*
 * Turns trace calls into finished lines and queues them on the sink the client was given, which
 * must outlive those calls. The public writers ask Active() before they format anything; text is
 * then masked, stamped and enqueued, while the resource variants first load their text by id.
 * Dumps take the same way but are cut where a per-direction masker finds a secret. mutex_ guards
 * the title, the last tick and both maskers, and is released before a line is enqueued.
 */
#include "connect/app/tracelog/LogClient.h"

#include "connect/app/tracelog/LogLineFormat.h"
#include "connect/app/tracelog/StampClock.h"
#include "platform/clock/Clock.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"

namespace nuvgprs {

namespace {

constexpr char kMissingResourceLevel = 'W';
constexpr char kSentLevel = 'O';
constexpr char kReceivedLevel = 'I';
constexpr std::uint16_t kDumpSubLevel = 2;

// A text with a code cut off behind it; the text itself when it holds none.
class MaskedText {
 public:
  explicit MaskedText(std::string_view text) : masked_(tracelog::MaskSecrets(text)) {
    view_ = masked_ ? std::string_view(*masked_) : text;
  }
  // A copied view_ would still point into the source object's masked_ string, so copying is ruled
  // out.
  MaskedText(const MaskedText&) = delete;
  MaskedText& operator=(const MaskedText&) = delete;
  [[nodiscard]] std::string_view view() const noexcept { return view_; }

 private:
  std::optional<std::string> masked_;
  // Points into masked_ or, when nothing was cut, into the caller's text, which must then outlive
  // this object.
  std::string_view view_;
};

}  // namespace

CLogClient::CLogClient(std::uint32_t componentId, CLogSink* sink)
    : sink_(sink), componentId_(componentId), lastTick_(plat::TickCount()) {
  WriteControl(kControlCreated, kCreatedValue, {});
  WriteControl(kControlComponent, componentId, {});
}

std::optional<std::string> CLogClient::title() const {
  const std::lock_guard lock(mutex_);
  return title_;
}

// Each tick stamp restarts the count: with lastTick_ at 1000, a line at 1250 shows 250 elapsed and
// one at 1300 shows 50.
std::string CLogClient::Stamp() {
  std::string stamp;
  if (dateFlag()) stamp = tracelog::DateStamp(tracelog::LocalTimeForStamp());
  if (tickFlag()) {
    std::uint32_t elapsed = 0;
    {
      const std::lock_guard lock(mutex_);
      // Read under the lock, so that a thread that waited can't put an older tick back into
      // lastTick_.
      const std::uint32_t now = plat::TickCount();
      elapsed = plat::TicksSince(lastTick_, now);
      lastTick_ = now;
    }
    stamp += tracelog::ElapsedStamp(elapsed);
  }
  return stamp;
}

void CLogClient::PostTrace(char level, std::uint16_t subLevel, std::string_view text) {
  sink_->Enqueue(tracelog::TraceLine(componentId_, level, subLevel, Stamp(), text));
}

// A title is remembered even while the client is inactive. An empty title text repeats the
// remembered one, if there is any, instead of clearing it.
void CLogClient::WriteControl(std::uint16_t type, std::uint32_t value, std::string_view text) {
  std::string named;
  if (type == kControlTitle) {
    const std::lock_guard lock(mutex_);
    if (!text.empty()) {
      title_ = std::string(text);
    } else if (title_) {
      // The copy keeps `text` valid after the lock is released, when another thread may replace
      // title_.
      named = *title_;
      text = named;
    }
  }
  if (!Active()) return;
  sink_->Enqueue(tracelog::ControlLine(componentId_, type, value, tracelog::DateStamp(tracelog::LocalTimeForStamp()), text));
}

// Masks before cutting, so the masker sees the whole text and not a shortened one.
void CLogClient::Write(char level, std::uint16_t subLevel, std::string_view text) {
  if (!Active()) return;
  const MaskedText masked(text);
  PostTrace(level, subLevel, tracelog::CutPlainText(masked.view()));
}

std::optional<std::string> CLogClient::LoadText(std::uint32_t id) const {
  const std::optional<std::string> utf8 = loader_ ? loader_(id) : plat::LoadResourceString(id);
  if (!utf8) return std::nullopt;
  std::string text = plat::Utf8ToAnsi(*utf8);
  // The limit counts bytes after the conversion to ANSI, not those of the UTF-8 source.
  if (text.size() > tracelog::kMaxResourceText) text.resize(tracelog::kMaxResourceText);
  return text;
}

void CLogClient::WriteResString(char level, std::uint16_t subLevel, std::uint32_t id) {
  if (!Active()) return;
  std::optional<std::string> text = LoadText(id);
  if (!text) {
    Write(kMissingResourceLevel, subLevel, tracelog::MissingResourceText(id));
    return;
  }
  Write(level, subLevel, *text);
}

std::string CLogClient::Expand(std::string_view format, std::span<const plat::FormatArg> args) {
  std::string text;
  (void)plat::FormatInto(text, format, args);  // a bad conversion shows as written
  if (text.size() > tracelog::kMaxFormattedText) text.resize(tracelog::kMaxFormattedText);
  return text;
}

void CLogClient::WriteV(char level, std::uint16_t subLevel, std::string_view format,
                        std::span<const plat::FormatArg> args) {
  if (!Active()) return;
  const std::string text = Expand(format, args);
  PostTrace(level, subLevel, MaskedText(text).view());
}

// When the resource is missing, `level` is overwritten with 'W', so callers must fetch the format
// before they use their level.
std::string CLogClient::ResourceFormat(std::uint32_t id, char& level) const {
  if (std::optional<std::string> format = LoadText(id)) return std::move(*format);
  level = kMissingResourceLevel;
  return tracelog::MissingResourceText(id);
}

void CLogClient::WriteResV(char level, std::uint16_t subLevel, std::uint32_t id,
                           std::span<const plat::FormatArg> args) {
  if (!Active()) return;
  const std::string format = ResourceFormat(id, level);
  WriteV(level, subLevel, format, args);
}

void CLogClient::WriteResErrorV(char level, std::uint16_t subLevel, std::uint32_t id, std::uint32_t errorCode,
                                std::span<const plat::FormatArg> args) {
  if (!Active()) return;
  const std::string format = ResourceFormat(id, level);
  const std::string text = Expand(format, args);
  const MaskedText masked(text);
  // The error code's text is handed over separately, so neither the length limit in Expand nor the
  // masking touches it.
  sink_->Enqueue(tracelog::TraceLineWithError(componentId_, level, subLevel, Stamp(), masked.view(),
                                           tracelog::ErrorCodeText(errorCode)));
}

// Gives the offset at which the dump must stop, or nothing when all of it may be shown. Sent and
// received data have separate maskers, so one direction doesn't disturb the other's scan.
std::optional<std::size_t> CLogClient::DumpSecret(std::string_view data, bool sent) {
  const std::lock_guard lock(mutex_);
  return (sent ? sentMasker_ : receivedMasker_).Scan(data);
}

void CLogClient::DumpText(std::string_view text, bool sent, bool visibleBlanks) {
  if (!Active()) return;
  const std::optional<std::size_t> secret = DumpSecret(text, sent);
  // With a secret at offset 8 of a 20-byte text, the first 8 bytes are shown and 20 is still
  // passed as the length.
  const std::string_view shown = secret ? text.substr(0, *secret) : text;
  PostTrace(sent ? kSentLevel : kReceivedLevel, kDumpSubLevel,
            tracelog::DumpTextBody(shown, text.size(), sent, visibleBlanks, secret.has_value()));
}

void CLogClient::DumpBytes(const void* bytes, std::size_t count, bool sent) {
  if (!Active()) return;
  // A null pointer gives an empty span whatever `count` says; the body is still told the original
  // count.
  const std::span data(static_cast<const unsigned char*>(bytes), bytes == nullptr ? 0 : count);
  const std::optional<std::size_t> secret =
      DumpSecret(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), sent);
  const auto shown = secret ? data.first(*secret) : data;
  PostTrace(sent ? kSentLevel : kReceivedLevel, kDumpSubLevel,
            tracelog::DumpBytesBody(shown, count, sent, secret.has_value()));
}

void CLogClient::WriteStatistics() {
  // WriteControl asks again, but this check spares gathering the statistics for a line that would
  // be dropped.
  if (!Active()) return;
  WriteControl(kControlStatistics, 0, tracelog::StatisticsText(sink_->Statistics()));
}

}  // namespace nuvgprs
