// Late binding through a dispid table: names to dispids, calls by kind and
// argument count, results and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/Dispatch.h"

namespace {

using plat::Variant;
using plat::VarType;

// Checks a table that leads from names to dispids and from dispids to handlers, using a counter
// with one property and one method. The property has two entries under dispid 1, told apart by the
// kind of call. The handlers hold the caller's integer by reference, so it must outlive the table,
// and it shows what each call changed.
plat::DispatchTable CounterDispatchTable(std::int32_t& value) {
  return plat::DispatchTable({
      {1, u"Value", plat::DISPATCH_PROPERTYGET, 0,
       [&value](const std::vector<Variant>&, Variant* result) {
         // Written without a null check, so the table has to supply a Variant of its own when the
         // caller wants no result, as in the last call of the tests.
         result->vt = VarType::I4;
         result->lVal = value;
         return plat::S_OK;
       }},
      {1, u"Value", plat::DISPATCH_PROPERTYPUT, 1,
       [&value](const std::vector<Variant>& args, Variant*) {
         // The type is checked before the assignment, so a refused put leaves the value alone.
         if (args[0].vt != VarType::I4) return plat::DISP_E_TYPEMISMATCH;
         value = args[0].lVal;
         return plat::S_OK;
       }},
      {20, u"AddTwo", plat::DISPATCH_METHOD, 2,
       [&value](const std::vector<Variant>& args, Variant* result) {
         value += args[0].lVal + args[1].lVal;
         result->vt = VarType::Bool;
         result->boolVal = true;
         return plat::S_OK;
       }},
  });
}

TEST(DispatchTableTest, NamesGiveTheirDispidsWithoutRegardToCase) {
  std::int32_t value = 0;
  const plat::DispatchTable table = CounterDispatchTable(value);
  const std::u16string_view names[] = {u"value", u"ADDTWO", u"Missing", u"AddTwo"};
  // The 7s show which slots get written. The unknown name gets DISPID_UNKNOWN and the search goes
  // on, so AddTwo after it still gets 20.
  plat::DISPID ids[4] = {7, 7, 7, 7};
  EXPECT_EQ(table.GetIDsOfNames(names, 4, ids), plat::DISP_E_UNKNOWNNAME);
  EXPECT_EQ(std::vector<plat::DISPID>(ids, ids + 4), (std::vector<plat::DISPID>{1, 20, plat::DISPID_UNKNOWN, 20}));
  EXPECT_EQ(table.GetIDsOfNames(names, 2, ids), plat::S_OK);
  EXPECT_EQ(table.GetIDsOfNames(nullptr, 1, ids), plat::E_POINTER);
}

TEST(DispatchTableTest, CallsByKindAndArgumentCount) {
  std::int32_t value = 5;
  const plat::DispatchTable table = CounterDispatchTable(value);
  Variant number;
  number.vt = VarType::I4;
  number.lVal = 3;
  Variant text;
  text.vt = VarType::Bstr;
  text.bstrVal = u"3";
  struct InvokeCase {
    const char* name;
    plat::DISPID id;
    std::uint16_t flags;
    std::vector<Variant> args;
    plat::HRESULT result;
    std::int32_t valueAfter;
  };
  // The cases share one value, so their order matters: it is read as 5, put to 3, then raised by 3
  // + 3 to 9, and the refusals leave it as it was.
  const std::vector<InvokeCase> cases = {
      {"get", 1, plat::DISPATCH_PROPERTYGET, {}, plat::S_OK, 5},
      {"put", 1, plat::DISPATCH_PROPERTYPUT, {number}, plat::S_OK, 3},
      {"put of a text", 1, plat::DISPATCH_PROPERTYPUT, {text}, plat::DISP_E_TYPEMISMATCH, 3},
      {"method", 20, plat::DISPATCH_METHOD, {number, number}, plat::S_OK, 9},
      {"method with one argument", 20, plat::DISPATCH_METHOD, {number}, plat::DISP_E_BADPARAMCOUNT, 9},
      {"method called as a property", 20, plat::DISPATCH_PROPERTYGET, {}, plat::DISP_E_MEMBERNOTFOUND, 9},
      {"unknown dispid", 21, plat::DISPATCH_METHOD, {}, plat::DISP_E_MEMBERNOTFOUND, 9},
  };
  for (const InvokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Variant result;
    // UI4 is a type that no handler sets, so Empty after a refusal shows that the result was
    // cleared.
    result.vt = VarType::UI4;
    EXPECT_EQ(table.Invoke(c.id, c.flags, c.args, &result), c.result);
    EXPECT_EQ(value, c.valueAfter);
    if (c.flags == plat::DISPATCH_PROPERTYGET && c.result == plat::S_OK) {
      EXPECT_EQ(result.vt, VarType::I4);
      // The value is still 5 because the only successful get runs before the put.
      EXPECT_EQ(result.lVal, 5);
    } else if (c.flags == plat::DISPATCH_METHOD && c.result == plat::S_OK) {
      EXPECT_EQ(result.vt, VarType::Bool);
      EXPECT_TRUE(result.boolVal);
    } else if (c.result != plat::S_OK) {
      EXPECT_EQ(result.vt, VarType::Empty);
    }
  }
  EXPECT_EQ(table.Invoke(1, plat::DISPATCH_PROPERTYGET, {}, nullptr), plat::S_OK);  // no result wanted
}

}  // namespace
