// The exchange formats' pure parts: Edit > Paste by tab, the mail client's
// descriptor block read within its bounds, the own-drag format that only
// its own running drag can read, and the temporary vCard files of a copy
// or a drag.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/exchange/ExchangeFiles.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/FileGroupDescriptor.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "platform/files/TempNames.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

using Block = std::vector<std::uint8_t>;

TEST(CanPaste, AsATableByTab) {
  PasteOffer nothing;
  PasteOffer cardText;
  cardText.text = true;
  // The card does not begin the text: a line stands before BEGIN:VCARD, so the check has to look
  // further than the first characters.
  cardText.versitText = "x\r\nBEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n";
  PasteOffer eventText;
  eventText.text = true;
  eventText.versitText = "BEGIN:VEVENT";
  PasteOffer plainText;
  plainText.text = true;
  plainText.versitText = "hello";
  PasteOffer files;
  files.files = true;
  PasteOffer vCard;
  vCard.vCard = true;
  PasteOffer mailGroup;
  // Mail items need both the descriptors and the contents; the offer with descriptors alone is
  // refused on every tab.
  mailGroup.fileGroup = mailGroup.fileContents = true;
  PasteOffer descriptorsOnly;
  descriptorsOnly.fileGroup = true;

  struct PasteCase {
    const char* what;
    // A reference to one of the offers above, so the table must not outlive them.
    const PasteOffer& offer;
    // Tab 1 is false in every row: no kind of offer can be pasted there.
    bool tabs[7];  // 0 address book ... 6 dialled calls
  };
  const std::vector<PasteCase> cases = {
      {"nothing", nothing, {false, false, false, false, false, false, false}},
      // Versit text is allowed wherever paste is (the event tab takes it,
      // then imports nothing from a vCard).
      {"vCard text", cardText, {true, false, true, true, true, true, true}},
      {"event text", eventText, {true, false, true, true, true, true, true}},
      {"plain text", plainText, {false, false, false, false, false, false, false}},
      {"files", files, {true, false, false, true, true, false, false}},
      {"vCard format", vCard, {true, false, false, true, true, false, false}},
      {"mail items", mailGroup, {true, false, false, true, true, false, false}},
      {"descriptors alone", descriptorsOnly, {false, false, false, false, false, false, false}},
  };
  for (const PasteCase& c : cases) {
    for (int tab = 0; tab < 7; ++tab) {
      EXPECT_EQ(CanPaste(true, tab, c.offer), c.tabs[tab]) << c.what << ", tab " << tab;
    }
    // Tab 0 accepts five of these offers, so a refusal here comes from the first argument alone.
    EXPECT_FALSE(CanPaste(false, 0, c.offer)) << c.what;
  }
}

// Writes the count, lowest byte first, independently of how many descriptors really follow, so a
// block can claim more than it holds: GroupBlock(2, 1) announces two items and has room for one.
// Each descriptor is zero except for a one-letter name, which the zeros after it terminate.
Block GroupBlock(std::uint32_t count, std::size_t descriptors) {
  Block block(4 + descriptors * kFileDescriptorBytes, 0);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(count >> (8 * i));
  for (std::size_t d = 0; d < descriptors; ++d) block[4 + d * kFileDescriptorBytes + kFileDescriptorNameOffset] = 'm';
  return block;
}

