/*
 * Turns the richer trace calls into plain text writes: the category forms build one string for the
 * one-argument forms, and WriteLine ends in the virtual Write, which a derived listener overrides
 * to output the text.
 */
#include "commserver/frameworklib/TraceListener.h"

#include "platform/core/DebugOutput.h"

namespace System::Diagnostics {

CTraceListener::~CTraceListener() = default;

void CTraceListener::Fail(std::string, std::string) {}
void CTraceListener::Fail(std::string) {}

void CTraceListener::Write(std::string message, std::string category) { Write(" " + category + ": " + message); }

void CTraceListener::Write(std::string) {
  if (m_NeedIndent) WriteIndent();
}

void CTraceListener::WriteLine(std::string message, std::string category) {
  WriteLine(" " + category + ": " + message);
}

void CTraceListener::WriteLine(std::string message) {
  Write(message + "\n");
  m_NeedIndent = true;
}

bool CTraceListener::get_NeedIndent() { return m_NeedIndent; }
void CTraceListener::put_NeedIndent(bool needIndent) { m_NeedIndent = needIndent; }

void CTraceListener::WriteIndent() {
  // Cleared before the Write below: an override that calls the base Write would otherwise come
  // back here without end.
  m_NeedIndent = false;
  const int spaces = m_IndentSize * m_IndentLevel;
  // Level 2 with size 4 gives 8 spaces; a negative product must not reach the cast, where it would
  // become a huge length.
  Write(spaces > 0 ? std::string(static_cast<std::size_t>(spaces), ' ') : std::string());
}

CDefaultTraceListener::~CDefaultTraceListener() = default;
void CDefaultTraceListener::Close() {}
void CDefaultTraceListener::Flush() {}
void CDefaultTraceListener::Write(std::string message) { plat::OutputDebugText(message); }

}  // namespace System::Diagnostics
