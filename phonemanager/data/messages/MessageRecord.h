#pragma once
// One SMS or EMS message of the document: read from the SIM or the phone
// memory, kept on the computer, or composed and waiting for a pending
// action (send, store, delete). The record measures its text in SMS units,
// counts the messages a long text needs when it is subdivided into parts
// with text headers, produces each part, expands the insertion fields for a
// recipient, compares itself with the phone's copy, and reads and writes its
// entry of the export file's [SMS] section.
//
// Measuring: a text that the GSM default alphabet can write is measured in
// septets, the extension-table characters (form feed ^ { } \ [ ~ ] | and the
// euro sign) taking two each; any other text is sent in UCS-2 and measured in
// bytes, two per UTF-16 unit. An insertion field "[name]" known to the
// table counts as its maximum width in place of what is written.
//
// Invariants: the part limit is 140 exactly when the 16-bit flag is set; every
// change of text, encoding, title or headers recomputes part count, measured
// length, remaining and total capacity. The EMS and long-SMS flags follow the
// kind whenever it is set through SetFields.
//
// Export side files: a text longer than 4096 bytes goes to "<export file
// name>.<n>.txt" beside the export file; only that file name is stored in
// the entry. Reading accepts a side file only under that name in the export
// file's own folder (an older file's full path is reduced to its name), so a
// received file can never make us read anything else.
//
// A received text that held characters the ANSI page lacks was read with '?'
// in their place (the phone still holds them): the record says so
// (IsTextLossy) and keeps saying so in the export file, so that no copy of
// the text is sent or stored with the '?'. Setting another text clears the
// mark; a copy for a recipient keeps it.
//
// A message read from the phone: its line ends become CR LF (a CR LF, a lone
// CR and a lone LF are each one line end); its times are kept as read, and a
// time the phone did not give (0, or before 1900) becomes kNoTime, three
// days into 1970, which every date and time text shows as empty; a user data
// header makes it kind 1 (EMS or a part of a long message, which the
// document's grouping settles), a status report kind 4; the reference and
// the delivery status are kept only where they mean something (a status
// report, or a message that asked for one).
//
// Date and time texts are in the user's locale (LC_TIME) and local time zone,
// "Today" (string 219) in place of today's date where asked; a time before
// 1 March 1970 01:01:00 local time gives an empty text.
//
// Failure modes: none reported; a side file that cannot be written leaves the
// text in the line, one that cannot be read (or is refused) yields the text
// of the line.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

class CIniFile;
class CInsertionFieldTable;
struct RawMessageRecord;

class CMessageRecord {
 public:
  static constexpr int kLimit7Bit = 160;
  static constexpr int kLimit16Bit = 140;
  static constexpr int kMaxParts = 99;
  static constexpr std::size_t kMaxLineText = 4096;
  static constexpr int kDefaultClass = 3;
  // The time of a message without one: 1970-01-04 00:00 UTC.
  static constexpr std::time_t kNoTime = 3 * 24 * 60 * 60;

  // The value of one insertion field for the recipient; empty removes it.
  using FieldValue = std::function<std::string(std::string_view name)>;

  CMessageRecord();
  // A message read from the phone.
  explicit CMessageRecord(const RawMessageRecord& raw);
  virtual ~CMessageRecord() = default;
  CMessageRecord(const CMessageRecord&) = default;
  CMessageRecord& operator=(const CMessageRecord&) = default;

  // A fresh computer record (no source) or a copy of `source` for one
  // recipient (`number`, or the source's when none is given).
  [[nodiscard]] static CMessageRecord CopyForRecipient(const CMessageRecord* source, const std::string* number,
                                                       std::time_t now);

  void Reset();

  // The table whose fields the text may hold; none: no field is known.
  // Not owned; must outlive the record's use of it.
  void SetInsertionFieldTable(const CInsertionFieldTable* table) { fields_ = table; }
  [[nodiscard]] const CInsertionFieldTable* GetInsertionFieldTable() const { return fields_; }

