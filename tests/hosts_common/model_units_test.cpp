// The declared axes and units of model files: every FBX axis system turns
// into Assimp's by a rotation that puts its up axis on +Y, and the unit a 3MF
// or AMF file names is read from the file itself, within bounds, from the
// part of a 3MF package that Assimp reads, once the package is checked.
#include "hosts/common/model_units.h"

#include <gtest/gtest.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/orvex_gtest_support.h"
#include "tests/support/print_models.h"

namespace {

namespace fs = std::filesystem;
using turn = model_units::turn;

int Determinant(const turn& t) {
  return t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
         t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
}

// Where the turn takes the file's signed axis `axis` (its `sign`).
std::array<int, 3> Image(const turn& t, int axis, int sign) {
  return {t[0][static_cast<size_t>(axis)] * sign, t[1][static_cast<size_t>(axis)] * sign,
          t[2][static_cast<size_t>(axis)] * sign};
}

// All 48 systems of three different axes with signs: each turns by a rotation
// that takes its up axis to +Y and its front to +Z; a right-handed one takes
// its right axis to +X, a left-handed one to -X (no mirror: the model would
// otherwise turn inside out).
TEST(model_units_test, every_axis_system_turns_by_a_rotation_with_its_up_axis_on_y) {
  const int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int left_handed = 0;
  for (const auto& p : permutations) {
    for (int signs = 0; signs < 8; ++signs) {
      const int coord = p[0], up = p[1], front = p[2];
      const int coord_sign = signs & 1 ? -1 : 1, up_sign = signs & 2 ? -1 : 1, front_sign = signs & 4 ? -1 : 1;
      SCOPED_TRACE(testing::Message() << "up " << up_sign * (up + 1) << " front " << front_sign * (front + 1)
                                      << " right " << coord_sign * (coord + 1));
      turn t{};
      ASSERT_TRUE(model_units::AxisTurn(up, up_sign, front, front_sign, coord, coord_sign, t));
      EXPECT_EQ(Determinant(t), 1);
      EXPECT_EQ(Image(t, up, up_sign), (std::array<int, 3>{0, 1, 0}));
      EXPECT_EQ(Image(t, front, front_sign), (std::array<int, 3>{0, 0, 1}));
      // The file's right, up and front make a right-handed system when their
      // mixed product is +1.
      turn file{};
      file[0][static_cast<size_t>(coord)] = coord_sign;
      file[1][static_cast<size_t>(up)] = up_sign;
      file[2][static_cast<size_t>(front)] = front_sign;
      const bool right_handed = Determinant(file) == 1;
      left_handed += right_handed ? 0 : 1;
      EXPECT_EQ(Image(t, coord, coord_sign), (std::array<int, 3>{right_handed ? 1 : -1, 0, 0}));
    }
  }
  EXPECT_EQ(left_handed, 24);
  // Assimp's own and 3ds Max's systems.
  turn t{};
  ASSERT_TRUE(model_units::AxisTurn(1, 1, 2, 1, 0, 1, t));
  EXPECT_EQ(t, model_units::kNoTurn);
  ASSERT_TRUE(model_units::AxisTurn(2, 1, 1, -1, 0, 1, t));
  EXPECT_EQ(t, model_units::kZUp);
}

TEST(model_units_test, an_axis_system_that_is_none_gives_no_turn) {
  struct bad {
    int up, up_sign, front, front_sign, coord, coord_sign;
  };
  const bad cases[] = {
      {1, 1, 1, 1, 0, 1},  {2, 1, 0, 1, 2, 1},  {0, 1, 2, 1, 0, 1},     // an axis twice
      {3, 1, 2, 1, 0, 1},  {1, 1, -1, 1, 0, 1}, {1, 1, 2, 1, 7, 1},     // out of 0..2
      {1, 0, 2, 1, 0, 1},  {1, 1, 2, 2, 0, 1},  {1, 1, 2, 1, 0, -100},  // signs not +-1
  };
  for (const bad& c : cases) {
    turn t = model_units::kZUp;
    EXPECT_FALSE(model_units::AxisTurn(c.up, c.up_sign, c.front, c.front_sign, c.coord, c.coord_sign, t));
    EXPECT_EQ(t, model_units::kZUp) << "left as it was";
  }
}

class model_units_file_test : public orvex_test::temp_folder_test {
 protected:
  model_units_file_test() : temp_folder_test("model_units_") {}

