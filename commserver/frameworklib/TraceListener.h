#pragma once
// Trace listeners: CTraceListener, the base of an output of the trace
// interface, and CDefaultTraceListener, which writes to the debugger output.
//
// A listener writes indented text: Write first writes indent size x indent
// level spaces when a line has just ended (the need-indent flag), WriteLine
// adds "\n" and sets the flag; the category forms write
// " <category>: <message>". Derived classes write the text itself (Write with
// a message) and implement Close and Flush. CDefaultTraceListener writes each
// text unchanged, without indentation, to the debugger output (standard error
// only while a debugger is attached). Listeners take no lock.
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::Diagnostics {

class KVFRMKL_API CTraceListener {
 public:
  CTraceListener() = default;
  // Virtual: the collection destroys derived listeners through this class.
  virtual ~CTraceListener();

  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual void Fail(std::string message, std::string detail);
  virtual void Fail(std::string message);
  virtual void Write(std::string message, std::string category);
  virtual void Write(std::string message);
  virtual void WriteLine(std::string message, std::string category);
  virtual void WriteLine(std::string message);
  virtual bool get_NeedIndent();
  virtual void put_NeedIndent(bool needIndent);
  virtual void WriteIndent();

  int get_IndentLevel() const { return m_IndentLevel; }
  void put_IndentLevel(int level) { m_IndentLevel = level; }
  int get_IndentSize() const { return m_IndentSize; }
  void put_IndentSize(int size) { m_IndentSize = size; }
  void put_Name(std::string name) { m_Name = std::move(name); }
  std::string put_Name() const { return m_Name; }

 private:
  int m_IndentLevel = 0;
  int m_IndentSize = 4;
  std::string m_Name;
  bool m_NeedIndent = true;
};

class KVFRMKL_API CDefaultTraceListener : public CTraceListener {
 public:
  ~CDefaultTraceListener() override;
  void Close() override;
  void Flush() override;
  using CTraceListener::Write;
  void Write(std::string message) override;
};

}  // namespace System::Diagnostics
