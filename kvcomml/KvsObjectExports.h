/* The records and signatures of the device communication library's object
 * operations (listing, reading, writing and deleting a phone's objects, the
 * sync-point reset and the unlock), as C declarations a caller in either
 * language includes. Little-endian; the offsets are checked below.
 *
 * Conventions the callers rely on:
 *  - Every asynchronous function fills the caller's error record on entry
 *    (cbSize 268, Error 0, ExtError 0, AddInfo "") and returns 0 when the
 *    operation did not start (Error 2022: the channel is busy, try again;
 *    2010: unknown channel), else a non-zero operation reference.
 *  - Completions and progress reach the callback on a thread of the
 *    library: a1 is the completion's error record, a2 what the completion
 *    hands over (the KvsObjectList for 109, the new object id text for 113,
 *    the new sync point text for 116); progress passes three numbers.
 *  - The first path of KvsReadObject and KvsWriteObject is the small
 *    file's: a write sends the second path as the main part when it is not
 *    empty, else the first alone; a read writes the main part to the second
 *    path when the object has a small version too, else to the first.
 *  - Size and checksum are KVS_NO_VALUE when the phone gives none.
 *  - A listing whose SyncPoint is not empty is the phone's whole content;
 *    otherwise it holds every listed object (action 0) plus the change
 *    entries (1 deleted, 2 created, 3 modified).
 */
#ifndef KVCOMML_KVSOBJECTEXPORTS_H
#define KVCOMML_KVSOBJECTEXPORTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVS_NO_VALUE 0xFFFFFFFFu

enum {
  kKvsError_PhoneError = 2002,
  kKvsError_UnknownChannel = 2010,
  kKvsError_UnknownSession = 2011,
  kKvsError_UnknownDevice = 2012,
  kKvsError_Busy = 2022
};

enum {
  kKvsSyncAction_None = 0,
  kKvsSyncAction_Deleted = 1,
  kKvsSyncAction_Created = 2,
  kKvsSyncAction_Modified = 3
};

enum {
  kKvsEvent_ListProgress = 108,
  kKvsEvent_ListDone = 109,
  kKvsEvent_ReadProgress = 110,
  kKvsEvent_ReadDone = 111,
  kKvsEvent_WriteProgress = 112,
  kKvsEvent_WriteDone = 113,
  kKvsEvent_DeleteProgress = 114,
  kKvsEvent_DeleteDone = 115,
  kKvsEvent_ResetAleaDone = 116,
  kKvsEvent_UnlockDone = 117
};

typedef struct KvsErrorRecord {
  uint32_t cbSize;
  uint32_t Error;
  uint32_t ExtError;
  char AddInfo[256];
} KvsErrorRecord;

typedef struct KvsObjectEntry {
  uint32_t Reserved;
  uint32_t Action;
  char ObjectId[1024];
  char Name[128];
  char Extension[32];
  uint32_t Size;
  uint32_t Checksum;
  uint32_t Reserved2;
} KvsObjectEntry;

/* Allocated with room for Count pointers from Entries. */
typedef struct KvsObjectList {
  char SyncPoint[64];
  uint32_t Reserved;
  uint32_t Count;
  KvsObjectEntry* Entries[1];
} KvsObjectList;

typedef void (*KvsCallbackProc)(const void* user, uint32_t code, uintptr_t a1, uintptr_t a2, uintptr_t a3);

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
#define KVS_OBJECT_RECORD_CHECK(expression) static_assert(expression, #expression)
#else
#define KVS_OBJECT_RECORD_CHECK(expression) _Static_assert(expression, #expression)
#endif

KVS_OBJECT_RECORD_CHECK(sizeof(KvsErrorRecord) == 268);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsErrorRecord, AddInfo) == 12);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectEntry, Action) == 4);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectEntry, ObjectId) == 8);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectEntry, Name) == 1032);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectEntry, Extension) == 1160);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectEntry, Size) == 1192);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectEntry, Checksum) == 1196);
KVS_OBJECT_RECORD_CHECK(sizeof(KvsObjectEntry) == 1204);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectList, Count) == 68);
KVS_OBJECT_RECORD_CHECK(offsetof(KvsObjectList, Entries) == 72);

#undef KVS_OBJECT_RECORD_CHECK

#endif /* KVCOMML_KVSOBJECTEXPORTS_H */
