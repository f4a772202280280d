/*
 * Implements a telephony line API inside the process: applications initialise, open lines, place
 * calls and receive messages, all from one shared state behind one mutex. Each application copies
 * the line list at initialisation, first the lines added in code, then those found in the
 * registry. Messages go onto a queue per application, announced either by an event for
 * lineGetMessage or by a posted window message whose window procedure runs the callback. A call's
 * port is opened outside the mutex, and a watcher thread closes lines whose COM port disappears.
 * TapiProvider scripts failures, rings and incoming calls on the same state.
 */
#include "platform/tapi/Tapi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPorts.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/tapi/TapiRecords.h"

namespace plat::tapi {
namespace {

constexpr char kTapiWindowClass[] = "NuvTapiMessageWindow";
constexpr MessageId kTapiWindowMessage = 0x0400 + 0x7A1;  // WM_USER-based, private to the hidden window
constexpr std::uint32_t kProviderApiVersion = 0x00020002;
constexpr char kTapiLinesKey[] = "Software\\NUV\\Platform\\TapiLines";

// One initialised application: its message queue, the way it is woken and its private list of
// lines.
struct TapiAppState {
  HLineApp handle = 0;
  // True when the event announces messages and lineGetMessage reads them; false when the hidden
  // window passes them to the callback.
  bool eventForm = false;
  LineCallback callback = nullptr;
  // Shared: a reader's thread may still be inside a wait on it when the
  // application shuts down, so the provider keeps it past the shutdown.
  std::shared_ptr<Event> event;
  std::deque<LineMessage> queue;
  WindowHandle window;
  ThreadId thread = 0;
  // Set by the shutdown just before the entry leaves the map; from then on nothing more is queued.
  bool closed = false;
  // Copy taken at initialisation. A device number is an index into it, so lines added later do not
  // shift the numbers of a running application.
  std::vector<TapiLineConfig> lines;
};

// An open line, kept under its handle; device is an index into the lines of the application that
// opened it.
struct TapiOpenLine {
  HLineApp app = 0;
  std::uint32_t device = 0;
  std::uintptr_t instance = 0;
  std::uint32_t privileges = 0;
  std::uint32_t watchedPort = 0;  // the COM port whose going away closes the line
};

// A call, placed or offered, tied to its line by the line's handle and removed when that line
// closes.
struct TapiCallEntry {
  HLine line = 0;
  std::uint32_t state = 0;
  // Holds kInvalidCommHandle until the port is open; lineGetID refuses to answer for the call
  // before that.
  std::uint32_t commHandle = kInvalidCommHandle;
  // True for incoming calls made by OfferCall, the ones that lineSetCallParams may connect.
  bool offered = false;
};

// Everything the line functions share. The helpers that take this by reference expect the caller
// to hold the mutex already, and it is not recursive.
struct TapiProviderState {
  std::mutex mutex;
  // Lines from AddLine. InitializeTapi appends the registry's lines here for a moment while it
  // builds an application.
  std::vector<TapiLineConfig> added;
  // Results for the coming initialisations, one used up per call; a 0 lets that call go on
  // normally.
  std::deque<LineResult> initScript;
  bool extended = true;
  std::uint32_t initNeeded = 0;
  std::uint32_t padding = 0;
  // One code per function: a second FailNext for the same function replaces the code still
  // waiting.
  std::map<TapiCall, LineResult> failures;
  int initializeCalls = 0;
  int extendedCalls = 0;
  int devCapsCalls = 0;
  int drops = 0;
  std::map<HLineApp, std::shared_ptr<TapiAppState>> apps;
  std::map<HLine, TapiOpenLine> lines;
  std::map<HCall, TapiCallEntry> calls;
  // Not tied to the life of the entry in calls, so a call's bearer mode can be read after the call
  // was deallocated.
  std::map<HCall, std::uint32_t> bearers;
  // Feeds application, line and call handles alike, so a line and a call do not get the same
  // number.
  std::uint32_t nextHandle = 0x10001;
  // Starts at 1, so a request id can be told from 0 and from the negative error codes.
  LineResult nextRequest = 1;
  bool classRegistered = false;
  // Watches the ports of open lines while there are any; ends by itself
  // when none is left, or is stopped by the close of the last one.
  std::unique_ptr<Thread> watcher;
  // Set by the watcher thread as it returns: the object still has to be joined but no longer
  // counts as running.
  bool watcherEnded = false;
  // Events of applications already shut down. The handle given out is a
  // raw pointer, and a thread woken by the shutdown's signal is still
  // inside its wait when lineShutdown returns; as with a kernel handle,
  // the object lives on for it. One small object per initialisation.
  std::vector<std::shared_ptr<Event>> retiredEvents;
};

TapiProviderState& TapiShared() {
  static TapiProviderState state;
  return state;
}

// Erases the planted failure as it reads it, so one FailNext spoils one call and the next call of
// that function runs normally.
std::optional<LineResult> TakeTapiFailure(TapiProviderState& s, TapiCall call) {
  auto it = s.failures.find(call);
  if (it == s.failures.end()) return std::nullopt;
  const LineResult code = it->second;
  s.failures.erase(it);
  return code;
}

// Builds one line per subkey. The fields' own defaults serve as fallback for provider, bearer
// modes, media modes and rate, and the subkey's name for a missing Name.
std::vector<TapiLineConfig> RegistryTapiLines() {
  std::vector<TapiLineConfig> lines;
  RegKey root = RegKey::Open(HKeyLocalMachine, kTapiLinesKey);
  if (!root.valid()) return lines;
  for (const std::string& name : root.SubKeyNames()) {
    RegKey key = RegKey::Open(root.handle(), name);
    if (!key.valid()) continue;
    TapiLineConfig line;
    line.permanentLineId = key.GetDword("PermanentID");
    line.comPort = key.GetDword("COM");
    line.name = key.GetString("Name", name);
    line.provider = key.GetString("Provider", line.provider);
    line.driverKey = key.GetString("DriverKey");
    line.bearerModes = key.GetDword("BearerModes", line.bearerModes);
    line.mediaModes = key.GetDword("MediaModes", line.mediaModes);
    line.maxRate = key.GetDword("MaxRate", line.maxRate);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<TapiLineConfig> ModemClassLines();

// The order matters: it decides the device numbers that applications see for these lines.
std::vector<TapiLineConfig> DeclaredTapiLines() {
  std::vector<TapiLineConfig> lines = RegistryTapiLines();
  std::vector<TapiLineConfig> modems = ModemClassLines();
  lines.insert(lines.end(), modems.begin(), modems.end());
  return lines;
}

// Reads a decimal subkey name, so "0003" gives 3. An empty name or one with any other character
// gives 0.
std::uint32_t ModemInstanceNumber(const std::string& name) {
  std::uint32_t number = 0;
  for (const char c : name) {
    // The bound is tested before each digit is added, which keeps the value below 655360 and rules
    // out overflow. "70000" still gives 70000, but "700000" reaches its last digit with 70000 in
    // hand and gives 0.
    if (c < '0' || c > '9' || number > 0xFFFF) return 0;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

// The machine's modems, as the modem installer declares them: in the
// machine hive, and in the user's when the installer could not write the
// machine's (platform/setup).
std::vector<TapiLineConfig> ModemClassLines() {
  std::vector<TapiLineConfig> lines;
  for (const HKey hive : {HKeyLocalMachine, HKeyCurrentUser}) {
    RegKey root = RegKey::Open(hive, TapiProvider::kModemClassKey);
    if (!root.valid()) continue;
    for (const std::string& name : root.SubKeyNames()) {
      RegKey key = RegKey::Open(root.handle(), name);
      if (!key.valid()) continue;
      const std::string attachedTo = key.GetString("AttachedTo");
      const std::uint32_t port = ParseComPort(attachedTo);
      // Without a port number there is nothing a call could open, so such a modem is left out.
      if (port == 0) continue;
      TapiLineConfig line;
      line.name = key.GetString("FriendlyName", key.GetString("DriverDesc", "Modem"));
      line.comPort = port;
      line.portName = attachedTo;
      line.driverKey = std::string(TapiProvider::kModemClassKey) + "\\" + name;
      const RegBytes id = key.GetBinary("ID");
      // Only an ID of exactly four bytes is taken over, in the machine's own byte order.
      if (id.size() == 4) {
        std::memcpy(&line.permanentLineId, id.data(), 4);
      } else {
        // Otherwise the id is built from the subkey's number: 3 gives 0x00010003 in the machine
        // hive and 0x00018003 in the user's, which keeps equal numbers from the two hives apart.
        line.permanentLineId = 0x00010000u + ModemInstanceNumber(name) + (hive == HKeyCurrentUser ? 0x8000u : 0u);
      }
      // A speed found in the stored DCB becomes both the speed set on the port for a call and the
      // advertised maximum rate; without one the defaults stay.
      if (const auto rate = DriverDcbBaudRate(key.GetBinary("DCB"))) {
        line.dteSpeed = *rate;
        line.maxRate = *rate;
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// Queues a message for the application (under the provider's lock).
void DeliverTapiMessage(TapiAppState& app, const LineMessage& message) {
  if (app.closed) return;
  app.queue.push_back(message);
  // The event is manual-reset and stays set until lineGetMessage has emptied the queue. A window
  // message, in contrast, stands for one queue entry, so one is posted for each.
  if (app.eventForm) {
    app.event->Set();
  } else {
    (void)PostMessage(app.window, kTapiWindowMessage, 0, static_cast<LParam>(app.handle));
  }
}

// Goes from line to application in two lookups and gives null when either is missing. The map owns
// the object, so the pointer is good only while the caller holds the lock.
TapiAppState* TapiAppOfLine(TapiProviderState& s, HLine line) {
  auto it = s.lines.find(line);
  if (it == s.lines.end()) return nullptr;
  auto app = s.apps.find(it->second.app);
  return app == s.apps.end() ? nullptr : app->second.get();
}

// Adds the instance given to lineOpen, by which the receiver recognises its line. The device
// argument carries a line handle or a call handle, depending on the message. A line without an
// application is passed over.
void DeliverToLine(TapiProviderState& s, HLine line, std::uint32_t device, std::uint32_t messageId,
                   std::uintptr_t p1, std::uintptr_t p2, std::uintptr_t p3) {
  TapiAppState* app = TapiAppOfLine(s, line);
  if (app == nullptr) return;
  // The application was found through this line, so the line exists and the index cannot insert a
  // new entry.
  DeliverTapiMessage(*app, {device, messageId, s.lines[line].instance, p1, p2, p3});
}

// Request replies carry no line instance: they are the application's.
void DeliverReply(TapiProviderState& s, HLine line, LineResult request, LineResult result) {
  TapiAppState* app = TapiAppOfLine(s, line);
  if (app == nullptr) return;
  // The result goes through 32 bits unsigned first, so that a negative code is not sign-extended
  // in a 64-bit parameter.
  DeliverTapiMessage(*app, {0, kLineReply, 0, static_cast<std::uintptr_t>(request),
                            static_cast<std::uintptr_t>(static_cast<std::uint32_t>(result)), 0});
}

// Each wake-up takes one message off the queue and hands it to the callback.
LResult TapiWindowProc(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam) {
  if (message != kTapiWindowMessage) return DefWindowProc(hwnd, message, wParam, lParam);
  LineCallback callback = nullptr;
  LineMessage m{};
  {
    TapiProviderState& s = TapiShared();
    std::lock_guard lock(s.mutex);
    // The parameter is the application's handle and not a pointer, so a wake-up that arrives after
    // the shutdown finds no entry and is dropped.
    auto it = s.apps.find(static_cast<HLineApp>(lParam));
    if (it == s.apps.end() || it->second->queue.empty()) return 0;
    m = it->second->queue.front();
    it->second->queue.pop_front();
    callback = it->second->callback;
  }
  // Runs after the lock is released: a callback that calls a line function would otherwise block
  // on the mutex its own thread holds.
  if (callback != nullptr) callback(m.device, m.messageId, m.callbackInstance, m.param1, m.param2, m.param3);
  return 0;
}

// Builds the application and enters it in the map last, so a window that cannot be created leaves
// no entry behind and the caller's handle and device count unwritten.
LineResult CreateTapiApp(TapiProviderState& s, HLineApp* app, bool eventForm, LineCallback callback,
                         std::uint32_t* numDevs, LineInitializeExParams* params) {
  auto state = std::make_shared<TapiAppState>();
  state->handle = s.nextHandle++;
  state->eventForm = eventForm;
  state->callback = callback;
  state->thread = CurrentThreadId();
  // At this moment the list also holds the registry's lines, appended by InitializeTapi for the
  // length of this call.
  state->lines = s.added;
  if (eventForm) {
    state->event = std::make_shared<Event>(EventReset::Manual);
    // Converted to the Waitable base first, because the base's address can differ from the
    // Event's. Whoever turns the number back into a pointer must take it as a Waitable.
    params->eventHandle = reinterpret_cast<std::uintptr_t>(static_cast<Waitable*>(state->event.get()));
    params->usedSize = sizeof(LineInitializeExParams);
  } else {
    // Registered once for all applications; a class that already exists counts as success, and
    // after a failure the next initialisation tries again.
    if (!s.classRegistered) {
      s.classRegistered = RegisterClass({kTapiWindowClass, TapiWindowProc, false}) ||
                          LastError() == err::ClassAlreadyExists;
    }
    state->window = CreateWindow(kTapiWindowClass);
    if (!state->window) return kLineErrResourceUnavail;
  }
  *app = state->handle;
  *numDevs = static_cast<std::uint32_t>(state->lines.size());
  s.apps[state->handle] = std::move(state);
  return 0;
}

// Called with the registry's lines read outside the lock.
LineResult InitializeTapi(HLineApp* app, LineCallback callback, std::uint32_t* numDevs, std::uint32_t* apiVersion,
                          LineInitializeExParams* params, bool extended) {
  const std::vector<TapiLineConfig> declared = DeclaredTapiLines();
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  ++s.initializeCalls;
  if (extended) ++s.extendedCalls;
  // A scripted result is used up whatever the arguments are. With the script {error, 0} the first
  // call fails and the second goes on to the checks below.
  if (!s.initScript.empty()) {
    const LineResult scripted = s.initScript.front();
    s.initScript.pop_front();
    if (scripted != 0) return scripted;
  }
  if (app == nullptr || numDevs == nullptr) return kLineErrInvalPointer;
  bool eventForm = false;
  if (extended) {
    if (!s.extended) return kLineErrOperationUnavail;
    if (params == nullptr || apiVersion == nullptr) return kLineErrInvalPointer;
    // SetInitParamsNeeded can raise the size asked for but not lower it below the real structure.
    // The caller reads neededSize, brings a larger buffer and tries again.
    const std::uint32_t needed = std::max<std::uint32_t>(s.initNeeded, sizeof(LineInitializeExParams));
    if (params->totalSize < needed) {
      params->neededSize = needed;
      return kLineErrStructureTooSmall;
    }
    // A request below 0x00020000 is refused and one above the provider's version is lowered to it:
    // 0x00030000 comes back as 0x00020002.
    if (*apiVersion < 0x00020000) return kLineErrIncompatibleApiVersion;
    *apiVersion = std::min(*apiVersion, kProviderApiVersion);
    // The options must equal one of the two forms exactly; a combination with further bits is
    // refused.
    if (params->options == kInitUseEvent) {
      eventForm = true;
    } else if (params->options != kInitUseHiddenWindow) {
      return kLineErrInvalParam;
    }
  }
  // The hidden window has nowhere to pass a message without a callback; the event form does not
  // need one.
  if (!eventForm && callback == nullptr) return kLineErrInvalPointer;
  // The registry's lines join the added ones only while the application copies the list. The saved
  // list is put back on success and on failure alike, or each initialisation would add the
  // registry's lines once more.
  std::vector<TapiLineConfig> saved = s.added;
  s.added.insert(s.added.end(), declared.begin(), declared.end());
  const LineResult result = CreateTapiApp(s, app, eventForm, callback, numDevs, params);
  s.added = std::move(saved);
  return result;
}

// Common check for the functions that name a device. The error is written only when null is
// returned. The result points into the application's own list, so it must not be used after the
// lock is released.
const TapiLineConfig* TapiLineOf(TapiProviderState& s, HLineApp app, std::uint32_t device, LineResult* error) {
  auto it = s.apps.find(app);
  if (it == s.apps.end()) {
    *error = kLineErrInvalAppHandle;
    return nullptr;
  }
  if (device >= it->second->lines.size()) {
    *error = kLineErrBadDeviceId;
    return nullptr;
  }
  return &it->second->lines[device];
}

// Fills a VarString with bytes, or says how much room it needs.
LineResult FillVarString(VarString* id, std::uint32_t format, std::string_view bytes) {
  if (id == nullptr) return kLineErrInvalPointer;
  // Below the size of the header not even neededSize may be written, so this alone is reported as
  // a size error.
  if (id->totalSize < sizeof(VarString)) return kLineErrStructureTooSmall;
  const auto needed = static_cast<std::uint32_t>(sizeof(VarString) + bytes.size());
  id->neededSize = needed;
  id->stringFormat = format;
  // Too little room for the bytes still returns 0: the caller sees neededSize above totalSize,
  // allocates that much and asks again.
  if (id->totalSize < needed) {
    id->usedSize = sizeof(VarString);
    id->stringSize = 0;
    id->stringOffset = 0;
    return 0;
  }
  auto* base = reinterpret_cast<std::uint8_t*>(id);
  std::memcpy(base + sizeof(VarString), bytes.data(), bytes.size());
  id->stringSize = static_cast<std::uint32_t>(bytes.size());
  id->stringOffset = sizeof(VarString);
  id->usedSize = needed;
  return 0;
}

// Opens the call's port and connects it, or disconnects it when the port
// cannot be had. Called without the lock.
void ConnectTapiCall(HCall call, std::uint32_t comPort, std::uint32_t dteSpeed) {
  // Taken over into a shared pointer, the form in which the comm handle table keeps ports; a null
  // result is dealt with below, under the lock.
  std::shared_ptr<SerialPort> port(OpenComPort(comPort).release());
  if (port && dteSpeed != 0) {
    // The speed the modem's driver keeps for the port.
    Dcb dcb;
    // The current settings are read first so that only the speed changes. When reading or writing
    // them fails, the call goes on with the port as it is.
    if (port->GetCommState(&dcb)) {
      dcb.baudRate = dteSpeed;
      (void)port->SetCommState(dcb);
    }
  }
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  // The lock was free while the port opened, so the call may have been erased since; the local
  // pointer then lets go of the port.
  auto it = s.calls.find(call);
  if (it == s.calls.end()) return;  // dropped meanwhile
  if (!port) {
    it->second.state = kCallStateDisconnected;
    DeliverToLine(s, it->second.line, call, kLineCallState, kCallStateDisconnected, kDisconnectUnavail, 0);
    return;
  }
  // Handle and state change under the same lock that queues the message, so whoever reads the
  // connected state can ask lineGetID for the comm handle at once.
  it->second.commHandle = AddCommHandle(std::move(port));
  it->second.state = kCallStateConnected;
  DeliverToLine(s, it->second.line, call, kLineCallState, kCallStateConnected, 0, kPrivilegeOwner);
}

bool ComPortPresentNow(std::uint32_t number) {
  const std::vector<std::uint16_t> present = PresentComPorts();
  return std::find(present.begin(), present.end(), number) != present.end();
}

// Lines that carry 0, such as those opened while their port was absent, do not keep the watcher
// going.
bool AnyWatchedLine(const TapiProviderState& s) {
  return std::any_of(s.lines.begin(), s.lines.end(), [](const auto& line) { return line.second.watchedPort != 0; });
}

// Closes the lines whose port went away and tells their owners.
void CloseLinesOfGonePorts(TapiProviderState& s, const std::vector<std::uint16_t>& present) {
  for (auto line = s.lines.begin(); line != s.lines.end();) {
    const std::uint32_t port = line->second.watchedPort;
    if (port == 0 || std::find(present.begin(), present.end(), port) != present.end()) {
      ++line;
      continue;
    }
    // Read before the erase below, which ends the entry's life. The application too must be found
    // now, as the way to it leads through the line.
    const HLine handle = line->first;
    const std::uintptr_t instance = line->second.instance;
    TapiAppState* app = TapiAppOfLine(s, handle);
    // The calls go with their line, without a message of their own; the owner hears only of the
    // line's closing.
    for (auto call = s.calls.begin(); call != s.calls.end();)
      call = call->second.line == handle ? s.calls.erase(call) : std::next(call);
    line = s.lines.erase(line);
    // Put together here because DeliverToLine would no longer find the erased line and its
    // instance.
    if (app != nullptr) DeliverTapiMessage(*app, {handle, kLineClose, instance, 0, 0, 0});
  }
}

// Body of the watcher thread: at each kPresenceCheckMs it compares the present ports with the
// watched lines. It ends on a stop request or when it finds no watched line.
void WatchTapiPorts(const StopToken& stop) {
  TapiProviderState& s = TapiShared();
  while (!stop.WaitForStop(TapiProvider::kPresenceCheckMs)) {
    {
      std::lock_guard lock(s.mutex);
      if (!AnyWatchedLine(s)) {
        // Set under the same lock as the test, so a line opened right afterwards sees that this
        // thread has ended and starts a new one.
        s.watcherEnded = true;
        return;
      }
    }
    // Listed without the lock, so that line functions are not held up meanwhile.
    const std::vector<std::uint16_t> present = PresentComPorts();
    std::lock_guard lock(s.mutex);
    CloseLinesOfGonePorts(s, present);
  }
}

// Under the lock, after a watched line was opened.
void StartWatchingLocked(TapiProviderState& s) {
  if (s.watcher && !s.watcherEnded) return;
  // Joining under the lock works here: the thread set the flag while holding the mutex, and since
  // this thread holds it now, the other has let go of it and needs it no more.
  if (s.watcher) (void)s.watcher->Join();  // it has ended
  s.watcherEnded = false;
  s.watcher = std::make_unique<Thread>();
  // When the thread cannot start, the object is dropped and the next watched line to be opened
  // tries again; the current line stays open unwatched.
  if (!s.watcher->Start([](StopToken stop) { WatchTapiPorts(stop); }, "TapiPortWatcher")) s.watcher.reset();
}

// Under the lock, after lines were closed: the watcher, when nothing is left
// to watch, for the caller to stop outside the lock.
std::unique_ptr<Thread> TakeIdleWatcherLocked(TapiProviderState& s) {
  if (!s.watcher || AnyWatchedLine(s)) return nullptr;
  s.watcherEnded = false;
  // Ownership goes to the caller and s.watcher becomes null, so WatchingPresence reports false
  // even before the thread is joined.
  return std::move(s.watcher);
}

// Must run without the lock: the thread may be waiting for the mutex, and a join that holds it
// would never return. Null is accepted and does nothing.
void StopWatcher(std::unique_ptr<Thread> watcher) {
  if (!watcher) return;
  watcher->RequestStop();
  (void)watcher->Join();
}

}  // namespace

// Reads the registry afresh on each call; lines from AddLine are not among them.
std::vector<TapiLineConfig> MachineModemLines() { return DeclaredTapiLines(); }

LineResult lineInitializeEx(HLineApp* app, std::uintptr_t, LineCallback callback, const char*, std::uint32_t* numDevs,
                            std::uint32_t* apiVersion, LineInitializeExParams* params) {
  return InitializeTapi(app, callback, numDevs, apiVersion, params, true);
}

// This form has neither a version nor a parameter structure, so it always works through the hidden
// window and needs a callback.
LineResult lineInitialize(HLineApp* app, std::uintptr_t, LineCallback callback, const char*, std::uint32_t* numDevs) {
  return InitializeTapi(app, callback, numDevs, nullptr, nullptr, false);
}

// Removes the application with its lines and calls in one locked step. Stopping the watcher and
// destroying the window follow after the lock is released.
LineResult lineShutdown(HLineApp app) {
  WindowHandle window;
  std::unique_ptr<Thread> idle;
  {
    TapiProviderState& s = TapiShared();
    std::lock_guard lock(s.mutex);
    auto it = s.apps.find(app);
    if (it == s.apps.end()) return kLineErrInvalAppHandle;
    it->second->closed = true;
    if (it->second->event) {
      // Wakes a thread blocked in lineGetMessage, which then finds the application gone and
      // returns kLineErrInvalAppHandle.
      it->second->event->Set();
      s.retiredEvents.push_back(it->second->event);
    }
    // A window can be destroyed only by the thread that created it, so on any other thread the
    // local handle stays empty and no attempt is made.
    if (it->second->thread == CurrentThreadId()) window = it->second->window;
    for (auto line = s.lines.begin(); line != s.lines.end();) {
      if (line->second.app != app) {
        ++line;
        continue;
      }
      // Calls go first, while the line's handle can still be read through the iterator.
      for (auto call = s.calls.begin(); call != s.calls.end();)
        call = call->second.line == line->first ? s.calls.erase(call) : std::next(call);
      line = s.lines.erase(line);
    }
    s.apps.erase(it);
    idle = TakeIdleWatcherLocked(s);
  }
  StopWatcher(std::move(idle));
  if (window) (void)DestroyWindow(window);
  return 0;
}

LineResult lineNegotiateAPIVersion(HLineApp app, std::uint32_t device, std::uint32_t low, std::uint32_t high,
                                   std::uint32_t* apiVersion, LineExtensionId* extension) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  // Here and in the other functions that look for one, a planted failure is taken before the
  // arguments are checked, so it shows even with bad handles.
  if (auto failure = TakeTapiFailure(s, TapiCall::NegotiateApiVersion)) return *failure;
  LineResult error = 0;
  const TapiLineConfig* line = TapiLineOf(s, app, device, &error);
  if (line == nullptr) return error;
  if (apiVersion == nullptr) return kLineErrInvalPointer;
  // The two ranges must overlap, and the answer is the highest version in both. A line good for
  // 0x00010004 to 0x00020000, asked for 0x00010003 to 0x00020002, settles on 0x00020000.
  if (high < line->apiVersionLow || low > line->apiVersionHigh || low > high) return kLineErrIncompatibleApiVersion;
  *apiVersion = std::min(high, line->apiVersionHigh);
  if (extension != nullptr) *extension = LineExtensionId{};
  return 0;
}

// Writes a fixed part followed by three strings, each found by its size and its offset from the
// start of the structure. Any buffer that holds the fixed part succeeds; the caller compares
// neededSize with totalSize and repeats the call with more room when the strings did not fit.
LineResult lineGetDevCaps(HLineApp app, std::uint32_t device, std::uint32_t, std::uint32_t, LineDevCaps* caps) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  ++s.devCapsCalls;
  if (auto failure = TakeTapiFailure(s, TapiCall::GetDevCaps)) return *failure;
  LineResult error = 0;
  const TapiLineConfig* line = TapiLineOf(s, app, device, &error);
  if (line == nullptr) return error;
  if (caps == nullptr) return kLineErrInvalPointer;
  if (caps->totalSize < sizeof(LineDevCaps)) return kLineErrStructureTooSmall;

  const std::string provider = line->provider + '\0';
  const std::string name = line->name + '\0';
  std::string specific(8, '\0');  // the modem provider's header
  // The driver key, when there is one, starts at byte 8 of this block and brings its own
  // terminating zero. The padding behind it serves to raise neededSize.
  if (!line->driverKey.empty()) specific += line->driverKey + '\0';
  specific.append(s.padding, '\0');
  const auto needed = static_cast<std::uint32_t>(sizeof(LineDevCaps) + provider.size() + name.size() + specific.size());
  const std::uint32_t total = caps->totalSize;
  // The first four bytes are totalSize, which belongs to the caller and must survive. Clearing the
  // rest makes sizes and offsets that are not filled in read as 0.
  std::memset(reinterpret_cast<std::uint8_t*>(caps) + 4, 0, sizeof(LineDevCaps) - 4);
  caps->neededSize = needed;
  caps->usedSize = sizeof(LineDevCaps);
  caps->permanentLineId = line->permanentLineId;
  caps->stringFormat = kStringFormatAscii;
  caps->numAddresses = 1;
  caps->bearerModes = line->bearerModes;
  caps->maxRate = line->maxRate;
  caps->mediaModes = line->mediaModes;
  // Strings of 5, 6 and 8 bytes need the fixed part plus 19; with less than that none of them is
  // written, not even those that would fit.
  if (total < needed) return 0;
  auto* base = reinterpret_cast<std::uint8_t*>(caps);
  std::uint32_t at = sizeof(LineDevCaps);
  // Appends one string at the running position and notes where it went. After a first string of 5
  // bytes the second begins at the fixed size plus 5.
  auto put = [&](const std::string& bytes, std::uint32_t* size, std::uint32_t* offset) {
    std::memcpy(base + at, bytes.data(), bytes.size());
    *size = static_cast<std::uint32_t>(bytes.size());
    *offset = at;
    at += *size;
  };
  put(provider, &caps->providerInfoSize, &caps->providerInfoOffset);
  put(name, &caps->lineNameSize, &caps->lineNameOffset);
  put(specific, &caps->devSpecificSize, &caps->devSpecificOffset);
  caps->usedSize = needed;
  return 0;
}

// Takes no application handle, so it looks among the lines added in code; a number that an
// application has for a registry line lies beyond them and gives a bad device id. The caller gets
// its own copy of the image, which a later Reset does not take away.
LineResult lineGetIcon(std::uint32_t device, const char*, std::shared_ptr<const ResourceImage>* icon) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  if (auto failure = TakeTapiFailure(s, TapiCall::GetIcon)) return *failure;
  if (icon == nullptr) return kLineErrInvalPointer;
  if (device >= s.added.size()) return kLineErrBadDeviceId;
  if (!s.added[device].icon) return kLineErrOperationUnavail;
  *icon = std::make_shared<const ResourceImage>(*s.added[device].icon);
  return 0;
}

LineResult lineOpen(HLineApp app, std::uint32_t device, HLine* line, std::uint32_t, std::uint32_t,
                    std::uintptr_t callbackInstance, std::uint32_t privileges, std::uint32_t mediaModes,
                    const LineCallParams*) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  if (auto failure = TakeTapiFailure(s, TapiCall::Open)) return *failure;
  LineResult error = 0;
  const TapiLineConfig* config = TapiLineOf(s, app, device, &error);
  if (config == nullptr) return error;
  if (line == nullptr) return kLineErrInvalPointer;
  const std::uint32_t known = kPrivilegeNone | kPrivilegeMonitor | kPrivilegeOwner;
  // At least one privilege must be asked for, and no bit outside the three known ones.
  if (privileges == 0 || (privileges & ~known) != 0) return kLineErrInvalPrivSelect;
  // Media modes are checked for an owner only, who must share at least one with the line.
  if ((privileges & kPrivilegeOwner) != 0 && (mediaModes & config->mediaModes) == 0) return kLineErrInvalMediaMode;
  const HLine handle = s.nextHandle++;
  // Watched only if the port is there at opening. A line whose port is absent opens all the same,
  // with 0, and the watcher then leaves it alone.
  const std::uint32_t watched = config->comPort != 0 && ComPortPresentNow(config->comPort) ? config->comPort : 0;
  s.lines[handle] = {app, device, callbackInstance, privileges, watched};
  *line = handle;
  if (watched != 0) StartWatchingLocked(s);
  return 0;
}

LineResult lineClose(HLine line) {
  std::unique_ptr<Thread> idle;
  {
    TapiProviderState& s = TapiShared();
    std::lock_guard lock(s.mutex);
    // The erase doubles as the check of the handle, so an unknown line leaves the calls untouched.
    if (s.lines.erase(line) == 0) return kLineErrInvalLineHandle;
    for (auto call = s.calls.begin(); call != s.calls.end();)
      call = call->second.line == line ? s.calls.erase(call) : std::next(call);
    idle = TakeIdleWatcherLocked(s);
  }
  StopWatcher(std::move(idle));
  return 0;
}

// Returns a request id and tells the outcome in messages: first the reply, then proceeding, then
// connected or disconnected as the line's script has it. With any other script the call stays
// proceeding.
LineResult lineMakeCall(HLine line, HCall* call, const char*, std::uint32_t, const LineCallParams* params) {
  HCall handle = 0;
  std::uint32_t comPort = 0;
  std::uint32_t dteSpeed = 0;
  LineResult request = 0;
  {
    TapiProviderState& s = TapiShared();
    std::lock_guard lock(s.mutex);
    if (auto failure = TakeTapiFailure(s, TapiCall::MakeCall)) return *failure;
    auto open = s.lines.find(line);
    if (open == s.lines.end()) return kLineErrInvalLineHandle;
    if (call == nullptr) return kLineErrInvalPointer;
    TapiAppState* app = TapiAppOfLine(s, line);
    // The application is in the map as long as its line is, since lineShutdown removes both under
    // one lock, so the pointer is not null here.
    const TapiLineConfig& config = app->lines[open->second.device];
    const std::uint32_t bearer = params != nullptr ? params->bearerMode : kBearerVoice;
    // A call without parameters counts as voice; the mode must share a bit with those the line
    // supports.
    if ((bearer & config.bearerModes) == 0) return kLineErrInvalBearerMode;
    handle = s.nextHandle++;
    s.calls[handle] = {line, kCallStateProceeding, kInvalidCommHandle, false};
    s.bearers[handle] = bearer;
    *call = handle;
    request = s.nextRequest++;
    // Queued before the id is returned, so a reader on another thread can meet the reply before
    // the caller knows its request.
    DeliverReply(s, line, request, 0);
    DeliverToLine(s, line, handle, kLineCallState, kCallStateProceeding, 0, kPrivilegeOwner);
    if (config.callScript == CallScript::Disconnects) {
      s.calls[handle].state = kCallStateDisconnected;
      DeliverToLine(s, line, handle, kLineCallState, kCallStateDisconnected, kDisconnectNormal, 0);
    }
    // Only a connecting line goes on to the port. Its number and speed are copied out because
    // config may be used under the lock only.
    if (config.callScript != CallScript::Connects) return request;
    comPort = config.comPort;
    dteSpeed = config.dteSpeed;
  }
  // ConnectTapiCall takes the mutex itself, so the block above must have released it.
  ConnectTapiCall(handle, comPort, dteSpeed);
  return request;
}

// The entry stays behind in the idle state until lineDeallocateCall or the closing of its line
// removes it.
LineResult lineDrop(HCall call, const char*, std::uint32_t) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  if (auto failure = TakeTapiFailure(s, TapiCall::Drop)) return *failure;
  auto it = s.calls.find(call);
  if (it == s.calls.end()) return kLineErrInvalCallHandle;
  ++s.drops;
  const LineResult request = s.nextRequest++;
  it->second.state = kCallStateIdle;
  DeliverReply(s, it->second.line, request, 0);
  DeliverToLine(s, it->second.line, call, kLineCallState, kCallStateIdle, 0, 0);
  return request;
}

LineResult lineDeallocateCall(HCall call) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  return s.calls.erase(call) == 0 ? kLineErrInvalCallHandle : 0;
}

// Records the mode and queues the reply and the change for any known call. A port is opened only
// for an offered call that has no comm handle yet, so repeating the request on a connected call
// opens no second port.
LineResult lineSetCallParams(HCall call, std::uint32_t bearerMode, std::uint32_t, std::uint32_t, const void*) {
  bool connect = false;
  std::uint32_t comPort = 0;
  std::uint32_t dteSpeed = 0;
  LineResult request = 0;
  {
    TapiProviderState& s = TapiShared();
    std::lock_guard lock(s.mutex);
    if (auto failure = TakeTapiFailure(s, TapiCall::SetCallParams)) return *failure;
    auto it = s.calls.find(call);
    if (it == s.calls.end()) return kLineErrInvalCallHandle;
    s.bearers[call] = bearerMode;
    request = s.nextRequest++;
    DeliverReply(s, it->second.line, request, 0);
    DeliverToLine(s, it->second.line, call, kLineCallInfo, kCallInfoStateBearerMode, 0, 0);
    // An offered call switched to pass-through is the modem's data call.
    if (it->second.offered && (bearerMode & kBearerPassThrough) != 0 && it->second.commHandle == kInvalidCommHandle) {
      TapiAppState* app = TapiAppOfLine(s, it->second.line);
      const TapiLineConfig& config = app->lines[s.lines[it->second.line].device];
      comPort = config.comPort;
      dteSpeed = config.dteSpeed;
      connect = true;
    }
  }
  if (connect) ConnectTapiCall(call, comPort, dteSpeed);
  return request;
}

// Answers two questions: the comm handle of a connected call, selected by call, and the name of
// the port, selected by line. Other device classes are refused.
LineResult lineGetID(HLine line, std::uint32_t, HCall call, std::uint32_t select, VarString* id, const char* deviceClass) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  if (auto failure = TakeTapiFailure(s, TapiCall::GetId)) return *failure;
  const std::string_view wanted = deviceClass != nullptr ? deviceClass : "";
  if (select == kSelectCall) {
    auto it = s.calls.find(call);
    if (it == s.calls.end()) return kLineErrInvalCallHandle;
    if (wanted != "comm/datamodem") return kLineErrInvalDeviceClass;
    if (it->second.commHandle == kInvalidCommHandle) return kLineErrInvalCallState;
    const std::shared_ptr<SerialPort> port = CommHandlePort(it->second.commHandle);
    // Four bytes of handle are followed directly by the port's name and a zero: a port named COM3
    // gives 4 + 5 = 9 bytes. If the handle was closed meanwhile, the name is empty and 5 bytes
    // remain.
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &it->second.commHandle, 4);
    bytes += (port ? port->name() : std::string()) + '\0';
    return FillVarString(id, kStringFormatBinary, bytes);
  }
  if (select != kSelectLine) return kLineErrInvalCallSelect;
  TapiAppState* app = TapiAppOfLine(s, line);
  if (app == nullptr) return kLineErrInvalLineHandle;
  const TapiLineConfig& config = app->lines[s.lines[line].device];
  if (wanted != "comm/datamodem/portname" || !config.answersPortName) return kLineErrInvalDeviceClass;
  // A line declared by number alone gets its name from it: port 3 becomes COM3.
  const std::string portName = config.portName.empty() ? "COM" + std::to_string(config.comPort) : config.portName;
  return FillVarString(id, kStringFormatAscii, portName + '\0');
}

// Works in rounds: look at the queue under the lock, then wait on the event without it. Each
// wake-up looks again, because another reader may have taken the message or the application may be
// gone.
LineResult lineGetMessage(HLineApp app, LineMessage* message, std::uint32_t timeoutMs) {
  const std::uint64_t end = TickCount64() + timeoutMs;
  for (;;) {
    // A reference of its own keeps the event alive through the wait when a shutdown removes the
    // application.
    std::shared_ptr<Event> event;
    {
      TapiProviderState& s = TapiShared();
      std::lock_guard lock(s.mutex);
      if (auto failure = TakeTapiFailure(s, TapiCall::GetMessage)) return *failure;
      auto it = s.apps.find(app);
      if (it == s.apps.end() || !it->second->eventForm) return kLineErrInvalAppHandle;
      if (message == nullptr) return kLineErrInvalPointer;
      TapiAppState& state = *it->second;
      if (!state.queue.empty()) {
        *message = state.queue.front();
        state.queue.pop_front();
        // Reset only once the queue is empty, and under the lock that also guards queuing, so a
        // message added afterwards sets the event again and is not missed.
        if (state.queue.empty()) state.event->Reset();
        return 0;
      }
      event = state.event;
    }
    const std::uint64_t now = TickCount64();
    // The queue has been looked at by now, so a timeout of 0 works as a poll. Past this test the
    // remaining time is above zero and at most timeoutMs, which fits the 32 bits of the wait.
    if (now >= end) return kLineErrOperationFailed;
    (void)WaitOne(*event, static_cast<std::uint32_t>(end - now));
  }
}

std::string TapiErrorText(LineResult code) {
  switch (code) {
    case kLineErrAllocated: return "The line device is already in use.";
    case kLineErrBadDeviceId: return "The line device identifier is not valid.";
    case kLineErrIncompatibleApiVersion: return "The application asked for a TAPI version the line does not support.";
    case kLineErrInUse: return "The line is in use.";
    case kLineErrInvalAppHandle: return "The application handle is not valid.";
    case kLineErrInvalBearerMode: return "The bearer mode is not valid for this line.";
    case kLineErrInvalCallHandle: return "The call handle is not valid.";
    case kLineErrInvalCallSelect: return "The call selection is not valid.";
    case kLineErrInvalCallState: return "The call is not in a state that allows this operation.";
    case kLineErrInvalDeviceClass: return "The line does not support this device class.";
    case kLineErrInvalLineHandle: return "The line handle is not valid.";
    case kLineErrInvalMediaMode: return "The media mode is not valid for this line.";
    case kLineErrInvalParam: return "A parameter is not valid.";
    case kLineErrInvalPointer: return "A pointer parameter is not valid.";
    case kLineErrInvalPrivSelect: return "The privileges asked for are not valid.";
    case kLineErrNoDevice: return "The line device was removed.";
    case kLineErrNoDriver: return "The telephony service provider is missing.";
    case kLineErrNoMem: return "Not enough memory for the telephony operation.";
    case kLineErrOperationFailed: return "The telephony operation failed.";
    case kLineErrOperationUnavail: return "The telephony operation is not available.";
    case kLineErrResourceUnavail: return "A resource needed for the telephony operation is not available.";
    case kLineErrStructureTooSmall: return "The structure is too small.";
    case kLineErrUninitialized: return "TAPI is not initialised.";
    case kLineErrReinit: return "TAPI is being reinitialised; try again later.";
    // Success and positive request ids are no errors and give an empty text.
    default: return code < 0 ? "Unknown telephony error." : "";
  }
}

// --- the provider ------------------------------------------------------------

TapiProvider& TapiProvider::Instance() {
  static TapiProvider provider;
  return provider;
}

// Returns the line's place in the list as its device number. Applications already initialised keep
// their own copy and do not see the new line.
std::uint32_t TapiProvider::AddLine(TapiLineConfig line) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.added.push_back(std::move(line));
  return static_cast<std::uint32_t>(s.added.size() - 1);
}

