// The one word splitter of the hosts' text formats, under each format's rules.
#include "hosts/common/host_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host_common::kModelFileWords;
using host_common::kSceneTextWords;
using host_common::kScriptWords;
using host_common::word_rules;

// One line split under one format's rules, and what the split must give.
struct words_case {
  const char* name;
  const word_rules* rules;
  std::string line;
  // Whether SplitWords accepts the line; when false, the expected words stay empty and are never
  // compared.
  bool ok;
  std::vector<std::string> words;
};

// A quote counts only at the start of a word: "a\"b c\"" splits at the blank into a"b and c",
// while "\"ab\"cd" gives ab, then cd.
TEST(host_words, EachFormatSplitsItsWay) {
  const words_case cases[] = {
      {"blanks and tabs", &kModelFileWords, " numvert\t 3 ", true, {"numvert", "3"}},
      {"quoted name", &kModelFileWords, "name \"left wing\" x", true, {"name", "left wing", "x"}},
      {"empty quotes", &kModelFileWords, "texture \"\"", true, {"texture", ""}},
      {"quote inside a word is a letter", &kModelFileWords, "a\"b c\"", true, {"a\"b", "c\""}},
      {"word after a closing quote", &kModelFileWords, "\"ab\"cd", true, {"ab", "cd"}},
      {"model file: open quote refused", &kModelFileWords, "name \"open", false, {}},
      {"script: open quote runs to the end", &kScriptWords, "load \"my model.ac", true, {"load", "my model.ac"}},
      {"script: carriage return is a blank", &kScriptWords, "select-all\r", true, {"select-all"}},
      {"scene text: quotes kept after key=", &kSceneTextWords, "tag 5616 name=\"a b\" x", true,
       {"tag", "5616", "name=\"a b\"", "x"}},
      {"scene text: quoted word keeps quotes", &kSceneTextWords, "material \"Red paint\"", true,
       {"material", "\"Red paint\""}},
      {"scene text: open quote refused", &kSceneTextWords, "object \"A 5100", false, {}},
      {"blank line", &kScriptWords, " \t ", true, {}},
  };
  for (const words_case& c : cases) {
    // A fresh vector for each case, so no case relies on SplitWords emptying a filled one.
    std::vector<std::string> words;
    EXPECT_EQ(host_common::SplitWords(c.line, *c.rules, words), c.ok) << c.name;
    // What a refused line leaves in words is no part of the rule, so it goes unchecked.
    if (c.ok) {
      EXPECT_EQ(words, c.words) << c.name;
    }
  }
}

}  // namespace
