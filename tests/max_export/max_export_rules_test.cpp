// The exporter's pure rules: option parsing and file, name filters, texture
// slot table and names, skin weights, sampling and keys, matrix conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/tm2file.h"
#include "core/tm2typeinfo.h"
#include "max/orvexexp.h"
#include "max/orvexexp_config.h"
#include "max/orvexexp_matrix.h"
#include "max/orvexexp_names.h"
#include "max/orvexexp_sampling.h"
#include "max/orvexexp_texture_rules.h"
#include "max/orvexexp_weights.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using orvex_test::Narrow;

// Builds the tmstring from the UTF-16 units and their count, so the case text can be narrowed for
// a failure message even when it is empty.
tmstring Text(const std::u16string& s) { return tmstring(s.data(), s.size()); }

// The options a new exporter starts with.
orvexexp_config_stuff Defaults() { return orvexexp().options; }

// --- options ------------------------------------------------------------------

TEST(max_export_config, scale_text_is_clamped_after_a_saturating_parse) {
  // Each case pairs a scale text with what ParseScale must return. The cases show the result held
  // to 1..10000000 after a saturating parse, leading blanks and a '+' skipped, and reading stopped
  // at the first non-digit.
  struct scale_case {
    std::u16string text;
    int32_t expected;
  };
  // The last two cases differ only in length: with 34 units the 500 falls after the 31 units that
  // are read, so the zeros give 0, held to 1; with 31 units the 500 is read.
  const scale_case cases[] = {
      {u"100", 100},
      {u"0", 1},
      {u"-5", 1},
      {u"", 1},
      {u"abc", 1},
      {u"  +250x", 250},
      {u"\t42", 42},
      {u"20000000", 10000000},
      {u"10000000", 10000000},
      {u"4294967297", 10000000},  // would narrow to 1 if clamped after the cast
      {u"-4294967297", 1},
      {u"99999999999999999999999999999", 10000000},
      // only 31 units are read: the digits after the 31st are never seen
      {u"0000000000000000000000000000000500", 1},
      {u"0000000000000000000000000000500", 500},
  };
  // ParseScale takes a pointer and a unit count, so the text needs no terminator.
  for (const scale_case& c : cases) {
    EXPECT_EQ(orvexexp_config::ParseScale(c.text.data(), c.text.size()), c.expected)
        << Narrow(Text(c.text));
  }
}

// WorkingTypeOf keeps 0, 1 and 2 and turns any other value, including 3, negatives and large ones,
// into 0.
TEST(max_export_config, working_type_keeps_object_and_scenery_only) {
  const int32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {1000, 0}};
  for (const auto& c : cases) EXPECT_EQ(orvexexp_config::WorkingTypeOf(c[0]), c[1]) << c[0];
}

TEST(max_export_config, file_name_is_the_config_folder_and_the_fixed_name) {
  // The fixed name is joined with a backslash even when the folder is written with forward
  // slashes.
  EXPECT_EQ(Narrow(orvexexp_config::FileName(tmstring("/plugcfg"))), "/plugcfg\\orvex_qgd_export.cfg");
}

// The fixture provides a temporary folder; In(name) gives a path inside it.
class max_export_config_file : public orvex_test::temp_folder_test {
 protected:
  max_export_config_file() : temp_folder_test("max_export_config") {}
};

// The expected export_type of 2 comes from Save's third argument, not from the options, whose
// export_type keeps its default of 0.
TEST_F(max_export_config_file, save_writes_the_working_type_in_text_form) {
  orvexexp_config_stuff options = Defaults();
  options.scale = 250;
  const tmstring path(In("a.cfg").c_str());
  ASSERT_TRUE(orvexexp_config::Save(path, options, 2));
  // The text form indents each nesting level by four spaces and writes every member, including
  // those left at their defaults.
  EXPECT_EQ(orvex_test::ReadText(In("a.cfg")),
            "<[file][][]\n"
            "    <[orvexexp][][]\n"
            "        <[int32][export_type][2]>\n"
            "        <[int32][scale][250]>\n"
            "        <[bool][check_open_edges][true]>\n"
            "        <[bool][check_degenerate_faces][true]>\n"
            "        <[bool][write_text_format_qgd][false]>\n"
            "    >\n"
            ">\n");
}

