/*
 * Splits one line into words, with blanks between them; double quotes either make one whole word
 * of a text holding blanks or stay inside a word, as the rules choose.
 */
#include "hosts/common/host_words.h"

namespace host_common {

bool SplitWords(std::string_view line, const word_rules& rules, std::vector<std::string>& words) {
  auto blank = [&](char c) { return rules.blanks.find(c) != std::string_view::npos; };
  size_t i = 0;
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    std::string word;
    bool quoted_word = false;
    // quoted_word ends the word at its closing quote, so in "a b"c the c starts a new word.
    while (i < line.size() && !blank(line[i]) && !quoted_word) {
      if (line[i] != '"' || (!rules.quotes_inside_words && !word.empty())) {
        word += line[i++];
        continue;
      }
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        if (!rules.open_quote_ends_line) return false;
        // The quote then runs to the line's end: "ab gives the word ab.
        close = line.size();
      }
      if (rules.quotes_inside_words) {
        word += line.substr(i, close - i + 1);
      } else {
        word = line.substr(i + 1, close - i - 1);
        quoted_word = true;
      }
      i = close + 1;
    }
    words.push_back(std::move(word));
  }
  return true;
}

}  // namespace host_common
