// The plug-in's start through its deliverables: c4d_main, the log set-up and
// header, the plug-in folder and the registration of the five savers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/c4d/c4d_test_support.h"

namespace {

using c4d_test::c4d_plugin_test;
using c4d_test::MaskedLines;
using c4d_test::ReportLines;
using c4dstandin::host;
using c4dstandin::host_options;

// One c4d_main call: an action, or a message (action 6) with its id.
struct call {
  // The action number passed to c4d_main; 1 and 6 go through their own host calls.
  int action;
  // Read only when the action is 6.
  int message = 0;
};

// Runs the calls in order and returns their results separated by spaces, ending in a newline.
// Action 1 goes through Attach, 6 through Message, and any other through Main with null arguments.
std::string Calls(host& h, const std::vector<call>& calls) {
  std::string out;
  for (const call& c : calls) {
    int32_t r = 0;
    if (c.action == 1) {
      r = h.Attach();
    } else if (c.action == 6) {
      r = h.Message(c.message);
    } else {
      r = h.Main(c.action, nullptr, nullptr, nullptr);
    }
    out += (out.empty() ? "" : " ") + std::to_string(r);
  }
  return out + "\n";
}

// With no newline, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(c4d_plugin_test, MainAnswersEveryActionAsTabled) {
  struct main_case {
    const char* name;
    int release;
    int32_t api;
    bool pass_dir;
    bool resource_fails;
    std::vector<call> calls;
    const char* results;
  };
  // A host API below the release's lowest (19024, 18000, 17039), or no plug-in path, makes attach
  // answer -3 and the start answer 0. A later attach then answers 1 but the start still answers 0.
  // Action 4 answers 5 and other unknown actions -1. Messages 0 and 1 answer 1, but message 1
  // answers -1 when the resource fails.
  const main_case cases[] = {
      {"current host", 19, 19024, true, false, {{1}, {2}}, "1 1"},
      {"newer host", 19, 20000, true, false, {{1}, {2}}, "1 1"},
      {"older host", 19, 19023, true, false, {{1}, {2}}, "-3 0"},
      {"no plug-in path", 19, 19024, false, false, {{1}, {2}}, "-3 0"},
      {"R18 lowest host", 18, 18000, true, false, {{1}, {2}}, "1 1"},
      {"R18 older host", 18, 17999, true, false, {{1}, {2}}, "-3 0"},
      {"R17 lowest host", 17, 17039, true, false, {{1}, {2}}, "1 1"},
      {"R17 older host", 17, 17038, true, false, {{1}, {2}}, "-3 0"},
      {"second attach only counts", 19, 19024, true, false, {{1}, {1}, {2}}, "1 1 1"},
      {"second attach after a refusal", 19, 19023, true, false, {{1}, {1}, {2}}, "-3 1 0"},
      {"other actions",
       19,
       19024,
       true,
       false,
       {{1}, {2}, {4}, {0}, {5}, {7}, {8}, {-1}},
       "1 1 5 -1 -1 -1 -1 -1"},
      {"messages", 19, 19024, true, false, {{1}, {2}, {6, 0}, {6, 1}, {6, 2}, {6, -1}}, "1 1 1 1 -1 -1"},
      {"resource missing", 19, 19024, true, true, {{1}, {2}, {6, 1}}, "1 1 -1"},
      {"release", 19, 19024, true, false, {{1}, {2}, {3}}, "1 1 1"},
  };
  for (const main_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case index names a work folder of its own, so the log files of one case never show up in
    // another.
    const std::string work = std::string("case_") + std::to_string(&c - cases);
    const std::string report = Run(
        c.release,
        [&](host_options& o) {
          o.api_version = c.api;
          o.pass_plugin_dir = c.pass_dir;
          o.resource_fails = c.resource_fails;
        },
        [&](host& h) { return Calls(h, c.calls); }, work);
    EXPECT_EQ(FirstLine(report), c.results);
    EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
    // A refused start leaves no trace: nothing is logged before the log is set up.
    const std::string results = c.results;
    // Every refused start in the table ends in " 0"; no accepted case does.
    if (results.size() >= 2 && results.substr(results.size() - 2) == " 0") {
      EXPECT_FALSE(std::filesystem::exists(dir_ / work / "tm-c4d.log"));
      EXPECT_FALSE(std::filesystem::exists(dir_ / work / "tm.log"));
      EXPECT_TRUE(ReportLines(report, "register").empty());
    }
  }
}

