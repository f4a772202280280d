#pragma once
// Command parameters: the named values of one operation of the AT task,
// what the caller supplies, what it asks the phone for and what came back.
// A parameter is named by one of the library's keys (ParamKeys.h); the same
// keys name the fields of the command trees.
//
// Kinds (type code): a list of parameters (0x40), a byte block (0x220), a
// string (0x420). A list owns its children. A filled output request is
// skipped by Find, FindAll and the output collection; a repeatable one is
// filled again by every matching field, a structured one asks for records.
#include <cstdint>
#include <string>
#include <vector>

#include "commserver/frameworklib/DataCollection.h"
#include "kvcomml/at/CmdField.h"

namespace kvcomml {

inline constexpr std::uint32_t ParamType_List = 0x40;
inline constexpr std::uint32_t ParamType_Bytes = 0x220;
inline constexpr std::uint32_t ParamType_String = 0x420;

class CCmdParam {
 public:
  using Iterator = std::size_t;

  CCmdParam(std::string key, std::uint32_t type, bool repeatable = false)
      : m_Key(std::move(key)), m_bRepeatable(repeatable), m_Type(type) {}
  virtual ~CCmdParam() = default;
  CCmdParam(const CCmdParam&) = delete;
  CCmdParam& operator=(const CCmdParam&) = delete;

  [[nodiscard]] virtual bool IsEmpty() const { return true; }
  virtual bool Add(CCmdParam* /*param*/) { return false; }
  virtual bool Replace(CCmdParam* /*param*/) { return false; }
  virtual void Clear() {}
  virtual void Begin(Iterator& it) const { it = 0; }
  virtual void End(Iterator& it) const { it = 0; }
  virtual CCmdParam* Next(Iterator& /*it*/) const { return nullptr; }
  virtual bool Find(const std::string& key, CCmdParam** out);
  virtual void FindAll(const std::string& key, std::vector<CCmdParam*>& found);
  virtual bool GetString(std::string& text) const = 0;
  virtual bool Visit(ICmdWriter& writer) const = 0;

  [[nodiscard]] const std::string& GetKey() const { return m_Key; }
  [[nodiscard]] bool IsRepeatable() const { return m_bRepeatable; }
  void SetRepeatable(bool repeatable) { m_bRepeatable = repeatable; }
  [[nodiscard]] bool IsFilled() const { return m_bFilled; }
  void SetFilled(bool filled) { m_bFilled = filled; }
  [[nodiscard]] bool IsStructured() const { return m_bStructured; }
  void SetStructured(bool structured) { m_bStructured = structured; }
  [[nodiscard]] std::uint32_t GetType() const { return m_Type; }
  [[nodiscard]] bool IsList() const { return (m_Type & ParamType_List) != 0; }
  [[nodiscard]] bool IsString() const { return (m_Type & ParamType_String) == ParamType_String; }

 protected:
  std::string m_Key;
  bool m_bRepeatable;
  bool m_bFilled = false;
  bool m_bStructured = false;
  std::uint32_t m_Type;
};

class CParamString;

class CParamList : public CCmdParam {
 public:
  explicit CParamList(std::string key) : CCmdParam(std::move(key), ParamType_List) {}
  ~CParamList() override;
  [[nodiscard]] bool IsEmpty() const override { return m_Children.empty(); }
  bool Add(CCmdParam* param) override;
  // Frees and replaces the first child with the same key; appends otherwise.
  bool Replace(CCmdParam* param) override;
  void Clear() override;
  void Begin(Iterator& it) const override { it = 0; }
  void End(Iterator& it) const override { it = m_Children.size(); }
  CCmdParam* Next(Iterator& it) const override;
  bool Find(const std::string& key, CCmdParam** out) override;
  void FindAll(const std::string& key, std::vector<CCmdParam*>& found) override;
  bool GetString(std::string& text) const override;
  bool Visit(ICmdWriter& writer) const override;
  // Every string parameter of the tree, in order, descending into lists.
  void CollectStrings(std::vector<CParamString*>& strings) const;
  [[nodiscard]] std::size_t Count() const { return m_Children.size(); }

 private:
  std::vector<CCmdParam*> m_Children;  // owned
};

class CParamBytes : public CCmdParam {
 public:
  explicit CParamBytes(std::string key) : CCmdParam(std::move(key), ParamType_Bytes) {}
  CParamBytes(std::string key, const unsigned char* data, unsigned count);
  [[nodiscard]] bool IsEmpty() const override { return m_Data.get_Count() == 0; }
  void Clear() override { m_Data.Clear(); }
  // Upper-case hexadecimal, two characters a byte, no separators.
  bool GetString(std::string& text) const override;
  // The bytes to the writer, under the block's lock; false when empty.
  bool Visit(ICmdWriter& writer) const override;
  // A block of 1, 2, 4 or 8 bytes read little-endian; else 0 and false.
  bool GetInteger(std::uint64_t& value) const;
  // A new[] copy; false for an empty block.
  bool CloneData(unsigned char*& data, std::uint64_t& length) const;
  [[nodiscard]] System::Collection::FDataCollection& Data() { return m_Data; }

 private:
  mutable System::Collection::FDataCollection m_Data;
};

class CParamString : public CCmdParam {
 public:
  explicit CParamString(std::string key) : CCmdParam(std::move(key), ParamType_String) {}
  CParamString(std::string key, bool repeatable) : CCmdParam(std::move(key), ParamType_String, repeatable) {}
  CParamString(std::string key, std::string value)
      : CCmdParam(std::move(key), ParamType_String), m_Value(std::move(value)) {}
  // A text value, never taken for the repeatable flag (a pointer converts
  // to bool before it converts to a string).
  CParamString(std::string key, const char* value) : CParamString(std::move(key), std::string(value != nullptr ? value : "")) {}
  CParamString(std::string key, bool repeatable, std::string value)
      : CCmdParam(std::move(key), ParamType_String, repeatable), m_Value(std::move(value)) {}
  bool GetString(std::string& text) const override {
    text = m_Value;
    return true;
  }
  bool Visit(ICmdWriter& writer) const override;
  [[nodiscard]] const std::string& Value() const { return m_Value; }

 private:
  std::string m_Value;
};

}  // namespace kvcomml