  void SetNumber(const std::string* number) { number_ = number ? *number : std::string(); }
  [[nodiscard]] bool IsReceived() const { return status == 0 || status == 1; }
  void SetTimeStamp(std::time_t t, bool second) { (second ? secondTimeStamp : timeStamp) = t; }
  void SetStatusReport(bool flag);
  void MarkPlaced(const CMessageRecord& phoneRecord);
  void SetUnicode(bool flag);
  void SetTextAndEncoding(const std::string* text);
  void SetSubdivisionHeader(const std::string& title);
  void SetSubdivision(bool flag, const std::string* first, const std::string* middle, const std::string* last);
  void SetFields(int memory, int position, int status, std::time_t time, std::time_t secondTime,
                 const std::string* number, const std::string* text, bool statusReport, int reference,
                 std::uint8_t deliveryStatus, int kind, const std::string& emsText);

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::string& number() const { return number_; }
  [[nodiscard]] const std::string& title() const { return title_; }
  [[nodiscard]] const std::string& firstHeader() const { return firstHeader_; }
  [[nodiscard]] const std::string& middleHeader() const { return middleHeader_; }
  [[nodiscard]] const std::string& lastHeader() const { return lastHeader_; }
  [[nodiscard]] bool IsSubdivided() const { return subdivided_; }
  [[nodiscard]] bool IsUnicode() const { return unicode_; }
  // The text holds '?' for characters of the received message that the ANSI
  // page cannot show.
  [[nodiscard]] bool IsTextLossy() const { return textLossy_; }
  [[nodiscard]] int GetPartCount() const { return partCount_; }
  [[nodiscard]] int GetPartLimit() const { return partLimit_; }
  [[nodiscard]] int GetRemaining() const { return remaining_; }
  [[nodiscard]] int GetMeasuredLength() const { return measuredLength_; }
  [[nodiscard]] int GetTotalCapacity() const { return totalCapacity_; }

  // The pending action; with `out`, its progress text ("Sending an SMS" ...),
  // empty for an action without one.
  int GetActionText(std::string* out) const;
  // The status text id (the result of the last action, 0 none); with
  // `out`, its text from the data library's texts or the program's string
  // tables, empty for 0 or an id without a text.
  int GetStatusText(std::string* out) const;
  // Line 0, "<No title>" when empty, " [...]" appended for a text of several
  // lines.
  [[nodiscard]] std::string GetDisplayText() const;
  // 0 when `report` is the status report of this sent message: same number
  // in international form (with the user's country code) and same reference.
  [[nodiscard]] int CompareWithStatusReport(const CMessageRecord& report, std::string_view countryCode) const;

  [[nodiscard]] int GetExtraLineCount() const;
  [[nodiscard]] std::string GetLine(int n) const;

  // Length of `text` in SMS units under the record's current coding.
  [[nodiscard]] int MeasureText(std::string_view text) const;
  [[nodiscard]] int GetTextLength() const;
  void Recalculate();
  [[nodiscard]] std::string BuildPartHeader(std::string_view templ, int part, int count) const;
  // The text of part `part` (from 0); `offset` is the caller's running
  // position in the text, moved behind what the part took.
  [[nodiscard]] std::string Subdivide(int part, int& offset) const;
  [[nodiscard]] std::string ExpandFields(const FieldValue& value) const;

  [[nodiscard]] int IsSameMessage(const CMessageRecord& other) const;
  [[nodiscard]] int CompareContent(const CMessageRecord& other) const;

  // Texts of the time stamp (`which` 0) or the second time stamp (1), empty
  // for a time before March 1970. `flags` are the calendar's date and time
  // flags (CalendarDateFlags, CalendarTimeFlags; 0: the short date, the
  // locale's full time); the time ignores user overrides.
  [[nodiscard]] std::string FormatDate(int which, bool today, unsigned flags = 0) const;
  [[nodiscard]] std::string FormatTime(int which, unsigned flags = 0) const;
  // Short date, a blank, the time without seconds; empty without a time.
  [[nodiscard]] std::string FormatDateTime(int which, bool today) const;
  // The message as the clipboard and the text export give it: a heading by
  // status (with the number) and the date and time, the text, a rule.
  [[nodiscard]] std::string FormatReport() const;

