/*
 * Moves values between a call's parameter lists and the fields of a command or response tree.
 * Writing walks the tree twice with the same TransferField: first into a guard that only inspects
 * the bytes, then, if nothing was refused, into the real writer. Reading goes the other way:
 * CollectOutputs takes the open requests one by one, and CollectRequest descends through
 * structured ones until CollectFieldValue copies a single text or byte value. Both directions
 * recurse and stop at kMaxFieldNesting.
 */
#include "kvcomml/CallContext.h"

#include <limits>
#include <vector>

#include "commserver/frameworklib/Debug.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/BinFieldSet.h"

namespace kvcomml {

namespace {

// The first pass of FillInputs: takes every byte the command would be
// made of, follows the double quotes, and checks the bytes of each input
// value against the place they would land in.
class CCommandInjectionGuard : public ICmdWriter {
 public:
  // Remembers whether the value starts inside the command's own quotes. m_bInQuotes can change
  // while the value is written, so Allowed needs this starting state to tell a closing quote from
  // one the value brings itself.
  void BeginValue(const std::string& key) {
    m_bInValue = true;
    m_Key = key;
    m_bValueQuoted = m_bInQuotes;
  }
  void EndValue() { m_bInValue = false; }
  [[nodiscard]] bool Refused() const { return m_bRefused; }

  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t /*flags*/) override {
    for (std::uint64_t i = 0; i < count && data != nullptr; ++i) {
      const unsigned char byte = data[i];
      if (m_bInValue && !Allowed(byte)) {
        Refuse(byte);
        return false;
      }
      // Quotes in preset text and in values both count. After a preset AT+X=" the state is
      // "inside", so a value a;b passes there, while the same value after AT+X= is refused at the
      // semicolon.
      if (byte == '"') m_bInQuotes = !m_bInQuotes;
    }
    return true;
  }

 private:
  bool Allowed(unsigned char byte) const {
    // Each of these ends the command line, sends or cancels it.
    if (byte == 0x00 || byte == '\r' || byte == '\n' || byte == 0x1A || byte == 0x1B) return false;
    // A quote would close the command's own quotes around the value, and
    // inside quotes a backslash starts the phone's escape of a byte ("\22"
    // is a quote to it), which would do the same.
    if (byte == '"' && m_bValueQuoted) return false;
    if (byte == '\\' && m_bInQuotes) return false;
    // Outside quotes a semicolon starts another command.
    if (byte == ';' && !m_bInQuotes) return false;
    return true;
  }
  void Refuse(unsigned char byte) {
    // Only the first refused byte is logged; the flag stays set for the rest of the guard's life.
    if (!m_bRefused) {
      KvcLog(kSevError, kLogAtAnal, "-",
             "CallContext::FillInputs - the value of \"%s\" holds the byte 0x%02X, which would end or add a "
             "command; nothing is sent.",
             m_Key.c_str(), byte);
    }
    m_bRefused = true;
  }

