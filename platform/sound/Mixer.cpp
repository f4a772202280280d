/*
 * Answers mixer and wave-input calls from an in-memory model of devices, lines and controls. The
 * model is either one installed through SetMixerModel or one built from the ALSA cards at first
 * use; without ALSA the latter stays empty. One mutex guards the open handles and the choice of
 * model, and the helpers that take a MixerState expect it to be held. A set goes to the model,
 * then to the card, then out as a notice to the windows opened on that device. In the other
 * direction a watcher thread waits for card events, re-reads the model's values and posts the same
 * notice.
 */
#include "platform/sound/Mixer.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/text/Unicode.h"

#ifdef NUV_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <poll.h>

#include "platform/sound/AlsaErrors.h"
#endif

namespace plat {

// --- the model -------------------------------------------------------------

namespace {

// Searches each destination and then its sources, so one id space serves both kinds of line. The
// pointer goes into the model's vectors: adding a line to the same list can invalidate it. Null
// when no line has the id.
MixerModel::Line* FindModelLine(MixerModel::Device& device, std::uint32_t lineId) {
  for (MixerModel::Line& destination : device.destinations) {
    if (destination.line.dwLineID == lineId) return &destination;
    for (MixerModel::Line& source : destination.sources)
      if (source.line.dwLineID == lineId) return &source;
  }
  return nullptr;
}

// Carries the line along with the control because the line's channel count decides how many values
// a request may name. Both pointers are null when nothing was found.
struct ModelControlPlace {
  MixerModel::Line* line = nullptr;
  MixerModel::Control* control = nullptr;
};

// Visits lines in the same order as FindModelLine and stops at the first control with the id.
ModelControlPlace FindModelControl(MixerModel::Device& device, std::uint32_t controlId) {
  auto inLine = [&](MixerModel::Line& line) -> ModelControlPlace {
    for (MixerModel::Control& control : line.controls)
      if (control.control.dwControlID == controlId) return {&line, &control};
    return {};
  };
  for (MixerModel::Line& destination : device.destinations) {
    if (ModelControlPlace found = inLine(destination); found.control) return found;
    for (MixerModel::Line& source : destination.sources)
      if (ModelControlPlace found = inLine(source); found.control) return found;
  }
  return {};
}

// The limit counts char16_t units. Callers pass 31, 15 and 63, which leaves room for the
// terminator in the 32, 16 and 64 character name arrays of the Windows structures.
std::u16string CutName(std::u16string name, std::size_t chars) {
  if (name.size() > chars) name.resize(chars);
  return name;
}

}  // namespace

// The result is the index in `devices`, which is also the device id that mixerOpen accepts.
std::uint32_t MixerModel::AddDevice(std::u16string name) {
  Device device;
  device.caps.szPname = CutName(std::move(name), 31);
  device.caps.vDriverVersion = 0x0100;
  devices.push_back(std::move(device));
  return std::uint32_t(devices.size() - 1);
}

// Gives a destination two identities: its position on the device (dwDestination) and an id from a
// counter shared by the whole model (dwLineID). An unknown device index makes at() throw.
std::uint32_t MixerModel::AddDestination(std::uint32_t device, std::uint32_t componentType, std::u16string name,
                                         std::uint32_t channels, std::uint32_t targetType, std::uint32_t targetDevice) {
  Device& d = devices.at(device);
  Line line;
  // Read before the push_back below, so the size is the index this line is about to get: 0 for the
  // first, 1 for the second.
  line.line.dwDestination = std::uint32_t(d.destinations.size());
  line.line.dwLineID = nextDestinationId_++;
  line.line.fdwLine = MIXERLINE_LINEF_ACTIVE;
  line.line.dwComponentType = componentType;
  line.line.cChannels = channels;
  line.line.szShortName = CutName(name, 15);
  line.line.szName = CutName(name, 63);
  line.line.Target.dwType = targetType;
  line.line.Target.dwDeviceID = targetDevice;
  line.line.Target.szPname = d.caps.szPname;
  d.destinations.push_back(std::move(line));
  // The caps are copied out whole to callers, so the count has to be brought up to date with each
  // added destination.
  d.caps.cDestinations = std::uint32_t(d.destinations.size());
  return d.destinations.back().line.dwLineID;
}

// Returns the new source's line id, or 0 when the device has no destination with that id.
std::uint32_t MixerModel::AddSource(std::uint32_t device, std::uint32_t destinationLineId, std::uint32_t componentType,
                                    std::u16string name, std::uint32_t channels) {
  Device& d = devices.at(device);
  for (Line& destination : d.destinations) {
    if (destination.line.dwLineID != destinationLineId) continue;
    Line line;
    // A source repeats its parent's index, so the pair dwDestination and dwSource taken from a
    // returned line can be used again in a query by source.
    line.line.dwDestination = destination.line.dwDestination;
    line.line.dwSource = std::uint32_t(destination.sources.size());
    line.line.dwLineID = nextSourceId_++;
    line.line.fdwLine = MIXERLINE_LINEF_ACTIVE | MIXERLINE_LINEF_SOURCE;
    line.line.dwComponentType = componentType;
    line.line.cChannels = channels;
    line.line.szShortName = CutName(name, 15);
    line.line.szName = CutName(name, 63);
    destination.sources.push_back(std::move(line));
    destination.line.cConnections = std::uint32_t(destination.sources.size());
    return destination.sources.back().line.dwLineID;
  }
  return 0;
}

// Adds a control to a destination or a source, and returns its id or 0 when the line is not found.
// Every stored value starts at `initial`, which is not checked against the range here.
std::uint32_t MixerModel::AddControl(std::uint32_t device, std::uint32_t lineId, std::uint32_t controlType,
                                     std::u16string name, std::int32_t minimum, std::int32_t maximum,
                                     std::int32_t initial, std::vector<MixerListText> items, bool uniform) {
  Line* line = FindModelLine(devices.at(device), lineId);
  if (line == nullptr) return 0;
  Control control;
  control.control.dwControlID = nextControlId_++;
  control.control.dwControlType = controlType;
  control.control.fdwControl = (uniform ? MIXERCONTROL_CONTROLF_UNIFORM : 0u) |
                               (items.empty() ? 0u : MIXERCONTROL_CONTROLF_MULTIPLE);
  control.control.cMultipleItems = std::uint32_t(items.size());
  control.control.szShortName = CutName(name, 15);
  control.control.szName = CutName(name, 63);
  control.control.lMinimum = minimum;
  control.control.lMaximum = maximum;
  // At least one step even when minimum and maximum are equal; a switch from 0 to 1 also gets 1.
  control.control.cSteps = std::uint32_t(std::max(1, maximum - minimum));
  // Values are stored item by item, with the channels of one item side by side. A stereo line with
  // 3 items holds 2 * 3 = 6 values, or 3 if the control is uniform; a control without items counts
  // as having one.
  const std::uint32_t channels = uniform ? 1 : line->line.cChannels;
  control.values.assign(std::size_t(channels) * std::max<std::size_t>(items.size(), 1), initial);
  // Moved only now, because the flags, the item count and the size of the value array above are
  // all read from `items`.
  control.items = std::move(items);
  line->controls.push_back(std::move(control));
  line->line.cControls = std::uint32_t(line->controls.size());
  return line->controls.back().control.dwControlID;
}

std::vector<std::int32_t> MixerModel::Values(std::uint32_t device, std::uint32_t controlId) const {
  // The finder works on a mutable model; the cast only lets it be reused, and nothing is written
  // through it.
  auto& self = const_cast<MixerModel&>(*this);
  ModelControlPlace place = FindModelControl(self.devices.at(device), controlId);
  // An unknown control gives an empty vector, while an unknown device index throws from at()
  // above.
  return place.control ? place.control->values : std::vector<std::int32_t>{};
}

// --- the process's mixers --------------------------------------------------

namespace {

struct OpenMixer {
  std::uint32_t device = 0;
  WindowHandle window;
  // The state's generation at the time of opening; DeviceOf refuses the handle once the two
  // differ.
  std::uint64_t generation = 0;
};

// The system's cards as a model, with what writes a value back to a card.
class SystemMixers;

// `system` and `systemModel` are filled together by CurrentModel and refer to the same model.
// `testModel`, when set, takes precedence over both.
struct MixerState {
  std::mutex mutex;
  std::shared_ptr<MixerModel> testModel;
  std::shared_ptr<MixerModel> systemModel;
  std::unique_ptr<SystemMixers> system;
  std::map<HMIXER, OpenMixer> open;
  // Starts above 0 because mixerOpen leaves 0 in the caller's handle on failure. It is not reset
  // when the model is swapped, so new handles don't repeat earlier ones.
  HMIXER nextHandle = 0x5000;
  std::uint64_t generation = 1;
};

// A function-local static, built on first use with initialization that is safe against concurrent
// first callers.
MixerState& Mixers() {
  static MixerState state;
  return state;
}

// Walks the open handles, so the caller must hold the state's mutex. Each handle with a window on
// this device gets its own message, including the handle through which the change was made.
void PostControlChange(MixerState& state, std::uint32_t device, std::uint32_t controlId) {
  for (const auto& [handle, entry] : state.open)
    if (entry.device == device && entry.window)
      (void)PostMessage(entry.window, MM_MIXM_CONTROL_CHANGE, WParam(handle), LParam(controlId));
}

#ifdef NUV_HAVE_ALSA

// One ALSA card: its simple-mixer handle and which element each control
// of the model stands for.
struct AlsaCard {
  // Closed by the destructor of SystemMixers, not by this struct, so copying an AlsaCard into the
  // vector doesn't end the handle.
  snd_mixer_t* mixer = nullptr;
  struct Binding {
    std::uint32_t controlId;
    snd_mixer_elem_t* element;
    // Volume and mute have one binding each. A capture mux has one binding per capture element,
    // all with the same control id, in the order of the mux's items.
    enum Kind { PlaybackVolume, PlaybackMute, CaptureMux } kind;
  };
  std::vector<Binding> bindings;
};

// Keeps `cards_` and the model's devices parallel: AddCard adds to both or to neither, so one
// index serves for both. Apply carries values from model to card, Refresh from card to model.
class SystemMixers {
 public:
  SystemMixers() : model_(std::make_shared<MixerModel>()) {
    SilenceAlsaLibraryErrors();
    // snd_card_next finds the first card when given -1 and sets -1 after the last. Cards that fail
    // to open are skipped, so device indexes can differ from card numbers: if card 1 of 0, 1 and 2
    // fails, card 2 becomes device 1.
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) AddCard(card);
  }
  ~SystemMixers() {
    // The watcher polls the mixer handles, so it has to be joined before they are closed.
    StopWatching();
    for (AlsaCard& card : cards_)
      if (card.mixer) snd_mixer_close(card.mixer);
  }
  [[nodiscard]] std::shared_ptr<MixerModel> Model() const { return model_; }