  // Centimetres per unit, or the reason the unit was refused.
  struct declared {
    std::optional<double> centimetres;
    std::string refused;
  };
  static declared Declared(const std::string& path, bool three_mf) {
    try {
      return {model_units::DeclaredCentimetres(path, three_mf), ""};
    } catch (const model_units::refused& e) {
      return {std::nullopt, e.what()};
    }
  }

  std::string Plain(const std::string& name, const std::string& text) const {
    std::ofstream(In(name), std::ios::binary) << text;
    return In(name);
  }
};

TEST_F(model_units_file_test, a_3mf_or_amf_unit_is_read_from_the_file_as_a_reader_takes_it) {
  struct unit_case {
    std::string root_attributes;
    double centimetres;
  };
  const unit_case units_3mf[] = {
      {"unit=\"micron\"", 0.0001}, {"unit=\"millimeter\"", 0.1}, {"unit=\"centimeter\"", 1.0},
      {"unit=\"inch\"", 2.54},     {"unit=\"foot\"", 30.48},     {"unit=\"meter\"", 100.0},
      {"unit=\" MilliMeter\n\"", 0.1}, {"unit='INCH'", 2.54},    {"unit = \"inch\"", 2.54},
      {"", 0.1},  // no unit: the millimetre
      {"xml:lang=\"en-US\"", 0.1},
  };
  int number = 0;
  for (const unit_case& c : units_3mf) {
    SCOPED_TRACE(c.root_attributes);
    const std::string path = In("box" + std::to_string(++number) + ".3mf");
    ASSERT_TRUE(orvex_test::Write3mf(path, orvex_test::Box3mfModel(c.root_attributes, 1, 1, 1)));
    const declared got = Declared(path, true);
    EXPECT_EQ(got.centimetres, c.centimetres) << got.refused;
  }
  const unit_case units_amf[] = {
      {"unit=\"millimeter\"", 0.1}, {"unit=\"inch\"", 2.54}, {"unit=\"feet\"", 30.48},
      {"unit=\"meter\"", 100.0},    {"unit=\"micron\"", 0.0001}, {"unit=\"\tFeet \"", 30.48}, {"", 0.1},
  };
  for (const unit_case& c : units_amf) {
    SCOPED_TRACE(c.root_attributes);
    const std::string text = orvex_test::BoxAmf(c.root_attributes, 1, 1, 1);
    const declared plain = Declared(Plain("box" + std::to_string(++number) + ".amf", text), false);
    EXPECT_EQ(plain.centimetres, c.centimetres) << plain.refused;
  }
}

// The unit's value is read as XML hands it over: references to the named
// entities and to characters, by number, are replaced (a tab so written is
// one of the blanks around the name).
TEST_F(model_units_file_test, a_unit_written_with_references_reads_as_xml_reads_it) {
  struct unit_case {
    std::string root_attributes;
    double centimetres;
  };
  const unit_case cases[] = {
      {"unit=\"&#109;eter\"", 100.0},        {"unit=\"&#x6D;illimeter\"", 0.1},
      {"unit=\"&#x6d;&#105;cron\"", 0.0001}, {"unit='inch&#9;&#x0A;'", 2.54},
      {"unit=\"&#67;ENTIMETER\"", 1.0},
      // Leading zeros, as many as a writer likes.
      {"unit=\"&#000000109;eter\"", 100.0}, {"unit=\"&#x000000000000006D;icron\"", 0.0001},
  };
  int number = 0;
  for (const unit_case& c : cases) {
    SCOPED_TRACE(c.root_attributes);
    const std::string path = In("ref" + std::to_string(++number) + ".3mf");
    ASSERT_TRUE(orvex_test::Write3mf(path, orvex_test::Box3mfModel(c.root_attributes, 1, 1, 1)));
    const declared got = Declared(path, true);
    EXPECT_EQ(got.centimetres, c.centimetres) << got.refused;
  }
  const declared amf = Declared(Plain("ref.amf", orvex_test::BoxAmf("unit=\"f&#101;&#x65;t\"", 1, 1, 1)), false);
  EXPECT_EQ(amf.centimetres, 30.48) << amf.refused;
}

// What may stand before the root element, and how it may be written.
TEST_F(model_units_file_test, the_root_element_is_found_past_what_may_precede_it) {
  const std::string amf_body = "<object id=\"1\"/></amf>\n";
  struct head_case {
    std::string text;
    double centimetres;
  };
  const head_case cases[] = {
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><amf unit=\"inch\">", 2.54},
      {"<!-- made by <hand> -->\n<!DOCTYPE amf [<!ENTITY e \"]>\">]>\n<amf unit=\"inch\">", 2.54},
      {"<?xml version=\"1.0\"?>\n<!--" + std::string(100000, '-') + "-->\n<amf unit=\"inch\">", 2.54},
      {"<amf unit=\"inch\"/>", 2.54},
      {"<amf\nversion=\"1.1\"\n>", 0.1},
  };
  int number = 0;
  for (const head_case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const declared got = Declared(Plain("head" + std::to_string(++number) + ".amf", c.text + amf_body), false);
    EXPECT_EQ(got.centimetres, c.centimetres) << got.refused;
  }
  // A 3MF package whose relationships name another model part.
  const std::string other = In("other.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(
      other, {{"_rels/.rels",
               "<Relationships><Relationship Id=\"r\" Target=\"/3D/other.model\" "
               "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>"},
              {"3D/3dmodel.model", orvex_test::Box3mfModel("unit=\"meter\"", 1, 1, 1)},
              {"3D/other.model", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)}}));
  EXPECT_EQ(Declared(other, true).centimetres, 2.54);
}

