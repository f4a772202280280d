#pragma once
// CTraceListenerCollection: the ordered listeners of the trace interface.
//
// It starts with its default listener (a CDefaultTraceListener). Add appends
// a listener, which the collection then owns; Clear destroys every listener
// and empties the collection. Positions run from Begin() to End(); Next
// returns the listener at a position and advances it, Current returns it
// without advancing, both null at the end. Destroying the collection without
// Clear releases the array only (CTrace::Terminate clears it first).
#include <vector>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Diagnostics {

class CTraceListener;

class KVFRMKL_API CTraceListenerCollection {
 public:
  using Position = int;

  CTraceListenerCollection();
  ~CTraceListenerCollection();
  CTraceListenerCollection(const CTraceListenerCollection&) = delete;
  CTraceListenerCollection& operator=(const CTraceListenerCollection&) = delete;

  void Add(CTraceListener* listener);
  void Clear();
  [[nodiscard]] Position Begin() const;
  [[nodiscard]] Position End() const;
  CTraceListener* Next(Position& position) const;
  [[nodiscard]] CTraceListener* Current(Position position) const;
  [[nodiscard]] CTraceListener* DefaultListener() const { return m_pDefault; }

 private:
  std::vector<CTraceListener*> m_Listeners;
  CTraceListener* m_pDefault = nullptr;
};

}  // namespace System::Diagnostics
