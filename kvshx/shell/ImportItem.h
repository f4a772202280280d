#pragma once
// CImportItem: one file on its way to a phone. Whoever collects the file
// (the drop target, a paste, the import wizard's own "add") copies it into
// the cache's temporary folder twice — the source copy "O" + key + extension
// and the work file "W" + key + extension — and describes it here; the
// application context's pending list then owns it, the import wizard
// classifies it against the phone, prepares its files and finally the
// context stores the accepted ones in the phone's device repository.
//
// The fields are those every step reads and writes, in their fixed order.
// Names are file names inside `m_szFolder` (which ends with a separator),
// never paths; the extension is upper case with its dot (".JPG").
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvshx/shell/EncoderSettings.h"

namespace kvshx {

// Cache categories of an item.
inline constexpr std::int32_t kImportPicture = 1, kImportSound = 2, kImportVideo = 8;
// A title's length before the phone's own limit is known.
inline constexpr std::int32_t kImportTitleLengthAtCreation = 255;

struct CImportItem {
  std::u16string m_szFolder;  // the cache's temporary folder, with its trailing separator
  std::u16string m_szTitle;   // shown to the user and given to the phone, without extension
  std::int32_t m_nMaxTitleLength = kImportTitleLengthAtCreation;
  std::u16string m_szExtension;   // ".JPG"
  std::u16string m_szSourceName;  // "O" + key + extension: the file as imported
  std::u16string m_szWorkName;    // "W" + key + extension: what conversions and editors change
  std::int32_t m_nFileSize = 0;   // of the work file
  std::u16string m_szKey;         // "%03X-%X" of a running counter and the time in seconds
  std::int32_t m_bAccepted = 0;   // the row's check box
  std::int32_t m_nCategory = 0;   // kImportPicture, kImportSound, kImportVideo; 0 not yet known
  std::int32_t m_bEdited = 0;     // an editor or the preparation made new files
  std::int32_t m_bPrepared = 0;   // the transfer file "T" exists
  std::int32_t m_bMustConvert = 0;
  std::int32_t m_bNotEditable = 0;
  float m_fZoom = 1.0f;
  std::array<std::int32_t, 6> m_PictureValues{};  // the picture editor's offset and selection
  std::int32_t m_nFormatId = 0;                    // the phone format record that matched
  std::u16string m_szTargetExtension;              // the phone format a file is converted to
  std::int32_t m_nMaxSize = 0;                     // bytes the phone takes for that format
  std::int64_t m_llSelectionStart = 0, m_llSelectionEnd = 0, m_llLength = 0;  // all 0: the whole file
  std::int32_t m_nAudioFormatId = 0;
  std::int32_t m_nReserved = 0;
  CEncoderSettings m_EncoderSettings;  // a sound's conversion target
  std::int32_t m_nVideoFormatId = 0;
  std::int32_t m_nFormatType = 0;  // the output file type of the conversion catalogue
  std::int32_t m_nSourceIndex = 0;  // in the edit mode's copies: the item's index in the list
};

// The application context's pending list; it owns its items.
using CImportList = std::vector<std::unique_ptr<CImportItem>>;

// At most this many items of a list are classified, prepared and stored.
inline constexpr std::size_t kMaxImportItems = 100;

}  // namespace kvshx