  // A value set by this process goes to the card.
  void Apply(std::uint32_t device, std::uint32_t controlId, const std::vector<std::int32_t>& values) {
    if (device >= cards_.size() || values.empty()) return;
    for (const AlsaCard::Binding& b : cards_[device].bindings) {
      // The first binding of the mux handles the whole control: the inner loop visits all its
      // bindings, and the return keeps the later ones from repeating the work.
      if (b.kind == AlsaCard::Binding::CaptureMux && b.controlId == controlId) {
        // One switch per item: the mux's values are the items' selections.
        std::size_t item = 0;
        for (const AlsaCard::Binding& source : cards_[device].bindings) {
          if (source.kind != AlsaCard::Binding::CaptureMux || source.controlId != controlId) continue;
          // Values per item. For 3 items and values 0, 1, 0 this is 1, so items 0, 1 and 2 read
          // indexes 0, 1 and 2 and only the second capture switch is turned on.
          const std::size_t channels = values.size() / std::max<std::size_t>(1, muxItems_[controlId]);
          if (item * channels < values.size())
            (void)snd_mixer_selem_set_capture_switch_all(source.element, values[item * channels] != 0);
          ++item;
        }
        return;
      }
      if (b.controlId != controlId) continue;
      // Volume is passed unscaled, since the model's range is the card's own. Mute is inverted:
      // ALSA's playback switch is on when sound passes, while the model's 1 means muted.
      if (b.kind == AlsaCard::Binding::PlaybackVolume)
        (void)snd_mixer_selem_set_playback_volume_all(b.element, values[0]);
      else if (b.kind == AlsaCard::Binding::PlaybackMute)
        (void)snd_mixer_selem_set_playback_switch_all(b.element, values[0] == 0);
      return;
    }
  }