// A unit no reader knows, and a declaration that cannot be read, are refused
// with the reason; a head longer than the reader looks at (a model part of
// 16 MiB of blanks, a plain file of 2 MiB) is refused, no more than its first
// MiB kept.
TEST_F(model_units_file_test, a_unit_that_cannot_be_known_is_refused) {
  const std::string in_root = "<model unit=\"inch\"" + std::string(size_t{16} << 20, ' ') + ">";
  const std::string long_3mf = In("long.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(long_3mf, std::string(size_t{16} << 20, ' ') + "<model unit=\"inch\"/>"));
  const std::string late_3mf = In("late.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(late_3mf, "<model" + std::string(size_t{2} << 20, ' ') + "unit=\"inch\"/>"));
  // Found before the blanks.
  const std::string early_3mf = In("early.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(early_3mf, in_root));
  EXPECT_EQ(Declared(early_3mf, true).centimetres, 2.54);

  const std::string unknown_3mf = In("unknown.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(unknown_3mf, orvex_test::Box3mfModel("unit=\"Furlong\"", 1, 1, 1)));
  const std::string empty_unit = In("empty.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(empty_unit, orvex_test::Box3mfModel("unit=\"\"", 1, 1, 1)));
  const std::string truncated = In("truncated.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(truncated, orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)));
  fs::resize_file(truncated, fs::file_size(truncated) / 2);
  const std::string no_part = In("no_part.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(no_part, {{"3D/model.model", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)}}));
  // An empty relationships part is no part to Assimp's zip layer.
  const std::string empty_rels = In("empty_rels.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(empty_rels, {{"3D/3dmodel.model", orvex_test::Box3mfModel("", 1, 1, 1)},
                                                {"_rels/.rels", ""}}));
  // Each format's own names only.
  const std::string feet_3mf = In("feet.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(feet_3mf, orvex_test::Box3mfModel("unit=\"feet\"", 1, 1, 1)));
  const std::string entity_3mf = In("entity.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(entity_3mf, orvex_test::Box3mfModel("unit=\"&inch;\"", 1, 1, 1)));

  // The element Assimp reads is not the root: a model part whose first,
  // empty and prefixed, model says metre before the model Assimp reads.
  const std::string two_models = In("two_models.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(two_models, "<p:model xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/"
                                               "core/2015/02\" unit=\"meter\"/>" +
                                                   orvex_test::Box3mfModel("unit=\"millimeter\"", 1, 1, 1)));
  const std::string model_instruction = In("model_instruction.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(model_instruction,
                                   "<?model unit=\"meter\"?>" + orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)));
  const std::string huge_reference = In("huge_reference.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(huge_reference, orvex_test::Box3mfModel("unit=\"&#4294967405;eter\"", 1, 1, 1)));

  const std::string inch_amf = orvex_test::BoxAmf("unit=\"inch\"", 1, 1, 1);

  const std::string kNo3mf = "micron, millimeter, centimeter, inch, foot, meter";
  const std::string kNoAmf = "millimeter, inch, feet, meter, micron";
  const std::string kCannot = "its unit cannot be read: ";
  struct refusal {
    std::string path;
    bool three_mf;
    std::string reason;
  };
  const refusal cases[] = {
      {unknown_3mf, true, "its unit \"Furlong\" is none of " + kNo3mf},
      {empty_unit, true, "its unit \"\" is none of " + kNo3mf},
      {Plain("yard.amf", orvex_test::BoxAmf("unit=\"yard\"", 1, 1, 1)), false, "its unit \"yard\" is none of " + kNoAmf},
      {long_3mf, true, kCannot + "no root element ends within the first 1 MiB of its model"},
      {late_3mf, true, kCannot + "no root element ends within the first 1 MiB of its model"},
      {Plain("long.amf", "<amf" + std::string(size_t{2} << 20, ' ') + "unit=\"inch\">"), false,
       kCannot + "no root element ends within the first 1 MiB of its model"},
      {feet_3mf, true, "its unit \"feet\" is none of " + kNo3mf},
      {Plain("foot.amf", orvex_test::BoxAmf("unit=\"foot\"", 1, 1, 1)), false, "its unit \"foot\" is none of " + kNoAmf},
      {Plain("cm.amf", orvex_test::BoxAmf("unit=\"centimeter\"", 1, 1, 1)), false,
       "its unit \"centimeter\" is none of " + kNoAmf},
      {entity_3mf, true, kCannot + "its unit \"&inch;\" is no well-formed XML attribute value"},
      {truncated, true, "it is no zip file that can be read"},
      {Plain("text.3mf", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)), true,
       "it is no zip file that can be read"},
      {no_part, true, "its package has no relationships '_rels/.rels' to name its model part"},
      {empty_rels, true, "its package has no relationships '_rels/.rels' to name its model part"},
      {Plain("model.amf", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)), false,
       kCannot + "its root element is not <amf>"},
      {Plain("words.amf", "unit=\"inch\" <amf unit=\"inch\"/>"), false,
       kCannot + "its model does not begin with a root element"},
      {In("missing.amf"), false, kCannot + "the file cannot be opened"},
      // Assimp reads the first element named exactly amf: a prefixed root, or
      // one that holds the amf element, would be read as another.
      {Plain("prefixed.amf", "<a:amf xmlns:a=\"urn:amf\" unit=\"inch\"><object id=\"1\"/></a:amf>"), false,
       kCannot + "its root element is not <amf>"},
      {Plain("nested.amf", "<a:amf xmlns:a=\"urn:amf\" unit=\"meter\">" + inch_amf.substr(inch_amf.find("<amf")) +
                               "</a:amf>"),
       false, kCannot + "its root element is not <amf>"},
      {Plain("instruction.amf", "<?amf unit=\"meter\"?>" + orvex_test::BoxAmf("unit=\"inch\"", 1, 1, 1)), false,
       kCannot + "a processing instruction named amf stands before its root element"},
      {two_models, true, kCannot + "its root element is not <model>"},
      {model_instruction, true, kCannot + "a processing instruction named model stands before its root element"},
      {huge_reference, true, kCannot + "its unit \"&#4294967405;eter\" is no well-formed XML attribute value"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.path);
    const declared got = Declared(c.path, c.three_mf);
    EXPECT_FALSE(got.centimetres.has_value());
    EXPECT_EQ(got.refused, c.reason);
  }
}

