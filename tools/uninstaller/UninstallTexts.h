/*
 * Gives names to the numbers by which the uninstaller fetches its texts. The application loads
 * some as strings, such as the caption, the log's file name and the questions, and passes others
 * to the trace calls together with their arguments. A value is a key into the string table, so it
 * has to change together with its entry there.
 */
#pragma once
// The string ids of the uninstaller's texts (uninstaller.strings): its
// captions, questions and boxes, and the messages of its trace lines.
#include <cstdint>

namespace uninstaller::text {

// InitInstance refuses to start when this text loads empty.
inline constexpr std::uint32_t kCaption = 1001;
inline constexpr std::uint32_t kSettingUp = 1009;
inline constexpr std::uint32_t kUninstallingData = 1010;
inline constexpr std::uint32_t kRestartRequired = 1015;
inline constexpr std::uint32_t kRestartInProgress = 1016;
inline constexpr std::uint32_t kCompleted = 1020;
inline constexpr std::uint32_t kProductName = 1022;
// Joined to the temporary folder to form the path of the run's own log, which DeleteLeftovers
// spares.
inline constexpr std::uint32_t kLogFileName = 1023;
inline constexpr std::uint32_t kAboutToRemove = 2001;
inline constexpr std::uint32_t kSystemNotHandled = 2002;
inline constexpr std::uint32_t kNeedsNt4 = 2003;
inline constexpr std::uint32_t kNeedsAdministrator = 2004;
inline constexpr std::uint32_t kScriptNotLoaded = 2005;
inline constexpr std::uint32_t kSomeDataLeft = 2006;
inline constexpr std::uint32_t kRestartQuestion = 2015;
inline constexpr std::uint32_t kRemoveUserData = 2016;
inline constexpr std::uint32_t kPhoneManagerRuns = 2022;
inline constexpr std::uint32_t kErrorMethod = 9000;
inline constexpr std::uint32_t kSettingUpApplication = 9001;
inline constexpr std::uint32_t kCanceled = 9002;
inline constexpr std::uint32_t kQuietMode = 9003;
inline constexpr std::uint32_t kConfigurationDetected = 9004;
inline constexpr std::uint32_t kLaunching = 9005;
inline constexpr std::uint32_t kDebugMode = 9008;
// Takes the error code, the name of the failed function and the calling method, in that order.
inline constexpr std::uint32_t kErrorInFunction = 9009;
inline constexpr std::uint32_t kScriptDirectory = 9010;
inline constexpr std::uint32_t kDo = 9011;
inline constexpr std::uint32_t kUndo = 9012;
inline constexpr std::uint32_t kNotHandled = 9013;
inline constexpr std::uint32_t kLoadedCommands = 9017;
inline constexpr std::uint32_t kBadFormat = 9018;
inline constexpr std::uint32_t kUnifiedCommands = 9019;
inline constexpr std::uint32_t kRemovingTree = 9020;
inline constexpr std::uint32_t kRemovingDirectory = 9021;
inline constexpr std::uint32_t kRemovingFile = 9022;
inline constexpr std::uint32_t kSkipped = 9023;
// Its argument is 0 when the quit message was posted, otherwise 1.
inline constexpr std::uint32_t kStoppingController = 9031;
inline constexpr std::uint32_t kRemovingRasEntry = 9032;
inline constexpr std::uint32_t kUnregistering = 9039;
inline constexpr std::uint32_t kNoUnInstall = 9040;
inline constexpr std::uint32_t kUninstallingService = 9042;
// Takes the path, then the reason as text.
inline constexpr std::uint32_t kRefused = 9050;
inline constexpr std::uint32_t kSynchronisationProduct = 62000;

}  // namespace uninstaller::text