// The path and the resource are given back only when the last attach is released.
TEST_F(c4d_plugin_test, ReleaseGivesBackPathAndResourceAtTheLastDetach) {
  const std::string report = Run(19, nullptr, [](host& h) {
    // Two attaches followed by a start and a resource message, so that two releases are needed
    // before the last detach.
    std::string out = Calls(h, {{1}, {1}, {2}, {6, 1}});
    out += "filenames " + std::to_string(h.Live().filenames) + "\n";
    // After the first release one attach still counts, so the plug-in path stays (filenames 1);
    // the second release gives it back (filenames 0).
    h.Main(3, nullptr, nullptr, nullptr);
    out += "filenames " + std::to_string(h.Live().filenames) + "\n";
    h.Main(3, nullptr, nullptr, nullptr);
    out += "filenames " + std::to_string(h.Live().filenames) + "\n";
    // A message for the resource after the release loads it again.
    return out;
  });
  EXPECT_NE(report.find("1 1 1 1\nfilenames 1\nfilenames 1\nfilenames 0\n"), std::string::npos) << report;
  EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
  // The resource was loaded only once across the calls above.
  EXPECT_EQ(ReportLines(report, "resource").size(), 1u);
}

TEST_F(c4d_plugin_test, StartRegistersTheFiveSaversInOrder) {
  const std::string report = Run(19, nullptr, [](host& h) { return Calls(h, {{1}, {2}}); });
  // Only the first two savers register a description, and each does so just before its saver.
  const std::vector<std::string> expected = {
      "description id=1001957 name=\"ORVEX Scenery QSD Export\" accepted=1",
      "register api=19024 type=16 id=1001957 name=\"ORVEX Scenery QSD Export\" suffix=\"qsd\" accepted=1",
      "description id=1001959 name=\"ORVEX Scenery QGD Export\" accepted=1",
      "register api=19024 type=16 id=1001959 name=\"ORVEX Scenery QGD Export\" suffix=\"qgd\" accepted=1",
      "register api=19024 type=16 id=1002960 name=\"ORVEX QGD Export 1cm\" suffix=\"qgd\" accepted=1",
      "register api=19024 type=16 id=1002961 name=\"ORVEX QGD Export 1mm\" suffix=\"qgd\" accepted=1",
      "register api=19024 type=16 id=1002962 name=\"ORVEX QGD Export 1:1\" suffix=\"qgd\" accepted=1",
  };
  std::vector<std::string> seen = ReportLines(report, "description");
  std::vector<std::string> registered = ReportLines(report, "register");
  std::vector<std::string> all;
  // The empty filter returns every line. rfind at position 0 tests for a prefix.
  for (const std::string& line : ReportLines(report, "")) {
    if (line.rfind("description", 0) == 0 || line.rfind("register", 0) == 0) all.push_back(line);
  }
  EXPECT_EQ(all, expected);
  // Every host string of the registrations was given back.
  EXPECT_EQ(
      ReportLines(report, "live"),
      std::vector<std::string>{"live strings=0 filenames=1 documents=0 arrays=0 files=0 allocations=0"});
  EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
}

TEST_F(c4d_plugin_test, ReleaseBuildsRegisterWithTheirApiNumber) {
  // The R17 and R18 builds register with the lowest host API number their start accepts.
  for (const auto& [release, api] : std::vector<std::pair<int, int>>{{17, 17039}, {18, 18000}}) {
    const std::string work = "r" + std::to_string(release);
    const std::string report = Run(
        release, nullptr,
        [](host& h) {
          return Calls(h, {{1}, {2}});
        },
        work);
    const std::vector<std::string> lines = ReportLines(report, "register");
    ASSERT_EQ(lines.size(), 5u) << report;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("register api=" + std::to_string(api) + " type=16 ", 0), 0u) << line;
    }
  }
}

TEST_F(c4d_plugin_test, ARefusedRegistrationStopsTheStart) {
  struct refusal_case {
    const char* name;
    int32_t refuse;
    bool description;
    size_t accepted;
  };
  // "accepted" counts the registrations made before the refusal. For example, refusing 1002960
  // leaves the two savers ahead of it accepted.
  const refusal_case cases[] = {
      {"third saver", 1002960, false, 2},
      {"first description", 1001957, true, 0},
      {"second description", 1001959, true, 1},
      {"last saver", 1002962, false, 4},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = std::string("refuse_") + std::to_string(&c - cases);
    const std::string report = Run(
        19,
        [&](host_options& o) {
          if (c.description) {
            o.refuse_description_ids.insert(c.refuse);
          } else {
            o.refuse_ids.insert(c.refuse);
          }
        },
        [](host& h) {
          const std::string results = Calls(h, {{1}, {2}});
          return results + std::to_string(h.Registrations().size()) + "\n";
        },
        work);
    // The part of the report before the first "--" line is the callback's output: the start
    // answers 0, then comes the number of registrations accepted.
    EXPECT_EQ(report.substr(0, report.find("--\n")), "1 0\n" + std::to_string(c.accepted) + "\n");
    // Nothing after the refusal was offered to the host.
    const std::vector<std::string> offered = ReportLines(report, "register");
    // A refused saver was still offered, so it adds one register line (refusing 1002960 gives 3).
    // A refused description stops the start before its saver is offered.
    EXPECT_EQ(offered.size(), c.accepted + (c.description ? 0 : 1)) << report;
    EXPECT_EQ(ReportLines(report, "live").at(0),
              "live strings=0 filenames=1 documents=0 arrays=0 files=0 allocations=0");
    EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
  }
}