  // While a handle with a window is open, another program's changes reach
  // the model and are posted as notices.
  void StartWatching() {
    // A thread that has not been joined yet counts as running, so opening further handles with
    // windows doesn't start a second one.
    if (watcher_.joinable() || cards_.empty()) return;
    // Cleared before the thread starts; left set by an earlier StopWatching, it would end Watch at
    // once.
    stop_ = false;
    watcher_ = std::thread([this] { Watch(); });
  }
  // Must be called without the state's mutex, because Watch may be waiting for it and the join
  // would then never return. The join can take as long as one poll timeout, 200 ms. Harmless when
  // no thread was started.
  void StopWatching() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }

 private:
  // Builds one device from a card: a speaker destination with volume and perhaps mute, and a
  // recording destination with one source per capture element and a mux that selects among them.
  // Either part is left out if the card has no fitting element.
  void AddCard(int card) {
    const std::string name = "hw:" + std::to_string(card);
    AlsaCard entry;
    if (snd_mixer_open(&entry.mixer, 0) < 0) return;
    // All of this comes before the model is touched, so a card that fails here leaves no
    // half-built device behind.
    if (snd_mixer_attach(entry.mixer, name.c_str()) < 0 || snd_mixer_selem_register(entry.mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(entry.mixer) < 0) {
      snd_mixer_close(entry.mixer);
      return;
    }
    char* cardName = nullptr;
    std::u16string pname = u"ALSA " + Utf8ToWide(name);
    if (snd_card_get_name(card, &cardName) == 0 && cardName) {
      pname = Utf8ToWide(cardName);
      // snd_card_get_name allocates the string and leaves freeing it to the caller.
      std::free(cardName);
    }
    const std::uint32_t device = model_->AddDevice(pname);
    snd_mixer_elem_t* master = nullptr;
    snd_mixer_elem_t* pcm = nullptr;
    std::vector<snd_mixer_elem_t*> captures;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(entry.mixer); e; e = snd_mixer_elem_next(e)) {
      const std::string elementName = snd_mixer_selem_get_name(e);
      if (snd_mixer_selem_has_playback_volume(e)) {
        if (elementName == "Master") master = e;
        else if (elementName == "PCM") pcm = e;
      }
      if (snd_mixer_selem_has_capture_switch(e)) captures.push_back(e);
    }
    // Master wins over PCM whatever order the elements come in. With neither, the card gets no
    // speaker destination.
    snd_mixer_elem_t* out = master ? master : pcm;
    if (out) {
      const std::uint32_t speakers =
          model_->AddDestination(device, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, u"Speakers", 2, MIXERLINE_TARGETTYPE_WAVEOUT);
      // Zeros stand in when a query below fails, as its result is ignored.
      long low = 0, high = 0, value = 0;
      (void)snd_mixer_selem_get_playback_volume_range(out, &low, &high);
      (void)snd_mixer_selem_get_playback_volume(out, SND_MIXER_SCHN_FRONT_LEFT, &value);
      // Uniform, so one value stands for all channels. It is read from the front left channel here
      // and in Refresh, and written to all channels in Apply.
      const std::uint32_t volume = model_->AddControl(device, speakers, MIXERCONTROL_CONTROLTYPE_VOLUME, u"Volume",
                                                      std::int32_t(low), std::int32_t(high), std::int32_t(value), {}, true);
      entry.bindings.push_back({volume, out, AlsaCard::Binding::PlaybackVolume});
      if (snd_mixer_selem_has_playback_switch(out)) {
        int on = 1;
        (void)snd_mixer_selem_get_playback_switch(out, SND_MIXER_SCHN_FRONT_LEFT, &on);
        // The inverse of the ALSA switch: on gives 0 (not muted), off gives 1.
        const std::uint32_t mute =
            model_->AddControl(device, speakers, MIXERCONTROL_CONTROLTYPE_MUTE, u"Mute", 0, 1, on ? 0 : 1, {}, true);
        entry.bindings.push_back({mute, out, AlsaCard::Binding::PlaybackMute});
      }
    }
    if (!captures.empty()) {
      const std::uint32_t recording = model_->AddDestination(device, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, u"Recording",
                                                             2, MIXERLINE_TARGETTYPE_WAVEIN, 0);
      // Items, values and bindings are all filled in the order of `captures`. Apply and Refresh
      // rely on this, since they find an item's value by counting bindings.
      std::vector<MixerListText> items;
      for (snd_mixer_elem_t* e : captures) {
        const std::u16string sourceName = Utf8ToWide(snd_mixer_selem_get_name(e));
        const std::uint32_t line =
            model_->AddSource(device, recording, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, sourceName, 2);
        items.push_back({line, 0, sourceName});
      }
      const std::uint32_t mux = model_->AddControl(device, recording, MIXERCONTROL_CONTROLTYPE_MUX, u"Recording Source",
                                                   0, 1, 0, items, true);
      // Remembered so that Apply can work out how many values belong to each item.
      muxItems_[mux] = items.size();
      MixerModel::Device& d = model_->devices[device];
      // Looked up only after the mux is in place, because the pointer refers to the control stored
      // inside the line.
      ModelControlPlace place = FindModelControl(d, mux);
      for (std::size_t i = 0; i < captures.size(); ++i) {
        int on = 0;
        (void)snd_mixer_selem_get_capture_switch(captures[i], SND_MIXER_SCHN_FRONT_LEFT, &on);
        // The mux is uniform, so item i has its single value at index i.
        place.control->values[i] = on ? 1 : 0;
        entry.bindings.push_back({mux, captures[i], AlsaCard::Binding::CaptureMux});
      }
      // A name or a format mask here is what makes waveInGetNumDevs count the device; a card
      // without capture elements leaves both unset.
      d.waveIn.szPname = pname;
      d.waveIn.wChannels = 2;
      d.waveIn.dwFormats = 0xFFF;
    }
    cards_.push_back(entry);
  }