TEST(FileGroupDescriptor, ItemsAreReadOnlyInsideTheBlock) {
  // The 300-character name comes back as 259, because the name field has a fixed size and must
  // keep room for its terminator.
  const Block built = BuildFileGroupDescriptor({"Ann.msg", std::string(300, 'x')});
  const auto names = ParseFileGroupDescriptor(built);
  ASSERT_TRUE(names.has_value());
  ASSERT_EQ(names->size(), 2u);
  EXPECT_EQ((*names)[0], "Ann.msg");
  EXPECT_EQ((*names)[1], std::string(259, 'x'));

  Block unterminated = GroupBlock(1, 1);
  // Fills the whole name field and leaves no zero in it. The parser has to refuse such a name
  // instead of reading on into whatever follows the field.
  std::fill_n(unterminated.begin() + 4 + kFileDescriptorNameOffset, kFileDescriptorNameBytes, 'a');
  Block cutShort = GroupBlock(1, 1);
  cutShort.pop_back();
  struct GroupCase {
    const char* what;
    Block block;
  };
  const std::vector<GroupCase> bad = {
      {"empty", {}},
      {"count cut short", Block{1, 0}},
      {"count past the end", GroupBlock(2, 1)},
      {"huge count", GroupBlock(0xFFFFFFFFu, 1)},
      {"descriptor cut short", cutShort},
      {"name without terminator", unterminated},
  };
  for (const GroupCase& c : bad) {
    // A fresh copy is normally allocated for just its own bytes, so a read past the end would
    // leave the allocation, where a memory checker can notice it.
    const Block exact = c.block;
    EXPECT_FALSE(ParseFileGroupDescriptor(exact).has_value()) << c.what;
  }
  // A count of zero is valid and gives an empty list, unlike the malformed blocks above, which
  // give no list at all.
  EXPECT_EQ(ParseFileGroupDescriptor(GroupBlock(0, 0))->size(), 0u);
}

