// Scenery place saves through the stand-in host: the null objects reach the
// place builder with their world matrices (y and z exchanged), the text goes to
// the builder's file name in the current folder, and its refusals reach the
// message box and the error summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "models/tmsimulator_place.h"
#include "project_plugin_cinema4d/source/c4d_orvex_place.h"
#include "tests/c4d_export/c4d_export_fixture.h"
#include "tests/support/helper_objects.h"

namespace c4d_export_test {
namespace {

using orvex_test::Obj;

// A null object at host (x, y, z): east x, height y, north z.
object& AddNull(object* parent, document& doc, const std::u16string& name, double x = 0, double y = 0,
                double z = 0) {
  object& o = parent != nullptr ? parent->AddChild(name, kNull) : doc.AddObject(name, kNull);
  o.SetOffset(x, y, z);
  return o;
}

class place_test : public save_test {
 protected:
  // A small airport: the runway ends lie at host z = -600 and 600 (north).
  void BuildAirport(const std::u16string& group = u"gname_grenchen") {
    AddNull(nullptr, *doc_, u"tilename_lonlat_8.5_47.25");
    AddNull(nullptr, *doc_, group);
    object& runway = AddNull(nullptr, *doc_, u"runway");
    AddNull(&runway, *doc_, u"endpoint1_07", -600, 0, 10);
    AddNull(&runway, *doc_, u"endpoint2_25", 600, 0, -10);
    AddQuad(*doc_, u"Ground");  // not a null: passed over
  }
};

TEST_F(place_test, null_objects_reach_the_builder_and_the_text_is_written) {
  BuildAirport();
  EXPECT_EQ(SavePlace("chosen.qsd"), 0);
  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(Exists("chosen.qsd"));  // the builder names the file

  tmslist<tmsimulator_helper_object> expected;
  for (const auto& o : {Obj("tilename_lonlat_8.5_47.25"), Obj("gname_grenchen"), Obj("runway"),
                        Obj("endpoint1_07", -600, 10, 0), Obj("endpoint2_25", 600, -10, 0)}) {
    expected.PushBack(o);
  }
  tmstring name;
  tmstring text;
  tmstring error;
  ASSERT_TRUE(tmsimulator_place::BuildSceneryPlace(expected, name, text, error));
  EXPECT_EQ(orvex_test::Narrow(name), "grenchen.qsd");
  EXPECT_EQ(orvex_test::ReadText(In("grenchen.qsd")), orvex_test::Utf8(text));
  EXPECT_NE(History().find("  object   1:  name='gname_grenchen'  type='Null'\n"), std::string::npos);
  EXPECT_TRUE(Dialogs(c4dstandin::event::type::message_box).empty());
}

// A refusal keeps the builder's box and is a kept error as well: the summary
// lists it, the error dialog follows the closing call, and the save answers
// the write-error value, as for a file that could not be written.
TEST_F(place_test, builder_refusal_is_shown_in_its_box_and_is_a_kept_error) {
  AddQuad(*doc_, u"NoNulls");
  EXPECT_EQ(SavePlace("x.qsd"), C4DHOST_FILEERROR_WRITE);
  const std::vector<std::u16string> boxes = Dialogs(c4dstandin::event::type::message_box);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_FALSE(boxes[0].empty());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "ERROR:  scenery place not written: " + orvex_test::Narrow(tmstring(boxes[0].c_str())) + "\n");
  EXPECT_EQ(Dialogs(c4dstandin::event::type::dialog).size(), 1u);
  const std::string log = History();
  EXPECT_EQ(log.find("NO ERRORs. Good job!!!"), std::string::npos) << log;
  const size_t summary = log.find("==== ERROR SUMMARY BEGIN ====");
  ASSERT_NE(summary, std::string::npos) << log;
  EXPECT_NE(log.find("ERROR:  scenery place not written: ", summary), std::string::npos) << log;
  EXPECT_NE(log.find("Errors = 1\n", summary), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // The closing call comes before the error dialog in this driver.
  const std::vector<c4dstandin::event>& events = host_->Events();
  size_t close = events.size();
  size_t dialog = events.size();
  for (size_t i = events_start_; i < events.size(); ++i) {
    if (events[i].kind == c4dstandin::event::type::close && close == events.size()) close = i;
    if (events[i].kind == c4dstandin::event::type::dialog && dialog == events.size()) dialog = i;
  }
  EXPECT_LT(close, dialog);
}

TEST_F(place_test, group_name_that_is_a_path_writes_nothing) {
  BuildAirport(u"gname_../outside");
  EXPECT_EQ(SavePlace("x.qsd"), C4DHOST_FILEERROR_WRITE);
  EXPECT_EQ(Dialogs(c4dstandin::event::type::message_box).size(), 1u);
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "outside.qsd"));
}

TEST_F(place_test, failed_write_is_a_kept_error_and_a_write_error) {
  BuildAirport();
  std::filesystem::create_directory(dir_ / "grenchen.qsd");  // the target cannot be a file
  EXPECT_EQ(SavePlace("x.qsd"), C4DHOST_FILEERROR_WRITE);
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  unable to write 'grenchen.qsd'\n"}));
  EXPECT_EQ(Dialogs(c4dstandin::event::type::dialog).size(), 1u);
}

TEST(c4d_export_place_box, error_text_cut_at_2047_units_and_wide_units_replaced) {
  tmstring error;
  for (int i = 0; i < 3000; ++i) error.AppendWideChar(i == 1 ? u'\u00e9' : (i == 2 ? u'\u0100' : u'x'));
  const std::u16string box = c4d_orvex_export::PlaceErrorBoxText(error);
  ASSERT_EQ(box.size(), 2047u);
  EXPECT_EQ(box.substr(0, 4), u"x\u00e9?x");
}

}  // namespace
}  // namespace c4d_export_test