  // Re-reads a card's bound elements into the model; the controls whose
  // values moved.
  std::vector<std::uint32_t> Refresh(std::uint32_t device) {
    std::vector<std::uint32_t> changed;
    MixerModel::Device& d = model_->devices[device];
    // Counts the bindings seen so far for each mux, which gives the item index: the second capture
    // binding of a mux is compared with values[1].
    std::map<std::uint32_t, std::size_t> muxItem;
    for (const AlsaCard::Binding& b : cards_[device].bindings) {
      ModelControlPlace place = FindModelControl(d, b.controlId);
      if (!place.control) continue;
      std::int32_t now = 0;
      std::size_t index = 0;
      if (b.kind == AlsaCard::Binding::PlaybackVolume) {
        long value = 0;
        (void)snd_mixer_selem_get_playback_volume(b.element, SND_MIXER_SCHN_FRONT_LEFT, &value);
        now = std::int32_t(value);
      } else {
        int on = 0;
        if (b.kind == AlsaCard::Binding::PlaybackMute) {
          (void)snd_mixer_selem_get_playback_switch(b.element, SND_MIXER_SCHN_FRONT_LEFT, &on);
          now = on ? 0 : 1;
        } else {
          (void)snd_mixer_selem_get_capture_switch(b.element, SND_MIXER_SCHN_FRONT_LEFT, &on);
          now = on ? 1 : 0;
          index = muxItem[b.controlId]++;
        }
      }
      // Only differences count. A value this process has just set is already in the model, so
      // reading the same value back from the card causes no second notice.
      if (index < place.control->values.size() && place.control->values[index] != now) {
        place.control->values[index] = now;
        // Moving a mux from one item to another changes two values but must give a single notice.
        if (std::find(changed.begin(), changed.end(), b.controlId) == changed.end()) changed.push_back(b.controlId);
      }
    }
    return changed;
  }

