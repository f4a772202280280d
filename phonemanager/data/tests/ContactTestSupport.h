#pragma once
// Shared pieces of the contact record tests: the process-wide settings the
// records read (ANSI page, phone-book limits, country code, number display,
// suffixes) put back after each test, and a fake of the phone's vCard
// capabilities.
#include <gtest/gtest.h>

#include <string>

#include "phonemanager/data/contacts/ContactDevice.h"
#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/text/NumberConversionParams.h"
#include "testing/DataRootFixture.h"
#include "testing/ScopedAnsiPage.h"

namespace dravinsel::test {

using nuvtest::ScopedAnsiPage;

// Every test starts from nothing set: no limits, built-in suffixes, numbers
// shown as stored, country code 33 (the country of the sample numbers), and
// a data root and registry of its own (documents read and write settings).
class ContactTest : public ::testing::Test {
 protected:
  // Made before the derived fixture's members and gone after them, so a
  // document made or destroyed there reads and writes this registry.
  nuvtest::ScopedDataRoot root_;

  void SetUp() override {
    saved_ = GetNumberConversionParams();
    ResetPhonebookLimits();
    ResetNumberTypeSuffixes();
    SetNumberConversionCode("33");
    SetNumberDisplay(NumberDisplay::AsStored);
  }
  void TearDown() override {
    ResetPhonebookLimits();
    ResetNumberTypeSuffixes();
    SetNumberConversionCode(saved_.internationalCode);
    SetNumberDisplay(saved_.display);
  }
  static void SetLimits(const PhonebookLimits& limits) { SetPhonebookLimits(limits); }

 private:
  NumberConversionParams saved_;
};

class FakeContactDevice : public IContactDevice {
 public:
  FakeContactDevice(bool vCard, int numbersPerContact) : vCard_(vCard) {
    caps_.vCardAllowedPerContactNb = numbersPerContact;
  }
  [[nodiscard]] bool IsVCardEnabled() const override { return vCard_; }
  bool GetVCardCapabilities(VCardCapabilities& out) const override {
    out = caps_;
    return vCard_;
  }

 private:
  bool vCard_;
  VCardCapabilities caps_;
};

}  // namespace dravinsel::test
