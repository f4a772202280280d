// The support archive's cost: seven 10 MB trace logs put into one archive
// at level 9, and the same with Python's zipfile (run as a process, its
// start included) for comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/zip/ZipArchive.h"

namespace {

// Trace-log-like lines: a stamp, a level and varied words.
const std::vector<std::filesystem::path>& ZipBenchLogs() {
  // Built on the first call and shared by both benchmarks, which call this ahead of their timed
  // loops, so writing the logs isn't measured.
  static std::vector<std::filesystem::path> files = [] {
    std::vector<std::filesystem::path> made;
    // The process id keeps two runs at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nuv-zip-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The fixed seed repeats the same sequence, so runs can be compared.
    std::mt19937 random(7);
    const char* words[] = {"WiFi", "Connection", "profile", "adapter", "AT+CGDCONT", "OK", "ERROR", "Searching",
                           "COM3", "TAPI", "line", "speed", "115200", "CSQ", "timer", "0xCAFEDECA"};
    for (int f = 0; f < 7; ++f) {
      const auto path = dir / ("log" + std::to_string(f) + ".rlg");
      std::ofstream out(path, std::ios::binary);
      std::size_t size = 0;
      char stamp[64];
      // Checked between lines, so a log ends on a whole line and exceeds 10 MiB by less than one
      // line.
      while (size < 10u * 1024 * 1024) {
        std::snprintf(stamp, sizeof stamp, "%08X-%04X-T2 ", static_cast<unsigned>(random()), static_cast<unsigned>(random() & 0xFFFF));
        std::string line = stamp;
        for (int w = 0; w < 8; ++w) line += std::string(words[random() % 16]) + " ";
        line += std::to_string(random() % 100000) + "\r\n";
        out << line;
        size += line.size();
      }
      made.push_back(path);
    }
    return made;
  }();
  return files;
}

void BM_ArchiveSevenTenMegabyteLogs(benchmark::State& state) {
  const auto& logs = ZipBenchLogs();
  const auto archive = logs.front().parent_path() / "ours.zip";
  for (auto _ : state) {
    // Without this, later iterations would replace entries in a full archive instead of filling a
    // new one.
    std::filesystem::remove(archive);
    std::string why;
    for (const auto& log : logs)
      if (plat::zip::AddFileToArchive(archive, log, 9, why) != 0) state.SkipWithError(why.c_str());
  }
  // The nominal size, 7 * 10 MiB = 73,400,320 bytes an iteration; the few bytes each log runs over
  // are left out.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 7 * 10 * 1024 * 1024);
}
BENCHMARK(BM_ArchiveSevenTenMegabyteLogs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Measures a whole process per iteration: the shell, the interpreter's start and the compression.
void BM_PythonZipfileSevenTenMegabyteLogs(benchmark::State& state) {
  const auto& logs = ZipBenchLogs();
  const auto archive = logs.front().parent_path() / "python.zip";
  // The \n are real line breaks inside the shell's double quotes, since Python allows no for
  // statement after a semicolon on one line. The first argument is the archive, the rest are the
  // logs.
  std::string command = "/usr/bin/python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', "
                        "zipfile.ZIP_DEFLATED, compresslevel=9)\nfor f in sys.argv[2:]: z.write(f)\nz.close()\" " +
                        archive.string();
  for (const auto& log : logs) command += " " + log.string();
  for (auto _ : state) {
    std::filesystem::remove(archive);
    if (std::system(command.c_str()) != 0) state.SkipWithError("python3 failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 7 * 10 * 1024 * 1024);
}
// Real time is needed here, because the work is done in a child process whose CPU time isn't
// counted as this one's.
BENCHMARK(BM_PythonZipfileSevenTenMegabyteLogs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