// A field of the entry `name` in a zip's central directory and in its local
// header alike (offsets from each record's start), as a damaged or forged
// zip states it.
struct zip_field {
  size_t central, local, bytes;
};
constexpr zip_field kFlags = {8, 6, 2}, kCrc = {16, 14, 4}, kSize = {24, 22, 4};

bool PatchEntry(const std::string& path, const std::string& name, const zip_field& field, uint32_t value) {
  std::vector<uint8_t> bytes = orvex_test::ReadBytes(path);
  const auto u16 = [&](size_t at) { return static_cast<size_t>(bytes[at] | bytes[at + 1] << 8); };
  const auto put = [&](size_t at) {
    for (size_t k = 0; k < field.bytes; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
  };
  int patched = 0;
  for (size_t at = 0; at + 46 <= bytes.size(); ++at) {
    const bool central = bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2;
    const bool local = bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 3 && bytes[at + 3] == 4;
    if (!central && !local) continue;
    const size_t name_at = at + (central ? 46 : 30);
    const size_t length = u16(at + (central ? 28 : 26));
    if (name_at + length > bytes.size() || std::string(bytes.begin() + name_at, bytes.begin() + name_at + length) != name) {
      continue;
    }
    put(at + (central ? field.central : field.local));
    ++patched;
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return patched == 2;
}

std::string Relationships(const std::string& inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         inside + "</Relationships>\n";
}

std::string Relationship(const std::string& attributes) { return "<Relationship " + attributes + "/>"; }

const std::string kModelType = "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"";

// A package is read as Assimp's 3MF reader reads it, or refused with the
// reason where that reader would stop or could read another part: the first
// relationship whose type is the model type exactly and that has an id and a
// target names the part, its target found as Assimp's zip layer finds it; the
// part, the relationships and every thumbnail are checked before Assimp
// inflates them. Each package holds a part in metres, "3D/m.model", and the
// usual one in millimetres.
TEST_F(model_units_file_test, a_package_is_read_as_assimp_reads_it_or_refused) {
  const std::string metres = orvex_test::Box3mfModel("unit=\"meter\"", 1, 1, 1);
  const std::string millimetres = orvex_test::Box3mfModel("unit=\"millimeter\"", 1000, 1000, 1000);
  const std::string upper_type =
      "Type=\"HTTP://SCHEMAS.MICROSOFT.COM/3DMANUFACTURING/2013/01/3DMODEL\"";
  const std::string to_mm = Relationship("Id=\"mm\" Target=\"/3D/3dmodel.model\" " + kModelType);
  struct package_case {
    std::string name;
    std::string rels;  // the relationships part; none when empty
    double centimetres;
    std::string refused;
  };
  const std::string kModelMissing = "its model part '";
  const package_case cases[] = {
      // Assimp compares the type exactly, so the millimetre part is read.
      {"upper_type", Relationships(Relationship("Id=\"m\" Target=\"/3D/m.model\" " + upper_type) + to_mm), 0.1, ""},
      {"blank_type",
       Relationships(Relationship("Id=\"m\" Target=\"/3D/m.model\" Type=\" http://schemas.microsoft.com/"
                                  "3dmanufacturing/2013/01/3dmodel\"") + to_mm),
       0.1, ""},
      // A relationship without an id does not count; the first of two does.
      {"no_id", Relationships(Relationship("Target=\"/3D/m.model\" " + kModelType) + to_mm), 0.1, ""},
      {"two", Relationships(Relationship("Id=\"m\" Target=\"/3D/m.model\" " + kModelType) + to_mm), 100.0, ""},
      // Only a Relationship right inside the Relationships root counts.
      {"nested", Relationships("<Group>" + Relationship("Id=\"m\" Target=\"/3D/m.model\" " + kModelType) +
                               "</Group>" + to_mm), 0.1, ""},
      // Type and target as XML hands them over.
      {"referenced",
       Relationships(Relationship("Id=\"m\" Target=\"/3D/&#109;.model\" Type=\"http&#x3A;//schemas.microsoft.com/"
                                  "3dmanufacturing/2013/01/3dmodel\"") + to_mm),
       100.0, ""},
      // Odd targets, found or not as Assimp's zip layer finds them.
      {"up", Relationships(Relationship("Id=\"m\" Target=\"/../3D/m.model\" " + kModelType)), 100.0, ""},
      {"double_slash", Relationships(Relationship("Id=\"m\" Target=\"//3D/m.model\" " + kModelType)), 100.0, ""},
      {"backslash", Relationships(Relationship("Id=\"m\" Target=\"\\3D\\m.model\" " + kModelType)), 100.0, ""},
      {"folded", Relationships(Relationship("Id=\"m\" Target=\"/3D/x/../m.model\" " + kModelType)), 100.0, ""},
      {"missing", Relationships(Relationship("Id=\"m\" Target=\"/3D/none.model\" " + kModelType)), 0,
       kModelMissing + "/3D/none.model' is missing"},
      {"absolute", Relationships(Relationship("Id=\"m\" Target=\"/etc/passwd\" " + kModelType)), 0,
       kModelMissing + "/etc/passwd' is missing"},
      {"outside", Relationships(Relationship("Id=\"m\" Target=\"../../m.model\" " + kModelType)), 0,
       kModelMissing + "../../m.model' is missing"},
      {"percent", Relationships(Relationship("Id=\"m\" Target=\"/3D/%6D.model\" " + kModelType)), 0,
       kModelMissing + "/3D/%6D.model' is missing"},
      {"leading_blank", Relationships(Relationship("Id=\"m\" Target=\" /3D/m.model\" " + kModelType)), 0,
       kModelMissing + " /3D/m.model' is missing"},
      {"no_folder", Relationships(Relationship("Id=\"m\" Target=\"/x/../../m.model\" " + kModelType)), 0,
       kModelMissing + "/x/../../m.model' is missing"},
      // Relationships that name no part, or that XML does not read.
      {"none", Relationships(Relationship("Id=\"m\" Target=\"/3D/m.model\" " + upper_type)), 0,
       "its relationships '_rels/.rels' name no model part"},
      {"prefixed",
       "<r:Relationships xmlns:r=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<r:Relationship Id=\"m\" Target=\"/3D/m.model\" " + kModelType + "/></r:Relationships>",
       0, "its relationships '_rels/.rels' name no model part"},
      {"doctype", "<!DOCTYPE r [<!ENTITY t \"/3D/m.model\">]>" + Relationships(Relationship(
                      "Id=\"m\" Target=\"&t;\" " + kModelType)), 0,
       "its relationships '_rels/.rels' cannot be read: it holds a document type declaration"},
      {"entity", Relationships(Relationship("Id=\"m\" Target=\"&t;\" " + kModelType)), 0,
       "its relationships '_rels/.rels' cannot be read: an attribute value is malformed"},
      {"unclosed", "<Relationships>" + Relationship("Id=\"m\" Target=\"/3D/m.model\" " + kModelType), 0,
       "its relationships '_rels/.rels' cannot be read: it has no root element, or one that does not end"},
      {"unspaced", Relationships("<Relationship Id=\"m\"Target=\"/3D/m.model\" " + kModelType + "/>"), 0,
       "its relationships '_rels/.rels' cannot be read: an element's start tag is malformed"},
      {"id_twice", Relationships("<Relationship Id=\"m\" Id=\"n\" Target=\"/3D/m.model\" " + kModelType + "/>"), 0,
       "its relationships '_rels/.rels' cannot be read: an element's start tag is malformed"},
      {"two_roots", Relationships(to_mm) + "<Relationships/>", 0,
       "its relationships '_rels/.rels' cannot be read: it has more than one root element"},
      // Read as a C string: the text ends at a NUL byte.
      {"nul_after", Relationships(to_mm) + std::string(1, '\0') + "<", 0.1, ""},
      {"nul_inside", Relationships(to_mm).substr(0, 60) + std::string(1, '\0') + Relationships(to_mm).substr(60), 0,
       "its relationships '_rels/.rels' cannot be read: an element's start tag is malformed"},
      {"long", Relationships(to_mm) + "<!--" + std::string(size_t{1} << 20, ' ') + "-->", 0,
       "its relationships '_rels/.rels' are longer than 1 MiB"},
  };
  for (const package_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = In(c.name + ".3mf");
    std::vector<orvex_test::zip_entry> entries = {{"3D/3dmodel.model", millimetres}, {"3D/m.model", metres}};
    if (!c.rels.empty()) entries.push_back({"_rels/.rels", c.rels});
    ASSERT_TRUE(orvex_test::WriteZip(path, entries));
    const declared got = Declared(path, true);
    if (c.refused.empty()) {
      EXPECT_EQ(got.centimetres, c.centimetres) << got.refused;
    } else {
      EXPECT_EQ(got.refused, c.refused);
    }
  }
}

// Parts that do not inflate as stated: the model part and the relationships,
// encrypted, with a wrong checksum or a size larger than their data (up to
// 4 GiB stated: nothing is read beyond the data, nothing is held beyond a
// piece); an entry name Assimp's zip layer fails on. A model part without size
// is no part there. A thumbnail so damaged is no matter: Assimp never sees it.
TEST_F(model_units_file_test, a_part_that_does_not_inflate_as_stated_is_refused) {
  const std::string model = orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1);
  const std::string rels = Relationships(Relationship("Id=\"r\" Target=\"/3D/3dmodel.model\" " + kModelType));
  const std::vector<orvex_test::zip_entry> package = {
      {"3D/3dmodel.model", model}, {"Metadata/thumbnail.png", std::string(5000, 'p')}, {"_rels/.rels", rels}};
  struct damage {
    std::string name;
    std::string entry;       // the entry damaged
    const zip_field* field;  // nullptr: encrypted
    uint32_t value;
    std::string refused;
  };
  const damage cases[] = {
      {"encrypted", "3D/3dmodel.model", nullptr, 0, "its model part '/3D/3dmodel.model' is encrypted"},
      {"crc", "3D/3dmodel.model", &kCrc, 0x12345678, "its model part '/3D/3dmodel.model' does not match its checksum"},
      {"longer", "3D/3dmodel.model", &kSize, static_cast<uint32_t>(model.size() + 1),
       "its model part '/3D/3dmodel.model' does not inflate to its stated size"},
      {"huge", "3D/3dmodel.model", &kSize, 0xFFFFFFF0u,
       "its model part '/3D/3dmodel.model' does not inflate to its stated size"},
      {"flagged", "3D/3dmodel.model", &kFlags, 1, "its model part '/3D/3dmodel.model' is encrypted"},
      {"rels_crc", "_rels/.rels", &kCrc, 0x12345678,
       "its relationships '_rels/.rels' cannot be read: the part does not match its checksum"},
      {"rels_encrypted", "_rels/.rels", nullptr, 0,
       "its relationships '_rels/.rels' cannot be read: the part is encrypted"},
      {"empty_model", "3D/3dmodel.model", &kSize, 0, "its model part '/3D/3dmodel.model' is missing"},
      // Read: the package Assimp is served has no thumbnail.
      {"thumbnail_crc", "Metadata/thumbnail.png", &kCrc, 0x12345678, ""},
      {"thumbnail_encrypted", "Metadata/thumbnail.png", nullptr, 0, ""},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = In(c.name + ".3mf");
    if (c.field == nullptr) {
      ASSERT_TRUE(orvex_test::WriteZip(path, package, c.entry));
    } else {
      ASSERT_TRUE(orvex_test::WriteZip(path, package));
      ASSERT_TRUE(PatchEntry(path, c.entry, *c.field, c.value));
    }
    const declared got = Declared(path, true);
    EXPECT_EQ(got.centimetres, c.refused.empty() ? std::optional<double>(2.54) : std::nullopt);
    EXPECT_EQ(got.refused, c.refused);
  }
  // A name whose first "/../" follows its first folder, which has no '/' in
  // front of it to fold back to: Assimp's zip layer fails on it.
  const std::string folded = In("folded.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(folded, {{"3D/3dmodel.model", model}, {"x/../../y", "y"}, {"_rels/.rels", rels}}));
  EXPECT_EQ(Declared(folded, true).refused, "its package holds the part name 'x/../../y', which cannot be read");
}

// Every part Assimp's 3MF reader would load as a picture (a name holding
// "thumbnail" exactly so, ending in ".png" or ".jpg" in any case, as its zip
// layer names it) is left out of the package it is served, wherever it lies,
// encrypted or not; every other part is copied as it is stored, encrypted
// ones too, in its order. A package without such parts is served as it is.
TEST_F(model_units_file_test, the_pictures_assimp_loads_are_left_out_of_the_package_it_is_served) {
  const std::string model = orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1);
  const std::string rels =
      Relationships(Relationship("Id=\"r\" Target=\"/3D/3dmodel.model\" " + kModelType) +
                    Relationship("Id=\"t\" Target=\"/Metadata/thumbnail.png\" "
                                 "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                                 "thumbnail\""));
  struct part_case {
    std::string name;
    bool picture;
  };
  const part_case parts[] = {
      {"Metadata/thumbnail.png", true},         {"Metadata/thumbnail.JPG", true},
      {"3D/Textures/my_thumbnail_2.Png", true}, {"./thumbnail.png", true},
      {"Metadata\\thumbnail.jpg", true},        {"Metadata/Thumbnail.png", false},
      {"Metadata/thumbnail.jpeg", false},       {"Metadata/thumbnail.png.bak", false},
      {"3D/Textures/wood.png", false},          {"thumbnail.png/notes.txt", false},
      {"Metadata/secret.bin", false},
  };
  std::vector<orvex_test::zip_entry> entries = {{"_rels/.rels", rels}, {"3D/3dmodel.model", model}};
  std::vector<std::string> kept = {"_rels/.rels", "3D/3dmodel.model"};
  for (const part_case& part : parts) {
    entries.push_back({part.name, "the part " + part.name});
    if (!part.picture) kept.push_back(part.name);
  }
  for (const char* encrypted : {"Metadata/thumbnail.png", "Metadata/secret.bin"}) {
    SCOPED_TRACE(encrypted);
    const std::string path = In("pictures.3mf");
    ASSERT_TRUE(orvex_test::WriteZip(path, entries, encrypted));
    const std::vector<unsigned char> served = model_units::PackageWithoutPictures(path);
    const std::string served_path = In("served.3mf");
    std::ofstream(served_path, std::ios::binary).write(reinterpret_cast<const char*>(served.data()),
                                                      static_cast<std::streamsize>(served.size()));
    // An entry's bytes as stored, and its checksum, in the package and as
    // served (minizip reads no encrypted entry here).
    const auto stored = [](unzFile zip, uLong& crc) {
      unz_file_info64 info{};
      unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
      crc = info.crc;
      std::string bytes(info.compressed_size + 1, '\0');
      if (unzOpenCurrentFile2(zip, nullptr, nullptr, 1) != UNZ_OK) return std::string("cannot be opened");
      bytes.resize(static_cast<size_t>(
          std::max(0, unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size())))));
      unzCloseCurrentFile(zip);
      return bytes;
    };
    unzFile original = unzOpen64(path.c_str());
    unzFile zip = unzOpen64(served_path.c_str());
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> names;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
      char name[256] = {};
      unz_file_info64 info{};
      ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
      names.push_back(name);
      EXPECT_EQ((info.flag & 1) != 0, names.back() == encrypted) << name;
      ASSERT_EQ(unzLocateFile(original, name, 1), UNZ_OK) << name;
      uLong crc = 0, original_crc = 1;
      EXPECT_EQ(stored(zip, crc), stored(original, original_crc)) << name;
      EXPECT_EQ(crc, original_crc) << name;
    }
    unzClose(zip);
    unzClose(original);
    EXPECT_EQ(names, kept);
    EXPECT_EQ(Declared(served_path, true).centimetres, 2.54);
  }
  const std::string plain = In("plain.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(plain, model));
  EXPECT_TRUE(model_units::PackageWithoutPictures(plain).empty());
  EXPECT_TRUE(model_units::PackageWithoutPictures(Plain("box.amf", orvex_test::BoxAmf("", 1, 1, 1))).empty());
  // A model part so named cannot be served without it.
  const std::string pictured = In("pictured.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(
      pictured, {{"_rels/.rels", Relationships(Relationship("Id=\"r\" Target=\"/3D/thumbnail.png\" " + kModelType))},
                 {"3D/thumbnail.png", model}}));
  EXPECT_EQ(Declared(pictured, true).refused,
            "its model part '/3D/thumbnail.png' is named as a thumbnail, which Assimp's 3MF reader loads as a "
            "picture");
}