  // Thread body: gathers the cards' descriptors, sleeps in poll, and on activity updates the model
  // and posts notices until `stop_` is set. Control values are read from ALSA again, so the loop
  // doesn't interpret the events itself.
  void Watch() {
    while (!stop_) {
      std::vector<pollfd> fds;
      std::vector<std::size_t> owner;
      for (std::size_t c = 0; c < cards_.size(); ++c) {
        const int n = snd_mixer_poll_descriptors_count(cards_[c].mixer);
        if (n <= 0) continue;
        std::vector<pollfd> these(static_cast<std::size_t>(n));
        if (snd_mixer_poll_descriptors(cards_[c].mixer, these.data(), unsigned(n)) < 0) continue;
        for (const pollfd& p : these) {
          fds.push_back(p);
          owner.push_back(c);
        }
      }
      // With nothing to wait on the thread ends; it stays joinable until StopWatching collects it.
      if (fds.empty()) return;
      // The timeout of 200 ms bounds how long a stop request goes unnoticed. A timeout and a poll
      // error both lead back to the check of `stop_`.
      if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
      MixerState& state = Mixers();
      // Taken only after poll returns, so other calls aren't held up while the thread sleeps. It
      // covers the ALSA handles as well as the model, which Apply uses under the same lock.
      std::lock_guard<std::mutex> guard(state.mutex);
      // Every card is processed, whichever descriptor woke the thread. Pending events must be
      // handled before Refresh, since that is what updates the values ALSA reports.
      for (std::size_t c = 0; c < cards_.size(); ++c) {
        (void)snd_mixer_handle_events(cards_[c].mixer);
        for (std::uint32_t control : Refresh(std::uint32_t(c))) PostControlChange(state, std::uint32_t(c), control);
      }
    }
  }