// Clears the scripted set-up, the added lines and the counters of calls. Applications, open lines
// and calls stay, and the handle counter runs on, so handles given out earlier keep their meaning.
void TapiProvider::Reset() {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.added.clear();
  s.initScript.clear();
  s.extended = true;
  s.initNeeded = 0;
  s.padding = 0;
  s.failures.clear();
  s.initializeCalls = s.extendedCalls = s.devCapsCalls = s.drops = 0;
  s.bearers.clear();
}

// Replaces whatever was left of an earlier script.
void TapiProvider::ScriptInitialize(std::vector<LineResult> results) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.initScript.assign(results.begin(), results.end());
}

// With false, lineInitializeEx reports that it is unavailable while lineInitialize goes on
// working, as the older form does not look at this.
void TapiProvider::SetExtendedInitialization(bool available) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.extended = available;
}

void TapiProvider::SetInitParamsNeeded(std::uint32_t size) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.initNeeded = size;
}

void TapiProvider::SetDevSpecificPadding(std::uint32_t bytes) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.padding = bytes;
}

void TapiProvider::FailNext(TapiCall call, LineResult code) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  s.failures[call] = code;
}

// Tells every open line on the device, whichever application opened it; no call entry is made. The
// delivery changes no entry in s.lines, so the loop may go on over it.
void TapiProvider::Ring(std::uint32_t device) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  for (const auto& [handle, open] : s.lines)
    if (open.device == device) DeliverToLine(s, handle, handle, kLineLineDevState, kDevStateRinging, 1, 0);
}

