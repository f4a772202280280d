#pragma once
// What the main frame needs of the application object (CGSMSync): the
// program-wide services that exist before any window does. Tests of the
// frame use the real application object.
#include <cstdint>

namespace nuvedition {
class CEditionTexts;
}
namespace nuvgprs {
class CLogClient;
class CLogSink;
}

namespace dravinsel {

struct CAppSettings;
class CGSMSyncCommandLineInfo;
class CGSMSyncDoc;
class CSyncManager;
struct InsertionFieldFlags;

class FrameApp {
 public:
  virtual ~FrameApp() = default;
  [[nodiscard]] virtual const nuvedition::CEditionTexts& GetAppEditionTexts() const = 0;
  [[nodiscard]] virtual CAppSettings& GetSettings() = 0;
  virtual void LoadSettings() = 0;
  virtual void SaveSettings() = 0;
  [[nodiscard]] virtual nuvgprs::CLogClient* GetLog() = 0;
  [[nodiscard]] virtual const CGSMSyncCommandLineInfo& GetCommandLine() const = 0;
  // Null before the document exists.
  [[nodiscard]] virtual CGSMSyncDoc* GetDocument() = 0;
  [[nodiscard]] virtual CSyncManager* GetSyncManager() = 0;
  // The About box (command 57664).
  virtual void OnAppAbout() = 0;
  // Change profile (57600): the document's new-document pass.
  virtual void OnFileNew() = 0;
  // Which kinds of insertion fields the fields dialog shows, kept by the
  // application for the program's life; null when it keeps none.
  [[nodiscard]] virtual InsertionFieldFlags* InsertionFieldDisplayFlags() { return nullptr; }
  // The trace log's file writer (the support mail attaches its file);
  // null without one.
  [[nodiscard]] virtual nuvgprs::CLogSink* GetLogSink() { return nullptr; }
  // The emergency call of the emergency view: a device of its own on the
  // command line's device line dials the emergency number.
  virtual void RunEmergencyCall() {}
};

}  // namespace dravinsel
