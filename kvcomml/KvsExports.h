/* The device communication library's exported functions and their records,
 * as C declarations a caller in either language includes. Little-endian,
 * fields without gaps; the offsets are checked below, so a record built by
 * a caller lines up with what the library fills. The caller owns every
 * record it passes.
 *
 * Conventions the callers rely on:
 *  - Every export that takes an error record accepts a null pointer and
 *    then reports nothing; it clears the record on entry (cbSize 268,
 *    Error 0, ExtError 0, AddInfo ""). A text longer than 255 bytes is cut.
 *  - Handles are 32-bit numbers; 0 never names anything.
 *  - An asynchronous start answers 0 when the operation did not start (the
 *    reason in the error record: 2022 busy, try again later; 2010 unknown
 *    channel; 2032 not open for commands; 2002 with ExtError 1025 category
 *    not supported, 1001 the object to write refused, 1007 an object
 *    identifier that could end a command; 2023 the file to write cannot be
 *    opened, AddInfo its path; 2002 / 1014 it is empty), else the
 *    operation's command identifier. One "finished" event follows a start
 *    that answered non-zero, on a thread of the library.
 *  - Completions: a1 is the completion's error record, a2 what it hands
 *    over (the KvsObjectList for 109, the new object id text for 113, the
 *    new sync point text for 116; meaningful only with Error 0), a3 0.
 *    Progress passes (part, bytes so far, bytes expected). Pointers passed
 *    to a callback are valid during the call only: copy what you keep.
 *  - The first path of KvsReadObject and KvsWriteObject is the small
 *    file's: a write sends the second path as the main part when it is not
 *    empty, else the first alone; a read writes the main part to the
 *    second path when the object has a small version too, else to the
 *    first. A read replaces a file only when the whole read succeeded;
 *    when a part cannot be written it ends with 2030 and the path in
 *    AddInfo, and the old file stays.
 *  - Size and checksum are KVS_NO_VALUE (the -1 of the list's records)
 *    when the phone gives none.
 *  - A listing whose SyncPoint is not empty is the phone's whole content;
 *    otherwise it holds every listed object (action 0) plus the change
 *    entries (1 deleted, 2 created, 3 modified).
 *  - KvsGetDeviceInfo and KvsGetDriverInfo write at most the cbSize the
 *    caller set (at least 4), then set cbSize to the bytes written.
 *  - No callback of a session runs after KvsStopDetection or
 *    KvsTerminateSession returned (unless called from that callback).
 *
 * Names of the other pieces' texts: the "list result block" is
 * KvsObjectList, the "object record" KvsObjectEntry, the change actions
 * kKvsSyncAction_None / Deleted / Created / Modified (0 / 1 / 2 / 3).
 */
#ifndef KVCOMML_KVSEXPORTS_H
#define KVCOMML_KVSEXPORTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define KVCOMML_API __attribute__((visibility("default")))
#else
#define KVCOMML_API
#endif

#define KVS_NO_VALUE 0xFFFFFFFFu

enum {
  kKvsError_General = 2000,
  kKvsError_PhoneError = 2002,
  kKvsError_NoDriver = 2003,
  kKvsError_UnknownChannel = 2010,
  kKvsError_UnknownSession = 2011,
  kKvsError_UnknownDevice = 2012,
  kKvsError_UnknownDriver = 2013,
  kKvsError_Busy = 2022,
  kKvsError_NotPrepared = 2023,
  kKvsError_NoFreeChannel = 2024,
  kKvsError_TransferFailed = 2030,
  kKvsError_Timeout = 2031,
  kKvsError_NotConnected = 2032
};

/* ExtError numbers that come with 2002 from the library itself. */
enum {
  kKvsExtError_NotQueued = 4,
  kKvsExtError_LockHeld = 1004,
  kKvsExtError_BadParameter = 1007,
  kKvsExtError_EmptyFile = 1014,
  kKvsExtError_RefusedObject = 1001,
  kKvsExtError_NoCategory = 1025
};

enum {
  kKvsSyncAction_None = 0,
  kKvsSyncAction_Deleted = 1,
  kKvsSyncAction_Created = 2,
  kKvsSyncAction_Modified = 3
};

