/*
 * Builds a device's list text in two steps: a base name, made only when the caller's label is
 * empty, then a network suffix. Both work on the caller's string in place, so the suffix tests see
 * whatever the caller or the first step put there.
 */
#include "phonemanager/access/detect/DeviceLabel.h"

#include <string_view>

#include "phonemanager/access/detect/DetectStrings.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {
namespace {

std::string LabelPart(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  // Quotes go after the outer blanks, so blanks inside them stay; a text of just two quotes is
  // kept whole.
  if (text.size() > 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

bool LabelHas(const std::string& label, std::string_view what) { return label.find(what) != std::string::npos; }

}  // namespace

void MakeDeviceLabel(std::string* label, const ProbeIdentity& identity) {
  if (label == nullptr) return;
  const bool identified = identity.identified != 0;
  if (label->empty()) {
    const bool makerUsable = identity.manufacturer.size() < kDeviceLabelTextLimit;
    const bool modelUsable = identity.model.size() < kDeviceLabelTextLimit;
    if (identified && (makerUsable || modelUsable)) {
      // An empty maker is found in every model, so it adds nothing here.
      if (makerUsable && identity.model.find(identity.manufacturer) == std::string::npos) {
        *label += LabelPart(identity.manufacturer);
      }
      // An empty model adds no blank.
      if (const std::string model = LabelPart(identity.model); modelUsable && !model.empty()) {
        if (!label->empty()) *label += ' ';
        *label += model;
      }
    } else {
      *label = plat::LoadResourceString(detect_strings::kModemLabel).value_or("Modem");
    }
  }
  // A packet-data label that already says GPRS falls to the second test, where GPRS also rules out
  // GSM.
  if (identity.packetData != 0 && !LabelHas(*label, "GPRS")) {
    *label += " GPRS";
  } else if (identified && !LabelHas(*label, "GSM") && !LabelHas(*label, "GPRS")) {
    *label += " GSM";
  }
}

}  // namespace dravinsel
