// Words of one line of the text formats the stand-in hosts read: the ".ac"
// model file, the hosts' command scripts and the Cinema 4D scene text. The
// formats agree on blanks between words and on double quotes around a text
// that holds blanks; where they differ, the rules say so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host_common {

struct word_rules {
  // Characters that separate words.
  std::string_view blanks = " \t";
  // false: a '"' where a word starts opens a quoted text that runs to the next
  // '"' and becomes the word without its quotes (".ac", scripts).
  // true: a quoted part may start anywhere in a word (key="a b") and keeps its
  // quotes; the reader takes them off where a value is a text.
  bool quotes_inside_words = false;
  // A quote left open runs to the line's end (scripts) instead of refusing
  // the line (model files, which a host could not have read).
  bool open_quote_ends_line = false;
};

inline constexpr word_rules kModelFileWords{" \t", false, false};
inline constexpr word_rules kScriptWords{" \t\r", false, true};
inline constexpr word_rules kSceneTextWords{" \t\r", true, false};

// Appends the words of `line` to `words`; false when the line holds a quote
// left open that the rules refuse.
bool SplitWords(std::string_view line, const word_rules& rules, std::vector<std::string>& words);

}  // namespace host_common