// The relationships and the head of a model part or an AMF file are read in
// time linear in their size: 200,000 processing instructions (1 MB, which a
// search to the end of the text for each kept busy for minutes) are read
// within a CPU time limit far above that of a linear reading (milliseconds).
TEST_F(model_units_file_test, processing_instructions_by_the_hundred_thousand_are_read_in_linear_time) {
  std::string instructions;
  for (int k = 0; k < 200000; ++k) instructions += "<?a?>";
  const std::string in_rels = In("in_rels.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(
      in_rels, {{"_rels/.rels", Relationships(instructions + Relationship("Id=\"r\" Target=\"/3D/3dmodel.model\" " +
                                                                          kModelType))},
                {"3D/3dmodel.model", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)}}));
  const std::string in_model = In("in_model.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(in_model, instructions + orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)));
  const std::string in_amf = Plain("in_amf.amf", instructions + orvex_test::BoxAmf("unit=\"inch\"", 1, 1, 1));
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    constexpr rlim_t kSeconds = 30;
    const rlimit limit = {kSeconds, kSeconds};
    setrlimit(RLIMIT_CPU, &limit);
    const bool read = Declared(in_rels, true).centimetres == 2.54 && Declared(in_model, true).centimetres == 2.54 &&
                      Declared(in_amf, false).centimetres == 2.54;
    _exit(read ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