  std::shared_ptr<MixerModel> model_;
  std::vector<AlsaCard> cards_;
  std::map<std::uint32_t, std::size_t> muxItems_;
  // Atomic because StopWatching sets it without the state's mutex while Watch reads it.
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

#else

class SystemMixers {
 public:
  SystemMixers() : model_(std::make_shared<MixerModel>()) {}
  [[nodiscard]] std::shared_ptr<MixerModel> Model() const { return model_; }
  void Apply(std::uint32_t, std::uint32_t, const std::vector<std::int32_t>&) {}
  void StartWatching() {}
  void StopWatching() {}

 private:
  std::shared_ptr<MixerModel> model_;
};

#endif

// The model the calls answer from (under the state's lock).
MixerModel& CurrentModel(MixerState& state) {
  if (state.testModel) return *state.testModel;
  // The cards are opened on the first call that needs them, and not while a test model is
  // installed. The result is kept for later calls.
  if (!state.system) {
    state.system = std::make_unique<SystemMixers>();
    state.systemModel = state.system->Model();
  }
  return *state.systemModel;
}

// Resolves a handle to its device, or null if the handle is unknown, belongs to an earlier
// generation or names a device beyond the model's end. The pointer is good only while the mutex is
// held.
MixerModel::Device* DeviceOf(MixerState& state, HMIXER mixer) {
  const auto found = state.open.find(mixer);
  if (found == state.open.end() || found->second.generation != state.generation) return nullptr;
  MixerModel& model = CurrentModel(state);
  return found->second.device < model.devices.size() ? &model.devices[found->second.device] : nullptr;
}

}  // namespace

// Installs a test model; null goes back to the system's cards. All open handles become invalid,
// because their device indexes referred to the model used before.
void SetMixerModel(std::shared_ptr<MixerModel> model) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.testModel = std::move(model);
  ++state.generation;
  state.open.clear();
}

// Simulates another program moving a control: every stored value gets `value`, without a range
// check. A notice follows even if the value is unchanged, but only when this model is the
// installed one.
void MixerModel::ChangeFromOutside(std::uint32_t device, std::uint32_t controlId, std::int32_t value) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  ModelControlPlace place = FindModelControl(devices.at(device), controlId);
  if (!place.control) return;
  std::fill(place.control->values.begin(), place.control->values.end(), value);
  if (state.testModel.get() == this) PostControlChange(state, device, controlId);
}

std::uint32_t mixerGetNumDevs() {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  return std::uint32_t(CurrentModel(state).devices.size());
}

