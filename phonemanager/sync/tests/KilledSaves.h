#pragma once
// Saves killed at any point: a forked child runs `save` again and again and
// is killed (SIGKILL) after a different delay each round; after each round
// `check` looks at the files as the kill left them. Odd rounds kill a save
// after the first one completed (the child says so through a pipe), even
// rounds the very first save. A child that stops saving (a failed save, or
// one that never completes one) fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"

namespace dravinsel::synctest {

inline void KillSavesAtAnyPoint(const std::function<bool()>& save, const std::function<void()>& check) {
  int round = 0;
  for (const long delayUs : {0L, 150L, 500L, 1000L, 2500L, 5000L, 9000L, 15000L, 30000L}) {
    const bool afterOneSave = ++round % 2 == 0;
    SCOPED_TRACE("killed after " + std::to_string(delayUs) + " us" + (afterOneSave ? " of a later save" : ""));
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      for (;;) {
        if (!save()) ::_exit(3);
        (void)!::write(done[1], "s", 1);
      }
    }
    ::close(done[1]);
    if (afterOneSave) {
      // Long enough for any save; a child that gives none is stuck or failed.
      pollfd ready{done[0], POLLIN, 0};
      char byte = 0;
      const bool saved = ::poll(&ready, 1, 60000) == 1 && ::read(done[0], &byte, 1) == 1;
      EXPECT_TRUE(saved) << "the child completed no save";
    }
    const timespec pause{0, delayUs * 1000};
    ::nanosleep(&pause, nullptr);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(done[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was still saving";
    check();
  }
}

// The numbers a profile file holds (its numbers without contact and its
// contacts' numbers) as (storage, number as stored); none when it cannot be
// read whole.
inline std::optional<std::vector<std::pair<int, std::string>>> NumbersInFile(const std::filesystem::path& path) {
  const ScopedRawNumberEntry asStored;
  ExportReadOptions options;
  options.type = readtype::kAll;
  options.ownFile = true;
  options.current = {1, 1, 0, 0};  // a phone whose memories count from 1
  ExportFileContent content;
  if (CExportFileReader::Read(path, options, content) != ExportReadStatus::Read) return std::nullopt;
  std::vector<std::pair<int, std::string>> numbers;
  const auto take = [&](const CContact& contact) {
    for (int i = 0; i < contact.GetNumberCount(); ++i) {
      const CContactNumber& n = contact.GetNumber(i);
      if (!n.GetNumber().empty()) numbers.emplace_back(n.GetStorage(), n.GetNumber());
    }
  };
  if (content.unnamedNumbers) take(*content.unnamedNumbers);
  for (const auto& contact : content.contacts) take(*contact);
  return numbers;
}

}  // namespace dravinsel::synctest
