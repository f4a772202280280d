#pragma once
// What the import wizard's tests share: the application context with its
// own texts and the real media engines, a detected phone made from a model
// driver's record, files copied into a cache temporary folder as the drop
// target copies them, a recording stand-in for the boxes, and PIL and
// ffprobe reading what the wizard wrote.
#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kvshx/media/engine/AppMediaEngines.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/tests/DriverRecordFixtures.h"
#include "platform/messages/Messages.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Unicode.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace importtest {

inline constexpr char16_t kPhone[] = u"Mon V600";

// Where the tests' screenshots go.
inline std::filesystem::path Shot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

struct Shown {
  std::u16string text;
  unsigned icon = 0;
};

// Records the boxes; the DirectX note answers with `noteChecked`.
struct UiRecord {
  std::vector<Shown> messages;
  int notes = 0;
  bool noteChecked = true;
  int waitRange = -1;
  int waitSteps = 0;
  bool waitClosed = false;
  // Called at each step of the pass, before the file is prepared.
  std::function<void()> onStep;
};

class RecordingUi final : public kvshx::IDropWizardUi {
 public:
  explicit RecordingUi(UiRecord& record) : record_(record) {}
  void ShowMessage(std::u16string_view text, unsigned icon) override {
    record_.messages.push_back({std::u16string(text), icon});
  }
  bool ShowDirectXNote(std::u16string_view) override {
    ++record_.notes;
    return record_.noteChecked;
  }
  void OpenWaitDialog(int range) override { record_.waitRange = range; }
  void StepWaitDialog() override {
    ++record_.waitSteps;
    if (record_.onStep) record_.onStep();
  }
  void CloseWaitDialog() override { record_.waitClosed = true; }

 private:
  UiRecord& record_;
};

// A format record whose first sound codec is the record's own.
inline void SetFormat(KvsFormatRecord& f, std::uint32_t id, std::uint32_t category, const char* extensions,
                      std::uint32_t maxBytes, std::uint32_t maxWidth, std::uint32_t maxHeight, std::uint32_t isDefault,
                      std::uint32_t ownCodec = 0, std::uint32_t imageCodec = 0) {
  shelltest::SetDriverFormat(f, id, category, extensions, maxBytes, maxWidth, maxHeight, imageCodec, isDefault);
  if (ownCodec != 0) {
    f.AudioCodecs[0] = ownCodec;
    f.AudioCodecCount = 1;
  }
}

// A phone taking JPEG (default, 1280 × 960), PNG, still GIF, WAV in PCM at
// 11025 Hz 8 bits mono and 8000 Hz 16 bits mono, and 3GP by size alone;
// its second picture size is 240 × 320.
inline std::unique_ptr<KvsDrvInfoRecord> PhoneRecord() {
  auto d = std::make_unique<KvsDrvInfoRecord>();
  std::memset(d.get(), 0, sizeof(KvsDrvInfoRecord));
  d->cbSize = sizeof(KvsDrvInfoRecord);
  d->SizeCount = 3;
  const std::uint32_t widths[] = {1280, 240, 176};
  const std::uint32_t heights[] = {960, 320, 220};
  for (int i = 0; i < 3; ++i) {
    d->SizeWidths[i] = widths[i];
    d->SizeHeights[i] = heights[i];
  }
  d->SizeIndexes[0] = 2;  // wallpaper
  d->SizeIndexes[1] = 2;  // kind 4
  d->SizeIndexes[2] = 1;  // kind 2: the preview
  d->SizeIndexes[3] = 0;  // kind 1: the work picture
  d->SoundFormatCount = 2;
  d->SoundFormats[0] = KvsSoundFormat{26, 1, 1, 0};
  d->SoundFormats[1] = KvsSoundFormat{26, 0, 2, 0};
  d->ModelValue = 12;
  d->FormatCount = 5;
  SetFormat(d->Formats[0], 100, 1, ".JPG", 200000, 1280, 960, 1);
  SetFormat(d->Formats[1], 103, 1, ".PNG", 200000, 1280, 960, 0);
  SetFormat(d->Formats[2], 104, 1, ".GIF", 200000, 1280, 960, 0, 0, 203);
  SetFormat(d->Formats[3], 20, 2, ".WAV", 2000000, 0, 0, 1, 26);
  SetFormat(d->Formats[4], 12, 8, ".3GP", 300000, 0, 0, 1, 0, 36);
  return d;
}

class ImportWizardTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    root_.emplace();
    own_ = kvshx::CResourceModule::LoadOwn();
    ASSERT_NE(own_, nullptr);
    app_ = kvshx::CAppDatas::GetInstance();
    app_->SetModuleInstance(own_.get());  // its pictures, as the module's start gives them
    app_->SetResourceModule(own_.get());
    app_->SetMediaEngineFactory(kvshx::MakeMediaEngineFactory());
    app_->InitDirectX();
    ASSERT_NE(kvshx::AppMediaConverter(), nullptr);
    UsePhone(*PhoneRecord());
    kvshx::SetDeviceLookup([this](std::u16string_view name) -> const kvshx::CDevice* {
      return name == kPhone && phone_ ? phone_.get() : nullptr;
    });
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(outside_);
    std::ofstream(outside_ / "keep.txt") << "not the cache's";
  }
  void TearDown() override {
    wizard_.reset();
    kvshx::SetDeviceLookup({});
    kvshx::CAppDatas::DeleteInstance();
    own_.reset();
    root_.reset();
    VirtualTimeTest::TearDown();
  }

  void UsePhone(const KvsDrvInfoRecord& record) {
    phone_ = std::make_unique<kvshx::CDevice>();
    phone_->FillFromDriver(record);
  }

  // Another phone and an empty list and folder: the next import starts anew.
  void StartOverWith(const KvsDrvInfoRecord& record) {
    UsePhone(record);
    list_.clear();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }

  // The file copied as the drop target copies it: "O" and "W" + key + extension.
  kvshx::CImportItem& AddFile(const std::filesystem::path& file) {
    auto item = std::make_unique<kvshx::CImportItem>();
    char key[16];
    std::snprintf(key, sizeof key, "%03X-%X", unsigned(++counter_), 0x43591C2Au);
    const std::string extension = plat::WideToUtf8(plat::WideUpper(plat::Utf8ToWide(file.extension().string())));
    item->m_szFolder = plat::Utf8ToWide(folder_.string() + "/");
    item->m_szTitle = plat::Utf8ToWide(file.stem().string());
    item->m_szExtension = plat::Utf8ToWide(extension);
    item->m_szKey = plat::Utf8ToWide(key);
    item->m_szSourceName = u"O" + item->m_szKey + item->m_szExtension;
    item->m_szWorkName = u"W" + item->m_szKey + item->m_szExtension;
    std::filesystem::copy_file(file, folder_ / plat::WideToUtf8(item->m_szSourceName));
    std::filesystem::copy_file(file, folder_ / plat::WideToUtf8(item->m_szWorkName));
    item->m_nFileSize = std::int32_t(std::filesystem::file_size(file));
    list_.push_back(std::move(item));
    return *list_.back();
  }

  kvshx::CDropWizard& Classify() {
    wizard_ = std::make_unique<kvshx::CDropWizard>();
    wizard_->SetUi(std::make_unique<RecordingUi>(ui_));
    wizard_->SetImportList(&list_);
    wizard_->SetPhoneName(kPhone);
    wizard_->SetCloseHandler([this](int code) { closeCodes_.push_back(code); });
    EXPECT_EQ(wizard_->Initialise(), 1);
    return *wizard_;
  }

  // "Ajouter tout": the pass runs through the posted messages to its end.
  void Prepare() {
    wizard_->StartPreparation();
    for (int round = 0; round < 100000 && !wizard_->IsClosed(); ++round) {
      if (plat::DispatchPendingMessages().dispatched == 0 && !wizard_->IsClosed()) break;
    }
    ASSERT_TRUE(wizard_->IsClosed());
  }

  [[nodiscard]] std::filesystem::path InFolder(const std::u16string& name) const {
    return folder_ / plat::WideToUtf8(name);
  }
  [[nodiscard]] std::filesystem::path FileOf(const kvshx::CImportItem& item, char16_t letter) const {
    return InFolder(std::u16string(1, letter) + item.m_szKey + item.m_szExtension);
  }

  // Python's imaging library on a picture: "W H dpiX dpiY mode colours format",
  // colours counted for palette pictures only (-1 for the others): counting a
  // true-colour picture's costs PIL seconds whatever its size.
  [[nodiscard]] std::string Pil(const std::filesystem::path& file) const {
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nd = im.info.get('dpi', (0, 0))\n"
        "c = im.getcolors(256) if im.mode == 'P' else None\n"
        "print(im.size[0], im.size[1], round(float(d[0])), round(float(d[1])), im.mode, len(c) if c else -1, "
        "im.format)\n";
    auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string()}, dir_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
    return run.out;
  }

  // A picture PIL draws: a gradient of `width` × `height`, saved with `options`.
  void MakePicture(const std::filesystem::path& file, int width, int height, const std::string& options = "") const {
    const std::string script =
        "import sys\nfrom PIL import Image\nw, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "im = Image.linear_gradient('L').resize((w, h)).convert('RGB')\n"
        "im.save(sys.argv[1]" + options + ")\n";
    const auto run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c", script, file.string(), std::to_string(width), std::to_string(height)}, dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  // A mono sine tone.
  void MakeTone(const std::filesystem::path& file, int rate, int bits, double seconds) const {
    mediaobjecttest::MakeTone(file, rate, bits, 1, seconds, dir_.path());
  }

  // "codec rate channels bits" of the first audio stream.
  [[nodiscard]] std::string Probe(const std::filesystem::path& file) const {
    std::string out =
        mediaobjecttest::ProbeField(file, "codec_name,sample_rate,channels,bits_per_sample", dir_.path());
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
  }

  [[nodiscard]] std::u16string Text(std::uint32_t id) const { return own_->StringOrEmpty(id); }

  std::optional<nuvtest::ScopedDataRoot> root_;
  nuvtest::TempDir dir_{"import-wizard"};
  std::filesystem::path folder_ = dir_ / "cache" / "temp";
  std::filesystem::path outside_ = dir_ / "cache" / "mine";
  std::unique_ptr<kvshx::CResourceModule> own_;
  kvshx::CAppDatas* app_ = nullptr;
  std::unique_ptr<kvshx::CDevice> phone_;
  kvshx::CImportList list_;
  unsigned counter_ = 0;
  UiRecord ui_;
  std::vector<int> closeCodes_;
  std::unique_ptr<kvshx::CDropWizard> wizard_;
};

}  // namespace importtest
