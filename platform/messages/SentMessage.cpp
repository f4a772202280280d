/*
 * Holds a sent message together with its outcome, giving WM_COPYDATA a private copy whose lParam
 * points into the object itself.
 */
#include "platform/messages/SentMessage.h"

namespace plat {

SentMessage::SentMessage(WindowHandle h, MessageId m, WParam w, LParam l) : hwnd(h), message(m), wParam(w), lParam(l) {
  if (m != WM_COPYDATA || l == 0) return;
  const auto* source = reinterpret_cast<const CopyData*>(l);
  const auto* bytes = static_cast<const std::uint8_t*>(source->lpData);
  if (bytes != nullptr) copyBytes_.assign(bytes, bytes + source->cbData);
  copy_.dwData = source->dwData;
  // Taken from the copy, so a null lpData gives a count of 0 whatever the sender claimed.
  copy_.cbData = static_cast<std::uint32_t>(copyBytes_.size());
  copy_.lpData = copyBytes_.empty() ? nullptr : copyBytes_.data();
  lParam = reinterpret_cast<LParam>(&copy_);
}

void SentMessage::CompleteLocked(LResult value, ErrorCode code) {
  // The first outcome stands; later ones are ignored.
  if (state == State::Done) return;
  state = State::Done;
  result = value;
  error = code;
  NotifyLocked();
}

}  // namespace plat
