// qgd-dump: the same text form from every file form, the root type read from
// the file, and a clear refusal of a damaged file.
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/tm2file.h"
#include "models/tmmodels_startup.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_gtest_support.h"
#include "tools/qgd_dump.h"

namespace {

// Fixture whose tests each work in a temporary folder with the prefix "orvex-qgd-dump-"; tests
// pass bare file names through In, so every path the tool or ToText sees lies inside that folder.
class qgd_dump_test : public orvex_test::temp_folder_test {
 protected:
  qgd_dump_test() : temp_folder_test("orvex-qgd-dump-") {}
  // The base SetUp runs first so the folder exists before any test writes to it;
  // tmmodels_startup::ForAC3D runs before every test that reads a file.
  void SetUp() override {
    temp_folder_test::SetUp();
    orvex_test::KeepLogInMemory();
    tmmodels_startup::ForAC3D();
  }

  // Reads the whole file into memory and passes it to qgd_dump::ToText under its bare name. The
  // produced bytes are copied into text even on failure, and the returned flag tells a caller
  // whether text or error is meaningful.
  bool ToText(const std::string& file, std::string& text, std::string& error) {
    const std::vector<uint8_t> bytes = orvex_test::ReadBytes(In(file));
    tmslist<uint8_t> out;
    const bool ok = qgd_dump::ToText(bytes.data(), bytes.size(), tmstring(file.c_str()), out, error);
    text.assign(reinterpret_cast<const char*>(out.Data()), out.Count());
    return ok;
  }

