/*
 * Picks the quoting by what the text lacks, since XPath 1.0 literals have no escape character; one
 * template serves UTF-8 and UTF-16.
 */
#include "platform/xml/XPathLiteral.h"

namespace plat {

namespace {

template <class Text>
Text QuoteXPathText(std::basic_string_view<typename Text::value_type> text) {
  using C = typename Text::value_type;
  const C dq = C('"');
  const C sq = C('\'');
  if (text.find(dq) == text.npos) return Text(1, dq) + Text(text) + Text(1, dq);
  if (text.find(sq) == text.npos) return Text(1, sq) + Text(text) + Text(1, sq);
  // Both kinds: pieces without a double quote in double quotes, each double
  // quote alone in single quotes.
  Text out;
  for (const char* c = "concat("; *c; ++c) out.push_back(C(*c));
  std::size_t start = 0;
  bool first = true;
  // Traced: a"b'c gives concat("a",'"',"b'c"). Empty pieces are skipped, so quotes at the ends or
  // side by side add no "". The text holds both kinds here, so concat gets the two arguments it
  // requires at least.
  while (start <= text.size()) {
    const std::size_t quote = text.find(dq, start);
    const std::size_t end = quote == text.npos ? text.size() : quote;
    if (end > start) {
      if (!first) out.push_back(C(','));
      out += Text(1, dq) + Text(text.substr(start, end - start)) + Text(1, dq);
      first = false;
    }
    if (quote == text.npos) break;
    if (!first) out.push_back(C(','));
    out += Text(1, sq) + Text(1, dq) + Text(1, sq);
    first = false;
    start = quote + 1;
  }
  out.push_back(C(')'));
  return out;
}

}  // namespace

std::string XPathLiteral(std::string_view text) { return QuoteXPathText<std::string>(text); }

std::u16string XPathLiteral(std::u16string_view text) { return QuoteXPathText<std::u16string>(text); }

}  // namespace plat
