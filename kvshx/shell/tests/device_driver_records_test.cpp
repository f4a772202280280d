// Phone records from the device library's own model drivers: each of the
// seventeen models' records, as KvsGetDriverInfo gives them, copied whole
// into a CDevice (formats, sounds, the resolution of each kind from an
// index checked against the model's sizes) and judged by a capability
// snapshot; and a record with indexes outside the table and more formats
// than a phone record holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "platform/text/Unicode.h"

namespace {

std::unique_ptr<KvsDrvInfoRecord> EmptyDriverRecord() {
  auto record = std::make_unique<KvsDrvInfoRecord>();
  std::memset(record.get(), 0, sizeof *record);
  record->cbSize = sizeof(KvsDrvInfoRecord);
  return record;
}

// The resolution a driver record gives for a size index: (0, 0) outside the model's sizes.
kvshx::CResolution DriverRecordSize(const KvsDrvInfoRecord& record, std::uint32_t index) {
  if (index >= 16 || index >= record.SizeCount) return {};
  return {std::int32_t(record.SizeWidths[index]), std::int32_t(record.SizeHeights[index])};
}

class DeviceDriverRecordsTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    KvsErrorRecord error{};
    ASSERT_TRUE(KvsInit(nullptr, &error));
    m_Session = KvsInitSession(&error);
    ASSERT_NE(m_Session, 0u);
  }
  void TearDown() override {
    KvsErrorRecord error{};
    if (m_Session != 0) KvsTerminateSession(m_Session, &error);
    KvsDispose();
    TransportFixture::TearDown();
  }
  unsigned int m_Session = 0;
};

TEST_F(DeviceDriverRecordsTest, EveryModelDriverGivesAWholeRecord) {
  const char* const designations[] = {"M01 GPRS", "M02 GPRS", "M03 GPRS", "M04 GPRS", "M05 GPRS", "M06 GPRS",
                                      "M07 GPRS", "M08 GPRS", "M09 GPRS", "M10 GPRS", "M11 GPRS", "M12 GPRS",
                                      "M13 GPRS", "M14 GPRS", "M15 UMTS", "M16 UMTS", "M17 GPRS"};
  for (const char* designation : designations) {
    SCOPED_TRACE(designation);
    KvsErrorRecord error{};
    const unsigned int driver = KvsFindDriver(m_Session, "MARVO", designation, &error);
    ASSERT_NE(driver, 0u);
    auto record = EmptyDriverRecord();
    ASSERT_TRUE(KvsGetDriverInfo(m_Session, driver, record.get(), &error));
    kvshx::CDevice device;
    device.FillFromDriver(*record);

    EXPECT_EQ(plat::WideToUtf8(device.GetPictureFile()), std::string(record->PictureFile));
    EXPECT_EQ(device.GetFormatCount(), std::int32_t(std::min<std::uint32_t>(record->FormatCount, 50)));
    EXPECT_EQ(device.GetSoundFormatCount(), std::int32_t(std::min<std::uint32_t>(record->SoundFormatCount, 50)));
    EXPECT_GT(device.GetFormatCount(), 0);
    for (int i = 0; i < device.GetFormatCount(); ++i) {
      kvshx::CMediaFormat format;
      ASSERT_TRUE(device.GetMediaFormat(i, format));
      EXPECT_EQ(format.formatCode, std::int32_t(record->Formats[i].FormatId));
      EXPECT_EQ(format.category, std::int32_t(record->Formats[i].Category));
      EXPECT_EQ(format.enabled, std::int32_t(record->Formats[i].Convertible));
      EXPECT_EQ(plat::WideToUtf8(std::u16string_view(format.extensions.data())), std::string(record->Formats[i].Extension));
    }
    // Kinds 1, 2 and 4 from size indexes 3, 2 and 1; the wallpaper from index 0.
    EXPECT_EQ(device.GetResolution(1), DriverRecordSize(*record, record->SizeIndexes[3]));
    EXPECT_EQ(device.GetResolution(2), DriverRecordSize(*record, record->SizeIndexes[2]));
    EXPECT_EQ(device.GetResolution(4), DriverRecordSize(*record, record->SizeIndexes[1]));
    EXPECT_EQ(device.GetWallpaperSize(), DriverRecordSize(*record, record->SizeIndexes[0]));
    EXPECT_EQ(device.GetDriverValue(), std::int32_t(record->ModelValue));

    // The snapshot holds what the record holds: every picture extension is found again.
    const kvshx::CDeviceCaps caps(&device);
    EXPECT_EQ(caps.FormatCount(), device.GetFormatCount());
    for (int i = 0; i < device.GetFormatCount(); ++i) {
      if (record->Formats[i].Category != 1) continue;
      const std::string list = record->Formats[i].Extension;
      const std::string first = list.substr(0, list.find(';'));
      kvshx::CFormatAnswer answer;
      EXPECT_TRUE(caps.GetFormatByExtension(plat::Utf8ToWide(first), answer)) << first;
    }
  }
}

TEST_F(DeviceDriverRecordsTest, IndexesOutsideTheTableAndSixtyFormats) {
  KvsErrorRecord error{};
  auto record = EmptyDriverRecord();
  ASSERT_TRUE(KvsGetDriverInfo(m_Session, KvsFindDriver(m_Session, "MARVO", "M09 GPRS", &error), record.get(), &error));
  struct IndexCase {
    std::uint32_t index;
    bool inside;
  };
  const IndexCase cases[] = {{0, true}, {record->SizeCount - 1, true}, {record->SizeCount, false}, {16, false},
                             {0xFFFFFFFFu, false}};
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.index);
    record->SizeIndexes[3] = c.index;
    kvshx::CDevice device;
    device.FillFromDriver(*record);
    const kvshx::CResolution expected =
        c.inside ? kvshx::CResolution{std::int32_t(record->SizeWidths[c.index]), std::int32_t(record->SizeHeights[c.index])}
                 : kvshx::CResolution{};
    EXPECT_EQ(device.GetResolution(1), expected);
  }
  record->FormatCount = 60;
  record->SoundFormatCount = 60;
  kvshx::CDevice device;
  device.FillFromDriver(*record);
  EXPECT_EQ(device.GetFormatCount(), 50);
  EXPECT_EQ(device.GetSoundFormatCount(), 50);
  kvshx::CMediaFormat format;
  EXPECT_TRUE(device.GetMediaFormat(49, format));
  EXPECT_FALSE(device.GetMediaFormat(50, format));
}

}  // namespace
