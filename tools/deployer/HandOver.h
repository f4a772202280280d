#pragma once
// Handing a file from a second start of the deployer to the first: the
// second takes the mutex "DeployNUV" (waiting at most 5000 ms, else the file
// is dropped), writes the path with its terminator into the mapping
// "NUVDeploy", sends WM_USER + 1 to the window of class "ZORAREVUrirazuv"
// and waits for its answer. The first instance's hidden window of that
// class reads the path and passes it to the add rules (DeployFileList.h),
// answering 1. The mutex, the mapping and the window are the user's own
// (the platform keeps named objects in the user's private runtime folder,
// and refuses messages from another user's programs), and the path is read
// only within the mapping's size.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/messages/WindowHandle.h"
#include "tools/deployer/DeployFileList.h"

namespace deployer {

inline constexpr char kDeployerWindowClass[] = "ZORAREVUrirazuv";
inline constexpr char kHandOverMutex[] = "DeployNUV";
inline constexpr char kHandOverMapping[] = "NUVDeploy";
inline constexpr std::uint32_t kHandOverWaitMs = 5000;

// The second start's side; false when the first instance's window is not
// there, the mutex was not had in time or the mapping could not be made.
bool HandOverToFirstInstance(const std::filesystem::path& file);

// The first instance's hidden window, alive while the wizard runs.
class CHandOverWindow {
 public:
  explicit CHandOverWindow(CDeployFileList& list);
  ~CHandOverWindow();
  CHandOverWindow(const CHandOverWindow&) = delete;
  CHandOverWindow& operator=(const CHandOverWindow&) = delete;
  [[nodiscard]] bool valid() const { return static_cast<bool>(window_); }

 private:
  CDeployFileList& list_;
  plat::WindowHandle window_;
};

}  // namespace deployer
