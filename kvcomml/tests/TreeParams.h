#pragma once
// What the tree tests put into a call context and read out of it: inputs,
// plain and structured (repeatable) requests, and the outputs as one text
// ("key=value", a record as "key{...}"), so that a whole exchange's values
// are compared at once.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kvcomml/CallContext.h"
#include "kvcomml/at/CmdField.h"
#include "kvcomml/at/CmdParam.h"

namespace kvcommltest {

using TreeInputs = std::vector<std::pair<const char*, std::string>>;
using TreeRecords = std::vector<std::vector<const char*>>;  // key, then the children

// Collects the text a command's fields write, for the output buffer's WriteAt.
class TreeCommandText : public kvcomml::ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t /*flags*/) override {
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string text;
};

inline void AddTreeRequests(kvcomml::CallContext& context, const TreeInputs& inputs, const std::vector<const char*>& requests,
                            const TreeRecords& records) {
  for (const auto& [key, value] : inputs) context.Inputs().Add(new kvcomml::CParamString(key, value));
  for (const char* key : requests) context.Requests().Add(new kvcomml::CParamString(key));
  for (const auto& record : records) {
    auto* request = new kvcomml::CParamList(record[0]);
    request->SetStructured(true);
    request->SetRepeatable(true);
    for (std::size_t i = 1; i < record.size(); ++i) request->Add(new kvcomml::CParamString(record[i]));
    context.Requests().Add(request);
  }
}

inline std::string TreeOutputsText(const kvcomml::CCmdParam& list) {
  std::string text;
  kvcomml::CCmdParam::Iterator it = 0;
  list.Begin(it);
  while (kvcomml::CCmdParam* p = list.Next(it)) {
    if (!text.empty()) text += " ";
    if (p->IsList()) {
      text += p->GetKey() + "{" + TreeOutputsText(*p) + "}";
      continue;
    }
    std::string value;
    (void)p->GetString(value);
    text += p->GetKey() + "=" + value;
  }
  return text;
}

}  // namespace kvcommltest