TEST(OwnDrag, OnlyTheRunningDragsOwnBlockNamesEntries) {
  CContactNumber a("A", "+331", 0, -1, 1);
  CContactNumber b("B", "+332", 0, -1, 1);
  // The drag is a single shared object, so each Begin here is paired with an End; otherwise a
  // running drag would carry over into other tests.
  COwnDrag& drag = COwnDrag::Instance();
  const Block block = drag.Begin({&a, &b});
  EXPECT_EQ(drag.Resolve(block), (std::vector<CContactNumber*>{&a, &b}));
  // The block holds no address of ours.
  const auto address = reinterpret_cast<std::uintptr_t>(&a);
  // Compares each aligned four-byte word with the low half of the entry's address. The block can
  // be read by other programs, so it carries identifiers that only the running drag can turn back
  // into entries.
  for (std::size_t i = 0; i + 4 <= block.size(); i += 4) {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word |= static_cast<std::uint32_t>(block[i + k]) << (8 * k);
    EXPECT_NE(word, static_cast<std::uint32_t>(address & 0xFFFFFFFFu));
  }

  // Returns a copy with one word replaced, lowest byte first. Each patched case therefore differs
  // from the valid block in a single field: the process at 4, the drag's serial at 8, the count at
  // 12 or the second identifier at 20.
  auto patched = [&](std::size_t at, std::uint32_t value) {
    Block copy = block;
    for (int k = 0; k < 4; ++k) copy[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    return copy;
  };
  struct ForeignCase {
    const char* what;
    Block block;
  };
  const std::vector<ForeignCase> foreign = {
      {"another process", patched(4, static_cast<std::uint32_t>(::getpid()) + 1)},
      {"another drag", patched(8, drag.NextSerial())},
      {"count past the ids", patched(12, 3)},
      {"identifier out of range", patched(20, 7)},
      {"cut short", Block(block.begin(), block.end() - 4)},
      {"pointers of the old format", Block{2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"empty", {}},
  };
  for (const ForeignCase& c : foreign) EXPECT_TRUE(drag.Resolve(c.block).empty()) << c.what;

  // A stale block: after the drag ended, and from an earlier drag.
  drag.End();
  EXPECT_TRUE(drag.Resolve(block).empty());
  // The old block is now tested while a drag is running. It came from the same process and is well
  // formed, so it is the serial of the earlier drag that makes it stale.
  const Block next = drag.Begin({&b});
  EXPECT_TRUE(drag.Resolve(block).empty());
  EXPECT_EQ(drag.Resolve(next), (std::vector<CContactNumber*>{&b}));
  drag.End();
}

class ExchangeFilesTest : public nuvtest::DataRootFixture {};

TEST_F(ExchangeFilesTest, SameNamedContactsNeverShareAFile) {
  std::vector<std::unique_ptr<CContact>> contacts;
  std::vector<CContactNumber*> entries;
  // With 1001 equal names the suffix runs from none through _1 to _1000, so the numbering has to
  // go on past three digits. The number ends in the loop index, which ties each file to its
  // contact.
  for (int i = 0; i < 1001; ++i) {
    auto contact = std::make_unique<CContact>("Dupont", "Ann");
    CContactNumber& entry = contact->AddNumber("Dupont", "+3361234" + std::to_string(i), 0, -1, 1);
    entry.SetSelected(true);
    // The pointer stays valid although the contact is moved into the vector below: only the
    // unique_ptr moves, not the contact it owns.
    entries.push_back(&entry);
    contacts.push_back(std::move(contact));
  }
  const auto paths = WriteContactExchangeFiles(entries, exchangefolder::kCopy);
  ASSERT_EQ(paths.size(), 1001u);
  const std::set<std::filesystem::path> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), 1001u);
  EXPECT_EQ(paths.front().filename(), contacts.front()->GetFullName() + ".vcf");
  EXPECT_EQ(paths[1].filename(), contacts.front()->GetFullName() + "_1.vcf");
  EXPECT_EQ(paths.back().filename(), contacts.front()->GetFullName() + "_1000.vcf");
  // Each file holds its own contact's number.
  EXPECT_NE(test::ReadFileText(paths[999]).find("+3361234999"), std::string::npos);
  EXPECT_NE(test::ReadFileText(paths[1000]).find("+33612341000"), std::string::npos);

  // In the private temporary folder, readable by the user alone.
  struct stat st {};
  ASSERT_EQ(::stat(paths.front().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(paths.front().parent_path(), std::filesystem::path(plat::TempFolderPath()) / "dvz_clp");
  ASSERT_EQ(::stat(paths.front().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExchangeFilesTest, NamesFollowTheEntryAndNothingIsWrittenThroughALink) {
  CContact company("", "", "ACME & Co/Ltd");
  CContactNumber& byCompany = company.AddNumber("x", "+331", 0, -1, 0);
  CContact unnamed;
  unnamed.SetUnnamedGroup(true);
  CContactNumber& bare = unnamed.AddNumber("", "+33 6 12", 0, -1, 1);
  CContactNumber& named = unnamed.AddNumber("Bob:M", "+332", 0, -1, 1);
  // A contact with only a company goes by the company. Entries of the unnamed group go by their
  // own name, or by their number if that is empty. The characters a file name should not have are
  // still present here; they are removed only when the file is written.
  EXPECT_EQ(ExchangeNameSource(byCompany), "ACME & Co/Ltd");
  EXPECT_EQ(ExchangeNameSource(bare), "+33612");  // the number as the entry keeps it
  EXPECT_EQ(ExchangeNameSource(named), "Bob:M");

  const std::filesystem::path folder = ExchangeFolder(exchangefolder::kDrag);
  // A link planted under the first name is passed over, never written through.
  const std::filesystem::path victim = folder / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  // The link takes the very name the first entry would get: removing "&" and "/" from the company
  // leaves two spaces in a row. The writer must treat the name as taken and go on to _1, which
  // leaves the link's target unchanged.
  std::filesystem::create_symlink(victim, folder / "ACME  CoLtd.vcf");
  const auto paths = WriteContactExchangeFiles({&byCompany, &bare, &named}, exchangefolder::kDrag);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].filename(), "ACME  CoLtd_1.vcf");
  EXPECT_EQ(paths[1].filename(), "33612.vcf");
  EXPECT_EQ(paths[2].filename(), "BobM.vcf");
  EXPECT_EQ(test::ReadFileText(victim), "keep");
  EXPECT_EQ(WriteExchangeFile(folder, "", ".vcf", "x")->filename(), "untitled.vcf");
}

}  // namespace
}  // namespace dravinsel
