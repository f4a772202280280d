#include "phonemanager/access/channel/ATResponse.h"

namespace dravinsel::atresponse {

std::size_t FindAfter(std::string_view, std::string_view, std::size_t) { return kNoMatch; }
std::size_t CountMatches(std::string_view, std::string_view) { return 0; }
bool StartsWithNoCase(std::string_view, std::string_view) { return false; }
bool EndsWithNoCase(std::string_view, std::string_view) { return false; }
int CheckFinal(std::string_view, const ResultTexts&) { return 0; }
int ClassifyLine(std::string_view, const ResultTexts&) { return 0; }
CollectedLines CollectLines(std::string_view, const ResultTexts&) { return {}; }
std::size_t PackLines(const std::vector<std::string>&, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  buffer[0] = '\0';
  return 1;
}
std::vector<std::string> UnpackLines(const char*, std::size_t) { return {}; }
std::string StripValue(std::string_view text) { return std::string(text); }
std::string Unquote(std::string_view text) { return std::string(text); }
std::vector<ResponseListItem> ParseList(std::string_view) { return {ResponseListItem{}}; }

}  // namespace dravinsel::atresponse
