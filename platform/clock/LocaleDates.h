#pragma once
// The user's own date forms (the long form "Freitag, 1. März 2024", the
// short form "01.03.24"), in the user's language.
//
// The C library knows a short date form per locale but no long one, and
// only for the locales installed on the system; the user-interface layer
// knows both for every language. So a program with windows installs its
// forms at start (plat::ui::InstallLocaleDateForms) and the code that
// formats dates for a user asks here first. Without installed forms the
// answer is empty and the caller uses its C-library form.
//
// Texts are UTF-8; callers convert them to their ANSI page.
// Threads: install before other threads format dates; formatting itself may
// run on any thread (the installed function must allow it).
#include <functional>
#include <optional>
#include <string>

#include "platform/clock/SystemTime.h"

namespace plat {

enum class DateForm { Long, Short };

using LocaleDateFormatter = std::function<std::string(const SystemTime& date, DateForm form)>;

// Installs the forms (an empty function removes them); returns the previous.
LocaleDateFormatter SetLocaleDateFormatter(LocaleDateFormatter formatter);

// The date (its year, month and day) in the installed form, or nothing.
[[nodiscard]] std::optional<std::string> FormatUserDate(const SystemTime& date, DateForm form);

}  // namespace plat