// The log file after the first start: the two module lines of the set-up, then
// the header, then the plug-in folder. Times (the first 12 characters) masked.
TEST_F(c4d_plugin_test, FirstStartWritesTheHeaderBlock) {
  const std::string report = Run(19, nullptr, [](host& h) { return Calls(h, {{1}, {2}}); });
  ASSERT_EQ(FirstLine(report), "1 1");
  // The time is masked, so each header line begins with ":" followed by 19 spaces.
  const std::string prefix = ":" + std::string(19, ' ');
  const std::vector<std::string> lines = MaskedLines(Log());
  // 23 lines: two module lines, a blank, a rule, a title, fifteen banner lines, a rule, a blank,
  // and the plug-in folder line.
  ASSERT_EQ(lines.size(), 23u) << Log();
  EXPECT_EQ(lines[0], "-tmmodule:" + std::string(10, ' ') + "(1 modules) (tmsystimer,1) ");
  EXPECT_EQ(lines[1].rfind("-tmmodule:" + std::string(10, ' ') + "init modules=(tmsystimer=f=", 0), 0u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 6), ") done");
  const std::string rule = "// " + std::string(76, '-');
  const std::string blank = "//" + std::string(77, ' ');
  EXPECT_EQ(lines[2], prefix);
  EXPECT_EQ(lines[3], prefix + rule);
  EXPECT_EQ(lines[4], prefix + "//                 orvex c4d to qgd file converter version 1.4.7");
  for (size_t i : {5u, 8u, 11u}) EXPECT_EQ(lines[i], prefix + blank) << i;
  for (size_t i : {6u, 7u, 9u, 10u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u}) {
    EXPECT_EQ(lines[i].size(), prefix.size() + 79) << i;
    EXPECT_EQ(lines[i].substr(prefix.size(), 2), "//") << i;
    EXPECT_NE(lines[i].substr(prefix.size(), 79), blank) << i;
  }
  EXPECT_EQ(lines[20], prefix + rule);
  EXPECT_EQ(lines[21], prefix);
  // The logged folder ends in a backslash after the folder the test passed.
  EXPECT_EQ(lines[22], prefix + "plugin folder = '" + plugin_dir_ + "\\'");
  // Every line of the log file ends there; the time of the first lines is 0.00.
  EXPECT_EQ(Log().substr(0, 12), "        0.00");
  EXPECT_EQ(Log().back(), '\n');
}

// Standard output echoes the log from the header on: the module lines come
// before the echo is switched on.
TEST_F(c4d_plugin_test, EchoStartsWithTheHeader) {
  Run(19, nullptr, [](host& h) { return Calls(h, {{1}, {2}}); });
  const std::string log = Log();
  // The echo starts after the second newline, which skips the two module lines.
  const size_t header = log.find('\n', log.find('\n') + 1) + 1;
  EXPECT_EQ(Stdout(), log.substr(header));
}

