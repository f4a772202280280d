#pragma once
// The confirmations the contact memory rules ask the user for. The
// document hands the rules an object that shows them as message boxes of
// the main window; tests hand a scripted one.
#include <cstdint>
#include <string_view>

namespace dravinsel {

enum class PromptButtons { OkCancel, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

namespace memoryprompt {
// OK / Cancel, exclamation icon.
inline constexpr std::uint32_t kLeaveVCardMemoryId = 17024;
inline constexpr const char* kLeaveVCardMemory =
    "You are going to transfer the contact to your computer. It will therefore be removed from your mobile. Do you "
    "want to continue?";
// Yes / No / Cancel, question icon.
inline constexpr std::uint32_t kPreferVCardMemoryId = 17023;
inline constexpr const char* kPreferVCardMemory =
    "Would you like to prefer the use of the VCard mobile memory for storing the selected numbers, knowing that this "
    "will involve changes in storage location?";
}  // namespace memoryprompt

class IMemoryRulesPrompt {
 public:
  virtual ~IMemoryRulesPrompt() = default;
  [[nodiscard]] virtual PromptAnswer Ask(std::uint32_t messageId, std::string_view text, PromptButtons buttons) = 0;
};

}  // namespace dravinsel
