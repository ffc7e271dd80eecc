// The scenery place file text. It uses the record syntax of the text property
// file (leaf records "<[type][name][value]>", container records closed by a
// line ">", comments from "//") but is composed line by line with its own
// layout: banner comments, alignment blanks, fixed number formats and literal
// type names that are not the registered ones. The simulator reads these
// exact texts, so every blank matters.

#include <charconv>
#include <cmath>

#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmsimulator_place.h"

namespace {

const tmliteral kPlaceTag("tmsimulator_place");

// Builds the place text in its own buffer and keeps the first refusal. After a refusal, output
// still grows, but Ok turns false and error_ keeps the first message; WriteSceneryText can run to
// the end and then drop the whole buffer. error_ refers to a string the caller owns, which must
// outlive this object.
class place_text {
 public:
  explicit place_text(tmstring& error) : error_(error) {}

  const tmstring& Result() const { return out_; }
  bool Ok() const { return ok_; }

  void Line(const tmliteral& text) { out_.AppendLiteral(text); }

  // A string value, unchanged; refused when it would break the record syntax.
  void Text(const tmstring& value, const char* what) {
    // Nothing is appended for a refused value; the text is discarded anyway once Ok is false.
    if (!tmsimulator_place::FitsRecordSyntax(value)) {
      Refuse(what, "holds a character that the place file cannot carry");
      return;
    }
    out_.Append(value);
  }

  // Fixed notation with the given decimals, independent of the locale; the
  // buffer holds any double, so a finite number never gives an empty field.
  void Fixed(double value, int decimals, const char* what) {
    if (!std::isfinite(value)) {
      Refuse(what, "is not a finite number");
      return;
    }
    // 400 chars hold the largest finite double in fixed notation (309 integer digits) plus sign,
    // point and the at most 12 decimals used here.
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    AppendChars(buffer, r, what);
  }

  // "%.15g".
  void General(double value, const char* what) {
    if (!std::isfinite(value)) {
      Refuse(what, "is not a finite number");
      return;
    }
    char buffer[64];
    // Takes the shorter of fixed and scientific form with 15 significant digits; 64 chars hold any
    // such result, sign and exponent included.
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
    AppendChars(buffer, r, what);
  }

  // Element indices, counted from 0 in each list.
  void Count(uint64_t value) { out_.Append(tmstring::FromUInt64(value)); }

  // Both coordinates share one label, so a refusal message does not tell x from y.
  void Fixed2(const tmvector2t<double>& v, int decimals, const char* what) {
    Fixed(v.x, decimals, what);
    out_.AppendChar(' ');
    Fixed(v.y, decimals, what);
  }

  void Banner(const tmliteral& title) {
    static const char kRule[] =
        "//////////////////////////////////////////////////////////////////////////////\n";
    out_.AppendLiteral(kRule);
    out_.AppendLiteral("//\n// ");
    out_.AppendLiteral(title);
    out_.AppendLiteral("\n//\n");
    out_.AppendLiteral(kRule);
  }

  // Closes a list record and leaves two blank lines before the next banner.
  void SectionEnd() { out_.AppendLiteral(">\n\n\n"); }

 private:
  void AppendChars(const char* buffer, const std::to_chars_result& r, const char* what) {
    // An empty result (r.ptr == buffer) would leave an empty field, so it is refused like a
    // conversion error.
    if (r.ec != std::errc() || r.ptr == buffer) {
      Refuse(what, "cannot be written as a number");
      return;
    }
    out_.Append(tmstring(buffer, static_cast<uint64_t>(r.ptr - buffer)));
  }

  // Only the first refusal is stored and logged, so the message names the first value that broke
  // the text.
  void Refuse(const char* what, const char* why) {
    if (!ok_) return;
    ok_ = false;
    error_ = tmstring(what);
    error_.AppendChar(' ');
    error_.Append(tmstring(why));
    tmlog_argument_list arguments;
    arguments.AddString(&error_);
    tmlog::Write(true, kPlaceTag, "%s\n", arguments);
  }

