// The declared axes and units of model files: every FBX axis system turns
// into Assimp's by a rotation that puts its up axis on +Y, and the unit a 3MF
// or AMF file names is read from the file itself, within bounds.
#include "hosts/common/model_units.h"

#include <gtest/gtest.h>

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
    const std::string zipped = In("box" + std::to_string(++number) + ".amf");
    ASSERT_TRUE(orvex_test::WriteZip(zipped, {{"box.amf", text}}));
    const declared got = Declared(zipped, false);
    EXPECT_EQ(got.centimetres, c.centimetres) << got.refused;
  }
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
      {"<a:amf xmlns:a=\"urn:amf\" unit=\"inch\">", 2.54},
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
  // Without relationships: the usual model part.
  const std::string bare = In("bare.3mf");
  ASSERT_TRUE(orvex_test::WriteZip(bare, {{"3D/3dmodel.model", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)}}));
  EXPECT_EQ(Declared(bare, true).centimetres, 2.54);
}

// A unit no reader knows, and a declaration that cannot be read, are refused
// with the reason; a head longer than the reader reads (a zip entry of 16 MiB
// of blanks, a plain file of 2 MiB) is refused without being read whole.
TEST_F(model_units_file_test, a_unit_that_cannot_be_known_is_refused) {
  const std::string in_root = "<model unit=\"inch\"" + std::string(size_t{16} << 20, ' ') + ">";
  const std::string long_3mf = In("long.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(long_3mf, std::string(size_t{16} << 20, ' ') + "<model unit=\"inch\"/>"));
  const std::string late_3mf = In("late.3mf");
  ASSERT_TRUE(orvex_test::Write3mf(late_3mf, "<model" + std::string(size_t{2} << 20, ' ') + "unit=\"inch\"/>"));
  // Found before the blanks: read no further.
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
  const std::string empty_zip = In("empty.amf");
  ASSERT_TRUE(orvex_test::WriteZip(empty_zip, {}));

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
      {truncated, true, kCannot + "it is no zip file that can be read"},
      {Plain("text.3mf", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)), true,
       kCannot + "it is no zip file that can be read"},
      {no_part, true, kCannot + "its model part '3D/3dmodel.model' is missing"},
      {empty_zip, false, kCannot + "it is no zip file that can be read"},
      {Plain("model.amf", orvex_test::Box3mfModel("unit=\"inch\"", 1, 1, 1)), false,
       kCannot + "its root element is not <amf>"},
      {Plain("words.amf", "unit=\"inch\" <amf unit=\"inch\"/>"), false,
       kCannot + "its model does not begin with a root element"},
      {In("missing.amf"), false, kCannot + "the file cannot be opened"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.path);
    const declared got = Declared(c.path, c.three_mf);
    EXPECT_FALSE(got.centimetres.has_value());
    EXPECT_EQ(got.refused, c.reason);
  }
}

}  // namespace
