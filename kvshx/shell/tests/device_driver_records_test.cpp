// Phone records from the device library's own model drivers: each of the
// seventeen models' records, as KvsGetDriverInfo gives them, copied whole
// into a CDevice (formats, sounds, the resolution of each kind from an
// index checked against the model's sizes) and judged by a capability
// snapshot; how two models judge picture files by their own records; and a
// record with indexes outside the table and more formats than a phone
// record holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Small picture files of each kind the import wizard is offered.
class DeviceDriverRecordsPictures {
 public:
  DeviceDriverRecordsPictures() : folder_(std::filesystem::temp_directory_path() / ("drv_pictures_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    for (const char* kind : {"JPG", "PNG", "BMP"})
      EXPECT_TRUE(picture.save(QString::fromStdString(Path(kind)), kind)) << kind;
    // Qt writes no GIF: a one-pixel still GIF89a, byte for byte.
    static constexpr unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                             0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00,
                                             0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                             0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    std::ofstream(Path("GIF"), std::ios::binary).write(reinterpret_cast<const char*>(kGif), sizeof kGif);
  }
  ~DeviceDriverRecordsPictures() { std::filesystem::remove_all(folder_); }
  [[nodiscard]] std::string Path(const std::string& kind) const { return (folder_ / ("picture." + kind)).string(); }

 private:
  std::filesystem::path folder_;
};

// How each model judges a picture file by its own format records: a
// picture of a kind the model has a record for goes as it is, any other
// still picture is converted to the model's default kind (JPEG). M09 GPRS
// has neither a BMP nor a PNG nor a still GIF record, so all three are
// converted there; M10 GPRS, with all three records, takes them as they are.
TEST_F(DeviceDriverRecordsTest, EachModelJudgesPicturesByItsOwnRecords) {
  const DeviceDriverRecordsPictures pictures;
  struct PictureCase {
    const char* model;
    const char* kind;
    std::int32_t status;
    std::int32_t reason;
  };
  const PictureCase cases[] = {
      {"M09 GPRS", "JPG", kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"M09 GPRS", "PNG", kvshx::kFormatConvert, kvshx::kReasonMustConvert},
      {"M09 GPRS", "BMP", kvshx::kFormatConvert, kvshx::kReasonMustConvert},
      {"M09 GPRS", "GIF", kvshx::kFormatConvert, kvshx::kReasonMustConvert},
      {"M10 GPRS", "JPG", kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"M10 GPRS", "PNG", kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"M10 GPRS", "BMP", kvshx::kFormatAccepted, kvshx::kReasonNone},
      {"M10 GPRS", "GIF", kvshx::kFormatAccepted, kvshx::kReasonNone},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.kind);
    KvsErrorRecord error{};
    auto record = EmptyDriverRecord();
    ASSERT_TRUE(KvsGetDriverInfo(m_Session, KvsFindDriver(m_Session, "MARVO", c.model, &error), record.get(), &error));
    kvshx::CDevice device;
    device.FillFromDriver(*record);
    const kvshx::CDeviceCaps caps(&device);
    kvshx::CFormatAnswer answer;
    ASSERT_TRUE(caps.IsFormatSupported(plat::Utf8ToWide(pictures.Path(c.kind)), answer));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.reason, c.reason);
    EXPECT_EQ(answer.format.category, 1);
    // Converted or not, the picture goes to the phone as the model's default kind's extension.
    EXPECT_EQ(plat::WideToUtf8(std::u16string_view(answer.format.targetExtension.data())), ".JPG");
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
