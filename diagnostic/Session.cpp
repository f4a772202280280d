/*
 * Fills a list with the results of device and system tests, one row at a time, and sends the
 * system's name and free space to the trace log. A run writes the heading, then its own device
 * rows, then the system rows that both kinds of run share. A row goes through Begin, the test's
 * lambda and End, so the list shows progress while a test is still working. The free functions
 * turn os-release text, kernel names and byte counts into display text. Heading has to come first,
 * because it empties the list and the test rows are appended after it.
 */
#include "diagnostic/Session.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cerrno>
#include <clocale>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/network/wifi/NDISGeneric.h"
#include "connect/network/wifi/NDISInfos.h"
#include "diagnostic/PSheetWiz.h"
#include "platform/files/Locations.h"
#include "platform/text/Format.h"
#include "platform/ui/ReportList.h"

namespace nuvdiag {
namespace {

namespace text {
// Ids of texts looked up through DiagText, except kErrorMethod, which goes to LogTraceResError as
// the message for a failed call.
constexpr std::uint32_t kSimSerial = 7000;
constexpr std::uint32_t kPhoneSerial = 7001;
constexpr std::uint32_t kVersion = 7002;
constexpr std::uint32_t kManufacturer = 7003;
constexpr std::uint32_t kProcessing = 7004;
constexpr std::uint32_t kError = 7005;
constexpr std::uint32_t kBattery = 7006;
constexpr std::uint32_t kOperator = 7007;
constexpr std::uint32_t kSignal = 7008;
constexpr std::uint32_t kClock = 7009;
constexpr std::uint32_t kPeripheral = 7010;
constexpr std::uint32_t kOther = 7011;
constexpr std::uint32_t kModel = 7012;
constexpr std::uint32_t kGprs = 7013;
constexpr std::uint32_t kYes = 7014;
constexpr std::uint32_t kNo = 7015;
constexpr std::uint32_t kOperatingSystem = 7016;
constexpr std::uint32_t kFreeDiskSpace = 7017;
constexpr std::uint32_t kKilobytes = 7018;
constexpr std::uint32_t kNotDetected = 7019;
constexpr std::uint32_t kMegabytes = 7020;
constexpr std::uint32_t kUnavailable = 7035;
constexpr std::uint32_t kNoAssociation = 7098;
constexpr std::uint32_t kAdapterName = 62140;  // 62137 is the wireless layer's "wireless"
constexpr std::uint32_t kFriendlyName = 62138;
constexpr std::uint32_t kAssociation = 62139;
constexpr std::uint32_t kErrorMethod = 10000;
}  // namespace text

// The running kernel, where the system's service-pack text would stand.
std::string KernelText() {
  utsname names{};
  // A failed call gives an empty string, which SystemNameText takes to mean that the kernel is
  // unknown.
  if (::uname(&names) != 0) return {};
  return std::string(names.sysname) + " " + names.release;
}

// A date and time of the phone in the system's default forms (the
// environment's locale, not the user's choices in the program).
std::string ClockText(const plat::SystemTime& t) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so June 2024 is stored as 124 and 5.
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_wday = t.dayOfWeek;
  // The empty name selects the environment's locale. newlocale fails when that locale isn't
  // installed, and the C locale then stands in, so that strftime_l has a valid object. The
  // process's global locale stays as it is.
  locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char buffer[128] = {};
  // strftime_l returns 0 when the text doesn't fit, which makes the result an empty string.
  const std::size_t n = ::strftime_l(buffer, sizeof buffer, "%x %X", &tm, locale);
  ::freelocale(locale);
  return std::string(buffer, n);
}

}  // namespace

