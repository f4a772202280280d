#pragma once
// Several fields of a sound file read by one run of an independent reader
// (ffprobe, or "sox --i"). Starting ffprobe costs far more than reading the
// file (it maps some two hundred shared libraries), so a test that checks
// a file's codec, rate, channels and length asks once, not once a field.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include "testing/OracleProcess.h"

namespace nuvtest {

// Field name to value. A field the reader did not give reads as a text that
// says so (with what the reader complained of), never as a plausible value.
class ProbedFields {
 public:
  ProbedFields(std::map<std::string, std::string> fields, std::string complaint)
      : fields_(std::move(fields)), complaint_(std::move(complaint)) {}

  [[nodiscard]] std::string operator[](const std::string& name) const {
    const auto it = fields_.find(name);
    return it != fields_.end() ? it->second : "(no " + name + ": " + complaint_ + ")";
  }

 private:
  std::map<std::string, std::string> fields_;
  std::string complaint_;
};

// `fields` of the stream `selector` picks ("a:0" the first audio stream,
// "v:0" the first video stream; "codec_name", "sample_rate", "width",
// "duration", "nb_frames", ...), as ffprobe's "-show_entries stream=..."
// gives them.
inline ProbedFields ProbeStream(const std::filesystem::path& file, const std::string& selector,
                                std::initializer_list<std::string> fields, const std::filesystem::path& scratch) {
  std::string entries = "stream=";
  for (const std::string& f : fields) entries += (entries.back() == '=' ? "" : ",") + f;
  const auto run = RunOracle({NUV_FFPROBE, "-v", "error", "-select_streams", selector, "-show_entries", entries, "-of",
                              "default=noprint_wrappers=1", file.string()},
                             scratch);
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return {std::move(values), "ffprobe exited " + std::to_string(run.exitCode) + ": " + run.err};
}

// `fields` of the first audio stream.
inline ProbedFields ProbeAudioStream(const std::filesystem::path& file, std::initializer_list<std::string> fields,
                                     const std::filesystem::path& scratch) {
  return ProbeStream(file, "a:0", fields, scratch);
}

// Every "Label : value" line of "sox --i" ("Sample Rate", "Channels",
// "Precision", ...).
inline ProbedFields SoxInfoFields(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  const auto run = RunOracle({NUV_SOX, "--i", file.string()}, scratch);
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string label = line.substr(0, colon);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    std::size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    values.emplace(label, line.substr(value));
  }
  return {std::move(values), "sox exited " + std::to_string(run.exitCode) + ": " + run.out + run.err};
}

}  // namespace nuvtest
