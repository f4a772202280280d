// The address book's orders: every sort column and mode in the classic,
// numbers, contacts and mixed views, on a book with unassigned numbers in
// each memory, a computer contact with two numbers, a contact of the
// phone's contact memory and a contact without numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "phonemanager/ui/lists/AddressListSort.h"
#include "platform/text/Conversion.h"
#include "phonemanager/ui/tests/AddressBookSample.h"

namespace dravinsel::uitest {
namespace {

struct SortCase {
  const char* what;
  int view;
  int column;
  int mode;
  const char* rows;      // the rows the view shows, in fill order
  const char* expected;  // their order after the sort
};

const SortCase kSortCases[] = {
    // Position: the storages (classic), the three groups (numbers, mixed),
    // and in contacts view the contacts within the phone group.
    {"classic by position", viewmode::kClassic, sortcol::kPosition, 0, "U1 U2 U3 D1 D2 M1 M2 B0", "U3 B0 D2 D1 U1 U2 M1 M2"},
    {"classic by position reversed", viewmode::kClassic, sortcol::kPosition, 3, "U1 U2 U3 D1 D2 M1 M2 B0",
     "M1 M2 U2 D1 U1 U3 B0 D2"},
    {"numbers by position", viewmode::kNumbers, sortcol::kPosition, 0, "U1 U2 U3 D1 D2 M1 M2", "U3 D2 D1 U1 M1 M2 U2"},
    {"numbers by position reversed", viewmode::kNumbers, sortcol::kPosition, 3, "U1 U2 U3 D1 D2 M1 M2",
     "M1 M2 U2 D1 U1 U3 D2"},
    {"mixed by position", viewmode::kMixed, sortcol::kPosition, 0, "U1 U2 U3 D1 D2 M1 M2 B0", "U3 B0 D2 D1 U1 M1 M2 U2"},
    {"contacts by position", viewmode::kContacts, sortcol::kPosition, 0, "U1 U2 U3 D1 M1 B0", "U3 U1 U2 M1 B0 D1"},
    {"contacts by position reversed", viewmode::kContacts, sortcol::kPosition, 3, "U1 U2 U3 D1 M1 B0",
     "U2 M1 B0 D1 U1 U3"},
    // Name: without regard to case, ties by position.
    {"classic by name", viewmode::kClassic, sortcol::kName, 0, "U1 U2 U3 D1 D2 M1 M2 B0", "B0 U2 D2 D1 M1 M2 U3 U1"},
    {"classic by name descending", viewmode::kClassic, sortcol::kName, 1, "U1 U2 U3 D1 D2 M1 M2 B0",
     "U1 U3 M1 M2 D1 D2 U2 B0"},
    {"contacts by name", viewmode::kContacts, sortcol::kName, 0, "U1 U2 U3 D1 M1 B0", "U2 B0 D1 M1 U3 U1"},
    // Number: bytes; in contacts view the contacts with several numbers
    // after (or before) the single numbers, by full name.
    {"classic by number", viewmode::kClassic, sortcol::kNumber, 0, "U1 U2 U3 D1 D2 M1 M2 B0", "B0 U3 D2 D1 M1 M2 U2 U1"},
    {"contacts by number", viewmode::kContacts, sortcol::kNumber, 0, "U1 U2 U3 D1 M1 B0", "B0 U3 U2 U1 D1 M1"},
    {"contacts by number descending", viewmode::kContacts, sortcol::kNumber, 1, "U1 U2 U3 D1 M1 B0",
     "M1 D1 U1 U2 U3 B0"},
    // Full name, four modes: last or first name, unassigned first or last.
    {"classic by last name", viewmode::kClassic, sortcol::kFullName, 0, "U1 U2 U3 D1 D2 M1 M2 B0",
     "U3 U1 U2 B0 D2 D1 M1 M2"},
    {"classic by first name", viewmode::kClassic, sortcol::kFullName, 1, "U1 U2 U3 D1 D2 M1 M2 B0",
     "U3 U1 U2 M1 M2 B0 D2 D1"},
    {"classic by last name, unassigned last", viewmode::kClassic, sortcol::kFullName, 2, "U1 U2 U3 D1 D2 M1 M2 B0",
     "B0 D2 D1 M1 M2 U3 U1 U2"},
    {"mixed by first name, unassigned last", viewmode::kMixed, sortcol::kFullName, 3, "U1 U2 U3 D1 D2 M1 M2 B0",
     "M1 M2 B0 D2 D1 U3 U1 U2"},
    // Company, ties by the names.
    {"classic by company", viewmode::kClassic, sortcol::kCompany, 0, "U1 U2 U3 D1 D2 M1 M2 B0", "B0 U2 U3 U1 D2 D1 M1 M2"},
    {"classic by company descending", viewmode::kClassic, sortcol::kCompany, 1, "U1 U2 U3 D1 D2 M1 M2 B0",
     "M1 M2 D2 D1 B0 U2 U3 U1"},
    {"contacts by company", viewmode::kContacts, sortcol::kCompany, 0, "U1 U2 U3 D1 M1 B0", "U2 B0 U3 U1 D1 M1"},
};

class AddressSortTest : public ::testing::TestWithParam<SortCase> {};

std::vector<std::string> SortLabels(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST_P(AddressSortTest, OrdersTheRows) {
  const SortCase& c = GetParam();
  const AddressBookSample book;
  std::vector<const CContactNumber*> rows;
  for (const std::string& label : SortLabels(c.rows)) rows.push_back(book.ByLabel(label));
  AddressSortKeys keys;
  keys.viewMode = c.view;
  keys.column = c.column;
  keys.modes[c.column] = c.mode;
  keys.manageUsers = true;
  std::stable_sort(rows.begin(), rows.end(), [&](const CContactNumber* a, const CContactNumber* b) {
    return CompareAddressEntries(*a, *b, keys) < 0;
  });
  std::string got;
  for (const CContactNumber* e : rows) got += (got.empty() ? "" : " ") + book.Label(e);
  EXPECT_EQ(got, c.expected) << c.what;
  // The order is a real one: every pair compares opposite ways round.
  for (const CContactNumber* a : rows) {
    for (const CContactNumber* b : rows) {
      EXPECT_EQ(CompareAddressEntries(*a, *b, keys) < 0, CompareAddressEntries(*b, *a, keys) > 0)
          << c.what << ": " << book.Label(a) << " / " << book.Label(b);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryColumnModeAndView, AddressSortTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) {
                           std::string name = info.param.what;
                           std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return name;
                         });

TEST(AddressSortKeyTest, TheTypeAheadKeyIsTheSortedTextCutToFiveCharacters) {
  const AddressBookSample book;
  AddressSortKeys keys;
  keys.manageUsers = true;
  keys.column = sortcol::kNumber;
  EXPECT_EQ(TypeAheadKey(*book.d1, keys), "+4917");
  keys.column = sortcol::kFullName;
  EXPECT_EQ(TypeAheadKey(*book.d1, keys), "Dupon") << "the user's full name";
  EXPECT_EQ(TypeAheadKey(*book.u1, keys), "zed") << "an unassigned number keeps its own name";
  keys.column = sortcol::kCompany;
  EXPECT_EQ(TypeAheadKey(*book.m1, keys), "Zenit");
  EXPECT_EQ(TypeAheadKey(*book.b0, keys), "") << "no company, no name";
  keys.manageUsers = false;
  EXPECT_EQ(TypeAheadKey(*book.d1, keys), "Dupon") << "the entry's own name without user management";
  keys.column = sortcol::kName;
  EXPECT_EQ(TypeAheadKey(*book.u2, keys), "Alpha");

  // Names kept in the code page: a character beyond ASCII in the first
  // five comes out whole, one after them is cut away.
  CContact other;
  const std::string accented = plat::Utf8ToAnsi("\xC3\x89milie");
  const std::string accentedLate = plat::Utf8ToAnsi("Andersd\xC3\xB3ttir");
  EXPECT_EQ(TypeAheadKey(other.AddNumber(accented, "+1", storage::kComputer, -1, numtype::kMain), keys),
            "\xC3\x89mili");
  EXPECT_EQ(TypeAheadKey(other.AddNumber(accentedLate, "+2", storage::kComputer, -1, numtype::kMain), keys), "Ander");
  EXPECT_EQ(TypeAheadKey(other.AddNumber("Bo", "+3", storage::kComputer, -1, numtype::kMain), keys), "Bo");
}

}  // namespace
}  // namespace dravinsel::uitest
