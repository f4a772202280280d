#pragma once
// The codes of the message record's fields (CMessageRecord) that the device
// objects read and set when they carry out a message's pending action.
namespace dravinsel {

// memory
namespace msgmemory {
inline constexpr int kNone = 0;  // kept on the computer
inline constexpr int kSim = 1;
inline constexpr int kPhone = 2;
}  // namespace msgmemory

// status, as the device objects set it
namespace msgtype {
inline constexpr int kStoredUnsent = 2;
inline constexpr int kStoredSent = 3;
inline constexpr int kFurtherPart = 4;  // further part of a stored multipart message
}  // namespace msgtype

// pendingAction
namespace msgaction {
inline constexpr int kNone = 0;
inline constexpr int kSendAndKeep = 1;
inline constexpr int kSend = 2;
inline constexpr int kStoreAndSend = 3;
inline constexpr int kStore = 4;
inline constexpr int kDeleteFromPhone = 6;  // the computer copy stays
inline constexpr int kDelete = 7;           // completely
inline constexpr int kDone = 8;             // the document drops the record
}  // namespace msgaction

// storageChoice: where storing puts a message
namespace msgpreference {
inline constexpr int kSimThenPhone = 0;
inline constexpr int kPhoneThenSim = 1;
inline constexpr int kSimOnly = 2;
// Any other value: the phone only.
}  // namespace msgpreference

// position
inline constexpr int kMessageNoIndex = -1;

}  // namespace dravinsel