  tmstring out_;
  tmstring& error_;
  bool ok_ = true;
};

// Joins folder and name with one '/' unless the folder already ends in either separator; an empty
// folder gives the bare name. Example: ("./", "a_rwy.qgd") gives "./a_rwy.qgd".
tmstring FolderPath(const tmstring& folder, const tmstring& name) {
  tmstring path(folder);
  if (!path.IsEmpty()) {
    const char16_t last = path[path.Length() - 1];
    if (last != '/' && last != '\\') path.AppendChar('/');
  }
  path.Append(name);
  return path;
}

// One geometry file kind: the suffix added to the group name, and the two fixed lines that open
// its object record.
struct geometry_kind {
  tmliteral suffix;
  tmliteral element_line;
  tmliteral type_line;
};

// Fixed order and fixed element numbers per kind; both ground kinds carry 0.
const geometry_kind kGeometryKinds[] = {
    {"_rwy", "  <[tmsimulator_scenery_object][element][0]\n", "    <[string8][type][ground]>\n"},
    {"_grd", "  <[tmsimulator_scenery_object][element][0]\n", "    <[string8][type][ground_mesh]>\n"},
    {"_decal", "  <[tmsimulator_scenery_object][element][1]\n", "    <[string8][type][decal]>\n"},
    {"_obj", "  <[tmsimulator_scenery_object][element][2]\n", "    <[string8][type][object]>\n"},
    {"_atc", "  <[tmsimulator_scenery_object][element][3]\n",
     "    <[string8][type][object_transparent_atc]>\n"},
};

}  // namespace

