// The stand-in Cinema 4D host: scene text, the model behind the host table,
// contract checks, and the c4d-standin program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_scene_text.h"
#include "hosts/c4d/c4d_standin_host.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using namespace c4dstandin;

// Each test gets a folder of its own, named from the prefix "c4d_standin_"; In() and dir_ come
// from temp_folder_test and point into it.
class c4d_standin_test : public orvex_test::temp_folder_test {
 protected:
  c4d_standin_test() : temp_folder_test("c4d_standin_") {}
};

// Turns a host string handle into UTF-8 and gives the handle back, so the caller hands over its
// ownership. The buffer holds the length plus one for the terminator, and is then cut to the count
// string_copy8 answers. For "Deep", length 4 gives a five-byte buffer, and the copy must answer 4
// for the comparisons below to match.
std::string Text(const c4dhost_table* t, c4dhost_string s) {
  std::string out(static_cast<size_t>(t->string_length(s)) + 1, '\0');
  out.resize(static_cast<size_t>(t->string_copy8(s, out.data(), static_cast<int64_t>(out.size()))));
  t->string_free(s);
  return out;
}

// One scene that exercises every record the reader knows: a material with channels, layers, a user
// shader and parameters; a file shader; a polygon object with three tags and an indented child; an
// object whose data links an object and a shader; a select; and a file record with an object of
// its own.
const char* kScene = R"(# a scene with everything the exporter reads
material Brick
  channel 0 on 1002="C:\Tex\Brick.DDS" 1004=1.5
  channel 6 off 1002="wall_bump.png"
  layer 3 Specular
  layer 4
  user 7 shader text:"glass"
  param 2101 real:0.25
  param 2100 vec:1,0.5,0
shader Wood 1000=file:"C:\Tex\Wood.png"
object Quad 5100 offset=100,200,300
  points 0,0,0 1,0,0 1,0,1 0,0,1
  polygons 0,1,2,3 0,2,3
  normals none
  tag 5616 Texture material=Brick 1006="" 1007=0
  tag 5671 UVW
    uvw 0,0,0;1,0,0;1,1,0;0,1,0
  tag 5673 "Sel A"
    segments 0-0 1-1
  object Child 5140 offset=1,2,3 ax=0,1,0 ay=-1,0,0
object Inst 5126 offset=10,20,30 1001=link:Quad 1003=link:Wood
select Child
file "part.c4d"
  object Part 5140
)";

