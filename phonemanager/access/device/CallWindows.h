#pragma once
// The call windows a device object opens for a number (CallContactNumber,
// CallNumber): the access layer links no windows, so the main frame, which
// implements this beside IMainFrame, opens them. A device finds it on its
// frame (a frame without it opens nothing).
//
// Both run modally on the main thread and return when the window closed;
// the frame keeps the poll thread off the port meanwhile (IsCallWindowOpen).
#include <string_view>

namespace dravinsel {

class CBackGSMInfo;
class CGSMInfo_Generic;
class CPhoneDevice;

class ICallWindows {
 public:
  virtual ~ICallWindows() = default;
  // The voice call window for the device's poll and ring threads, with the
  // number to dial (empty: none yet) and its name; with `dialAtOnce` the
  // number is dialled as soon as the window is open (a call the program
  // places, such as the emergency call), else when the user says so.
  virtual void RunVoiceCallWindow(CPhoneDevice& device, std::string_view number, std::string_view name,
                                  bool dialAtOnce) = 0;
  // The simple call dialog over the poll thread and the model object; with
  // no model (the phone no longer answers as one) it says that it cannot
  // talk to the phone and closes.
  virtual void RunCallDialog(CBackGSMInfo* poll, CGSMInfo_Generic* model, std::string_view number,
                             std::string_view name) = 0;
};

}  // namespace dravinsel
