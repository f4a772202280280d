/*
 * Fills the record of one phone from three sources: the repository gives its identity texts,
 * kvcomml's device list its connection, and the model driver its capabilities. The texts are
 * stored first because both lookups use them: FindConnection compares the IMEI and FindDriver
 * passes the maker and model. CompleteIdentity later replaces maker and model and repeats only the
 * driver step. Text getters return views into the record's own arrays, so a view must not outlive
 * the record. PhoneErrorStringId and PhoneErrorText stand apart and turn a phone's error number
 * into a resource string.
 */
#include "kvshx/shell/Device.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/ShellTrace.h"

namespace kvshx {
namespace {

// Cuts the text to N - 1 units, so a zero always ends the field: a 260-unit field keeps at most
// 259 units. The zero fill also removes the tail of a longer earlier text.
template <std::size_t N>
void CopyDeviceText(std::array<char16_t, N>& field, std::u16string_view text) {
  field.fill(u'\0');
  std::copy_n(text.data(), std::min(text.size(), N - 1), field.data());
}

// The view ends before the first zero and points into the field itself; rewriting the field
// changes what the view shows.
template <std::size_t N>
std::u16string_view DeviceTextOf(const std::array<char16_t, N>& field) {
  const auto end = std::find(field.begin(), field.end(), u'\0');
  return std::u16string_view(field.data(), static_cast<std::size_t>(end - field.begin()));
}

// A zero-terminated UTF-8 field of at most `size` bytes, as UTF-16.
std::u16string DeviceWideOf(const char* text, std::size_t size) {
  // strnlen stops at the field's size, so a field filled to its last byte without a zero is still
  // read within its bounds.
  const std::size_t length = strnlen(text, size);
  return QString::fromUtf8(text, static_cast<qsizetype>(length)).toStdU16String();
}

std::string DeviceUtf8Of(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// The driver's resolution at `index`, (0, 0) for an index past the table or the model's count.
CResolution DriverResolution(const KvsDrvInfoRecord& driver, std::uint32_t index) {
  // Both bounds count: with a SizeCount of 5, index 4 is the last one answered, and a SizeCount
  // above 16 still cannot lead past the table.
  if (index >= 16 || index >= driver.SizeCount) return {};
  return CResolution{static_cast<std::int32_t>(driver.SizeWidths[index]),
                     static_cast<std::int32_t>(driver.SizeHeights[index])};
}

// Starts from an empty format, so targetExtension, which no driver field fills here, stays empty
// until CDeviceCaps sets it in an answer.
void WidenFormat(const KvsFormatRecord& from, CMediaFormat& to) {
  to = CMediaFormat{};
  to.formatCode = static_cast<std::int32_t>(from.FormatId);
  // All ten slots are copied whatever the counts say; readers must stop at the matching count.
  for (int i = 0; i < 10; ++i) {
    to.videoCodecs[i] = static_cast<std::int32_t>(from.ImageCodecs[i]);
    to.soundCodecs[i] = static_cast<std::int32_t>(from.AudioCodecs[i]);
    to.frameWidths[i] = static_cast<std::int32_t>(from.FrameWidths[i]);
    to.frameHeights[i] = static_cast<std::int32_t>(from.FrameHeights[i]);
    to.pairFirst[i] = static_cast<std::int32_t>(from.VersionMajors[i]);
    to.pairSecond[i] = static_cast<std::int32_t>(from.VersionMinors[i]);
    to.midiValues[i] = static_cast<std::int32_t>(from.MidiFileTypes[i]);
  }
  // The counts are limited to the ten slots while still unsigned, so a count of 12 becomes 10 and
  // a huge one cannot turn negative in the cast.
  to.videoCodecCount = static_cast<std::int32_t>(std::min<std::uint32_t>(from.ImageCodecCount, 10));
  to.soundCodecCount = static_cast<std::int32_t>(std::min<std::uint32_t>(from.AudioCodecCount, 10));
  CopyDeviceText(to.extensions, DeviceWideOf(from.Extension, sizeof from.Extension));
  to.carried1 = static_cast<std::int32_t>(from.OwnCodecFlag);
  to.category = static_cast<std::int32_t>(from.Category);
  to.isDefault = static_cast<std::int32_t>(from.IsDefault);
  to.maxFileSize = static_cast<std::int32_t>(from.MaxBytes);
  to.maxWidth = static_cast<std::int32_t>(from.MaxWidth);
  to.maxHeight = static_cast<std::int32_t>(from.MaxHeight);
  to.carried2 = static_cast<std::int32_t>(from.Reserved2);
  to.frameSizeCount = static_cast<std::int32_t>(std::min<std::uint32_t>(from.FrameSizeCount, 10));
  to.pairCount = static_cast<std::int32_t>(std::min<std::uint32_t>(from.VersionCount, 10));
  to.midiValueCount = static_cast<std::int32_t>(std::min<std::uint32_t>(from.MidiFileTypeCount, 10));
  to.enabled = static_cast<std::int32_t>(from.Convertible);
}

struct PhoneErrorRange {
  std::uint32_t first, last;
};

}  // namespace

CDevice::CDevice() = default;

CDevice::CDevice(const IDeviceRepositoryLink& repository) { FillFromRepository(repository); }

CDevice::~CDevice() {
  LogInfo("IN CDevice::~CDevice");
  LogInfo("OUT CDevice::~CDevice");
}

void CDevice::FillFromRepository(const IDeviceRepositoryLink& repository) {
  CopyDeviceText(m_szIMEI, repository.IMEI());
  CopyDeviceText(m_szManufacturer, repository.Manufacturer());
  CopyDeviceText(m_szPhoneName, repository.PhoneName());
  CopyDeviceText(m_szScreenName, repository.ScreenName());
  FindConnection();
  FindDriver();
}

// When no driver is found for the new names, the capabilities of an earlier fill stay, since
// FindDriver returns before it changes anything.
void CDevice::CompleteIdentity(std::u16string_view manufacturer, std::u16string_view phoneName) {
  CopyDeviceText(m_szManufacturer, manufacturer);
  CopyDeviceText(m_szPhoneName, phoneName);
  FindDriver();
}

// Looks for the first described phone whose serial number equals the IMEI. Each early return
// leaves the reference and state as they were, so on a new record the phone stays not connected.
void CDevice::FindConnection() {
  CAppDatas* app = CAppDatas::GetInstance();
  ICommLibrary* comm = app->GetCommLibrary();
  const std::uint32_t session = app->get_Session();
  if (comm == nullptr || session == 0 || GetIMEI().empty()) return;
  KvsErrorRecord error = NewKvsErrorRecord();
  const std::uint32_t count = comm->KvsDevicesCount(session, &error);
  if (count == 0) return;
  std::vector<std::uint32_t> refs(count);
  // The result is limited to the slots allocated, so a larger number returned by the second call
  // cannot lead the loop past refs.
  const std::uint32_t got = std::min(comm->KvsGetDevices(session, refs.data(), count, &error), count);
  for (std::uint32_t i = 0; i < got; ++i) {
    // A fresh zeroed record for each phone keeps one phone's serial number from showing up in the
    // next one's.
    KvsDevInfoRecord info{};
    info.cbSize = sizeof(KvsDevInfoRecord);
    // The count includes phones that were lost: only a phone kvcomml still
    // describes is taken as connected.
    if (!comm->KvsGetDeviceInfo(session, refs[i], &info, &error)) continue;
    if (DeviceWideOf(info.SerialNumber, sizeof info.SerialNumber) != GetIMEI()) continue;
    SetConnection(refs[i], kDeviceConnected);
    return;
  }
}

// The record changes only after both the lookup and the driver's description succeed; a reference
// of 0 means no driver.
void CDevice::FindDriver() {
  CAppDatas* app = CAppDatas::GetInstance();
  ICommLibrary* comm = app->GetCommLibrary();
  const std::uint32_t session = app->get_Session();
  if (comm == nullptr || session == 0) return;
  KvsErrorRecord error = NewKvsErrorRecord();
  const std::string manufacturer = DeviceUtf8Of(GetManufacturer());
  const std::string model = DeviceUtf8Of(GetPhoneName());
  const std::uint32_t driverRef = comm->KvsFindDriver(session, manufacturer.c_str(), model.c_str(), &error);
  if (driverRef == 0) return;
  // The driver record holds whole tables of formats, so it is kept off the stack. cbSize is set
  // after the memset, which would otherwise clear it.
  auto driver = std::make_unique<KvsDrvInfoRecord>();
  std::memset(driver.get(), 0, sizeof(KvsDrvInfoRecord));
  driver->cbSize = sizeof(KvsDrvInfoRecord);
  if (!comm->KvsGetDriverInfo(session, driverRef, driver.get(), &error)) return;
  FillFromDriver(*driver);
}

// Sound and media slots past the new counts may keep entries of an earlier fill; GetSoundFormat
// and GetMediaFormat check the count, so those are not handed out.
void CDevice::FillFromDriver(const KvsDrvInfoRecord& driver) {
  CopyDeviceText(m_szPictureFile, DeviceWideOf(driver.PictureFile, sizeof driver.PictureFile));
  // Turns the edges into width, height, left, top: left 10 and right 186 give a width of 176
  // starting at 10.
  m_ScreenArea = {driver.ScreenRight - driver.ScreenLeft, driver.ScreenBottom - driver.ScreenTop, driver.ScreenLeft,
                  driver.ScreenTop};
  m_WallpaperSize = DriverResolution(driver, driver.SizeIndexes[0]);
  // The driver's index order is not the kinds' order: its entry 3 gives kind 1, entry 2 kind 2 and
  // entry 1 kind 4. The other slots stay (0, 0), among them slot 0, which GetResolution returns
  // for a kind out of range.
  m_Resolutions.fill(CResolution{});
  m_Resolutions[2] = DriverResolution(driver, driver.SizeIndexes[2]);
  m_Resolutions[4] = DriverResolution(driver, driver.SizeIndexes[1]);
  m_Resolutions[1] = DriverResolution(driver, driver.SizeIndexes[3]);
  // Tells how many kinds are filled and is no bound for the index: kind 4 lies past it.
  m_nResolutionCount = 3;
  m_nSoundFormatCount = static_cast<std::int32_t>(std::min<std::uint32_t>(driver.SoundFormatCount, kMaxDeviceFormats));
  for (int i = 0; i < m_nSoundFormatCount; ++i) {
    const KvsSoundFormat& sound = driver.SoundFormats[i];
    m_SoundFormats[i] = CSoundFormat{static_cast<std::int32_t>(sound.Codec), static_cast<std::int32_t>(sound.RateIndex),
                                     static_cast<std::int32_t>(sound.BitsIndex),
                                     static_cast<std::int32_t>(sound.ChannelsIndex)};
  }
  m_nDriverValue = static_cast<std::int32_t>(driver.ModelValue);
  m_nFormatCount = static_cast<std::int32_t>(std::min<std::uint32_t>(driver.FormatCount, kMaxDeviceFormats));
  for (int i = 0; i < m_nFormatCount; ++i) WidenFormat(driver.Formats[i], m_Formats[i]);
}

std::u16string_view CDevice::GetIMEI() const { return DeviceTextOf(m_szIMEI); }
std::u16string_view CDevice::GetScreenName() const { return DeviceTextOf(m_szScreenName); }
std::u16string_view CDevice::GetManufacturer() const { return DeviceTextOf(m_szManufacturer); }
std::u16string_view CDevice::GetPhoneName() const { return DeviceTextOf(m_szPhoneName); }
std::u16string_view CDevice::GetPictureFile() const { return DeviceTextOf(m_szPictureFile); }

// The size is in bytes, not units: 20 bytes hold 10 units, so at most 9 of the name and the
// closing zero.
void CDevice::GetScreenName(char16_t* buffer, std::size_t bytes) const {
  const std::size_t units = bytes / sizeof(char16_t);
  if (buffer == nullptr || units == 0) return;
  std::fill_n(buffer, units, u'\0');
  const std::u16string_view name = GetScreenName();
  std::copy_n(name.data(), std::min(name.size(), units - 1), buffer);
}

CResolution CDevice::GetResolution(int kind) const {
  if (kind < 0 || kind >= kDeviceResolutions) return m_Resolutions[0];
  return m_Resolutions[static_cast<std::size_t>(kind)];
}

// A false result leaves the caller's format untouched.
bool CDevice::GetSoundFormat(int index, CSoundFormat& format) const {
  if (index < 0 || index >= m_nSoundFormatCount) return false;
  format = m_SoundFormats[static_cast<std::size_t>(index)];
  return true;
}

bool CDevice::GetMediaFormat(int index, CMediaFormat& format) const {
  if (index < 0 || index >= m_nFormatCount) return false;
  format = m_Formats[static_cast<std::size_t>(index)];
  return true;
}

// The reference is stored before the state, because GetDeviceRef tests the state first: a reader
// that sees a new connection then finds its reference. The exchange yields the old state, so
// setting the same state again posts nothing, even with another reference.
void CDevice::SetConnection(std::uint32_t deviceRef, std::uint32_t state) {
  m_nDeviceRef.store(deviceRef);
  const std::uint32_t previous = m_nState.exchange(state);
  if (previous != state) CAppDatas::GetInstance()->BroadcastToViews(WM_SV_UPDATE_MOBILES, 0, kMobileStateChanged);
}

// Numbers in the gaps, such as 8 or 19, give no id, so no string outside the table is asked for.
// 21 gives 22021 and 1003 gives 23003.
std::optional<std::uint32_t> PhoneErrorStringId(std::uint32_t extendedError) {
  static constexpr PhoneErrorRange kThreeGpp[] = {{1, 7}, {10, 18}, {20, 27}, {30, 32}, {40, 47}, {100, 100}};
  for (const PhoneErrorRange& range : kThreeGpp) {
    if (extendedError >= range.first && extendedError <= range.last) return 22000 + extendedError;
  }
  // Needs its own case, since the addition above would give 22999.
  if (extendedError == 999) return 22000;
  if (extendedError >= 1001 && extendedError <= 1025) return 23000 + extendedError - 1000;
  return std::nullopt;
}

std::u16string PhoneErrorText(std::uint32_t extendedError) {
  const std::optional<std::uint32_t> id = PhoneErrorStringId(extendedError);
  return id ? CAppDatas::GetInstance()->LoadString(*id) : std::u16string();
}

}  // namespace kvshx
