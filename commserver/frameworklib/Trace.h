#pragma once
// CTrace: the static trace interface. Its listener collection lives from the
// first InitFramework to the last ExitFramework (Init creates it with its
// default listener, Terminate destroys it with every listener added). The
// writing calls accept their arguments and produce no output: no library of
// the suite traces through them.
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Diagnostics {

class CTraceListenerCollection;

class KVFRMKL_API CTrace {
 public:
  static CTraceListenerCollection* m_Listeners;
  static bool m_bAutoFlush;
  static int m_nIndendLevel;
  static int m_nIndendSize;

  static void Init();
  static void Terminate();
  static CTraceListenerCollection*& GetListeners();

  static bool get_AutoFlush() { return m_bAutoFlush; }
  static void put_AutoFlush(bool value) { m_bAutoFlush = value; }
  static int get_IndentLevel() { return m_nIndendLevel; }
  static void put_IndentLevel(int value) { m_nIndendLevel = value; }
  static int get_IndentSize() { return m_nIndendSize; }
  static void put_IndentSize(int value) { m_nIndendSize = value; }

  static void Write(std::string message);
  static void Write(std::string message, std::string category);
  static void WriteLine(std::string message);
  static void WriteLine(std::string message, std::string category);
  static void WriteIf(bool condition, std::string message);
  static void WriteIf(bool condition, std::string message, std::string category);
  static void WriteLineIf(bool condition, std::string message);
  static void WriteLineIf(bool condition, std::string message, std::string category);
  static void Assert(bool condition);
  static void Assert(bool condition, std::string message);
  static void Assert(bool condition, std::string message, std::string detail);
  static void Fail(std::string message);
  static void Fail(std::string message, std::string detail);
  static void Close();
  static void Flush();
  static void Indent();
  static void Unindent();
};

}  // namespace System::Diagnostics