MMRESULT mixerOpen(HMIXER* mixer, std::uint32_t deviceId, WindowHandle callbackWindow) {
  if (mixer == nullptr) return MMSYSERR_INVALPARAM;
  *mixer = 0;
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  MixerModel& model = CurrentModel(state);
  if (deviceId >= model.devices.size()) return MMSYSERR_BADDEVICEID;
  // Lets a model script an open failure for a single device.
  if (model.devices[deviceId].openError != MMSYSERR_NOERROR) return model.devices[deviceId].openError;
  const HMIXER handle = state.nextHandle++;
  state.open[handle] = OpenMixer{deviceId, callbackWindow, state.generation};
  // Watching is worthwhile only for real cards and when there is a window to notify.
  if (!state.testModel && callbackWindow && state.system) state.system->StartWatching();
  *mixer = handle;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  MixerState& state = Mixers();
  std::unique_lock<std::mutex> guard(state.mutex);
  const auto found = state.open.find(mixer);
  if (found == state.open.end()) return MMSYSERR_INVALHANDLE;
  state.open.erase(found);
  const bool watched = std::any_of(state.open.begin(), state.open.end(), [](const auto& e) { return bool(e.second.window); });
  // The watcher is kept while another open handle still has a window. With no system mixers built
  // there is nothing to stop.
  if (!watched && state.system) {
    guard.unlock();  // the watcher takes the lock to post
    state.system->StopWatching();
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetDevCaps(HMIXER mixer, MixerCaps& caps) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  MixerModel::Device* device = DeviceOf(state, mixer);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (device->capsError != MMSYSERR_NOERROR) return device->capsError;
  caps = device->caps;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetDevCapsA(HMIXER mixer, MixerCapsA& caps) {
  // No lock is taken here: the wide version takes the mutex itself, and std::mutex can't be locked
  // twice by one thread. `caps` is written only on success.
  MixerCaps wide;
  if (const MMRESULT r = mixerGetDevCaps(mixer, wide); r != MMSYSERR_NOERROR) return r;
  caps = MixerCapsA{wide.wMid, wide.wPid, wide.vDriverVersion, WideToUtf8(wide.szPname), wide.fdwSupport,
                    wide.cDestinations};
  return MMSYSERR_NOERROR;
}

// `line` is both question and answer: the query decides which of its fields are read, and on
// success the whole structure is replaced. On failure it keeps the caller's values.
MMRESULT mixerGetLineInfo(HMIXER mixer, MixerLine& line, MixerLineQuery query) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  MixerModel::Device* device = DeviceOf(state, mixer);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  switch (query) {
    case MixerLineQuery::Destination:
      if (line.dwDestination >= device->destinations.size()) return MMSYSERR_INVALPARAM;
      line = device->destinations[line.dwDestination].line;
      return MMSYSERR_NOERROR;
    case MixerLineQuery::Source: {
      if (line.dwDestination >= device->destinations.size()) return MMSYSERR_INVALPARAM;
      const MixerModel::Line& destination = device->destinations[line.dwDestination];
      if (line.dwSource >= destination.sources.size()) return MMSYSERR_INVALPARAM;
      line = destination.sources[line.dwSource].line;
      return MMSYSERR_NOERROR;
    }
    case MixerLineQuery::LineId: {
      const MixerModel::Line* found = FindModelLine(*device, line.dwLineID);
      if (found == nullptr) return MIXERR_INVALLINE;
      line = found->line;
      return MMSYSERR_NOERROR;
    }
    // Only destinations are searched, and the first match wins; a source's component type is not
    // found this way.
    case MixerLineQuery::ComponentType:
    case MixerLineQuery::TargetType:
      for (const MixerModel::Line& destination : device->destinations) {
        const bool match = query == MixerLineQuery::ComponentType
                               ? destination.line.dwComponentType == line.dwComponentType
                               : destination.line.Target.dwType == line.Target.dwType;
        if (match) {
          line = destination.line;
          return MMSYSERR_NOERROR;
        }
      }
      return MIXERR_INVALLINE;
  }
  return MMSYSERR_INVALPARAM;
}

// Without a type it lists all the line's controls, and an empty list is still a success. With a
// type it gives the first match only, and none is MIXERR_INVALCONTROL. The list is left alone if
// the handle or line is bad.
MMRESULT mixerGetLineControls(HMIXER mixer, std::uint32_t lineId, std::optional<std::uint32_t> controlType,
                              std::vector<MixerControl>& controls) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  MixerModel::Device* device = DeviceOf(state, mixer);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  const MixerModel::Line* line = FindModelLine(*device, lineId);
  if (line == nullptr) return MIXERR_INVALLINE;
  controls.clear();
  for (const MixerModel::Control& control : line->controls) {
    if (controlType && control.control.dwControlType != *controlType) continue;
    controls.push_back(control.control);
    if (controlType) break;
  }
  if (controlType && controls.empty()) return MIXERR_INVALCONTROL;
  return MMSYSERR_NOERROR;
}