// Offers the call to one line only, the first in handle order that was opened with owner
// privilege. Returns 0 when there is none.
HCall TapiProvider::OfferCall(std::uint32_t device) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  for (const auto& [handle, open] : s.lines) {
    if (open.device != device || (open.privileges & kPrivilegeOwner) == 0) continue;
    const HCall call = s.nextHandle++;
    s.calls[call] = {handle, kCallStateOffering, kInvalidCommHandle, true};
    s.bearers[call] = kBearerVoice;
    // This message comes first because it brings the call's handle, to which the state message
    // after it refers.
    DeliverToLine(s, handle, handle, kLineAppNewCall, 0, call, kPrivilegeOwner);
    DeliverToLine(s, handle, call, kLineCallState, kCallStateOffering, kOfferingActive, kPrivilegeOwner);
    return call;
  }
  return 0;
}

// Passes on any message with any instance value, even one that names no live receiver. It goes to
// the first open line on the device, or with device 0 to the first application when no such line
// is open; without an application it is dropped.
void TapiProvider::PostRawMessage(std::uint32_t device, std::uint32_t messageId, std::uintptr_t instance,
                                  std::uintptr_t p1, std::uintptr_t p2, std::uintptr_t p3) {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  for (const auto& [handle, open] : s.lines) {
    if (open.device != device) continue;
    if (TapiAppState* app = TapiAppOfLine(s, handle)) DeliverTapiMessage(*app, {handle, messageId, instance, p1, p2, p3});
    return;
  }
  if (!s.apps.empty()) DeliverTapiMessage(*s.apps.begin()->second, {0, messageId, instance, p1, p2, p3});
}