std::string VolumeFreeSpaceText(std::string_view volume, std::uint64_t freeBytes) {
  // Below one megabyte, the added 512 rounds to the nearest KB: 1535 bytes give 2047 >> 10 = 1,
  // and 1536 give 2048 >> 10 = 2.
  const std::uint64_t rounded = freeBytes + 512;
  // The unit is chosen from the unrounded count, so 1048575 bytes show as 1024 in KB and one byte
  // more shows as 1 in MB.
  const bool megabytes = freeBytes >= 1048576;
  const std::uint64_t amount = megabytes ? rounded >> 20 : rounded >> 10;
  return std::string(volume) + ": " + std::to_string(amount) + " " +
         DiagText(megabytes ? text::kMegabytes : text::kKilobytes);
}

std::string FreeSpaceText(std::string_view tempPath, std::uint64_t freeBytes) {
  // "C:\Temp" yields the volume "C". A path without a colon yields an empty volume, and the text
  // then starts with ": ".
  const std::size_t colon = tempPath.find(':');
  const std::string_view drive = colon == std::string_view::npos ? std::string_view() : tempPath.substr(0, colon);
  return VolumeFreeSpaceText(drive, freeBytes);
}

// Climbs from the path towards the root for as long as the parent lies on the same device. With
// /tmp mounted separately, /tmp/a/b climbs to /tmp and stops there, because / has another st_dev.
std::filesystem::path MountPointOf(const std::filesystem::path& path) {
  std::error_code ec;
  // Links are resolved first, so that each parent_path step follows the real directory tree. A
  // missing last part is tolerated here, but the stat below then fails and the result is empty.
  std::filesystem::path at = std::filesystem::weakly_canonical(path, ec);
  if (ec || !at.is_absolute()) return {};
  struct stat here {};
  if (::stat(at.c_str(), &here) != 0) return {};
  // The root has no relative part, which ends the loop. Its parent is itself, so without this test
  // the climb would never finish.
  while (at.has_relative_path()) {
    const std::filesystem::path up = at.parent_path();
    struct stat above {};
    // A parent that can't be examined also ends the climb, leaving the highest directory reached
    // so far.
    if (::stat(up.c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
    at = up;
  }
  return at;
}

std::string OsReleaseName(std::string_view text) {
  std::string pretty;
  std::string name;
  std::string version;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that remains; the next
    // statement then empties text and ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = line.find('=');
    // Blank lines and others without "=" are skipped. A comment that contains "=" gets through,
    // but its key starts with "#" and matches none of the names below.
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    std::string_view raw = line.substr(equals + 1);
    std::string value;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      // A quoted value, with the shell's backslash escapes inside double quotes.
      const char quote = raw.front();
      // Stops at the matching quote, or at the end of the line when the quote is never closed.
      for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        // Steps over the backslash so that the next character is taken literally, even a quote.
        // The bound check keeps a backslash that ends the line as an ordinary character.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value.push_back(raw[i]);
      }
    } else {
      value = std::string(raw);
    }
    // A key that occurs twice keeps its last value, even when that one is empty.
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
    if (key == "VERSION_ID") version = value;
  }
  // Without a pretty name, NAME=Debian and VERSION_ID=12 give "Debian 12". A version without a
  // name gives an empty string, so callers can fall back to the kernel.
  if (!pretty.empty()) return pretty;
  if (name.empty()) return {};
  return version.empty() ? name : name + " " + version;
}

std::string SystemNameText(std::string_view osRelease, std::string_view kernel) {
  const std::string name = OsReleaseName(osRelease);
  // With no name the kernel stands alone, and "?" appears only when both are unknown. With both,
  // the two are joined by a comma, as in "Debian 12, Linux 6.1.0".
  if (name.empty()) return kernel.empty() ? "?" : std::string(kernel);
  return kernel.empty() ? name : name + ", " + std::string(kernel);
}

namespace {

std::string OsReleaseText() {
  std::string release;
  // The first file that opens is used, even if it is empty; the second is tried only when the
  // first can't be opened. With neither, the text stays empty.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    release.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    break;
  }
  return release;
}

