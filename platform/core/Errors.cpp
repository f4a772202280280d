/*
 * Keeps one last-error number per thread and translates failures between errno values, the
 * platform's numbers and short English texts. The translations are plain switches that don't touch
 * the stored number, so a caller that wants a mapped errno remembered passes the result to
 * SetLastError itself. Each switch has a fallback for values it doesn't list.
 */
#include "platform/core/Errors.h"

#include <cerrno>

namespace plat {

namespace {
// Each thread starts at Success and sees only its own value, so no lock is needed.
thread_local ErrorCode t_lastError = err::Success;
}

ErrorCode LastError() noexcept { return t_lastError; }
void SetLastError(ErrorCode code) noexcept { t_lastError = code; }

// Several causes share a number, so the mapping can't be reversed: EACCES, EPERM and EROFS all
// become 5. An errno without a case becomes GenFailure (31), never Success.
ErrorCode ErrorFromErrno(int e) noexcept {
  switch (e) {
    case 0: return err::Success;
    case ENOENT: return err::FileNotFound;
    case ENOTDIR: return err::PathNotFound;
    case EMFILE: case ENFILE: return err::TooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: return err::AccessDenied;
    case EBADF: return err::InvalidHandle;
    case ENOMEM: return err::NotEnoughMemory;
    case EBUSY: return err::Busy;
    case EEXIST: return err::AlreadyExists;
    case EINVAL: return err::InvalidParameter;
    case EPIPE: return err::BrokenPipe;
    case ENOSPC: case EDQUOT: return err::DiskFull;
    case ENAMETOOLONG: return err::FilenameExcedRange;
    case ENOTEMPTY: return err::DirNotEmpty;
    case ETIMEDOUT: return err::Timeout;
    case ENXIO: case ENODEV: return err::DeviceNotConnected;
    case EIO: return err::GenFailure;
    // On Linux EAGAIN has the same value, so it lands here too.
    case EWOULDBLOCK: return err::NoData;
    case ECONNREFUSED: return err::PipeNotConnected;
    case ENOTSUP: return err::NotSupported;
    default: return err::GenFailure;
  }
}

// A code without a case keeps the initial text but still shows its number: 21 gives "error 21:
// unknown error".
std::string ErrorText(ErrorCode code) {
  const char* text = "unknown error";
  switch (code) {
    case err::Success: text = "success"; break;
    case err::FileNotFound: text = "not found"; break;
    case err::PathNotFound: text = "path not found"; break;
    case err::AccessDenied: text = "access denied"; break;
    case err::InvalidHandle: text = "invalid handle"; break;
    case err::NotEnoughMemory: text = "not enough memory"; break;
    case err::InvalidData: text = "invalid data"; break;
    case err::SharingViolation: text = "in use by another process"; break;
    case err::NotSupported: text = "not supported"; break;
    case err::FileExists: case err::AlreadyExists: text = "already exists"; break;
    case err::InvalidParameter: text = "invalid parameter"; break;
    case err::BrokenPipe: text = "broken pipe"; break;
    case err::DiskFull: text = "disk full"; break;
    case err::InsufficientBuffer: text = "buffer too small"; break;
    case err::DirNotEmpty: text = "folder not empty"; break;
    case err::Busy: text = "busy"; break;
    case err::MoreData: text = "more data"; break;
    case err::WaitTimeout: case err::Timeout: text = "timed out"; break;
    case err::NoMoreItems: text = "no more items"; break;
    case err::BadDbFormat: text = "database corrupt"; break;
    case err::RegistryIoFailed: text = "registry unreadable"; break;
    case err::DeviceNotConnected: text = "device not connected"; break;
    case err::GenFailure: text = "failure"; break;
    default: break;
  }
  return "error " + std::to_string(code) + ": " + text;
}

}  // namespace plat
