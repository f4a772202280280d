// libFuzzer target for the export, profile and backup file reader with the
// side files of long messages. The input is the file, then its side files,
// each behind a line "--side--" (the first is "<file>.0.txt", then 1, 2 ...).
// The file is read as a received file and as the profile's own, into the
// computer and as the header says; what was read is written again by the
// export writer and must read back with as many records of each kind, or the
// fuzzer aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/tests/fuzz/FuzzFolder.h"
#include "platform/files/FileContent.h"

namespace {

namespace fs = std::filesystem;
using namespace dravinsel;

constexpr std::string_view kSideMarker = "\n--side--\n";
constexpr int kMaxSideFiles = 8;

void ClearFolder() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fuzzfolder::Folder(), ec)) fs::remove_all(entry.path(), ec);
}

void WriteInput(std::string_view input, const fs::path& file) {
  std::size_t at = input.find(kSideMarker);
  if (!plat::WriteWholeFile(file, input.substr(0, at))) std::abort();
  for (int n = 0; at != std::string_view::npos && n < kMaxSideFiles; ++n) {
    const std::size_t from = at + kSideMarker.size();
    at = input.find(kSideMarker, from);
    const std::string_view side = input.substr(from, at == std::string_view::npos ? at : at - from);
    const fs::path name = fuzzfolder::Folder() / (file.filename().string() + "." + std::to_string(n) + ".txt");
    if (!plat::WriteWholeFile(name, side)) std::abort();
  }
}

void WrittenThenReadBack(ExportFileContent& content) {
  const fs::path copy = fuzzfolder::Folder() / "copy.dvz";
  std::vector<std::unique_ptr<CContact>> contacts;
  if (content.unnamedNumbers) {
    content.unnamedNumbers->SetUnnamedGroup(true);
    contacts.push_back(std::move(content.unnamedNumbers));
  }
  for (auto& contact : content.contacts) contacts.push_back(std::move(contact));
  const ExportSource source{contacts, content.messages, content.calls, content.calendar, {}};
  ExportWriteOptions options;
  options.mode = exportmode::kProfile;
  options.positions = content.header.positions;
  std::string error;
  if (!CExportFileWriter::Write(copy, source, options, &error)) std::abort();

  ExportReadOptions read;
  read.ownFile = true;
  read.current = content.header.positions;
  ExportFileContent again;
  if (CExportFileReader::Read(copy, read, again, &error) != ExportReadStatus::Read) std::abort();
  if (again.messages.size() != content.messages.size() || again.calls.size() != content.calls.size() ||
      again.calendar.size() != content.calendar.size())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzfolder::Prepare("nuv-export-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ClearFolder();
  const fs::path file = fuzzfolder::Folder() / "in.dvz";
  WriteInput(std::string_view(reinterpret_cast<const char*>(data), size), file);
  for (const bool ownFile : {false, true}) {
    for (const bool intoComputer : {false, true}) {
      ExportReadOptions options;
      options.ownFile = ownFile;
      options.messagesIntoComputer = intoComputer;
      options.current = {1, 1, 0, 0};
      ExportFileContent content;
      std::string error;
      if (CExportFileReader::Read(file, options, content, &error) != ExportReadStatus::Read) return 0;
      // Writing back what holds nothing tests nothing the seeds do not.
      const bool anything = content.unnamedNumbers || !content.contacts.empty() || !content.messages.empty() ||
                            !content.calls.empty() || !content.calendar.empty();
      if (ownFile && !intoComputer && anything) WrittenThenReadBack(content);
    }
  }
  return 0;
}
