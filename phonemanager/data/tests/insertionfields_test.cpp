// The insertion-field table and the expansion of a message text for one
// recipient.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {
namespace {

TEST(InsertionFieldTable, WidthsBeforeAndAfterAConnection) {
  CInsertionFieldTable table;
  EXPECT_EQ(table.GetInsertionFieldWidth("Recipient"), -1);
  EXPECT_EQ(table.GetInsertionFieldWidth("Number"), -1);
  for (const char* contact :
       {"Contact first name", "Contact last name", "Contact company", "Contact address", "Contact email address"}) {
    EXPECT_EQ(table.GetInsertionFieldWidth(contact), 0) << contact;
  }
  CInsertionFieldTable::Limits limits;
  limits.simNameLength = 14;
  limits.phoneNameLength = 30;
  limits.simNumberLength = 40;
  limits.phoneNumberLength = 20;
  limits.email = 33;
  limits.longDateWidth = 29;
  table.LoadInsertionFields(limits);
  const std::map<std::string, int> expected = {
      {"Date (long format)", 29}, {"Date (short format)", 8}, {"Time", 8}, {"Recipient", 30},
      {"Number", 40},            {"Contact email address", 33},
      {"time", -1},              {"", -1},
      {"Recipient ", -1},
  };
  for (const auto& [name, width] : expected) {
    EXPECT_EQ(table.GetInsertionFieldWidth(name), width) << name;
    EXPECT_EQ(table.IsInsertionField(name), width != -1) << name;
  }
}

TEST(InsertionFieldExpansion, FieldsAreReplacedUnknownNamesStay) {
  CInsertionFieldTable table;
  struct Case {
    std::string text;
    std::string expanded;
  };
  const Case cases[] = {
      {"Hello [Recipient]!", "Hello +331234!"},
      {"[Contact company] and [Time]", " and 12:30:00"},  // an empty value removes the field
      {"[[Recipient]]", "[+331234]"},                      // the innermost bracket opens the field
      {"[Unknown] [Number", "[Unknown] [Number"},
      {"no fields", "no fields"},
  };
  const auto value = [](std::string_view name) -> std::string {
    if (name == "Recipient") return "+331234";
    if (name == "Time") return "12:30:00";
    return "";
  };
  for (const Case& c : cases) {
    CMessageRecord r;
    r.SetInsertionFieldTable(&table);
    r.SetTextAndEncoding(&c.text);
    EXPECT_EQ(r.ExpandFields(value), c.expanded) << c.text;
  }
}

}  // namespace
}  // namespace dravinsel
