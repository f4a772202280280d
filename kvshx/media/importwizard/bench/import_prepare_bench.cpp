// 100 photos of 3000 × 2000 pixels imported onto a 240 × 320 phone: the
// wizard's classification and preparation pass (work, source copy,
// transfer and preview files of each) against PIL resizing the same
// pictures to the same two sizes and saving them as JPEG at quality 90.
// Target: the wizard under 8 s and within 1.5 times PIL ("vs_pil"). And
// the same 100 photos from the drop to the wizard's list (dialog made,
// every photo classified and listed): target under 1 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/image/Encoders.h"
#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// The error checks below compare with this count, so a run that leaves out photos fails instead of
// looking fast.
constexpr int kPhotos = 100;
// The lookups answer to this name alone, so SetPhoneName must be given the same one.
constexpr char16_t kBenchPhone[] = u"Bench 240";

// Made on first use and shared by all three benchmarks, so the photos are generated once and the
// list, output and import folders lie side by side.
nuvtest::TempDir& BenchDir() {
  static nuvtest::TempDir dir("import-prepare-bench");
  return dir;
}

// Four different photos (noise over gradients, as a camera's), used in turn.
const std::vector<std::filesystem::path>& BenchPhotos() {
  // The initialiser runs once, on the first call. The fixed seed gives the same noise in each run,
  // which keeps timings comparable.
  static const std::vector<std::filesystem::path> photos = [] {
    std::vector<std::filesystem::path> files;
    std::mt19937 random(7);
    for (int p = 0; p < 4; ++p) {
      auto bitmap = plat::Bitmap::Create(3000, 2000, plat::PixelFormat::Rgb24);
      for (std::uint32_t y = 0; y < 2000; ++y) {
        std::uint8_t* row = bitmap->Row(y);
        for (std::uint32_t x = 0; x < 3000; ++x) {
          // The cast keeps the low eight bits, so bright pixels may wrap: in the green channel the
          // last row gives 255, and with noise of 23 the sum 278 is stored as 22. The shift of 300
          // per photo makes the four differ.
          row[x * 3] = std::uint8_t((x + y + 300u * p) * 255 / 5999 + random() % 24);
          row[x * 3 + 1] = std::uint8_t(y * 255 / 1999 + random() % 24);
          row[x * 3 + 2] = std::uint8_t(x * 255 / 2999 + random() % 24);
        }
      }
      files.push_back(BenchDir() / ("photo" + std::to_string(p) + ".jpg"));
      plat::SaveToFile(*bitmap, files.back(), "image/jpeg", {90});
    }
    return files;
  }();
  return photos;
}

// Builds the phone from a zeroed driver record, so fields not set here are 0. It has one screen
// size and one picture format, both 240 × 320, which makes the wizard shrink each photo of 3000 ×
// 2000.
std::unique_ptr<kvshx::CDevice> BenchPhone() {
  auto d = std::make_unique<KvsDrvInfoRecord>();
  std::memset(d.get(), 0, sizeof(KvsDrvInfoRecord));
  d->cbSize = sizeof(KvsDrvInfoRecord);
  d->SizeCount = 1;
  d->SizeWidths[0] = 240;
  d->SizeHeights[0] = 320;
  d->ModelValue = 30;
  d->FormatCount = 1;
  KvsFormatRecord& f = d->Formats[0];
  f.FormatId = 100;
  f.Category = 1;
  std::strcpy(f.Extension, ".JPG;.JPEG");
  f.MaxBytes = 2'000'000;  // the photos themselves must fit to be taken
  f.MaxWidth = 240;
  f.MaxHeight = 320;
  f.IsDefault = 1;
  f.Convertible = 1;
  auto device = std::make_unique<kvshx::CDevice>();
  device->FillFromDriver(*d);
  return device;
}

// The 100 photos as the drop target leaves them: "O" and "W" copies, one item each.
kvshx::CImportList BenchItems(const std::filesystem::path& folder) {
  // The target folder must be empty: copy_file without an overwrite option throws if the file is
  // already there. The benchmarks therefore clear it before each call.
  kvshx::CImportList list;
  for (int i = 0; i < kPhotos; ++i) {
    auto item = std::make_unique<kvshx::CImportItem>();
    char key[16];
    // Keys run from "001-5F00" for the first photo to "064-5F00" for the hundredth, so no two
    // items share a file name.
    std::snprintf(key, sizeof key, "%03X-%X", unsigned(i + 1), 0x5F00u);
    // Ends in a slash because the wizard joins folder and file name without adding one.
    item->m_szFolder = plat::Utf8ToWide(folder.string() + "/");
    item->m_szTitle = u"photo";
    item->m_szExtension = u".JPG";
    item->m_szKey = plat::Utf8ToWide(key);
    item->m_szSourceName = u"O" + item->m_szKey + u".JPG";
    item->m_szWorkName = u"W" + item->m_szKey + u".JPG";
    // The four photos take turns, so each is used 25 times.
    const auto& photo = BenchPhotos()[std::size_t(i % 4)];
    std::filesystem::copy_file(photo, folder / plat::WideToUtf8(item->m_szSourceName));
    std::filesystem::copy_file(photo, folder / plat::WideToUtf8(item->m_szWorkName));
    item->m_nFileSize = std::int32_t(std::filesystem::file_size(photo));
    list.push_back(std::move(item));
  }
  return list;
}

// Written by the PIL benchmark and read by the wizard's. It is registered first for that reason;
// while this is 0, no ratio is reported.
double g_pilSeconds = 0;

