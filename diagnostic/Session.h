#pragma once
// The test runs of page 3, each made on the stack for one run.
//
// CSession: the phone tests (model, manufacturer, serial number, SIM
// identity, revision, GPRS, battery, operator, signal, clock) on the model
// object of the detected phone, then the system tests (operating system,
// free disk space) under "Other": the system's own name and version, and
// the free space of the temporary folder's volume ("/: 75562 MB"). Without
// a ready device the list says
// "Peripheral not detected or not selected" and only the system tests run.
// A failing test marks its row (image 2, "Error") and the run goes on; a
// phone that stops answering fails each row within the port's time-out.
//
// CWiFiSession: the adapter's manufacturer, adapter name, friendly name,
// driver version and association, read from the current adapter record,
// then the same system tests. The adapter rows never fail.
//
// Images of the list (bitmap 149): 0 device heading, 1 test, 2 failed
// test, 3 heading of the other tests.
//
// Threads: the user-interface thread (the list is repainted row by row).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/SystemVersion.h"

namespace nuvgprs {
class CLogClient;
class CNDIS_Generic;
class GPRS_Generic;
}  // namespace nuvgprs

namespace plat::ui {
class ImageList;
class ReportList;
}  // namespace plat::ui

namespace nuvdiag {

// The free-space text for a temporary folder path and a count of bytes:
// the path's part before its first ":" (nothing without one), ": ", the
// count in MB from 1048576 bytes on (in KB below), rounded at half a unit.
[[nodiscard]] std::string FreeSpaceText(std::string_view tempPath, std::uint64_t freeBytes);
// The free-space text on a volume (its mount point): "<volume>: N MB".
[[nodiscard]] std::string VolumeFreeSpaceText(std::string_view volume, std::uint64_t freeBytes);
// The mount point of the file system holding `path` (empty when it can't
// be looked at).
[[nodiscard]] std::filesystem::path MountPointOf(const std::filesystem::path& path);
// The system's own name in an os-release text: PRETTY_NAME, else NAME and
// VERSION_ID (quotes and escapes as the file's shell syntax has them).
[[nodiscard]] std::string OsReleaseName(std::string_view osRelease);
// The "Operating system" row: that name and the kernel ("Linux 6.1.0"),
// whichever are known.
[[nodiscard]] std::string SystemNameText(std::string_view osRelease, std::string_view kernel);
[[nodiscard]] std::string RunningSystemName();
// The report's two system lines ("WindowsType", "WindowsVersion") for the
// system the computer runs: the distribution's name (the kernel's name when
// it has none), and the kernel release's numbers as major.minor build, with
// the kernel itself in the parentheses ("6.1 build 0 (Linux 6.1.0-18-amd64)").
struct ReportSystemLines {
  std::string type;
  std::string version;
};
[[nodiscard]] ReportSystemLines ReportSystemText(std::string_view osRelease, std::string_view sysname,
                                                 std::string_view release);
// The version the suite behaves as, by the Windows names (for the traces).
// The operating-system row of the phone tests for a version record.
[[nodiscard]] std::string PhoneSessionSystemName(const plat::SystemVersion& version);
// The operating-system row of the wireless tests for the wireless layer's
// classification of the system (0 Windows 95 ... 9 NT 32 bits).
[[nodiscard]] std::string WiFiSessionSystemName(int windowsType);

// What both runs share: the list, its pictures, the report channel and the
// two system tests.
class CTestRun {
 public:
  static constexpr int kDeviceImage = 0;
  static constexpr int kTestImage = 1;
  static constexpr int kErrorImage = 2;
  static constexpr int kOtherImage = 3;

  CTestRun(plat::ui::ReportList* list, plat::ui::ImageList* images, nuvgprs::CLogClient* log);
  virtual ~CTestRun() = default;

  bool FreeDiskSpace(std::string& result);

 protected:
  // A row named by string `nameId` with "Processing...", shown at once,
  // then the test's result, or image 2 and "Error" when it fails.
  template <class Test>
  void Row(std::uint32_t nameId, Test test) {
    const int row = Begin(nameId);
    std::string result;
    End(row, test(result), result);
  }
  void Heading();
  void OtherTests();
  virtual bool OperatingSystem(std::string& result) = 0;

  plat::ui::ReportList* list_;
  plat::ui::ImageList* images_;
  nuvgprs::CLogClient* log_;

 private:
  int Begin(std::uint32_t nameId);
  void End(int row, bool ok, const std::string& result);
};

class CSession : public CTestRun {
 public:
  CSession(nuvgprs::GPRS_Generic* model, plat::ui::ReportList* list, plat::ui::ImageList* images,
           nuvgprs::CLogClient* log, bool deviceReady);
  int Run();
  bool OperatingSystem(std::string& result) override;

 private:
  nuvgprs::GPRS_Generic* model_;
  bool deviceReady_;
};

class CWiFiSession : public CTestRun {
 public:
  CWiFiSession(nuvgprs::CNDIS_Generic* board, plat::ui::ReportList* list, plat::ui::ImageList* images,
               nuvgprs::CLogClient* log);
  void Run();
  bool OperatingSystem(std::string& result) override;

 private:
  nuvgprs::CNDIS_Generic* board_;
};

}  // namespace nuvdiag
