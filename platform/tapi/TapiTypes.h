#pragma once
// The numbers and records of the telephony line interface (TAPI 2.x): error
// codes, messages, call and device states, bearer and media modes, and the
// variable-size records whose total, needed and used sizes let a caller grow
// its buffer until an answer fits (a call that finds the record too small
// still succeeds, with neededSize above totalSize).
#include <cstdint>

namespace plat::tapi {

using HLineApp = std::uint32_t;
using HLine = std::uint32_t;
using HCall = std::uint32_t;
// 0 for success, a positive request id for a call that completes with a
// LINE_REPLY, or one of the negative error codes below.
using LineResult = std::int32_t;

constexpr LineResult LineError(std::uint32_t code) { return static_cast<LineResult>(code); }
inline constexpr LineResult kLineErrAllocated = LineError(0x80000001);
inline constexpr LineResult kLineErrBadDeviceId = LineError(0x80000002);
inline constexpr LineResult kLineErrIncompatibleApiVersion = LineError(0x8000000C);
inline constexpr LineResult kLineErrInUse = LineError(0x8000000F);
inline constexpr LineResult kLineErrInvalAppHandle = LineError(0x80000014);
inline constexpr LineResult kLineErrInvalBearerMode = LineError(0x80000016);
inline constexpr LineResult kLineErrInvalCallHandle = LineError(0x80000018);
inline constexpr LineResult kLineErrInvalCallSelect = LineError(0x8000001B);
inline constexpr LineResult kLineErrInvalCallState = LineError(0x8000001C);
inline constexpr LineResult kLineErrInvalDeviceClass = LineError(0x80000023);
inline constexpr LineResult kLineErrInvalLineHandle = LineError(0x8000002B);
inline constexpr LineResult kLineErrInvalMediaMode = LineError(0x8000002F);
inline constexpr LineResult kLineErrInvalParam = LineError(0x80000032);
inline constexpr LineResult kLineErrInvalPointer = LineError(0x80000035);
inline constexpr LineResult kLineErrInvalPrivSelect = LineError(0x80000036);
inline constexpr LineResult kLineErrNoDevice = LineError(0x80000042);
inline constexpr LineResult kLineErrNoDriver = LineError(0x80000043);
inline constexpr LineResult kLineErrNoMem = LineError(0x80000044);
inline constexpr LineResult kLineErrOperationFailed = LineError(0x80000048);
inline constexpr LineResult kLineErrOperationUnavail = LineError(0x80000049);
inline constexpr LineResult kLineErrResourceUnavail = LineError(0x8000004B);
inline constexpr LineResult kLineErrStructureTooSmall = LineError(0x8000004D);
inline constexpr LineResult kLineErrUninitialized = LineError(0x80000050);
inline constexpr LineResult kLineErrReinit = LineError(0x80000052);

// Messages.
inline constexpr std::uint32_t kLineCallInfo = 1;
inline constexpr std::uint32_t kLineCallState = 2;
inline constexpr std::uint32_t kLineClose = 3;
inline constexpr std::uint32_t kLineLineDevState = 8;
inline constexpr std::uint32_t kLineReply = 12;
inline constexpr std::uint32_t kLineCreate = 19;
inline constexpr std::uint32_t kLineAppNewCall = 23;

// Call states.
inline constexpr std::uint32_t kCallStateIdle = 0x1;
inline constexpr std::uint32_t kCallStateOffering = 0x2;
inline constexpr std::uint32_t kCallStateAccepted = 0x4;
inline constexpr std::uint32_t kCallStateDialTone = 0x8;
inline constexpr std::uint32_t kCallStateDialing = 0x10;
inline constexpr std::uint32_t kCallStateRingBack = 0x20;
inline constexpr std::uint32_t kCallStateBusy = 0x40;
inline constexpr std::uint32_t kCallStateConnected = 0x100;
inline constexpr std::uint32_t kCallStateProceeding = 0x200;
inline constexpr std::uint32_t kCallStateDisconnected = 0x4000;
inline constexpr std::uint32_t kCallStateUnknown = 0x8000;
inline constexpr std::uint32_t kDisconnectNormal = 0x1;
inline constexpr std::uint32_t kDisconnectUnavail = 0x1000;
inline constexpr std::uint32_t kOfferingActive = 0x1;

// Call information and line device states.
inline constexpr std::uint32_t kCallInfoStateBearerMode = 0x4;
inline constexpr std::uint32_t kDevStateOther = 0x1;
inline constexpr std::uint32_t kDevStateRinging = 0x2;
inline constexpr std::uint32_t kDevStateOpen = 0x200;
inline constexpr std::uint32_t kDevStateClose = 0x400;

// Bearer modes.
inline constexpr std::uint32_t kBearerVoice = 0x1;
inline constexpr std::uint32_t kBearerSpeech = 0x2;
inline constexpr std::uint32_t kBearerMultiUse = 0x4;
inline constexpr std::uint32_t kBearerData = 0x8;
inline constexpr std::uint32_t kBearerAltSpeechData = 0x10;
inline constexpr std::uint32_t kBearerNonCallSignaling = 0x20;
inline constexpr std::uint32_t kBearerPassThrough = 0x40;
inline constexpr std::uint32_t kBearerRestrictedData = 0x80;

// Media modes.
inline constexpr std::uint32_t kMediaUnknown = 0x2;
inline constexpr std::uint32_t kMediaInteractiveVoice = 0x4;
inline constexpr std::uint32_t kMediaAutomatedVoice = 0x8;
inline constexpr std::uint32_t kMediaDataModem = 0x10;
inline constexpr std::uint32_t kMediaG3Fax = 0x20;
inline constexpr std::uint32_t kMediaTdd = 0x40;
inline constexpr std::uint32_t kMediaG4Fax = 0x80;
inline constexpr std::uint32_t kMediaDigitalData = 0x100;
inline constexpr std::uint32_t kMediaTeletex = 0x200;
inline constexpr std::uint32_t kMediaVideotex = 0x400;
inline constexpr std::uint32_t kMediaTelex = 0x800;
inline constexpr std::uint32_t kMediaMixed = 0x1000;
inline constexpr std::uint32_t kMediaAdsi = 0x2000;
inline constexpr std::uint32_t kMediaVoiceView = 0x4000;
inline constexpr std::uint32_t kMediaVideo = 0x8000;

// Privileges, call selection, initialisation options, string formats.
inline constexpr std::uint32_t kPrivilegeNone = 0x1;
inline constexpr std::uint32_t kPrivilegeMonitor = 0x2;
inline constexpr std::uint32_t kPrivilegeOwner = 0x4;
inline constexpr std::uint32_t kSelectLine = 0x1;
inline constexpr std::uint32_t kSelectAddress = 0x2;
inline constexpr std::uint32_t kSelectCall = 0x4;
inline constexpr std::uint32_t kInitUseHiddenWindow = 1;
inline constexpr std::uint32_t kInitUseEvent = 2;
inline constexpr std::uint32_t kStringFormatAscii = 1;
inline constexpr std::uint32_t kStringFormatBinary = 4;

inline constexpr std::uint32_t kInvalidCommHandle = 0xFFFFFFFFu;

// The head every variable-size record starts with.
struct VarRecordHead {
  std::uint32_t totalSize;
  std::uint32_t neededSize;
  std::uint32_t usedSize;
};

struct LineInitializeExParams {
  std::uint32_t totalSize;
  std::uint32_t neededSize;
  std::uint32_t usedSize;
  std::uint32_t options;
  std::uintptr_t eventHandle;  // a plat::Waitable*, set by lineInitializeEx
  std::uint32_t completionKey;
};

// A device identifier: the text or bytes at stringOffset (from the start
// of the record). "comm/datamodem" on a call: a 32-bit comm handle (see
// CommHandles.h) followed by the port's name; "comm/datamodem/portname": the
// text "COM3".
struct VarString {
  std::uint32_t totalSize;
  std::uint32_t neededSize;
  std::uint32_t usedSize;
  std::uint32_t stringFormat;
  std::uint32_t stringSize;
  std::uint32_t stringOffset;
};

// A line device's capabilities; texts and the provider's device-specific
// bytes follow at their offsets. For a modem line the device-specific part
// is 8 bytes of header and then the driver's key below HKLM.
struct LineDevCaps {
  std::uint32_t totalSize;
  std::uint32_t neededSize;
  std::uint32_t usedSize;
  std::uint32_t providerInfoSize;
  std::uint32_t providerInfoOffset;
  std::uint32_t switchInfoSize;
  std::uint32_t switchInfoOffset;
  std::uint32_t permanentLineId;
  std::uint32_t lineNameSize;
  std::uint32_t lineNameOffset;
  std::uint32_t stringFormat;
  std::uint32_t numAddresses;
  std::uint32_t bearerModes;
  std::uint32_t maxRate;
  std::uint32_t mediaModes;
  std::uint32_t devSpecificSize;
  std::uint32_t devSpecificOffset;
  std::uint32_t lineFeatures;
};

struct LineCallParams {
  std::uint32_t totalSize;
  std::uint32_t bearerMode;
  std::uint32_t minRate;
  std::uint32_t maxRate;
  std::uint32_t mediaMode;
  std::uint32_t callParamFlags;
  std::uint32_t addressMode;
  std::uint32_t addressId;
};

struct LineExtensionId {
  std::uint32_t id[4];
};

struct LineMessage {
  std::uint32_t device;  // the line or call handle the message is about
  std::uint32_t messageId;
  std::uintptr_t callbackInstance;  // what lineOpen was given
  std::uintptr_t param1;
  std::uintptr_t param2;
  std::uintptr_t param3;
};

// The callback of the older initialisation form.
using LineCallback = void (*)(std::uint32_t device, std::uint32_t message, std::uintptr_t instance,
                              std::uintptr_t param1, std::uintptr_t param2, std::uintptr_t param3);

}  // namespace plat::tapi