  bool m_bInQuotes = false;
  bool m_bInValue = false;
  bool m_bValueQuoted = false;
  bool m_bRefused = false;
  std::string m_Key;
};

// Writes one field and what lies below it. The inputs parameter is the level at which keys are
// looked up, and guard is non-null only in the checking pass.
bool TransferField(CCmdField* field, ICmdWriter& writer, CCmdParam* inputs, CCommandInjectionGuard* guard,
                   unsigned depth) {
  if (field == nullptr || depth >= kMaxFieldNesting) return false;
  if (field->IsCollection()) {
    if (field->TypeIs(FieldType_Set | FieldType_Text, FieldType_Set)) {
      auto* set = static_cast<CATField*>(field);
      bool result = true;
      CATField::Iterator it = 0;
      set->Begin(it);
      while (CATField* child = set->Next(it)) {
        // The first child that fails ends the set, so later fields are not written after a gap.
        result = TransferField(child, writer, inputs, guard, depth + 1);
        if (!result) break;
      }
      return result;
    }
    auto* set = field->TypeIs(FieldType_Set | FieldType_Binary, FieldType_Set) ? dynamic_cast<CBinFieldSet*>(field)
                                                                               : nullptr;
    if (set == nullptr) {
      System::Diagnostics::CDebug::Assert(true, "0", __FILE__, __LINE__);
      return false;
    }
    std::vector<CCmdParam*> records;
    // A repeating set is written once per input that carries its key, and its fields then look up
    // their keys inside that input. Two such inputs give the whole run of fields twice.
    if (set->Repeats() && inputs != nullptr) inputs->FindAll(set->GetKey(), records);
    // Without a matching record the set is still written once, with the same inputs as its parent,
    // which may be null.
    if (records.empty()) records.push_back(inputs);
    bool result = true;
    for (CCmdParam* record : records) {
      for (std::size_t i = 0; i < set->Count(); ++i) {
        result = TransferField(set->FieldAt(i), writer, record, guard, depth + 1);
      }
    }
    return result;
  }
  CCmdParam* param = nullptr;
  if (inputs != nullptr && !field->GetKey().empty() && inputs->Find(field->GetKey(), &param) && param != nullptr) {
    // The value marks are set only around an input value in a text field, so preset text can
    // contain the quotes and separators that Allowed would refuse.
    const bool checked = guard != nullptr && field->TypeIs(FieldType_Text, 0);
    if (checked) guard->BeginValue(field->GetKey());
    const bool written = param->Visit(writer);
    if (checked) guard->EndValue();
    return written;
  }
  return field->Visit(writer);
}

bool CollectFieldValue(CCmdField* field, CCmdParam& request, CParamList& target, CallContext& context) {
  const std::string& key = request.GetKey();
  if (field->TypeIs(FieldType_Text, 0)) {
    CATField* sub = nullptr;
    if (!static_cast<CATField*>(field)->Find(key, &sub) || sub == nullptr) return false;
    std::string text;
    // The raw text is the fallback when the field has no value of its own to give.
    if (!sub->GetValue(text) && !sub->GetRaw(text)) return false;
    if (sub->TypeIs(FieldType_PhoneText, 0x1) && context.GetTask() != nullptr) {
      (void)context.GetTask()->ConvertPhoneText(text);
    }
    return target.Add(new CParamString(key, text));
  }
  if (field->TypeIs(FieldType_Binary, 0)) {
    CBinField* sub = nullptr;
    if (!static_cast<CBinField*>(field)->Find(key, &sub) || sub == nullptr) return false;
    const unsigned char* data = nullptr;
    std::uint64_t count = 0;
    // CParamBytes is given an unsigned count, so a larger block is rejected here before the cast
    // could cut its length.
    if (!sub->GetValueData(data, count) || count > std::numeric_limits<unsigned>::max()) return false;
    return target.Add(new CParamBytes(key, data, static_cast<unsigned>(count)));
  }
  return false;
}

// One request into `target`; true when it produced something.
bool CollectRequest(CCmdField* field, CCmdParam& request, CParamList& target, CallContext& context,
                    unsigned depth) {
  if (!request.IsStructured()) return CollectFieldValue(field, request, target, context);
  if (depth >= kMaxFieldNesting) return false;
  std::vector<CCmdField*> records;
  field->FindAll(request.GetKey(), records);
  for (CCmdField* record : records) {
    // One list per record is added to the target before it is filled, and the children go in
    // through this pointer. A child that finds nothing is left out without dropping its record.
    auto* list = new CParamList(request.GetKey());
    (void)target.Add(list);
    CCmdParam::Iterator it = 0;
    request.Begin(it);
    while (CCmdParam* child = request.Next(it)) (void)CollectRequest(record, *child, *list, context, depth + 1);
  }
  return !records.empty();
}

}  // namespace

CallContext::CallContext() = default;

CallContext::~CallContext() {
  m_Status.store(2);
  m_Inputs.Clear();
  m_Requests.Clear();
  m_Outputs.Clear();
}

bool CallContext::FillInputs(CCmdField* field, ICmdWriter& writer, CCmdParam* inputs) {
  if (field == nullptr) return false;
  // A new guard for each call keeps quote state and refusals from carrying over.
  CCommandInjectionGuard guard;
  (void)TransferField(field, guard, inputs, &guard, 0);
  // Only a refusal stops the command here. The result of the first pass is ignored, because a
  // field that fails for another reason fails again in the second pass, which gives the answer.
  if (guard.Refused()) return false;
  return TransferField(field, writer, inputs, nullptr, 0);
}

bool CallContext::CollectOutputs(CCmdField* field, CallContext& context) {
  if (field == nullptr) return false;
  CParamList& requests = context.Requests();
  CCmdParam::Iterator it = 0;
  requests.Begin(it);
  while (CCmdParam* request = requests.Next(it)) {
    if (request->IsFilled()) continue;
    // A request that found nothing stays open, so a later response can still fill it.
    if (CollectRequest(field, *request, context.Outputs(), context, 0) && !request->IsRepeatable()) {
      request->SetFilled(true);
    }
  }
  return true;
}

}  // namespace kvcomml