  // Arguments go into the shell line unquoted, so callers wrap each path in single quotes.
  // Standard output lands in out.txt and standard error in err.txt, and both are rewritten on
  // every call. Returns the exit code, or -1 when the process did not exit normally.
  int Run(const std::string& arguments) {
    const std::string command = std::string(ORVEX_RUN_PREFIX "'") + ORVEX_QGD_DUMP + "' " + arguments +
                                " >'" + In("out.txt") + "' 2>'" + In("err.txt") + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// A scene large and regular enough to be stored compressed.
void FillScene(tmxglscene_impexp& scene, tmxglmaterial_impexp& material) {
  // The caller owns the material; every patch points at this one object.
  material.shader_hint = tmstring("glass");
  scene.material_list.PushBack(&material);
  for (int g = 0; g < 4; ++g) {
    tmxglgeometry_impexp geometry;
    geometry.id = g;
    geometry.name = tmstring("part");
    tmxglpatch_impexp patch;
    // Each patch holds 3000 values cycling 0..6, repeated over 4 geometries; this regularity is
    // what makes Save choose the compressed container.
    for (int i = 0; i < 3000; ++i) patch.vertex_list.PushBack(static_cast<double>(i % 7));
    patch.material = &material;
    geometry.AppendPatch(static_cast<tmxglpatch_impexp&&>(patch));
    scene.AppendGeometry(static_cast<tmxglgeometry_impexp&&>(geometry));
  }
}

TEST_F(qgd_dump_test, EveryFormGivesTheSameText) {
  tmxglscene_impexp scene;
  tmxglmaterial_impexp material;
  FillScene(scene, material);
  const tm2typeinfobase& type = tm2typeinfo<tmxglscene_impexp>::Instance();
  // Save writes the compressed form plus a text copy; the SaveBinary call below with false writes
  // the plain binary form of the same scene.
  ASSERT_TRUE(scene.Save(tmstring(In("compressed.qgd").c_str()), tmstring(In("text.qgd.txt").c_str())));
  tm2file plain;
  ASSERT_TRUE(plain.SaveBinary(tmstring(In("binary.qgd").c_str()), type, &scene, false, tmstring()));
  const std::vector<uint8_t> compressed = orvex_test::ReadBytes(In("compressed.qgd"));
  ASSERT_GE(compressed.size(), 8u);
  EXPECT_EQ(compressed[0], 0xb5);  // the container, not the plain form
  scene.Clear();

  // The text written by Save is the reference that all three forms must reproduce byte for byte.
  std::string expected = orvex_test::ReadText(In("text.qgd.txt"));
  ASSERT_NE(expected.find("<[tmxglscene_impexp][][]"), std::string::npos);
  for (const char* file : {"compressed.qgd", "binary.qgd", "text.qgd.txt"}) {
    SCOPED_TRACE(file);
    std::string text;
    std::string error;
    ASSERT_TRUE(ToText(file, text, error)) << error;
    EXPECT_EQ(text, expected);
  }
}

TEST_F(qgd_dump_test, TextureDescriptorIsReadAsItsOwnType) {
  tmtexturevalue value;
  value.width = 64;
  value.height = 32;
  tm2file file;
  ASSERT_TRUE(file.SaveBinary(tmstring(In("wall.ttx").c_str()), tm2typeinfo<tmtexturevalue>::Instance(), &value,
                              false, tmstring()));
  std::string text;
  std::string error;
  ASSERT_TRUE(ToText("wall.ttx", text, error)) << error;
  EXPECT_NE(text.find("<[tmtexturevalue][][]"), std::string::npos) << text;
  EXPECT_NE(text.find("<[int32][width][64]>"), std::string::npos) << text;
}

// Each expected error is matched as a prefix of the reported one (rfind at 0), so details may
// follow it.
TEST_F(qgd_dump_test, DamagedOrUnknownFilesAreRefused) {
  struct refused {
    std::string bytes;
    const char* error;
  };
  // Eight leading bytes followed by 40 zero bytes, so the loader gets past the first check and
  // must fail while reading the container.
  std::string truncated_container = "\xb5\xfe\x24\xc7\xb7\x3c\xeb\xb7";
  truncated_container += std::string(40, '\0');
  const refused cases[] = {
      {"short", "too short to be a property file"},
      {"<[file][][]\n    <[no_such_type][][]\n    >\n>\n", "unknown root type 'no_such_type'"},
      {std::string(64, '\x11'), "unknown root type id 0x1111111111111111"},
      {truncated_container, "cannot read the compressed container"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.error);
    // The ofstream truncates bad.qgd, so every case reads only its own bytes.
    std::ofstream(In("bad.qgd"), std::ios::binary) << c.bytes;
    std::string text;
    std::string error;
    EXPECT_FALSE(ToText("bad.qgd", text, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST_F(qgd_dump_test, ProgramWritesTheTextOrFailsWithTheReason) {
  tmtexturevalue value;
  tm2file file;
  ASSERT_TRUE(file.SaveBinary(tmstring(In("a.ttx").c_str()), tm2typeinfo<tmtexturevalue>::Instance(), &value,
                              false, tmstring()));
  // With one file the text goes to standard output; with a second argument it goes to that file,
  // and both must match exactly.
  EXPECT_EQ(Run("'" + In("a.ttx") + "'"), 0);
  const std::string printed = orvex_test::ReadText(In("out.txt"));
  EXPECT_EQ(printed.rfind("<[file][][]\n    <[tmtexturevalue][][]\n", 0), 0u) << printed;
  EXPECT_EQ(Run("'" + In("a.ttx") + "' '" + In("a.txt") + "'"), 0);
  EXPECT_EQ(orvex_test::ReadText(In("a.txt")), printed);

  std::ofstream(In("bad.qgd"), std::ios::binary) << "garbage that is no property file";
  // Unknown content and a missing file both exit with 1, and each gives its reason on standard
  // error.
  EXPECT_EQ(Run("'" + In("bad.qgd") + "'"), 1);
  EXPECT_NE(orvex_test::ReadText(In("err.txt")).find("unknown root type id"), std::string::npos);
  EXPECT_EQ(Run("'" + In("none.qgd") + "'"), 1);
  EXPECT_NE(orvex_test::ReadText(In("err.txt")).find("cannot read"), std::string::npos);
}

TEST_F(qgd_dump_test, HelpIsTheUsageAndABadCommandLineIsRefused) {
  struct command_case {
    const char* arguments;
    int status;
    const char* usage_in;  // the file that shows the usage
  };
  // Help requests exit 0 with the usage on standard output; no file or too many arguments exit 2
  // with the usage on standard error.
  const command_case cases[] = {
      {"--help", 0, "out.txt"},
      {"-h", 0, "out.txt"},
      {"", 2, "err.txt"},
      {"a b c", 2, "err.txt"},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.arguments), c.status);
    EXPECT_EQ(orvex_test::ReadText(In(c.usage_in)).rfind("usage: qgd-dump [--] <file> [<out.txt>]\n", 0), 0u);
  }
  // out.txt is rewritten by every Run, so it now holds only the last case's output.
  EXPECT_EQ(orvex_test::ReadText(In("out.txt")), "");  // the last, refused, printed nothing there
}

}  // namespace
