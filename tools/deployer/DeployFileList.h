#pragma once
// The deployer's list of files to deploy and the rules by which files enter
// it after the start (the file dialog, a drop, a second start's hand-over):
// a file that does not exist, whose type (the text from its last ".") is
// neither ".nuvgprs" nor ".nuvlnk" without regard to case, that the list
// already holds (the same file under another spelling: both paths made
// canonical and compared without regard to case), or that comes while no
// wizard runs or its current page is not the file page, is not added; the
// caller learns why (AddFileResult), so that a file the user chose or
// dropped is never refused without a word. An added file is traced (20100)
// and the file page's list filled again.
#include <filesystem>
#include <string>
#include <vector>

#include "connect/app/tracelog/LogClient.h"

namespace deployer {

// The wizard as the list sees it.
class IFilePageHost {
 public:
  virtual ~IFilePageHost() = default;
  [[nodiscard]] virtual bool WizardRunning() const = 0;
  [[nodiscard]] virtual bool OnFilePage() const = 0;
  virtual void RefillFileList() = 0;
};

// What became of a file handed to the add rules.
enum class AddOutcome { Added, Missing, OtherType, AlreadyListed, NotNow };

// ".nuvgprs" or ".nuvlnk" from the last "." on, without regard to case.
[[nodiscard]] bool IsDeployableType(const std::filesystem::path& file);

class CDeployFileList {
 public:
  explicit CDeployFileList(nuvgprs::CLogClient* log) : log_(log) {}

  void SetHost(IFilePageHost* host) { host_ = host; }
  // The add rules; true when the file was appended.
  bool AddFile(const std::filesystem::path& file) { return AddFileResult(file) == AddOutcome::Added; }
  AddOutcome AddFileResult(const std::filesystem::path& file);
  // The start's own file: listed directly when of a known type.
  bool AddStartFile(const std::filesystem::path& file);
  void Remove(std::size_t index);
  [[nodiscard]] const std::vector<std::filesystem::path>& files() const { return files_; }

 private:
  [[nodiscard]] bool Holds(const std::filesystem::path& file) const;

  nuvgprs::CLogClient* log_;
  IFilePageHost* host_ = nullptr;
  std::vector<std::filesystem::path> files_;
};

}  // namespace deployer
