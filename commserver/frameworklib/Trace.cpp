/*
 * Manages the lifetime of the trace listener collection and holds the trace settings as plain
 * static values. Init has to run before GetListeners gives a collection; the writing calls have
 * empty bodies and use neither the listeners nor the settings.
 */
#include "commserver/frameworklib/Trace.h"

#include "commserver/frameworklib/TraceListenerCollection.h"

namespace System::Diagnostics {

CTraceListenerCollection* CTrace::m_Listeners = nullptr;
bool CTrace::m_bAutoFlush = false;
int CTrace::m_nIndendLevel = 0;
int CTrace::m_nIndendSize = 5;

void CTrace::Init() {
  // A repeated Init keeps the existing collection and its listeners.
  if (m_Listeners == nullptr) m_Listeners = new CTraceListenerCollection();
}

void CTrace::Terminate() {
  if (m_Listeners == nullptr) return;
  m_Listeners->Clear();
  delete m_Listeners;
  // Lets a second Terminate return at once and a later Init create a new collection.
  m_Listeners = nullptr;
}

// Returns the pointer itself by reference: it is null outside Init and Terminate, and assigning to
// it replaces m_Listeners.
CTraceListenerCollection*& CTrace::GetListeners() { return m_Listeners; }

void CTrace::Write(std::string) {}
void CTrace::Write(std::string, std::string) {}
void CTrace::WriteLine(std::string) {}
void CTrace::WriteLine(std::string, std::string) {}
void CTrace::WriteIf(bool, std::string) {}
void CTrace::WriteIf(bool, std::string, std::string) {}
void CTrace::WriteLineIf(bool, std::string) {}
void CTrace::WriteLineIf(bool, std::string, std::string) {}
// The condition is ignored, so a false one neither stops nor reports anything.
void CTrace::Assert(bool) {}
void CTrace::Assert(bool, std::string) {}
void CTrace::Assert(bool, std::string, std::string) {}
void CTrace::Fail(std::string) {}
void CTrace::Fail(std::string, std::string) {}
void CTrace::Close() {}
void CTrace::Flush() {}
void CTrace::Indent() {}
void CTrace::Unindent() {}

}  // namespace System::Diagnostics
