#pragma once
// CLogSink: one trace log of a program: a file in the temporary folder, a
// bounded queue of finished lines, one writer thread and, when asked for, a
// named pipe that offers the lines live to one viewer.
//
//   auto sink = nuvgprs::CLogSink::Start(nuvgprs::kRotatedLogFlags, path, {}, nuvgprs::kRotatedLogUnits);
//   nuvgprs::CLogClient app(0, sink.get());          // see LogClient.h
//   ...
//   app.WriteStatistics();                            // at exit, then
//   sink->Stop();                                     // after the channels are gone
//
// Lines come finished from the channels (CLogClient) through Enqueue, which
// only queues them: callers never wait for the disk or the pipe. The writer
// thread appends each line to the file (at most its first 1021 characters,
// then CR LF; no header, not flushed line by line) and writes it to the
// pipe's viewer whole, followed by one NUL byte. Lines reach file and pipe in
// the order they were posted. Before each line, when the file has reached
// the size limit (LogFileNames.h), it is moved to its backup name and a new
// file is started with that line. Stop writes every line still queued (those
// without the size check, so a log may end a little past its limit; the next
// run's first line rotates it), then closes file and pipe; the destructor
// stops a sink still running. The writer runs at the normal priority: callers
// never wait for it anyway, and a thread lowered on Linux could not be raised
// again for the last lines at Stop.
//
// Flags (LogSinkFlags.h) and defaults: without a path the file is the
// temporary folder's "NUVLog.rlg"; without a pipe name the pipe is
// "\\.\pipe\NUVLog". A sink with flags 0 is off (Enabled() false): channels
// build and queue nothing, though its writer thread still starts and stops.
//
// CloseFile and OpenFile let another program take the file (the diagnostic
// wizard zips it, the support mail attaches FilePath()): CloseFile first
// writes what is queued (as Flush does), then closes; lines posted while it
// is closed reach only the pipe. OpenFile reopens the current path (or a new
// one) for appending.
//
// Failure modes. The program always goes on; the log never stops it:
//   - the temporary folder can't be had, the file can't be opened, written
//     (a full disk) or rotated: from then on there is no file output (a
//     closed file is not retried until OpenFile succeeds), everything written
//     before stays whole, and the sink says so once through its failure
//     report (default: one line on standard error);
//   - the pipe can't be created: no pipe, said once the same way; a viewer
//     that goes away is dropped and the pipe offered again; pipe errors never
//     reach a caller;
//   - 1024 lines already queued: the new line is dropped and counted; the
//     statistics line shows the count;
//   - a line posted after Stop is ignored.
// The report function runs on the thread that met the failure (the writer,
// or the caller of Start or OpenFile), never under the sink's locks.
//
// Threads: every call may come from any thread. Enqueue holds the queue's lock
// only to link the line. The writer holds the file lock while it writes a
// batch; CloseFile and OpenFile wait for that batch, never for the queue.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogFile.h"
#include "connect/app/tracelog/LogQueue.h"
#include "connect/app/tracelog/LogSinkFlags.h"
#include "platform/ipc/NamedPipeServer.h"
#include "platform/sync/Thread.h"

namespace nuvgprs {

using LogStatistics = tracelog::LogStatistics;
using LogFailureReport = std::function<void(std::string_view message)>;

class CLogSink {
 public:
  static constexpr std::string_view kDefaultFileName = "NUVLog.rlg";
  static constexpr std::string_view kDefaultPipeName = "NUVLog";
  static constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
  // How long the writer waits for lines before it looks after the pipe.
  static constexpr std::uint32_t kPipeCheckMs = 3000;
  static constexpr std::size_t kPipeOutBuffer = 32768;

  // Starts the sink and its writer thread. `path` and `pipeName` may be
  // empty (the defaults above); `sizeUnits` 0 means no size limit; without
  // `report` failures are said on standard error.
  [[nodiscard]] static std::unique_ptr<CLogSink> Start(std::uint32_t flags, const std::filesystem::path& path,
                                                       std::string_view pipeName, std::uint32_t sizeUnits,
                                                       LogFailureReport report = {});
  ~CLogSink();
  CLogSink(const CLogSink&) = delete;
  CLogSink& operator=(const CLogSink&) = delete;

  [[nodiscard]] bool Enabled() const noexcept { return flags_ != 0; }

  // Queues one finished line (see above); called by the channels.
  void Enqueue(std::string line);

  void Stop();

  // Writes every line queued so far before it returns (the writer may be
  // busy with some of them meanwhile).
  void Flush() { Drain(true); }

  void CloseFile();
  // Writes what is queued to the file open until now, then opens the path
  // given (which becomes the current path) or the current one. False when
  // the file can't be opened (no file output then).
  [[nodiscard]] bool OpenFile(const std::filesystem::path& path = {});

  // The current log file's path (empty when none could be worked out).
  [[nodiscard]] std::filesystem::path FilePath() const;
  [[nodiscard]] bool IsFileOpen() const;
  // "\\.\pipe\<name>"; empty without the pipe flag.
  [[nodiscard]] const std::string& pipeName() const noexcept { return pipeName_; }
  [[nodiscard]] LogStatistics Statistics() const { return queue_.Statistics(); }
  [[nodiscard]] std::uint32_t flags() const noexcept { return flags_; }
  [[nodiscard]] std::uint64_t sizeLimit() const noexcept { return sizeLimit_; }

 private:
  CLogSink(std::uint32_t flags, std::uint32_t sizeUnits, LogFailureReport report);

  // Reports gathered under the file lock, said once it is released.
  using Reports = std::vector<std::string>;

  // The path itself, or the default one; nothing when the temporary folder
  // can't be had (said in `reports`).
  std::optional<std::filesystem::path> ResolvePathLocked(const std::filesystem::path& path, Reports& reports);
  void OpenAtStart(const std::filesystem::path& path, Reports& reports);
  void CreatePipe(std::string_view name, Reports& reports);
  void WriterBody(const plat::StopToken& stop);
  void Drain(bool sizeCheck);
  void WriteBatch(const std::vector<std::string>& batch, bool sizeCheck, Reports& reports);
  void FlushToFile(std::string& buffer, Reports& reports);
  void RotateLocked(Reports& reports);
  void FileFailedLocked(plat::ErrorCode error, std::string_view doing, Reports& reports);
  void Say(const Reports& reports) const;

  const std::uint32_t flags_;
  const std::uint64_t sizeLimit_;
  const LogFailureReport report_;
  tracelog::LogQueue queue_;

  mutable std::mutex fileMutex_;  // guards everything below but the thread
  tracelog::LogFile file_;
  bool fileFailureSaid_ = false;
  std::unique_ptr<plat::NamedPipeServer> pipe_;
  std::string pipeName_;

  std::atomic<bool> stopped_{false};
  plat::Thread writer_;
};

}  // namespace nuvgprs