TEST_F(c4d_plugin_test, SecondStartRegistersAgainWithoutASecondHeader) {
  const std::string report = Run(19, nullptr, [](host& h) {
    // A second start registers all five savers again, so Registrations counts 10.
    std::string out = Calls(h, {{1}, {2}, {2}});
    return out + std::to_string(h.Registrations().size()) + "\n";
  });
  EXPECT_EQ(report.substr(0, report.find("--\n")), "1 1 1\n10\n");
  const std::string log = Log();
  size_t headers = 0;
  for (size_t at = log.find("file converter version"); at != std::string::npos;
       at = log.find("file converter version", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, 1u);
  // The second start adds no line to the log.
  EXPECT_EQ(MaskedLines(log).size(), 23u);
}

// Saver objects are made through the host's allocation with the class header's
// name and the class's line, one per save, and given back after it.
TEST_F(c4d_plugin_test, SaverObjectsComeFromTheHostAllocation) {
  const std::string report = Run(19, nullptr, [](host& h) {
    Calls(h, {{1}, {2}});
    std::string out;
    // Each saver is called once with filter flags 0.
    for (int32_t id : {1001957, 1001959, 1002960, 1002961, 1002962}) {
      c4dstandin::document& doc = h.NewDocument();
      out += std::to_string(h.Save(id, u"x.qgd", doc, 0)) + " ";
    }
    return out + "\n";
  });
  // Filter flags without bit 0 save nothing and answer 0.
  EXPECT_EQ(FirstLine(report), "0 0 0 0 0 ");
  // The allocations come in the order of the saves; each saver id has its own source line.
  const std::vector<std::string> expected = {"alloc size=8 line=137 source=\"c4d_orvex_plugin.h\"",
                                             "alloc size=8 line=102 source=\"c4d_orvex_plugin.h\"",
                                             "alloc size=8 line=116 source=\"c4d_orvex_plugin.h\"",
                                             "alloc size=8 line=123 source=\"c4d_orvex_plugin.h\"",
                                             "alloc size=8 line=109 source=\"c4d_orvex_plugin.h\""};
  EXPECT_EQ(ReportLines(report, "alloc"), expected);
  // Each of the five allocations is freed.
  EXPECT_EQ(ReportLines(report, "free").size(), 5u);
  EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
}

TEST_F(c4d_plugin_test, AFailedAllocationGivesNoSaver) {
  const std::string report = Run(
      19, [](host_options& o) { o.fail_alloc_lines.insert(116); },
      [](host& h) {
        Calls(h, {{1}, {2}});
        c4dstandin::document& doc = h.NewDocument();
        const int32_t failed = h.Save(1002960, u"x.qgd", doc);
        const int32_t next = h.Save(1002961, u"x.qgd", doc);
        return std::to_string(failed) + " " + std::to_string(next) + "\n";
      });
  EXPECT_EQ(FirstLine(report), std::to_string(host::kNoSaverObject) + " 0");
  EXPECT_EQ(ReportLines(report, "alloc").at(0),
            "alloc size=8 line=116 source=\"c4d_orvex_plugin.h\" -> null");
  EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
}

// A save answers the closing call's result, or -7 without a save result object,
// and leaves no host handle behind.
TEST_F(c4d_plugin_test, SaveAnswersTheClosingCallAndGivesEveryHandleBack) {
  struct save_case {
    const char* name;
    bool no_save_object;
    int32_t close_result;
    int32_t id;
    const char* result;
  };
  // "place refused" passes a closing result of 3, yet the save answers -4.
  const save_case cases[] = {
      {"geometry", false, 0, 1002962, "0"},
      {"closing call's value", false, -4, 1002960, "-4"},
      {"no save result object", true, 0, 1002961, "-7"},
      // An empty document holds no place: the builder's refusal answers the
      // write-error value, whatever the closing call gives.
      {"place refused", false, 3, 1001957, "-4"},
  };
  for (const save_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = std::string("save_") + std::to_string(&c - cases);
    const std::string report = Run(
        19,
        [&](host_options& o) {
          o.no_save_object = c.no_save_object;
          o.close_result = c.close_result;
        },
        [&](host& h) {
          Calls(h, {{1}, {2}});
          c4dstandin::document& doc = h.NewDocument();
          return std::to_string(h.Save(c.id, u"scene.qgd", doc)) + "\n";
        },
        work);
    EXPECT_EQ(FirstLine(report), c.result);
    // The closing call is made once per save, except when there is no save result object.
    EXPECT_EQ(ReportLines(report, "close").size(), c.no_save_object ? 0u : 1u);
    EXPECT_EQ(ReportLines(report, "live").at(0),
              "live strings=0 filenames=1 documents=0 arrays=0 files=0 allocations=0");
    EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
  }
}

// Each release's deliverable leaves the process when the host unloads it after
// a start and a save.
TEST_F(c4d_plugin_test, DeliverablesLeaveTheProcessOnUnload) {
  for (int release : {17, 18, 19}) {
    SCOPED_TRACE(release);
    const std::string plugin = c4dstandin::PluginPath(ORVEX_PLUGIN_DIR, release);
    const std::string report = Run(
        release, nullptr,
        [&](host& h) {
          h.Start();
          c4dstandin::document& doc = h.NewDocument();
          const int32_t saved = h.Save(1002962, u"x.qgd", doc);
          h.Unload();
          // RTLD_NOLOAD returns a handle only if the library is still loaded, without loading it.
          // dlclose then undoes the reference that call added.
          void* still = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
          if (still != nullptr) dlclose(still);
          return std::to_string(saved) + (still == nullptr ? " gone" : " still loaded") + "\n";
        },
        "unload_" + std::to_string(release));
    EXPECT_EQ(FirstLine(report), "0 gone") << report;
    EXPECT_TRUE(ReportLines(report, "violation").empty()) << report;
  }
}

}  // namespace