// The leading decimal number of `text`, which it then starts after (0 and
// unchanged when there is none).
unsigned TakeNumber(std::string_view& text) {
  // The limit is tested before each digit is added, so the value can't exceed 999999 or overflow.
  // Digits beyond that stay in text.
  unsigned value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000) value = value * 10 + (text[i++] - '0');
  text.remove_prefix(i);
  return value;
}

}  // namespace

std::string RunningSystemName() { return SystemNameText(OsReleaseText(), KernelText()); }

ReportSystemLines ReportSystemText(std::string_view osRelease, std::string_view sysname, std::string_view release) {
  ReportSystemLines lines;
  lines.type = OsReleaseName(osRelease);
  // The kernel's name replaces a missing distribution name, and "?" replaces both.
  if (lines.type.empty()) lines.type = sysname.empty() ? "?" : std::string(sysname);
  std::string_view rest = release;
  unsigned numbers[3] = {0, 0, 0};
  // "6.1.0-18-amd64" gives 6, 1 and 0, and the rest, "-18-amd64", is ignored. Parsing stops at the
  // first number not followed by a dot, so "6.1" leaves the build at 0.
  for (unsigned& n : numbers) {
    n = TakeNumber(rest);
    if (rest.empty() || rest.front() != '.') break;
    rest.remove_prefix(1);
  }
  std::string kernel(sysname);
  // The separating space is added only when there is a system name before the release.
  if (!release.empty()) kernel += (kernel.empty() ? "" : " ") + std::string(release);
  lines.version = plat::Format("%u.%u build %u (%s)", numbers[0], numbers[1], numbers[2], kernel);
  return lines;
}

std::string PhoneSessionSystemName(const plat::SystemVersion& v) {
  if (!v.ntPlatform) {
    if (v.major != 4) return "?";
    if (v.minor == 0) return "Windows 95";
    if (v.minor == 10) return "Windows 98";
    if (v.minor == 90) return "Windows ME";
    return "?";
  }
  if (v.minor == 51) return "Windows NT 3.51";
  if (v.major == 4 && v.minor == 0) return "Windows NT 4";
  if (v.major == 5 && v.minor == 0) return "Windows 2000";
  if (v.major == 5 && v.minor == 1) return "Windows XP";
  return "?";
}

// Code 7 has no case of its own and gets the default text, as do negative and larger codes.
std::string WiFiSessionSystemName(int windowsType) {
  switch (windowsType) {
    case 0: return "Windows 95";
    case 1: return "Windows 98";
    case 2: return "Windows ME";
    case 3: return "Windows NT 3.51";
    case 4: return "Windows NT 4";
    case 5: return "Windows 2000";
    case 6: return "Windows XP";
    case 8: return "Windows 32 bits";
    case 9: return "Windows NT 32 bits";
    default: return "Unknown Windows version";
  }
}

// ---- what both runs share ----

CTestRun::CTestRun(plat::ui::ReportList* list, plat::ui::ImageList* images, nuvgprs::CLogClient* log)
    : list_(list), images_(images), log_(log) {}

// Clearing first lets a run start on a list that still holds earlier rows. The device heading
// becomes row 0, and the "not detected" row of CSession::Run relies on that when it inserts at 1.
void CTestRun::Heading() {
  (void)list_->DeleteAllItems();
  (void)list_->InsertItem(0, DiagText(text::kPeripheral), kDeviceImage);
}

// Appends the row and returns its index, which End needs to fill in the result. The index stays
// right because rows are only appended while a test runs.
int CTestRun::Begin(std::uint32_t nameId) {
  const int row = list_->InsertItem(list_->GetItemCount(), DiagText(nameId), kTestImage);
  (void)list_->SetItemText(row, 1, DiagText(text::kProcessing));
  // Repaints now, because the test that follows runs on this same thread and would hold back the
  // "Processing" text until it ended.
  list_->UpdateWindow();
  return row;
}

void CTestRun::End(int row, bool ok, const std::string& result) {
  // A successful row keeps the picture Begin gave it. On failure, whatever the test had put in
  // result is dropped in favour of the error text.
  if (ok) {
    (void)list_->SetItemText(row, 1, result);
    return;
  }
  (void)list_->SetItemImage(row, kErrorImage);
  (void)list_->SetItemText(row, 1, DiagText(text::kError));
}