// Load fills only the members the file names and keeps the others as they were, then derives the
// working type from export_type through the WorkingTypeOf rule.
TEST_F(max_export_config_file, load_derives_the_working_type_and_keeps_unmentioned_members) {
  struct load_case {
    const char* body;
    int32_t export_type;
    int32_t working;
    int32_t scale;
    bool text_twin;
  };
  // export_type 7 is kept as read but gives working type 0; a file without export_type leaves the
  // default 0.
  const load_case cases[] = {
      {"<[int32][export_type][1]>\n<[bool][write_text_format_qgd][true]>\n", 1, 1, 100, true},
      {"<[int32][export_type][7]>\n<[int32][scale][5000]>\n", 7, 0, 5000, false},
      {"<[int32][scale][33]>\n", 0, 0, 33, false},
  };
  for (const load_case& c : cases) {
    // The body is wrapped without indentation, so Load must accept text laid out differently from
    // what Save writes.
    const std::string text = std::string("<[file][][]\n<[orvexexp][][]\n") + c.body + ">\n>\n";
    std::FILE* f = std::fopen(In("b.cfg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    orvexexp_config_stuff options = Defaults();
    // Starting at -1 shows that Load sets the working type itself, not that it was left alone.
    int32_t working = -1;
    orvexexp_config::Load(tmstring(In("b.cfg").c_str()), options, working);
    EXPECT_EQ(options.export_type, c.export_type) << c.body;
    EXPECT_EQ(working, c.working) << c.body;
    EXPECT_EQ(options.scale, c.scale) << c.body;
    EXPECT_EQ(options.write_text_format_qgd, c.text_twin) << c.body;
    EXPECT_TRUE(options.check_open_edges) << c.body;
  }
}

// The same options go through the binary writer uncompressed and compressed, and Load tells the
// form by itself.
TEST_F(max_export_config_file, binary_and_compressed_forms_are_read_too) {
  orvexexp_config_stuff written = Defaults();
  written.export_type = 1;
  written.scale = 777;
  written.write_text_format_qgd = true;
  for (bool compress : {false, true}) {
    tm2file file;
    const tmstring path(In(compress ? "c.cfg" : "d.cfg").c_str());
    ASSERT_TRUE(
        file.SaveBinary(path, tm2typeinfo<orvexexp_config_stuff>::Instance(), &written, compress, tmstring()));
    orvexexp_config_stuff options = Defaults();
    int32_t working = 0;
    // export_type 1 gives working type 1, as in the text form.
    EXPECT_TRUE(orvexexp_config::Load(path, options, working));
    EXPECT_EQ(working, 1);
    EXPECT_EQ(options.scale, 777);
    EXPECT_TRUE(options.write_text_format_qgd);
  }
}

// Values 2 and 4 differ from the defaults, so any of them leaking out of a partial read would
// show.
TEST_F(max_export_config_file, missing_or_damaged_file_keeps_the_defaults) {
  // A binary file cut short and a compressed one with a damaged stream.
  orvexexp_config_stuff written = Defaults();
  written.export_type = 2;
  written.scale = 4;
  for (bool compress : {false, true}) {
    tm2file file;
    const tmstring path(In("e.cfg").c_str());
    ASSERT_TRUE(
        file.SaveBinary(path, tm2typeinfo<orvexexp_config_stuff>::Instance(), &written, compress, tmstring()));
    std::string bytes = orvex_test::ReadText(In("e.cfg"));
    // Dropping the last nine bytes cuts the binary form short; for the compressed form the bytes
    // are then cut to 70 so the stream itself is damaged.
    bytes.resize(bytes.size() - 9);
    if (compress) bytes.resize(70);
    std::FILE* f = std::fopen(In("e.cfg").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    orvexexp_config_stuff options = Defaults();
    int32_t working = -1;
    // On failure Load returns false, leaves the default scale of 100 and export_type 0, and sets
    // the working type to 0 rather than leaving -1.
    EXPECT_FALSE(orvexexp_config::Load(path, options, working)) << compress;
    EXPECT_EQ(options.scale, 100) << compress;
    EXPECT_EQ(options.export_type, 0) << compress;
    EXPECT_EQ(working, 0) << compress;
  }
  orvexexp_config_stuff options = Defaults();
  int32_t working = -1;
  // A file that does not exist is handled the same way as a damaged one.
  EXPECT_FALSE(orvexexp_config::Load(tmstring(In("none.cfg").c_str()), options, working));
  EXPECT_EQ(options.scale, 100);
  EXPECT_EQ(working, 0);
}

// --- scene walk names ------------------------------------------------------------

TEST(max_export_names, mesh_filters) {
  // The cases show DONTEXPORT matched anywhere in the name but only in upper case, and the camera,
  // photosphere and start position markers matched only at the start, after "_" or "TM_".
  struct name_case {
    const char* name;
    bool skipped;
  };
  const name_case cases[] = {
      {"Wing_DONTEXPORT_copy", true}, {"wing_dontexport", false},  {"_CAMERA", true},
      {"_CAMER", false},              {"TM_CAMERA2", true},        {"x_CAMERA", false},
      {"_PHOTOSPHERE1", true},        {"_STARTPOSITION", true},    {"TM_PHOTOSPHERE", true},
      {"TM_STARTPOSITION_a", true},   {"tm_camera", false},        {"DONTEXPORT", true},
  };
  for (const name_case& c : cases) EXPECT_EQ(orvexexp_names::IsSkippedMesh(tmstring(c.name)), c.skipped) << c.name;
}

TEST(max_export_names, virtual_helpers_and_blanks) {
  // Only the lower-case "_virtual" at the very end of a name marks a helper; the bare word or a
  // longer suffix does not.
  const std::pair<const char*, bool> cases[] = {
      {"gear_virtual", true}, {"gear_VIRTUAL", false}, {"_virtual", true}, {"virtual", false}, {"a_virtualx", false}};
  for (const auto& c : cases) EXPECT_EQ(orvexexp_names::IsVirtualHelper(tmstring(c.first)), c.second) << c.first;
  // Every blank becomes an underscore, the leading and trailing ones included.
  EXPECT_EQ(Narrow(orvexexp_names::ReplaceBlanks(tmstring(" runway 1 "))), "_runway_1_");
}

// --- texture maps ------------------------------------------------------------------

TEST(max_export_textures, slot_to_channel) {
  // Each case gives a slot and map type, the label that is logged, the channel name and whether
  // the slot is known.
  struct slot_case {
    int32_t slot;
    int32_t type;
    const char* logged;
    const char* channel;
    bool known;
  };
  // Slot 0 goes to diffuse1 only for type 2. Slot 6 is known but has no channel. Unknown slots
  // fall back to diffuse with a label that still holds %d for the caller to fill in.
  const slot_case cases[] = {
      {0, 0, "(ambient)   ", "ambient", true},       {0, 1, "(ambient)   ", "ambient", true},
      {0, 2, "(ambient)   ", "diffuse1", true},      {1, 0, "(diffuse)   ", "diffuse", true},
      {2, 0, "(specular)  ", "specular", true},      {5, 0, "(luminance) ", "luminance", true},
      {6, 0, "(opacity ignored)", "", true},         {7, 0, "(filter)    ", "illumination", true},
      {8, 0, "(normalmap) ", "normal", true},        {9, 0, "(reflection)", "reflection", true},
      {3, 0, "(unknown=%d) ", "diffuse", false},     {-1, 2, "(unknown=%d) ", "diffuse", false},
      {10, 0, "(unknown=%d) ", "diffuse", false},
  };
  for (const slot_case& c : cases) {
    const orvexexp_slot_channel s = orvexexp_texture_rules::ChannelOfSlot(c.slot, c.type);
    EXPECT_STREQ(s.logged, c.logged) << c.slot;
    EXPECT_STREQ(s.channel, c.channel) << c.slot;
    EXPECT_EQ(s.known, c.known) << c.slot;
  }
}

TEST(max_export_textures, base_and_texture_names) {
  struct name_case {
    const char* file;
    const char* base;
    const char* texture;
  };
  // BaseName keeps what follows the last separator not at position 0; TextureName drops only the
  // last extension, so "Tex.Old.dds" keeps ".old".
  const name_case cases[] = {
      {"C:\\maps\\Wing_Bump.PNG", "Wing_Bump.PNG", "wing_bump"},
      {"maps/sub/Tex.Old.dds", "Tex.Old.dds", "tex.old"},
      {"plain.tga", "plain.tga", "plain"},
      {"\\root.png", "\\root.png", "\\root"},  // a separator at position 0 does not count
      {".hidden", ".hidden", ".hidden"},       // a dot at position 0 is no extension
      {"dir/", "", ""},                        // nothing after the separator
      {"", "", ""},
      {"ÄB.PNG", "ÄB.PNG", "Äb"},              // only A to Z are lowered
  };
  for (const name_case& c : cases) {
    tmstring file;
    tmslist<uint8_t> bytes;
    // The case text is UTF-8, so it is decoded first; "Ä" then becomes one character, and the
    // results are encoded back for the comparison.
    bytes.AppendBytes(c.file, std::strlen(c.file));
    tm2file::DecodeUtf8(bytes.begin(), bytes.end(), file);
    const tmstring base = orvexexp_texture_rules::BaseName(file);
    EXPECT_EQ(orvex_test::Utf8(base), c.base) << c.file;
    EXPECT_EQ(orvex_test::Utf8(orvexexp_texture_rules::TextureName(base)), c.texture) << c.file;
  }
}

TEST(max_export_textures, tiling_and_uv_scaling) {
  // For tiling values 0 to 3, even values give clamp 1 and odd values give 0.
  EXPECT_EQ(orvexexp_texture_rules::ClampOfTiling(0), 1);
  EXPECT_EQ(orvexexp_texture_rules::ClampOfTiling(1), 0);
  EXPECT_EQ(orvexexp_texture_rules::ClampOfTiling(2), 1);
  EXPECT_EQ(orvexexp_texture_rules::ClampOfTiling(3), 0);
  // Scalings at or below 0.001, negatives included, become 1; larger ones pass unchanged.
  EXPECT_EQ(orvexexp_texture_rules::UvScaling(-1.0f), 1.0f);
  EXPECT_EQ(orvexexp_texture_rules::UvScaling(0.0005f), 1.0f);
  EXPECT_EQ(orvexexp_texture_rules::UvScaling(0.001f), 1.0f);
  EXPECT_EQ(orvexexp_texture_rules::UvScaling(0.002f), 0.002f);
  EXPECT_EQ(orvexexp_texture_rules::UvScaling(4.0f), 4.0f);
}

// --- skin weights --------------------------------------------------------------------

struct weight_case {
  // Each expected entry is a bone record number plus that bone's weight scaled into a fraction
  // summing to 0.99; taken counts the influences with a known bone that were used, at most eight.
  const char* what;
  std::vector<orvexexp_influence> influences;
  double expected[4];
  int taken;
};

TEST(max_export_weights, bone_number_and_scaled_weight) {
  // Bone records 0..11 carry host node ids 100..111.
  uint32_t bone_ids[12];
  // A bone's record number is its index here, so host id 100 + i encodes as i.
  for (uint32_t i = 0; i < 12; ++i) bone_ids[i] = 100 + i;
  std::vector<orvexexp_influence> ten;
  // Ten bones in record order with rising weights: the first 8 are kept, of
  // those the 4 largest (bones 7, 6, 5, 4), renormalised to 0.99.
  for (uint32_t i = 0; i < 10; ++i) ten.push_back({100 + i, 0.01f * static_cast<float>(i + 1)});
  // The four kept weights are rescaled by 0.99 over their own sum. For example, in the five-bone
  // case 0.3 of a kept total of 0.9 becomes 0.33.
  const double w7 = 0.08 * 0.99, w6 = 0.07 * 0.99, w5 = 0.06 * 0.99, w4 = 0.05 * 0.99;
  const double s10 = w7 + w6 + w5 + w4;
  const double s5 = (0.3 + 0.25 + 0.2 + 0.15) * 0.99;
  // Unknown ids 555 and 556 match no record. The one known half is then rescaled alone to 0.99,
  // giving 1.99.
  const weight_case cases[] = {
      {"one bone", {{102, 1.0f}}, {2.99, 0, 0, 0}, 1},
      // equal fractions: the sort's one exchange puts the later bone first
      {"two halves", {{103, 0.5f}, {107, 0.5f}}, {7.495, 3.495, 0, 0}, 2},
      {"two, smaller first", {{101, 0.25f}, {105, 0.75f}}, {5 + 0.7425, 1 + 0.2475, 0, 0}, 2},
      {"five bones keep the four largest",
       {{100, 0.1f}, {101, 0.2f}, {102, 0.3f}, {103, 0.15f}, {104, 0.25f}},
       {2 + 0.3 * 0.99 * 0.99 / s5, 4 + 0.25 * 0.99 * 0.99 / s5, 1 + 0.2 * 0.99 * 0.99 / s5,
        3 + 0.15 * 0.99 * 0.99 / s5},
       5},
      {"ten bones keep the first eight", ten,
       {7 + w7 * 0.99 / s10, 6 + w6 * 0.99 / s10, 5 + w5 * 0.99 / s10, 4 + w4 * 0.99 / s10}, 8},
      {"unknown bones are skipped", {{555, 0.5f}, {101, 0.5f}, {556, 0.5f}}, {1.99, 0, 0, 0}, 1},
      {"no known bone", {{555, 1.0f}}, {0, 0, 0, 0}, 0},
      {"no influence", {}, {0, 0, 0, 0}, 0},
      {"weights outside 0..1 are held in range",
       {{101, 3.0f}, {102, -1.0f}, {103, std::numeric_limits<float>::quiet_NaN()}},
       {1.99, 3, 2, 0}, 3},  // the two zero fractions end exchanged
  };
  for (const weight_case& c : cases) {
    // The 9s show that Compute writes every entry, zeros included, even when no bone is taken.
    double out[4] = {9, 9, 9, 9};
    const int taken = orvexexp_weights::Compute(c.influences.data(), static_cast<uint32_t>(c.influences.size()),
                                                bone_ids, 12, out);
    EXPECT_EQ(taken, c.taken) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-6) << c.what << " " << k;
  }
}

TEST(max_export_weights, sort_orders_by_fraction_descending) {
  // Sort orders by fractional part, largest first, over the inclusive index range 0..7: .9, .7,
  // .6, .5, .3, .2, .1, .05.
  double e[8] = {1.1, 2.9, 3.5, 0.2, 7.7, 5.05, 6.6, 4.3};
  orvexexp_weights::Sort(e, 0, 7);
  const double expected[8] = {2.9, 7.7, 6.6, 3.5, 4.3, 0.2, 1.1, 5.05};
  for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(e[k], expected[k]) << k;
}

// --- sampling ----------------------------------------------------------------------

TEST(max_export_sampling, ticks_and_key_times) {
  struct tick_case {
    int32_t start;
    int32_t end;
    std::vector<int32_t> ticks;
  };
  // Ticks step by 480 from start and add end when a step misses it; a start equal to the end gives
  // one tick.
  const tick_case cases[] = {
      {0, 1000, {0, 480, 960, 1000}},
      {0, 960, {0, 480, 960}},
      {100, 100, {100}},
      {-480, 0, {-480, 0}},
      {2147483000, 2147483647, {2147483000, 2147483480, 2147483647}},
  };
  for (const tick_case& c : cases) {
    const tmslist<int32_t> ticks = orvexexp_sampling::Ticks(c.start, c.end);
    EXPECT_EQ(std::vector<int32_t>(ticks.begin(), ticks.end()), c.ticks) << c.start << ".." << c.end;
  }
  // KeyTime divides the tick offset from the start by 4800 in float before widening, so 480 gives
  // float 0.1, not double 0.1.
  EXPECT_EQ(orvexexp_sampling::KeyTime(480, 0), static_cast<double>(0.1f));
  EXPECT_EQ(orvexexp_sampling::KeyTime(480, 0), 0.100000001490116119384765625);
  EXPECT_EQ(orvexexp_sampling::KeyTime(1000, 0), static_cast<double>(1000.0f / 4800.0f));
  // Only the difference counts: -380 minus -860 is 480, the same as 480 from 0.
  EXPECT_EQ(orvexexp_sampling::KeyTime(-380, -860), static_cast<double>(0.1f));
  EXPECT_EQ(orvexexp_sampling::Duration(0, 4800), 1.0);
}

TEST(max_export_sampling, key_of_a_transform_and_the_mirror_fix) {
  // A rotation of 90 degrees about z (row vectors: x -> y), moved by (100, 200, 300).
  tmmatrix4t<double> r;
  r.m[0] = 0, r.m[1] = 1, r.m[4] = -1, r.m[5] = 0;
  r.m[12] = 100, r.m[13] = 200, r.m[14] = 300;
  // Key scales the translation row by 0.01, turning (100, 200, 300) into (1, 2, 3), and takes the
  // orientation from the upper 3x3.
  const tmxgl_animation_frame key = orvexexp_sampling::Key(r, 0.01, 0.25);
  EXPECT_EQ(key.time, 0.25);
  EXPECT_DOUBLE_EQ(key.position.x, 1.0);
  EXPECT_DOUBLE_EQ(key.position.y, 2.0);
  EXPECT_DOUBLE_EQ(key.position.z, 3.0);
  const tmquaternion<double> q = tmquaternion<double>::FromRotationMatrix(r.GetMatrix3());
  EXPECT_EQ(key.orientation.w, q.w);
  EXPECT_EQ(key.orientation.z, q.z);
  // The same with a mirrored third axis: the orientation is that of the
  // rotation, the position unchanged.
  tmmatrix4t<double> mirrored = r;
  // Turning the third axis into -1 mirrors the matrix; the key must still give the rotation's
  // quaternion, so Key removes the mirroring before taking it.
  mirrored.m[10] = -1;
  const tmxgl_animation_frame mkey = orvexexp_sampling::Key(mirrored, 0.01, 0.25);
  EXPECT_EQ(mkey.orientation.w, q.w);
  EXPECT_EQ(mkey.orientation.x, q.x);
  EXPECT_EQ(mkey.orientation.y, q.y);
  EXPECT_EQ(mkey.orientation.z, q.z);
  EXPECT_DOUBLE_EQ(mkey.position.z, 3.0);
}

TEST(max_export_sampling, key_lists_grow_by_half_plus_four) {
  tmslist<tmxgl_animation_frame> keys;
  uint64_t capacities[4];
  for (int i = 0; i < 4; ++i) {
    // From empty, capacity grows to 0 + 0 + 4 = 4 on the first key.
    orvexexp_sampling::AppendKey(keys, tmxgl_animation_frame());
    capacities[i] = keys.Capacity();
  }
  EXPECT_EQ(capacities[0], 4u);
  // The fifth key outgrows 4 and gives 4 + 2 + 4 = 10.
  for (int i = 4; i < 5; ++i) orvexexp_sampling::AppendKey(keys, tmxgl_animation_frame());
  EXPECT_EQ(keys.Capacity(), 10u);
}

// --- matrices ------------------------------------------------------------------------

TEST(max_export_matrix, scale_is_taken_out_of_the_axes) {
  // The rows are row-major; each of the first three rows is divided by its own scaling, for
  // example (0, -4, 0) / 4 gives (0, -1, 0), while the translation row stays.
  const float values[16] = {2, 0, 0, 0, 0, 0, 3, 0, 0, -4, 0, 0, 10, 20, 30, 1};
  const float scaling[3] = {2, 3, 4};
  bool bad = false;
  const tmmatrix4t<double> m = orvexexp_matrix::FromRows(values, scaling, &bad);
  const double expected[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 10, 20, 30, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;
  EXPECT_FALSE(bad);
}

TEST(max_export_matrix, zero_or_non_finite_scale_leaves_the_row_undivided) {
  const float values[16] = {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const float inf = std::numeric_limits<float>::infinity();
  // A zero and an infinite scaling each leave their row undivided and set bad, and the results
  // stay finite; the middle row is divided, 5 / 5 = 1.
  const float scaling[3] = {0, 5, inf};
  bool bad = false;
  const tmmatrix4t<double> m = orvexexp_matrix::FromRows(values, scaling, &bad);
  EXPECT_TRUE(bad);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.m[i])) << i;
  EXPECT_EQ(m.m[5], 1.0);
  EXPECT_EQ(m.m[10], 1.0);
  EXPECT_EQ(m.m[0], 0.0);
}

}  // namespace
