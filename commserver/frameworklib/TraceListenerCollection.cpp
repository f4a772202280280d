/*
 * Keeps raw listener pointers in the order they were added and walks them by plain index.
 */
#include "commserver/frameworklib/TraceListenerCollection.h"

#include "commserver/frameworklib/TraceListener.h"

namespace System::Diagnostics {

CTraceListenerCollection::CTraceListenerCollection() {
  m_pDefault = new CDefaultTraceListener();
  m_Listeners.push_back(m_pDefault);
}

CTraceListenerCollection::~CTraceListenerCollection() = default;

void CTraceListenerCollection::Add(CTraceListener* listener) { m_Listeners.push_back(listener); }

// Deletes once per entry, so a listener may be in the vector only once. The default listener is
// one of the entries, hence its pointer is reset too.
void CTraceListenerCollection::Clear() {
  for (CTraceListener* listener : m_Listeners) delete listener;
  m_Listeners.clear();
  m_pDefault = nullptr;
}

CTraceListenerCollection::Position CTraceListenerCollection::Begin() const { return 0; }

CTraceListenerCollection::Position CTraceListenerCollection::End() const {
  return static_cast<Position>(m_Listeners.size());
}

CTraceListener* CTraceListenerCollection::Next(Position& position) const {
  // With two listeners, Next returns entries 0 and 1, then null with the position left at 2.
  if (position < 0 || position >= End()) return nullptr;
  return m_Listeners[static_cast<std::size_t>(position++)];
}

CTraceListener* CTraceListenerCollection::Current(Position position) const {
  if (position < 0 || position >= End()) return nullptr;
  return m_Listeners[static_cast<std::size_t>(position)];
}

}  // namespace System::Diagnostics