void CTestRun::OtherTests() {
  (void)list_->InsertItem(list_->GetItemCount(), " ");
  (void)list_->InsertItem(list_->GetItemCount(), DiagText(text::kOther), kOtherImage);
  // OperatingSystem is virtual, so this row runs the version of the phone or the wireless class.
  Row(text::kOperatingSystem, [this](std::string& r) { return OperatingSystem(r); });
  Row(text::kFreeDiskSpace, [this](std::string& r) { return FreeDiskSpace(r); });
}

// Reports success even when the volume can't be queried: the failure goes to the log, free stays
// 0, and the row shows 0 in KB instead of the error text.
bool CTestRun::FreeDiskSpace(std::string& result) {
  const std::string temp = plat::LocationPath(plat::Location::Temp).string();
  std::uint64_t free = 0;
  struct statvfs info {};
  if (::statvfs(temp.c_str(), &info) == 0) {
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The cast comes
    // before the multiplication so that the product is computed in 64 bits.
    free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  } else {
    nuvgprs::LogTraceResError(log_, 'W', 2, text::kErrorMethod, static_cast<std::uint32_t>(errno),
                              "CSession::FreeDiskSpace", "GetDiskFreeSpaceEx");
  }
  // The volume the folder is on, as the drive letter was on Windows.
  result = VolumeFreeSpaceText(MountPointOf(temp).string(), free);
  nuvgprs::LogTrace(log_, 'L', 1, "%s %s", DiagText(text::kFreeDiskSpace), result);
  return true;
}

// ---- the phone ----

CSession::CSession(nuvgprs::GPRS_Generic* model, plat::ui::ReportList* list, plat::ui::ImageList* images,
                   nuvgprs::CLogClient* log, bool deviceReady)
    : CTestRun(list, images, log), model_(model), deviceReady_(deviceReady) {}

int CSession::Run() {
  Heading();
  // The model is used only past this test, so a null pointer or a device that isn't ready leads to
  // the "not detected" row.
  if (deviceReady_ && model_ != nullptr) {
    nuvgprs::CGSMInfo_Generic& gsm = model_->Gsm();
    nuvgprs::GPRSInfo_Generic& gprs = model_->Gprs();
    // Makes an empty answer count as a failed test, so the row shows the error text and not a
    // blank.
    const auto nonEmpty = [](std::string& r, const std::string& value) {
      r = value;
      return !r.empty();
    };
    Row(text::kModel, [&](std::string& r) { return nonEmpty(r, gsm.GetModel()); });
    Row(text::kManufacturer, [&](std::string& r) { return nonEmpty(r, gsm.GetManufacturer()); });
    Row(text::kPhoneSerial, [&](std::string& r) { return nonEmpty(r, gsm.GetSerialNumber()); });
    Row(text::kSimSerial, [&](std::string& r) {
      char imsi[64] = {};
      // The buffer is read only after the call has returned 1, since && stops at the first false
      // operand.
      return gsm.GetIMSI(imsi, sizeof imsi) == 1 && nonEmpty(r, imsi);
    });
    Row(text::kVersion, [&](std::string& r) { return nonEmpty(r, gsm.GetRevision()); });
    // "No" is a valid answer here, so the row never fails; any return other than 1 counts as no.
    Row(text::kGprs, [&](std::string& r) {
      r = DiagText(gprs.IsPdpContextSupported() == 1 ? text::kYes : text::kNo);
      return true;
    });
    Row(text::kBattery, [&](std::string& r) {
      // Starting at -1 makes the row fail when the call reports success without setting a charge.
      int charge = -1;
      if (gsm.GetBattery(&charge) != 1 || charge < 0) return false;
      r = plat::Format("%d %%", charge);
      return true;
    });
    Row(text::kOperator, [&](std::string& r) {
      char name[128] = {};
      return gsm.GetOperator(name, sizeof name) == 1 && nonEmpty(r, name);
    });
    Row(text::kSignal, [&](std::string& r) {
      int bars = -1;
      int flag = 0;
      // Zero bars is a valid reading and shows as "0/5"; only a negative count or a failed call is
      // an error.
      if (gsm.GetSignal(&bars, &flag) != 1 || bars < 0) return false;
      r = plat::Format("%d/5", bars);
      return true;
    });
    Row(text::kClock, [&](std::string& r) {
      plat::SystemTime time;
      int zone = 0;
      // A clock that can't be read shows the "unavailable" text and doesn't mark the row as
      // failed.
      r = gsm.GetClock(&time, &zone) == 1 ? ClockText(time) : DiagText(text::kUnavailable);
      return true;
    });
  } else {
    (void)list_->InsertItem(1, DiagText(text::kNotDetected), kErrorImage);
  }
  // The system tests run with or without a phone.
  OtherTests();
  return 1;
}