namespace {

// The channels a request may name: 1 (uniform) or the line's count; the
// items: 0 for a single-item control, else its item count.
bool RequestFits(const ModelControlPlace& place, std::uint32_t channels, std::uint32_t items) {
  const MixerControl& c = place.control->control;
  const std::uint32_t lineChannels = (c.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : place.line->line.cChannels;
  // A non-uniform control on a stereo line accepts 1 or 2 channels, a uniform one only 1.
  if (channels != 1 && channels != lineChannels) return false;
  return (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? items == c.cMultipleItems : items == 0;
}

// The stored value of item i, channel ch (a uniform control keeps one channel).
std::int32_t& StoredValue(MixerModel::Control& control, std::uint32_t storedChannels, std::uint32_t item,
                          std::uint32_t channel) {
  // With 2 stored channels, item 1 and channel 0 give index 1 * 2 + 0 = 2. The clamp sends
  // channels past the last stored one to that last one; storedChannels must be at least 1, or the
  // subtraction wraps.
  return control.values[std::size_t(item) * storedChannels + std::min(channel, storedChannels - 1)];
}

// The control a detail request names, checked against the request's
// channels and items (under the state's lock).
MMRESULT FindRequestedControl(MixerState& state, HMIXER mixer, std::uint32_t controlId, std::uint32_t channels,
                              std::uint32_t items, ModelControlPlace& place) {
  // The order of checks fixes which error wins: handle, then control, then the shape of the
  // request.
  MixerModel::Device* device = DeviceOf(state, mixer);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  place = FindModelControl(*device, controlId);
  if (!place.control) return MIXERR_INVALCONTROL;
  if (!RequestFits(place, channels, items)) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT mixerGetControlDetails(HMIXER mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                std::vector<std::int32_t>& values) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  ModelControlPlace place;
  if (const MMRESULT r = FindRequestedControl(state, mixer, controlId, channels, items, place); r != MMSYSERR_NOERROR)
    return r;
  const std::uint32_t itemCount = std::max<std::uint32_t>(items, 1);
  // Recovers the channels per item from the array size: 6 values for 3 items mean 2 stored
  // channels. A one-channel read of such a control returns each item's first channel.
  const std::uint32_t stored = std::uint32_t(place.control->values.size() / itemCount);
  values.assign(std::size_t(itemCount) * channels, 0);
  for (std::uint32_t i = 0; i < itemCount; ++i)
    for (std::uint32_t ch = 0; ch < channels; ++ch)
      values[std::size_t(i) * channels + ch] = StoredValue(*place.control, stored, i, ch);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlListTexts(HMIXER mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                  std::vector<MixerListText>& texts) {
  if (items == 0) return MMSYSERR_INVALPARAM;
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  ModelControlPlace place;
  if (const MMRESULT r = FindRequestedControl(state, mixer, controlId, channels, items, place); r != MMSYSERR_NOERROR)
    return r;
  texts.clear();
  // The full item list is repeated per channel, so 2 channels and 3 items give 6 entries. This is
  // channel by channel, unlike the values, which go item by item.
  for (std::uint32_t ch = 0; ch < channels; ++ch)
    for (const MixerListText& item : place.control->items) texts.push_back(item);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXER mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                const std::vector<std::int32_t>& values) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  ModelControlPlace place;
  if (const MMRESULT r = FindRequestedControl(state, mixer, controlId, channels, items, place); r != MMSYSERR_NOERROR)
    return r;
  const std::uint32_t itemCount = std::max<std::uint32_t>(items, 1);
  if (values.size() != std::size_t(itemCount) * channels) return MMSYSERR_INVALPARAM;
  const MixerControl& c = place.control->control;
  // All values are checked before the first is stored, so a refused request changes neither model
  // nor card.
  for (std::int32_t v : values)
    if (v < c.lMinimum || v > c.lMaximum) return MIXERR_INVALVALUE;
  const std::uint32_t stored = std::uint32_t(place.control->values.size() / itemCount);
  const std::vector<std::int32_t> before = place.control->values;
  // Runs over the stored channels, not the requested ones: one value sent for a stereo control is
  // written to both, while two values go to their own channels.
  for (std::uint32_t i = 0; i < itemCount; ++i)
    for (std::uint32_t s = 0; s < stored; ++s)
      // A uniform request sets every channel alike.
      StoredValue(*place.control, stored, i, s) = values[std::size_t(i) * channels + std::min(s, channels - 1)];
  // The handle was already found by FindRequestedControl under this same lock, so the lookup can't
  // insert a new entry.
  const std::uint32_t deviceIndex = state.open[mixer].device;
  if (!state.testModel && state.system) state.system->Apply(deviceIndex, controlId, place.control->values);
  // The card is written even when nothing changed, but notices go out only for a real difference.
  if (place.control->values != before) PostControlChange(state, deviceIndex, controlId);
  return MMSYSERR_NOERROR;
}

std::uint32_t waveInGetNumDevs() {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::uint32_t count = 0;
  // A device counts as a wave input if it has either formats or a name. waveInGetDevCaps must use
  // the same test, so that the ids from 0 to count - 1 are the valid ones.
  for (const MixerModel::Device& device : CurrentModel(state).devices)
    if (device.waveIn.dwFormats != 0 || !device.waveIn.szPname.empty()) ++count;
  return count;
}

MMRESULT waveInGetDevCaps(std::uint32_t deviceId, WaveInCaps& caps) {
  MixerState& state = Mixers();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::uint32_t index = 0;
  for (const MixerModel::Device& device : CurrentModel(state).devices) {
    if (device.waveIn.dwFormats == 0 && device.waveIn.szPname.empty()) continue;
    // Ids number only the devices that have a wave input. If device 0 has none and device 1 has
    // one, id 0 refers to device 1.
    if (index++ == deviceId) {
      caps = device.waveIn;
      return MMSYSERR_NOERROR;
    }
  }
  return MMSYSERR_BADDEVICEID;
}

}  // namespace plat
