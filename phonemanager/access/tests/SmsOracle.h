#pragma once
// The independent SMS oracle (python3-gammu, tests/oracle/sms_oracle.py) run
// as a separate process: one request line in, one answer line out. Values
// travel as hexadecimal (UTF-8 bytes for texts, octets for PDUs).
//
//   Oracle oracle;
//   auto theirs = oracle.Ask("decode", {{"pdu", "00" + tpduHex}}, true);
//   oracle.Text(theirs, "text");   // UTF-8
//
// Failure modes: Ask answers {"error": why} when the process is not running
// or refused the request (python3-gammu missing, a PDU it cannot read).
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "phonemanager/access/text/HexText.h"

namespace dravinsel::oracletest {

inline std::string Hex(std::string_view bytes) {
  std::string out;
  hex::AppendOctets(out, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return out;
}
inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
inline std::string Unhex(std::string_view text) {
  const auto octets = hex::ToOctets(text);
  return std::string(octets.begin(), octets.end());
}

// The oracle process: one request line in, one answer line out.
class Oracle {
 public:
  Oracle() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl("/usr/bin/python3", "python3", SMS_ORACLE_SCRIPT, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Oracle() {
    if (to_ != nullptr) fclose(to_);
    if (from_ != nullptr) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // Sends "op k=v ..." (values given raw, sent as hex unless `raw`), returns
  // the answer's fields (values still hex); "error" holds a refusal.
  std::map<std::string, std::string> Ask(const std::string& op, const std::map<std::string, std::string>& args,
                                         bool raw = false) {
    std::string line = op;
    for (const auto& [k, v] : args) line += " " + k + "=" + (raw ? v : Hex(v));
    line += "\n";
    std::map<std::string, std::string> answer;
    if (to_ == nullptr || fputs(line.c_str(), to_) < 0 || fflush(to_) != 0) {
      answer["error"] = "oracle not running";
      return answer;
    }
    std::string reply;
    for (int c = fgetc(from_); c != EOF && c != '\n'; c = fgetc(from_)) reply.push_back(static_cast<char>(c));
    std::istringstream words(reply);
    std::string word;
    words >> word;
    if (word != "ok") {
      answer["error"] = reply.empty() ? "no answer (is python3-gammu installed?)" : reply;
      return answer;
    }
    while (words >> word) {
      const auto eq = word.find('=');
      answer[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return answer;
  }
  std::string Text(const std::map<std::string, std::string>& answer, const std::string& key) {
    const auto it = answer.find(key);
    return it == answer.end() ? std::string() : Unhex(it->second);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace dravinsel::oracletest