  // The value of "Action_n" (11 fields), empty without a pending action.
  [[nodiscard]] std::string FormatActionValue() const;
  // Writes entry n into section "SMS" of `ini` (opened on `exportPath` for
  // writing when none is passed), or, with `lines`, appends "key=value\r\n".
  bool WriteExportEntry(int n, const std::filesystem::path& exportPath, CIniFile* ini) const;
  void AppendExportLines(int n, const std::filesystem::path& exportPath, std::string& lines) const;
  void ReadExportEntry(std::string_view value, bool intoComputer, const std::filesystem::path& exportPath, int n);
  void ReadExportAction(int n, const std::filesystem::path& exportPath, CIniFile* ini);
  void ParseAction(std::string_view value);

  // The side file's name for entry n of the export file at `exportPath`.
  [[nodiscard]] static std::string SideFileName(const std::filesystem::path& exportPath, int n);

  // Fields the phone layer and the lists read and set directly.
  int memory = 0;        // 0 computer, 1 SIM, 2 phone
  int kind = 0;          // 0 SMS, 1 EMS, 2 long SMS, 4 status report
  int position = -1;     // index in the memory, -1 none
  int status = 0;        // 0 not read, 1 read, 2 stored unsent, 3 sent, 4 further part
  bool placed = false;
  std::time_t timeStamp = 0;
  std::string serviceCentre;
  int storageChoice = 0;  // 0 SIM then phone, 1 phone then SIM, 2 SIM only, 3 phone only
  int pendingAction = 0;  // 0 none ... 7 delete completely, 8 done by the device
  int validityChoice = 0;
  int messageClass = kDefaultClass;
  bool deliveryReportRequested = false;
  bool statusReport = false;
  int messageReference = -1;
  std::uint8_t deliveryStatus = 255;
  std::time_t secondTimeStamp = 0;
  int statusTextId = 0;
  bool longSms = false;
  std::string emsText;
  bool ems = false;
  // A composed message for several recipients, before it is copied per
  // recipient.
  bool multipleRecipients = false;
  int recipientCount = 0;

 private:
  // SetTextAndEncoding without the measure that follows it.
  void TakeText(const std::string* text);
  struct Headers {
    int first = 0;
    int middle = 0;
    int last = 0;
  };
  [[nodiscard]] std::string SendText() const;
  [[nodiscard]] std::optional<plat::SystemTime> ShownTime(int which) const;
  [[nodiscard]] Headers HeaderLengths() const;
  [[nodiscard]] int CountParts(std::string_view t, const Headers& h) const;
  [[nodiscard]] std::size_t TakeFitting(std::string_view t, std::size_t from, int header) const;
  [[nodiscard]] std::string ExportValue(const std::string& sideName) const;
  // Writes a long text to its side file; the stored name, or empty when the
  // text stays in the line.
  [[nodiscard]] std::string WriteSideFile(int n, const std::filesystem::path& exportPath) const;
  [[nodiscard]] std::string ReadSideFile(std::string_view stored, const std::filesystem::path& exportPath,
                                         int n) const;

  bool subdivided_ = false;
  int partCount_ = 0;
  int partLimit_ = kLimit7Bit;
  int remaining_ = kLimit7Bit;
  int measuredLength_ = -1;
  int totalCapacity_ = kLimit7Bit;
  std::string title_;
  std::string firstHeader_;
  std::string middleHeader_;
  std::string lastHeader_;
  std::string text_;
  std::string number_;
  mutable int lineCount_ = -1;
  bool unicode_ = false;
  bool textLossy_ = false;
  const CInsertionFieldTable* fields_ = nullptr;
};

}  // namespace dravinsel
