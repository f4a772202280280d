#include "kvcomml/at/CmdParam.h"

#include <algorithm>
#include <new>

namespace kvcomml {

using System::Threading::CMonitorLock;

bool CCmdParam::Find(const std::string& key, CCmdParam** out) {
  if (!m_bFilled && m_Key == key) {
    if (out != nullptr) *out = this;
    return true;
  }
  return false;
}

void CCmdParam::FindAll(const std::string& key, std::vector<CCmdParam*>& found) {
  if (!key.empty() && m_Key == key) found.push_back(this);
}

// --- lists -----------------------------------------------------------------------

CParamList::~CParamList() { Clear(); }

bool CParamList::Add(CCmdParam* param) {
  if (param == nullptr) return false;
  m_Children.push_back(param);
  return true;
}

bool CParamList::Replace(CCmdParam* param) {
  if (param == nullptr) return false;
  for (CCmdParam*& child : m_Children) {
    if (child->GetKey() == param->GetKey()) {
      if (child != param) delete child;
      child = param;
      return true;
    }
  }
  m_Children.push_back(param);
  return true;
}

void CParamList::Clear() {
  for (CCmdParam* child : m_Children) delete child;
  m_Children.clear();
}

CCmdParam* CParamList::Next(Iterator& it) const {
  if (it >= m_Children.size()) return nullptr;
  return m_Children[it++];
}

bool CParamList::Find(const std::string& key, CCmdParam** out) {
  if (CCmdParam::Find(key, out)) return true;
  for (CCmdParam* child : m_Children) {
    if (!child->IsFilled() && child->Find(key, out)) return true;
  }
  return false;
}

void CParamList::FindAll(const std::string& key, std::vector<CCmdParam*>& found) {
  if (!key.empty() && m_Key == key) {
    found.push_back(this);
    return;
  }
  for (CCmdParam* child : m_Children) {
    if (!child->IsFilled()) child->FindAll(key, found);
  }
}

bool CParamList::GetString(std::string& text) const {
  text.clear();
  return false;
}

bool CParamList::Visit(ICmdWriter& /*writer*/) const { return false; }

void CParamList::CollectStrings(std::vector<CParamString*>& strings) const {
  for (CCmdParam* child : m_Children) {
    if (child->IsList()) {
      static_cast<const CParamList*>(child)->CollectStrings(strings);
    } else if (child->IsString()) {
      strings.push_back(static_cast<CParamString*>(child));
    }
  }
}

// --- byte blocks -----------------------------------------------------------------

CParamBytes::CParamBytes(std::string key, const unsigned char* data, unsigned count)
    : CCmdParam(std::move(key), ParamType_Bytes) {
  if (data != nullptr && count > 0) m_Data.Add(data, count);
}

bool CParamBytes::GetString(std::string& text) const {
  static constexpr char kParamHexDigits[] = "0123456789ABCDEF";
  CMonitorLock lock(m_Data);
  text.clear();
  text.reserve(std::size_t{m_Data.get_Count()} * 2);
  const unsigned char* bytes = m_Data.get_Data();
  for (unsigned i = 0; i < m_Data.get_Count(); ++i) {
    text.push_back(kParamHexDigits[bytes[i] >> 4]);
    text.push_back(kParamHexDigits[bytes[i] & 0xF]);
  }
  return true;
}

bool CParamBytes::Visit(ICmdWriter& writer) const {
  CMonitorLock lock(m_Data);
  if (m_Data.get_Count() == 0) return false;
  return writer.Write(m_Data.get_Data(), m_Data.get_Count(), 0);
}

bool CParamBytes::GetInteger(std::uint64_t& value) const {
  CMonitorLock lock(m_Data);
  value = 0;
  const unsigned count = m_Data.get_Count();
  if (count != 1 && count != 2 && count != 4 && count != 8) return false;
  const unsigned char* bytes = m_Data.get_Data();
  for (unsigned i = count; i-- > 0;) value = (value << 8) | bytes[i];
  return true;
}

bool CParamBytes::CloneData(unsigned char*& data, std::uint64_t& length) const {
  CMonitorLock lock(m_Data);
  data = nullptr;
  length = 0;
  const unsigned count = m_Data.get_Count();
  if (count == 0) return false;
  data = new (std::nothrow) unsigned char[count];
  if (data == nullptr) return false;
  std::copy_n(m_Data.get_Data(), count, data);
  length = count;
  return true;
}

bool CParamString::Visit(ICmdWriter& writer) const {
  return writer.Write(reinterpret_cast<const unsigned char*>(m_Value.data()), m_Value.size(), 0);
}

}  // namespace kvcomml