// Gives the instance of the first open line on the device in handle order. A 0 can mean that none
// is open or that the line was opened with 0.
std::uintptr_t TapiProvider::OpenInstance(std::uint32_t device) const {
  TapiProviderState& s = TapiShared();
  std::lock_guard lock(s.mutex);
  for (const auto& [handle, open] : s.lines)
    if (open.device == device) return open.instance;
  return 0;
}

// Counts attempts of both forms, including those that a script or a check turned away.
int TapiProvider::initializeCalls() const {
  std::lock_guard lock(TapiShared().mutex);
  return TapiShared().initializeCalls;
}
int TapiProvider::extendedInitializeCalls() const {
  std::lock_guard lock(TapiShared().mutex);
  return TapiShared().extendedCalls;
}
// Counts refused queries too, as the counter rises before any check.
int TapiProvider::devCapsCalls() const {
  std::lock_guard lock(TapiShared().mutex);
  return TapiShared().devCapsCalls;
}
int TapiProvider::openLines() const {
  std::lock_guard lock(TapiShared().mutex);
  return static_cast<int>(TapiShared().lines.size());
}
// Counts drops of known calls only; a planted failure or an unknown handle returns before the
// counter.
int TapiProvider::drops() const {
  std::lock_guard lock(TapiShared().mutex);
  return TapiShared().drops;
}
// Also false when the watcher has ended by itself and its object is still waiting to be joined.
bool TapiProvider::WatchingPresence() const {
  std::lock_guard lock(TapiShared().mutex);
  return TapiShared().watcher != nullptr && !TapiShared().watcherEnded;
}

int TapiProvider::initializedApps() const {
  std::lock_guard lock(TapiShared().mutex);
  return static_cast<int>(TapiShared().apps.size());
}
// Gives the mode last set, even after the call is gone; 0 for an unknown call or one from before a
// Reset.
std::uint32_t TapiProvider::CallBearerMode(HCall call) const {
  std::lock_guard lock(TapiShared().mutex);
  auto it = TapiShared().bearers.find(call);
  return it == TapiShared().bearers.end() ? 0 : it->second;
}

}  // namespace plat::tapi
