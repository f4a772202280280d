#pragma once
// The numbers of the synchroniser: the events it sends to its caller, the
// answers the caller gives, the results, the run states and automaton
// states of a synchronisation, and the error numbers of its own failures.
//
// Events reach the caller's SycCallbackProc with four pointer-wide
// arguments; texts are NUL-terminated and valid for the call only:
//   0x1001..0x2004 one object examined: a1 its name (at most 127 bytes), a2
//                  its index, a3 the list's length, a4 its object id;
//   0x4100..0x4800 the channel library's progress values, a4 0;
//   0x8001 a phone operation starts: a1 kKvcProgType_*, a2 the object id;
//   0x8002 it ended and the cache is updated: a1 16, a2 kKvcProgType_*, a3
//          the object id (for a write, the id the phone gave);
//   0x100000 the end: a1 kSycResult_Done or kSycResult_Aborted;
//   0x200000 a failure: a1 the KvsErrorRecord, a2 1 when the phone reported
//            it (2002), a3 0, a4 kSycFail_AnswerAwaited or
//            kSycFail_NoAnswer (the synchroniser goes on by itself);
//   0x1000000 a conflict: a1 the phone entry's object id.
// The synchroniser waits after a failure with kSycFail_AnswerAwaited and
// after a conflict, until SycResumeSync answers; answers at other times
// change nothing (SycResumeSync still returns true for a known reference).
#include <cstdint>

extern "C" {
typedef void (*SycCallbackProc)(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                                std::uintptr_t a3, std::uintptr_t a4);
}

namespace kvcache {

// Events.
inline constexpr std::uint32_t kbKvcCmd_Progress_FullPrepareCache = 0x1001;
inline constexpr std::uint32_t kbKvcCmd_Progress_FullMobileToCache = 0x1002;
inline constexpr std::uint32_t kbKvcCmd_Progress_FullUpdateCache = 0x1004;
inline constexpr std::uint32_t kbKvcCmd_Progress_PartialPrepareCache = 0x2001;
inline constexpr std::uint32_t kbKvcCmd_Progress_PartialMobileToCache = 0x2002;
inline constexpr std::uint32_t kbKvcCmd_Progress_PartialUpdateCache = 0x2004;
inline constexpr std::uint32_t kbKvcCmd_Progress_List = 0x4100;
inline constexpr std::uint32_t kbKvcCmd_Progress_Read = 0x4200;
inline constexpr std::uint32_t kbKvcCmd_Progress_Write = 0x4400;
inline constexpr std::uint32_t kbKvcCmd_Progress_Delete = 0x4800;
inline constexpr std::uint32_t kbKvcCmd_Progress_FileSyncStart = 0x8001;
inline constexpr std::uint32_t kbKvcCmd_Progress_FileSyncDone = 0x8002;
inline constexpr std::uint32_t kbKvcCmd_SyncDone = 0x100000;
inline constexpr std::uint32_t kbKvcCmd_SyncFail = 0x200000;
inline constexpr std::uint32_t kbKvcCmd_Conflict = 0x1000000;

// The operation of a FileSyncStart / FileSyncDone event.
inline constexpr std::uint32_t kKvcProgType_Read = 0;
inline constexpr std::uint32_t kKvcProgType_Write = 1;
inline constexpr std::uint32_t kKvcProgType_Delete = 2;

// a4 of a SyncFail event.
inline constexpr std::uint32_t kSycFail_AnswerAwaited = 0;
inline constexpr std::uint32_t kSycFail_NoAnswer = 1;
// The cache server's event record has no field for a4: a failure awaiting
// no answer is carried as this bit of the record's phone-error flag.
inline constexpr std::uint32_t kSycFail_NoAnswerRecordFlag = 0x100;

// Results (a1 of SyncDone; also a1 of FileSyncDone).
inline constexpr std::uint32_t kSycResult_Done = 16;
inline constexpr std::uint32_t kSycResult_Aborted = 18;

// Answers of SycResumeSync. After a failure: Abort, Retry, Skip; after a
// conflict: Abort, CopyTE2ME (keep the PC's version), CopyME2TE (keep the
// phone's), anything else leaves both as they are.
inline constexpr std::uint32_t kSycAction_Abort = 1;
inline constexpr std::uint32_t kSycAction_Retry = 2;
inline constexpr std::uint32_t kSycAction_Skip = 4;
inline constexpr std::uint32_t kSycAction_CopyTE2ME = 0x40000;
inline constexpr std::uint32_t kSycAction_CopyME2TE = 0x80000;

// The synchroniser's own failures (the Error of the record it sends), apart
// from the channel library's numbers.
inline constexpr std::uint32_t kSycError_ObjectNotFound = 3001;  // a finished operation's object is gone
inline constexpr std::uint32_t kSycError_CreateObject = 3002;    // the cache refused a phone object
inline constexpr std::uint32_t kSycError_CacheFile = 3003;       // a read object's files could not be made
inline constexpr std::uint32_t kSycError_NoChannelLibrary = 3004;  // no object operations to call

// Run states (bit sets): a state "has" X when every bit of X is set.
inline constexpr std::uint32_t RS_IDLE = 0x1;
inline constexpr std::uint32_t RS_STEP = 0x10;
inline constexpr std::uint32_t RS_WAIT = 0x110;
inline constexpr std::uint32_t RS_WAIT_IO_MOBILE = 0x81110;
inline constexpr std::uint32_t RS_WAIT_IO_CACHE = 0x82110;
inline constexpr std::uint32_t RS_WAIT_QUERY = 0x41110;
inline constexpr std::uint32_t RS_FAILED = 0x1000000;

// Automaton states.
inline constexpr std::uint32_t SA_BEGIN_SYNC = 1;
inline constexpr std::uint32_t SA_SYNCHRONIZE = 2;
inline constexpr std::uint32_t SA_RESET_ALEA = 4;
inline constexpr std::uint32_t SA_BEGINSYNC_DONE = 16;
inline constexpr std::uint32_t SA_ENDSYNC_DONE = 32;
inline constexpr std::uint32_t SA_SYNC_FAIL = 128;

// Phase states of a full and of a partial synchronisation.
inline constexpr std::uint32_t FSA_PREPARE_CACHE = 0x1000100;
inline constexpr std::uint32_t FSA_MOBILE_TO_CACHE = 0x1000200;
inline constexpr std::uint32_t FSA_UPDATE_CACHE = 0x1000400;
inline constexpr std::uint32_t FSA_RESUME_MTC = 0x11000200;
inline constexpr std::uint32_t PSA_PREPARE_CACHE = 0x2000100;
inline constexpr std::uint32_t PSA_MOBILE_TO_CACHE = 0x2000200;
inline constexpr std::uint32_t PSA_UPDATE_CACHE = 0x2000400;
inline constexpr std::uint32_t PSA_RESUME_MTC = 0x12000200;

[[nodiscard]] constexpr bool HasRunState(std::uint32_t state, std::uint32_t bits) { return (state & bits) == bits; }

}  // namespace kvcache
