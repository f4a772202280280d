/*
 * Moves finished lines from the tracing threads through the queue to a log file and a named pipe.
 * Start sets up the outputs and the writer thread, WriterBody drains the queue in batches, and
 * Stop joins the thread before it drains what is left. The lock fileMutex_ covers the file, the
 * pipe and the flag that limits file failures to one message; methods ending in Locked expect it
 * to be held. Messages are gathered in a list under that lock and said after its release, so the
 * report function never runs with it held.
 */
#include "connect/app/tracelog/LogSink.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>

#include "connect/app/tracelog/LogFileNames.h"
#include "connect/app/tracelog/LogLineFormat.h"
#include "platform/clock/Clock.h"
#include "platform/files/Locations.h"
#include "platform/sync/Wait.h"
#include "platform/text/Format.h"

namespace nuvgprs {

namespace {

// The writer hands the file its lines in chunks of about this size.
constexpr std::size_t kFlushBytes = 64 * 1024;

void SayOnStandardError(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace

CLogSink::CLogSink(std::uint32_t flags, std::uint32_t sizeUnits, LogFailureReport report)
    : flags_(flags), sizeLimit_(tracelog::SizeLimitBytes(flags, sizeUnits)), report_(std::move(report)) {}

std::unique_ptr<CLogSink> CLogSink::Start(std::uint32_t flags, const std::filesystem::path& path,
                                          std::string_view pipeName, std::uint32_t sizeUnits,
                                          LogFailureReport report) {
  std::unique_ptr<CLogSink> sink(new CLogSink(flags, sizeUnits, std::move(report)));
  Reports reports;
  {
    const std::lock_guard lock(sink->fileMutex_);
    if ((flags & kLogFlagFile) != 0) sink->OpenAtStart(path, reports);
    if ((flags & kLogFlagPipe) != 0) sink->CreatePipe(pipeName, reports);
  }
  CLogSink* const self = sink.get();
  // The thread gets a bare pointer; this holds because the destructor calls Stop, which joins the
  // thread before the members go.
  if (!sink->writer_.Start([self](plat::StopToken stop) { self->WriterBody(stop); }, "trace log writer")) {
    // Lines then wait in the bounded queue and are written when the log stops.
    reports.push_back("Trace log: its writer thread can't be started; lines are written when the log stops.");
  }
  sink->Say(reports);
  return sink;
}

CLogSink::~CLogSink() { Stop(); }

std::optional<std::filesystem::path> CLogSink::ResolvePathLocked(const std::filesystem::path& path,
                                                                 Reports& reports) {
  if (!path.empty()) return path;
  try {
    return plat::LocationPath(plat::Location::Temp) / kDefaultFileName;
  } catch (const std::exception& e) {
    // The flag is shared with FileFailedLocked, so a lost log is reported once, until OpenFile
    // succeeds and clears it.
    if (!fileFailureSaid_) {
      fileFailureSaid_ = true;
      reports.push_back(plat::Format("Trace log: the temporary folder can't be used (%s); the program goes on "
                                     "without its log file.",
                                     e.what()));
    }
    return std::nullopt;
  }
}

void CLogSink::OpenAtStart(const std::filesystem::path& path, Reports& reports) {
  const auto target = ResolvePathLocked(path, reports);
  if (!target) return;
  if (const plat::ErrorCode error = file_.Open(*target); error != plat::err::Success) {
    FileFailedLocked(error, "opened", reports);
    return;
  }
  // An empty log is left in place: with a single backup, rotating it would replace the last backup
  // with an empty file.
  if ((flags_ & kLogFlagRotateAtStart) != 0 && file_.size() > 0) RotateLocked(reports);
}

void CLogSink::CreatePipe(std::string_view name, Reports& reports) {
  pipeName_ = std::string(kPipePrefix) + std::string(name.empty() ? kDefaultPipeName : name);
  pipe_ = plat::NamedPipeServer::Create(pipeName_, plat::NamedPipeServer::Options{1, kPipeOutBuffer});
  if (!pipe_) {
    reports.push_back(plat::Format("Trace log pipe \"%s\" can't be offered (%s); live viewing is off.", pipeName_,
                                   plat::ErrorText(plat::LastError())));
  }
}

void CLogSink::Enqueue(std::string line) {
  if (stopped_.load(std::memory_order_relaxed)) return;
  (void)queue_.Push(std::move(line));
}

void CLogSink::WriterBody(const plat::StopToken& stop) {
  for (;;) {
    // Draining comes before the stop test, so lines posted before the first wait are written too;
    // what arrives after a stop request is left to Stop.
    Drain(true);
    if (stop.StopRequested()) return;
    const plat::WaitResult woke = plat::WaitAny({&stop.StopEvent(), &queue_.pendingEvent()}, kPipeCheckMs);
    if (woke == plat::kWaitObject0) return;
    // While no lines come, nothing is written to the pipe, so it is serviced here after each
    // kPipeCheckMs of quiet.
    if (woke == plat::kWaitTimeout) {
      const std::lock_guard lock(fileMutex_);
      if (pipe_) (void)pipe_->Service();
    }
  }
}

void CLogSink::Drain(bool sizeCheck) {
  std::vector<std::string> batch;
  for (;;) {
    Reports reports;
    {
      const std::lock_guard lock(fileMutex_);
      // Taking and writing under one lock keeps the order of the lines when
      // CloseFile drains at the same time as the writer.
      if (!queue_.TakeAll(batch)) return;
      WriteBatch(batch, sizeCheck, reports);
    }
    batch.clear();
    Say(reports);
  }
}

void CLogSink::WriteBatch(const std::vector<std::string>& batch, bool sizeCheck, Reports& reports) {
  const bool limited = sizeCheck && (flags_ & kLogFlagFile) != 0 && sizeLimit_ != 0;
  std::string buffer;
  for (const std::string& line : batch) {
    // The bytes still in the buffer count as written. The limit is tested before a line is added,
    // so a file may pass it by one line: with a limit of 2096128, a total of 2096100 still takes a
    // line of 200 characters and its CR LF, giving 2096302, and the next line rotates.
    if (limited && file_.IsOpen() && file_.size() + buffer.size() >= sizeLimit_) {
      FlushToFile(buffer, reports);
      // The flush keeps earlier lines in the old file; if it failed, it has closed the file and
      // there is nothing to rotate.
      if (file_.IsOpen()) RotateLocked(reports);
    }
    if (file_.IsOpen()) {
      // 1021 characters and CR LF make 1023 bytes; the pipe below gets the line uncut.
      buffer.append(line, 0, std::min(line.size(), tracelog::kMaxFileLine));
      buffer += "\r\n";
      if (buffer.size() >= kFlushBytes) FlushToFile(buffer, reports);
    }
    // The string's own terminator is the NUL that ends a line on the pipe.
    if (pipe_) (void)pipe_->Write(std::as_bytes(std::span(line.c_str(), line.size() + 1)));
  }
  FlushToFile(buffer, reports);
}

void CLogSink::FlushToFile(std::string& buffer, Reports& reports) {
  if (buffer.empty()) return;
  if (file_.IsOpen()) {
    if (const plat::ErrorCode error = file_.Append(buffer); error != plat::err::Success) {
      FileFailedLocked(error, "written", reports);
    }
  }
  // Cleared after a failure too: these lines are given up for the file, not tried again.
  buffer.clear();
}

void CLogSink::RotateLocked(Reports& reports) {
  const std::filesystem::path backup =
      tracelog::BackupPath(file_.path(), (flags_ & kLogFlagSingleBackup) != 0, plat::LocalNow());
  if (const plat::ErrorCode error = file_.Rotate(backup); error != plat::err::Success) {
    FileFailedLocked(error, plat::Format("rotated to \"%s\"", backup.string()), reports);
  }
}

void CLogSink::FileFailedLocked(plat::ErrorCode error, std::string_view doing, Reports& reports) {
  // Append or Rotate may have closed the file already; closing twice does no harm, and the path is
  // kept for the message.
  file_.Close();
  if (fileFailureSaid_) return;
  fileFailureSaid_ = true;
  reports.push_back(plat::Format("Trace log \"%s\" can't be %s (%s); the program goes on without its log file.",
                                 file_.path().string(), doing, plat::ErrorText(error)));
}

void CLogSink::Say(const Reports& reports) const {
  for (const std::string& message : reports) {
    if (report_) {
      report_(message);
    } else {
      SayOnStandardError(message);
    }
  }
}

void CLogSink::Stop() {
  // The exchange lets one caller in; another returns at once, even while the first is still
  // draining.
  if (stopped_.exchange(true)) return;
  if (writer_.Started()) {
    writer_.RequestStop();
    (void)writer_.Join();
  }
  // Writes what came after the writer's last round, or all that waits if the thread never started.
  // Without the size check the last lines don't set off a rotation.
  Drain(false);
  const std::lock_guard lock(fileMutex_);
  file_.Close();
  if (pipe_) {
    (void)pipe_->Service();  // hands a slow viewer the rest of its last line
    pipe_.reset();
  }
}

void CLogSink::CloseFile() {
  Flush();
  const std::lock_guard lock(fileMutex_);
  // The path stays, so OpenFile with an empty path opens the same file again.
  file_.Close();
}

bool CLogSink::OpenFile(const std::filesystem::path& path) {
  // What was posted before belongs to the file open until now (or to the
  // pipe alone while none was).
  Flush();
  Reports reports;
  bool opened = false;
  {
    const std::lock_guard lock(fileMutex_);
    const auto target = ResolvePathLocked(path.empty() ? file_.path() : path, reports);
    if (target) {
      // Open closes the current file first, so a failure here leaves the sink with no file rather
      // than with the old one.
      const plat::ErrorCode error = file_.Open(*target);
      opened = error == plat::err::Success;
      if (opened) {
        fileFailureSaid_ = false;
      } else {
        FileFailedLocked(error, "opened", reports);
      }
    }
  }
  Say(reports);
  return opened;
}

std::filesystem::path CLogSink::FilePath() const {
  const std::lock_guard lock(fileMutex_);
  return file_.path();
}

bool CLogSink::IsFileOpen() const {
  const std::lock_guard lock(fileMutex_);
  return file_.IsOpen();
}

}  // namespace nuvgprs