// Writes the sections in a fixed order: general information, objects, then for an airport only
// runways, helipads, and, when they are not empty, parking, view and cultivation. A place of
// another type writes none of its runways, helipads, positions or cultivation files. text is
// appended to only when each value was written.
bool tmsimulator_place::WriteSceneryText(const tmsimulator_scenery_place& place, const tmstring& group_name,
                                         const tmvector2t<double>& named_origin, const tmstring& base_folder,
                                         tmstring& text, tmstring& error_text) {
  tmstring error;
  place_text w(error);
  // An exact comparison, so only the type "airport" turns on the airport-only lines and sections.
  const bool airport = place.type.EqualsLiteral("airport");

  w.Line("<[file][][]\n<[tmsimulator_scenery_place][][]\n\n\n");
  w.Banner("general information");
  w.Line("<[string8]   [type]          [");
  w.Text(place.type, "the place type");
  w.Line("]>\n<[string8]   [sname]         [");
  w.Text(place.sname, "the short name");
  w.Line("]>\n<[string8]   [lname]         [");
  w.Text(place.lname, "the long name");
  w.Line("]>\n");
  // The code is uppercased in a copy ("abcd" is written "ABCD"); place.icao itself is not changed.
  if (airport && !place.icao.IsEmpty()) {
    tmstring icao(place.icao);
    icao.ToUpper();
    w.Line("<[string8]   [icao]          [");
    w.Text(icao, "the ICAO code");
    w.Line("]>\n");
  }
  w.Line("<[string8]   [country]      [");
  w.Text(place.country, "the country");
  w.Line("]>\n<[tmvector2d][position]      [");
  w.Fixed2(place.position, 8, "the place position");
  w.Line("]>\n<[float64]   [height]        [");
  w.Fixed(place.height, 8, "the place height");
  w.Line("]>\n<[float64]   [size]          [");
  w.Fixed(place.size, 0, "the place size");
  w.Line("]>\n");
  const tmvector2t<double>& tower = place.tower_position;
  // The tower lines appear only when the tower position's vector length is above 0, that is, away
  // from the point (0, 0).
  if (airport && std::sqrt(tower.x * tower.x + tower.y * tower.y) > 0.0) {
    w.Line("<[tmvector2d][tower_position][");
    w.General(tower.x, "the tower position");
    w.Line(" ");
    w.General(tower.y, "the tower position");
    w.Line("]>\n<[float64]   [tower_height]  [");
    w.Fixed(place.tower_height, 8, "the tower height");
    w.Line("]>\n");
  }
  w.Line(place.autoheight ? tmliteral("<[bool]      [autoheight]    [true]>\n")
                          : tmliteral("<[bool]      [autoheight]    [false]>\n"));
  w.Line("<[string8]   [coordinate_system][");
  w.Text(place.coordinate_system, "the coordinate system");
  w.Line("]>\n\n\n");

  w.Banner("objects");
  w.Line("<[tmsimulator_scenery_objecttmslist][objects][]\n");
  // A geometry record is written only when GetSize reports more than 0 bytes for group name +
  // suffix + ".qgd" in base_folder. For group "home", the files looked for are "home_rwy.qgd",
  // "home_grd.qgd" and so on. Each record sits at the tile's named origin with z 0.
  for (const geometry_kind& kind : kGeometryKinds) {
    tmstring geometry(group_name);
    geometry.AppendLiteral(kind.suffix);
    tmstring file(geometry);
    file.AppendLiteral(".qgd");
    if (tmsysfile::GetSize(FolderPath(base_folder, file)) <= 0) continue;
    w.Line(kind.element_line);
    w.Line(kind.type_line);
    w.Line("    <[string8][geometry][");
    // The geometry name (group name plus suffix, with no extension) goes through the record-syntax
    // check.
    w.Text(geometry, "the group name");
    w.Line("]>\n    <[tmvector3d][position][");
    w.Fixed2(named_origin, 8, "the origin of the tile name");
    w.Line(" 0]>\n  >\n");
  }
  w.SectionEnd();

  if (airport) {
    w.Banner("runways");
    w.Line("<[tmsimulator_runwaytmslist][runways][]\n");
    // Each runway writes the end 1 block, then the end 2 block, with 12 decimals for degree
    // positions and 2 for the width.
    for (uint64_t k = 0; k < place.runways.Count(); ++k) {
      const tmsimulator_runway& r = place.runways[k];
      w.Line("  <[tmsimulator_runway][element][");
      w.Count(k);
      w.Line("]\n    <[string8][name1][");
      w.Text(r.name1, "a runway end name");
      w.Line("]>\n    <[tmvector2d][threshold1][");
      w.Fixed2(r.threshold1, 12, "a runway threshold");
      w.Line("]>\n    <[tmvector2d][endpoint1][");
      w.Fixed2(r.endpoint1, 12, "a runway end point");
      w.Line("]>\n    <[string8]   [appltsys1][");
      w.Text(r.appltsys1, "an approach light system");
      w.Line("]>\n    <[string8]   [papi1][");
      w.Text(r.papi1, "a PAPI");
      w.Line("]>\n    <[string8]   [reil1][");
      w.Text(r.reil1, "a REIL");
      w.Line("]>\n    <[string8][name2][");
      w.Text(r.name2, "a runway end name");
      w.Line("]>\n    <[tmvector2d][threshold2][");
      w.Fixed2(r.threshold2, 12, "a runway threshold");
      w.Line("]>\n    <[tmvector2d][endpoint2][");
      w.Fixed2(r.endpoint2, 12, "a runway end point");
      w.Line("]>\n    <[string8]   [appltsys2][");
      w.Text(r.appltsys2, "an approach light system");
      w.Line("]>\n    <[string8]   [papi2][");
      w.Text(r.papi2, "a PAPI");
      w.Line("]>\n    <[string8]   [reil2][");
      w.Text(r.reil2, "a REIL");
      w.Line("]>\n    <[float64][width][");
      w.Fixed(r.width, 2, "a runway width");
      w.Line("]>\n  >\n");
    }
    w.SectionEnd();

    w.Banner("helipads");
    w.Line("<[tmsimulator_helipadstmslist][helipads][]\n");
    // A helipad's height is not part of its record; radius and heading get 2 decimals.
    for (uint64_t h = 0; h < place.helipads.Count(); ++h) {
      const tmsimulator_helipad& pad = place.helipads[h];
      w.Line("  <[tmsimulator_helipad][element][");
      w.Count(h);
      w.Line("]\n    <[string8][name][");
      w.Text(pad.name, "a helipad name");
      w.Line("]>\n    <[string8][type_name][");
      w.Text(pad.type_name, "a helipad type");
      w.Line("]>\n    <[tmvector2d][position][");
      w.Fixed2(pad.position, 12, "a helipad position");
      w.Line("]>\n    <[float64][radius][");
      w.Fixed(pad.radius, 2, "a helipad radius");
      w.Line("]>\n    <[float64][heading][");
      w.Fixed(pad.heading, 2, "a helipad heading");
      w.Line("]>\n  >\n");
    }
    w.SectionEnd();

    // Parking and view sections are left out when empty, whereas an airport always gets runway and
    // helipad sections.
    if (place.parking_positions.Count() > 0) {
      w.Banner("parking positions");
      w.Line("<[tmsimulator_parking_positiontmslist][parking_positions][]\n");
      for (uint64_t i = 0; i < place.parking_positions.Count(); ++i) {
        const tmsimulator_parking_position& p = place.parking_positions[i];
        w.Line("  <[tmsimulator_parking_position][element][");
        w.Count(i);
        w.Line("]\n    <[tmvector2d][position][");
        w.Fixed2(p.position, 12, "a parking position");
        w.Line("]>\n    <[float64][heading][");
        w.Fixed(p.heading, 2, "a parking heading");
        w.Line("]>\n    <[string8][name][");
        w.Text(p.name, "a parking position name");
        w.Line("]>\n  >\n");
      }
      w.SectionEnd();
    }

    if (place.view_positions.Count() > 0) {
      w.Banner("fixed view positions");
      w.Line("<[tmsimulator_view_positiontmslist][view_positions][]\n");
      for (uint64_t i = 0; i < place.view_positions.Count(); ++i) {
        const tmsimulator_view_position& v = place.view_positions[i];
        w.Line("  <[tmsimulator_view_position][element][");
        w.Count(i);
        w.Line("]\n    <[tmvector2d][position][");
        w.Fixed2(v.position, 12, "a view position");
        w.Line("]>\n    <[float64][height][");
        w.Fixed(v.height, 2, "a view height");
        w.Line("]>\n    <[string8][name][");
        w.Text(v.name, "a view position name");
        w.Line("]>\n  >\n");
      }
      w.SectionEnd();
    }

    // Cultivation files are whatever the folder holds; a name that the
    // record syntax cannot carry is left out rather than failing the place.
    const tmslist<tmstring> listed = tmsysfile::ListFiles(base_folder, tmstring("*.toc*", 6));
    tmslist<tmstring> names;
    for (uint64_t i = 0; i < listed.Count(); ++i) {
      if (tmsimulator_place::FitsRecordSyntax(listed[i])) {
        names.PushBack(listed[i]);
      } else {
        tmsimulator_place::LogString(
            "cultivation file '%s' skipped: its name cannot be written to the place file\n", listed[i]);
      }
    }
    if (names.Count() > 0) {
      w.Banner("cultivation files");
      w.Line("<[list_tmsimulator_scenery_cultivation][cultivation_files][]\n");
      for (uint64_t i = 0; i < names.Count(); ++i) {
        w.Line("  <[tmsimulator_scenery_cultivation][element][");
        w.Count(i);
        w.Line("]\n    <[string8][filename][");
        w.Text(names[i], "a cultivation file name");
        w.Line("]>\n    <[string8][building_textures_folder][]>\n    <[bool][auto_height][true]>\n  >\n");
      }
      w.SectionEnd();
    }
  }

  // Closes the scenery place record and the file record opened on the first line.
  w.Line(">\n>\n\n\n");
  // Only here is the result used: after any refusal, error_text gets the first message and text
  // stays as it was.
  if (!w.Ok()) {
    error_text = error;
    return false;
  }
  text.Append(w.Result());
  return true;
}
