// The export context and the message operations, with the plug-in's code and the
// stand-in host in one process (nothing here starts the plug-in).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tmlog.h"
#include "hosts/c4d/c4d_standin_host.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"
#include "sdk/c4d/c4d_framework.h"
#include "tests/support/orvex_test_support.h"

namespace {

using c4dstandin::host;

class c4d_export_context_test : public testing::Test {
 protected:
  void SetUp() override {
    orvex_test::KeepLogInMemory();
    c4d_framework::KeepTable(host_.Table());
  }
  void TearDown() override {
    EXPECT_TRUE(host_.Violations().empty());
    c4d_framework::KeepTable(nullptr);
  }

  host host_;
};

tmstring Units(size_t n, char16_t unit) {
  const std::u16string text(n, unit);
  return tmstring(text.data(), text.size());
}

// The console shows at most 1023 units of a line and 254 of an error, each unit
// of 128 or more as '?'; the log history and the error list keep the message whole.
TEST_F(c4d_export_context_test, ConsoleLimitsAndUnits) {
  struct message_case {
    const char* name;
    bool error;
    tmstring message;
    std::string console;
  };
  tmstring mixed("caf");
  mixed.AppendWideChar(u'\u00e9');
  mixed.AppendWideChar(u'\u20ac');
  mixed.AppendWideChar(u'\u007f');
  const message_case cases[] = {
      {"line of 1100", false, Units(1100, u'a'), std::string(1023, 'a')},
      {"line of 300", false, Units(300, u'b'), std::string(300, 'b')},
      {"error of 300", true, Units(300, u'c'), std::string(254, 'c')},
      {"error of 254", true, Units(254, u'd'), std::string(254, 'd')},
      {"units of 128 and above", false, mixed, "caf??\x7f"},
      {"error units", true, mixed, "caf??\x7f"},
  };
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.name);
    c4d_orvex_export_context context;
    const uint64_t history_before = tmlog::GetHistory().Length();
    if (c.error) {
      c4d_orvex_export::AddError(context, c.message, true);
      ASSERT_EQ(context.errors.Count(), 1u);
      EXPECT_TRUE(context.errors[0] == c.message);
    } else {
      c4d_orvex_export::PrintLine(c.message);
    }
    EXPECT_EQ(host_.ConsoleLines().back(), c.console);
    const tmstring history = tmlog::GetHistory();
    EXPECT_TRUE(history.Tail(history.Length() - c.message.Length()) == c.message);
    EXPECT_GT(history.Length(), history_before);
  }
}

TEST_F(c4d_export_context_test, AnErrorNotKeptStaysOutOfTheList) {
  c4d_orvex_export_context context;
  c4d_orvex_export::AddError(context, tmstring("WARNING:  only shown\n"), false);
  EXPECT_EQ(context.errors.Count(), 0u);
  EXPECT_EQ(host_.ConsoleLines().back(), "WARNING:  only shown\n");
}

TEST_F(c4d_export_context_test, SummaryWithoutErrors) {
  c4d_orvex_export_context context;
  c4d_orvex_export::PrintErrorSummary(context);
  EXPECT_EQ(host_.ConsoleLines(), std::vector<std::string>{"NO ERRORs. Good job!!!\n"});
}

TEST_F(c4d_export_context_test, SummaryListsTheKeptErrorsOnce) {
  c4d_orvex_export_context context;
  c4d_orvex_export::AddError(context, tmstring("ERROR:  one\n"), true);
  c4d_orvex_export::AddError(context, tmstring("WARNING:  not kept\n"), false);
  c4d_orvex_export::AddError(context, tmstring("ERROR:  two\n"), true);
  tmstring long_error("ERROR:  ");
  long_error.Append(Units(292, u'x'));
  c4d_orvex_export::AddError(context, long_error, true);
  const size_t before = host_.ConsoleLines().size();
  const uint64_t history_before = tmlog::GetHistory().Length();
  c4d_orvex_export::PrintErrorSummary(context);
  const std::vector<std::string> lines = host_.ConsoleLines();
  const std::vector<std::string> summary(lines.begin() + static_cast<long>(before), lines.end());
  const std::vector<std::string> expected = {
      "\n\n==== ERROR SUMMARY BEGIN ====================\n",
      "ERROR:  one\n",
      "ERROR:  two\n",
      "ERROR:  " + std::string(246, 'x'),
      "Errors = 3\n",
      "==== ERROR SUMMARY END ====================\n\n\n",
  };
  EXPECT_EQ(summary, expected);
  EXPECT_EQ(context.errors.Count(), 3u);
  // The log gets the whole texts.
  const std::string history = orvex_test::Narrow(tmlog::GetHistory().Tail(history_before));
  EXPECT_NE(history.find("ERROR:  " + std::string(292, 'x')), std::string::npos);
  EXPECT_NE(history.find("Errors = 3\n"), std::string::npos);
}

// The context makes the save result object and gives it and every loaded
// document back when it ends; a host without save result objects gives none.
TEST_F(c4d_export_context_test, ContextOwnsSaveResultAndLoadedDocuments) {
  {
    c4d_orvex_export_context context;
    EXPECT_FALSE(context.save_result.IsNull());
    EXPECT_EQ(host_.Live().files, 1);
    context.documents.PushBack(nullptr);  // the host's document is never freed
    context.AddLoadedDocument(host_.Table()->doc_new());
    context.AddLoadedDocument(host_.Table()->doc_new());
    EXPECT_EQ(context.documents.Count(), 3u);
    EXPECT_EQ(host_.Live().documents, 2);
    context.nodes.PushBack(new c4d_orvex_node(tmstring("a"), nullptr, tmmatrix4t<double>()));
  }
  EXPECT_TRUE(host_.Live().AllZero());
  host_.Options().no_save_object = true;
  c4d_orvex_export_context context;
  EXPECT_TRUE(context.save_result.IsNull());
}

// The adapter's notices go to the log under its tag, not as errors.
TEST_F(c4d_export_context_test, NoticesCarryTheAdaptersTag) {
  tmlog::SetTagInPrefix(true);
  tmlog_argument_list arguments;
  tmstring text("s");
  arguments.AddUInt64(7).AddString(&text).AddFloat64(0.5);
  c4d_orvex_text::Log("%3u %s %.2f\n", arguments);
  const std::string history = orvex_test::HistoryNarrow();
  const size_t line = history.rfind('\n', history.size() - 2) + 1;
  EXPECT_EQ(history.substr(line + 12), "-c4d_orvex_export:    7 s 0.50\n");
}

}  // namespace
