/* The records of the device communication library's exported functions, as
 * C declarations a caller in either language includes. Little-endian,
 * fields without gaps; the offsets are checked below, so a record built by
 * a caller lines up with what the library fills. The caller owns every
 * record it passes and sets cbSize before the call.
 */
#ifndef KVCOMML_KVSEXPORTS_H
#define KVCOMML_KVSEXPORTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#define KVS_RECORD_CHECK(expression) static_assert(expression, #expression)
#else
#define KVS_RECORD_CHECK(expression) _Static_assert(expression, #expression)
#endif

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
