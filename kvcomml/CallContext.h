#pragma once
// CallContext: the parameters of one running operation of the AT task and
// the two transfers between them and a command tree's fields.
//
// It holds the event that signals the end of the operation's exchange, the
// task it belongs to (through which texts the phone sends in its own
// character set are turned into UTF-8), two status words (the first is
// GetState: the analyzer's final state of the last exchange, low word
// first), and three lists: the inputs, the requested outputs (one request
// per value the operation wants back) and the outputs produced.
//
// FillInputs writes a command's fields, each from the input parameter with
// its key or, without one, from its own preset text. No input value can end
// the command or add another: a value written into a text field that holds
// CR, LF, Ctrl-Z, ESC or NUL, a double quote or a backslash (the phone's
// escape of a byte) inside the command's quotes, or a semicolon outside
// them, is refused and nothing at all is written (the
// check runs over the whole command before the first byte goes out).
// Binary fields write their bytes unchecked: they are data, not commands.
//
// CollectOutputs moves the values of a matched response's field into the
// output list: for each request not yet filled, in order, a string (text
// fields; a 0xD0 field converted from the phone's character set) or a byte
// block (binary fields) under the request's key, or, for a structured
// request, one list per record the field holds, filled from the record by
// the request's children. A request that is not repeatable is filled by
// its first value (or first record) and skipped afterwards; inside a
// record, each child takes that record's value, so every record of a
// repeatable request is complete.
#include <atomic>
#include <cstdint>
#include <string>

#include "commserver/frameworklib/WaitHandle.h"
#include "kvcomml/at/CmdField.h"
#include "kvcomml/at/CmdParam.h"

namespace kvcomml {

// What the call context needs of its AT task.
class ICallContextOwner {
 public:
  virtual ~ICallContextOwner() = default;
  // Turns a text the phone sent into UTF-8 in place with the converter of
  // the device's driver; the converter's result (0 when there is none and
  // the text stays as it is).
  virtual int ConvertPhoneText(std::string& text) = 0;
};

class CallContext {
 public:
  CallContext();
  ~CallContext();
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  [[nodiscard]] System::Threading::CManualResetEvent& Event() { return m_Event; }
  void SetTask(ICallContextOwner* task) { m_Task = task; }
  [[nodiscard]] ICallContextOwner* GetTask() const { return m_Task; }
  // The task's thread and a stop from the discovery's thread both set it.
  void SetStatus(std::uint64_t status) { m_Status.store(status); }
  [[nodiscard]] std::uint64_t GetStatus() const { return m_Status.load(); }
  [[nodiscard]] std::uint32_t GetState() const { return static_cast<std::uint32_t>(m_Status.load()); }

  [[nodiscard]] CParamList& Inputs() { return m_Inputs; }
  [[nodiscard]] CParamList& Requests() { return m_Requests; }
  [[nodiscard]] CParamList& Outputs() { return m_Outputs; }

  // Writes the command of `field` to `writer` from `inputs` (may be null:
  // every field writes its preset). False, with nothing written, when an
  // input value is refused; otherwise the answer of the writes (a text set
  // stops at its first field that cannot be written).
  static bool FillInputs(CCmdField* field, ICmdWriter& writer, CCmdParam* inputs);
  // Stores the values of `field` for the requests of `context`; false only
  // without a field.
  static bool CollectOutputs(CCmdField* field, CallContext& context);

 private:
  System::Threading::CManualResetEvent m_Event{false};
  ICallContextOwner* m_Task = nullptr;  // not owned
  std::atomic<std::uint64_t> m_Status{0};
  CParamList m_Inputs{std::string()};
  CParamList m_Requests{std::string()};
  CParamList m_Outputs{std::string()};
};

}  // namespace kvcomml
