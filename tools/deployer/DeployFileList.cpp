/*
 * Holds the rules that decide which files join the deployment list. Files offered while the wizard
 * runs pass through all checks in AddFileResult, while the start's file goes through AddStartFile
 * with only the type check.
 */
#include "tools/deployer/DeployFileList.h"

#include <system_error>

#include "platform/text/CaseMapping.h"

namespace deployer {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kAddingFile = 20100;

// Used for comparing only; the list keeps the path as given. If the path cannot be made canonical,
// its original spelling is compared.
std::string ComparableDeployPath(const fs::path& file) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(file, ec);
  return plat::AnsiUpper((ec ? file : canonical).string());
}

}  // namespace

bool IsDeployableType(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  // Only the file name is searched, so a dot in a folder name does not count.
  if (dot == std::string::npos) return false;
  const std::string_view type = std::string_view(name).substr(dot);
  return plat::AnsiEqualNoCase(type, ".nuvgprs") || plat::AnsiEqualNoCase(type, ".nuvlnk");
}

bool CDeployFileList::Holds(const fs::path& file) const {
  const std::string wanted = ComparableDeployPath(file);
  for (const fs::path& listed : files_) {
    if (ComparableDeployPath(listed) == wanted) return true;
  }
  return false;
}

AddOutcome CDeployFileList::AddFileResult(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return AddOutcome::Missing;
  if (!IsDeployableType(file)) return AddOutcome::OtherType;
  if (Holds(file)) return AddOutcome::AlreadyListed;
  // Tested last, so an unsuitable file gets its own reason even when no wizard runs.
  if (host_ == nullptr || !host_->WizardRunning() || !host_->OnFilePage()) return AddOutcome::NotNow;
  nuvgprs::LogTraceRes(log_, 'T', 1, kAddingFile, file.string());
  files_.push_back(file);
  host_->RefillFileList();
  return AddOutcome::Added;
}

// Needs no host, since it is called before the wizard runs.
bool CDeployFileList::AddStartFile(const fs::path& file) {
  if (!IsDeployableType(file)) return false;
  files_.push_back(file);
  return true;
}

void CDeployFileList::Remove(std::size_t index) {
  if (index < files_.size()) files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace deployer