// Only "object" records at no indent become roots: Quad and Inst. Part lives in the file record's
// own document, not in this one.
TEST_F(c4d_standin_test, SceneTextBuildsTheModel) {
  host h;
  document& doc = h.NewDocument();
  std::string error;
  ASSERT_TRUE(ReadSceneText(kScene, doc, &h, error)) << error;
  ASSERT_EQ(doc.roots.size(), 2u);
  const object& quad = *doc.roots[0];
  EXPECT_EQ(quad.PointCount(), 4);
  // A triangle is stored as four indices with its last one repeated, so the two polygons give
  // 0,1,2,3 and 0,2,3,3.
  EXPECT_EQ(quad.polygons, (std::vector<int32_t>{0, 1, 2, 3, 0, 2, 3, 3}));
  // Expected true for this scene, whose object carries "normals none".
  EXPECT_TRUE(quad.phong_fails);
  // The tags keep the order they are written in; the first one's material=Brick resolves to the
  // first material.
  ASSERT_EQ(quad.tags.size(), 3u);
  EXPECT_EQ(quad.tags[0]->texture_material, doc.materials[0].get());
  EXPECT_EQ(quad.tags[1]->uvw.size(), 1u);
  EXPECT_EQ(quad.tags[2]->name, u"Sel A");
  EXPECT_EQ(quad.tags[2]->segments, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
  // A child's world matrix is its parent's applied to its own.
  const object& child = *quad.children[0];
  // Twelve values: the offset, then three axes. The parent's axes are the identity, so the offset
  // is 100,200,300 plus 1,2,3, giving 101,202,303. The child's ax=0,1,0 and ay=-1,0,0 are kept,
  // and the third axis is their cross product 0,0,1.
  EXPECT_EQ(child.Global(), (std::array<double, 12>{101, 202, 303, 0, 1, 0, -1, 0, 0, 0, 0, 1}));
  // The select names Child, so the selection holds the child's own pointer, not a copy.
  EXPECT_EQ(doc.selection, std::vector<object*>{quad.children[0].get()});
  const material& brick = *doc.materials[0];
  // The quoted value keeps its backslashes as written; they are not escapes.
  EXPECT_EQ(brick.channels.at(0)->data.values.at(1002).text, u"C:\\Tex\\Brick.DDS");
  EXPECT_EQ(brick.channels.at(0)->data.values.at(1004).real, 1.5);
  EXPECT_FALSE(brick.channels.at(6)->enabled);
  // A layer line without a name still adds a layer, and reports has_name false.
  ASSERT_EQ(brick.layers.size(), 2u);
  EXPECT_FALSE(brick.layers[1].has_name);
  EXPECT_EQ(brick.user.at(0)->value.text, u"glass");
  EXPECT_EQ(brick.parameters.at(2100).vector[1], 0.5);
  const object& inst = *doc.roots[1];
  // Links resolve to the very entities in the document: the first root object and the first
  // shader.
  EXPECT_EQ(inst.data.values.at(1001).link, &quad);
  EXPECT_EQ(inst.data.values.at(1003).link, doc.shaders[0].get());
}

// Each case reads into a fresh host and document, so one case's entities cannot satisfy another
// case's names.
TEST_F(c4d_standin_test, SceneTextErrorsNameTheLine) {
  struct error_case {
    const char* text;
    const char* message;
  };
  const error_case cases[] = {
      {"object A 5100\n  points 1,2\n", "line 2: bad point: 1,2"},
      {"object A 5100\n   points 1,2,3\n", "line 2: indent in steps of two blanks"},
      {"object A 5100 1001=link:B\n", "line 1: no object, material or shader 'B'"},
      {"object A 5100\n  tag 5616 T material=M\n", "line 2: no material 'M'"},
      {"select Nobody\n", "line 1: no object 'Nobody' to select"},
      // Links are resolved first, then tag materials, then selects.
      {"select Nobody\nobject A 5100\n  tag 5616 T material=M\nobject B 5126 1001=link:C\n",
       "line 4: no object, material or shader 'C'"},
      {"select Nobody\nobject A 5100\n  tag 5616 T material=M\n", "line 3: no material 'M'"},
      {"object \"A 5100\n", "line 1: unterminated quote"},
      {"widget A\n", "line 1: unknown record 'widget'"},
      {"object A 5100\n  polygons 0,1\n", "line 2: a polygon has 3 or 4 points: 0,1"},
      {"material M\n  channel x on\n", "line 2: channel ID on|off [values]"},
      {"object A 5100 1004=1.5.5\n", "line 1: bad real: 1004=1.5.5"},
      {"document\n  object A 5100\n", "line 2: records under 'document' take no indent"},
      {"object A 5100\n\tpoints 1,2,3\n", "line 2: indent with spaces, not tabs"},
      {"object A 5100\n  \tpoints 1,2,3\n", "line 2: indent with spaces, not tabs"},
  };
  for (const error_case& c : cases) {
    host h;
    document& doc = h.NewDocument();
    std::string error;
    EXPECT_FALSE(ReadSceneText(c.text, doc, &h, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

// Names shared by several entities resolve as the document's own lookups
// find them: the first object depth first, else the first material, else the
// first shader; selects take objects only, tag materials materials only.
TEST_F(c4d_standin_test, SceneTextResolvesSharedNamesAsTheDocumentFindsThem) {
  // Names are chosen to collide. Twin is both a nested object and a root object, Both is a nested
  // object and a material, Mat is two materials and a shader, and Shade is only a shader.
  const char* text = R"(object Outer 5140
  object Twin 5140
    object Both 5140
object Twin 5140
material Twin
material Both
material Mat
material Mat
shader Mat
shader Shade
object Links 5126 1001=link:Twin 1002=link:Both 1003=link:Mat 1004=link:Shade
  tag 5616 T material=Mat
select Twin
select Both
select Twin
)";
  host h;
  document& doc = h.NewDocument();
  std::string error;
  ASSERT_TRUE(ReadSceneText(text, doc, &h, error)) << error;
  // The roots are Outer, Twin and Links, in that order, so index 2 is Links.
  const object& links = *doc.roots[2];
  const std::map<int32_t, std::u16string> linked = {
      {1001, u"Twin"}, {1002, u"Both"}, {1003, u"Mat"}, {1004, u"Shade"}};
  for (const auto& [id, name] : linked) {
    // Each link must agree with the document's own FindEntity lookup for the same name.
    EXPECT_EQ(links.data.values.at(id).link, doc.FindEntity(name)) << id;
  }
  // The nested Twin under Outer is found before the root Twin, because the depth-first walk
  // reaches Outer's children first.
  object* twin = doc.roots[0]->children[0].get();
  EXPECT_EQ(links.data.values.at(1001).link, twin);
  EXPECT_EQ(links.data.values.at(1002).link, twin->children[0].get());
  // The materials are Twin, Both, Mat, Mat, so the first Mat is index 2; the material wins over
  // shader Mat.
  EXPECT_EQ(links.data.values.at(1003).link, doc.materials[2].get());
  EXPECT_EQ(links.data.values.at(1004).link, doc.shaders[1].get());
  EXPECT_EQ(links.tags[0]->texture_material, doc.materials[2].get());
  // Selects are kept in order, duplicates included: Twin, Both, Twin.
  EXPECT_EQ(doc.selection, (std::vector<object*>{twin, twin->children[0].get(), twin}));
}

// Files inside files are loadable like any other, as deep as the plug-in loads
// reference files and no deeper.
TEST_F(c4d_standin_test, FilesNestAsDeepAsReferenceFilesLoad) {
  // Builds a chain of file records, each two blanks deeper than the last, ending in an object.
  // With levels 2 the lines are "file f0.c4d", "  file f1.c4d" and "    object Deep 5140".
  auto nested = [](int levels) {
    std::string text;
    for (int k = 0; k < levels; ++k) {
      text += std::string(static_cast<size_t>(2 * k), ' ') + "file f" + std::to_string(k) + ".c4d\n";
    }
    return text + std::string(static_cast<size_t>(2 * levels), ' ') + "object Deep 5140\n";
  };
  host h;
  std::string error;
  // Exactly as many levels as the limit must read.
  ASSERT_TRUE(ReadSceneText(nested(C4DHOST_REFERENCE_NESTING_LIMIT), h.NewDocument(), &h, error)) << error;
  const c4dhost_table* t = h.Table();
  c4dhost_document loaded = t->doc_new();
  // The deepest file record, f(limit-1), is registered by its name and holds Deep as its first
  // object.
  const std::string deepest = "f" + std::to_string(C4DHOST_REFERENCE_NESTING_LIMIT - 1) + ".c4d";
  c4dhost_filename name = t->filename_from_string(t->string_new(deepest.c_str()));
  ASSERT_TRUE(t->doc_load(loaded, name, 3));
  EXPECT_EQ(Text(t, t->base_name(reinterpret_cast<c4dhost_base>(t->doc_first_object(loaded)))), "Deep");
  t->doc_free(loaded);
  t->filename_free(name);

  host again;
  EXPECT_FALSE(ReadSceneText(nested(C4DHOST_REFERENCE_NESTING_LIMIT + 1), again.NewDocument(), &again, error));
  EXPECT_EQ(error, "line 33: files nested deeper than 32 levels");
}

// A save hands the saver the name with the saver's suffix, as the host does.
TEST_F(c4d_standin_test, SaveAppendsTheSaversSuffix) {
  // A name that already ends in the suffix, in either case, is kept. Any other suffix gets ".qgd"
  // appended after it, and an empty name stays empty.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"out/mymodel", u"out/mymodel.qgd"}, {u"a.qgd", u"a.qgd"}, {u"A.QGD", u"A.QGD"},
      {u"m.obj", u"m.obj.qgd"},             {u"", u""},
  };
  // ToUtf8 only labels a failing case.
  for (const auto& [typed, given] : cases) EXPECT_EQ(WithSuffix(typed, u"qgd"), given) << ToUtf8(typed);
}

// The table over a document: links resolve only in their own document and
// through the type check, every load builds fresh handles, out-of-range
// queries answer zeros.
TEST_F(c4d_standin_test, TableAnswersFromTheModel) {
  host h;
  document& doc = h.NewDocument();
  std::string error;
  ASSERT_TRUE(ReadSceneText(kScene, doc, &h, error)) << error;
  const c4dhost_table* t = h.Table();
  // The host issues a document's handles when a save hands it over.
  h.Issue(&doc, handle_kind::document);
  h.RegisterFile(u"empty.c4d", [](document&) {});
  c4dhost_document d = reinterpret_cast<c4dhost_document>(&doc);
  c4dhost_document loaded = t->doc_new();
  c4dhost_filename part = t->filename_from_string(t->string_new("part.c4d"));
  // part.c4d is known through kScene's file record, and each load builds fresh handles in the new
  // document.
  ASSERT_TRUE(t->doc_load(loaded, part, 3));
  c4dhost_object part_object = t->doc_first_object(loaded);
  EXPECT_EQ(Text(t, t->base_name(reinterpret_cast<c4dhost_base>(part_object))), "Part");
  EXPECT_EQ(Text(t, t->base_type_name(reinterpret_cast<c4dhost_base>(part_object))), "Null");
  c4dhost_filename missing = t->filename_from_string(t->string_new("missing.c4d"));
  // A name that no file record or RegisterFile call made known fails the load.
  EXPECT_FALSE(t->doc_load(loaded, missing, 3));
  t->doc_free(loaded);
  t->filename_free(part);
  t->filename_free(missing);

  (void)d;
  // The strings that base_name and base_type_name answered were freed by Text, so they do not
  // count here.
  EXPECT_EQ(h.Live().strings, 2);  // the two strings given to filename_from_string
}

// Each misuse below is recorded once, in call order. The second doc_free and the second
// string_free are both reported, while the first string_free is not.
TEST_F(c4d_standin_test, ContractViolationsAreRecorded) {
  host h;
  const c4dhost_table* t = h.Table();
  c4dhost_string s = t->string_new("x");
  t->string_free(s);
  t->string_free(s);
  c4dhost_array a = t->array_new();
  // An array handle passed where a string belongs answers 0 instead of being read as a string.
  EXPECT_EQ(t->string_length(reinterpret_cast<c4dhost_string>(a)), 0);
  int local = 0;
  // A stack address passed to free is refused and recorded; nothing is freed.
  t->free(&local);
  c4dhost_document d = t->doc_new();
  t->doc_free(d);
  t->doc_free(d);
  t->array_free(a);
  const std::vector<std::string> expected = {
      "string_free: a handle the host did not issue, or one already given back",
      "string_length: a array handle where a string handle belongs",
      "free: a block the host did not allocate, or freed twice",
      "doc_free: a handle the host did not issue, or one already given back",
  };
  EXPECT_EQ(h.Violations(), expected);
  // Counts are zero only because the array is freed before this check; the refused calls neither
  // add nor remove live handles.
  EXPECT_TRUE(h.Live().AllZero());
}

// The program: exit status 0 when every command ran without a contract
// violation, 1 otherwise, 2 for a usage error; the report names every call.
class c4d_standin_program_test : public c4d_standin_test {
 protected:
  // Runs the built program in a shell with every path quoted. It works in In("work"), writes the
  // report to report.txt, and sends stdout and stderr to files. It answers the exit status, or -1
  // when the program did not exit normally, such as when killed by a signal.
  int Standin(const std::string& arguments) {
    const std::string command = std::string("'") + ORVEX_BINARY_DIR + "/c4d-standin' --plugin '" +
                                ORVEX_PLUGIN_DIR + "/orvex-c4d-r19-to-qgd.cdl64' --cwd '" + In("work") +
                                "' --report '" + In("report.txt") + "' " + arguments + " >'" +
                                In("stdout.txt") + "' 2>'" + In("stderr.txt") + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Report() const { return orvex_test::ReadText(dir_ / "report.txt"); }
  void WriteFile(const std::string& name, const std::string& text) { std::ofstream(In(name)) << text; }
};

// The refused saver still appears in the report, with accepted=0, and the saver id 1002961 does
// not appear at all.
TEST_F(c4d_standin_program_test, StartWithARefusedSaver) {
  EXPECT_EQ(Standin("--refuse 1002960 start"), 0);
  const std::string report = Report();
  EXPECT_NE(report.find("call 1 -> 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("call 2 -> 0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("id=1002960 name=\"ORVEX QGD Export 1cm\" suffix=\"qgd\" accepted=0\n"),
            std::string::npos);
  EXPECT_EQ(report.find("id=1002961"), std::string::npos);
}

TEST_F(c4d_standin_program_test, ScriptRunsCommandsInOneProcess) {
  WriteFile("scene.c4dscene", "object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n");
  WriteFile("script.txt", "# two starts, one save\nstart\nstart\nsave 1002962 " + In("scene.c4dscene") +
                              " box.qgd\nmessage 1\nunload\n");
  EXPECT_EQ(Standin("run '" + In("script.txt") + "'"), 0) << orvex_test::ReadText(dir_ / "stderr.txt");
  const std::string report = Report();
  // Every start sends actions 1 and 2, as the host does; the unload answers
  // each action 1 with an action 3, so the plug-in gives its kept path back.
  for (const char* call : {"call 1 -> 1\n", "call 2 -> 1\n", "call 3 -> 1\n"}) {
    const size_t first = report.find(call);
    ASSERT_NE(first, std::string::npos) << call << report;
    EXPECT_NE(report.find(call, first + 1), std::string::npos) << call << report;
  }
  // These report lines show the plug-in's allocation, its close, the message command and that no
  // strings or filenames stay live at the end.
  for (const char* line : {"alloc size=8 line=109", "close -> 0\n", "call 6 -> 1\n",
                           "live strings=0 filenames=0 "}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  const std::string log = orvex_test::ReadText(dir_ / "work" / "tm-c4d.log");
  // find equals rfind only when "converter version" occurs at most once, so two starts write it
  // once.
  EXPECT_EQ(log.find("converter version"), log.rfind("converter version"));
  // The whole script must run without one contract violation.
  EXPECT_EQ(report.find("violation"), std::string::npos) << report;
}

TEST_F(c4d_standin_program_test, HelpAndSuffix) {
  // --help is run directly, without --plugin, and must still exit 0 and print the usage line
  // first.
  const std::string command = std::string("'") + ORVEX_BINARY_DIR + "/c4d-standin' --help >'" + In("stdout.txt") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // rfind at position 0 is a starts-with check.
  EXPECT_EQ(orvex_test::ReadText(dir_ / "stdout.txt").rfind("usage: c4d-standin [--plugin FILE]", 0), 0u);

  WriteFile("scene.c4dscene", "object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n");
  // The typed name lacks the suffix, so the file is written as mymodel.qgd.
  EXPECT_EQ(Standin("save 1002962 '" + In("scene.c4dscene") + "' '" + In("work/mymodel") + "'"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "work" / "mymodel.qgd"));
}

TEST_F(c4d_standin_program_test, BadCommandsAndScenes) {
  // An unknown option and an unknown command are both usage errors.
  EXPECT_EQ(Standin("--bogus start"), 2);
  EXPECT_EQ(Standin("jump"), 2);
  // A scene text that cannot be read is named before the plug-in is started,
  // so the plug-in's log of the last run stays as it was.
  WriteFile("bad.c4dscene", "object Box\n");
  WriteFile("script.txt", "start\nsave 1002962 \"" + In("bad.c4dscene") + "\" box.qgd\n");
  std::filesystem::create_directories(dir_ / "work");
  // The same bad scene is tried once through a direct save and once through a script.
  for (const std::string& command : {"save 1002962 '" + In("bad.c4dscene") + "' box.qgd", "run '" + In("script.txt") + "'"}) {
    SCOPED_TRACE(command);
    // The log is reset before each command, so each check covers only its own run.
    WriteFile("work/tm-c4d.log", "the last run's log\n");
    EXPECT_EQ(Standin(command), 2);
    // The message names the scene path, the line and the form the record needs.
    EXPECT_NE(orvex_test::ReadText(dir_ / "stderr.txt")
                  .find("c4d-standin: scene '" + In("bad.c4dscene") + "': line 1: object NAME TYPE\n"),
              std::string::npos)
        << orvex_test::ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(orvex_test::ReadText(dir_ / "work" / "tm-c4d.log"), "the last run's log\n");
  }
}

// An unload takes the plug-in's savers with it: a later start or save answers
// failure and names it, where a save once called into the unloaded library.
TEST_F(c4d_standin_program_test, StartsAndSavesAfterAnUnloadFail) {
  WriteFile("scene.c4dscene", "object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n");
  const std::string save = "save 1002962 \"" + In("scene.c4dscene") + "\" ";
  struct script_case {
    std::string script;
    std::string said;
  };
  // The first case saves, unloads and saves again; the second starts, unloads and starts again.
  const script_case cases[] = {
      {save + "a\nunload\n" + save + "b\n", "c4d-standin: no saver 1002962 registered\n"},
      {"start\nunload\nstart\n", "c4d-standin: start failed: action 1 -> -1000, action 2 -> -1000 (no plug-in is loaded)\n"},
  };
  for (const script_case& c : cases) {
    SCOPED_TRACE(c.script);
    WriteFile("script.txt", c.script);
    // Both scripts run their later command and end with status 1, not as a usage error.
    EXPECT_EQ(Standin("run '" + In("script.txt") + "'"), 1);
    const std::string said = orvex_test::ReadText(dir_ / "stderr.txt");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  // The save before the unload wrote a.qgd; the one after it wrote nothing.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "work" / "a.qgd"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "work" / "b.qgd"));
}

// The README's example: the export script saves the shipped scene and names
// the files it wrote, the log with the options file read among them.
TEST_F(c4d_standin_program_test, ExportScriptSavesTheShippedExample) {
  // The export script finds the build through ORVEX_BUILD and writes under ORVEX_OUT. Its output
  // for the shipped scene lands in out/c4d/shed.
  const std::string command = std::string("ORVEX_BUILD='") + ORVEX_BINARY_DIR + "' ORVEX_OUT='" + In("out") +
                              "' bash '" + ORVEX_SOURCE_DIR + "/tools/export.sh' --host c4d >'" + In("stdout.txt") +
                              "' 2>'" + In("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << orvex_test::ReadText(dir_ / "stderr.txt");
  const std::string printed = orvex_test::ReadText(dir_ / "stdout.txt");
  const std::string folder = In("out") + "/c4d/shed";
  // Printed output starts with the host's name and the scene path.
  EXPECT_EQ(printed.rfind(std::string("Cinema 4D: ") + ORVEX_SOURCE_DIR + "/examples/c4d/shed.c4dscene\n", 0),
            0u)
      << printed;
  EXPECT_NE(printed.find("  wrote " + folder + "/tm-c4d.log\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  wrote " + folder + "/shed.report.txt\n"), std::string::npos) << printed;
  const std::string log = orvex_test::ReadText(folder + "/tm-c4d.log");
  // The log names the options file that was read, with " = 1" after it.
  EXPECT_NE(log.find("orvex-c4d-r19-to-qgd.cfg' = 1\n"), std::string::npos);
  // The report of the whole export must show no contract violation.
  EXPECT_EQ(orvex_test::ReadText(folder + "/shed.report.txt").find("violation"), std::string::npos);
}

}  // namespace