enum {
  kKvsEvent_DeviceDiscovered = 101,
  kKvsEvent_DeviceLost = 102,
  kKvsEvent_DeviceInUse = 103,
  kKvsEvent_DeviceBusy = 104,
  kKvsEvent_ChannelLost = 106,
  kKvsEvent_ListProgress = 108,
  kKvsEvent_ListDone = 109,
  kKvsEvent_ReadProgress = 110,
  kKvsEvent_ReadDone = 111,
  kKvsEvent_WriteProgress = 112,
  kKvsEvent_WriteDone = 113,
  kKvsEvent_DeleteProgress = 114,
  kKvsEvent_DeleteDone = 115,
  kKvsEvent_ResetAleaDone = 116,
  kKvsEvent_UnlockDone = 117,
  kKvsEvent_ClockProgress = 119,
  kKvsEvent_ClockDone = 120
};

/* a3 of the device events 101 to 104. */
enum { kKvsDevice_Supported = 256, kKvsDevice_NotSupported = 257 };

typedef struct KvsErrorRecord {
  uint32_t cbSize;
  uint32_t Error;
  uint32_t ExtError;
  char AddInfo[256];
} KvsErrorRecord;

/* What KvsGetDeviceInfo tells of a phone. */
typedef struct KvsDevInfoRecord {
  uint32_t cbSize;
  char Manufacturer[128];
  char Model[128];
  char SerialNumber[64];
  uint8_t Reserved[192];
  uint32_t DriverRef;
} KvsDevInfoRecord;

/* One listed object, or one change entry of the phone (Action 1 to 3). */
typedef struct KvsObjectEntry {
  uint32_t cbSize;   /* 1204 */
  uint32_t Action;   /* kKvsSyncAction_* */
  char ObjectId[1024];
  char Name[128];
  char Extension[32]; /* the driver's extension of the content type, or empty */
  uint32_t Size;      /* KVS_NO_VALUE when the phone gave none */
  uint32_t Checksum;  /* KVS_NO_VALUE: the list gives none */
  uint32_t Reserved2; /* 7 */
} KvsObjectEntry;

/* The list handed over with 109: Count pointers from Entries, then a null
 * one. Sized by KvsObjectListBytes, never by a pointer width assumed. */
typedef struct KvsObjectList {
  char SyncPoint[64];
  uint32_t Reserved;
  uint32_t Count;
  KvsObjectEntry* Entries[1];
} KvsObjectList;

static inline size_t KvsObjectListBytes(uint32_t count) {
  return offsetof(KvsObjectList, Entries) + sizeof(KvsObjectEntry*) * ((size_t)count + 1u);
}

typedef void (*KvsCallbackProc)(const void* user, uint32_t code, uintptr_t a1, uintptr_t a2, uintptr_t a3);

/* One sound encoding the phone plays. RateIndex: 0 8000 Hz, 1 11025 Hz,
 * 2 16000 Hz, 3 22050 Hz, 4 44100 Hz; BitsIndex: 0 4, 1 8, 2 16 bits;
 * ChannelsIndex: 0 mono, 1 stereo. */
typedef struct KvsSoundFormat {
  uint32_t Codec;
  uint32_t RateIndex;
  uint32_t BitsIndex;
  uint32_t ChannelsIndex;
} KvsSoundFormat;

/* One file format the phone accepts, with its limits. Extension is upper
 * case with its dot (".JPG"). */
typedef struct KvsFormatRecord {
  uint32_t FormatId;
  uint32_t ImageCodecs[10];
  uint32_t ImageCodecCount;
  uint32_t AudioCodecs[10];
  uint32_t AudioCodecCount;
  char Extension[128];
  uint32_t OwnCodecFlag;
  uint32_t Category;
  uint32_t IsDefault;
  uint32_t MaxBytes;
  uint32_t Reserved1;
  uint32_t MaxWidth;
  uint32_t MaxHeight;
  uint32_t Reserved2;
  uint32_t FrameWidths[10];
  uint32_t FrameHeights[10];
  uint32_t FrameSizeCount;
  uint32_t VersionMajors[10];
  uint32_t VersionMinors[10];
  uint32_t VersionCount;
  uint32_t MidiFileTypes[10];
  uint32_t MidiFileTypeCount;
  uint32_t Convertible;
} KvsFormatRecord;