bool CSession::OperatingSystem(std::string& result) {
  // The row and the report both name the system the computer really runs:
  // support reads the report to know it.
  result = RunningSystemName();
  utsname names{};
  // If uname fails, empty strings go in: the version becomes "0.0 build 0 ()", and the type is "?"
  // unless os-release supplies a name.
  const bool known = ::uname(&names) == 0;
  const ReportSystemLines lines =
      ReportSystemText(OsReleaseText(), known ? names.sysname : "", known ? names.release : "");
  nuvgprs::LogTrace(log_, 'L', 1, "WindowsType            : %s", lines.type);
  nuvgprs::LogTrace(log_, 'L', 1, "WindowsVersion         : %s", lines.version);
  return true;
}

// ---- the wireless adapter ----

CWiFiSession::CWiFiSession(nuvgprs::CNDIS_Generic* board, plat::ui::ReportList* list, plat::ui::ImageList* images,
                           nuvgprs::CLogClient* log)
    : CTestRun(list, images, log), board_(board) {}

void CWiFiSession::Run() {
  Heading();
  // The current adapter each time: the one the detection chose by name,
  // else the only or the last one. An empty list shows empty rows.
  const auto adapter = [] { return nuvgprs::GetWiFiDeviceInfos().value_or(nuvgprs::CNDISInfos{}); };
  // The lambda fetches the adapter record again for each row, so a change during the run shows in
  // the rows that follow it.
  Row(text::kManufacturer, [&](std::string& r) {
    r = adapter().m_szDescription;
    return true;
  });
  Row(text::kAdapterName, [&](std::string& r) {
    r = adapter().m_szNdisName;
    return true;
  });
  Row(text::kFriendlyName, [&](std::string& r) {
    r = adapter().m_szFriendlyName;
    return true;
  });
  Row(text::kVersion, [&](std::string& r) {
    const std::uint32_t version = adapter().m_ulDriverVersion;
    // The high 16 bits are the major number and the low 16 the minor one: 0x00050001 shows as
    // "5.1".
    r = plat::Format("%d.%d", static_cast<int>(version >> 16), static_cast<int>(version & 0xFFFF));
    return true;
  });
  Row(text::kAssociation, [&](std::string& r) {
    r = adapter().SsidText();
    // An empty network name means there is no association, which is a normal result and not a
    // failure.
    if (r.empty()) r = DiagText(text::kNoAssociation);
    return true;
  });
  OtherTests();
}

// The row shows the system really running, while the trace holds the Windows name for the code
// from GetWindowsVersionCode, so the two texts can differ.
bool CWiFiSession::OperatingSystem(std::string& result) {
  result = RunningSystemName();
  if (log_ != nullptr)
    nuvgprs::LogTrace(log_, 'L', 1, "WiFi : WindowsType            : %s",
                      WiFiSessionSystemName(nuvgprs::GetWindowsVersionCode()));
  return true;
}

}  // namespace nuvdiag