// Runs the comparison in a Python process, with the paths passed in a file. The script splits that
// file at white space, so the folder's path must hold none.
void BM_PilResizesAndSaves(benchmark::State& state) {
  std::string files;
  for (int i = 0; i < kPhotos; ++i) files += BenchPhotos()[std::size_t(i % 4)].string() + "\n";
  const auto list = BenchDir() / "list.txt";
  std::FILE* out = std::fopen(list.c_str(), "w");
  std::fputs(files.c_str(), out);
  std::fclose(out);
  for (auto _ : state) {
    const auto run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c",
         "import sys, time\nfrom PIL import Image\nd = sys.argv[2]\n"
         "names = open(sys.argv[1]).read().split()\nt = time.perf_counter()\n"
         "for i, n in enumerate(names):\n"
         "    im = Image.open(n)\n"
         "    w = im.resize((240, 160), Image.BILINEAR)\n"
         "    w.save(d + '/pil-W%d.jpg' % i, quality=90)\n"
         "    w.resize((240, 160), Image.BILINEAR).save(d + '/pil-M%d.jpg' % i, quality=90)\n"
         "print(time.perf_counter() - t)",
         list.string(), BenchDir().path().string()},
        BenchDir().path());
    if (run.exitCode != 0) {
      state.SkipWithError("PIL failed");
      return;
    }
    // The script prints its own measured time, which leaves out the start of Python and the import
    // of PIL.
    g_pilSeconds = std::stod(run.out);
    state.SetIterationTime(g_pilSeconds);
  }
}
// Manual time makes the value given to SetIterationTime count, not the time spent around the child
// process.
BENCHMARK(BM_PilResizesAndSaves)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Runs the pass without a dialog: classification through Initialise, then one posted message for
// each photo, dispatched by the loop below. Clearing the folder and copying the photos happen
// before the clock starts.
void BM_WizardPreparesHundredPhotos(benchmark::State& state) {
  const std::unique_ptr<kvshx::CDevice> phone = BenchPhone();
  // The lambda refers to the local `phone`, so the lookup is replaced with an empty one before
  // this function returns.
  kvshx::SetDeviceLookup([&phone](std::u16string_view name) -> const kvshx::CDevice* {
    return name == kBenchPhone ? phone.get() : nullptr;
  });
  const std::filesystem::path folder = BenchDir() / "temp";
  int prepared = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    kvshx::CImportList list = BenchItems(folder);
    const auto start = std::chrono::steady_clock::now();
    kvshx::CDropWizard wizard;
    wizard.SetUi(nullptr);
    wizard.SetImportList(&list);
    wizard.SetPhoneName(kBenchPhone);
    (void)wizard.Initialise();
    wizard.StartPreparation();
    // Ends when the pass closes the wizard, or when no message is left; a pass that stops early
    // thus cannot hang the loop and is caught by the count below.
    while (!wizard.IsClosed() && plat::DispatchPendingMessages().dispatched > 0) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    prepared = 0;
    for (const auto& item : list) prepared += item->m_bPrepared;
    // Leaves by break and not by return, so the lookup is still reset after the loop.
    if (prepared != kPhotos) {
      state.SkipWithError("not every photo was prepared");
      break;
    }
    // 1.5 or less meets the target: 6 s against 4 s for PIL gives exactly 1.5.
    if (g_pilSeconds > 0) state.counters["vs_pil"] = seconds / g_pilSeconds;
  }
  state.counters["prepared"] = prepared;
  kvshx::SetDeviceLookup({});
}
BENCHMARK(BM_WizardPreparesHundredPhotos)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

// From the drop to the wizard's list: the dialog made, the 100 photos
// classified against the phone and listed with their states. Target: under 1 s.
void BM_WizardListsHundredDroppedPhotos(benchmark::State& state) {
  // The application object and the dialog templates must be there before Show makes the dialog.
  plat::ui::EnsureQtApplication();
  kvshx::RegisterImportWizardTemplates();
  const std::unique_ptr<kvshx::CDevice> phone = BenchPhone();
  kvshx::SetDeviceLookup([&phone](std::u16string_view name) -> const kvshx::CDevice* {
    return name == kBenchPhone ? phone.get() : nullptr;
  });
  const std::filesystem::path folder = BenchDir() / "drop";
  int listed = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    kvshx::CImportList list = BenchItems(folder);
    // Started after the items are made, so only the dialog, the classification and the listing are
    // timed.
    const auto start = std::chrono::steady_clock::now();
    kvshx::CDropWizard wizard;
    wizard.SetUi(nullptr);
    wizard.SetImportList(&list);
    wizard.SetPhoneName(kBenchPhone);
    const kvshx::NSWindowHandle dialog = wizard.Show({});
    // Handles the messages already waiting, so work the dialog has posted to itself is part of the
    // measured time.
    plat::ui::PumpWaitingMessages();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    // Without a dialog the count is 0, which the next test reports as an error.
    listed = dialog ? kvshx::NSListViewGetItemCount(dialog, kvshx::IDC_DW_LIST) : 0;
    // Checks both the rows in the list and the accepted items, since a photo could be listed and
    // still be refused.
    if (listed != kPhotos || wizard.AcceptedCount() != kPhotos) {
      state.SkipWithError("not every photo was listed and accepted");
      break;
    }
  }
  state.counters["listed"] = listed;
  kvshx::SetDeviceLookup({});
}
// Shown in milliseconds, so the target of 1 s reads as 1000.
BENCHMARK(BM_WizardListsHundredDroppedPhotos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

NUV_BENCHMARK_MAIN();