/* The capability record of a phone model (24 656 bytes). */
typedef struct KvsDrvInfoRecord {
  uint32_t cbSize;
  uint8_t Reserved[16];
  uint32_t Categories;
  char PictureFile[256];
  int32_t ScreenLeft;
  int32_t ScreenTop;
  int32_t ScreenRight;
  int32_t ScreenBottom;
  uint32_t SizeCount;
  uint32_t SizeHeights[16];
  uint32_t SizeWidths[16];
  uint32_t SizeIndexes[4];
  uint32_t SoundFormatCount;
  KvsSoundFormat SoundFormats[50];
  uint32_t ModelValue;
  uint32_t FormatCount;
  KvsFormatRecord Formats[50];
} KvsDrvInfoRecord;


KVCOMML_API bool KvsInit(unsigned int* reserved, KvsErrorRecord* error);
KVCOMML_API void KvsDispose(void);
KVCOMML_API unsigned int KvsInitSession(KvsErrorRecord* error);
KVCOMML_API void KvsTerminateSession(unsigned int session, KvsErrorRecord* error);
KVCOMML_API bool KvsStartDetection(unsigned int session, KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
KVCOMML_API bool KvsStopDetection(unsigned int session, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsDevicesCount(unsigned int session, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsGetDevices(unsigned int session, unsigned int* refs, unsigned int max, KvsErrorRecord* error);
KVCOMML_API bool KvsGetDeviceInfo(unsigned int session, unsigned int devRef, KvsDevInfoRecord* info, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsFindDriver(unsigned int session, const char* manufacturer, const char* model,
                                       KvsErrorRecord* error);
KVCOMML_API bool KvsGetDriverInfo(unsigned int session, unsigned int drvRef, KvsDrvInfoRecord* info,
                                  KvsErrorRecord* error);
KVCOMML_API unsigned int KvsGetFreeChannel(unsigned int session, unsigned int devRef, KvsErrorRecord* error);
KVCOMML_API bool KvsReleaseChannel(unsigned int channel, KvsErrorRecord* error);
KVCOMML_API bool KvsCancelAsyncCmd(unsigned int channel, unsigned int cmd);
KVCOMML_API bool KvsIsAsyncCmdRunning(unsigned int channel, unsigned int cmd);
KVCOMML_API bool KvsIsChannelBusy(unsigned int channel);
KVCOMML_API unsigned int KvsResetAlea(unsigned int channel, unsigned int category, KvsCallbackProc callback,
                                      const void* user, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsUpdateClock(unsigned int channel, KvsCallbackProc callback, const void* user,
                                        KvsErrorRecord* error);
KVCOMML_API unsigned int KvsListObjects(unsigned int channel, unsigned int category, const char* syncPoint,
                                        KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsReadObject(unsigned int channel, const char* objectId, unsigned int category,
                                       const char* path, const char* miniPath, KvsCallbackProc callback,
                                       const void* user, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsDeleteObject(unsigned int channel, const char* objectId, unsigned int category,
                                         KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsWriteObject(unsigned int channel, unsigned int category, const char* extension,
                                        const char* screenName, const char* path, const char* miniPath,
                                        KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
KVCOMML_API unsigned int KvsUnlockMobile(unsigned int channel, KvsCallbackProc callback, const void* user,
                                         KvsErrorRecord* error);

/* The object operations as pointers, for callers that look them up. */
typedef uint32_t (*KvsListObjectsProc)(uint32_t channel, uint32_t category, const char* syncPoint,
                                       KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
typedef uint32_t (*KvsReadObjectProc)(uint32_t channel, const char* objectId, uint32_t category, const char* path,
                                      const char* smallPath, KvsCallbackProc callback, const void* user,
                                      KvsErrorRecord* error);
typedef uint32_t (*KvsWriteObjectProc)(uint32_t channel, uint32_t category, const char* extension, const char* name,
                                       const char* path, const char* smallPath, KvsCallbackProc callback,
                                       const void* user, KvsErrorRecord* error);
typedef uint32_t (*KvsDeleteObjectProc)(uint32_t channel, const char* objectId, uint32_t category,
                                        KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
typedef uint32_t (*KvsResetAleaProc)(uint32_t channel, uint32_t category, KvsCallbackProc callback, const void* user,
                                     KvsErrorRecord* error);
typedef uint32_t (*KvsUnlockMobileProc)(uint32_t channel, KvsCallbackProc callback, const void* user,
                                        KvsErrorRecord* error);

#ifdef __cplusplus
}
#define KVS_RECORD_CHECK(expression) static_assert(expression, #expression)
#else
#define KVS_RECORD_CHECK(expression) _Static_assert(expression, #expression)
#endif

KVS_RECORD_CHECK(sizeof(KvsErrorRecord) == 268);
KVS_RECORD_CHECK(offsetof(KvsErrorRecord, Error) == 4);
KVS_RECORD_CHECK(offsetof(KvsErrorRecord, ExtError) == 8);
KVS_RECORD_CHECK(offsetof(KvsErrorRecord, AddInfo) == 12);
KVS_RECORD_CHECK(offsetof(KvsDevInfoRecord, Manufacturer) == 4);
KVS_RECORD_CHECK(offsetof(KvsDevInfoRecord, Model) == 132);
KVS_RECORD_CHECK(offsetof(KvsDevInfoRecord, SerialNumber) == 260);
KVS_RECORD_CHECK(offsetof(KvsDevInfoRecord, Reserved) == 324);
KVS_RECORD_CHECK(offsetof(KvsDevInfoRecord, DriverRef) == 516);
KVS_RECORD_CHECK(sizeof(KvsDevInfoRecord) == 520);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, Action) == 4);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, ObjectId) == 8);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, Name) == 1032);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, Extension) == 1160);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, Size) == 1192);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, Checksum) == 1196);
KVS_RECORD_CHECK(offsetof(KvsObjectEntry, Reserved2) == 1200);
KVS_RECORD_CHECK(sizeof(KvsObjectEntry) == 1204);
KVS_RECORD_CHECK(offsetof(KvsObjectList, Reserved) == 64);
KVS_RECORD_CHECK(offsetof(KvsObjectList, Count) == 68);
KVS_RECORD_CHECK(offsetof(KvsObjectList, Entries) == 72);
KVS_RECORD_CHECK(sizeof(KvsSoundFormat) == 16);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, ImageCodecs) == 4);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, ImageCodecCount) == 44);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, AudioCodecs) == 48);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, AudioCodecCount) == 88);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, Extension) == 92);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, OwnCodecFlag) == 220);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, Category) == 224);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, IsDefault) == 228);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, MaxBytes) == 232);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, Reserved1) == 236);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, MaxWidth) == 240);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, MaxHeight) == 244);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, Reserved2) == 248);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, FrameWidths) == 252);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, FrameHeights) == 292);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, FrameSizeCount) == 332);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, VersionMajors) == 336);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, VersionMinors) == 376);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, VersionCount) == 416);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, MidiFileTypes) == 420);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, MidiFileTypeCount) == 460);
KVS_RECORD_CHECK(offsetof(KvsFormatRecord, Convertible) == 464);
KVS_RECORD_CHECK(sizeof(KvsFormatRecord) == 468);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, Reserved) == 4);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, Categories) == 20);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, PictureFile) == 24);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, ScreenLeft) == 280);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, ScreenTop) == 284);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, ScreenRight) == 288);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, ScreenBottom) == 292);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, SizeCount) == 296);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, SizeHeights) == 300);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, SizeWidths) == 364);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, SizeIndexes) == 428);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, SoundFormatCount) == 444);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, SoundFormats) == 448);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, ModelValue) == 1248);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, FormatCount) == 1252);
KVS_RECORD_CHECK(offsetof(KvsDrvInfoRecord, Formats) == 1256);
KVS_RECORD_CHECK(sizeof(KvsDrvInfoRecord) == 24656);

#undef KVS_RECORD_CHECK

#endif /* KVCOMML_KVSEXPORTS_H */
