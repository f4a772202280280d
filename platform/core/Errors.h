#pragma once
// Error numbers of the platform layer.
//
// The programs of the suite were specified against the Win32 error numbers
// (a missing registry value is 2, a port in use is 5, a short buffer is 234,
// the end of an enumeration is 259), and callers compare against those
// numbers, store them in records and show them in traces. The platform layer
// therefore reports the same numbers, under names of its own.
#include <cstdint>
#include <string>

namespace plat {

using ErrorCode = std::uint32_t;

namespace err {
inline constexpr ErrorCode Success = 0;
inline constexpr ErrorCode InvalidFunction = 1;
inline constexpr ErrorCode FileNotFound = 2;
inline constexpr ErrorCode PathNotFound = 3;
inline constexpr ErrorCode TooManyOpenFiles = 4;
inline constexpr ErrorCode AccessDenied = 5;
inline constexpr ErrorCode InvalidHandle = 6;
inline constexpr ErrorCode NotEnoughMemory = 8;
inline constexpr ErrorCode InvalidData = 13;
inline constexpr ErrorCode OutOfMemory = 14;
inline constexpr ErrorCode NotReady = 21;
inline constexpr ErrorCode WriteFault = 29;
inline constexpr ErrorCode ReadFault = 30;
inline constexpr ErrorCode GenFailure = 31;
inline constexpr ErrorCode SharingViolation = 32;
inline constexpr ErrorCode LockViolation = 33;
inline constexpr ErrorCode HandleEof = 38;
inline constexpr ErrorCode NotSupported = 50;
inline constexpr ErrorCode FileExists = 80;
inline constexpr ErrorCode InvalidParameter = 87;
inline constexpr ErrorCode BrokenPipe = 109;
inline constexpr ErrorCode DiskFull = 112;
inline constexpr ErrorCode InsufficientBuffer = 122;
inline constexpr ErrorCode InvalidName = 123;
inline constexpr ErrorCode ModNotFound = 126;
inline constexpr ErrorCode ProcNotFound = 127;
inline constexpr ErrorCode DirNotEmpty = 145;
inline constexpr ErrorCode BadPathname = 161;
inline constexpr ErrorCode Busy = 170;
inline constexpr ErrorCode AlreadyExists = 183;
inline constexpr ErrorCode BadExeFormat = 193;
inline constexpr ErrorCode FilenameExcedRange = 206;
inline constexpr ErrorCode PipeBusy = 231;
inline constexpr ErrorCode NoData = 232;
inline constexpr ErrorCode PipeNotConnected = 233;
inline constexpr ErrorCode MoreData = 234;
inline constexpr ErrorCode WaitTimeout = 258;
inline constexpr ErrorCode NoMoreItems = 259;
inline constexpr ErrorCode InvalidAddress = 487;
inline constexpr ErrorCode PipeConnected = 535;
inline constexpr ErrorCode OperationAborted = 995;
inline constexpr ErrorCode IoIncomplete = 996;
inline constexpr ErrorCode IoPending = 997;
inline constexpr ErrorCode NoAccess = 998;
inline constexpr ErrorCode BadDevice = 1200;
inline constexpr ErrorCode KeyDeleted = 1018;
inline constexpr ErrorCode BadDbFormat = 1009;       // the registry database is corrupt
inline constexpr ErrorCode RegistryIoFailed = 1016;  // the registry database can't be read or written
inline constexpr ErrorCode InvalidWindowHandle = 1400;
inline constexpr ErrorCode ClassAlreadyExists = 1410;
inline constexpr ErrorCode ClassDoesNotExist = 1411;
inline constexpr ErrorCode Timeout = 1460;
inline constexpr ErrorCode DeviceNotConnected = 1167;
}  // namespace err

// The calling thread's last error, as the platform calls that follow the
// "return a flag, then ask for the error" convention leave it.
[[nodiscard]] ErrorCode LastError() noexcept;
void SetLastError(ErrorCode code) noexcept;

// Maps an errno value of a failed system call to the nearest number above.
[[nodiscard]] ErrorCode ErrorFromErrno(int errnoValue) noexcept;

// A short English text for an error number, for traces ("error 5: access denied").
[[nodiscard]] std::string ErrorText(ErrorCode code);

}  // namespace plat
